// The robot's test fixture: a standard installation in a fresh temporary
// directory, a run of the robot with its console, diagnostics and exit status
// captured, and readers of what it wrote. Shared by the robot's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/calendar.h"
#include "data/config.h"
#include "data/records_lock.h"
#include "robot/areafix.h"
#include "tests/support/areafix_test_support.h"
#include "tests/support/record_files.h"
#include "tests/support/temp_dir_test.h"

namespace fs = std::filesystem;

// The standard installation: this system is 1:100/1 and 2:200/2.
//   A 1:100/5 password SECRET, access 10, linked to ECHO1 and SECRETAREA
//   B 1:100/6 no password, access 50, linked to ECHO2, HIGH and LAST
//   C 2:300/7 no password, access 0, linked to nothing
inline SystemRecord system_a() { return make_system(1, 100, 5, "SECRET", 10, {1, 5}); }
inline SystemRecord system_b() { return make_system(1, 100, 6, "", 50, {2, 4, 1000}); }
inline SystemRecord system_c() { return make_system(2, 300, 7, "", 0, {}); }

inline std::vector<AreaRecord> standard_areas() {
  return {make_area("ECHO1", 1, 0),  make_area("ECHO2", 2, 0),        make_area("ECHO3", 3, 0),
          make_area("HIGH", 4, 100), make_area("SECRETAREA", 5, 200), make_area("BEYOND", 1001, 0),
          make_area("LAST", 1000, 0)};
}

inline StoredMessageHeader request_from_a(const char* subject = "secret") {
  return make_request_header("Alice Sysop", "Areafix", subject, 1, 100, 5, 1, 100, 1);
}
inline StoredMessageHeader request_from_b(const char* subject = "") {
  return make_request_header("Bea Sysop", "Areafix", subject, 1, 100, 6, 1, 100, 1);
}

inline const std::string kBanner = "LMX Areafix, v1.0\n\n";
inline const std::string kKludgesToA = "\001INTL 1:100/5 1:100/1\r\001PID: Larkmesh v5.0\r";
inline const std::string kKludgesToB = "\001INTL 1:100/6 1:100/1\r\001PID: Larkmesh v5.0\r";

// A text that may hold NUL bytes, without the literal's own terminator.
template <std::size_t N>
std::string bytes_of(const char (&text)[N]) {
  return std::string(text, N - 1);
}

inline std::string help_text() { return read_text(std::string(LMX_AREAFIX_FIXTURES) + "/help.reply"); }

// The whole text of a stream written so far.
inline std::string stream_text(std::FILE* stream) {
  std::string text;
  std::fflush(stream);
  std::rewind(stream);
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text += static_cast<char>(c);
  return text;
}

// The lock waits of a run sleep no real time: they only add up here.
inline int g_fixture_slept_ms = 0;
inline void fixture_sleep(int milliseconds) { g_fixture_slept_ms += milliseconds; }

class AreafixRun : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    calendar_set_fixed_time(1995, 6, 15, 12, 34, 56, 0);
    config_reset();
    allow_remove = 1;
    g_fixture_slept_ms = 0;
    options.sleep_ms = fixture_sleep;
    install();
  }
  void TearDown() override {
    allow_remove = 1;
    calendar_reset();
    TempDirTest::TearDown();
  }

  static void install(bool send_direct = false) {
    fs::remove_all("mail");
    fs::create_directory("mail");
    static_cast<void>(std::remove("reply"));
    // Entry 0 is a further address that only other programs use.
    write_config("mail\\", {{1, 100, 1}, {2, 200, 2}}, send_direct, {3, 333, 3});
    write_systems({system_a(), system_b(), system_c()});
    write_areas(standard_areas());
  }

  // Runs the robot; returns its console text. status and diagnostics get
  // its exit status and its standard-error lines.
  std::string run(bool terminal = false) {
    std::FILE* console = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    options.diagnostics = errors;
    status = run_areafix_on(console, terminal, options);
    std::string text = stream_text(console);
    diagnostics = stream_text(errors);
    std::fclose(console);
    std::fclose(errors);
    options.diagnostics = nullptr;
    return text;
  }

  static void put(int number, const Bytes& bytes) {
    write_bytes("mail/" + std::to_string(number) + ".MSG", bytes);
  }

  // The reply's text after its header and kludge lines.
  static std::string reply_body(const std::string& name, const std::string& kludges = kKludgesToA) {
    std::string bytes = read_text(name);
    if (bytes.size() < kStoredMessageHeaderSize + kludges.size()) return "<short reply>";
    EXPECT_EQ(bytes.substr(kStoredMessageHeaderSize, kludges.size()), kludges);
    return bytes.substr(kStoredMessageHeaderSize + kludges.size());
  }

  static Bytes systems_file(const SystemRecord& a) { return encode_systems({a, system_b(), system_c()}); }

  AreafixOptions options;
  int status = -1;
  std::string diagnostics;
};
