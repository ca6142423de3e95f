// End-to-end runs of the real lmx in a detached 80x25 tmux session: the
// Import & Export Configuration editor reached from the main menu, driven by
// SGR mouse sequences and keys as a terminal would send them, and the saved
// Larkmesh.cfg checked afterwards. Kept few: each run takes about a second.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/byte_fields.h"
#include "tests/support/run_program.h"
#include "tests/support/tmux_session.h"

#ifndef LMX_BINARY
#error "LMX_BINARY must name the lmx program"
#endif

namespace {

// The lmx program in the directory, with the environment settings given;
// LMX-ENDED shows once it has ended. The program's path is an argument of
// the shell, never part of its script.
std::vector<std::string> lmx_command(const std::vector<std::string>& environment) {
  std::vector<std::string> command = {"env"};
  command.insert(command.end(), environment.begin(), environment.end());
  command.insert(command.end(), {"/bin/sh", "-c", "\"$0\"; echo LMX-ENDED; sleep 60", LMX_BINARY});
  return command;
}

class ConfigEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (run_program({.arguments = {"tmux", "-V"}}) != 0) GTEST_SKIP() << "tmux is not installed";
    std::string pattern = (std::filesystem::temp_directory_path() / "config_e2e.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }
  std::vector<std::uint8_t> saved() {
    std::ifstream file(directory_ / "Larkmesh.cfg", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
  }
  std::filesystem::path directory_;
};

}  // namespace

TEST_F(ConfigEndToEnd, MouseAndKeysEditBothPagesAndExitSaves) {
  std::filesystem::create_directory(directory_ / "MAIL");
  {
    TmuxSession lmx(directory_, lmx_command({}));
    ASSERT_TRUE(lmx.wait_for("Import & Export Configuration"));
    lmx.click(11, 30);
    ASSERT_TRUE(lmx.wait_for("Matrix Addresses"));
    lmx.click(3, 40);  // matrix entry 3
    ASSERT_TRUE(lmx.wait_for("Enter Zone Number"));
    lmx.text("2");
    lmx.keys("Enter");
    ASSERT_TRUE(lmx.wait_for("Enter Net Number"));
    lmx.text("250");
    lmx.keys("Enter");
    ASSERT_TRUE(lmx.wait_for("Enter Node Number"));
    lmx.text("123");
    lmx.keys("Enter");
    ASSERT_TRUE(lmx.wait_for("2:250/123"));
    lmx.click(12, 40);  // Mailer Msg Dir.
    lmx.text("mail");
    lmx.keys("Enter");
    ASSERT_TRUE(lmx.wait_for("MAIL\\"));
    lmx.keys("NPage");  // PgDn
    ASSERT_TRUE(lmx.wait_for("Dup.Dat Storage"));
    lmx.click(8, 48);  // Use Send Direct Flag
    ASSERT_TRUE(lmx.wait_for("Use Send Direct Flag \xe2\x94\x82Yes"));
    lmx.click(15, 60, 2);  // the right button leaves page 2
    ASSERT_TRUE(lmx.wait_for("Matrix Addresses"));
    lmx.click(21, 4);  // Exit
    ASSERT_TRUE(lmx.wait_for("Exit Program"));
    lmx.click(17, 30);
    ASSERT_TRUE(lmx.wait_for("LMX-ENDED"));
  }
  const std::vector<std::uint8_t> bytes = saved();
  ASSERT_EQ(bytes.size(), 336u);
  EXPECT_EQ(u16_at(bytes, 6), 2);
  EXPECT_EQ(u16_at(bytes, 28), 250);
  EXPECT_EQ(u16_at(bytes, 50), 123);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 118), "MAIL\\");
  EXPECT_EQ(bytes[332], 1);
}

TEST_F(ConfigEndToEnd, KeyboardPointerTogglesASwitchAndLeavesWithTab) {
  {
    TmuxSession lmx(directory_, lmx_command({"LMX_MOUSE=keyboard"}));
    ASSERT_TRUE(lmx.wait_for("Import & Export Configuration"));
    // The keyboard pointer starts in the middle, (12, 40): on the menu's
    // third item.
    lmx.keys("Enter");
    ASSERT_TRUE(lmx.wait_for("Matrix Addresses"));
    // Down to row 21, then to column 10: the PgDn button.
    lmx.keys("Down Down Down Down Down Down Down Down Down Home");
    lmx.keys("Right Right Right Right Right Right Right Right Right Right Enter");
    ASSERT_TRUE(lmx.wait_for("Dup.Dat Storage"));
    // Up to row 11, over to column 33: the Kestrel flag.
    lmx.keys("Up Up Up Up Up Up Up Up Up Up C-Right C-Right C-Right Space");
    ASSERT_TRUE(lmx.wait_for("Use Kestrel Echomail ID Flag \xe2\x94\x82Yes"));
    lmx.keys("Tab");  // right button: back to page 1
    ASSERT_TRUE(lmx.wait_for("Matrix Addresses"));
    lmx.keys("Tab");  // right button: leave, saving
    ASSERT_TRUE(lmx.wait_for("Exit Program"));
    // The menu puts the pointer back where its item was chosen, (12, 40).
    lmx.keys("Down Down Down Down Down Enter");
    ASSERT_TRUE(lmx.wait_for("LMX-ENDED"));
  }
  const std::vector<std::uint8_t> bytes = saved();
  ASSERT_EQ(bytes.size(), 336u);
  EXPECT_EQ(bytes[333], 1);
  EXPECT_EQ(bytes[332], 0);
}
