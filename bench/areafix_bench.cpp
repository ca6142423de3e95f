// The Areafix robot against a large installation: 2,000 systems and 1,000
// areas. The zone rule must cost one read of systems.dat per request, not one
// per area; BM_ZoneRule* show the two ways side by side for one List.
// BM_AreafixRequestMaxResidentSize runs the lmx program itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "robot/areafix.h"
#include "robot/areafix_records.h"
#include "tests/support/areafix_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSystems = 2000;
constexpr int kAreas = 1000;
constexpr int kRequests = 1000;

std::string tag_of(int area) { return "TAG" + std::to_string(area); }

// Builds the installation once, in a temporary directory that stays current.
// The directory is removed again when the program ends.
struct Installation {
  TempDir directory;
  Bytes systems;
  Installation() {
    fs::create_directory("mail");
    write_config("mail\\", {{1, 1, 1}, {2, 2, 2}}, false);
    std::mt19937 random(7);
    std::vector<SystemRecord> records;
    for (int i = 0; i < kSystems; ++i) {
      // Zone 1 systems carry the lower half of the areas; zone 2 nothing, so
      // their Lists and Adds walk everything without a match.
      std::uint16_t zone = i % 2 == 0 ? 1 : 2;
      SystemRecord record = make_system(zone, 10, static_cast<std::uint16_t>(i + 1), "", 100, {});
      if (zone == 1) {
        for (int link = 0; link < 20; ++link)
          set_area_flag(record, 1 + static_cast<int>(random() % (kAreas / 2)), true);
      }
      records.push_back(record);
    }
    write_systems(records);
    systems = read_bytes("systems.dat");
    std::vector<AreaRecord> areas;
    for (int area = 1; area <= kAreas; ++area) areas.push_back(make_area(tag_of(area).c_str(), area, 0));
    write_areas(areas);
  }
};

Installation& installation() {
  static Installation once;
  return once;
}

void write_requests() {
  for (const auto& entry : fs::directory_iterator("mail")) fs::remove(entry.path());
  write_bytes("systems.dat", installation().systems);
  for (int i = 0; i < kRequests; ++i) {
    std::uint16_t zone = i % 2 == 0 ? 1 : 2;
    StoredMessageHeader header =
        make_request_header("Sysop", "Areafix", "", zone, 10, static_cast<std::uint16_t>(i + 1), 1, 1, 1);
    std::string text =
        "add " + tag_of(1 + i % kAreas) + "\rremove " + tag_of(1 + (i * 7) % kAreas) + "\rlist\r";
    write_bytes("mail/" + std::to_string(i + 1) + ".MSG", request_bytes(header, text));
  }
}

void BM_AreafixRun1000Requests(benchmark::State& state) {
  installation();
  std::FILE* console = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    state.PauseTiming();
    write_requests();
    state.ResumeTiming();
    run_areafix_on(console, false);
  }
  std::fclose(console);
  state.SetItemsProcessed(state.iterations() * kRequests);
  state.counters["requests_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kRequests), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AreafixRun1000Requests)->Unit(benchmark::kMillisecond)->Iterations(3);

// One List's zone answers for every area of a zone-2 requester (no match, so
// each per-area query reads the whole file).
void BM_ZoneRuleOneReadPerRequest(benchmark::State& state) {
  installation();
  write_bytes("systems.dat", installation().systems);
  for (auto _ : state) {
    std::string failure;
    std::bitset<kAreaFlagCount> carried = areas_carried_in_zone(2, &failure);
    int count = 0;
    for (int area = 1; area <= kAreas; ++area) count += carried.test(area) ? 1 : 0;
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_ZoneRuleOneReadPerRequest)->Unit(benchmark::kMillisecond);

void BM_ZoneRuleOneReadPerArea(benchmark::State& state) {
  installation();
  write_bytes("systems.dat", installation().systems);
  for (auto _ : state) {
    int count = 0;
    for (int area = 1; area <= kAreas; ++area) count += zone_has_system_with_area(2, area) ? 1 : 0;
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_ZoneRuleOneReadPerArea)->Unit(benchmark::kMillisecond)->Iterations(2);

// One request of one line against one of 10 MB of "+X" lines for an area
// that does not exist, each answered by a whole lmx -A process: its maximum
// resident size (max_rss_kb) must stay within a few MB of the one-line
// request's, and its time short, because the work of one request is bounded.
// The figure counts the process from its fork on, so the benchmark keeps no
// request in memory when it forks: the same base for both.
void BM_AreafixRequestMaxResidentSize(benchmark::State& state) {
  installation();
  const bool huge = state.range(0) != 0;
  {
    // Written in pieces, so that no 10 MB string stays in this process.
    const Bytes header = request_bytes(make_request_header("Sysop", "Areafix", "", 1, 10, 1, 1, 1, 1), "");
    std::ofstream file("request.msg", std::ios::binary);
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    if (!huge) {
      file << "+TAG1\r";
    } else {
      constexpr std::size_t kTenMegabytes = 10u << 20;
      std::string piece;
      for (int line = 0; line < 1024; ++line) piece += "+X\r";
      for (std::size_t written = 0; written + piece.size() <= kTenMegabytes; written += piece.size())
        file << piece;
    }
  }
  const std::string directory = fs::current_path().string();
  long max_rss_kb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& entry : fs::directory_iterator("mail")) fs::remove(entry.path());
    write_bytes("systems.dat", installation().systems);
    fs::copy_file("request.msg", "mail/1.MSG");
    state.ResumeTiming();
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execl(LMX_BINARY, "lmx", "-d", directory.c_str(), "-A", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("lmx -A did not end with status 0");
      break;
    }
    max_rss_kb = std::max(max_rss_kb, usage.ru_maxrss);
  }
  state.counters["max_rss_kb"] = static_cast<double>(max_rss_kb);
  state.counters["request_bytes"] = static_cast<double>(fs::file_size("request.msg"));
  fs::remove("request.msg");
}
BENCHMARK(BM_AreafixRequestMaxResidentSize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
