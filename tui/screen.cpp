#include "tui/screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/backend.h"

namespace {

constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastColumn = kScreenColumns - 1;
constexpr int kPrintfBufferSize = 152;  // the formatted text keeps at most 151 characters
constexpr int kLastScanLine = 13;
constexpr int kBeepHertz = 500;
constexpr int kBeepTicks = 4;
constexpr int kMonochromeMode = 7;

// The layer's own record of the display, filled by vid_init.
struct ScreenState {
  int mode = 3;
  int columns = kScreenColumns;
  int page = 0;
  int cursor_row = 0;
  int cursor_column = 0;
};

ScreenState& state() {
  static ScreenState the_state;
  return the_state;
}

std::uint8_t* cell(int row, int column) {
  return &video_memory().cells[static_cast<std::size_t>((row * kScreenColumns + column) * 2)];
}

bool on_screen(int top, int left, int bottom, int right) {
  return 0 <= top && top <= bottom && bottom <= kLastRow && 0 <= left && left <= right &&
         right <= kLastColumn;
}

bool graphics_mode() {
  const int mode = video_memory().mode;
  return mode >= 4 && mode <= 6;
}

void set_cursor(int row, int column) {
  state().cursor_row = row;
  state().cursor_column = column;
  video_memory().cursor_row = row;
  video_memory().cursor_column = column;
}

// Rows 1..24 move up to 0..23; row 24 becomes blanks in the attribute its
// first cell had.
void scroll_whole_screen_up() {
  auto& cells = video_memory().cells;
  const std::uint8_t fill_attr = *(cell(kLastRow, 0) + 1);
  std::memmove(cells.data(), cells.data() + kScreenColumns * 2,
               static_cast<std::size_t>(kLastRow * kScreenColumns * 2));
  for (int column = 0; column < kScreenColumns; ++column) {
    cell(kLastRow, column)[0] = ' ';
    cell(kLastRow, column)[1] = fill_attr;
  }
}

// Linear cell index from the cursor on; false past the last cell.
bool cell_at_offset(int row, int column, int offset, int& out_row, int& out_column) {
  if (row < 0 || column < 0 || column > kLastColumn) return false;
  const long linear = static_cast<long>(row) * kScreenColumns + column + offset;
  if (linear >= static_cast<long>(kScreenRows) * kScreenColumns) return false;
  out_row = static_cast<int>(linear / kScreenColumns);
  out_column = static_cast<int>(linear % kScreenColumns);
  return true;
}

}  // namespace

void vid_set_cursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::kHidden:
      static_cast<void>(vid_cursor_shape(1, 0, 0));
      break;
    case CursorShape::kUnderline:
      if (state().mode == kMonochromeMode) {
        static_cast<void>(vid_cursor_shape(0, 11, 12));
      } else {
        static_cast<void>(vid_cursor_shape(0, 6, 7));
      }
      break;
    case CursorShape::kBlock:
      static_cast<void>(vid_cursor_shape(0, 1, 7));
      break;
  }
}

int vid_compose_attr(int fg, int bg) {
  int blink = 0;
  if (fg >= 16) {
    fg -= 16;
    blink = 0x80;
  }
  return blink | ((bg & 7) << 4) | (fg & 0x0F);
}

void vid_init() {
  ScreenState& s = state();
  s = ScreenState{};
  s.mode = video_memory().mode;
  s.cursor_row = video_memory().cursor_row;
  s.cursor_column = video_memory().cursor_column;
}

void vid_goto(int row, int column) { set_cursor(row, column); }

void vid_where(int& row, int& column) {
  row = video_memory().cursor_row;
  column = video_memory().cursor_column;
  set_cursor(row, column);
}

void vid_mode_info(int& mode, int& columns, int& page) {
  mode = state().mode;
  columns = state().columns;
  page = state().page;
}

void vid_put_cell(int character, int fg, int bg) {
  int row = 0;
  int column = 0;
  if (!cell_at_offset(state().cursor_row, state().cursor_column, 0, row, column)) return;
  cell(row, column)[0] = static_cast<std::uint8_t>(character);
  cell(row, column)[1] = static_cast<std::uint8_t>(vid_compose_attr(fg, bg));
}

void vid_put_cell_adv(int character, int fg, int bg) {
  vid_put_cell(character, fg, bg);
  vid_advance();
}

void vid_repeat_cell(int count, int character, int fg, int bg) {
  const auto attr = static_cast<std::uint8_t>(vid_compose_attr(fg, bg));
  for (int i = 0; i < count; ++i) {
    int row = 0;
    int column = 0;
    if (!cell_at_offset(state().cursor_row, state().cursor_column, i, row, column)) break;
    cell(row, column)[0] = static_cast<std::uint8_t>(character);
    cell(row, column)[1] = attr;
  }
}

void vid_repeat_char(int count, int character) {
  for (int i = 0; i < count; ++i) {
    int row = 0;
    int column = 0;
    if (!cell_at_offset(state().cursor_row, state().cursor_column, i, row, column)) break;
    cell(row, column)[0] = static_cast<std::uint8_t>(character);
  }
}

void vid_put_char(int character) {
  ScreenState& s = state();
  switch (character & 0xFF) {
    case 7:
      snd_beep();
      return;
    case 8:
      if (s.cursor_column > 0) {
        set_cursor(s.cursor_row, s.cursor_column - 1);
      } else if (s.cursor_row > 0) {
        set_cursor(s.cursor_row - 1, s.columns - 1);
      }
      return;
    case 13:
      set_cursor(s.cursor_row, 0);
      return;
    case 10:
      if (s.cursor_row < kLastRow) {
        set_cursor(s.cursor_row + 1, s.cursor_column);
      } else {
        scroll_whole_screen_up();
      }
      return;
    default: {
      int row = 0;
      int column = 0;
      if (cell_at_offset(s.cursor_row, s.cursor_column, 0, row, column)) {
        cell(row, column)[0] = static_cast<std::uint8_t>(character);
      }
      vid_advance();
    }
  }
}

void vid_put_string(const char* text, int fg, int bg) {
  ScreenState& s = state();
  const auto attr = static_cast<std::uint8_t>(vid_compose_attr(fg, bg));
  const int length = static_cast<int>(std::strlen(text));
  for (int i = 0; i < length; ++i) {
    int row = 0;
    int column = 0;
    if (!cell_at_offset(s.cursor_row, s.cursor_column, i, row, column)) break;
    cell(row, column)[0] = static_cast<std::uint8_t>(text[i]);
    cell(row, column)[1] = attr;
  }
  const int total = s.cursor_column + length;
  int row = s.cursor_row + total / s.columns;
  int column = total % s.columns;
  if (row > kLastRow) {
    row = kLastRow;
    column = 0;
  }
  set_cursor(row, column);
}

int vid_printf(int fg, int bg, const char* format, ...) {
  // The formatter always stops at the buffer's end, so a long result is cut
  // instead of running past it.
  char buffer[kPrintfBufferSize];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  vid_put_string(buffer, fg, bg);
  return 0;
}

void vid_advance() {
  ScreenState& s = state();
  if (s.cursor_column + 1 <= s.columns - 1) {
    set_cursor(s.cursor_row, s.cursor_column + 1);
  } else if (s.cursor_row < kLastRow) {
    set_cursor(s.cursor_row + 1, 0);
  } else {
    scroll_whole_screen_up();
    set_cursor(kLastRow, 0);
  }
}

int vid_cursor_left() {
  if (state().cursor_column <= 0) return -1;
  set_cursor(state().cursor_row, state().cursor_column - 1);
  return 0;
}

int vid_fill_attr(int top, int left, int bottom, int right, int fg, int bg) {
  if (!on_screen(top, left, bottom, right)) return -1;
  const auto attr = static_cast<std::uint8_t>(vid_compose_attr(fg, bg));
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) cell(row, column)[1] = attr;
  }
  return 0;
}

int vid_cursor_shape(int hide, int start_line, int end_line) {
  if (start_line < 0 || start_line > kLastScanLine || end_line < 0 || end_line > kLastScanLine) return -1;
  VideoMemory& video = video_memory();
  video.cursor_hidden = hide != 0;
  if (!hide) {
    video.cursor_start = start_line;
    video.cursor_end = end_line;
  }
  return 0;
}

int vid_scroll(int lines, int fg, int bg, int top, int left, int bottom, int right, int down) {
  if (!on_screen(top, left, bottom, right)) return -1;
  const int height = bottom - top + 1;
  if (lines < 0 || lines > height || (height == 1 && lines > 1)) return -1;
  const int width = right - left + 1;
  const auto attr = static_cast<std::uint8_t>(vid_compose_attr(fg, bg));
  const int shift = lines == 0 ? height : lines;
  const auto row_bytes = static_cast<std::size_t>(width * 2);
  if (down == 0) {
    for (int row = top; row + shift <= bottom; ++row)
      std::memmove(cell(row, left), cell(row + shift, left), row_bytes);
    for (int row = bottom - shift + 1; row <= bottom; ++row) {
      for (int column = left; column <= right; ++column) {
        cell(row, column)[0] = ' ';
        cell(row, column)[1] = attr;
      }
    }
  } else {
    for (int row = bottom; row - shift >= top; --row)
      std::memmove(cell(row, left), cell(row - shift, left), row_bytes);
    for (int row = top; row < top + shift; ++row) {
      for (int column = left; column <= right; ++column) {
        cell(row, column)[0] = ' ';
        cell(row, column)[1] = attr;
      }
    }
  }
  return 0;
}

int vid_save_rect(int top, int left, int bottom, int right, std::span<std::uint8_t> buffer) {
  if (graphics_mode() || !on_screen(top, left, bottom, right)) return -1;
  const auto row_bytes = static_cast<std::size_t>((right - left + 1) * 2);
  if (buffer.size() < row_bytes * static_cast<std::size_t>(bottom - top + 1)) return -1;
  std::uint8_t* out = buffer.data();
  for (int row = top; row <= bottom; ++row, out += row_bytes) std::memcpy(out, cell(row, left), row_bytes);
  return 0;
}

int vid_restore_rect(int top, int left, int bottom, int right, std::span<const std::uint8_t> buffer) {
  if (graphics_mode() || !on_screen(top, left, bottom, right)) return -1;
  const auto row_bytes = static_cast<std::size_t>((right - left + 1) * 2);
  if (buffer.size() < row_bytes * static_cast<std::size_t>(bottom - top + 1)) return -1;
  const std::uint8_t* in = buffer.data();
  for (int row = top; row <= bottom; ++row, in += row_bytes) std::memcpy(cell(row, left), in, row_bytes);
  return 0;
}

int vid_cell_char(int row, int column) {
  if (!on_screen(row, column, row, column)) return 0;
  return cell(row, column)[0];
}

int vid_cell_attr(int row, int column) {
  if (!on_screen(row, column, row, column)) return 0;
  return cell(row, column)[1];
}

void vid_show_now() { platform_present(); }

void snd_tone(int hertz, int ticks) {
  platform_present();
  if (hertz > 0) platform().tone(hertz);
  platform_sleep_ms(platform_ticks_to_ms(ticks));
  if (hertz > 0) platform().tone(0);
}

void snd_beep() { snd_tone(kBeepHertz, kBeepTicks); }
