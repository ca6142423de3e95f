/*
 * Both functions fill an ImageText and print it with the same formatter, so a screen region and a
 * stored image can be compared as strings.
 */
#include "tests/support/snapshot.h"

#include "base/image_text.h"
#include "tui/screen.h"

std::string screen_region_text(std::string_view name, int top, int left, int bottom, int right) {
  ImageText image;
  image.name = std::string(name);
  image.top = top;
  image.left = left;
  image.bottom = bottom;
  image.right = right;
  // Both corners are inclusive and each cell adds two bytes, character then attribute: rows 8 to
  // 10 by columns 20 to 53 give 3 * 34 * 2 = 204 bytes.
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      image.cells.push_back(static_cast<std::uint8_t>(vid_cell_char(row, column)));
      image.cells.push_back(static_cast<std::uint8_t>(vid_cell_attr(row, column)));
    }
  }
  return image_text_format(image);
}

std::string stored_image_text(const StoredImage& image, std::string_view name, int row, int column) {
  ImageText text;
  if (image.bytes == nullptr || !image_from_stored({image.bytes, image.size}, name, text)) return "";
  const int rows = image_text_rows(text);
  const int columns = image_text_columns(text);
  // Only the header moves, the cells stay; the corner is inclusive, hence the - 1: 3 rows placed
  // at row 8 end at row 10.
  text.top = row;
  text.left = column;
  text.bottom = row + rows - 1;
  text.right = column + columns - 1;
  return image_text_format(text);
}
