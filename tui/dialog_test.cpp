#include "tui/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "images/tui_images.h"
#include "platform/headless.h"
#include "tests/support/headless_toolkit.h"
#include "tui/colours.h"

namespace {

// A question box as the screens have them: "Yes" and "No", the pointer on
// "No", which Enter and Escape take too.
constexpr int kYes = 0;
constexpr int kNo = 1;
constexpr DialogButton kYesNo[] = {{.rect = {2, 10, 4, 15}, .letter = 'Y'},
                                   {.rect = {2, 20, 4, 25}, .letter = 'N'}};
constexpr ButtonWait kQuestion = {
    .buttons = kYesNo, .enter = kNo, .escape = kNo, .place_pointer = true, .pointer = {3, 22}};

// How the operator's pointer is had in a case.
enum class Mouse {
  kWorking,  // a real mouse that has reported (it moved before the box)
  kSilent,   // a real mouse that has never said anything
  kKeyboard,
  kNone,
};

void start(Mouse mouse) {
  start_headless_toolkit(mouse == Mouse::kNone       ? MouseKind::kNone
                         : mouse == Mouse::kKeyboard ? MouseKind::kKeyboard
                                                     : MouseKind::kReal);
  if (mouse == Mouse::kWorking) headless_push_move(20, 70);
}

// Each key of the text, or a name for an extended key.
void push_keys(const std::vector<int>& keys) {
  for (int key : keys) headless_push_key(key);
}

TEST(DialogWait, EachMouseModeAnswersByItsOwnKeysAndClicks) {
  struct Case {
    const char* name;
    Mouse mouse;
    std::function<void()> input;
    int chosen;
  } cases[] = {
      {"working mouse: a click on Yes", Mouse::kWorking, [] { headless_push_click(3, 12); }, kYes},
      {"working mouse: keys are not clicks", Mouse::kWorking,
       [] {
         push_keys({'y', kKeyEnter, kKeyEscape, kKeyLeft});
         headless_push_click(3, 30);     // beside the buttons
         headless_push_click(3, 12, 2);  // right and middle buttons do nothing here
         headless_push_click(3, 12, 3);
         headless_push_click(4, 25);
       },
       kNo},
      {"silent mouse: Y", Mouse::kSilent, [] { push_keys({'y'}); }, kYes},
      {"silent mouse: Enter", Mouse::kSilent, [] { push_keys({kKeyEnter}); }, kNo},
      {"no mouse: other keys pass, then Y", Mouse::kNone,
       [] {
         push_keys({'q', kKeyUp, 'Y'});
       },
       kYes},
      {"no mouse: Escape", Mouse::kNone, [] { push_keys({kKeyEscape}); }, kNo},
      {"no mouse: N", Mouse::kNone, [] { push_keys({'n'}); }, kNo},
      {"keyboard pointer: Enter clicks where it was put", Mouse::kKeyboard, [] { push_keys({kKeyEnter}); },
       kNo},
      {"keyboard pointer: walked onto Yes", Mouse::kKeyboard,
       [] {
         push_keys({kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft, kKeySpace});
       },
       kYes},
      {"keyboard pointer: Escape is the middle button", Mouse::kKeyboard, [] { push_keys({kKeyEscape}); },
       kNo},
      {"keyboard pointer: letters stay keys", Mouse::kKeyboard,
       [] {
         push_keys({kKeyTab, 'y'});
       },
       kYes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.mouse);
    c.input();
    EXPECT_EQ(dlg_wait(kQuestion).button, c.chosen);
    EXPECT_EQ(headless_pending(), 0);
  }
}

TEST(DialogWait, InputAfterTheChoiceStaysForTheNextScreen) {
  start(Mouse::kNone);
  push_keys({'y', 'N', kKeyPgDn});
  EXPECT_EQ(dlg_wait(kQuestion).button, kYes);
  int code = 0;
  EXPECT_EQ(kb_read(code), 0);
  EXPECT_EQ(code, 'N');
  EXPECT_EQ(kb_read(code), 1);
  EXPECT_EQ(-code, kKeyPgDn);
}

// A page key is the page's in every mode, and never a keyboard-pointer move.
TEST(DialogWait, AButtonsKeyChoosesItInEveryMode) {
  constexpr DialogButton kPage[] = {{.rect = {20, 2, 22, 7}, .letter = 'E'},
                                    {.rect = {20, 9, 22, 14}, .letter = 'P', .key = kKeyPgDn}};
  const ButtonWait page{.buttons = kPage, .escape = 0};
  for (Mouse mouse : {Mouse::kWorking, Mouse::kSilent, Mouse::kKeyboard, Mouse::kNone}) {
    SCOPED_TRACE(static_cast<int>(mouse));
    start(mouse);
    const int pointer_row = mouse == Mouse::kWorking ? 20 : headless_pointer_row();  // where the mouse moved
    headless_push_key(kKeyPgDn);
    const ButtonChoice choice = dlg_wait(page);
    EXPECT_EQ(choice.button, 1);
    EXPECT_EQ(std::make_pair(choice.row, choice.column), std::make_pair(20, 9));
    EXPECT_EQ(headless_pointer_row(), pointer_row);
    EXPECT_FALSE(ms_keyboard_pointer_shown());
  }
}

TEST(DialogWait, ARightClickChoosesTheRightButtonWhereverItIs) {
  start(Mouse::kWorking);
  const ButtonWait wait{.buttons = kYesNo, .right = kYes};
  headless_push_click(10, 60, 2);
  const ButtonChoice choice = dlg_wait(wait);
  EXPECT_EQ(choice.button, kYes);
  EXPECT_EQ(std::make_pair(choice.row, choice.column), std::make_pair(2, 10));
}

// The second press of a double click at the cell of the first, within the
// double-click interval, counts once: a screen opened (or uncovered) by the
// button never sees it. A repeatable button counts it.
TEST(DialogWait, ADoubleClickOnAButtonCountsOnceUnlessItRepeats) {
  constexpr DialogButton kTagged[] = {{.rect = {2, 10, 4, 15}, .repeatable = true}, {.rect = {2, 20, 4, 25}}};
  const ButtonWait tags{.buttons = kTagged};
  struct Case {
    const char* name;
    const ButtonWait& wait;
    int second_wait_sees;  // the button the second wait returns
  } cases[] = {{"a box's button", kQuestion, kNo}, {"a tag", tags, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(Mouse::kWorking);
    headless_push_click(3, 12);
    headless_push_pause(kDoubleClickMs / 2);
    headless_push_click(3, 12);
    headless_push_pause(kOperatorPauseMs);
    headless_push_click(3, 22);
    const ButtonChoice first = dlg_wait(c.wait);
    EXPECT_EQ(first.button, 0);
    EXPECT_EQ(std::make_pair(first.row, first.column), std::make_pair(3, 12));
    EXPECT_EQ(dlg_wait(c.wait).button, c.second_wait_sees);
    if (c.second_wait_sees == 0) {
      EXPECT_EQ(dlg_wait(c.wait).button, 1);
    }
    EXPECT_EQ(headless_pending(), 0);
  }
}

TEST(DialogWait, ThePointerShowsOnItsCellOnlyWhileTheWaitWaits) {
  start(Mouse::kKeyboard);
  vid_set_cursor(CursorShape::kUnderline);
  bool checked = false;
  headless_set_idle_hook([&checked] {
    EXPECT_TRUE(headless_pointer_shown());
    EXPECT_EQ(std::make_pair(headless_pointer_row(), headless_pointer_column()), std::make_pair(3, 22));
    EXPECT_EQ(headless_presented_attr(3, 22), pointer_cell_attr(0x07));
    EXPECT_FALSE(headless_cursor_visible());
    checked = true;
    headless_push_key(kKeyEnter);
    return true;
  });
  EXPECT_EQ(dlg_wait(kQuestion).button, kNo);
  headless_set_idle_hook({});
  EXPECT_TRUE(checked);
  EXPECT_FALSE(headless_pointer_shown());
}

TEST(DialogBox, ShowsTheImageWithItsTuneAndPutsScreenAndPointerBack) {
  start(Mouse::kKeyboard);
  ms_goto(20, 70);
  const std::string row_before = headless_row_text(1);
  std::string row_while_shown;
  headless_set_idle_hook([&row_while_shown] {
    row_while_shown = headless_row_text(1);
    headless_push_key('n');
    return true;
  });
  EXPECT_EQ(dlg_box(img_stand_by, {0, 2}, kQuestion, /*alarm=*/true), kNo);
  headless_set_idle_hook({});
  EXPECT_EQ(row_while_shown.substr(4, 30), "Please Stand By, Working . . .");
  EXPECT_EQ(headless_row_text(1), row_before);
  EXPECT_EQ(win_open_count(), 0);
  EXPECT_EQ(std::make_pair(headless_pointer_row(), headless_pointer_column()), std::make_pair(20, 70));
  std::vector<int> notes;
  for (const HeadlessTone& tone : headless_tones()) {
    if (tone.hertz != 0) notes.push_back(tone.hertz);
  }
  EXPECT_EQ(notes, (std::vector<int>{247, 494, 370, 247}));
}

TEST(DialogNotice, IsOnTheTerminalWhileTheWorkRunsAndGoneAfter) {
  start(Mouse::kWorking);
  int shown_attr = 0;
  dlg_while_working(img_stand_by, {8, 20}, [&shown_attr] { shown_attr = headless_presented_attr(9, 22); });
  EXPECT_EQ(shown_attr, 0x1F);
  EXPECT_EQ(headless_cell_attr(9, 22), 0x07);
  EXPECT_EQ(win_open_count(), 0);
}

TEST(DialogPress, APressedButtonLooksSunkenAndStaysForItsPause) {
  start(Mouse::kWorking);
  const std::vector<std::uint8_t> chars = [] {
    std::vector<std::uint8_t> bytes;
    for (int row = 12; row <= 14; ++row) {
      for (int column = 20; column <= 29; ++column) {
        vid_goto(row, column);
        vid_put_cell('a' + column - 20, colour::kWhite, colour::kRed);
        bytes.push_back(static_cast<std::uint8_t>('a' + column - 20));
      }
    }
    return bytes;
  }();
  const std::int64_t pressed_at = headless_now_ms();
  const ButtonPause pause = dlg_press_button({12, 20, 14, 29}, colour::kRed);
  for (int row = 12; row <= 14; ++row) {
    for (int column = 20; column <= 29; ++column) {
      SCOPED_TRACE(testing::Message() << row << "," << column);
      int expected = 0;
      if (column == 20 || (row == 12 && column < 29)) {
        expected = 0x40;  // top line without its right corner, whole left side
      } else if (column == 29 || row == 14) {
        expected = 0x4C;  // bottom line without its left corner, whole right side
      } else {
        expected = 0x43;  // the label
      }
      EXPECT_EQ(headless_cell_attr(row, column), expected);
      EXPECT_EQ(headless_presented_attr(row, column), expected) << "shown at once";
      EXPECT_EQ(headless_cell_char(row, column),
                chars[static_cast<std::size_t>((row - 12) * 10 + column - 20)]);
    }
  }
  headless_advance_ms(50);
  dlg_finish_pause(pause);
  EXPECT_GE(headless_now_ms() - pressed_at, 210);
  EXPECT_LT(headless_now_ms() - pressed_at, 230);
  // Work that took longer than the pause leaves nothing to wait for.
  const ButtonPause long_ago = dlg_press_button({12, 20, 14, 29}, colour::kRed);
  headless_advance_ms(500);
  const std::int64_t before = headless_now_ms();
  dlg_finish_pause(long_ago);
  EXPECT_EQ(headless_now_ms(), before);
}

}  // namespace
