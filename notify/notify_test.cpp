/*
 * Tests the echo notification screen from both ends: the stored dialog images are compared with
 * layouts described in code, and send_echo_notifications() is driven through scripted keys and
 * clicks. The fixture writes record files and a configuration into a temporary directory and fixes
 * the clock. Its run() feeds the screen one step at a time through the headless idle hook, so a
 * step sees the screen just as it waits for input. Afterwards the tests look at the message files,
 * the last frame shown and the restored screen.
 */
#include "notify/notify.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/calendar.h"
#include "data/config.h"
#include "data/file_services.h"
#include "data/record_changes.h"
#include "data/records.h"
#include "images/notify_images.h"
#include "netmail/message.h"
#include "platform/headless.h"
#include "tests/support/dialog_image_check.h"
#include "tests/support/headless_toolkit.h"
#include "tests/support/notify_test_support.h"
#include "tests/support/temp_dir_test.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

namespace fs = std::filesystem;

// Text attributes hold the background in bits 4 to 6 and the letter colour in the low four bits,
// so all three are on red (4): bright white text (F), a light red edge (C) and a black edge (0).
constexpr std::uint8_t kText = 0x4F;
constexpr std::uint8_t kLight = 0x4C;
constexpr std::uint8_t kDark = 0x40;

TEST(YourAddressImage, MatchesItsLayout) {
  DialogDescription expected(14, 51, kText);
  expected.box(0, 1, 13, 49, kLight, kDark, true);
  expected.text(2, 2, "Your Name ", kText);
  expected.box(1, 12, 3, 48, kLight, kDark, false);
  expected.text(5, 2, "Your ZONE Address ", kText);
  expected.text(8, 2, "Your NET Address  ", kText);
  expected.text(11, 2, "Your NODE Address ", kText);
  // Each number's frame spans columns 20 to 26, which leaves five cells inside, as many as the
  // digits of 65535.
  for (int row : {5, 8, 11}) expected.box(row - 1, 20, row + 1, 26, kLight, kDark, false);
  EXPECT_EQ(image_differences(img_your_address, expected), "");
  // The header words are the top row, left column, bottom row and right column on the screen: 14
  // rows from row 1 end at row 14, and 51 columns from column 5 end at column 55.
  const int header[] = {1, 5, 14, 55};
  for (int word = 0; word < 4; ++word) EXPECT_EQ(image_header_word(img_your_address, word), header[word]);
}

TEST(NotifyFailedImage, MatchesItsLayout) {
  DialogDescription expected(7, 41, kText);
  expected.box(0, 1, 6, 39, kLight, kDark, true);
  expected.text(1, 3, "Some Messages Could Not Be Written!", kText);
  expected.text(2, 3, "Written:", kText);
  expected.text(2, 24, "Failed:", kText);
  expected.box(3, 18, 5, 23, kLight, kDark, true);
  expected.text(4, 20, "OK", kText);
  EXPECT_EQ(image_differences(img_notify_failed, expected), "");
  // With its corner at (8, 19), row 1 of the box is screen row 9 and the OK at (4, 20) is screen
  // cell (12, 39); the tests that read and click this box depend on it.
  const int header[] = {8, 19, 14, 59};
  for (int word = 0; word < 4; ++word) EXPECT_EQ(image_header_word(img_notify_failed, word), header[word]);
}

TEST(NotifyNotReadImages, MatchTheirLayout) {
  // The column centres each message in the 37 cells between the frame's sides: 34 characters leave
  // 3 over, so the systems message starts one cell in, at column 3.
  struct Case {
    const StoredImage* image;
    const char* message;
    int column;
  } cases[] = {{&img_notify_systems_not_read, "Error, Could NOT Read Systems.Dat.", 3},
               {&img_notify_area_not_read, "Error, Could NOT Read Area.Dat.", 5},
               {&img_notify_paused_not_read, "Error, Could NOT Read Paused.Dat.", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    DialogDescription expected(7, 41, kText);
    expected.box(0, 1, 6, 39, kLight, kDark, true);
    expected.text(1, c.column, c.message, kText);
    expected.box(3, 18, 5, 23, kLight, kDark, true);
    expected.text(4, 20, "OK", kText);
    EXPECT_EQ(image_differences(*c.image, expected), "");
    const int header[] = {8, 19, 14, 59};
    for (int word = 0; word < 4; ++word) EXPECT_EQ(image_header_word(*c.image, word), header[word]);
  }
}

StoredMessageHeader header_of(const fs::path& path) {
  std::string bytes = read_text(path);
  std::array<std::uint8_t, kStoredMessageHeaderSize> raw{};
  if (bytes.size() >= raw.size()) std::copy_n(bytes.begin(), raw.size(), raw.begin());
  return decode_stored_message_header(raw);
}

// Three systems of zone 2, one of zone 1 and one of zone 0; netmail in the
// folder mail, where 5.MSG waits; the toolkit started as lmx starts it.
class NotificationScreen : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directory("mail");
    // The waiting message makes the numbering start at 6.msg, and its capital extension shows that
    // the number counts in either case.
    std::ofstream("mail/5.MSG") << "waiting";
    calendar_set_fixed_time(1994, 3, 4, 9, 5, 3, 0);
    for (const SystemRecord& system :
         {system_at(2, 250, 7, {7, 3}), system_at(1, 100, 1, {3}), system_at(2, 251, 8, {}),
          system_at(2, 252, 9, {5}), system_at(0, 5, 5, {3})})
      ASSERT_EQ(append_system_record(system), 0);
    // Only area 3 gets a record, so 2:250/7, which lists areas 7 and 3, is told of ECHO.THREE
    // alone.
    AreaRecord area;
    set_text_keep_tail(area.echo_tag, "ECHO.THREE");
    area.area_number = 3;
    ASSERT_EQ(append_area_record(area), 0);
    config_reset();
    store_directory(larkmesh_config().netmail_dir, "mail");
    ASSERT_EQ(save_config(), 0);
    config_reset();
    start_headless_toolkit(MouseKind::kReal);
  }
  void TearDown() override {
    headless_set_idle_hook({});
    calendar_reset();
    config_reset();
    TempDirTest::TearDown();
  }
  static bool cursor_at(int row, int column) {
    return headless_cursor_row() == row && headless_cursor_column() == column;
  }
  // Runs the screen; each time it waits with an empty script the next step
  // looks at the screen and pushes the next keys.
  void run(std::vector<std::function<void()>> steps) {
    std::size_t next = 0;
    // The hook refers to locals of this call, which is why it is taken out again before returning.
    // Once the steps are used up it returns false, and a screen that still waits lets virtual time
    // run until the headless idle limit aborts the program.
    headless_set_idle_hook([&]() {
      if (next == steps.size()) return false;
      steps[next++]();
      return true;
    });
    send_echo_notifications();
    EXPECT_EQ(next, steps.size());
    headless_set_idle_hook({});
  }
  // Looks at video memory, for windows left open and for characters left behind in the 25 rows;
  // attributes are not compared.
  void expect_screen_restored() {
    EXPECT_EQ(win_open_count(), 0);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(headless_row_text(row), std::string(80, ' ')) << row;
  }
};

TEST_F(NotificationScreen, OperatorsEntriesSendOneMessagePerSystemOfTheZone) {
  for (MouseKind mouse : {MouseKind::kReal, MouseKind::kKeyboard}) {
    SCOPED_TRACE(mouse == MouseKind::kReal ? "mouse" : "keyboard pointer");
    start_headless_toolkit(mouse);
    for (const std::string& name : file_names("mail"))
      if (name != "5.MSG") fs::remove(fs::path("mail") / name);
    run({[] {
           EXPECT_EQ(screen_differences(img_your_address, 1, 5, headless_cell_char, headless_cell_attr), "");
           // The image stands at (1, 5) and its name field starts at row 2, column 13, which makes
           // screen cell (3, 18).
           EXPECT_TRUE(cursor_at(3, 18));
           EXPECT_TRUE(headless_cursor_visible());
           headless_push_key(kKeyEnter);  // an empty name is not taken
         },
         [mouse] {
           EXPECT_TRUE(cursor_at(3, 18));
           EXPECT_EQ(file_names("mail"), std::vector<std::string>{"5.MSG"});
           headless_push_text("Jane Operator");
           headless_push_key(kKeyEnter);
           headless_push_text("2");
           headless_push_key(kKeyEnter);
           headless_push_text("201");
         },
         [mouse] {
           // A left click ends a field like Enter. (It gets a step of its own:
           // the toolkit reads keys already typed before a click.)
           if (mouse == MouseKind::kReal)
             headless_push_click(20, 70);
           else
             headless_push_key(kKeyEnter);
         },
         [] {
           EXPECT_TRUE(cursor_at(12, 26));
           headless_push_text("1");
           headless_push_key(kKeyEnter);
         }});
    EXPECT_EQ(file_names("mail"), (std::vector<std::string>{"5.MSG", "6.msg", "7.msg", "8.msg"}));
    // Files follow the order of the system records, and the zone 1 system between 250 and 251 uses
    // up no number.
    int net = 250;
    for (const char* file : {"mail/6.msg", "mail/7.msg", "mail/8.msg"}) {
      SCOPED_TRACE(file);
      StoredMessageHeader header = header_of(file);
      EXPECT_EQ(field_text(header.fromUserName), "Jane Operator");
      EXPECT_EQ(header.origZone, 2);
      EXPECT_EQ(header.origNet, 201);
      EXPECT_EQ(header.origNode, 1);
      EXPECT_EQ(header.destNet, net++);
    }
    // INTL names the destination first and the origin second; the origin is built from the zone,
    // net and node typed in.
    EXPECT_EQ(read_text("mail/6.msg").substr(kStoredMessageHeaderSize),
              "\x01INTL 2:250/7 2:201/1\r\x01PID: Larkmesh v5.0\r"
              "You Are Linked To This System For The Echo Areas Listed Below.\r\rECHO.THREE\r");
    expect_screen_restored();
  }
}

TEST_F(NotificationScreen, EmptyZoneFieldSelectsZoneZero) {
  run({[] {
    headless_push_text("op");
    headless_push_key(kKeyEnter);
    // This second Enter ends the zone field with nothing typed. Zone 0 is then both the zone whose
    // systems are chosen, here only 0:5/5, and the zone of the sender.
    headless_push_key(kKeyEnter);
    headless_push_text("7");
    headless_push_key(kKeyEnter);
    headless_push_text("8");
    headless_push_key(kKeyEnter);
  }});
  EXPECT_EQ(file_names("mail"), (std::vector<std::string>{"5.MSG", "6.msg"}));
  StoredMessageHeader header = header_of("mail/6.msg");
  EXPECT_EQ(field_text(header.fromUserName), "op");
  EXPECT_EQ(header.destZone, 0);
  EXPECT_EQ(header.destNet, 5);
  EXPECT_EQ(header.origZone, 0);
}

TEST_F(NotificationScreen, ZoneWithoutSystemsShowsTheWorkingNoticeAndWritesNothing) {
  run({[] {
    headless_push_text("Op");
    headless_push_key(kKeyEnter);
    for (const char* number : {"3", "201", "1"}) {
      headless_push_text(number);
      headless_push_key(kKeyEnter);
    }
  }});
  EXPECT_EQ(file_names("mail"), std::vector<std::string>{"5.MSG"});
  // The last frame handed to the terminal is the working notice at (8, 20):
  // its frame corner, its blinking "Working" and the text cell after it.
  EXPECT_EQ(headless_presented_attr(8, 20), 0x1F);
  EXPECT_EQ(headless_presented_attr(8, 21), 0x19);
  // 0x9E is yellow on blue, 0x1E, with the blink bit 0x80 added; columns 39 to 45 are the seven
  // letters of the word.
  for (int column = 39; column <= 45; ++column) EXPECT_EQ(headless_presented_attr(9, column), 0x9E) << column;
  EXPECT_EQ(headless_presented_attr(9, 46), 0x1F);
  expect_screen_restored();
}

TEST_F(NotificationScreen, NumberAboveSixteenBitsIsAskedAgain) {
  run({[] {
         headless_push_text("Op");
         headless_push_key(kKeyEnter);
         // 99999 does not fit a 16-bit address word, so the Enter after it keeps the cursor in the
         // zone field, with the typed digits still there.
         headless_push_text("99999");
         headless_push_key(kKeyEnter);
       },
       [] {
         EXPECT_TRUE(cursor_at(6, 26));
         EXPECT_EQ(headless_row_text(6).substr(26, 5), "99999");
         // Escape comes before the new digits; the zone of 1 checked below shows that nothing of
         // 99999 remains in the number.
         headless_push_key(kKeyEscape);
         headless_push_text("1");
         headless_push_key(kKeyEnter);
         headless_push_text("65535");
         headless_push_key(kKeyEnter);
         headless_push_text("0");
         headless_push_key(kKeyEnter);
       }});
  EXPECT_EQ(file_names("mail"), (std::vector<std::string>{"5.MSG", "6.msg"}));
  StoredMessageHeader header = header_of("mail/6.msg");
  EXPECT_EQ(header.destZone, 1);
  EXPECT_EQ(header.origNet, 65535);
}

TEST_F(NotificationScreen, MessagesThatCannotBeWrittenAreCountedInABoxUntilOk) {
  // The folder is full from the second message on.
  file_services_set_write_hook([](int write) { return write >= 1 ? ENOSPC : 0; });
  auto type_entries = [] {
    headless_push_text("Op");
    headless_push_key(kKeyEnter);
    for (const char* number : {"2", "201", "1"}) {
      headless_push_text(number);
      headless_push_key(kKeyEnter);
    }
  };
  run({type_entries,
       [] {
         // The counts stand in the box, the rest of it is the stored image.
         EXPECT_EQ(headless_row_text(10).substr(19, 41), " \xB3 Written: 1           Failed: 2      \xB3 ");
         EXPECT_EQ(headless_row_text(9).substr(19, 41), " \xB3 Some Messages Could Not Be Written! \xB3 ");
         headless_push_click(20, 70);  // beside the button: ignored
       },
       [] {
         EXPECT_EQ(headless_row_text(9).substr(19, 41), " \xB3 Some Messages Could Not Be Written! \xB3 ");
         headless_push_click(12, 39);  // OK
       }});
  file_services_set_write_hook(nullptr);
  EXPECT_EQ(file_names("mail"), (std::vector<std::string>{"5.MSG", "6.msg"}));
  expect_screen_restored();
}

// A record file that is there but cannot be read (here a FIFO, which the
// file services never open): no system is told "You Are Linked ..." with
// half its areas, or left out, and the box says which file it was.
TEST_F(NotificationScreen, ARecordFileThatCannotBeReadSendsNothingAndSaysSo) {
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {{"area.dat", " \xB3   Error, Could NOT Read Area.Dat.   \xB3 "},
               {"systems.dat", " \xB3 Error, Could NOT Read Systems.Dat.  \xB3 "},
               {"paused.dat", " \xB3  Error, Could NOT Read Paused.Dat.  \xB3 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // mkfifo fails on a name that exists, so a real record file is moved away first and put back
    // at the end of the case.
    if (fs::exists(c.file)) fs::rename(c.file, std::string(c.file) + ".away");
    ASSERT_EQ(mkfifo(c.file, 0600), 0);
    bool told = false;
    run({[] {
           headless_push_text("Op");
           headless_push_key(kKeyEnter);
           for (const char* number : {"2", "201", "1"}) {
             headless_push_text(number);
             headless_push_key(kKeyEnter);
           }
         },
         [&] {
           told = headless_row_text(9).substr(19, 41) == c.message;
           operator_looks_at_the_screen();  // the OK of the case before is no double click
           headless_push_click(12, 39);     // OK
         }});
    EXPECT_TRUE(told) << headless_row_text(9);
    EXPECT_EQ(file_names("mail"), std::vector<std::string>{"5.MSG"});
    expect_screen_restored();
    fs::remove(c.file);
    if (fs::exists(std::string(c.file) + ".away")) fs::rename(std::string(c.file) + ".away", c.file);
  }
}

TEST_F(NotificationScreen, WithoutConfigurationOrSystemsNothingIsShown) {
  for (const char* missing : {"Larkmesh.cfg", "systems.dat"}) {
    SCOPED_TRACE(missing);
    fs::rename(missing, std::string(missing) + ".away");
    // This key is a probe: a screen that waited for input would take it, so one entry still
    // pending means nothing was read.
    headless_push_key('x');
    send_echo_notifications();
    EXPECT_EQ(headless_pending(), 1);
    EXPECT_EQ(win_open_count(), 0);
    EXPECT_EQ(headless_row_text(3), std::string(80, ' '));
    EXPECT_EQ(file_names("mail"), std::vector<std::string>{"5.MSG"});
    fs::rename(std::string(missing) + ".away", missing);
    // The restart drops the unread key; without it the second round would count two.
    start_headless_toolkit(MouseKind::kReal);
  }
}

}  // namespace
