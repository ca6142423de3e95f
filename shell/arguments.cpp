#include "shell/arguments.h"

#include <cctype>
#include <cstring>

Arguments examine_arguments(int argc, const char* const* argv) {
  Arguments result;
  bool switches_done = false;  // after -A the DOS-style switches are not examined
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--dry-run") == 0) {
      result.dry_run = true;
      continue;
    }
    if ((argument[0] == '-' || argument[0] == '/') && (argument[1] == 'L' || argument[1] == 'l') &&
        argument[2] == '\0' && i + 1 < argc) {
      result.log_file = argv[++i];
      continue;
    }
    if (switches_done || (argument[0] != '-' && argument[0] != '/') || argument[1] == '\0') continue;
    const int selector = std::toupper(static_cast<unsigned char>(argument[1]));
    if (selector == 'A') {
      result.run_robot = true;
      switches_done = true;  // later switches are not examined
    }
    if (selector == 'N') result.clear_allow_remove = true;
  }
  return result;
}
