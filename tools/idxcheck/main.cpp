// idxcheck [--equal-keys] [--keys] <files.idx>
// Walks a BBS file-name index page by page and reports what is broken: pages
// outside the file or reached twice, used counts and entries that overrun
// their page, keys out of order, leaves on different levels, a wrong height,
// a broken free list, and pages lost to both tree and free list (equal keys
// side by side are sound). --keys also
// lists every key with its record offset in files.bbs, in order.
// Exit status: 0 sound, 1 problems found, 2 wrong arguments (an unknown
// option among them); --help prints the usage line on standard output.
#include <cstdio>
#include <cstring>

#include "flim/index_check.h"
#include "tools/program_name.h"

int main(int argc, char** argv) {
  bool list_keys = false;
  const char* path = nullptr;
  const char* usage = "usage: %s [--equal-keys] [--keys] <files.idx>\n";
  if (printed_version(argc, argv)) return 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(usage, program_name(argv[0]));
      return 0;
    }
    if (std::strcmp(argv[i], "--equal-keys") == 0) {
      continue;  // kept for scripts: equal keys side by side are always sound
    } else if (std::strcmp(argv[i], "--keys") == 0) {
      list_keys = true;
    } else if (path == nullptr && std::strncmp(argv[i], "--", 2) != 0) {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, usage, program_name(argv[0]));
    return 2;
  }
  IndexCheckResult result = index_check_file(path);
  if (list_keys) {
    for (const IndexCheckEntry& entry : result.entries)
      std::printf("%10u %s\n", entry.record_reference, entry.key.c_str());
  }
  for (const std::string& problem : result.problems) std::printf("%s\n", problem.c_str());
  std::printf("%s: %s; height %d, %zu keys, %zu pages, %zu free pages\n", path,
              result.problems.empty() ? "sound" : "BROKEN", result.height, result.entries.size(),
              result.page_count, result.free_page_count);
  return result.problems.empty() ? 0 : 1;
}
