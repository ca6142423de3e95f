#include "platform/terminal_output.h"

#include <cstdio>

#include "platform/cp437.h"

namespace {

std::string ansi_move(int row, int column) {
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
  return text;
}

// The attribute the cell is seen in, with the keyboard pointer drawn in.
int shown_attr(const VideoMemory& frame, int row, int column) {
  const int attr = frame.cells[static_cast<std::size_t>((row * kScreenColumns + column) * 2 + 1)];
  if (frame.pointer_drawn && frame.pointer_row == row && frame.pointer_column == column) {
    return pointer_cell_attr(attr);
  }
  return attr;
}

int shown_char(const VideoMemory& frame, int row, int column) {
  return frame.cells[static_cast<std::size_t>((row * kScreenColumns + column) * 2)];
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
  strings.blink = "\x1b[5m";
  strings.hide_cursor = "\x1b[?25l";
  strings.show_cursor = "\x1b[?25h";
  strings.underline_cursor = "\x1b[3 q";
  strings.block_cursor = "\x1b[1 q";
  strings.move_cursor = ansi_move;
  return strings;
}

std::string render_frame(RenderState& state, const VideoMemory& frame, const TerminalStrings& strings) {
  std::string out;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const int character = shown_char(frame, row, column);
      const int attr = shown_attr(frame, row, column);
      if (state.screen_known && character == shown_char(state.shown, row, column) &&
          attr == shown_attr(state.shown, row, column)) {
        continue;
      }
      if (state.row != row || state.column != column) out += strings.move_cursor(row, column);
      if (attr != state.attr) {
        // From a clean slate: a bright or blinking cell must not leak into
        // the next one.
        out += strings.reset_attributes;
        out += strings.foreground[attr & 0x0F];
        out += strings.background[(attr >> 4) & 0x07];
        if (attr & 0x80) out += strings.blink;
        state.attr = attr;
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
