// Stored screen images in their readable text form (described in
// cmake/images.cmake) and in their stored form (four 16-bit little-endian
// words top, left, bottom, right, then (character, attribute) pairs row by
// row). Used by the image tool at build time and by tests, which compare
// screens in the text form so that a failure prints a readable difference.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ImageText {
  std::string name;  // img_...
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  std::vector<std::uint8_t> cells;  // (character, attribute) pairs row by row
};

inline int image_text_rows(const ImageText& image) { return image.bottom - image.top + 1; }
inline int image_text_columns(const ImageText& image) { return image.right - image.left + 1; }

// Reads the text form. On failure returns false with error naming the line.
bool image_text_parse(std::string_view text, ImageText& image, std::string& error);
// Writes the text form; legend letters are given in order of first use
// (A-Z, a-z, 0-9, then punctuation).
std::string image_text_format(const ImageText& image);
// The stored form, and back: false when the bytes are not a sound image
// (header of an empty rectangle, or a size that does not match it).
std::vector<std::uint8_t> image_stored_form(const ImageText& image);
bool image_from_stored(std::span<const std::uint8_t> bytes, std::string_view name, ImageText& image);
