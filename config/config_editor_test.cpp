#include "config/config_editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "config/capacity.h"
#include "data/file_services.h"
#include "platform/headless.h"
#include "tests/support/config_test_support.h"
#include "tests/support/control_test_support.h"
#include "tests/support/unprivileged.h"
#include "tui/input.h"
#include "tui/window.h"

namespace {

// Byte offsets in Larkmesh.cfg.
constexpr std::size_t kZoneAt = 0, kNetAt = 22, kNodeAt = 44;
constexpr std::size_t kArchiveAt = 66, kNetmailAt = 118, kInboundAt = 170, kPktTempAt = 222, kDupDatAt = 274;
constexpr std::size_t kUseEmsAt = 326, kReservedAt = 327, kCacheAt = 328, kSystemsAt = 330;
constexpr std::size_t kSendDirectAt = 332, kKestrelAt = 333, kPointNetAt = 334;

bool on_page1() { return text_at(1, 31, 16) == "Matrix Addresses" && text_at(21, 10, 4) == "PgDn"; }
bool on_page2() { return text_at(2, 2, 15) == "Dup.Dat Storage"; }
std::string prompt_text() { return text_at(9, 22, 17); }
bool warning_shown() { return text_at(8, 14, 36) == " Warning, Directory Does NOT Exist. "; }

void set_text(std::array<char, kDirectoryFieldSize>& field, const char* text) {
  field.fill(0);
  std::memcpy(field.data(), text, std::strlen(text));
}

std::vector<std::uint8_t> encoded(const LarkmeshConfig& config) {
  std::vector<std::uint8_t> bytes(kConfigRecordSize);
  encode_config(config, std::span<std::uint8_t, kConfigRecordSize>(bytes.data(), kConfigRecordSize));
  return bytes;
}

class ConfigEditor : public ConfigScreenTest {
 protected:
  void TearDown() override {
    capacity_reset();
    ConfigScreenTest::TearDown();
  }
  void run(std::vector<std::function<void()>> stages) {
    run_stages(edit_import_export_config, std::move(stages));
  }
};

}  // namespace

TEST_F(ConfigEditor, OnlyThePageKeysTurnPagesAndLookingAroundSavesNothing) {
  // A short file shows whether it was rewritten: a save writes 336 bytes.
  std::vector<std::uint8_t> short_file(100, 0);
  short_file[kZoneAt + 2] = 7;
  write_config_bytes(short_file);
  run({[] {
         EXPECT_TRUE(on_page1());
         // With a working mouse (it has moved), Enter, Escape and the
         // buttons' letters do not stand for clicks. "Q" has the code of
         // PgDn's scan code (81), "I" that of PgUp's (73).
         headless_push_move(15, 40);
         for (int key :
              std::initializer_list<int>{'a', '7', ' ', 13, 27, kKeyPgUp, kKeyUp, kKeyF1, kKeyHome, 'Q'}) {
           headless_push_key(key);
         }
       },
       [] {
         EXPECT_TRUE(on_page1());
         EXPECT_EQ(win_open_count(), 1);
         headless_push_key(kKeyPgDn);
       },
       [] {
         EXPECT_TRUE(on_page2());
         for (int key : std::initializer_list<int>{'b', '9', 'p', 13, 27, kKeyPgDn, kKeyDown, kKeyF1, 'I'})
           headless_push_key(key);
       },
       [] {
         EXPECT_TRUE(on_page2());
         // The cache cannot be switched on while its size is 0.
         headless_push_click(5, 18);
       },
       [] {
         EXPECT_EQ(text_at(5, 17, 3), "No ");
         headless_push_key(kKeyPgUp);
       },
       [] {
         EXPECT_TRUE(on_page1());
         EXPECT_EQ(win_open_count(), 1);
         headless_push_click(21, 4);
       }});
  EXPECT_EQ(read_config_bytes(), short_file);
  EXPECT_EQ(win_open_count(), 0);
}

TEST_F(ConfigEditor, MatrixAddressesAreEditedThroughThreePromptsWithinTheirBox) {
  LarkmeshConfig start;
  start.matrix_zone[0] = 9, start.matrix_net[0] = 9, start.matrix_node[0] = 9;  // never shown, kept
  start.matrix_zone[4] = 5, start.matrix_node[4] = 7;                           // net 0: an empty box
  start.matrix_zone[9] = 65535, start.matrix_net[9] = 40000, start.matrix_node[9] = 1;
  start.reserved = 0xAB;
  write_config(start);

  auto enter = [](const char* zone, const char* net, const char* node) {
    return std::vector<std::function<void()>>{[=] {
                                                EXPECT_EQ(prompt_text(), "Enter Zone Number");
                                                headless_push_text(zone);
                                              },
                                              [=] {
                                                EXPECT_EQ(prompt_text(), "Enter Net Number ");
                                                headless_push_text(net);
                                              },
                                              [=] {
                                                EXPECT_EQ(prompt_text(), "Enter Node Number");
                                                headless_push_text(node);
                                              }};
  };
  std::vector<std::function<void()>> stages = {[] {
                                                 EXPECT_EQ(text_at(3, 48, 13), std::string(13, ' '));
                                                 EXPECT_EQ(text_at(6, 48, 13), "-1:-25536/1  ");
                                                 // Row 6, column 32 is the left edge of entry 8's box but not
                                                 // part of it.
                                                 headless_push_click(6, 32);
                                               },
                                               [] {
                                                 EXPECT_TRUE(on_page1());
                                                 EXPECT_NE(prompt_text(), "Enter Zone Number");
                                                 headless_push_click(3, 32);  // entry 3
                                               }};
  auto add = [&](std::vector<std::function<void()>> more) {
    stages.insert(stages.end(), more.begin(), more.end());
  };
  add(enter("2\r", "250\r", "123\r"));
  stages.push_back([] {
    EXPECT_EQ(text_at(3, 33, 13), "2:250/123    ");
    for (int column = 33; column < 46; ++column) EXPECT_EQ(headless_cell_attr(3, column), 0x5F);
    headless_push_click(4, 2);  // entry 1, at its box's corner
  });
  // "2:" and "250/" leave 7 cells, cut to 5: a sixth digit replaces the fifth.
  add(enter("2\r", "250\r", "123456\r"));
  stages.push_back([] {
    EXPECT_EQ(text_at(3, 3, 13), "2:250/12346  ");
    headless_push_click(6, 33);  // entry 8
  });
  // "12345:" and "12345/" leave 1 cell.
  add(enter("12345\r", "12345\r", "42\r"));
  stages.push_back([] {
    EXPECT_EQ(text_at(6, 33, 13), "12345:12345/2");
    headless_push_click(5, 76);  // entry 10
  });
  add(enter("99999\r", "70000\r", "3\r"));
  stages.push_back([] {
    EXPECT_EQ(text_at(6, 63, 13), "-31073:4464/3");
    headless_push_click(21, 7);  // Exit
  });
  run(stages);

  LarkmeshConfig expected = start;
  expected.matrix_zone[3] = 2, expected.matrix_net[3] = 250, expected.matrix_node[3] = 123;
  expected.matrix_zone[1] = 2, expected.matrix_net[1] = 250, expected.matrix_node[1] = 12346;
  expected.matrix_zone[8] = 12345, expected.matrix_net[8] = 12345, expected.matrix_node[8] = 2;
  // Five digits above 65535 are stored modulo 65536.
  expected.matrix_zone[10] = 34463, expected.matrix_net[10] = 4464, expected.matrix_node[10] = 3;
  const std::vector<std::uint8_t> bytes = read_config_bytes();
  EXPECT_EQ(bytes, encoded(expected));
  EXPECT_EQ(u16_at(bytes, kZoneAt + 6), 2);
  EXPECT_EQ(u16_at(bytes, kNetAt + 6), 250);
  EXPECT_EQ(u16_at(bytes, kNodeAt + 6), 123);
  EXPECT_EQ(u16_at(bytes, kZoneAt), 9);
  EXPECT_EQ(bytes[kReservedAt], 0xAB);
}

TEST_F(ConfigEditor, DirectoriesAreCheckedAndStoredWithOneBackslash) {
  std::filesystem::create_directory("MAIL");
  LarkmeshConfig start;
  set_text(start.archive_dir, "LONGERNAME\\");
  set_text(start.inbound_dir, "KEEP\\");
  write_config(start);
  const std::string fifty(50, 'Q');
  run({[] {
         EXPECT_EQ(text_at(9, 16, 12), "LONGERNAME\\ ");
         headless_push_click(9, 60);  // any column of rows 8-10 edits the archive directory
       },
       [] {
         EXPECT_TRUE(headless_cursor_visible());
         headless_push_key(27);  // clears the field
         headless_push_text("ab\r");
       },
       [] {
         EXPECT_TRUE(warning_shown());
         headless_push_key('i');
       },
       [] {
         EXPECT_EQ(text_at(9, 16, 51), "AB\\" + std::string(48, ' '));
         headless_push_click(12, 0);
       },
       [] { headless_push_text("mail\\\r"); },  // exists: no warning
       [] {
         EXPECT_FALSE(warning_shown());
         EXPECT_EQ(text_at(12, 19, 6), "MAIL\\ ");
         headless_push_click(15, 40);
       },
       [] {
         headless_push_key(27);
         headless_push_key(13);  // an empty field keeps the stored directory
       },
       [] {
         EXPECT_FALSE(warning_shown());
         EXPECT_EQ(text_at(15, 23, 6), "KEEP\\ ");
         headless_push_click(18, 40);
       },
       [] { headless_push_text("\\\r"); },
       [] {
         EXPECT_TRUE(warning_shown());  // a lone backslash names nothing
         headless_push_key('I');
       },
       [&] {
         EXPECT_EQ(text_at(18, 20, 3), "\\\\ ");
         headless_push_click(13, 78);
       },
       [&] {
         headless_push_key(27);
         headless_push_text(fifty + "\r");
       },
       [] {
         EXPECT_TRUE(warning_shown());
         headless_push_key('c');
       },
       [&] {
         EXPECT_EQ(text_at(12, 19, 51), fifty + "\\");
         headless_push_click(21, 3);
       }});
  const std::vector<std::uint8_t> bytes = read_config_bytes();
  ASSERT_EQ(bytes.size(), kConfigRecordSize);
  // "AB\" and its NUL over "LONGERNAME\": the old tail stays after the NUL.
  const std::vector<std::uint8_t> archive(bytes.begin() + kArchiveAt, bytes.begin() + kArchiveAt + 12);
  EXPECT_EQ(archive, (std::vector<std::uint8_t>{'A', 'B', '\\', 0, 'E', 'R', 'N', 'A', 'M', 'E', '\\', 0}));
  EXPECT_EQ(text_of(bytes, kNetmailAt), fifty + "\\");
  EXPECT_EQ(text_of(bytes, kInboundAt), "KEEP\\");
  EXPECT_EQ(text_of(bytes, kPktTempAt), "\\\\");
  EXPECT_TRUE(std::filesystem::is_directory(fifty));
  EXPECT_FALSE(std::filesystem::exists("AB"));
}

TEST_F(ConfigEditor, PageTwoMeasuresTogglesAndEditsAndTheRightButtonLeavesEachPage) {
  std::filesystem::create_directory("DUP");
  LarkmeshConfig start;
  start.point_net = 12;
  write_config(start);
  run({[] { headless_push_key(kKeyPgDn); },
       [] {
         EXPECT_EQ(text_at(5, 17, 3), "No ");
         EXPECT_EQ(text_at(5, 44, 3), "0  ");
         EXPECT_EQ(text_at(8, 19, 2), "0 ");
         EXPECT_EQ(text_at(11, 50, 5), "12   ");
         headless_push_click(5, 47);  // measure the cache
       },
       [] {
         EXPECT_EQ(text_at(5, 44, 3), "171");  // 199 pages less 28 on a machine with memory to spare
         headless_push_click(4, 20);           // now the cache can be switched on
       },
       [] {
         EXPECT_EQ(text_at(5, 17, 3), "Yes");
         headless_push_click(9, 18);  // measure the open files
       },
       [] {
         EXPECT_EQ(text_at(8, 19, 2), "99");
         headless_push_click(7, 50);
       },
       [] {
         EXPECT_EQ(text_at(8, 47, 3), "Yes");
         headless_push_click(12, 31);
       },
       [] {
         EXPECT_EQ(text_at(11, 32, 3), "Yes");
         headless_push_click(10, 55);
       },
       [] {
         EXPECT_TRUE(headless_cursor_visible());
         headless_push_text("70000\r");
       },
       [] {
         EXPECT_EQ(text_at(11, 50, 5), "4464 ");
         EXPECT_EQ(headless_cell_attr(11, 50), 0x5F);
         EXPECT_EQ(headless_cell_attr(11, 55), 0x5D);  // the box's right side is intact
         headless_push_click(2, 17);
       },
       [] { headless_push_text("dup\\\r"); },
       [] {
         EXPECT_FALSE(warning_shown());
         EXPECT_EQ(text_at(2, 18, 5), "DUP\\ ");
         headless_push_click(15, 60, 2);  // right button: back to page 1
       },
       [] {
         EXPECT_TRUE(on_page1());
         headless_push_click(15, 60, 2);  // right button: leave, saving
       }});
  const std::vector<std::uint8_t> bytes = read_config_bytes();
  ASSERT_EQ(bytes.size(), kConfigRecordSize);
  EXPECT_EQ(bytes[kUseEmsAt], 1);
  EXPECT_EQ(u16_at(bytes, kCacheAt), 171);
  EXPECT_EQ(u16_at(bytes, kSystemsAt), 99);
  EXPECT_EQ(bytes[kSendDirectAt], 1);
  EXPECT_EQ(bytes[kKestrelAt], 1);
  EXPECT_EQ(u16_at(bytes, kPointNetAt), 4464);
  EXPECT_EQ(text_of(bytes, kDupDatAt), "DUP\\");
  SearchRecord record;
  EXPECT_NE(find_first("KQWTMP.*", 0x37, &record), 0) << "a scratch file was left behind";
  EXPECT_EQ(win_open_count(), 0);
}

TEST_F(ConfigEditor, WithoutExpandedMemoryTheCacheIsStoredAsZeroAndSwitchedOff) {
  // The source also looks at what the terminal shows while it is asked:
  // the "Please Stand By, Working" notice at (0, 2).
  static bool notice_on_terminal;
  notice_on_terminal = false;
  capacity_use_page_source(CachePageSource{[] {
                                             notice_on_terminal = headless_presented_attr(1, 21) == 0x9E;
                                             return false;
                                           },
                                           [](void**) { return 1; }, [](void*) {}, [](void*) {}});
  LarkmeshConfig start;
  start.use_ems_cache = 1;
  start.max_cache_size = 50;
  write_config(start);
  run({[] { headless_push_key(kKeyPgDn); },
       [] {
         EXPECT_EQ(text_at(5, 17, 3), "Yes");
         headless_push_click(5, 44);
       },
       [] {
         EXPECT_EQ(text_at(5, 17, 3), "No ");
         EXPECT_EQ(text_at(5, 44, 3), "0  ");
         headless_push_click(5, 17);  // refused now
       },
       [] {
         EXPECT_EQ(text_at(5, 17, 3), "No ");
         headless_push_click(21, 5);  // PgUp button
       },
       [] { headless_push_click(21, 5); }});  // Exit
  EXPECT_TRUE(notice_on_terminal);
  const std::vector<std::uint8_t> bytes = read_config_bytes();
  EXPECT_EQ(bytes[kUseEmsAt], 0);
  EXPECT_EQ(u16_at(bytes, kCacheAt), 0);
}

TEST_F(ConfigEditor, AChangeOnPageTwoAloneSavesAndShortFilesLoadAsZeros) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
  } cases[] = {
      {"empty file", {}},
      {"100 bytes", std::vector<std::uint8_t>(100, 0x11)},
      // The cache switched on without a size: the save switches it off.
      {"cache on with size -3",
       [] {
         LarkmeshConfig config;
         config.use_ems_cache = 1;
         config.max_cache_size = -3;
         config.point_net = 77;
         return encoded(config);
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_config_bytes(c.file);
    run({[] { headless_push_key(kKeyPgDn); }, [] { headless_push_click(11, 33); },  // Kestrel flag on
         [] { headless_push_key(kKeyPgUp); }, [] { headless_push_click(21, 3); }});
    std::vector<std::uint8_t> expected = c.file;
    expected.resize(kConfigRecordSize, 0);
    expected[kKestrelAt] = 1;
    if (static_cast<std::int16_t>(u16_at(expected, kCacheAt)) < 1) {
      expected[kUseEmsAt] = 0;
      expected[kCacheAt] = expected[kCacheAt + 1] = 0;
    }
    EXPECT_EQ(read_config_bytes(), expected);
  }
}

TEST_F(ConfigEditor, KeyboardPointerReachesTheButtonsAndBoxes) {
  headless_set_mouse(MouseKind::kKeyboard);
  ms_init();  // the pointer starts in the middle of the screen, (12, 40)
  auto move = [](int key, int times) {
    for (int step = 0; step < times; ++step) headless_push_key(key);
  };
  run({[&] {
         // To the PgDn button at (21, 10) and click it with Enter.
         move(kKeyDown, 9);
         headless_push_key(kKeyHome);
         move(kKeyRight, 10);
         headless_push_key(kKeyEnter);
       },
       [&] {
         EXPECT_TRUE(on_page2());
         // Up to the Send Direct box at (8, 48) and click it with Space.
         move(kKeyUp, 13);
         move(kKeyCtrlRight, 4);
         move(kKeyRight, 6);
         headless_push_key(kKeySpace);
       },
       [] {
         EXPECT_EQ(text_at(8, 47, 3), "Yes");
         headless_push_key(kKeyTab);  // the right button leaves page 2
       },
       [] {
         EXPECT_TRUE(on_page1());
         headless_push_key(kKeyTab);  // and then the editor
       }});
  const std::vector<std::uint8_t> bytes = read_config_bytes();
  ASSERT_EQ(bytes.size(), kConfigRecordSize);
  EXPECT_EQ(bytes[kSendDirectAt], 1);
}

namespace {

bool save_failure_box_shown() {
  return text_at(5, 24, 35) == "Error, Could NOT Save Larkmesh.Cfg." && headless_cell_attr(5, 37) == 0xCE;
}

}  // namespace

// On a full disk the save fails: the box says so, the operator stays on the
// page with the edit, and once there is room again the next Exit saves it.
TEST_F(ConfigEditor, AFailedSaveIsToldAndKeepsTheOperatorOnThePage) {
  LarkmeshConfig start;
  start.max_systems = 20;
  write_config(start);
  const std::vector<std::uint8_t> original = read_config_bytes();
  run({[] { headless_push_key(kKeyPgDn); }, [] { headless_push_click(8, 48); },  // Send Direct on
       [] { headless_push_key(kKeyPgUp); },
       [] {
         file_services_set_write_hook([](int) { return ENOSPC; });
         headless_push_click(21, 3);  // Exit
       },
       [] {
         EXPECT_TRUE(save_failure_box_shown());
         EXPECT_EQ(headless_pointer_row(), 8);
         EXPECT_EQ(headless_pointer_column(), 40);
         headless_push_click(8, 40);  // OK
       },
       [&original] {
         EXPECT_TRUE(on_page1());
         EXPECT_EQ(win_open_count(), 1);
         EXPECT_EQ(read_config_bytes(), original);
         EXPECT_EQ(names_besides_lock_file(), std::vector<std::string>{"Larkmesh.cfg"});
         file_services_set_write_hook(nullptr);  // room again
         headless_push_click(21, 3);
       }});
  LarkmeshConfig expected = start;
  expected.send_direct = 1;
  EXPECT_EQ(read_config_bytes(), encoded(expected));
  EXPECT_EQ(win_open_count(), 0);
}

// A second Exit that fails again, with nothing changed in between, leaves.
TEST_F(ConfigEditor, ASecondFailedExitInARowLeavesWithoutSaving) {
  file_services_set_write_hook([](int) { return ENOSPC; });
  run({[] { headless_push_key(kKeyPgDn); }, [] { headless_push_click(11, 33); },  // Kestrel flag on
       [] { headless_push_key(kKeyPgUp); }, [] { headless_push_click(21, 3); },
       [] {
         EXPECT_TRUE(save_failure_box_shown());
         headless_push_click(8, 40);
       },
       [] { headless_push_key(kKeyPgDn); },
       [] { headless_push_click(8, 48); },  // a change in between: Exit stays again
       [] { headless_push_key(kKeyPgUp); }, [] { headless_push_click(21, 3); },
       [] {
         EXPECT_TRUE(save_failure_box_shown());
         headless_push_click(8, 40);
       },
       [] {
         EXPECT_TRUE(on_page1());
         headless_push_click(21, 3);
       },
       [] {
         EXPECT_TRUE(save_failure_box_shown());
         headless_push_click(8, 40);
       }});
  file_services_set_write_hook(nullptr);
  EXPECT_FALSE(config_exists());
  EXPECT_EQ(win_open_count(), 0);
}

// Root may write any file, so the editor runs as a user who may not.
TEST_F(ConfigEditor, AReadOnlyConfigurationIsNotReplacedAndTheBoxSaysSo) {
  LarkmeshConfig start;
  start.point_net = 5;
  write_config(start);
  const std::vector<std::uint8_t> original = read_config_bytes();
  ASSERT_EQ(chmod(kConfigFileName, 0444), 0);
  EXPECT_TRUE(run_unprivileged([this] {
    bool box_seen = false;
    bool stayed = false;
    run({[] { headless_push_key(kKeyPgDn); }, [] { headless_push_click(11, 33); },
         [] { headless_push_key(kKeyPgUp); }, [] { headless_push_click(21, 3); },
         [&box_seen] {
           box_seen = save_failure_box_shown();
           headless_push_click(8, 40);
         },
         [&stayed] {
           stayed = on_page1();
           headless_push_click(21, 3);
         },
         [] { headless_push_click(8, 40); }});
    return box_seen && stayed && win_open_count() == 0 && !::testing::Test::HasFailure();
  }));
  EXPECT_EQ(read_config_bytes(), original);
  EXPECT_EQ(names_besides_lock_file(), std::vector<std::string>{"Larkmesh.cfg"});
}

// A second lmx saves Larkmesh.cfg while this editor is open. A field it
// changed that this editor did not change is kept; the same field changed
// to another value by both leaves the file as the other left it, says so in
// a box and shows the page anew.
TEST_F(ConfigEditor, ASaveMeanwhileByAnotherEditorIsKeptOrTold) {
  struct Case {
    const char* what;
    std::uint8_t others_send_direct;
    std::int16_t others_point_net;
    bool conflict;
  } cases[] = {{"other fields", 1, 12, false}, {"the same field", 0, 777, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LarkmeshConfig start;
    start.point_net = 12;
    write_config(start);
    LarkmeshConfig others = start;
    others.send_direct = c.others_send_direct;
    others.point_net = c.others_point_net;
    bool told = false;
    std::vector<std::function<void()>> stages = {
        [] { headless_push_key(kKeyPgDn); }, [] { headless_push_click(10, 55); },  // Point Net
        [] { headless_push_text("555\r"); }, [] { headless_push_key(kKeyPgUp); },
        [&others] {
          write_config(others);        // the other lmx's save
          headless_push_click(21, 3);  // Exit
        }};
    if (c.conflict) {
      stages.push_back([&told] {
        told = text_at(5, 22, 38) == "Error, Larkmesh.Cfg Changed Meanwhile.";
        headless_push_click(8, 40);  // OK
      });
      stages.push_back([] {
        EXPECT_TRUE(on_page1());
        headless_push_click(21, 3);  // nothing changed since: leaves
      });
    }
    run(stages);
    EXPECT_EQ(told, c.conflict);
    LarkmeshConfig expected = others;
    if (!c.conflict) expected.point_net = 555;
    EXPECT_EQ(read_config_bytes(), encoded(expected));
    EXPECT_EQ(win_open_count(), 0);
  }
}

// A double click on page 2's PgUp button: its second click used to land on
// page 1's Exit button, right under it, and close the editor.
TEST_F(ConfigEditor, ADoubleClickOnPgUpStaysOnPageOne) {
  run({[] { headless_push_key(kKeyPgDn); },
       [] {
         headless_push_click(21, 3);
         headless_push_click(21, 3);
       },
       [] {
         EXPECT_TRUE(on_page1());
         EXPECT_EQ(win_open_count(), 1);
         headless_push_click(21, 3);
       }});
  EXPECT_EQ(win_open_count(), 0);
  EXPECT_FALSE(config_exists());
}
