#include "platform/terminal_output.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "base/cp437.h"
#include "platform/pc_palette.h"

namespace {

constexpr int kBrightWhite = 15;
constexpr int kBlack = 0;
constexpr int kLightGrey = 7;
constexpr int kBlinkBit = 0x80;

// Pens without colours: which of bold, reverse and blink are on, marked so
// that they never equal a colour pen (an attribute byte 0..255).
constexpr int kMonoPen = 0x100;
constexpr int kMonoBold = 1;
constexpr int kMonoReverse = 2;
constexpr int kMonoBlink = 4;

std::string ansi_move(int row, int column) {
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
  return text;
}

// A PC colour as a terminal of its own 8 or 16 colours shows it.
Rgb own_colour(int pc_colour) { return kXtermColours[kPcToAnsi[pc_colour & 7] + (pc_colour & 8)]; }

// The attribute a cell is shown in on 8 or 16 colours (terminal_output.h).
int readable_attr(int attr) {
  int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  if (background != kBlack && foreground == background + 8) {
    foreground = background == kLightGrey ? kBlack : kBrightWhite;
  }
  const Rgb behind = own_colour(background);
  // kept on purpose: a letter in the colour of its background is meant to
  // be unseen.
  if (foreground != background && contrast_ratio(own_colour(foreground), behind) < kLeastTextContrast) {
    int nearest = -1;
    for (int candidate = 0; candidate < 16; ++candidate) {
      if (contrast_ratio(own_colour(candidate), behind) < kLeastTextContrast) continue;
      if (nearest < 0 || colour_distance(own_colour(candidate), kPcPalette[foreground]) <
                             colour_distance(own_colour(nearest), kPcPalette[foreground])) {
        nearest = candidate;
      }
    }
    foreground = nearest;  // black or bright white always reaches it
  }
  return (attr & ~0x0F) | foreground;
}

int cell_attr(const VideoMemory& frame, int row, int column) {
  return frame.cells[static_cast<std::size_t>((row * kScreenColumns + column) * 2 + 1)];
}

int cell_char(const VideoMemory& frame, int row, int column) {
  return frame.cells[static_cast<std::size_t>((row * kScreenColumns + column) * 2)];
}

bool pointer_at(const VideoMemory& frame, int row, int column) {
  return frame.pointer_drawn && frame.pointer_row == row && frame.pointer_column == column;
}

// How light a PC colour looks (0..255 weighted by the eye's sensitivity).
int lightness(int pc_colour) {
  const Rgb colour = kPcPalette[pc_colour & 0x0F];
  return (299 * colour.red + 587 * colour.green + 114 * colour.blue) / 1000;
}

int mono_pen(int attr) {
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  int pen = kMonoPen;
  if (lightness(background) > lightness(foreground)) {
    pen |= kMonoReverse;
  } else if (foreground >= 8 && foreground != 8) {
    pen |= kMonoBold;  // dark grey is the dim form, not a bright one
  }
  if (attr & kBlinkBit) pen |= kMonoBlink;
  return pen;
}

// What the terminal is asked to show for the cell: an attribute byte, or a
// mono pen on terminals without colours.
int pen_of(const VideoMemory& frame, int row, int column, const TerminalStrings& strings) {
  const int attr = cell_attr(frame, row, column);
  const bool pointer = pointer_at(frame, row, column);
  if (strings.depth == ColourDepth::kNone) {
    const int pen = mono_pen(attr);
    return pointer ? ((pen ^ kMonoReverse) & ~kMonoBlink) : pen;
  }
  const int shown = displayed_attr(attr, strings.depth);
  return pointer ? pointer_cell_attr(shown) : shown;
}

// From a clean slate: a bright or blinking cell must not leak into the next
// one.
std::string pen_sequence(int pen, const TerminalStrings& strings) {
  std::string out = strings.reset_attributes;
  if (pen & kMonoPen) {
    if (pen & kMonoBold) out += strings.bold;
    if (pen & kMonoReverse) out += strings.reverse;
    if (pen & kMonoBlink) out += strings.blink;
    return out;
  }
  out += strings.foreground[pen & 0x0F];
  out += strings.background[(pen >> 4) & 0x07];
  if (pen & kBlinkBit) out += strings.blink;
  return out;
}

}  // namespace

TerminalStrings ansi_terminal_strings() {
  TerminalStrings strings;
  for (int colour = 0; colour < 8; ++colour) {
    strings.foreground[colour] = "\x1b[" + std::to_string(30 + kPcToAnsi[colour]) + "m";
    strings.foreground[colour + 8] = "\x1b[" + std::to_string(90 + kPcToAnsi[colour]) + "m";
    strings.background[colour] = "\x1b[" + std::to_string(40 + kPcToAnsi[colour]) + "m";
  }
  strings.reset_attributes = "\x1b[0m";
  strings.bold = "\x1b[1m";
  strings.reverse = "\x1b[7m";
  strings.blink = "\x1b[5m";
  strings.hide_cursor = "\x1b[?25l";
  strings.show_cursor = "\x1b[?25h";
  strings.underline_cursor = "\x1b[3 q";
  strings.block_cursor = "\x1b[1 q";
  strings.move_cursor = ansi_move;
  return strings;
}

int displayed_attr(int attr, ColourDepth depth) {
  if (depth != ColourDepth::k8 && depth != ColourDepth::k16) return attr;
  static const std::array<std::uint8_t, 256> shown = [] {
    std::array<std::uint8_t, 256> table{};
    for (int each = 0; each < 256; ++each)
      table[static_cast<std::size_t>(each)] = static_cast<std::uint8_t>(readable_attr(each));
    return table;
  }();
  return shown[static_cast<std::size_t>(attr & 0xFF)];
}

std::string render_frame(RenderState& state, const VideoMemory& frame, const TerminalStrings& strings) {
  std::string out;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const int character = cell_char(frame, row, column);
      const int pen = pen_of(frame, row, column, strings);
      if (state.screen_known && character == cell_char(state.shown, row, column) &&
          pen == pen_of(state.shown, row, column, strings)) {
        continue;
      }
      if (state.row != row || state.column != column) out += strings.move_cursor(row, column);
      if (pen != state.pen) {
        out += pen_sequence(pen, strings);
        state.pen = pen;
      }
      out += cp437_display_glyph(character);
      // After the last column the terminal's cursor waits to wrap: its place
      // is not known until it is moved.
      state.row = column + 1 < kScreenColumns ? row : -1;
      state.column = column + 1 < kScreenColumns ? column + 1 : -1;
    }
  }
  const int hidden = frame.cursor_hidden ? 1 : 0;
  if (!hidden && (state.row != frame.cursor_row || state.column != frame.cursor_column) &&
      frame.cursor_row >= 0 && frame.cursor_row < kScreenRows && frame.cursor_column >= 0 &&
      frame.cursor_column < kScreenColumns) {
    out += strings.move_cursor(frame.cursor_row, frame.cursor_column);
    state.row = frame.cursor_row;
    state.column = frame.cursor_column;
  }
  if (hidden != state.cursor_hidden) {
    out += hidden ? strings.hide_cursor : strings.show_cursor;
    state.cursor_hidden = hidden;
  }
  const int large = is_large_cursor(frame.cursor_start, frame.cursor_end) ? 1 : 0;
  if (!hidden && large != state.cursor_large) {
    out += large ? strings.block_cursor : strings.underline_cursor;
    state.cursor_large = large;
  }
  state.shown = frame;
  state.screen_known = true;
  return out;
}
