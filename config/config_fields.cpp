/*
 * Formats stored values for display and parses typed digits back. matrix_text builds its parts
 * with number_text, so an address shows large numbers as negative just as a number field does.
 * field_number undoes number_text: 40000 is shown as "-25536", and that text reads back as 40000.
 */
#include "config/config_fields.h"

#include <algorithm>
#include <cstdio>

std::string directory_for_editing(const std::string& stored) {
  std::string text = stored;
  if (text.size() >= 2 && text.back() == '\\') text.pop_back();
  return text;
}

std::string number_text(std::uint16_t value) { return std::to_string(static_cast<std::int16_t>(value)); }

std::uint16_t field_number(const std::string& text) {
  std::size_t position = 0;
  while (position < text.size() && text[position] == ' ') ++position;
  bool negative = false;
  if (position < text.size() && text[position] == '-') {
    negative = true;
    ++position;
  }
  // Only the value modulo 65536 matters, so the sum is kept small as it grows.
  std::uint32_t value = 0;
  for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
    value = (value * 10 + static_cast<std::uint32_t>(text[position] - '0')) & 0xFFFF;
  }
  // For "-0" the difference is 65536, which the mask brings back to 0.
  if (negative) value = (0x10000 - value) & 0xFFFF;
  return static_cast<std::uint16_t>(value);
}

std::string matrix_text(std::uint16_t zone, std::uint16_t net, std::uint16_t node) {
  if (net == 0) return "";
  return number_text(zone) + ":" + number_text(net) + "/" + number_text(node);
}

int node_field_cells(int zone_characters, int net_characters) {
  // Each + 1 is a separator: zone "2" and net "250" leave 13 - 2 - 4 = 7, cut to 5.
  const int room = kMatrixBoxCells - (zone_characters + 1) - (net_characters + 1);
  return std::clamp(room, 1, kNumberFieldCells);
}

const char* yes_no(std::uint8_t flag) { return flag ? "Yes" : "No "; }

std::string left_number(std::int16_t value, int width) {
  // The longest value, "-32768", needs seven bytes with its terminator; a width above 15 would be
  // cut to 15 characters.
  char text[16];
  std::snprintf(text, sizeof text, "%-*d", width, static_cast<int>(value));
  return text;
}
