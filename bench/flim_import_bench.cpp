// Runs the real flim program on lists of 10,000 and 40,000 files for one area
// (all files present on the "CD", in random order, lower case on disk and
// upper case in the list), and sqlite3 on the same 40,000 names inserted into
// a table with a case-insensitive unique index in one transaction. Each run
// starts from an empty file base. After the benchmarks it prints the two
// ratios that must hold and exits 1 when one does not:
//   flim 40,000 / flim 10,000 <= 5    (the import grows linearly)
//   flim 40,000 / sqlite3 40,000 <= 3
#include <benchmark/benchmark.h>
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

#include "flim/console.h"
#include "flim/index_engine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::map<std::string, double> best_seconds;

std::vector<std::string> file_names(int count) {
  std::vector<std::string> names;
  for (int number = 0; number < count; ++number) {
    char name[13];
    std::snprintf(name, sizeof name, "F%07d.ZIP", number * 7919 % 10000000);
    names.push_back(name);
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(count));
  return names;
}

std::string lower(std::string text) {
  for (char& character : text) character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  return text;
}

// A work directory with the CD (one small file per name) and the list.
fs::path prepare(int count) {
  fs::path root = fs::temp_directory_path() / ("flim_bench_" + std::to_string(count) + "_" + std::to_string(getpid()));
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
  std::vector<char> header(1030, 0);
  for (int at : {6, 7, 8, 9, 1024, 1025, 1026, 1027}) header[at] = static_cast<char>(0xFF);
  header[1028] = 1;
  std::ofstream(root / "bbs" / "files.idx", std::ios::binary).write(header.data(), 1030);
  fs::remove(root / "names.db");
}

// Runs a program in root with stdin and stdout redirected; wall seconds.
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
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) waitpid(child, &status, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::current_path(previous);
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) std::fprintf(stderr, "%s ended with status %d\n", argv[0], status);
  return seconds;
}

void record_best(const std::string& name, double seconds) {
  auto found = best_seconds.find(name);
  if (found == best_seconds.end() || seconds < found->second) best_seconds[name] = seconds;
}

void BM_FlimImport(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  fs::path root = prepare(count);
  for (auto _ : state) {
    reset_file_base(root);
    double seconds = timed_run(root, {FLIM_BINARY, "1", "files.lst"}, nullptr);
    state.SetIterationTime(seconds);
    record_best("flim " + std::to_string(count), seconds);
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  fs::remove_all(root);
}
BENCHMARK(BM_FlimImport)->Arg(10000)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Sqlite3Import(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  fs::path root = prepare(count);
  for (auto _ : state) {
    reset_file_base(root);
    double seconds = timed_run(root, {SQLITE3_BINARY, "names.db"}, "insert.sql");
    state.SetIterationTime(seconds);
    record_best("sqlite3 " + std::to_string(count), seconds);
  }
  fs::remove_all(root);
}
BENCHMARK(BM_Sqlite3Import)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// What the sharing rule costs on its own: files.idx opened, locked, its header
// read, written and closed, 40,000 times, with no key inserted.
void BM_IndexOpenLockClose(benchmark::State& state) {
  fs::path root = fs::temp_directory_path() / ("flim_bench_open_" + std::to_string(getpid()));
  fs::create_directories(root / "bbs");
  reset_file_base(root);
  fs::path previous = fs::current_path();
  fs::current_path(root);
  console_start_captured(false, 25, 0);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int file = 0; file < 40000; ++file) {
      IndexFile index;
      index_open("bbs\\files.idx", &index, false, true);
      index_close(&index);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    record_best("open-lock-close 40000", seconds);
  }
  fs::current_path(previous);
  fs::remove_all(root);
}
BENCHMARK(BM_IndexOpenLockClose)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (best_seconds.count("flim 10000") == 0 || best_seconds.count("flim 40000") == 0 ||
      best_seconds.count("sqlite3 40000") == 0)
    return 0;  // a filtered run: nothing to compare
  double small = best_seconds["flim 10000"];
  double large = best_seconds["flim 40000"];
  double sqlite = best_seconds["sqlite3 40000"];
  std::printf("best of 5: flim 10,000 files %.3f s, flim 40,000 files %.3f s, sqlite3 40,000 names %.3f s\n", small,
              large, sqlite);
  if (best_seconds.count("open-lock-close 40000") != 0) {
    std::printf("of which the per-file open, lock and close of files.idx alone: %.3f s\n",
                best_seconds["open-lock-close 40000"]);
  }
  std::printf("growth 40,000 / 10,000 = %.2f (at most 5); flim / sqlite3 = %.2f (at most 3)\n", large / small,
              large / sqlite);
  return large / small <= 5.0 && large / sqlite <= 3.0 ? 0 : 1;
}
