// The editor's stored images, cell by cell, against their layout: frames,
// boxes and buttons with their shading, the texts and their colours, blank
// cells everywhere else.
#include "images/config_images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tui/window.h"

namespace {

// Code page 437 single-line box glyphs.
constexpr int kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr int kHorizontal = 0xC4, kVertical = 0xB3;

// The expected picture of one image, held as two row-major arrays of characters and attributes. It
// starts as blanks in one colour, and the drawing methods overwrite cells, so where two calls
// touch the same cell the later one wins.
struct Layout {
  int rows, columns;
  std::vector<int> chars, attrs;
  Layout(int rows_, int columns_, int blank_attr)
      : rows(rows_), columns(columns_), chars(rows_ * columns_, ' '), attrs(rows_ * columns_, blank_attr) {}
  // Nothing checks the range: a column past the right edge would land in the next row, so callers
  // must keep to the layout's size.
  void cell(int row, int column, int character, int attr) {
    chars[row * columns + column] = character;
    attrs[row * columns + column] = attr;
  }
  void text(int row, int column, const std::string& content, int attr) {
    for (std::size_t index = 0; index < content.size(); ++index) {
      // The cast keeps character codes above 0x7F positive where char is signed; image cells are
      // compared as plain numbers.
      cell(row, column + static_cast<int>(index), static_cast<unsigned char>(content[index]), attr);
    }
  }
  // Changes colours and leaves the characters alone; both ends are included. It has to follow
  // text() on the same cells, since text() sets their attributes too.
  void recolour(int row, int first, int last, int attr) {
    for (int column = first; column <= last; ++column) attrs[row * columns + column] = attr;
  }
  // A single-line box; `upper_left` colours the top line without its right
  // corner and the whole left side, `lower_right` the rest.
  void box(int top, int left, int bottom, int right, int upper_left, int lower_right) {
    // The edges stop short of the corners, which get their own glyphs below. All four bounds
    // belong to the box, so the inside is right - left - 1 cells wide.
    for (int column = left + 1; column < right; ++column) {
      cell(top, column, kHorizontal, upper_left);
      cell(bottom, column, kHorizontal, lower_right);
    }
    for (int row = top + 1; row < bottom; ++row) {
      cell(row, left, kVertical, upper_left);
      cell(row, right, kVertical, lower_right);
    }
    cell(top, left, kTopLeft, upper_left);
    cell(bottom, left, kBottomLeft, upper_left);
    cell(top, right, kTopRight, lower_right);
    cell(bottom, right, kBottomRight, lower_right);
  }
};

// Compares size, header and then every cell. The sizes are asserted first because the loops index
// the image by the layout's dimensions; a failed assertion leaves this helper, not the calling
// test. The header words are top, left, bottom and right, with the last two inclusive: 9 rows and
// 40 columns placed at (7, 12) must end at (15, 51).
void expect_image(const StoredImage& image, const Layout& layout, int top, int left) {
  ASSERT_EQ(image_rows(image), layout.rows);
  ASSERT_EQ(image_columns(image), layout.columns);
  EXPECT_EQ(image_header_word(image, 0), top);
  EXPECT_EQ(image_header_word(image, 1), left);
  EXPECT_EQ(image_header_word(image, 2), top + layout.rows - 1);
  EXPECT_EQ(image_header_word(image, 3), left + layout.columns - 1);
  int mismatches = 0;
  for (int row = 0; row < layout.rows; ++row) {
    for (int column = 0; column < layout.columns; ++column) {
      const int index = row * layout.columns + column;
      if (image_char(image, row, column) == layout.chars[index] &&
          image_attr(image, row, column) == layout.attrs[index]) {
        continue;
      }
      // Details are printed for the first ten differing cells, while the count goes on and is
      // reported after the loops.
      if (++mismatches <= 10) {
        // std::hex stays in force on the stream, so std::dec has to come back before the wanted
        // character; attributes print in hex, as the constants here are written.
        ADD_FAILURE() << "cell (" << row << "," << column << "): char " << image_char(image, row, column)
                      << " attr " << std::hex << image_attr(image, row, column) << ", want char " << std::dec
                      << layout.chars[index] << " attr " << std::hex << layout.attrs[index];
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Magenta pages: text 5F, light 5D, dark 50.
constexpr int kPageText = 0x5F, kPageLight = 0x5D, kPageDark = 0x50;
// Light on the top and left with dark on the bottom and right makes a box stand out; page_sunken
// swaps the two colours for boxes that hold values.
void page_raised(Layout& page, int top, int left, int bottom, int right) {
  page.box(top, left, bottom, right, kPageLight, kPageDark);
}
void page_sunken(Layout& page, int top, int left, int bottom, int right) {
  page.box(top, left, bottom, right, kPageDark, kPageLight);
}

// Red dialogs: text 4F, light 4C, dark 40, blinking yellow CE.
constexpr int kRedText = 0x4F, kRedLight = 0x4C, kRedDark = 0x40, kBlinkYellow = 0xCE;

}  // namespace

TEST(ConfigImages, PageOneHoldsTheMatrixBoxesDirectoriesAndButtons) {
  Layout page(24, 79, kPageText);
  // The frame runs from column 1 to 77, so columns 0 and 78 stay blank in the page colour.
  page_raised(page, 0, 1, 23, 77);
  page.text(1, 31, "Matrix Addresses", kPageText);
  for (int top : {2, 5}) {
    // Ten boxes in two rows of five. Each is 15 columns wide and starts 15 after its neighbour, so
    // they touch without overlapping: 2 to 16, then 17 to 31. Inside the frame 13 cells remain,
    // the same number as kMatrixBoxCells.
    for (int left : {2, 17, 32, 47, 62}) page_sunken(page, top, left, top + 2, left + 14);
  }
  page.text(9, 2, "Archive Dir.", kPageText);
  // The four directory boxes start at different columns, after their labels, but each has 51 cells
  // inside, here columns 16 to 66.
  page_sunken(page, 8, 15, 10, 67);
  page.text(12, 2, "Mailer Msg Dir.", kPageText);
  page_sunken(page, 11, 18, 13, 70);
  page.text(15, 2, "Mailer Inbound Dir.", kPageText);
  page_sunken(page, 14, 22, 16, 74);
  page.text(18, 2, "Pkt Temp Storage", kPageText);
  page_sunken(page, 17, 19, 19, 71);
  page_raised(page, 20, 2, 22, 7);
  page.text(21, 3, "Exit", kPageText);
  page_raised(page, 20, 9, 22, 14);
  page.text(21, 10, "PgDn", kPageText);
  expect_image(img_config_page1, page, 0, 0);
}

TEST(ConfigImages, PageTwoHoldsTheCacheCapacityAndSwitchBoxes) {
  Layout page(24, 78, kPageText);
  page_raised(page, 0, 1, 23, 76);
  struct Box {
    const char* label;
    int row, label_column, left, right;
  } boxes[] = {
      {"Dup.Dat Storage", 2, 2, 17, 69},       {"Use EMS Cache", 5, 2, 16, 20},
      {"Maximum Cache Size", 5, 24, 43, 47},   {"Maximum Systems", 8, 2, 18, 21},
      {"Use Send Direct Flag", 8, 25, 46, 50}, {"Use Kestrel Echomail ID Flag", 11, 2, 31, 35},
      {"Point Net", 11, 39, 49, 55},
  };
  for (const Box& box : boxes) {
    page.text(box.row, box.label_column, box.label, kPageText);
    // The label's row is the middle row of its box, so the frame takes the rows above and below.
    // For "Point Net" in row 11 the box covers rows 10 to 12 and columns 49 to 55, which leaves
    // five cells inside.
    page_sunken(page, box.row - 1, box.left, box.row + 1, box.right);
  }
  page_raised(page, 20, 2, 22, 7);
  page.text(21, 3, "PgUp", kPageText);
  expect_image(img_config_page2, page, 0, 0);
}

TEST(ConfigImages, MatrixPromptsAreRaisedRedBoxesWithAFiveCellField) {
  struct Prompt {
    const StoredImage* image;
    const char* text;
    int top, left;
  } prompts[] = {
      {&img_cfg_enter_zone, "Enter Zone Number", 4, 12},
      {&img_cfg_enter_net, "Enter Net Number", 8, 20},
      {&img_cfg_enter_node, "Enter Node Number", 8, 20},
  };
  for (const Prompt& prompt : prompts) {
    SCOPED_TRACE(prompt.text);
    Layout box(5, 30, kRedText);
    box.box(0, 1, 4, 28, kRedLight, kRedDark);
    box.text(2, 2, prompt.text, kRedText);
    // The sunken field's inner cells are columns 22 to 26 of row 2, level with the prompt text.
    // The three prompts share this layout and differ in text and screen position.
    box.box(1, 21, 3, 27, kRedDark, kRedLight);
    expect_image(*prompt.image, box, prompt.top, prompt.left);
  }
}

TEST(ConfigImages, DirectoryWarningAndErrorBoxes) {
  Layout warning(9, 40, kRedText);
  // Unlike the prompts, the warning has a sunken outer frame, with its two buttons raised inside
  // it.
  warning.box(0, 1, 8, 38, kRedDark, kRedLight);
  warning.text(1, 2, " Warning, Directory Does NOT Exist. ", kRedText);
  // Covers the word "NOT": it begins 25 characters into a text that starts at column 2, hence
  // columns 27 to 29.
  warning.recolour(1, 27, 29, kBlinkYellow);
  warning.text(3, 2, "      Do you want me to . . .       ", kRedText);
  warning.box(5, 8, 7, 17, kRedLight, kRedDark);
  // With its spaces the caption fills the button's eight inner cells, columns 9 to 16.
  warning.text(6, 9, " Ignore ", kRedText);
  warning.box(5, 21, 7, 30, kRedLight, kRedDark);
  warning.text(6, 22, " Create ", kRedText);
  expect_image(img_dir_missing, warning, 7, 12);

  Layout error(8, 45, kRedText);
  error.box(0, 1, 7, 43, kRedDark, kRedLight);
  error.text(2, 2, "DOS Error 23, Could NOT Create Directory.", kRedText);
  // "NOT" is 20 characters into this text, so it takes columns 22 to 24.
  error.recolour(2, 22, 24, kBlinkYellow);
  error.box(4, 19, 6, 24, kRedLight, kRedDark);
  error.text(5, 20, " OK ", kRedText);
  expect_image(img_dos_error, error, 2, 20);

  // This system's own box for a save that failed, drawn like the one above.
  Layout not_saved(8, 45, kRedText);
  not_saved.box(0, 1, 7, 43, kRedDark, kRedLight);
  not_saved.text(2, 5, "Error, Could NOT Save Larkmesh.Cfg.", kRedText);
  // The text starts at column 5 and "NOT" 13 characters later, which gives columns 18 to 20.
  not_saved.recolour(2, 18, 20, kBlinkYellow);
  not_saved.box(4, 19, 6, 24, kRedLight, kRedDark);
  not_saved.text(5, 20, " OK ", kRedText);
  expect_image(img_config_not_saved, not_saved, 3, 19);

  // And for a save refused because another program changed the same field,
  // and for one that was made but could not be journalled.
  Layout changed(8, 45, kRedText);
  changed.box(0, 1, 7, 43, kRedDark, kRedLight);
  // This message has no "NOT", so no recolour follows and any blinking cell in the image counts as
  // a mismatch.
  changed.text(2, 3, "Error, Larkmesh.Cfg Changed Meanwhile.", kRedText);
  changed.box(4, 19, 6, 24, kRedLight, kRedDark);
  changed.text(5, 20, " OK ", kRedText);
  expect_image(img_config_changed, changed, 3, 19);
  Layout not_journalled(8, 45, kRedText);
  not_journalled.box(0, 1, 7, 43, kRedDark, kRedLight);
  not_journalled.text(2, 5, "Error, Could NOT Write Lmx.Journal.", kRedText);
  // The text opens with the same "Error, Could NOT" at the same column as the not-saved box, so
  // the blinking range is the same.
  not_journalled.recolour(2, 18, 20, kBlinkYellow);
  not_journalled.box(4, 19, 6, 24, kRedLight, kRedDark);
  not_journalled.text(5, 20, " OK ", kRedText);
  expect_image(img_config_not_journalled, not_journalled, 3, 19);
}
