/*
 * Checks the text form, the stored form and the ways between them. One hand-written dialog box
 * pins down exact bytes, a generated image covers every character and attribute value on a full
 * round trip, and the remaining tests hold the edges: padded rows, malformed text and stored bytes
 * whose header and size disagree.
 */
#include "base/image_text.h"

#include <gtest/gtest.h>

namespace {

// The size and rectangle agree: rows 5 to 7, columns 10 to 21. The legend is split over two lines
// on purpose, and a code 0 stands inside the box at row 1, column 10.
constexpr const char* kOkBox =
    "img_ok_box 3x12 header 5 10 7 21\n"
    "chars\n"
    "┌──────────┐\n"
    "│    OK   ␀│\n"
    "└──────────┘\n"
    "attrs A=4F B=4C\n"
    "attrs C=CE\n"
    "ABBBBBBBBBBA\n"
    "AAAAACCAAAAA\n"
    "ABBBBBBBBBBA\n";

TEST(ImageText, ParsesGlyphsLegendAndHeader) {
  ImageText image;
  std::string error;
  ASSERT_TRUE(image_text_parse(kOkBox, image, error)) << error;
  EXPECT_EQ(image.name, "img_ok_box");
  EXPECT_EQ(image.top, 5);
  EXPECT_EQ(image.right, 21);
  ASSERT_EQ(image.cells.size(), 3u * 12 * 2);
  EXPECT_EQ(image.cells[0], 0xDA);
  EXPECT_EQ(image.cells[1], 0x4F);
  // Row 1, column 5: 12 cells of row 0 and 5 more, two bytes each.
  EXPECT_EQ(image.cells[(12 + 5) * 2], 'O');
  EXPECT_EQ(image.cells[(12 + 5) * 2 + 1], 0xCE);
  EXPECT_EQ(image.cells[(12 + 10) * 2], 0) << "the stand-in for code 0";
  const std::vector<std::uint8_t> stored = image_stored_form(image);
  ASSERT_EQ(stored.size(), 8u + 72);
  // Low bytes of top, left and right, each word taking two bytes; the last check is the high byte
  // of right.
  EXPECT_EQ(stored[0], 5);
  EXPECT_EQ(stored[2], 10);
  EXPECT_EQ(stored[6], 21);
  EXPECT_EQ(stored[7], 0);
}

TEST(ImageText, TextStoredTextRoundTripsEveryCodeAndAttribute) {
  ImageText image;
  image.name = "img_all";
  // Top and left stay 0, so the rectangle is 16x16, one cell for each of the 256 codes.
  image.bottom = 15;
  image.right = 15;
  for (int i = 0; i < 256; ++i) {
    image.cells.push_back(static_cast<std::uint8_t>(i));
    // Running the attributes backwards keeps them different from the character, so swapped bytes
    // would show. All 256 occur, which forces the legend past its ASCII letters.
    image.cells.push_back(static_cast<std::uint8_t>(255 - i));
  }
  const std::string text = image_text_format(image);
  ImageText parsed;
  std::string error;
  ASSERT_TRUE(image_text_parse(text, parsed, error)) << error << "\n" << text;
  EXPECT_EQ(parsed.cells, image.cells);
  ImageText from_stored;
  ASSERT_TRUE(image_from_stored(image_stored_form(parsed), "img_all", from_stored));
  // Comparing texts also covers the header and the name, not just the cells.
  EXPECT_EQ(image_text_format(from_stored), text);
}

TEST(ImageText, ShortCharRowsArePaddedWithSpaces) {
  ImageText image;
  std::string error;
  ASSERT_TRUE(image_text_parse("img_a 1x4 header 0 0 0 3\nchars\nab\nattrs A=07\nAAAA\n", image, error))
      << error;
  // Bytes 4 and 6 are the characters of columns 2 and 3, which "ab" leaves out.
  EXPECT_EQ(image.cells[4], ' ');
  EXPECT_EQ(image.cells[6], ' ');
}

TEST(ImageText, RefusesMalformedTextNamingTheLine) {
  // Each text breaks one rule, and error_part is a fragment the message must contain. The "ends
  // inside attrs" text has no final newline: with one, an empty line would stand for the second
  // row and be reported as too short instead.
  struct Case {
    const char* text;
    const char* error_part;
  } cases[] = {
      {"", "no image header"},
      {"img_a 2x4 header 0 0 0 3\nchars\n", "size does not match"},
      {"box 1x4 header 0 0 0 3\nchars\nabcd\nattrs A=07\nAAAA\n", "start with img_"},
      {"img_a 1x4 header 0 0 0 3\nabcd\n", "line 2: want \"chars\""},
      {"img_a 1x4 header 0 0 0 3\nchars\nabcde\nattrs A=07\nAAAA\n", "line 3: more than 4 glyphs"},
      {"img_a 1x4 header 0 0 0 3\nchars\nab€d\nattrs A=07\nAAAA\n", "not a code page 437 glyph"},
      {"img_a 1x4 header 0 0 0 3\nchars\nabcd\nattrs A=7\nAAAA\n", "bad legend entry"},
      {"img_a 1x4 header 0 0 0 3\nchars\nabcd\nattrs A=07\nAAA\n", "line 5: want exactly 4"},
      {"img_a 1x4 header 0 0 0 3\nchars\nabcd\nattrs A=07\nAABA\n", "'B' is not in the legend"},
      {"img_a 1x4 header 0 0 0 3\nchars\nabcd\nattrs A=07\nAAAA\nextra\n", "after the last attrs row"},
      {"img_a 2x4 header 0 0 1 3\nchars\nabcd\nabcd\nattrs A=07\nAAAA", "ends inside attrs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ImageText image;
    std::string error;
    EXPECT_FALSE(image_text_parse(c.text, image, error));
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
  }
}

TEST(ImageText, StoredFormMustMatchItsHeader) {
  ImageText image;
  // Right is 1, so the header describes 1x2 cells and wants 12 bytes, but there are 10.
  EXPECT_FALSE(image_from_stored(std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 1, 0, 'a', 7}, "img_x", image));
  // Bottom is -1, giving 0 rows. The 8 bytes would fit an empty image, so only the row check
  // refuses it.
  EXPECT_FALSE(image_from_stored(std::vector<std::uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0, 0}, "img_x", image));
  EXPECT_TRUE(image_from_stored(std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 'a', 7}, "img_x", image));
}

}  // namespace
