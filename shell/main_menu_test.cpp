#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/shell_images.h"
#include "platform/headless.h"
#include "tests/support/snapshot.h"
#include "tests/support/temp_dir.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/toolkit.h"
#include "tui/window.h"

namespace {

// Global because MenuActions holds plain function pointers: the lambdas stored there cannot
// capture a fixture member.
std::vector<std::string> g_calls;

struct PointerSeen {
  int row = -1;
  int column = -1;
  bool shown = true;
};
std::vector<PointerSeen> g_pointer_during_call;

// Appends to both vectors together, so entry i of each describes the same call.
void record(const char* name) {
  g_calls.push_back(name);
  g_pointer_during_call.push_back(
      {headless_pointer_row(), headless_pointer_column(), headless_pointer_shown()});
}

MenuActions recording_actions() {
  MenuActions actions;
  actions.system_area_control = [] { record("control"); };
  actions.send_echo_notifications = [] { record("notify"); };
  actions.edit_import_export_config = [] { record("config"); };
  actions.traffic_report_reset_state = [] { record("reset"); };
  actions.traffic_report = [] { record("report"); };
  return actions;
}

class MainMenuTest : public ::testing::Test {
 protected:
  // The order matters: the backend must be installed before cells are written, and the cursor
  // placed at (13, 37) before its position is read back for the menu to restore.
  void SetUp() override {
    g_calls.clear();
    g_pointer_during_call.clear();
    headless_install();
    // A screen to come back to, different in every cell.
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        vid_goto(row, column);
        // Neighbours in a row differ in character and in the third argument, so a restore shifted
        // by one column is noticed. Cell (2, 15) gets '7', 5 and 2.
        vid_put_cell('0' + (row + column) % 10, (row * 3 + column) % 16, row % 8);
      }
    }
    vid_goto(13, 37);
    toolkit_start();
    vid_where(saved_row, saved_column);
    // Taken before the menu opens, over all 25 rows and 80 columns, so it also covers the cells
    // the window's shadow will darken.
    before = screen_region_text("img_screen", 0, 0, 24, 79);
  }
  void run_menu() { run_main_menu(recording_actions(), saved_row, saved_column); }
  int saved_row = 0;
  int saved_column = 0;
  std::string before;
};

TEST(MainMenuImage, MatchesTheLayoutCellByCell) {
  ASSERT_EQ(image_rows(img_main_menu), 20);
  ASSERT_EQ(image_columns(img_main_menu), 75);
  // Top, left, bottom and right, both ends included: rows 0 to 19 make the 20 rows and columns 0
  // to 74 the 75 columns checked above.
  const int header[4] = {0, 0, 19, 74};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(image_header_word(img_main_menu, i), header[i]);
  // Expected cells, built from the layout: blanks in 5F unless listed.
  std::vector<int> chars(20 * 75, ' ');
  std::vector<int> attrs(20 * 75, 0x5F);
  // Cells are stored row by row, 75 to a row: (4, 23) is index 4 * 75 + 23 = 323. Later writes
  // replace earlier ones.
  auto put = [&](int row, int column, int character, int attr) {
    chars[static_cast<std::size_t>(row * 75 + column)] = character;
    attrs[static_cast<std::size_t>(row * 75 + column)] = attr;
  };
  auto text = [&](int row, int column, const std::string& label) {
    for (std::size_t i = 0; i < label.size(); ++i) put(row, column + static_cast<int>(i), label[i], 0x5F);
  };
  // The characters are code page 437 line drawing. The outer frame is black (50) on its top and
  // left and light magenta (5D) on its right and bottom.
  put(0, 1, 0xDA, 0x50);
  for (int column = 2; column <= 72; ++column) put(0, column, 0xC4, 0x50);
  put(0, 73, 0xBF, 0x5D);
  for (int row = 1; row <= 18; ++row) {
    put(row, 1, 0xB3, 0x50);
    put(row, 73, 0xB3, 0x5D);
  }
  put(19, 1, 0xC0, 0x50);
  for (int column = 2; column <= 72; ++column) put(19, column, 0xC4, 0x5D);
  put(19, 73, 0xD9, 0x5D);
  text(1, 23, "Larkmesh Control System, v1.0");
  // Labels start inside the button's borders; the longest have 29 characters and fill columns 24
  // to 52 exactly.
  const struct {
    int top;
    const char* label;
    int column;
  } buttons[] = {{4, "System And Area Control Files", 24},
                 {7, "Echo Notification System", 26},
                 {10, "Import & Export Configuration", 24},
                 {13, "Incoming Echo Traffic Report", 24},
                 {16, "Exit Program", 31}};
  // The two edge colours are swapped against the outer frame: light on the top and left, dark on
  // the right and bottom, which makes the buttons look raised.
  for (const auto& button : buttons) {
    put(button.top, 23, 0xDA, 0x5D);
    put(button.top, 53, 0xBF, 0x50);
    put(button.top + 1, 23, 0xB3, 0x5D);
    put(button.top + 1, 53, 0xB3, 0x50);
    put(button.top + 2, 23, 0xC0, 0x5D);
    put(button.top + 2, 53, 0xD9, 0x50);
    for (int column = 24; column <= 52; ++column) {
      put(button.top, column, 0xC4, 0x5D);
      put(button.top + 2, column, 0xC4, 0x50);
    }
    text(button.top + 1, button.column, button.label);
  }
  for (int row = 0; row < 20; ++row) {
    for (int column = 0; column < 75; ++column) {
      if (row == 2) continue;  // the copyright line is ours to choose
      SCOPED_TRACE(testing::Message() << "cell " << row << "," << column);
      EXPECT_EQ(image_char(img_main_menu, row, column), chars[static_cast<std::size_t>(row * 75 + column)]);
      EXPECT_EQ(image_attr(img_main_menu, row, column), attrs[static_cast<std::size_t>(row * 75 + column)]);
    }
  }
  // The row left out above must still carry the frame: both border columns keep their edge colours
  // and the margins outside them stay 5F.
  for (int column : {0, 1, 73, 74}) {
    EXPECT_EQ(image_attr(img_main_menu, 2, column), column == 1 ? 0x50 : (column == 73 ? 0x5D : 0x5F));
  }
}

// Probes corners and the cells just outside them. Row 12 gives (12 - 4) / 3 + 1 = 3 and row 18
// gives 14 / 3 + 1 = 5, while row 19 is one past the band and gives 0.
TEST(MainMenuItems, ClickableBandHasNoGapsAndFixedEdges) {
  struct Case {
    int row, column, item;
  } cases[] = {{4, 23, 1},  {6, 53, 1},  {7, 30, 2},  {12, 40, 3}, {13, 23, 4}, {15, 53, 4},
               {16, 30, 5}, {18, 53, 5}, {18, 23, 5}, {5, 22, 0},  {5, 54, 0},  {3, 30, 0},
               {19, 30, 0}, {0, 40, 0},  {24, 40, 0}, {17, 54, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    EXPECT_EQ(main_menu_item_at(c.row, c.column), c.item);
  }
}

TEST_F(MainMenuTest, ShowsMenuWithShadowWhileWaiting) {
  headless_set_idle_hook([this] {
    // The menu waits: check the screen, then leave.
    EXPECT_EQ(screen_region_text("img_main_menu", 0, 0, 19, 74),
              stored_image_text(img_main_menu, "img_main_menu", 0, 0));
    // The window ends at row 19, column 74. Its shadow is two columns wide, starting one row down,
    // and one row high, starting two columns in.
    for (int row = 1; row <= 19; ++row) {
      EXPECT_EQ(headless_cell_attr(row, 75), 0x08);
      EXPECT_EQ(headless_cell_attr(row, 76), 0x08);
    }
    for (int column = 2; column <= 76; ++column) EXPECT_EQ(headless_cell_attr(20, column), 0x08);
    EXPECT_FALSE(headless_cursor_visible());
    EXPECT_TRUE(headless_pointer_shown());
    headless_push_click(17, 40);
    // Removing the hook makes the checks run once; the click just queued, on row 17, then ends the
    // menu.
    headless_set_idle_hook({});
    return true;
  });
  run_menu();
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(MainMenuTest, ExitPutsBackTheScreenAndTheCursor) {
  // The bottom right corner of the Exit button, the last cell that still counts.
  headless_push_click(18, 53);
  run_menu();
  EXPECT_EQ(screen_region_text("img_screen", 0, 0, 24, 79), before);
  EXPECT_TRUE(headless_cursor_visible());
  EXPECT_EQ(headless_cursor_row(), 13);
  EXPECT_EQ(headless_cursor_column(), 37);
  EXPECT_FALSE(headless_pointer_shown());
  EXPECT_EQ(win_open_count(), 0);
}

// The ignored clicks come first, so one that was wrongly accepted would add an entry ahead of
// "control". The single click on the fourth item must log two names, the reset before the report.
TEST_F(MainMenuTest, ClicksDispatchByRowAndIgnoreOtherPlaces) {
  headless_push_click(5, 22);  // left of the band
  headless_push_click(5, 54);  // right of it
  headless_push_click(2, 30);  // band column, no button row: nothing
  headless_push_click(20, 30);
  headless_push_click(8, 40, 2);  // right button
  headless_push_click(8, 40, 3);  // middle button
  headless_push_click(4, 23);     // first item, top-left corner
  headless_push_click(9, 53);     // second
  headless_push_click(10, 30);    // third
  headless_push_click(15, 23);    // fourth
  headless_push_click(18, 40);    // exit
  run_menu();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"control", "notify", "config", "reset", "report"}));
  for (const PointerSeen& seen : g_pointer_during_call)
    EXPECT_FALSE(seen.shown) << "hidden while a screen runs";
}

// The menu saves the pointer position before a screen and restores it after. That can only be seen
// once the screen has returned and the menu waits again, hence the check in the idle hook.
TEST_F(MainMenuTest, PointerReturnsToTheClickedCellAfterAScreen) {
  MenuActions actions = recording_actions();
  actions.system_area_control = [] {
    record("control");
    ms_goto(22, 70);  // the screen moves the pointer away
  };
  headless_push_click(5, 30);
  headless_set_idle_hook([] {
    EXPECT_EQ(headless_pointer_row(), 5);
    EXPECT_EQ(headless_pointer_column(), 30);
    EXPECT_TRUE(headless_pointer_shown());
    headless_push_click(17, 40);
    headless_set_idle_hook({});
    return true;
  });
  run_main_menu(actions, saved_row, saved_column);
  EXPECT_EQ(g_calls, std::vector<std::string>{"control"});
}

TEST_F(MainMenuTest, ButtonHeldAcrossTheReturnDoesNotSelectAgain) {
  MenuActions actions = recording_actions();
  actions.send_echo_notifications = [] {
    record("notify");
    // Pressed inside the screen and still down when it returns (a cell
    // beside the click's: at its own cell it would be a double click).
    headless_push_press(8, 31, 1);
    int x = 0, y = 0, left = 0, right = 0, middle = 0;
    // Reading the status here lets the screen see the press, so only the held state is left when
    // the menu resumes. A menu that took that state for a new click would log "notify" twice.
    ms_status(x, y, left, right, middle);
    EXPECT_EQ(left, 1);
    headless_push_pause(1000);
    headless_push_release(8, 31, 1);
    headless_push_click(17, 40);
  };
  headless_push_click(8, 30);
  run_main_menu(actions, saved_row, saved_column);
  EXPECT_EQ(g_calls, std::vector<std::string>{"notify"});
}

TEST_F(MainMenuTest, KeyboardPointerChoosesItems) {
  headless_set_mouse(MouseKind::kKeyboard);
  // The fixture has already started the toolkit with the earlier mouse kind, so the mouse is
  // initialised again after the change.
  ms_init();
  // From the middle of the screen (12, 40): up to row 11 ("Import &
  // Export"), Enter; then PgDn twice to row 19 (outside), Enter does nothing;
  // up twice to row 17, Space: Exit.
  headless_push_key(kKeyUp);
  // Row 11 gives (11 - 4) / 3 + 1 = 3, the configuration item. Each PgDn then moves four rows, 11
  // to 15 to 19.
  headless_push_key(kKeyEnter);
  headless_push_key(kKeyPgDn);
  headless_push_key(kKeyPgDn);
  headless_push_key(kKeyEnter);
  headless_push_key(kKeyUp);
  headless_push_key(kKeyUp);
  headless_push_key(kKeySpace);
  run_menu();
  EXPECT_EQ(g_calls, std::vector<std::string>{"config"});
  EXPECT_EQ(screen_region_text("img_screen", 0, 0, 24, 79), before);
}

TEST_F(MainMenuTest, WithoutMouseTheDigitKeysChoose) {
  headless_set_mouse(MouseKind::kNone);
  ms_init();
  // The "x" belongs to no button and must be passed over; "4" runs the reset and the report, and
  // the "5" after it leaves.
  headless_push_text("x4");
  headless_push_key('5');
  run_menu();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"reset", "report"}));
}

}  // namespace

namespace {

// The issue an operator met: a double click on "Import & Export
// Configuration" opened the editor and its second click started editing the
// box under it (Mailer Msg Dir.). Now the editor waits untouched.
TEST_F(MainMenuTest, ADoubleClickOnAnItemOpensItsScreenOnce) {
  TempDir dir;
  headless_push_click(11, 30);
  headless_push_click(11, 30);
  int step = 0;
  headless_set_idle_hook([&step] {
    ++step;
    // Moving the clock past the double click time keeps the next click from being paired with an
    // earlier one.
    headless_advance_ms(2 * kDoubleClickMs);  // the operator looks at the screen
    // The first wait is the editor's, the second the menu's after the editor has closed. A third
    // would make the final check of step fail.
    if (step == 1) {
      EXPECT_EQ(headless_row_text(1).substr(31, 16), "Matrix Addresses");
      EXPECT_FALSE(headless_cursor_visible()) << "no field is being edited";
      headless_push_click(21, 3);  // Exit
    } else if (step == 2) {
      headless_push_click(17, 40);  // Exit Program
    }
    return step <= 2;
  });
  run_main_menu(lmx_menu_actions(), saved_row, saved_column);
  // The hook refers to the local step, so it is removed before that variable goes out of scope.
  headless_set_idle_hook({});
  EXPECT_EQ(step, 2);
  EXPECT_TRUE(file_names().empty()) << "nothing was changed, so nothing was saved";
}

}  // namespace
