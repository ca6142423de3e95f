// The Areafix robot against a large installation: 2,000 systems and 1,000
// areas. The zone rule must cost one read of systems.dat per request, not one
// per area; BM_ZoneRule* show the two ways side by side for one List.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

}  // namespace

BENCHMARK_MAIN();
