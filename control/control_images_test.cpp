// Checks every stored image of the control screen and its dialogs cell by
// cell against its layout: an expected image is built here from the layout's
// elements (frames, raised and sunken boxes, texts at their cells) and must
// equal the compiled image in size, header, characters and attributes.
#include "images/control_images.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tui/window.h"

namespace {

// Code page 437 line-drawing characters.
constexpr std::uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr std::uint8_t kHorizontal = 0xC4, kVertical = 0xB3, kTeeDown = 0xC2, kTeeUp = 0xC1;

// Attribute bytes of one colour scheme, background in the high hex digit and foreground in the low
// one. `text` also colours the blanks; `light` and `dark` are the two edge colours that make a box
// look raised or sunken. In kGrey, `text` and `light` are both 0x7F, so a lit edge there has the
// colour of plain text.
struct Scheme {
  int text;
  int light;
  int dark;
};
constexpr Scheme kMagenta = {0x5F, 0x5D, 0x50};
constexpr Scheme kRed = {0x4F, 0x4C, 0x40};
constexpr Scheme kGrey = {0x7F, 0x7F, 0x70};

enum class Shade { kRaised, kSunken };

// An image described by drawing on a blank sheet: the cells start as spaces in the text colour,
// and where two elements share a cell the later one wins. Both vectors are row-major, so row 2,
// column 5 of an 80-column image is index 165.
struct Expected {
  int rows;
  int columns;
  int header[4];
  Scheme scheme;
  std::vector<std::uint8_t> chars;
  std::vector<std::uint8_t> attrs;

  Expected(int rows_, int columns_, std::initializer_list<int> header_, Scheme scheme_)
      : rows(rows_),
        columns(columns_),
        scheme(scheme_),
        chars(static_cast<std::size_t>(rows_ * columns_), ' '),
        attrs(static_cast<std::size_t>(rows_ * columns_), static_cast<std::uint8_t>(scheme_.text)) {
    // `header` holds four ints and has no default values, so the list must have exactly four: a
    // longer one would write past the array, a shorter one would leave words unset for
    // expect_image to read.
    std::copy(header_.begin(), header_.end(), header);
  }
  // The position is not checked: in an 80-column image, row 1, column 80 is the cell of row 2,
  // column 0.
  void set(int row, int column, std::uint8_t character, int attr) {
    chars[static_cast<std::size_t>(row * columns + column)] = character;
    attrs[static_cast<std::size_t>(row * columns + column)] = static_cast<std::uint8_t>(attr);
  }
  void text(int row, int column, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
      set(row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), scheme.text);
  }
  // Raised: top-left corner, top and left edges and bottom-left corner light,
  // the rest of the frame dark. Sunken: the reverse.
  void box(int top, int left, int bottom, int right, Shade shade) {
    int lit = shade == Shade::kRaised ? scheme.light : scheme.dark;
    int shaded = shade == Shade::kRaised ? scheme.dark : scheme.light;
    for (int c = left + 1; c < right; ++c) {
      set(top, c, kHorizontal, lit);
      set(bottom, c, kHorizontal, shaded);
    }
    for (int r = top + 1; r < bottom; ++r) {
      set(r, left, kVertical, lit);
      set(r, right, kVertical, shaded);
    }
    set(top, left, kTopLeft, lit);
    set(bottom, left, kBottomLeft, lit);
    set(top, right, kTopRight, shaded);
    set(bottom, right, kBottomRight, shaded);
  }
  // The label goes on the middle row just inside the left edge and must fit in right - left - 1
  // cells, or it overwrites the right edge. An OK button on rows 3 to 5, columns 16 to 21 puts its
  // four characters on row 4, columns 17 to 20.
  void button(int top, int left, int bottom, int right, const std::string& label) {
    box(top, left, bottom, right, Shade::kRaised);
    text((top + bottom) / 2, left + 1, label);
  }
  void input(int top, int left, int bottom, int right) { box(top, left, bottom, right, Shade::kSunken); }
};

// A dialog: blank first and last columns, outer frame over columns 1 to width - 2.
Expected dialog(int rows, int columns, std::initializer_list<int> header, Scheme scheme, Shade outer) {
  Expected image(rows, columns, header, scheme);
  // A 39-column dialog gets its side edges at columns 1 and 37, which leaves columns 0 and 38
  // blank.
  image.box(0, 1, rows - 1, columns - 2, outer);
  return image;
}

std::string row_of(const std::vector<std::uint8_t>& cells, int columns, int row) {
  std::string text;
  for (int c = 0; c < columns; ++c) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", cells[static_cast<std::size_t>(row * columns + c)]);
    text += hex;
  }
  return text;
}

// The size checks are fatal because the cell loops take their bounds from `expected`; a header
// word or row that differs is reported and the comparison goes on. A fatal check leaves this
// function alone, so a caller's loop still runs its remaining cases.
void expect_image(const StoredImage& image, const Expected& expected) {
  ASSERT_EQ(image_rows(image), expected.rows);
  ASSERT_EQ(image_columns(image), expected.columns);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(image_header_word(image, i), expected.header[i]) << "header word " << i;
  for (int r = 0; r < expected.rows; ++r) {
    std::vector<std::uint8_t> chars, attrs;
    bool same = true;
    for (int c = 0; c < expected.columns; ++c) {
      std::size_t at = static_cast<std::size_t>(r * expected.columns + c);
      same = same && image_char(image, r, c) == expected.chars[at] &&
             image_attr(image, r, c) == expected.attrs[at];
    }
    if (same) continue;
    // These have the size of the whole image, though just row r is filled, so that row_of can
    // index them with the same row * columns + c as the expected cells.
    std::vector<std::uint8_t> got_chars(expected.chars.size()), got_attrs(expected.attrs.size());
    for (int c = 0; c < expected.columns; ++c) {
      got_chars[static_cast<std::size_t>(r * expected.columns + c)] =
          static_cast<std::uint8_t>(image_char(image, r, c));
      got_attrs[static_cast<std::size_t>(r * expected.columns + c)] =
          static_cast<std::uint8_t>(image_attr(image, r, c));
    }
    ADD_FAILURE() << "row " << r << "\n chars want " << row_of(expected.chars, expected.columns, r)
                  << "\n chars got  " << row_of(got_chars, expected.columns, r) << "\n attrs want "
                  << row_of(expected.attrs, expected.columns, r) << "\n attrs got  "
                  << row_of(got_attrs, expected.columns, r);
  }
}

// The header words are top, left, bottom and right, both ends included. The same holds for the
// dialogs below: {5, 8, 9, 67} spans 9 - 5 + 1 = 5 rows and 67 - 8 + 1 = 60 columns.
TEST(ControlImages, ControlScreenMatchesItsLayout) {
  Expected screen(25, 80, {0, 0, 24, 79}, kGrey);
  screen.text(0, 63, "System");
  screen.text(1, 1, "Area No.");
  screen.text(1, 16, "Area Name");
  screen.text(1, 63, "Controls");
  for (int c = 0; c <= 54; ++c) {
    screen.set(2, c, kHorizontal, kGrey.text);
    screen.set(24, c, kHorizontal, kGrey.text);
  }
  // Vertical lines at these columns leave three lists of 17 cells (1 to 17, 19 to 35, 37 to 53)
  // and 21 rows, the ranges in which the control screen draws its entries.
  for (int c : {0, 18, 36, 54}) {
    for (int r = 3; r <= 23; ++r) screen.set(r, c, kVertical, kGrey.text);
  }
  // Corners and tees come after the lines because they replace cells the horizontal loop has
  // filled; set earlier, they would be lost.
  screen.set(2, 0, kTopLeft, kGrey.text);
  screen.set(2, 54, kTopRight, kGrey.text);
  screen.set(24, 0, kBottomLeft, kGrey.text);
  screen.set(24, 54, kBottomRight, kGrey.text);
  for (int c : {18, 36}) {
    screen.set(2, c, kTeeDown, kGrey.text);
    screen.set(24, c, kTeeUp, kGrey.text);
  }
  screen.text(11, 66, "Area");
  screen.text(12, 65, "Controls");
  screen.text(22, 60, "Larkmesh Control");
  screen.text(23, 60, "System, v1.0");
  // `top` and `left` are the upper left corner of a box three rows high and six columns wide. That
  // leaves four cells for the label, so "Add" and "Del" end in a blank.
  struct Button {
    const char* label;
    int top;
    int left;
  } buttons[] = {{"Add", 2, 59},  {"View", 2, 69},  {"Del", 5, 59},   {"Pack", 5, 69},
                 {"Edit", 8, 59}, {"RMOV", 8, 69},  {"Add", 13, 60},  {"Edit", 13, 69},
                 {"Del", 16, 60}, {"Exit", 16, 69}, {"Chng", 19, 60}, {"View", 19, 69}};
  for (const Button& b : buttons) screen.button(b.top, b.left, b.top + 2, b.left + 5, b.label);
  expect_image(img_control_screen, screen);
}

TEST(ControlImages, ConfirmDeleteMatchesItsLayout) {
  Expected box = dialog(5, 60, {5, 8, 9, 67}, kRed, Shade::kSunken);
  box.text(2, 2, "Are you SURE you want to delete this record?");
  box.button(1, 47, 3, 51, "Yes");
  box.button(1, 53, 3, 57, "No");
  expect_image(img_confirm_delete, box);
}

TEST(ControlImages, ErrorBoxesMatchTheirLayout) {
  // The header lists stay valid through the loop because the structs are aggregates initialised in
  // place, which keeps the lists' backing arrays alive as long as `cases`. With a constructor that
  // copied the list, they would dangle after the initialisation.
  struct Case {
    const StoredImage* image;
    std::initializer_list<int> header;
    const char* message;
    int column;
  } cases[] = {
      {&img_err_area_defined, {3, 17, 9, 55}, "Error, Area Already Defined.", 5},
      {&img_err_system_getting_area, {2, 20, 8, 58}, "Error, System Already Getting Area.", 2},
      {&img_err_system_defined, {2, 20, 8, 58}, "Error, System Already Defined.", 4},
      {&img_err_tag_used, {4, 12, 10, 50}, "Error, That Echo Tag Already Used!", 2},
      {&img_err_none_tagged, {4, 20, 10, 58}, "Error, No Systems Were Tagged!", 4},
      {&img_err_no_room, {4, 20, 10, 58}, "Add Error, No Room Left!", 7},
      // This system's own boxes for record files that could not be changed.
      {&img_err_systems_not_written, {3, 17, 9, 55}, "Error, Could NOT Write Systems.Dat.", 2},
      {&img_err_area_not_written, {3, 17, 9, 55}, "Error, Could NOT Write Area.Dat.", 3},
      {&img_err_systems_read_only, {3, 17, 9, 55}, "Error, Systems.Dat Is Read-Only!", 3},
      {&img_err_area_read_only, {3, 17, 9, 55}, "Error, Area.Dat Is Read-Only!", 5},
      {&img_err_record_changed, {3, 17, 9, 55}, "Error, Record Changed Meanwhile.", 3},
      {&img_err_journal_not_written, {3, 17, 9, 55}, "Error, Could NOT Write Lmx.Journal.", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Expected box = dialog(7, 39, c.header, kMagenta, Shade::kSunken);
    box.text(1, c.column, c.message);
    box.button(3, 16, 5, 21, " OK ");
    expect_image(*c.image, box);
  }
}

TEST(ControlImages, NumberAndPasswordPromptsMatchTheirLayout) {
  struct Case {
    const StoredImage* image;
    int columns;
    std::initializer_list<int> header;
    Scheme scheme;
    const char* label;
    int label_column;
    // Frame columns of the field, which lies strictly between them: 21 and 27 leave five cells,
    // the length of a number field, and 21 and 30 leave eight for the password.
    int box_left;
    int box_right;
  } cases[] = {
      {&img_enter_zone, 30, {8, 19, 12, 48}, kMagenta, "Enter Zone Number", 2, 21, 27},
      {&img_enter_net, 30, {8, 19, 12, 48}, kMagenta, "Enter Net Number", 2, 21, 27},
      {&img_enter_node, 30, {8, 19, 12, 48}, kMagenta, "Enter Node Number", 2, 21, 27},
      {&img_areafix_password, 33, {3, 4, 7, 36}, kMagenta, "Areafix Password", 3, 21, 30},
      {&img_system_access, 29, {4, 18, 8, 46}, kMagenta, "System Access Levl", 2, 20, 26},
      {&img_system_label, 30, {0, 50, 4, 79}, kRed, "System", 2, 9, 27},
      {&img_area_access, 29, {4, 18, 8, 46}, kMagenta, "Area Access Level", 2, 20, 26},
      {&img_enter_echo_tag, 56, {8, 3, 12, 58}, kMagenta, "Enter ECHO Tag", 2, 17, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Expected prompt = dialog(5, c.columns, c.header, c.scheme, Shade::kRaised);
    prompt.text(2, c.label_column, c.label);
    prompt.input(1, c.box_left, 3, c.box_right);
    expect_image(*c.image, prompt);
  }
}

// Buttons are three rows high and stacked without a gap, so the top row advances by three. The six
// archive buttons start at rows 3 to 18 and end on row 20, just above the frame's bottom at 21;
// the three attach buttons end on row 11, above the bottom at 12.
TEST(ControlImages, PickersMatchTheirLayout) {
  Expected archive = dialog(22, 23, {0, 17, 21, 39}, kMagenta, Shade::kSunken);
  archive.text(1, 2, "Select Archive Type");
  int row = 3;
  for (const char* label : {" Arj ", " Zip ", "Lharc", " Sqz ", " Zoo ", " Arc "}) {
    archive.button(row, 7, row + 2, 13, label);
    row += 3;
  }
  expect_image(img_select_archive, archive);

  Expected attach = dialog(13, 28, {3, 18, 15, 45}, kMagenta, Shade::kSunken);
  attach.text(1, 2, "Select File Attach Attr.");
  row = 3;
  for (const char* label : {" Crash  ", "  HOLD  ", " Normal "}) {
    attach.button(row, 9, row + 2, 18, label);
    row += 3;
  }
  expect_image(img_select_attach, attach);
}

// Field widths agree with the prompts for the same data: eight inner cells for the password, 35
// for the echo tag and five for an access level. The System field has 17, just enough for
// 65535:65535/65535.
TEST(ControlImages, FormsMatchTheirLayout) {
  Expected system = dialog(14, 54, {0, 0, 13, 53}, kMagenta, Shade::kRaised);
  system.text(2, 3, "System");
  system.input(1, 10, 3, 28);
  system.text(2, 31, "Access Level");
  system.input(1, 44, 3, 50);
  system.text(5, 3, "Archive Format");
  system.input(4, 19, 6, 27);
  system.text(5, 31, "Attach Flag");
  system.input(4, 44, 6, 51);
  system.text(8, 3, "Password");
  system.input(7, 12, 9, 21);
  system.button(10, 24, 12, 29, " OK ");
  expect_image(img_system_edit, system);

  Expected area = dialog(9, 50, {3, 11, 11, 60}, kMagenta, Shade::kRaised);
  area.text(2, 2, "Echo Tag");
  area.input(1, 11, 3, 47);
  area.text(5, 2, "Access Level");
  area.input(4, 15, 6, 21);
  area.button(5, 34, 7, 39, " OK ");
  expect_image(img_area_view, area);
}

}  // namespace
