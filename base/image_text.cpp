/*
 * Converts a screen image between three shapes: the readable text, the ImageText in memory and the
 * stored bytes. The parser walks the lines in a fixed order (header, chars, legend, attrs) and
 * fills the character bytes in one pass and the attribute bytes in a second. The formatter writes
 * the same order and makes up the legend as it meets new attributes. Both readers build a local
 * result and hand it over only at the end, so a failure leaves the caller's image untouched.
 */
#include "base/image_text.h"

#include <array>
#include <cstdio>
#include <map>
#include <sstream>

#include "base/bytes.h"
#include "base/cp437.h"

namespace {

// Four 16-bit words: top, left, bottom, right.
constexpr std::size_t kStoredHeaderBytes = 8;

// 93 letters: printable ASCII without the space, which separates legend entries, and without "=",
// which parse_legend refuses as a letter.
constexpr std::string_view kLegendLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!\"#$%&'()*+,-./:;<>?@[\\]^_`{|}~";

// The views point into text, which must outlive them. A final newline yields one more, empty line
// ("a\n" gives "a" and ""), and empty text yields a single empty line, so the result is never
// empty. A "\r" before the newline is dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// Indexes count from 0, messages from 1.
std::string at_line(std::size_t index) { return "line " + std::to_string(index + 1) + ": "; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of the UTF-8 character at the start of text (1 for ASCII and for
// a broken sequence).
std::size_t utf8_length(std::string_view text) {
  // Needs a non-empty text; callers check that first.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = lead < 0xC0 ? 1 : (lead < 0xE0 ? 2 : (lead < 0xF0 ? 3 : 4));
  // Falling back to 1 keeps the length within the text, so callers can cut that many bytes off
  // without a further check.
  return length <= text.size() ? length : 1;
}

// Legend letter number index: the printable ASCII letters first, then, for
// images with more attributes than those (screen snapshots), the letters
// from U+0100 on.
std::string legend_letter(std::size_t index) {
  if (index < kLegendLetters.size()) return std::string(1, kLegendLetters[index]);
  // The two-byte form below holds codes up to U+07FF. With at most 256 attributes the last index
  // is 255, which gives U+01A2; index 93 gives U+0100, bytes C4 80.
  const unsigned code = 0x100 + static_cast<unsigned>(index - kLegendLetters.size());
  std::string letter;
  letter += static_cast<char>(0xC0 | (code >> 6));
  letter += static_cast<char>(0x80 | (code & 0x3F));
  return letter;
}

// Legend entries "X=HH" separated by spaces, after the word "attrs"; X is one
// character (not a space or "=").
bool parse_legend(std::string_view line, std::map<std::string, int>& legend, std::string& error) {
  // Skips the five characters of "attrs", which the caller has already matched.
  std::istringstream words{std::string(line.substr(5))};
  std::string entry;
  while (words >> entry) {
    const std::size_t letter_length = utf8_length(entry);
    // The size is tested first, so the indexes after it stay inside the entry. "A=4F" has letter
    // length 1 and size 4.
    if (entry.size() != letter_length + 3 || entry[letter_length] != '=' || entry[0] == '=' ||
        hex_digit(entry[letter_length + 1]) < 0 || hex_digit(entry[letter_length + 2]) < 0) {
      error = "bad legend entry \"" + entry + "\" (want letter=two hex digits)";
      return false;
    }
    // "4F" gives 4 * 16 + 15 = 79. A letter defined twice keeps its last value.
    legend[entry.substr(0, letter_length)] =
        hex_digit(entry[letter_length + 1]) * 16 + hex_digit(entry[letter_length + 2]);
  }
  return true;
}

}  // namespace

// The index moves on through the lines once and also numbers the messages, so each section must
// leave it on the first line of the next.
bool image_text_parse(std::string_view text, ImageText& image, std::string& error) {
  const std::vector<std::string_view> lines = split_lines(text);
  // Blank lines and "#" lines are skipped only ahead of the header; blank is asked first because
  // an empty line has no first character.
  std::size_t index = 0;
  while (index < lines.size() && (blank(lines[index]) || lines[index][0] == '#')) ++index;
  if (index == lines.size()) {
    error = "no image header";
    return false;
  }
  // Room for the 127 characters that the format below admits and the NUL.
  char name[128] = {};
  int rows = 0;
  int columns = 0;
  ImageText result;
  // Catches text after the last number: it would make sscanf return 8 instead of 7, and the header
  // is refused.
  char trailing = 0;
  const std::string header(lines[index]);
  if (std::sscanf(header.c_str(), "%127s %dx%d header %d %d %d %d %c", name, &rows, &columns, &result.top,
                  &result.left, &result.bottom, &result.right, &trailing) != 7) {
    error = at_line(index) + "want \"img_name RxC header top left bottom right\"";
    return false;
  }
  result.name = name;
  if (result.name.rfind("img_", 0) != 0) {
    error = at_line(index) + "image names start with img_";
    return false;
  }
  // The rectangle includes both edges: top 5 and bottom 7 make 3 rows, left 10 and right 21 make
  // 12 columns.
  if (rows <= 0 || columns <= 0 || rows != result.bottom - result.top + 1 ||
      columns != result.right - result.left + 1) {
    error = at_line(index) + "size does not match the header rectangle";
    return false;
  }
  ++index;
  if (index >= lines.size() || lines[index] != "chars") {
    error = at_line(index) + "want \"chars\"";
    return false;
  }
  ++index;
  // All cells exist from here on, so the two passes can fill the even and the odd bytes
  // separately.
  result.cells.assign(static_cast<std::size_t>(rows * columns * 2), 0);
  for (int row = 0; row < rows; ++row, ++index) {
    if (index >= lines.size()) {
      error = "image ends inside chars (row " + std::to_string(row) + ")";
      return false;
    }
    std::string_view rest = lines[index];
    for (int column = 0; column < columns; ++column) {
      int code = ' ';  // editors strip trailing blanks: short rows end in spaces
      if (!rest.empty()) {
        std::size_t length = 0;
        code = cp437_from_text_glyph(rest, length);
        if (code < 0) {
          error = at_line(index) + "column " + std::to_string(column) + " is not a code page 437 glyph";
          return false;
        }
        // Glyphs differ in byte length, so the row is consumed by bytes while the column counts
        // glyphs.
        rest.remove_prefix(length);
      }
      // In a 12-column image, row 1, column 5 has its character at (12 + 5) * 2 = 34 and its
      // attribute at 35.
      result.cells[static_cast<std::size_t>((row * columns + column) * 2)] = static_cast<std::uint8_t>(code);
    }
    // Surplus spaces count as glyphs too and are refused.
    if (!rest.empty()) {
      error = at_line(index) + "more than " + std::to_string(columns) + " glyphs";
      return false;
    }
  }
  std::map<std::string, int> legend;
  if (index >= lines.size() || lines[index].substr(0, 5) != "attrs") {
    error = at_line(index) + "want \"attrs\" and its legend";
    return false;
  }
  // Further attrs lines add to the same legend, so a long one may be split.
  while (index < lines.size() && lines[index].substr(0, 5) == "attrs") {
    if (!parse_legend(lines[index], legend, error)) {
      error = at_line(index) + error;
      return false;
    }
    ++index;
  }
  for (int row = 0; row < rows; ++row, ++index) {
    if (index >= lines.size()) {
      error = "image ends inside attrs (row " + std::to_string(row) + ")";
      return false;
    }
    std::string_view rest = lines[index];
    for (int column = 0; column < columns; ++column) {
      // Unlike a chars row, a short attrs row is an error: no attribute could be assumed for the
      // rest.
      if (rest.empty()) {
        error = at_line(index) + "want exactly " + std::to_string(columns) + " legend letters";
        return false;
      }
      const std::size_t length = utf8_length(rest);
      const auto found = legend.find(std::string(rest.substr(0, length)));
      if (found == legend.end()) {
        error = at_line(index) + "letter '" + std::string(rest.substr(0, length)) + "' is not in the legend";
        return false;
      }
      result.cells[static_cast<std::size_t>((row * columns + column) * 2 + 1)] =
          static_cast<std::uint8_t>(found->second);
      rest.remove_prefix(length);
    }
    if (!rest.empty()) {
      error = at_line(index) + "want exactly " + std::to_string(columns) + " legend letters";
      return false;
    }
  }
  // Blank lines may follow, among them the empty one that split_lines yields after a final
  // newline.
  for (; index < lines.size(); ++index) {
    if (!blank(lines[index])) {
      error = at_line(index) + "text after the last attrs row";
      return false;
    }
  }
  image = std::move(result);
  return true;
}

// Needs cells to hold rows * columns pairs. The parser accepts the result only if the name starts
// with img_ and has no spaces.
std::string image_text_format(const ImageText& image) {
  const int rows = image_text_rows(image);
  const int columns = image_text_columns(image);
  std::string out = image.name + " " + std::to_string(rows) + "x" + std::to_string(columns) + " header " +
                    std::to_string(image.top) + " " + std::to_string(image.left) + " " +
                    std::to_string(image.bottom) + " " + std::to_string(image.right) + "\nchars\n";
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      out += cp437_text_glyph(image.cells[static_cast<std::size_t>((row * columns + column) * 2)]);
    }
    out += '\n';
  }
  // Indexed by attribute; an empty string means that the attribute has not been met yet.
  std::array<std::string, 256> letter_of;
  std::string legend = "attrs";
  std::size_t used = 0;
  // The grid is collected apart because the legend, which precedes it in the text, is complete
  // only after the last cell.
  std::string grid;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int attr = image.cells[static_cast<std::size_t>((row * columns + column) * 2 + 1)];
      std::string& letter = letter_of[static_cast<std::size_t>(attr)];
      if (letter.empty()) {
        letter = legend_letter(used++);
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", attr);
        legend += " " + letter + "=" + hex;
      }
      grid += letter;
    }
    grid += '\n';
  }
  return out + legend + "\n" + grid;
}

std::vector<std::uint8_t> image_stored_form(const ImageText& image) {
  // Sized in full beforehand, since ByteWriter fills a fixed span and does not grow it.
  std::vector<std::uint8_t> bytes(kStoredHeaderBytes + image.cells.size());
  ByteWriter writer{bytes};
  for (int word : {image.top, image.left, image.bottom, image.right})
    writer.put_s16(static_cast<std::int16_t>(word));
  writer.put_raw(image.cells);
  return bytes;
}

bool image_from_stored(std::span<const std::uint8_t> bytes, std::string_view name, ImageText& image) {
  // With the header present, none of the four reads below can overrun.
  if (bytes.size() < kStoredHeaderBytes) return false;
  ByteReader reader{bytes};
  ImageText result;
  result.name = std::string(name);
  result.top = reader.s16();
  result.left = reader.s16();
  result.bottom = reader.s16();
  result.right = reader.s16();
  const int rows = image_text_rows(result);
  const int columns = image_text_columns(result);
  // The size must match exactly: a 1x1 image takes 8 + 2 = 10 bytes. The words are signed, so a
  // bottom of FF FF reads as -1 and, with top 0, gives 0 rows.
  if (rows <= 0 || columns <= 0 ||
      bytes.size() != kStoredHeaderBytes + static_cast<std::size_t>(rows * columns * 2))
    return false;
  result.cells.assign(bytes.begin() + kStoredHeaderBytes, bytes.end());
  image = std::move(result);
  return true;
}
