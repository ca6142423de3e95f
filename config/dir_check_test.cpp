/*
 * Drives the directory check and its two dialogs through scripted keys and clicks on the headless
 * screen, working on real files. Stages run while a dialog waits: each can look at the screen, the
 * pointer and the tones, and then pushes the input that lets the dialog go on. Afterwards the
 * tests compare the screen, the number of open windows and the directories on disk with what was
 * there before.
 */
#include "config/dir_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "images/config_images.h"
#include "platform/headless.h"
#include "tests/support/config_test_support.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

// Packs character and colour of a cell into one number, so a comparison also notices a changed
// colour: 'A' (0x41) with attribute 0x1F gives 0x411F.
std::vector<int> all_cells() {
  std::vector<int> cells;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      cells.push_back(headless_cell_char(row, column) << 8 | headless_cell_attr(row, column));
    }
  }
  return cells;
}

// The last argument is a length, not an end column: 36 characters from column 14.
bool warning_shown() { return text_at(8, 14, 36) == " Warning, Directory Does NOT Exist. "; }
bool error_shown() { return text_at(5, 21, 41) == "DOS Error 23, Could NOT Create Directory."; }

// Frequencies and lengths (in ticks) of the tones sounded, silences left out.
std::vector<std::pair<int, int>> tunes_played() {
  std::vector<std::pair<int, int>> notes;
  const auto& tones = headless_tones();
  // A tone lasts until the next entry starts, so the last entry has no known length and is not
  // listed.
  for (std::size_t index = 0; index + 1 < tones.size(); ++index) {
    if (tones[index].hertz == 0) continue;
    const std::int64_t length = tones[index + 1].at_ms - tones[index].at_ms;
    // Counts up to the first number of ticks that reaches the measured milliseconds, so a length
    // between two ticks is rounded up.
    int ticks = 0;
    while (platform_ticks_to_ms(ticks) < length) ++ticks;
    notes.emplace_back(tones[index].hertz, ticks);
  }
  return notes;
}

const std::vector<std::pair<int, int>> kAlertTune = {{247, 8}, {494, 6}, {370, 3}, {247, 4}};

using DirCheck = ConfigScreenTest;

}  // namespace

TEST_F(DirCheck, ExistingDirectoryOrPlainFileRaisesNoWarning) {
  std::filesystem::create_directories("MAIL/IN");
  std::ofstream("NOTES.TXT") << "x";
  // The names differ from those on disk in case and in a trailing backslash, which is dropped even
  // after the name of a plain file.
  for (const char* path : {"MAIL", "MAIL\\", "mail\\in", "MAIL\\IN\\", "NOTES.TXT", "notes.txt\\"}) {
    SCOPED_TRACE(path);
    const std::vector<int> before = all_cells();
    check_directory(path);  // returns at once: no input is scripted
    EXPECT_EQ(all_cells(), before);
    EXPECT_TRUE(headless_tones().empty());
    EXPECT_EQ(win_open_count(), 0);
  }
  check_directory("");
  EXPECT_TRUE(headless_tones().empty());
}

TEST_F(DirCheck, IgnoreByKeyOrClickLeavesScreenAsItWasAndCreatesNothing) {
  // Ignore covers rows 12 to 14 and columns 20 to 29, so the clicks at (13,20) and (14,29) land on
  // its left edge and its last corner; both edges count as inside.
  struct Case {
    const char* path;
    std::function<void()> choose;
  } cases[] = {
      // A lone backslash is looked up as an empty name, so it is missing.
      {"\\", [] { headless_push_key('i'); }},
      {"NEWDIR", [] { headless_push_key('I'); }},
      {"NEWDIR", [] { headless_push_click(13, 20); }},
      {"NEWDIR", [] { headless_push_click(14, 29); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::vector<int> before = all_cells();
    // Stays false when the dialog never waits, so the check after the run also proves that the
    // stage was reached.
    bool seen = false;
    run_stages([&] { check_directory(c.path); }, {[&] {
                 seen = warning_shown();
                 // The pointer waits on the Ignore button.
                 EXPECT_EQ(headless_pointer_row(), 13);
                 EXPECT_EQ(headless_pointer_column(), 25);
                 EXPECT_TRUE(headless_pointer_shown());
                 c.choose();
               }});
    EXPECT_TRUE(seen);
    EXPECT_EQ(all_cells(), before);
    EXPECT_EQ(win_open_count(), 0);
    EXPECT_FALSE(std::filesystem::exists("NEWDIR"));
  }
}

TEST_F(DirCheck, WarningPlaysTheAlertAndIgnoresOtherKeysAndClicks) {
  run_stages([] { check_directory("ABSENT"); },
             {[] {
                EXPECT_EQ(tunes_played(), kAlertTune);
                headless_push_move(20, 70);  // a working mouse: Enter is no click
                headless_push_key('x');
                headless_push_key(-67);  // F9: scan code 67 is the code of "C"
                headless_push_key(13);
                headless_push_click(13, 31);     // between the buttons
                headless_push_click(13, 25, 2);  // right button on Ignore
              },
              [] {
                // The input of the first stage has been used up by now, so a warning that still
                // stands shows that none of it chose a button.
                EXPECT_TRUE(warning_shown());
                headless_push_key('i');
              }});
  EXPECT_FALSE(std::filesystem::exists("ABSENT"));
}

TEST_F(DirCheck, CreateMakesTheLastComponentAndPausesAfterThePress) {
  std::filesystem::create_directory("MAIL");
  std::int64_t chosen_at = 0;
  // The parent is found although its case differs, and the trailing backslash is dropped before
  // NEW is made.
  run_stages([] { check_directory("mail\\NEW\\"); }, {[&] {
               chosen_at = headless_now_ms();
               headless_push_key('c');
             }});
  EXPECT_TRUE(std::filesystem::is_directory("MAIL/NEW"));
  // The pressed button stays 0.21 seconds before the warning closes.
  EXPECT_GE(headless_now_ms() - chosen_at, 210);
  // The limit lies below two pauses, 2 * 210 = 420 ms, so a pause taken twice would fail here.
  EXPECT_LT(headless_now_ms() - chosen_at, 400);

  // Row 12, column 33 is the first corner of Create.
  run_stages([] { check_directory("CLICKED"); }, {[] { headless_push_click(12, 33); }});
  EXPECT_TRUE(std::filesystem::is_directory("CLICKED"));
}

TEST_F(DirCheck, MissingParentShowsTheErrorBoxUntilOkIsClicked) {
  const std::vector<int> before = all_cells();
  run_stages([] { check_directory("NEW\\SUB"); }, {[] { headless_push_key('C'); },
                                                   [] {
                                                     EXPECT_TRUE(error_shown());
                                                     EXPECT_EQ(headless_pointer_row(), 8);
                                                     EXPECT_EQ(headless_pointer_column(), 40);
                                                     // The warning and the error box have each sounded
                                                     // the tune: 2 * 4 = 8 notes.
                                                     EXPECT_EQ(tunes_played().size(), 2 * kAlertTune.size());
                                                     // Keys and clicks beside the button do nothing
                                                     // (the mouse works: Enter is no click).
                                                     headless_push_move(20, 70);
                                                     headless_push_key(13);
                                                     headless_push_key('c');
                                                     // One column left of OK, which starts at column 38.
                                                     headless_push_click(8, 37);
                                                     headless_push_click(8, 40, 2);
                                                   },
                                                   [] {
                                                     EXPECT_TRUE(error_shown());
                                                     headless_push_click(9, 43);
                                                   }});
  EXPECT_FALSE(std::filesystem::exists("NEW"));
  // The error box and the warning under it are both closed, and the cells they covered are back.
  EXPECT_EQ(all_cells(), before);
  EXPECT_EQ(win_open_count(), 0);
}

TEST_F(DirCheck, CreationUnderAPlainFileOrAnUnwritableParentShowsTheError) {
  std::ofstream("PLAIN") << "x";
  // Under a plain file nothing can be made; nor in /proc, even for root.
  for (const char* path : {"PLAIN\\SUB", "\\proc\\LMXNEW"}) {
    SCOPED_TRACE(path);
    bool error_seen = false;
    run_stages([&] { check_directory(path); }, {[] { headless_push_key('c'); },
                                                [&] {
                                                  error_seen = error_shown();
                                                  headless_push_click(8, 40);
                                                }});
    EXPECT_TRUE(error_seen);
    EXPECT_EQ(win_open_count(), 0);
  }
  EXPECT_TRUE(std::filesystem::is_regular_file("PLAIN"));
  // The leading backslash stands for the root of the file system, so the directory would have
  // appeared here.
  EXPECT_FALSE(std::filesystem::exists("/proc/LMXNEW"));
}
