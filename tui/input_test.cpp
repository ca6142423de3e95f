#include "tui/input.h"

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "tui/screen.h"

namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { start(MouseKind::kReal); }
  static void start(MouseKind kind) {
    headless_install();
    headless_set_mouse(kind);
    vid_init();
    ms_init();
  }
};

TEST_F(InputTest, ClickReportsCellOfThePressAfterRelease) {
  headless_push_move_pixels(191, 39);
  headless_push_press(4, 23, 1);
  headless_push_move(10, 60);  // moves on while held
  headless_push_release(10, 60, 1);
  int row = -1;
  int column = -1;
  EXPECT_EQ(ms_click(row, column), 1);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(column, 23);
  EXPECT_EQ(headless_pending(), 0) << "returns only after the release";
}

TEST_F(InputTest, PixelPositionTruncatesToTheCell) {
  headless_push_move_pixels(191, 39);
  headless_push_press(4, 23, 1);  // the press itself happens at (191, 39)'s cell
  headless_push_release(4, 23, 1);
  int x = 0, y = 0, left = 0, right = 0, middle = 0;
  headless_push_move_pixels(191, 39);
  int row = -1;
  int column = -1;
  ms_click(row, column);
  ms_status(x, y, left, right, middle);
  EXPECT_EQ(x, 191);
  EXPECT_EQ(y, 39);
  EXPECT_EQ(left + right + middle, 0);
}

TEST_F(InputTest, ClickQueuedBeforeShowIsTakenAfterIt) {
  headless_push_click(6, 6);
  ms_show();
  int row = 0;
  int column = 0;
  EXPECT_EQ(ms_click(row, column), 1);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(6, 6));
}

TEST_F(InputTest, QuickClickBeforeTheProgramLooksStillCounts) {
  headless_push_click(7, 30);
  headless_push_click(12, 40);
  int row = -1;
  int column = -1;
  EXPECT_EQ(ms_click(row, column), 1);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(7, 30));
  EXPECT_EQ(ms_click(row, column), 1);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(12, 40));
  EXPECT_EQ(ms_click(row, column), 0);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(12, 40)) << "no button: the pointer's cell";
}

TEST_F(InputTest, HeldButtonGivesOneClickAcrossTwoCalls) {
  headless_push_press(3, 3, 1);
  headless_push_pause(2000);
  headless_push_release(3, 3, 1);
  int row = 0;
  int column = 0;
  const std::int64_t start = headless_now_ms();
  EXPECT_EQ(ms_click(row, column), 1);
  EXPECT_GE(headless_now_ms() - start, 2000) << "waited for the release";
  EXPECT_EQ(ms_click(row, column), 0);
}

TEST_F(InputTest, LeftWinsOverMiddleAndRightOverMiddle) {
  headless_push_press(1, 1, 3);
  headless_push_press(1, 1, 1);
  headless_push_release(1, 1, 1);
  headless_push_release(1, 1, 3);
  int row = 0;
  int column = 0;
  EXPECT_EQ(ms_click(row, column), 3) << "the middle press was seen first";
  start(MouseKind::kReal);
  headless_push_press(1, 1, 3);
  headless_push_press(1, 1, 2);
  headless_push_release(1, 1, 3);
  headless_push_release(1, 1, 2);
  int x = 0, y = 0, left = 0, right = 0, middle = 0;
  ms_status(x, y, left, right, middle);
  EXPECT_EQ(middle, 1);
  headless_push_press(1, 1, 1);
  headless_push_press(1, 1, 3);
  headless_push_release(1, 1, 1);
  headless_push_release(1, 1, 3);
  start(MouseKind::kReal);
  headless_push_press(1, 1, 1);
  headless_push_press(1, 1, 3);  // both held when the program looks
  headless_push_release(1, 1, 3);
  headless_push_release(1, 1, 1);
  ms_status(x, y, left, right, middle);  // takes the first press
  EXPECT_EQ(left, 1);
  EXPECT_EQ(ms_click(row, column), 1) << "left and middle down: left";
  EXPECT_EQ(headless_pending(), 0);
}

TEST_F(InputTest, ClassFilterOfGetKey) {
  struct Case {
    int character_class;
    int key;
    int expected;
    bool beeps;
  } cases[] = {
      {2, '7', '7', false},          {2, ' ', ' ', false},        {2, 'a', 0, true},
      {2, kKeyEnter, kKeyEnter, false}, {2, kKeyUp, kKeyUp, false}, {1, '5', 0, true},
      {1, kKeyEscape, 0, true},      {0, kKeyEscape, kKeyEscape, false}, {0, 130, 0, true},
      {1, 130, 0, true},             {2, 130, 0, true},           {0, kKeyBackspace, kKeyBackspace, false},
      {1, '\t', '\t', false},        {5, 130, 130, false},        {0, kKeyCtrlC, kKeyCtrlC, false},
      {0, '~', '~', false},          {1, 'Q', 'Q', false},        {0, 127, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "class " << c.character_class << " key " << c.key);
    start(MouseKind::kReal);
    headless_push_key(c.key);
    EXPECT_EQ(in_get_key(c.character_class), c.expected);
    EXPECT_EQ(!headless_tones().empty(), c.beeps);
  }
}

TEST_F(InputTest, GetKeyFoldsButtonsIntoKeys) {
  headless_push_click(2, 2, 1);
  headless_push_click(2, 2, 2);
  headless_push_click(2, 2, 3);
  EXPECT_EQ(in_get_key(2), 13);
  EXPECT_EQ(in_get_key(2), 10);
  EXPECT_EQ(in_get_key(2), 27);
}

TEST_F(InputTest, PollLooksOnceWithoutWaiting) {
  int code = 99;
  EXPECT_EQ(in_poll(code), -1);
  EXPECT_EQ(code, 99);
  headless_push_key(kKeyF1);
  headless_push_key('x');
  headless_push_key(200);
  headless_push_click(0, 0, 3);
  EXPECT_EQ(in_poll(code), 1);
  EXPECT_EQ(code, 59);
  EXPECT_EQ(in_poll(code), 0);
  EXPECT_EQ(code, 'x');
  EXPECT_EQ(in_poll(code), 0);
  EXPECT_EQ(code, 0) << "refused by class 0";
  EXPECT_EQ(in_poll(code), 0);
  EXPECT_EQ(code, 27);
}

TEST_F(InputTest, KbReadTellsExtendedKeysAndKbHitDoesNotConsume) {
  EXPECT_EQ(kb_hit(), 0);
  headless_push_key(kKeyCtrlC);
  headless_push_key('q');
  EXPECT_EQ(kb_hit(), 1);
  EXPECT_EQ(kb_hit(), 1);
  int code = 0;
  EXPECT_EQ(kb_read(code), 1);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(kb_read(code), 0);
  EXPECT_EQ(code, 'q');
}

TEST_F(InputTest, PositionStackHoldsFiftyOneEntries) {
  for (int i = 0; i < 52; ++i) {
    ms_goto(i % 25, i);
    ms_push_pos();
  }
  ms_goto(0, 0);
  // The 52nd push (cell (1, 51)) was ignored: the first pop finds the 51st.
  for (int i = 50; i >= 0; --i) {
    ms_pop_pos();
    ASSERT_EQ(headless_pointer_row(), i % 25) << i;
    ASSERT_EQ(headless_pointer_column(), i) << i;
  }
  ms_goto(9, 9);
  ms_pop_pos();
  EXPECT_EQ(headless_pointer_row(), 9) << "pop on an empty stack does nothing";
}

TEST_F(InputTest, WithoutMouseEveryMouseOperationIsInert) {
  start(MouseKind::kNone);
  EXPECT_EQ(ms_present(), 0);
  headless_push_click(3, 3);
  int row = -7;
  int column = -7;
  EXPECT_EQ(ms_click(row, column), 0);
  EXPECT_EQ(row, -7);
  ms_goto(5, 5);
  ms_push_pos();
  ms_show();
  EXPECT_FALSE(headless_pointer_shown());
  headless_push_key('k');
  EXPECT_EQ(in_get_key(0), 'k') << "waits for keys alone";
}

TEST_F(InputTest, ShowWaitsForReleaseSoAHeldPressIsNotTakenTwice) {
  headless_push_press(4, 30, 1);
  int x = 0, y = 0, left = 0, right = 0, middle = 0;
  ms_status(x, y, left, right, middle);  // a screen sees the button down
  ASSERT_EQ(left, 1);
  headless_push_pause(500);
  headless_push_release(4, 30, 1);
  ms_show();
  EXPECT_EQ(headless_pending(), 0) << "waited for the release";
  EXPECT_TRUE(headless_pointer_shown());
  int row = 0;
  int column = 0;
  EXPECT_EQ(ms_click(row, column), 0);
}

TEST_F(InputTest, KeyboardPointerMovesWithCursorKeysAndClicks) {
  start(MouseKind::kKeyboard);
  EXPECT_EQ(ms_present(), 1);
  ms_goto(4, 23);
  ms_show();
  headless_push_key('z');  // not a pointer key: stays for the keyboard
  headless_push_key(kKeyDown);
  headless_push_key(kKeyRight);
  headless_push_key(kKeyCtrlRight);
  headless_push_key(kKeyEnter);
  headless_push_key(kKeyPgDn);
  headless_push_key(kKeyTab);
  headless_push_key(kKeyHome);
  headless_push_key(kKeyEscape);
  int row = 0;
  int column = 0;
  EXPECT_EQ(ms_click(row, column), 1);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(5, 32));
  EXPECT_EQ(ms_click(row, column), 2);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(9, 32));
  EXPECT_EQ(ms_click(row, column), 3);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(9, 0));
  int code = 0;
  EXPECT_EQ(kb_read(code), 0);
  EXPECT_EQ(code, 'z');
}

TEST_F(InputTest, KeyboardPointerIsDrawnInvertedOnlyWhileShown) {
  start(MouseKind::kKeyboard);
  vid_goto(6, 10);
  vid_put_cell('X', 15, 5);
  ms_goto(6, 10);
  int row = 0;
  int column = 0;
  ms_click(row, column);  // presents
  EXPECT_EQ(headless_presented_attr(6, 10), 0x5F);
  ms_show();
  ms_click(row, column);
  EXPECT_EQ(headless_presented_attr(6, 10), 0x75);
  EXPECT_EQ(headless_cell_attr(6, 10), 0x5F) << "video memory never holds the pointer";
  headless_push_key(kKeyUp);
  ms_click(row, column);
  EXPECT_EQ(headless_presented_attr(6, 10), 0x5F);
  EXPECT_EQ(headless_presented_attr(5, 10), 0x70);
  ms_hide();
  ms_click(row, column);
  EXPECT_EQ(headless_presented_attr(5, 10), 0x07);
}

TEST_F(InputTest, IdleClickLoopSleepsInsteadOfSpinning) {
  int row = 0;
  int column = 0;
  const std::int64_t start_ms = headless_now_ms();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ms_click(row, column), 0);
  EXPECT_EQ(headless_now_ms() - start_ms, 20 * kIdleWaitMs);
}

}  // namespace
