// Fuzz target for the request parser, header and body: the input is stored as
// the only message of a small installation and the robot runs over it. The
// installation is restored for every input, and every run must leave
// systems.dat with all its records (only the requester's may change) and no
// scratch file in the netmail folder.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/safe_rewrite.h"
#include "robot/areafix.h"
#include "robot/areafix_pause.h"
#include "tests/support/areafix_test_support.h"

namespace {

namespace fs = std::filesystem;

Bytes g_systems;
std::string g_directory;

void remove_installation() {
  std::error_code ignored;
  fs::remove_all(g_directory, ignored);  // best effort at exit
}

void prepare_installation() {
  std::string pattern = (fs::temp_directory_path() / "areafix_fuzz_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
  g_directory = pattern;
  std::atexit(remove_installation);
  fs::create_directory("mail");
  write_config("mail\\", {{1, 100, 1}, {2, 200, 2}}, false);
  // 1:100/5 has the password "secret"; 1:100/6 and 2:300/7 have none.
  write_systems({make_system(1, 100, 5, "SECRET", 10, {1, 5}), make_system(1, 100, 6, "", 50, {2, 4}),
                 make_system(2, 300, 7, "", 0, {})});
  write_areas({make_area("ECHO1", 1, 0), make_area("ECHO2", 2, 0), make_area("HIGH", 4, 100),
               make_area("BEYOND", 1001, 0)});
  g_systems = read_bytes("systems.dat");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool prepared = false;
  static std::FILE* console = std::fopen("/dev/null", "w");
  if (!prepared) {
    prepare_installation();
    prepared = true;
  }
  for (const auto& entry : fs::directory_iterator("mail")) fs::remove_all(entry.path());
  write_bytes("systems.dat", g_systems);
  fs::remove("paused.dat");  // each input starts with no system paused
  write_bytes("mail/1.MSG", Bytes(data, data + size));

  AreafixOptions options;
  options.log_file.clear();  // a log of every input would only grow
  options.diagnostics = console;
  run_areafix_on(console, false, options);

  Bytes after = read_bytes("systems.dat");
  if (after.size() != g_systems.size()) std::abort();
  // One request changes at most its sender's record.
  std::size_t changed = 0;
  for (std::size_t record = 0; record < after.size() / kSystemRecordSize; ++record) {
    if (!std::equal(after.begin() + record * kSystemRecordSize,
                    after.begin() + (record + 1) * kSystemRecordSize,
                    g_systems.begin() + record * kSystemRecordSize)) {
      ++changed;
    }
  }
  if (changed > 1) std::abort();
  if (fs::exists("reply")) std::abort();  // no scratch file in the current directory
  for (const auto& entry : fs::directory_iterator("mail")) {
    if (entry.path().filename().string().rfind(".lmx-", 0) == 0) std::abort();  // nor in the netmail folder
  }
  for (const auto& entry : fs::directory_iterator(".")) {
    if (is_rewrite_scratch_name(entry.path().filename().string())) std::abort();  // nor beside paused.dat
  }
  // A pause file holds whole records only.
  if (fs::exists("paused.dat") && fs::file_size("paused.dat") % kPauseRecordSize != 0) std::abort();
  return 0;
}
