/*
 * Drives the input layer through the headless platform: a case queues moves, presses, keys and
 * pauses, calls the public readers, then checks what they return, what stays queued and how far
 * the headless clock ran. The queue, clock, pointer and video memory are shared state behind free
 * functions, so the order of pushes and reads is itself what most cases test. A case that needs a
 * clean state or another mouse kind starts the layer again halfway through. Input that must arrive
 * during a wait is pushed from an idle hook or placed behind a queued pause.
 */
#include "tui/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/headless.h"
#include "tui/screen.h"

namespace {

// Gives each test a freshly installed headless platform with a real mouse; start() is also called
// inside tests to begin again.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { start(MouseKind::kReal); }
  // The order matters: the mouse kind is chosen before ms_init() looks for a mouse, and ms_init()
  // must follow vid_init(). Being static, it needs no fixture object, only the global state.
  static void start(MouseKind kind) {
    headless_install();
    headless_set_mouse(kind);
    vid_init();
    ms_init();
  }
};

TEST_F(InputTest, ClickReportsCellOfThePressAfterRelease) {
  headless_push_move_pixels(191, 39);
  // The press fixes the reported cell at (4, 23); the later drag to (10, 60) must not change it,
  // although both are taken before ms_click returns.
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
  // Pixels are divided by 8 and truncated: 191 / 8 = 23 and 39 / 8 = 4, so this is the last pixel
  // of the cell in row 4, column 23.
  headless_push_move_pixels(191, 39);
  headless_push_press(4, 23, 1);  // the press itself happens at (191, 39)'s cell
  headless_push_release(4, 23, 1);
  int x = 0, y = 0, left = 0, right = 0, middle = 0;
  // This motion follows the click, and ms_status must report it to the pixel, as 191 and 39, not
  // as the cell's corner 184 and 32.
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
  // ms_show ends in ms_wait_release, which must not swallow the click already queued: its press
  // stays latched for the ms_click below.
  ms_show();
  int row = 0;
  int column = 0;
  EXPECT_EQ(ms_click(row, column), 1);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(6, 6));
}

TEST_F(InputTest, QuickClickBeforeTheProgramLooksStillCounts) {
  // Both clicks are over before the first look. Each ms_click must take one of them only, with its
  // own cell, instead of running on to the newest mouse state.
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
  // The pause sits in the queue between press and release, so the release arrives only after the
  // headless clock has moved on by 2000 ms.
  headless_push_pause(2000);
  headless_push_release(3, 3, 1);
  int row = 0;
  int column = 0;
  const std::int64_t start = headless_now_ms();
  EXPECT_EQ(ms_click(row, column), 1);
  EXPECT_GE(headless_now_ms() - start, 2000) << "waited for the release";
  // The first call consumed the release as well, so the same press cannot be counted again.
  EXPECT_EQ(ms_click(row, column), 0);
}

TEST_F(InputTest, LeftWinsOverMiddleAndRightOverMiddle) {
  // The middle button goes down first. ms_click stops at the first press it finds, so left's
  // priority does not apply here; it decides only between buttons that are down at the same look.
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
  // One look takes the input up to the first press, here the middle one, and leaves the rest
  // queued.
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
  // Taking the left press here, while it is still held, lets the next ms_click find left and
  // middle down together, which is the case where the priority decides.
  ms_status(x, y, left, right, middle);  // takes the first press
  EXPECT_EQ(left, 1);
  EXPECT_EQ(ms_click(row, column), 1) << "left and middle down: left";
  EXPECT_EQ(headless_pending(), 0);
}

TEST_F(InputTest, ClassFilterOfGetKey) {
  // One row per class and key, with the code expected back and whether a beep is due. Enter,
  // Backspace and extended keys pass whatever the class, Escape passes class 0 but not class 1,
  // and 130 is refused by classes 0 to 2 but accepted by 5, which stands for the classes without a
  // filter.
  struct Case {
    int character_class;
    int key;
    int expected;
    bool beeps;
  } cases[] = {
      {2, '7', '7', false},
      {2, ' ', ' ', false},
      {2, 'a', 0, true},
      {2, kKeyEnter, kKeyEnter, false},
      {2, kKeyUp, kKeyUp, false},
      {1, '5', 0, true},
      {1, kKeyEscape, 0, true},
      {0, kKeyEscape, kKeyEscape, false},
      {0, 130, 0, true},
      {1, 130, 0, true},
      {2, 130, 0, true},
      {0, kKeyBackspace, kKeyBackspace, false},
      {1, '\t', '\t', false},
      {5, 130, 130, false},
      {0, kKeyCtrlC, kKeyCtrlC, false},
      {0, '~', '~', false},
      {1, 'Q', 'Q', false},
      {0, 127, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "class " << c.character_class << " key " << c.key);
    // A new start for each row clears the recorded tones, so a beep from a refused key is not
    // counted against the next row.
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
  // Class 2 takes digits and space, yet 10 and 27 come through: codes made from buttons bypass the
  // character filter.
  EXPECT_EQ(in_get_key(2), 13);
  EXPECT_EQ(in_get_key(2), 10);
  EXPECT_EQ(in_get_key(2), 27);
}

TEST_F(InputTest, PollLooksOnceWithoutWaiting) {
  int code = 99;
  // With nothing waiting, the code argument is left untouched, hence the 99 below.
  EXPECT_EQ(in_poll(code), -1);
  EXPECT_EQ(code, 99);
  headless_push_key(kKeyF1);
  headless_push_key('x');
  headless_push_key(200);
  headless_push_click(0, 0, 3);
  // The return value tells the kinds apart: F1 is -59 as a key code and arrives as 1 with the
  // positive scan code 59.
  EXPECT_EQ(in_poll(code), 1);
  EXPECT_EQ(code, 59);
  EXPECT_EQ(in_poll(code), 0);
  EXPECT_EQ(code, 'x');
  // A refused character still counts as taken: the result is 0 with code 0, not -1, and the next
  // poll moves on to the click.
  EXPECT_EQ(in_poll(code), 0);
  EXPECT_EQ(code, 0) << "refused by class 0";
  EXPECT_EQ(in_poll(code), 0);
  EXPECT_EQ(code, 27);
}

TEST_F(InputTest, KbReadTellsExtendedKeysAndKbHitDoesNotConsume) {
  EXPECT_EQ(kb_hit(), 0);
  headless_push_key(kKeyCtrlC);
  headless_push_key('q');
  // Asked twice to show that looking leaves the key in place; kb_read then still gets Ctrl-C
  // first.
  EXPECT_EQ(kb_hit(), 1);
  EXPECT_EQ(kb_hit(), 1);
  int code = 0;
  EXPECT_EQ(kb_read(code), 1);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(kb_read(code), 0);
  EXPECT_EQ(code, 'q');
}

TEST_F(InputTest, PositionStackHoldsFiftyOneEntries) {
  // One push more than kPositionStackSize. The column equals i, so each saved position is
  // distinct, and i % 25 keeps the row on the screen.
  for (int i = 0; i < 52; ++i) {
    ms_goto(i % 25, i);
    ms_push_pos();
  }
  // Moves the pointer away from the last cell, so that the first pop has to move it visibly.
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
  // This click must never surface: ms_click reports no button, and in_get_key below returns the
  // later 'k' rather than Enter.
  headless_push_click(3, 3);
  int row = -7;
  int column = -7;
  EXPECT_EQ(ms_click(row, column), 0);
  EXPECT_EQ(row, -7);
  ms_goto(5, 5);
  ms_set_pos(8, 8);
  // (12, 40) is where the pointer stands after a start, so neither ms_goto nor ms_set_pos moved
  // it.
  EXPECT_EQ(std::make_pair(headless_pointer_row(), headless_pointer_column()), std::make_pair(12, 40));
  ms_push_pos();
  ms_show();
  EXPECT_FALSE(headless_pointer_shown());
  headless_push_key('k');
  EXPECT_EQ(in_get_key(0), 'k') << "waits for keys alone";
}

TEST_F(InputTest, ShowWaitsForReleaseSoAHeldPressIsNotTakenTwice) {
  headless_push_press(4, 30, 1);
  int x = 0, y = 0, left = 0, right = 0, middle = 0;
  // This look uses up the latch, but the button is still held because no release has arrived yet.
  ms_status(x, y, left, right, middle);  // a screen sees the button down
  ASSERT_EQ(left, 1);
  headless_push_pause(500);
  headless_push_release(4, 30, 1);
  // Waits through the 500 ms pause until the release is taken; without that wait the ms_click
  // below would report the held button a second time.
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
  // From (4, 23): Down gives row 5, Right column 24, Ctrl-Right column 32, and Enter clicks left
  // at (5, 32). PgDn adds 4 rows, so Tab clicks right at (9, 32); Home goes to column 0, so Escape
  // clicks middle at (9, 0).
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
  // The three click waits stepped over 'z', the oldest key, without losing it.
  EXPECT_EQ(kb_read(code), 0);
  EXPECT_EQ(code, 'z');
}

TEST_F(InputTest, KeyboardPointerIsDrawnInItsOwnColoursOnlyWhileShown) {
  start(MouseKind::kKeyboard);
  vid_goto(6, 10);
  // Foreground 15 on background 5 makes the attribute 5 * 16 + 15 = 0x5F, the value checked below.
  vid_put_cell('X', 15, 5);
  ms_goto(6, 10);
  int row = 0;
  int column = 0;
  // Called for its side effect: video memory is presented before the wait, so the presented
  // attributes are current afterwards.
  ms_click(row, column);  // presents
  EXPECT_EQ(headless_presented_attr(6, 10), 0x5F);
  ms_show();
  ms_click(row, column);
  EXPECT_EQ(headless_presented_attr(6, 10), 0x20);
  EXPECT_EQ(headless_cell_attr(6, 10), 0x5F) << "video memory never holds the pointer";
  headless_push_key(kKeyUp);
  ms_click(row, column);
  // The cell the pointer left gets its own colours back, while the cell above takes the pointer's
  // 0x20.
  EXPECT_EQ(headless_presented_attr(6, 10), 0x5F);
  EXPECT_EQ(headless_presented_attr(5, 10), 0x20);
  ms_hide();
  ms_click(row, column);
  EXPECT_EQ(headless_presented_attr(5, 10), 0x07);
}

TEST_F(InputTest, ArrowKeysTakeThePointerOfAMouseThatSaysNothingUntilItSpeaks) {
  start(MouseKind::kReal);
  ms_goto(5, 10);
  ms_show();
  int row = 0;
  int column = 0;
  // The mouse is real but has reported nothing. Only a key that moves the pointer may switch to
  // the keyboard pointer, so Enter alone is left in the queue.
  headless_push_key(kKeyEnter);
  EXPECT_EQ(ms_click(row, column), 0) << "a button key alone stays a key while the mouse may work";
  EXPECT_FALSE(video_memory().pointer_drawn);
  int code = 0;
  EXPECT_EQ(kb_read(code), 0);
  EXPECT_EQ(code, kKeyEnter);
  // Right makes the switch and moves from column 10 to 11; Enter, coming after it, is now a button
  // key and clicks there.
  headless_push_key(kKeyRight);
  headless_push_key(kKeyEnter);
  EXPECT_EQ(ms_click(row, column), 1);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(5, 11));
  EXPECT_TRUE(video_memory().pointer_drawn);
  // The first mouse report takes the pointer back to (7, 3) and ends the keyboard pointer for
  // good, so the Down behind it stays a key.
  headless_push_move(7, 3);
  headless_push_key(kKeyDown);
  EXPECT_EQ(ms_click(row, column), 0);
  EXPECT_FALSE(video_memory().pointer_drawn) << "the mouse moved: its pointer again";
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(7, 3));
  EXPECT_EQ(kb_read(code), 1);
  EXPECT_EQ(-code, kKeyDown) << "keys that came with mouse input stay keys";
  headless_push_key(kKeyRight);
  EXPECT_EQ(ms_click(row, column), 0);
  EXPECT_FALSE(video_memory().pointer_drawn) << "a mouse that reported once keeps its pointer";
  EXPECT_EQ(kb_read(code), 1);
  EXPECT_EQ(-code, kKeyRight);
}

TEST_F(InputTest, WheelNotchesAreCountedInOrderAndNeverMergedIntoMotion) {
  headless_push_move(3, 3);
  headless_push_wheel(3, 4, 1);
  headless_push_wheel(3, 5, 1);
  headless_push_move(3, 6);
  headless_push_wheel(3, 6, -1);
  // Only input already taken is counted, and nothing has been read yet; ms_status below takes it.
  EXPECT_EQ(ms_wheel(), 0);
  int x = 0, y = 0, left = 0, right = 0, middle = 0;
  ms_status(x, y, left, right, middle);
  EXPECT_EQ(x, 6 * 8);
  // The notches add up to 1 + 1 - 1 = 1, although motion lies between them.
  EXPECT_EQ(ms_wheel(), 1);
  EXPECT_EQ(ms_wheel(), 0) << "asking forgets them";
  EXPECT_EQ(left + right + middle, 0);
}

TEST_F(InputTest, IdleClickLoopSleepsInsteadOfSpinning) {
  int row = 0;
  int column = 0;
  const std::int64_t start_ms = headless_now_ms();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ms_click(row, column), 0);
  // Each empty look advances the clock by exactly one idle wait, 20 * 50 = 1000 ms in all; a loop
  // that spun would leave the clock standing.
  EXPECT_EQ(headless_now_ms() - start_ms, 20 * kIdleWaitMs);
}

// Pushes `key` from the idle hook at the program's `wait`-th wait for input
// (1 = the first), so that the key arrives while that wait is under way.
void push_key_at_wait(int key, int wait) {
  // The count is shared because the hook outlives this function, and because a lambda that is not
  // mutable can change what a captured pointer points to but not its own copies.
  auto waits = std::make_shared<int>(0);
  headless_set_idle_hook([=] {
    // False means this wait brought no input. Only the matching call pushes, so the key arrives
    // once.
    if (++*waits != wait) return false;
    headless_push_key(key);
    return true;
  });
}

TEST_F(InputTest, KeyboardPointerKeysReachKeyReadsUnchangedWhenTheyArriveDuringAnyWait) {
  const int keys[] = {kKeySpace, kKeyTab, kKeyDown, kKeyPgDn, kKeyEnter, kKeyEscape, kKeyHome, 'a'};
  for (int key : keys) {
    for (int wait = 1; wait <= 3; ++wait) {
      SCOPED_TRACE(testing::Message() << "key " << key << " at wait " << wait);
      start(MouseKind::kKeyboard);
      ms_show();
      push_key_at_wait(key, wait);
      // Class 9 accepts every character, so any difference from the pushed key would come from
      // pointer handling.
      EXPECT_EQ(in_get_key(9), key);
      start(MouseKind::kKeyboard);
      ms_show();
      push_key_at_wait(key, wait);
      int code = 0;
      int kind = -1;
      // An empty in_poll waits once, so four looks are enough for a key that arrives at the third
      // wait; the loop stops at the first result.
      for (int look = 0; look < 4 && kind < 0; ++look) kind = in_poll(code);
      // Extended keys come back as positive scan codes and are negated to compare with the pushed
      // code.
      EXPECT_EQ(kind == 1 ? -code : code, key);
      EXPECT_EQ(headless_pointer_row(), 12) << "the pointer stays";
      EXPECT_EQ(headless_pointer_column(), 40);
    }
  }
}

TEST_F(InputTest, KeyboardPointerKeysAreKeysForMouseStatus) {
  start(MouseKind::kKeyboard);
  ms_show();
  headless_push_key(kKeyDown);
  headless_push_key(kKeySpace);
  int x = 0, y = 0, left = 0, right = 0, middle = 0;
  ms_status(x, y, left, right, middle);
  // y is still row 12 in pixels and no button is down: ms_status took neither Down as a move nor
  // Space as a click.
  EXPECT_EQ(std::make_pair(y, left), std::make_pair(12 * 8, 0));
  int code = 0;
  EXPECT_EQ(kb_read(code), 1);
  EXPECT_EQ(code, 72 + 8);
  EXPECT_EQ(kb_read(code), 0);
  EXPECT_EQ(code, ' ');
}

TEST_F(InputTest, KeysAndClicksComeInArrivalOrder) {
  // Typed "201", clicked, typed "1": a reader of both sees the click between.
  auto script = [] {
    headless_push_text("201");
    headless_push_click(5, 6);
    headless_push_text("1");
    headless_push_click(7, 8, 2);
  };
  const int expected[] = {'2', '0', '1', kKeyEnter, '1', kKeyRightClick};
  script();
  for (int key : expected) EXPECT_EQ(in_get_key(0), key);
  start(MouseKind::kReal);
  script();
  for (int key : expected) {
    int code = 0;
    EXPECT_EQ(in_poll(code), 0);
    EXPECT_EQ(code, key);
  }
  // The same when everything arrives at once while the reader waits.
  start(MouseKind::kReal);
  bool pushed = false;
  // The flag lets the first wait deliver the whole script at once; later waits get nothing more.
  headless_set_idle_hook([&] {
    if (pushed) return false;
    pushed = true;
    script();
    return true;
  });
  for (int key : expected) EXPECT_EQ(in_get_key(0), key);
}

TEST_F(InputTest, PeekAndMouseStatusKeepTheOrderWithKeys) {
  headless_push_key('a');
  headless_push_click(5, 6);
  headless_push_key('b');
  int x = 0, y = 0, left = 0, right = 0, middle = 0;
  // The key is older than the click, so it is announced first and ms_status must stop in front of
  // it.
  EXPECT_EQ(in_peek(), 1);
  ms_status(x, y, left, right, middle);
  EXPECT_EQ(left, 0) << "the click came after the unread 'a'";
  int code = 0;
  EXPECT_EQ(kb_read(code), 0);
  EXPECT_EQ(code, 'a');
  EXPECT_EQ(in_peek(), 2);
  ms_status(x, y, left, right, middle);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(6 * 8, 5 * 8));
  // Takes the release, which lies before 'b'; otherwise in_peek would still announce mouse input.
  ms_wait_release();
  EXPECT_EQ(in_peek(), 1);
  EXPECT_EQ(in_get_key(0), 'b');
  EXPECT_EQ(in_peek(), 0);
}

TEST_F(InputTest, ClickWaitPassesOverKeysAndLeavesThem) {
  headless_push_key('a');
  headless_push_click(5, 6);
  EXPECT_EQ(kb_hit(), 1);
  int row = 0;
  int column = 0;
  EXPECT_EQ(ms_click(row, column), 1);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(5, 6));
  int code = 0;
  EXPECT_EQ(kb_read(code), 0);
  EXPECT_EQ(code, 'a');
}

TEST_F(InputTest, ClicksBehindALongRunOfMotionStaySeparateAndInPlace) {
  // A terminal reports every move while a screen reads only keys.
  headless_push_click(3, 4);
  // The moves change cell at each step, so they form a long run that must neither push the first
  // click out nor join it with the one behind.
  for (int i = 0; i < 3000; ++i) headless_push_move(i % 25, i % 80);
  headless_push_click(20, 60);
  headless_push_move(1, 1);
  headless_push_key('k');
  int code = 0;
  // kb_read passes over all the mouse input to reach the key; both clicks must remain afterwards,
  // each at its own cell.
  EXPECT_EQ(kb_read(code), 0);
  EXPECT_EQ(code, 'k');
  int row = 0;
  int column = 0;
  EXPECT_EQ(ms_click(row, column), 1);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(3, 4));
  EXPECT_EQ(ms_click(row, column), 1);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(20, 60));
  EXPECT_EQ(ms_click(row, column), 0);
  // With no button left, the cell is that of the last motion.
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(1, 1));
}

TEST_F(InputTest, ClickOrKeyTakesClicksAtTheirCellAndKeysInOrder) {
  headless_push_click(5, 6);
  headless_push_key(kKeyPgDn);
  headless_push_move(9, 9);
  headless_push_click(7, 8, 3);
  ClickOrKey got = in_click_or_key({});
  EXPECT_EQ(got.button, 1);
  EXPECT_EQ(std::make_pair(got.row, got.column), std::make_pair(5, 6));
  got = in_click_or_key({});
  EXPECT_TRUE(got.has_key);
  EXPECT_EQ(got.key, kKeyPgDn);
  // The move to (9, 9) is taken on the way, but the click is reported at the cell where it went
  // down.
  got = in_click_or_key({});
  EXPECT_EQ(got.button, 3);
  EXPECT_EQ(std::make_pair(got.row, got.column), std::make_pair(7, 8));
  EXPECT_EQ(headless_pending(), 0);
}

// The keys a wait reads itself stay keys; every other pointer key moves the
// keyboard pointer or clicks with it, in the order typed.
TEST_F(InputTest, ClickOrKeyWithKeyboardPointerKeepsTheWaitsOwnKeys) {
  start(MouseKind::kKeyboard);
  ms_goto(4, 23);
  ms_show();
  const int own[] = {kKeyPgDn, kKeyPgUp};
  // From (4, 23), Down and Ctrl-Right lead to (5, 31) before PgDn comes back as a key. Right then
  // gives column 32 and Space clicks there; PgUp is a key again, Tab clicks right and 'x' is no
  // pointer key. int{'x'} keeps the braced list to one element type, which its deduction needs.
  for (int key : {kKeyDown, kKeyCtrlRight, kKeyPgDn, kKeyRight, kKeySpace, kKeyPgUp, kKeyTab, int{'x'}}) {
    headless_push_key(key);
  }
  ClickOrKey got = in_click_or_key(own);
  EXPECT_TRUE(got.has_key);
  EXPECT_EQ(got.key, kKeyPgDn);
  EXPECT_EQ(std::make_pair(headless_pointer_row(), headless_pointer_column()), std::make_pair(5, 31));
  got = in_click_or_key(own);
  EXPECT_EQ(got.button, 1);
  EXPECT_EQ(std::make_pair(got.row, got.column), std::make_pair(5, 32));
  got = in_click_or_key(own);
  EXPECT_EQ(got.key, kKeyPgUp);
  got = in_click_or_key(own);
  EXPECT_EQ(got.button, 2);
  got = in_click_or_key(own);
  EXPECT_EQ(got.key, 'x');
  EXPECT_EQ(std::make_pair(headless_pointer_row(), headless_pointer_column()), std::make_pair(5, 32));
  // Not read by the wait, PgDn moves the pointer four rows.
  headless_push_key(kKeyPgDn);
  headless_push_key(kKeyEnter);
  // With no own keys, the same PgDn that was returned above now moves from row 5 to row 9.
  got = in_click_or_key({});
  EXPECT_EQ(got.button, 1);
  EXPECT_EQ(std::make_pair(got.row, got.column), std::make_pair(9, 32));
}

// Where a mouse has reported, no key is ever a pointer move: a page key
// typed while the screen waits for a click reaches the screen, however the
// keys and the mouse interleave.
TEST_F(InputTest, AMouseThatReportedKeepsEveryKeyAKey) {
  ms_show();
  headless_push_move(3, 3);
  headless_push_key(kKeyPgDn);
  int row = 0;
  int column = 0;
  // This wait takes the motion, and from then on the mouse counts as reporting, so PgDn is passed
  // over rather than used to move the pointer.
  EXPECT_EQ(ms_click(row, column), 0);
  EXPECT_TRUE(ms_has_reported());
  headless_push_key(kKeyDown);
  headless_push_key(kKeyUp);
  EXPECT_EQ(ms_click(row, column), 0);
  EXPECT_FALSE(video_memory().pointer_drawn);
  // All three keys outlast both click waits and come back in the order typed.
  for (int key : {kKeyPgDn, kKeyDown, kKeyUp}) {
    const ClickOrKey got = in_click_or_key({});
    EXPECT_TRUE(got.has_key);
    EXPECT_EQ(got.key, key);
  }
  EXPECT_EQ(std::make_pair(headless_pointer_row(), headless_pointer_column()), std::make_pair(3, 3));
}

}  // namespace

namespace {

// A click at (5, 30) that opens a screen, which then asks for the double
// click to be watched.
void open_a_screen_by_click() {
  headless_push_click(5, 30);
  int row = 0, column = 0;
  ASSERT_EQ(ms_click(row, column), 1);
  // Must follow the ms_click directly: the watch is tied to the button, cell and time of the click
  // just taken.
  ms_drop_double_click();
}

TEST_F(InputTest, TheSecondClickOfADoubleClickDoesNotReachTheScreenItOpened) {
  // after_opening queues what follows the opening click, and keys lists what the new screen may
  // see: a dropped press leaves no Enter, any other click gives its code.
  struct Case {
    const char* name;
    std::function<void()> after_opening;
    std::vector<int> keys;  // what in_get_key then delivers, in order
  } cases[] = {
      {"same cell at once", [] { headless_push_click(5, 30); }, {'x'}},
      {"held a while first",
       [] {
         headless_push_press(5, 30, 1);
         headless_push_pause(100);
         headless_push_release(5, 30, 1);
       },
       {'x'}},
      {"a triple click",
       [] {
         headless_push_click(5, 30);
         headless_push_click(5, 30);
       },
       {'x'}},
      {"another cell", [] { headless_push_click(5, 31); }, {kKeyEnter, 'x'}},
      {"the right button", [] { headless_push_click(5, 30, 2); }, {kKeyRightClick, 'x'}},
      {"after the interval",
       [] {
         // One millisecond past the interval. The pause also makes the press arrive while
         // in_get_key is already waiting, so neither reason for dropping it applies.
         headless_push_pause(kDoubleClickMs + 1);
         headless_push_click(5, 30);
       },
       {kKeyEnter, 'x'}},
      {"after a click elsewhere",
       [] {
         // The click at (6, 6) ends the watch, so the press back at (5, 30) counts although it is
         // early enough: two Enters.
         headless_push_click(6, 6);
         headless_push_click(5, 30);
       },
       {kKeyEnter, kKeyEnter, 'x'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(MouseKind::kReal);
    open_a_screen_by_click();
    c.after_opening();
    headless_push_key('x');  // typed ahead: always reaches the screen
    for (int key : c.keys) EXPECT_EQ(in_get_key(3), key);
    // A dropped press takes its release along, so nothing of it stays in the queue.
    EXPECT_EQ(headless_pending(), 0);
  }
}

// A screen that takes long before it first waits for input: a press at the
// cell that was already there when it was shown is dropped even when it came
// later than the interval; one after the screen waited is meant.
TEST_F(InputTest, APressBeforeTheScreenWasShownIsDroppedHoweverLate) {
  open_a_screen_by_click();
  // Moves the clock on by 1500 ms without any wait for input, so the click pushed next is already
  // there when the screen first waits.
  headless_advance_ms(3 * kDoubleClickMs);  // busy drawing
  headless_push_click(5, 30);
  headless_push_key('x');
  EXPECT_EQ(in_get_key(3), 'x');

  start(MouseKind::kReal);
  open_a_screen_by_click();
  headless_advance_ms(3 * kDoubleClickMs);
  // Queued as an event, unlike the advance above: in_get_key has to wait through it, so the click
  // comes after the screen was shown and past the 500 ms.
  headless_push_pause(10);  // comes while the screen waits
  headless_push_click(5, 30);
  EXPECT_EQ(in_get_key(3), kKeyEnter);
}

TEST_F(InputTest, WatchingForADoubleClickDropsNothingWithoutARealMouse) {
  start(MouseKind::kKeyboard);
  ms_goto(5, 30);
  headless_push_key(kKeyEnter);
  headless_push_key(kKeyEnter);
  int row = 0, column = 0;
  EXPECT_EQ(ms_click(row, column), 1);
  ms_drop_double_click();
  // The second Enter clicks at the same cell with no pause between, which would be dropped with a
  // real mouse but must count here.
  EXPECT_EQ(ms_click(row, column), 1);
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(5, 30));
}

}  // namespace
