// The headless backend: the platform without a terminal, for tests. It keeps
// video memory in process, hands out a scripted queue of keys, mouse moves,
// presses and releases, runs a virtual clock that jumps forward instantly
// whenever the program sleeps or waits for input, and records every tone.
//
// A test of a screen:
//   headless_install();                      // fresh platform, mouse present
//   toolkit_start();                         // the toolkit, as lmx starts it
//   headless_push_click(5, 30);              // left click at row 5, column 30
//   headless_push_key(27);                   // then Escape
//   run_the_screen();
//   EXPECT_EQ(headless_cell_char(1, 23), 'L');
//   EXPECT_EQ(headless_cell_attr(1, 23), 0x5F);
//   EXPECT_EQ(headless_row_text(1).substr(23, 8), "Larkmesh");
//
// Cells are read from video memory, which is what the next present would
// show; headless_presented_attr() reads the last presented frame instead
// (where the keyboard pointer shows in its own colours, pointer_cell_attr).
//
// When the program waits for input and the script is empty, the idle hook
// (if any) is called; it may inspect the screen and push more input. If it
// pushes nothing, virtual time passes (a wait without limit passes it in
// steps of 100 ms, calling the hook again at each); when there is no hook,
// or the program keeps waiting for more than the idle limit of virtual time,
// the script is exhausted: the backend prints a message and aborts, so a
// test that forgot a key fails at once instead of hanging.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

// Installs a fresh headless backend: blank screen (spaces in attribute 07h),
// cursor at (0, 0), empty script, a real mouse (ms_init then puts the pointer
// in the middle, at row 12, column 40), the clock at 12:00:00.00, no tones
// recorded.
//
// Script entries reach the program when it looks at its input: a key
// pushed before a screen starts is read by the screen's first key read, a
// click pushed before ms_show() is taken by the first ms_click() after it.
void headless_install();

// What the next ms_init() finds (default kReal).
void headless_set_mouse(MouseKind kind);
// The video mode vid_init() finds (default 3).
void headless_set_mode(int mode);

// Script entries, taken in order.
// A key code as in_get_key delivers it: 1..255, or a negated scan code
// (kKeyUp = -72 ...); -3 is Ctrl-C.
void headless_push_key(int code);
// Every byte of the text as an ordinary key.
void headless_push_text(std::string_view text);
// Pointer moves to the cell (position column * 8, row * 8), buttons unchanged.
void headless_push_move(int row, int column);
// Same at a pixel position.
void headless_push_move_pixels(int pixel_x, int pixel_y);
// Button 1 left, 2 right, 3 middle (the numbers ms_click returns).
void headless_push_press(int row, int column, int button);
void headless_push_release(int row, int column, int button);
// Move, press and release: one click.
void headless_push_click(int row, int column, int button = 1);
// The wheel turned with the pointer at the cell: notches < 0 up, > 0 down.
void headless_push_wheel(int row, int column, int notches);
// Nothing arrives until this much virtual time has passed.
void headless_push_pause(int milliseconds);
// How many script entries are still waiting.
int headless_pending();

// Called with an empty script while the program waits; return true after
// pushing more input. Pass an empty function to remove it.
void headless_set_idle_hook(std::function<bool()> hook);
// Virtual idle time after which an empty script counts as exhausted
// (default 10 minutes).
void headless_set_idle_limit_ms(std::int64_t milliseconds);

// Video memory: character code and attribute at a cell; the row's 80
// characters as raw code page 437 bytes; the hardware cursor.
int headless_cell_char(int row, int column);
int headless_cell_attr(int row, int column);
std::string headless_row_text(int row);
int headless_cursor_row();
int headless_cursor_column();
bool headless_cursor_visible();
// The attribute of a cell in the last presented frame (keyboard pointer
// included) and the number of presents that handed over a changed frame.
int headless_presented_attr(int row, int column);
int headless_frame_count();

// The pointer as the input layer has it (after the mouse events it has
// taken and its own moves): shown or not and its cell.
bool headless_pointer_shown();
int headless_pointer_row();
int headless_pointer_column();

// The virtual clock.
std::int64_t headless_now_ms();
void headless_advance_ms(std::int64_t milliseconds);

// Every tone started, in order: frequency (0 = silence) and the virtual time
// it started at.
struct HeadlessTone {
  int hertz = 0;
  std::int64_t at_ms = 0;
};
const std::vector<HeadlessTone>& headless_tones();
