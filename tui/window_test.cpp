#include "tui/window.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/image_text.h"
#include "images/tui_images.h"
#include "platform/headless.h"
#include "tests/support/snapshot.h"
#include "tui/screen.h"

namespace {

// A stored image of the given size filled with one character and attribute.
struct TestImage {
  std::vector<std::uint8_t> bytes;
  StoredImage image() const { return {bytes.data(), bytes.size()}; }
};

TestImage make_image(int rows, int columns, int character, int attr) {
  ImageText text;
  text.name = "img_test";
  text.bottom = rows - 1;
  text.right = columns - 1;
  for (int i = 0; i < rows * columns; ++i) {
    text.cells.push_back(static_cast<std::uint8_t>(character));
    text.cells.push_back(static_cast<std::uint8_t>(attr));
  }
  return {image_stored_form(text)};
}

// Every cell different, so that any cell put back wrongly shows.
void fill_screen_with_pattern() {
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      vid_goto(row, column);
      vid_put_cell('a' + (row * 80 + column) % 26, (row + column) % 16, row % 8);
    }
  }
  vid_goto(0, 0);
}

std::string whole_screen() { return screen_region_text("img_screen", 0, 0, 24, 79); }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_install();
    vid_init();
    win_init();
    fill_screen_with_pattern();
  }
};

TEST_F(WindowTest, ShadowLiesBelowAndRightKeepingCharacters) {
  win_set_shadow(1, 8, 0);
  const TestImage menu = make_image(20, 75, 'M', 0x5F);
  const std::string before = whole_screen();
  const int char_under_shadow = headless_cell_char(20, 2);
  WindowHandle window = win_show_image(0, 0, menu.image());
  ASSERT_NE(window, nullptr);
  for (int row = 1; row <= 19; ++row) {
    EXPECT_EQ(headless_cell_attr(row, 75), 0x08) << row;
    EXPECT_EQ(headless_cell_attr(row, 76), 0x08) << row;
    EXPECT_NE(headless_cell_attr(row, 77), 0x08) << row;
  }
  EXPECT_NE(headless_cell_attr(0, 75), 0x08);
  for (int column = 2; column <= 76; ++column) EXPECT_EQ(headless_cell_attr(20, column), 0x08) << column;
  EXPECT_NE(headless_cell_attr(20, 1), 0x08);
  EXPECT_EQ(headless_cell_char(20, 2), char_under_shadow);
  EXPECT_EQ(headless_cell_char(19, 74), 'M');
  EXPECT_EQ(win_close(window), 0);
  EXPECT_EQ(whole_screen(), before);
}

TEST_F(WindowTest, FullScreenAndBottomRowWindowsHaveNoShadow) {
  win_set_shadow(1, 8, 0);
  const TestImage full = make_image(25, 80, 'F', 0x70);
  WindowHandle window = win_show_image(0, 0, full.image());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(headless_cell_attr(24, 79), 0x70);
  win_close(window);

  const TestImage box = make_image(5, 10, 'B', 0x4F);
  const std::string before = whole_screen();
  EXPECT_EQ(win_show_image(21, 10, box.image()), nullptr) << "bottom row would be 25";
  EXPECT_EQ(whole_screen(), before);
  window = win_show_image(20, 10, box.image());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(headless_cell_attr(21, 20), vid_compose_attr((21 + 20) % 16, 21 % 8)) << "no side strip";
  win_close(window);
  EXPECT_EQ(whole_screen(), before);
}

TEST_F(WindowTest, RefusesPlacesOffTheScreenAndMalformedImages) {
  const TestImage box = make_image(3, 5, 'B', 0x4F);
  EXPECT_EQ(win_show_image(0, 76, box.image()), nullptr);
  EXPECT_EQ(win_show_image(-1, 0, box.image()), nullptr);
  std::vector<std::uint8_t> short_bytes = box.bytes;
  short_bytes.pop_back();
  EXPECT_EQ(win_show_image(0, 0, {short_bytes.data(), short_bytes.size()}), nullptr);
  EXPECT_EQ(win_open_count(), 0);
  EXPECT_EQ(win_close(nullptr), -1);
}

TEST_F(WindowTest, ClosingOlderWindowKeepsNewerOnTopWithItsShadow) {
  win_set_shadow(1, 8, 0);
  const std::string before = whole_screen();
  const TestImage a_image = make_image(8, 20, 'A', 0x1F);
  const TestImage b_image = make_image(6, 20, 'B', 0x4F);
  // What B with its shadow looks like over the untouched screen.
  WindowHandle b_alone = win_show_image(5, 15, b_image.image());
  ASSERT_NE(b_alone, nullptr);
  const std::string b_over_screen = whole_screen();
  ASSERT_EQ(win_close(b_alone), 0);
  ASSERT_EQ(whole_screen(), before);

  // A below B, overlapping, then A closed first.
  WindowHandle a = win_show_image(2, 5, a_image.image());
  WindowHandle b = win_show_image(5, 15, b_image.image());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(whole_screen(), b_over_screen);
  EXPECT_EQ(win_close(a), 0);
  EXPECT_EQ(whole_screen(), b_over_screen);
  EXPECT_EQ(win_open_count(), 1);
  EXPECT_EQ(win_close(a), -1) << "a closed handle is no longer open";
  EXPECT_EQ(win_close(b), 0);
  EXPECT_EQ(whole_screen(), before);
}

TEST_F(WindowTest, ClosingMiddleOfThreeRestoresEverythingInAnyOrder) {
  win_set_shadow(1, 8, 0);
  const std::string before = whole_screen();
  const TestImage one = make_image(6, 30, '1', 0x1F);
  const TestImage two = make_image(6, 30, '2', 0x2F);
  const TestImage three = make_image(6, 30, '3', 0x3F);
  WindowHandle w1 = win_show_image(1, 1, one.image());
  WindowHandle w2 = win_show_image(3, 10, two.image());
  WindowHandle w3 = win_show_image(5, 20, three.image());
  EXPECT_EQ(win_close(w2), 0);
  EXPECT_EQ(headless_cell_char(5, 20), '3');
  EXPECT_EQ(headless_cell_char(3, 10), '1');
  EXPECT_EQ(win_close(w1), 0);
  EXPECT_EQ(win_close(w3), 0);
  EXPECT_EQ(whole_screen(), before);
}

TEST_F(WindowTest, WindowThatCannotReachTheScreenIsTakenBackWhole) {
  win_set_shadow(1, 8, 0);
  const TestImage box = make_image(3, 5, 'X', 0x4F);
  const std::string before = whole_screen();
  headless_set_mode(4);  // graphics: rectangles cannot be copied
  EXPECT_EQ(win_show_image(2, 2, box.image()), nullptr);
  EXPECT_EQ(win_open_count(), 0);
  headless_set_mode(3);
  EXPECT_EQ(whole_screen(), before);
}

TEST_F(WindowTest, SameImageTwiceGivesIndependentWindows) {
  const TestImage box = make_image(3, 5, 'X', 0x4F);
  const std::string before = whole_screen();
  WindowHandle first = win_show_image(0, 0, box.image());
  WindowHandle second = win_show_image(10, 40, box.image());
  ASSERT_NE(first, second);
  EXPECT_EQ(headless_cell_char(10, 40), 'X');
  EXPECT_EQ(win_close(first), 0);
  EXPECT_EQ(headless_cell_char(10, 40), 'X');
  EXPECT_EQ(win_close(second), 0);
  EXPECT_EQ(whole_screen(), before);
}

TEST_F(WindowTest, ShowAndCloseKeepTheCursor) {
  const TestImage box = make_image(3, 5, 'X', 0x4F);
  vid_goto(17, 33);
  WindowHandle window = win_show_image(16, 30, box.image());
  EXPECT_EQ(headless_cursor_row(), 17);
  EXPECT_EQ(headless_cursor_column(), 33);
  win_close(window);
  EXPECT_EQ(headless_cursor_row(), 17);
  EXPECT_EQ(headless_cursor_column(), 33);
}

TEST_F(WindowTest, SwapRectExchangesScreenAndBuffer) {
  std::vector<std::uint8_t> buffer = {'q', 0x12, 'r', 0x34};
  const int old_char = headless_cell_char(4, 4);
  const int old_attr = headless_cell_attr(4, 4);
  EXPECT_EQ(win_swap_rect(4, 4, 4, 5, buffer), 0);
  EXPECT_EQ(headless_cell_char(4, 4), 'q');
  EXPECT_EQ(headless_cell_attr(4, 5), 0x34);
  EXPECT_EQ(buffer[0], old_char);
  EXPECT_EQ(buffer[1], old_attr);
  EXPECT_EQ(win_swap_rect(4, 4, 4, 6, buffer), -1) << "buffer too small";
}

// The stand-by box as laid out: blue, raised single-line frame, blinking
// "Working".
TEST(StoredImages, StandByMatchesItsLayout) {
  ASSERT_EQ(image_rows(img_stand_by), 3);
  ASSERT_EQ(image_columns(img_stand_by), 34);
  EXPECT_EQ(image_header_word(img_stand_by, 0), 0);
  EXPECT_EQ(image_header_word(img_stand_by, 1), 1);
  EXPECT_EQ(image_header_word(img_stand_by, 2), 2);
  EXPECT_EQ(image_header_word(img_stand_by, 3), 34);
  auto cell = [](int row, int column) {
    return std::make_pair(image_char(img_stand_by, row, column), image_attr(img_stand_by, row, column));
  };
  using P = std::pair<int, int>;
  for (int row = 0; row < 3; ++row) EXPECT_EQ(cell(row, 0), P(' ', 0x1F));
  EXPECT_EQ(cell(0, 33), P(0, 0x1F));
  EXPECT_EQ(cell(1, 33), P(' ', 0x1F));
  EXPECT_EQ(cell(2, 33), P(' ', 0x1F));
  EXPECT_EQ(cell(0, 1), P(0xDA, 0x19));
  EXPECT_EQ(cell(0, 32), P(0xBF, 0x10));
  EXPECT_EQ(cell(1, 1), P(0xB3, 0x19));
  EXPECT_EQ(cell(1, 32), P(0xB3, 0x10));
  EXPECT_EQ(cell(2, 1), P(0xC0, 0x19));
  EXPECT_EQ(cell(2, 32), P(0xD9, 0x10));
  for (int column = 2; column <= 31; ++column) {
    EXPECT_EQ(cell(0, column), P(0xC4, 0x19)) << column;
    EXPECT_EQ(cell(2, column), P(0xC4, 0x10)) << column;
  }
  const std::string text = "Please Stand By, Working . . .";
  for (int column = 2; column <= 31; ++column) {
    const int attr = column >= 19 && column <= 25 ? 0x9E : 0x1F;
    EXPECT_EQ(cell(1, column), P(static_cast<unsigned char>(text[column - 2]), attr)) << column;
  }
}

}  // namespace
