// Times the real flim program against sqlite3 on the same job, for lists of
// 10,000, 40,000, 160,000 and 640,000 files for one area: flim imports the list (all
// files present on the "CD", in random order, lower case on disk and upper
// case in the list, each with a two-line description) into an empty file
// base; sqlite3 inserts the same names into a table with a case-insensitive
// unique index, in one transaction. The two run in turn, flim then sqlite3,
// seven times per size after one warm-up pair, each from fresh files; the
// ratio of each pair is taken and the median quoted, so that a machine whose
// speed drifts while it runs still gives a fair figure.
//
// Prints one line per size (with flim's peak memory), one for the growth
// from each size to the next one four times as large, and exits 1 when a
// target is missed: flim / sqlite3 at most 0.8 at every size, flim's time at
// most 4.4 times that of a list a quarter as long, flim's memory at most
// proportional to the list (the peak memory a further name costs stays
// within 1.25 times that of the step before).
//
// Then the lock a reader meets: on bases of 160,000, 640,000 and 1,000,000
// names (made by flim), flim imports 20,000 more while a reader takes a
// shared lock on files.idx every 2 ms, as the BBS does, and notes how long
// each wait lasted; the longest wait must stay under 20 ms.
//
// Usage: flim_import_bench [--no-lock] [SIZE...]   (default 10000 40000 160000 640000)
//        flim_import_bench --lock-only [BASE...]   (default 160000 640000 1000000)
// Without sqlite3 (the Debian package sqlite3) the comparison is skipped.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "flim/index_engine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kPairs = 7;
constexpr double kMostRatio = 0.8;
constexpr double kMostGrowth = 4.4;
constexpr double kMostMemoryStep = 1.25;
constexpr double kMostReaderWaitMs = 20;
constexpr int kReaderPauseMicroseconds = 2000;
constexpr int kLockImportNames = 20000;

std::vector<std::string> file_names(int count) {
  std::vector<std::string> names;
  for (int number = 0; number < count; ++number) {
    char name[13];
    std::snprintf(name, sizeof name, "F%07d.ZIP",
                  static_cast<int>(static_cast<long long>(number) * 7919 % 10000000));
    names.push_back(name);
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(count));
  return names;
}

std::string lower(std::string text) {
  for (char& character : text)
    character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  return text;
}

// A work directory with the CD (one small file per name), the list and the
// SQL of the same names.
fs::path prepare(const fs::path& root, int count) {
  fs::remove_all(root);
  fs::create_directories(root / "cd");
  fs::create_directories(root / "bbs");
  std::ofstream list(root / "files.lst");
  std::ofstream sql(root / "insert.sql");
  sql << "CREATE TABLE files(name TEXT, record INTEGER);\n"
         "CREATE UNIQUE INDEX names ON files(name COLLATE NOCASE);\nBEGIN;\n";
  int record = 0;
  for (const std::string& name : file_names(count)) {
    std::ofstream(root / "cd" / lower(name)) << name;
    list << name << " 1234 01-02-93 A description of " << name << " that goes on\n   | over a second line\n";
    sql << "INSERT INTO files VALUES('" << name << "'," << 186 * record++ << ");\n";
  }
  sql << "COMMIT;\n";
  return root;
}

void reset_file_base(const fs::path& root) {
  std::vector<char> board(204, 0);
  const char directory[] = "cd\\";
  std::copy(directory, directory + sizeof directory, board.begin() + 24);
  std::ofstream(root / "bbs" / "filboard.bbs", std::ios::binary).write(board.data(), 204);
  std::ofstream(root / "bbs" / "files.bbs", std::ios::binary);
  std::ofstream(root / "bbs" / "areas.idx", std::ios::binary);
  const auto header = index_empty_header();
  std::ofstream(root / "bbs" / "files.idx", std::ios::binary)
      .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  fs::remove(root / "names.db");
}

// Runs a program in root with stdin and stdout redirected; wall seconds, or
// -1 when it did not end with status 0. *peak_kb gets its peak memory.
double timed_run(const fs::path& root, std::vector<std::string> arguments, const char* input,
                 long* peak_kb = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) posix_spawn_file_actions_addopen(&actions, 0, (root / input).c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::string vantor = "VANTOR=bbs";
  std::vector<char*> envp{vantor.data(), nullptr};
  fs::path previous = fs::current_path();
  fs::current_path(root);
  auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  int status = -1;
  struct rusage usage {};
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
    wait4(child, &status, 0, &usage);
  if (peak_kb != nullptr) *peak_kb = usage.ru_maxrss;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::current_path(previous);
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", argv[0], status);
    return -1;
  }
  return seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct SizeResult {
  double flim_seconds = 0;  // median
  double sqlite_seconds = 0;
  double ratio = 0;  // median of the pairs' ratios
  long flim_peak_kb = 0;
};

SizeResult measure(const fs::path& root, int count) {
  prepare(root, count);
  std::vector<double> flim_times, sqlite_times, ratios;
  long peak_kb = 0;
  for (int pair = -1; pair < kPairs; ++pair) {
    reset_file_base(root);
    double flim = timed_run(root, {FLIM_BINARY, "1", "files.lst"}, nullptr, &peak_kb);
    reset_file_base(root);
    double sqlite = timed_run(root, {SQLITE3_BINARY, "names.db"}, "insert.sql");
    if (flim < 0 || sqlite < 0) std::exit(2);
    if (pair < 0) continue;  // the warm-up pair
    flim_times.push_back(flim);
    sqlite_times.push_back(sqlite);
    ratios.push_back(flim / sqlite);
  }
  fs::remove_all(root);
  return {median(flim_times), median(sqlite_times), median(ratios), peak_kb};
}

// A reader of files.idx as the BBS is one: every 2 ms it waits for a shared
// lock, takes it, and lets go at once. It runs until told to stop through
// stop_pipe and writes its longest wait, in microseconds, to result_pipe.
pid_t start_reader(const fs::path& index, int stop_pipe, int result_pipe) {
  pid_t child = fork();
  if (child != 0) return child;
  int descriptor = open(index.c_str(), O_RDONLY);
  fcntl(stop_pipe, F_SETFL, O_NONBLOCK);
  long longest = 0;
  char ignored;
  while (read(stop_pipe, &ignored, 1) != 1) {
    struct flock region {};
    region.l_type = F_RDLCK;
    region.l_whence = SEEK_SET;
    auto start = std::chrono::steady_clock::now();
    fcntl(descriptor, F_OFD_SETLKW, &region);
    long waited = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
            .count());
    longest = std::max(longest, waited);
    region.l_type = F_UNLCK;
    fcntl(descriptor, F_OFD_SETLK, &region);
    usleep(kReaderPauseMicroseconds);
  }
  static_cast<void>(write(result_pipe, &longest, sizeof longest));
  _exit(0);
}

// The longest wait of a reader while flim imports kLockImportNames names
// into a base of base_names names; -1 when a run failed.
double reader_wait_ms(const fs::path& root, int base_names) {
  prepare(root, base_names + kLockImportNames);
  // The base: the first base_names names of the list; then the rest.
  std::ifstream all(root / "files.lst");
  std::ofstream first(root / "base.lst");
  std::ofstream rest(root / "more.lst");
  std::string line;
  for (int number = 0; std::getline(all, line); ++number)
    (number < 2 * base_names ? first : rest) << line << '\n';
  first.close();
  rest.close();
  reset_file_base(root);
  if (timed_run(root, {FLIM_BINARY, "1", "base.lst"}, nullptr) < 0) return -1;
  int stop[2], result[2];
  if (pipe(stop) != 0 || pipe(result) != 0) return -1;
  pid_t reader = start_reader(root / "bbs" / "files.idx", stop[0], result[1]);
  usleep(20000);
  double seconds = timed_run(root, {FLIM_BINARY, "1", "more.lst"}, nullptr);
  static_cast<void>(write(stop[1], "x", 1));
  long longest = -1;
  static_cast<void>(read(result[0], &longest, sizeof longest));
  waitpid(reader, nullptr, 0);
  for (int descriptor : {stop[0], stop[1], result[0], result[1]}) close(descriptor);
  fs::remove_all(root);
  return seconds < 0 ? -1 : static_cast<double>(longest) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  bool is_lock_only = false;
  bool is_lock_skipped = false;
  std::vector<int> sizes;
  for (int number = 1; number < argc; ++number) {
    if (std::string(argv[number]) == "--lock-only") {
      is_lock_only = true;
    } else if (std::string(argv[number]) == "--no-lock") {
      is_lock_skipped = true;
    } else {
      sizes.push_back(std::atoi(argv[number]));
    }
  }
  fs::path root = fs::temp_directory_path() / ("flim_bench_" + std::to_string(getpid()));
  bool is_met = true;
  if (!is_lock_only && access(SQLITE3_BINARY, X_OK) != 0) {
    std::printf("comparison skipped: sqlite3 is not installed (apt-get install sqlite3)\n");
  } else if (!is_lock_only) {
    if (sizes.empty()) sizes = {10000, 40000, 160000, 640000};
    std::map<int, SizeResult> results;
    for (int count : sizes) {
      SizeResult result = measure(root, count);
      results[count] = result;
      is_met = is_met && result.ratio <= kMostRatio;
      std::printf(
          "%7d files: flim %.3f s, sqlite3 %.3f s, flim/sqlite3 %.2f (at most %.1f), flim peak %ld kB\n",
          count, result.flim_seconds, result.sqlite_seconds, result.ratio, kMostRatio, result.flim_peak_kb);
      std::fflush(stdout);
    }
    double previous_per_name = -1;
    for (const auto& [count, result] : results) {
      if (results.count(count * 4) == 0) continue;
      const SizeResult& larger = results[count * 4];
      double growth = larger.flim_seconds / result.flim_seconds;
      is_met = is_met && growth <= kMostGrowth;
      std::printf("flim %d / flim %d = %.2f (at most %.1f)\n", count * 4, count, growth, kMostGrowth);
      // The memory each further name of the list costs, from this size to the
      // next: proportional to the list, it stays the same from step to step.
      double per_name = static_cast<double>(larger.flim_peak_kb - result.flim_peak_kb) / (3.0 * count);
      if (previous_per_name > 0) is_met = is_met && per_name <= kMostMemoryStep * previous_per_name;
      std::printf("  peak memory %ld kB -> %ld kB: %.3f kB a further name", result.flim_peak_kb,
                  larger.flim_peak_kb, per_name);
      if (previous_per_name > 0)
        std::printf(" (at most %.2f times %.3f)", kMostMemoryStep, previous_per_name);
      std::printf("\n");
      previous_per_name = per_name;
    }
    std::printf("medians of %d pairs after a warm-up pair\n", kPairs);
  }
  if (!is_lock_skipped) {
    std::vector<int> bases =
        is_lock_only && !sizes.empty() ? sizes : std::vector<int>{160000, 640000, 1000000};
    for (int base : bases) {
      double waited = reader_wait_ms(root, base);
      is_met = is_met && waited >= 0 && waited < kMostReaderWaitMs;
      std::printf("base of %7d names, %d more imported: a reader's longest wait %.1f ms (under %.0f)\n", base,
                  kLockImportNames, waited, kMostReaderWaitMs);
      std::fflush(stdout);
    }
  }
  return is_met ? 0 : 1;
}
