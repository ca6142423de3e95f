// The 16 colours of the PC's colour text modes as red, green and blue, and
// their places in the 256-colour palette of xterm-like terminals. Terminals
// with 256 colours or direct colour show these, not their own 16 colours:
// in a default xterm "white" (7) is #e5e5e5, next to which the PC's bright
// white text on light grey would be unreadable.
#pragma once

#include <cmath>
#include <cstdint>

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
};

constexpr Rgb kPcPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},  // black blue green cyan
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},  // red magenta brown grey
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},  // bright forms
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The colour of an entry 16..255 of the xterm 256-colour palette: the
// 6x6x6 cube (levels 0, 95, 135, 175, 215, 255) and the grey ramp 8..238.
constexpr Rgb xterm_256_colour(int index) {
  if (index >= 232) {
    const int level = 8 + 10 * (index - 232);
    return {level, level, level};
  }
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return {kLevels[cube / 36], kLevels[(cube / 6) % 6], kLevels[cube % 6]};
}

constexpr int colour_distance(Rgb a, Rgb b) {
  return (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
         (a.blue - b.blue) * (a.blue - b.blue);
}

// The entry 16..255 nearest to the colour. Entries 0..15 are never chosen:
// they are the terminal's own, configurable colours.
constexpr int nearest_256_colour(Rgb colour) {
  int best = 16;
  for (int index = 17; index < 256; ++index) {
    if (colour_distance(xterm_256_colour(index), colour) < colour_distance(xterm_256_colour(best), colour)) {
      best = index;
    }
  }
  return best;
}

// A colour as one number, red in the high byte: what direct-colour terminfo
// entries take as a colour parameter.
constexpr int packed_rgb(Rgb colour) { return (colour.red << 16) | (colour.green << 8) | colour.blue; }

// The 16 colours of a terminal that shows its own (the 8- and 16-colour
// terminal types), by ANSI number, the bright forms 8-15: xterm's defaults,
// the palette such terminals mostly start with (the Linux console's are the
// PC's own). Their "white" 7 is #e5e5e5, brighter than the PC's #AAAAAA.
constexpr Rgb kXtermColours[16] = {
    {0x00, 0x00, 0x00}, {0xCD, 0x00, 0x00},
    {0x00, 0xCD, 0x00}, {0xCD, 0xCD, 0x00},  // black red green yellow
    {0x00, 0x00, 0xEE}, {0xCD, 0x00, 0xCD},
    {0x00, 0xCD, 0xCD}, {0xE5, 0xE5, 0xE5},  // blue magenta cyan white
    {0x7F, 0x7F, 0x7F}, {0xFF, 0x00, 0x00},
    {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},  // bright forms
    {0x5C, 0x5C, 0xFF}, {0xFF, 0x00, 0xFF},
    {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

// The contrast ratio of two colours as WCAG defines it: (L1 + 0.05) /
// (L2 + 0.05) of their relative luminances, the lighter above; 1 for one
// colour, 21 for black and white.
inline double relative_luminance(Rgb colour) {
  auto linear = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}
inline double contrast_ratio(Rgb a, Rgb b) {
  const double la = relative_luminance(a);
  const double lb = relative_luminance(b);
  return la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
}
