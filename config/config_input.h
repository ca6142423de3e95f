// One look for a click or a key, for the configuration screens that take both
// (the two pages and the directory warning).
//
// With a real mouse (or none) a waiting key is read first, else the mouse is
// sampled. With the keyboard pointer of the no-mouse mode the toolkit's wait
// for a click or a key (in_click_or_key) is used, which takes the pointer's
// keys for the pointer:
//   Up/Down/Left/Right one cell, Ctrl-Left/Ctrl-Right 8 columns, Home/End
//   column 0/79, Enter or Space left button, Tab right button, Escape middle
//   button;
// PgDn and PgUp stay keys there, so they turn the page in that mode too.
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
