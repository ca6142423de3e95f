/*
 * Runs a screen under test against a script of stages and moves its configuration file between a
 * record, raw bytes and disk. The headless platform's idle hook links the two: when the screen
 * waits with nothing to read, the hook runs the next stage, which pushes the input the screen then
 * takes. The file name is relative, so the temporary directory must be entered first.
 */
#include "tests/support/config_test_support.h"

#include <cstdlib>

#include "platform/headless.h"
#include "tests/support/headless_toolkit.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

void ConfigScreenTest::SetUp() {
  TempDirTest::SetUp();
  start_headless_toolkit();
  config_reset();
}

void ConfigScreenTest::TearDown() {
  headless_set_idle_hook({});
  TempDirTest::TearDown();
}

void ConfigScreenTest::run_stages(const std::function<void()>& screen,
                                  std::vector<std::function<void()>> stages) {
  std::size_t next = 0;
  // The hook refers to locals of this call, so it is removed once the screen returns. Returning
  // false tells the platform that the script is used up.
  headless_set_idle_hook([&] {
    if (next >= stages.size()) return false;
    operator_looks_at_the_screen();
    stages[next++]();
    return true;
  });
  screen();
  headless_set_idle_hook({});
  EXPECT_EQ(next, stages.size()) << "the screen returned before every stage ran";
  EXPECT_EQ(headless_pending(), 0) << "input left unread";
}

void ConfigScreenTest::write_config(const LarkmeshConfig& config) {
  std::vector<std::uint8_t> bytes(kConfigRecordSize);
  encode_config(config, std::span<std::uint8_t, kConfigRecordSize>(bytes.data(), kConfigRecordSize));
  write_config_bytes(bytes);
}

void ConfigScreenTest::write_config_bytes(const std::vector<std::uint8_t>& bytes) {
  write_bytes(kConfigFileName, bytes);
}

std::vector<std::uint8_t> ConfigScreenTest::read_config_bytes() { return read_bytes(kConfigFileName); }

bool ConfigScreenTest::config_exists() { return std::filesystem::exists(kConfigFileName); }

// A column beyond the row's end throws; a length beyond it gives a shorter text.
std::string text_at(int row, int column, int length) {
  return headless_row_text(row).substr(static_cast<std::size_t>(column), static_cast<std::size_t>(length));
}

std::string text_of(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::string text;
  while (offset < bytes.size() && bytes[offset] != 0) text += static_cast<char>(bytes[offset++]);
  return text;
}
