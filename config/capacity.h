// The two capacities that the configuration editor measures on the machine it
// runs on instead of asking the operator: how many 16-KB memory pages the
// echomail cache may have, and how many files can be held open at once.
//
// Linux has neither expanded memory nor a DOS handle limit, so each
// measurement works through a small seam whose Linux form is an honest
// stand-in for what the count means:
//   - a cache page is a private anonymous 16-KB mapping; "mapping" it writes
//     to every 4-KB piece, so the page is really backed and not only promised.
//     What limits the count is the process's address-space and data limits
//     (RLIMIT_AS, RLIMIT_DATA) and the memory actually free.
//   - the handle count request raises the process's soft open-file limit
//     (RLIMIT_NOFILE) to 230 when it is lower and the hard limit allows it; it
//     never lowers it. The files themselves are real files created in the
//     current directory through the file services, so the count reflects the
//     open-file limit, the file services and the disk together.
// Both leave nothing behind: every page is unmapped and every KQWTMP file is
// closed and deleted before the measurement returns.
#pragma once

#include <cstdint>

// Attempts, pages and files of the two measurements.
constexpr int kCachePageAttempts = 199;
constexpr int kCachePagesLeftToOthers = 28;
constexpr int kCachePageBytes = 16 * 1024;
constexpr int kHandleCountRequest = 230;
constexpr int kScratchFileAttempts = 231;  // KQWTMP.000 to KQWTMP.230
constexpr int kMaxSystemsCap = 99;

// The expanded-memory operations the cache measurement needs. A page is an
// opaque pointer owned by the source from allocate until release.
struct CachePageSource {
  bool (*present)();
  int (*allocate)(void** page);  // 0 on success and *page set; else a status
  void (*map)(void* page);
  void (*release)(void* page);
};

// The Linux stand-in described above.
CachePageSource linux_cache_pages();

// The pages obtainable in 199 attempts, less 28: allocates one page per
// attempt (a failed attempt keeps nothing and the attempts go on), maps each
// page obtained, then maps and releases every page in the order obtained.
// Without a page source present the count is 0, so the result is -28.
std::int16_t count_cache_pages(const CachePageSource& source);

// Raises the soft open-file limit to the requested count (Linux stand-in for
// the DOS handle-count service); the result is not needed.
void linux_set_handle_count(int count);

// Creates KQWTMP.000 to KQWTMP.230 in the current directory one by one,
// holding each open. At the first failure the files made so far are closed
// and deleted (newest first) and the result is their number less 5; when all
// 231 are made they are closed and deleted and the result is 231 - 12. The
// result is capped at 99: 20 files held open give 15, none give -5.
std::int16_t count_open_files();

// The page source measure_cache_size uses: the Linux stand-in until a test
// puts another in; capacity_reset() goes back to the Linux one.
void capacity_use_page_source(const CachePageSource& source);
void capacity_reset();

// The editor's measurements: the same counts with the Linux stand-ins, while
// the "Please Stand By" notice is shown at (0,2). measure_max_systems asks for
// 230 handles (linux_set_handle_count) before it shows the notice; the process
// keeps the raised limit.
std::int16_t measure_cache_size();
std::int16_t measure_max_systems();
