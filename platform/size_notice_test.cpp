/*
 * Checks the notice at chosen sizes and over a sweep of 3600 sizes, for line length, line count
 * and the leaving key. Where only the wording matters, the lines are joined again so that the wrap
 * points do not count.
 */
#include "platform/size_notice.h"

#include <gtest/gtest.h>

namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
  return text;
}

TEST(SizeNotice, AnEmulatorsDefaultSizeGetsTheWholeText) {
  const std::vector<std::string> lines = size_notice_lines(80, 24);
  EXPECT_EQ(joined(lines),
            "The terminal is too small: lmx needs 80 columns and 25 rows (now 80x24). Make the window "
            "larger (or the font smaller) to go on, or press q or Ctrl-C to leave lmx.");
  EXPECT_EQ(lines.size(), 3u);
}

TEST(SizeNotice, FitsEverySizeAndAlwaysSaysTheWayOutWhereThereIsRoom) {
  for (int columns = 1; columns <= 120; ++columns) {
    for (int rows = 1; rows <= 30; ++rows) {
      SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
      const std::vector<std::string> lines = size_notice_lines(columns, rows);
      ASSERT_FALSE(lines.empty());
      ASSERT_LE(static_cast<int>(lines.size()), rows);
      for (const std::string& line : lines) ASSERT_LE(static_cast<int>(line.size()), columns);
      // Smaller areas may lose the key to the cut: 5x1 leaves only "80x25".
      if (columns * rows >= 40) {
        EXPECT_NE(joined(lines).find("q"), std::string::npos);
      }
    }
  }
}

TEST(SizeNotice, SmallerTerminalsGetShorterTexts) {
  // This text is exactly 33 characters long, so it fills the single line to its last column; at
  // width 10 even the shortest text wraps, and its second line, "quits", is cut off.
  EXPECT_EQ(size_notice_lines(33, 1), (std::vector<std::string>{"33x1 < 80x25: enlarge, or q quits"}));
  EXPECT_EQ(size_notice_lines(10, 1), (std::vector<std::string>{"80x25 q"}));
  EXPECT_EQ(size_notice_lines(30, 3),
            (std::vector<std::string>{"Terminal too small (30x3, lmx", "needs 80x25): enlarge it, or",
                                      "press q to leave."}));
  EXPECT_TRUE(size_notice_lines(0, 10).empty());
}

TEST(SizeNotice, OnlyQAndCtrlCLeave) {
  // -3 is the code size_notice.cpp takes for Ctrl-C, written out here because its constant is
  // local to that file.
  for (int key : {int{'q'}, int{'Q'}, -3}) EXPECT_TRUE(size_notice_leave_key(key)) << key;
  for (int key : {int{'x'}, 13, 27, -72, 0}) EXPECT_FALSE(size_notice_leave_key(key)) << key;
}

}  // namespace
