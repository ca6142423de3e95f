// The screen layer: characters and colours in the cells of the 80x25 text
// page, the text cursor, rectangles copied to and from memory, formatted text
// and the speaker. Everything above it draws only through these operations.
// It writes the platform's video memory (platform/backend.h); nothing reaches
// the terminal until the input layer presents before it waits.
//
// Coordinates are 0-based (row, column). Callers pass colours as a foreground
// 0..15 (16..31: the same colour blinking) and a background 0..7 (only its low
// three bits count); the layer composes the attribute byte.
//
// vid_init() must run first; it also resets the layer's state, so tests call
// it after headless_install().
#pragma once

#include <cstdint>
#include <span>

// A rectangle of cells, inclusive: a button or a box that a click selects,
// a box drawn or saved.
struct ScreenRect {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  // True when the cell lies inside the rectangle.
  constexpr bool contains(int row, int column) const {
    return row >= top && row <= bottom && column >= left && column <= right;
  }
};

// One cell of the screen.
struct ScreenCell {
  int row = 0;
  int column = 0;
};

// The text cursor's shapes: hidden while a screen waits for the pointer,
// the usual underline (scan lines 6..7, 11..12 on a monochrome display), and
// the large block (1..7) of the forms where a directory, a name or an address
// is typed.
enum class CursorShape { kHidden, kUnderline, kBlock };
void vid_set_cursor(CursorShape shape);

// Attribute = background * 16 + foreground, blink in bit 7 for fg >= 16.
// vid_compose_attr(31, 1) == 0x9F, vid_compose_attr(8, 0) == 0x08.
int vid_compose_attr(int fg, int bg);

// Reads the adapter facts (mode, 80 columns, page 0) and the cursor.
void vid_init();
// Moves the cursor (layer state and hardware cursor). No range check.
void vid_goto(int row, int column);
// Reports the platform's cursor position and moves the hardware cursor there.
void vid_where(int& row, int& column);
// The mode, column count and page found by vid_init().
void vid_mode_info(int& mode, int& columns, int& page);

// One cell at the cursor; the cursor stays.
void vid_put_cell(int character, int fg, int bg);
// One cell at the cursor, then vid_advance().
void vid_put_cell_adv(int character, int fg, int bg);
// count cells from the cursor on, wrapping to the next row; the cursor stays.
// Cells that would fall past (24, 79) are dropped.
void vid_repeat_cell(int count, int character, int fg, int bg);
// As vid_repeat_cell, characters only: the cells keep their attributes.
void vid_repeat_char(int count, int character);
// Teletype output: 7 beeps, 8 backspace (no erase), 13 column 0, 10 line
// feed (scrolls on row 24), anything else written in the cell's attribute
// followed by vid_advance().
void vid_put_char(int character);
// Writes every byte of the NUL-terminated text as a glyph (control codes
// included) from the cursor on, then moves the cursor past the text without
// scrolling (past row 24 it goes to (24, 0)). Bytes past (24, 79) are dropped.
void vid_put_string(const char* text, int fg, int bg);
// printf-style formatting into a 152-byte buffer (longer results are cut to
// 151 characters), then vid_put_string. Returns 0.
int vid_printf(int fg, int bg, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Cursor one cell on; past the last column to the next row's column 0; past
// (24, 79) the screen scrolls up one row, the new row 24 blank in the
// attribute of the old row 24's first cell, and the cursor goes to (24, 0).
void vid_advance();
// Cursor one column left: 0, or -1 (and no move) in column 0.
int vid_cursor_left();

// Sets the attribute of every cell of the rectangle; characters and cursor
// unchanged. -1 unless 0 <= top <= bottom <= 24 and 0 <= left <= right <= 79.
int vid_fill_attr(int top, int left, int bottom, int right, int fg, int bg);
// Cursor shape: scan lines start..end, or invisible when hide is non-zero.
// -1 (nothing changed) when a line is outside 0..13; otherwise 0.
int vid_cursor_shape(int hide, int start_line, int end_line);
// Scrolls the rectangle up (down == 0) or down by lines rows, filling the
// uncovered rows with blanks in the composed attribute; lines == 0 clears it.
// -1 for lines < 0 or above the height, a rectangle off the screen, or a
// one-row rectangle with lines > 1.
int vid_scroll(int lines, int fg, int bg, int top, int left, int bottom, int right, int down);
// Copies the rectangle's cells, row by row, as (character, attribute) pairs
// into the buffer, which must hold rows * columns * 2 bytes. -1 in a graphics
// mode (4, 5, 6), for a rectangle off the screen or a buffer too small
// (nothing copied).
int vid_save_rect(int top, int left, int bottom, int right, std::span<std::uint8_t> buffer);
// The reverse copy, with the same checks.
int vid_restore_rect(int top, int left, int bottom, int right, std::span<const std::uint8_t> buffer);

// Reads one cell back (character code or attribute byte); 0 off the screen.
int vid_cell_char(int row, int column);
int vid_cell_attr(int row, int column);

// Puts what video memory holds on the terminal now. Everything is shown
// anyway before the program next waits for input, sleeps or sounds; a screen
// calls this when it shows a notice and then works without waiting, so that
// the notice is seen during the work rather than after it.
void vid_show_now();

// Sounds the speaker at the frequency (silent when 0) for the given number of
// 18.2 Hz clock ticks, then silences it. Presents first; the time passes
// through the platform's sleep, so a test's virtual clock jumps it.
void snd_tone(int hertz, int ticks);
// The toolkit's error beep: 500 Hz for 4 ticks.
void snd_beep();
