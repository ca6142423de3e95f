// Times the real flim program against sqlite3 on the same job, for lists of
// 10,000, 40,000 and 160,000 files for one area: flim imports the list (all
// files present on the "CD", in random order, lower case on disk and upper
// case in the list, each with a two-line description) into an empty file
// base; sqlite3 inserts the same names into a table with a case-insensitive
// unique index, in one transaction. The two run in turn, flim then sqlite3,
// seven times per size after one warm-up pair, each from fresh files; the
// ratio of each pair is taken and the median quoted, so that a machine whose
// speed drifts while it runs still gives a fair figure.
//
// Prints one line per size and one for the growth, and exits 1 when a target
// is missed: flim / sqlite3 at most 1.5 at every size, flim 160,000 / flim
// 40,000 at most 4.4. A benchmark, not a test: the figures depend on the
// machine.
//
// Usage: flim_import_bench [SIZE...]   (default 10000 40000 160000)
// Without sqlite3 (the Debian package sqlite3) it says so and ends with 0.
#include <fcntl.h>
#include <spawn.h>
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
constexpr double kMostRatio = 1.5;
constexpr double kMostGrowth = 4.4;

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
// -1 when it did not end with status 0.
double timed_run(const fs::path& root, std::vector<std::string> arguments, const char* input) {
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
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
    waitpid(child, &status, 0);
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
};

SizeResult measure(const fs::path& root, int count) {
  prepare(root, count);
  std::vector<double> flim_times, sqlite_times, ratios;
  for (int pair = -1; pair < kPairs; ++pair) {
    reset_file_base(root);
    double flim = timed_run(root, {FLIM_BINARY, "1", "files.lst"}, nullptr);
    reset_file_base(root);
    double sqlite = timed_run(root, {SQLITE3_BINARY, "names.db"}, "insert.sql");
    if (flim < 0 || sqlite < 0) std::exit(2);
    if (pair < 0) continue;  // the warm-up pair
    flim_times.push_back(flim);
    sqlite_times.push_back(sqlite);
    ratios.push_back(flim / sqlite);
  }
  fs::remove_all(root);
  return {median(flim_times), median(sqlite_times), median(ratios)};
}

}  // namespace

int main(int argc, char** argv) {
  if (access(SQLITE3_BINARY, X_OK) != 0) {
    std::printf(
        "skipped: sqlite3 is not installed (apt-get install sqlite3), nothing to compare flim with\n");
    return 0;
  }
  std::vector<int> sizes;
  for (int number = 1; number < argc; ++number) sizes.push_back(std::atoi(argv[number]));
  if (sizes.empty()) sizes = {10000, 40000, 160000};
  fs::path root = fs::temp_directory_path() / ("flim_bench_" + std::to_string(getpid()));
  std::map<int, SizeResult> results;
  bool is_met = true;
  for (int count : sizes) {
    SizeResult result = measure(root, count);
    results[count] = result;
    is_met = is_met && result.ratio <= kMostRatio;
    std::printf("%7d files: flim %.3f s, sqlite3 %.3f s, flim/sqlite3 %.2f (at most %.1f)\n", count,
                result.flim_seconds, result.sqlite_seconds, result.ratio, kMostRatio);
    std::fflush(stdout);
  }
  if (results.count(40000) != 0 && results.count(160000) != 0) {
    double growth = results[160000].flim_seconds / results[40000].flim_seconds;
    is_met = is_met && growth <= kMostGrowth;
    std::printf("flim 160,000 / flim 40,000 = %.2f (at most %.1f)\n", growth, kMostGrowth);
  }
  std::printf("medians of %d pairs after a warm-up pair\n", kPairs);
  return is_met ? 0 : 1;
}
