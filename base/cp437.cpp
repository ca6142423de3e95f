/*
 * Turns a code into its UTF-8 glyph and back through one table of 256 strings, built on the first
 * lookup. The text glyph is the plain table entry, and the display glyph is the same entry with
 * blanks for 0 and 255. The reverse lookup cuts one UTF-8 character off the text and compares it
 * with the entries, so both directions agree by construction.
 */
#include "base/cp437.h"

#include <array>
#include <string>

namespace {

// Codes 0..31 and 127..255 in order; 32..126 are ASCII. Code 0 and 255 are
// the file stand-ins here; display maps them to a space.
constexpr const char* kLowGlyphs[32] = {"\u2400", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                        "♂",      "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                        "▬",      "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};

constexpr const char* kHighGlyphs[129] = {
    "⌂", "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì",     "Ä", "Å", "É", "æ",
    "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á",     "í", "ó", "ú", "ñ",
    "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»", "░", "▒", "▓", "│",     "┤", "╡", "╢", "╖",
    "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴", "┬", "├", "─", "┼", "╞",     "╟", "╚", "╔", "╩",
    "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘",     "┌", "█", "▄", "▌",
    "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞",     "φ", "ε", "∩", "≡",
    "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u237D"};

struct Tables {
  std::array<std::string, 256> text;
};

const Tables& tables() {
  // Built once, on first use, and not changed afterwards: the views the lookups return point into
  // these strings, so callers may keep them.
  static const Tables built = [] {
    Tables t;
    for (int code = 0; code < 256; ++code) {
      if (code < 32) {
        t.text[code] = kLowGlyphs[code];
      } else if (code < 127) {
        t.text[code] = std::string(1, static_cast<char>(code));
      } else {
        // The high table starts at 127, so code 130 reads index 3, "é".
        t.text[code] = kHighGlyphs[code - 127];
      }
    }
    return t;
  }();
  return built;
}

}  // namespace

// The mask keeps the index in the table for any int: a negative -38, a sign-extended 0xDA, becomes
// 218, "┌".
std::string_view cp437_text_glyph(int code) { return tables().text[static_cast<std::size_t>(code & 0xFF)]; }

std::string_view cp437_display_glyph(int code) {
  // Masked before the comparison, so that 256 or -1 also shows blank.
  code &= 0xFF;
  if (code == 0 || code == 255) return " ";
  return cp437_text_glyph(code);
}

int cp437_from_text_glyph(std::string_view text, std::size_t& length) {
  length = 0;
  if (text.empty()) return -1;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t bytes = 1;
  // The lead byte alone gives the length: "é" starts with 0xC3 and takes 2 bytes. A stray
  // continuation byte stays at length 1 and matches no entry.
  if (lead >= 0xF0) {
    bytes = 4;
  } else if (lead >= 0xE0) {
    bytes = 3;
  } else if (lead >= 0xC0) {
    bytes = 2;
  }
  // A character cut off by the end of the text is no glyph.
  if (bytes > text.size()) return -1;
  const std::string_view glyph = text.substr(0, bytes);
  // A linear search is fast enough: images are compiled once at build time.
  for (int code = 0; code < 256; ++code) {
    if (tables().text[static_cast<std::size_t>(code)] == glyph) {
      length = bytes;
      return code;
    }
  }
  return -1;
}
