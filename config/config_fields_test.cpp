/*
 * Checks the field conversions against tables of inputs and expected texts. Numbers and
 * directories are also taken round trip: a typed buffer goes through field_number and then
 * number_text, and a stored directory goes through directory_for_editing and then store_directory.
 * The tables lean on the edges, such as empty buffers, the sign change at 32768 and the wrap at
 * 65536.
 */
#include "config/config_fields.h"

#include <gtest/gtest.h>

#include "data/config.h"
#include "data/text_routines.h"

TEST(ConfigFields, EditingShowsTheDirectoryWithoutItsStoredBackslash) {
  EXPECT_EQ(directory_for_editing("C:\\MAIL\\"), "C:\\MAIL");
  EXPECT_EQ(directory_for_editing("\\"), "\\");
  EXPECT_EQ(directory_for_editing(""), "");
  // Editing then storing without a change gives back what was stored.
  for (const char* stored : {"C:\\MAIL\\", "\\\\", "D:\\A\\B\\"}) {
    SCOPED_TRACE(stored);
    std::array<char, kDirectoryFieldSize> field{};
    // For the stored text of two backslashes the edit leaves one, so storing must append a
    // backslash even to a text that already ends in one.
    store_directory(field, directory_for_editing(stored));
    EXPECT_EQ(field_text(field), stored);
  }
}

TEST(ConfigFields, NumbersAreStoredModulo65536AndShownAsSigned16Bit) {
  struct Case {
    const char* buffer;
    std::uint16_t stored;
    const char* shown;
  } cases[] = {
      {"", 0, "0"},
      {"0", 0, "0"},
      {"250", 250, "250"},
      {"32767", 32767, "32767"},
      {"32768", 32768, "-32768"},
      {"65535", 65535, "-1"},
      {"65536", 0, "0"},
      {"99999", 34463, "-31073"},
      {"-1", 65535, "-1"},
      {"-25536", 40000, "-25536"},
      {"12a4", 12, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffer);
    EXPECT_EQ(field_number(c.buffer), c.stored);
    // "99999" is stored as 99999 - 65536 = 34463 and, being above 32767, shown as 34463 - 65536 =
    // -31073.
    EXPECT_EQ(number_text(field_number(c.buffer)), c.shown);
  }
}

TEST(ConfigFields, MatrixEntryWithNetZeroShowsNothing) {
  EXPECT_EQ(matrix_text(2, 250, 123), "2:250/123");
  EXPECT_EQ(matrix_text(2, 0, 123), "");
  EXPECT_EQ(matrix_text(0, 1, 0), "0:1/0");
  EXPECT_EQ(matrix_text(65535, 40000, 1), "-1:-25536/1");
}

TEST(ConfigFields, NodeFieldGetsTheRoomLeftInTheBoxAtMostFive) {
  struct Case {
    int zone;
    int net;
    int cells;
  } cases[] = {
      {1, 3, 5},             // 2:250/ leaves 7 cells, capped at 5
      {1, 5, 5},             // 1:12345/ leaves 5
      {5, 5, 1},             // 12345:12345/ leaves 1
      {4, 5, 2}, {0, 0, 5},  // empty zone and net buffers still take their separators
      {6, 6, 1},             // negative-looking stored values would leave no room at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zone << "," << c.net);
    // Zone 4 and net 5 characters give 13 - 5 - 6 = 2 cells; 6 and 6 give -1, raised to 1.
    EXPECT_EQ(node_field_cells(c.zone, c.net), c.cells);
  }
}

TEST(ConfigFields, SwitchesAndLeftAlignedNumbers) {
  EXPECT_STREQ(yes_no(0), "No ");
  EXPECT_STREQ(yes_no(1), "Yes");
  EXPECT_EQ(left_number(7, 3), "7  ");
  // The width is a minimum, so three characters in a width of 2 are kept whole.
  EXPECT_EQ(left_number(-28, 2), "-28");
  EXPECT_EQ(left_number(99, 2), "99");
  EXPECT_EQ(left_number(-1, 5), "-1   ");
}
