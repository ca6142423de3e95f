// One look for a click or a key, for the configuration screens that take both
// (the two pages and the directory warning).
//
// With a real mouse (or none) a waiting key is read first, else the mouse is
// sampled. With the keyboard pointer of the no-mouse mode the pointer's keys
// must reach the pointer and not the key read, so the mouse is sampled first;
// a pointer key that arrives while the key read waits is still applied to the
// pointer here (moved, or clicked at the pointer's cell) rather than lost:
//   Up/Down/Left/Right one cell, Ctrl-Left/Ctrl-Right 8 columns, PgUp/PgDn
//   4 rows, Home/End column 0/79, Enter or Space left button, Tab right
//   button, Escape middle button.
// So in that mode PgDn and PgUp move the pointer; the page buttons are
// clicked instead.
#pragma once

struct ScreenInput {
  int button = 0;  // 0 none, 1 left, 2 right, 3 middle (as ms_click)
  int row = 0;     // the pointer's cell for a button
  int column = 0;
  bool has_key = false;  // a key that is not a pointer key
  int key_kind = 0;      // as kb_read: 0 ordinary character, 1 extended key
  int key_code = 0;
};

// Never blocks for long: at most the toolkit's short idle waits.
ScreenInput next_screen_input();

// True while the shown pointer is the keyboard pointer (the toolkit draws
// that pointer into the frame only in this mode).
bool keyboard_pointer_shown();
