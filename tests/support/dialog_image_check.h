// Test support: a dialog image drawn from its written description (blank
// cells in the text attribute, single-line boxes shaded raised or sunken,
// texts at their places) and compared cell by cell with a compiled image, or
// with what a screen shows at the image's place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tui/window.h"

struct DialogDescription {
  int rows = 0;
  int columns = 0;
  std::vector<std::uint8_t> chars;
  std::vector<std::uint8_t> attrs;

  DialogDescription(int row_count, int column_count, std::uint8_t text_attr)
      : rows(row_count),
        columns(column_count),
        chars(static_cast<std::size_t>(row_count * column_count), ' '),
        attrs(static_cast<std::size_t>(row_count * column_count), text_attr) {}

  void put(int row, int column, std::uint8_t character, std::uint8_t attr) {
    chars[static_cast<std::size_t>(row * columns + column)] = character;
    attrs[static_cast<std::size_t>(row * columns + column)] = attr;
  }
  void text(int row, int column, const std::string& text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
      put(row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attr);
  }
  // Raised: top-left corner, top edge, left edge and bottom-left corner light,
  // the rest dark. Sunken: the reverse. Box-drawing codes of code page 437.
  void box(int top, int left, int bottom, int right, std::uint8_t light, std::uint8_t dark, bool raised) {
    std::uint8_t lit = raised ? light : dark;
    std::uint8_t shaded = raised ? dark : light;
    put(top, left, 0xDA, lit);
    put(top, right, 0xBF, shaded);
    put(bottom, left, 0xC0, lit);
    put(bottom, right, 0xD9, shaded);
    for (int column = left + 1; column < right; ++column) {
      put(top, column, 0xC4, lit);
      put(bottom, column, 0xC4, shaded);
    }
    for (int row = top + 1; row < bottom; ++row) {
      put(row, left, 0xB3, lit);
      put(row, right, 0xB3, shaded);
    }
  }
};

// "" when the image has the description's size and every cell; otherwise the
// first differences, one per line.
inline std::string image_differences(const StoredImage& image, const DialogDescription& expected) {
  if (image_rows(image) != expected.rows || image_columns(image) != expected.columns)
    return "size " + std::to_string(image_rows(image)) + "x" + std::to_string(image_columns(image));
  std::string differences;
  int reported = 0;
  for (int row = 0; row < expected.rows; ++row) {
    for (int column = 0; column < expected.columns; ++column) {
      std::size_t index = static_cast<std::size_t>(row * expected.columns + column);
      int character = image_char(image, row, column);
      int attr = image_attr(image, row, column);
      if ((character != expected.chars[index] || attr != expected.attrs[index]) && reported++ < 10) {
        differences += "(" + std::to_string(row) + "," + std::to_string(column) + ") has " +
                       std::to_string(character) + "/" + std::to_string(attr) + ", wants " +
                       std::to_string(expected.chars[index]) + "/" + std::to_string(expected.attrs[index]) +
                       "\n";
      }
    }
  }
  return differences;
}

// "" when the screen shows the image's cells with its top-left at (top, left).
template <typename CellChar, typename CellAttr>
std::string screen_differences(const StoredImage& image, int top, int left, CellChar cell_char,
                               CellAttr cell_attr) {
  std::string differences;
  for (int row = 0; row < image_rows(image); ++row)
    for (int column = 0; column < image_columns(image); ++column)
      if (cell_char(top + row, left + column) != image_char(image, row, column) ||
          cell_attr(top + row, left + column) != image_attr(image, row, column))
        differences += "(" + std::to_string(top + row) + "," + std::to_string(left + column) + ") ";
  return differences;
}
