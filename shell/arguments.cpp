#include "shell/arguments.h"

#include <cctype>

Arguments examine_arguments(int argc, const char* const* argv) {
  Arguments result;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if ((argument[0] != '-' && argument[0] != '/') || argument[1] == '\0') continue;
    const int selector = std::toupper(static_cast<unsigned char>(argument[1]));
    if (selector == 'A') {
      result.run_robot = true;
      return result;  // later arguments are not examined
    }
    if (selector == 'N') result.clear_allow_remove = true;
  }
  return result;
}
