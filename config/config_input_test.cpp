#include "config/config_input.h"

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "tests/support/config_test_support.h"
#include "tui/input.h"

namespace {

class ScreenInputTest : public ConfigScreenTest {
 protected:
  // One call of next_screen_input; `late` is pushed only once the call has
  // waited a first time, so it arrives while the key read waits.
  ScreenInput look_with_late_input(const std::function<void()>& late) {
    ScreenInput input;
    run_stages([&] { input = next_screen_input(); }, {[] {}, late});
    return input;
  }
};

}  // namespace

TEST_F(ScreenInputTest, RealMouseKeysComeFirstThenClicks) {
  ms_show();
  headless_push_click(5, 6);
  headless_push_key('x');
  ScreenInput input = next_screen_input();
  EXPECT_TRUE(input.has_key);
  EXPECT_EQ(input.key_code, 'x');
  input = next_screen_input();
  EXPECT_EQ(input.button, 1);
  EXPECT_EQ(input.row, 5);
  EXPECT_EQ(input.column, 6);
}

TEST_F(ScreenInputTest, KeyboardPointerKeysThatArriveDuringTheKeyReadStillReachThePointer) {
  headless_set_mouse(MouseKind::kKeyboard);
  ms_init();  // pointer in the middle, (12, 40)
  ms_show();
  ScreenInput input = look_with_late_input([] { headless_push_key(kKeyDown); });
  EXPECT_FALSE(input.has_key);
  EXPECT_EQ(input.button, 0);
  EXPECT_EQ(headless_pointer_row(), 13);

  input = look_with_late_input([] { headless_push_key(kKeyEnd); });
  EXPECT_EQ(headless_pointer_column(), 79);

  input = look_with_late_input([] { headless_push_key(kKeyTab); });
  EXPECT_EQ(input.button, 2);
  EXPECT_EQ(input.row, 13);
  EXPECT_EQ(input.column, 79);

  input = look_with_late_input([] { headless_push_key(' '); });
  EXPECT_EQ(input.button, 1);

  // Keys queued behind the one read are applied after it, in their order:
  // a click that follows a move lands where the move took the pointer.
  input = look_with_late_input([] {
    headless_push_key(kKeyHome);
    headless_push_key(kKeyRight);
    headless_push_key(kKeyEnter);
  });
  EXPECT_EQ(input.button, 0);
  EXPECT_EQ(headless_pointer_column(), 0);
  input = next_screen_input();
  EXPECT_EQ(input.button, 1);
  EXPECT_EQ(input.row, 13);
  EXPECT_EQ(input.column, 1);

  // Other keys are delivered as keys.
  input = look_with_late_input([] { headless_push_key('c'); });
  EXPECT_TRUE(input.has_key);
  EXPECT_EQ(input.key_kind, 0);
  EXPECT_EQ(input.key_code, 'c');
}
