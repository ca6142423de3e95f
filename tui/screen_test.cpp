#include "tui/screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless.h"

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_install();
    vid_init();
  }
  static std::pair<int, int> cursor() {
    int row = -1;
    int column = -1;
    vid_where(row, column);
    return {row, column};
  }
};

TEST(ScreenAttributes, ForegroundAndBackgroundComposeTheAttributeByte) {
  struct Case {
    int fg, bg, attr;
  } cases[] = {{31, 1, 0x9F}, {8, 0, 0x08}, {16, 7, 0xF0}, {15, 9, 0x1F}, {4, 1, 0x14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fg << " on " << c.bg);
    EXPECT_EQ(vid_compose_attr(c.fg, c.bg), c.attr);
  }
}

TEST_F(ScreenTest, PutStringWrapsAndLeavesCursorPastTheText) {
  vid_goto(3, 70);
  vid_put_string("0123456789", 15, 1);
  EXPECT_EQ(headless_row_text(3).substr(70), "0123456789");
  EXPECT_EQ(headless_cell_attr(3, 79), 0x1F);
  EXPECT_EQ(cursor(), std::make_pair(4, 0));

  vid_goto(24, 70);
  vid_put_string("ABCDEFGHIJKLMNO", 7, 0);
  EXPECT_EQ(headless_row_text(24).substr(70), "ABCDEFGHIJ");
  EXPECT_EQ(cursor(), std::make_pair(24, 0));
  EXPECT_EQ(headless_cell_char(23, 0), ' ') << "put_string never scrolls";
}

TEST_F(ScreenTest, PutStringWritesControlCodesAsGlyphs) {
  vid_goto(0, 0);
  vid_put_string("\x07\x0a\x0d", 7, 0);
  EXPECT_EQ(headless_cell_char(0, 0), 7);
  EXPECT_EQ(headless_cell_char(0, 1), 10);
  EXPECT_EQ(headless_cell_char(0, 2), 13);
  EXPECT_TRUE(headless_tones().empty());
}

TEST_F(ScreenTest, TeletypeControlCodes) {
  vid_goto(5, 0);
  vid_put_char(8);
  EXPECT_EQ(cursor(), std::make_pair(4, 79));
  vid_goto(0, 0);
  vid_put_char(8);
  EXPECT_EQ(cursor(), std::make_pair(0, 0));
  vid_goto(7, 33);
  vid_put_char(13);
  EXPECT_EQ(cursor(), std::make_pair(7, 0));
  vid_goto(7, 33);
  vid_put_char(10);
  EXPECT_EQ(cursor(), std::make_pair(8, 33));
  vid_put_char(7);
  ASSERT_EQ(headless_tones().size(), 2u);
  EXPECT_EQ(headless_tones()[0].hertz, 500);
  EXPECT_EQ(headless_cell_char(8, 33), ' ') << "the bell writes nothing";
}

TEST_F(ScreenTest, TeletypeKeepsTheCellsAttribute) {
  vid_goto(2, 2);
  vid_put_cell(' ', 14, 4);
  vid_put_char('x');
  EXPECT_EQ(headless_cell_char(2, 2), 'x');
  EXPECT_EQ(headless_cell_attr(2, 2), 0x4E);
  EXPECT_EQ(cursor(), std::make_pair(2, 3));
}

TEST_F(ScreenTest, LineFeedOnLastRowScrollsTheScreen) {
  vid_goto(0, 0);
  vid_put_string("top", 7, 0);
  vid_goto(24, 5);
  vid_put_string("bottom", 7, 0);
  vid_goto(24, 5);
  vid_put_char(10);
  EXPECT_EQ(headless_row_text(23).substr(5, 6), "bottom");
  EXPECT_EQ(headless_row_text(0).substr(0, 3), "   ");
  EXPECT_EQ(cursor(), std::make_pair(24, 5));
}

TEST_F(ScreenTest, AdvanceAtLastCellScrollsWithBottomRowsFirstAttribute) {
  vid_goto(24, 0);
  vid_put_cell('a', 14, 2);
  vid_goto(23, 0);
  vid_put_cell('b', 7, 0);
  vid_goto(24, 79);
  vid_advance();
  EXPECT_EQ(cursor(), std::make_pair(24, 0));
  EXPECT_EQ(headless_cell_char(23, 0), 'a');
  EXPECT_EQ(headless_cell_char(22, 0), 'b');
  for (int column = 0; column < 80; ++column) {
    EXPECT_EQ(headless_cell_char(24, column), ' ');
    EXPECT_EQ(headless_cell_attr(24, column), 0x2E);
  }
}

TEST_F(ScreenTest, CursorLeftStopsAtColumnZero) {
  vid_goto(3, 1);
  EXPECT_EQ(vid_cursor_left(), 0);
  EXPECT_EQ(vid_cursor_left(), -1);
  EXPECT_EQ(cursor(), std::make_pair(3, 0));
}

TEST_F(ScreenTest, RepeatCellWrapsAndKeepsCursor) {
  vid_goto(0, 78);
  vid_repeat_cell(4, '*', 12, 0);
  EXPECT_EQ(headless_cell_char(0, 78), '*');
  EXPECT_EQ(headless_cell_char(1, 1), '*');
  EXPECT_EQ(headless_cell_char(1, 2), ' ');
  EXPECT_EQ(cursor(), std::make_pair(0, 78));
  vid_repeat_char(2, '#');
  EXPECT_EQ(headless_cell_char(0, 79), '#');
  EXPECT_EQ(headless_cell_attr(0, 79), 0x0C) << "repeat_char keeps attributes";
  vid_goto(24, 78);
  vid_repeat_cell(10, '+', 7, 0);  // past the last cell: dropped, no crash
  EXPECT_EQ(headless_cell_char(24, 79), '+');
}

TEST_F(ScreenTest, FillAttrRejectsRectanglesOffTheScreen) {
  EXPECT_EQ(vid_fill_attr(0, 80, 0, 80, 1, 1), -1);
  EXPECT_EQ(vid_fill_attr(0, 0, 25, 3, 1, 1), -1);
  EXPECT_EQ(vid_fill_attr(3, 0, 2, 3, 1, 1), -1);
  EXPECT_EQ(headless_cell_attr(0, 0), 0x07);
  EXPECT_EQ(vid_fill_attr(1, 2, 3, 4, 8, 0), 0);
  EXPECT_EQ(headless_cell_attr(3, 4), 0x08);
  EXPECT_EQ(headless_cell_attr(3, 5), 0x07);
}

TEST_F(ScreenTest, CursorShapeChecksLinesAndHides) {
  EXPECT_EQ(vid_cursor_shape(0, 14, 7), -1);
  EXPECT_EQ(vid_cursor_shape(0, 1, 14), -1);
  EXPECT_TRUE(headless_cursor_visible());
  EXPECT_EQ(vid_cursor_shape(1, 0, 0), 0);
  EXPECT_FALSE(headless_cursor_visible());
  EXPECT_EQ(vid_cursor_shape(0, 6, 7), 0);
  EXPECT_TRUE(headless_cursor_visible());
}

TEST_F(ScreenTest, ScrollMovesRowsAndFillsWithComposedBlanks) {
  for (int row = 0; row < 5; ++row) {
    vid_goto(row, 0);
    vid_put_string(std::to_string(row).c_str(), 7, 0);
  }
  EXPECT_EQ(vid_scroll(2, 0, 3, 0, 0, 4, 9, 0), 0);
  EXPECT_EQ(headless_cell_char(0, 0), '2');
  EXPECT_EQ(headless_cell_char(2, 0), '4');
  EXPECT_EQ(headless_cell_char(3, 0), ' ');
  EXPECT_EQ(headless_cell_attr(4, 9), 0x30);
  EXPECT_EQ(headless_cell_char(4, 10), ' ');
  EXPECT_EQ(vid_scroll(1, 7, 0, 0, 0, 4, 9, 1), 0);
  EXPECT_EQ(headless_cell_char(1, 0), '2');
  EXPECT_EQ(headless_cell_attr(0, 0), 0x07);
  EXPECT_EQ(vid_scroll(0, 7, 4, 0, 0, 4, 9, 0), 0);
  EXPECT_EQ(headless_cell_char(1, 0), ' ');
  EXPECT_EQ(headless_cell_attr(2, 5), 0x47);
}

TEST_F(ScreenTest, ScrollRejectsBadLinesAndRectangles) {
  vid_goto(0, 0);
  vid_put_string("keep", 7, 0);
  struct Case {
    int lines, top, left, bottom, right;
  } cases[] = {{2, 0, 0, 0, 9},  {-1, 0, 0, 4, 9}, {6, 0, 0, 4, 9},
               {1, 0, 0, 25, 9}, {1, 0, 0, 4, 80}, {1, 3, 0, 2, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << " lines over " << c.top << "," << c.left << "-" << c.bottom
                                    << "," << c.right);
    EXPECT_EQ(vid_scroll(c.lines, 7, 0, c.top, c.left, c.bottom, c.right, 0), -1);
  }
  EXPECT_EQ(headless_row_text(0).substr(0, 4), "keep");
}

TEST_F(ScreenTest, SaveAndRestoreRectRoundTripAndRefuseGraphicsModes) {
  vid_goto(10, 10);
  vid_put_string("hello", 14, 1);
  std::vector<std::uint8_t> saved(2 * 5 * 2);
  EXPECT_EQ(vid_save_rect(10, 10, 11, 14, saved), 0);
  EXPECT_EQ(saved[0], 'h');
  EXPECT_EQ(saved[1], 0x1E);
  vid_scroll(0, 7, 0, 10, 10, 11, 14, 0);
  EXPECT_EQ(vid_restore_rect(10, 10, 11, 14, saved), 0);
  EXPECT_EQ(headless_row_text(10).substr(10, 5), "hello");
  std::vector<std::uint8_t> small(4);
  EXPECT_EQ(vid_save_rect(10, 10, 11, 14, small), -1);
  headless_set_mode(4);
  EXPECT_EQ(vid_save_rect(10, 10, 11, 14, saved), -1);
  EXPECT_EQ(vid_restore_rect(10, 10, 11, 14, saved), -1);
}

TEST_F(ScreenTest, PrintfFormatsAndCutsLongResults) {
  vid_goto(0, 0);
  EXPECT_EQ(vid_printf(7, 0, "%5d|%s", 42, "ok"), 0);
  EXPECT_EQ(headless_row_text(0).substr(0, 8), "   42|ok");
  const std::string long_text(300, 'x');
  vid_goto(2, 0);
  vid_printf(7, 0, "%s", long_text.c_str());
  EXPECT_EQ(cursor(), std::make_pair(3, 71)) << "151 characters from column 0";
}

TEST_F(ScreenTest, ToneLastsItsTicksOnTheClock) {
  const std::int64_t start = headless_now_ms();
  snd_tone(0, 4);
  EXPECT_EQ(headless_now_ms() - start, 220) << "4 ticks of 18.2 Hz";
  EXPECT_TRUE(headless_tones().empty()) << "frequency 0 is a silent pause";
  snd_beep();
  ASSERT_EQ(headless_tones().size(), 2u);
  EXPECT_EQ(headless_tones()[0].hertz, 500);
  EXPECT_EQ(headless_tones()[1].hertz, 0);
  EXPECT_EQ(headless_tones()[1].at_ms - headless_tones()[0].at_ms, 220);
}

TEST_F(ScreenTest, ClockTicksAtEighteenPointTwoPerSecond) {
  const std::uint32_t ticks = platform_ticks();
  const std::uint32_t hundredths = platform_hundredths();
  EXPECT_EQ(hundredths, 12u * 3600 * 100);
  headless_advance_ms(10000);
  EXPECT_EQ(platform_ticks() - ticks, 182u);
  EXPECT_EQ(platform_hundredths() - hundredths, 1000u);
}

}  // namespace
