// Keyboard and mouse input: clicks at text cells, key codes, clicks folded
// into key codes (left = Enter 13, right = 10, middle = Escape 27), the
// pointer shown and hidden around drawing, and a stack of saved pointer
// positions.
//
// The layer drains the platform's events into a key buffer and a mouse state
// of its own. It keeps the pointer position itself (a terminal reports motion
// but cannot be told to move its pointer), and it latches presses: a button
// pressed and released before the program next looks still counts as down
// once, so a quick click is never lost.
//
// No busy waiting: kb_hit() and ms_click() that find nothing wait up to
// kIdleWaitMs for input before answering, so a screen's polling loop sleeps
// in the kernel. Everything presents video memory before it waits.
//
// Keyboard pointer (MouseKind::kKeyboard, see platform/backend.h): there is no
// mouse, so ms_present() is 1 and the pointer is a cell drawn with its
// colours exchanged while the pointer is shown. Only the operations that
// look at the mouse (ms_click and ms_status, and so in_poll's and
// in_get_key's mouse step when no key is waiting) take these keys; key reads
// (kb_hit, kb_read, in_get_key, in_poll with a key waiting) get every key
// unchanged, so the field editor and the pick list keep their cursor keys.
// A button key is a click: pressed and released at once.
//   Up / Down / Left / Right     move the pointer one cell
//   Ctrl-Left / Ctrl-Right       move it 8 columns
//   PgUp / PgDn                  move it 4 rows
//   Home / End                   column 0 / column 79
//   Enter or Space               left button
//   Tab                          right button
//   Escape                       middle button
// Other keys stay in the key buffer in their order.
#pragma once

// Key codes as in_get_key delivers them.
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyRightClick = 10;  // a right click in in_get_key / in_poll
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyCtrlC = -3;  // Ctrl-C, Ctrl-Break and Ctrl-2: a key, never a signal
constexpr int kKeyShiftTab = -15;
constexpr int kKeyF1 = -59;  // F1..F10 are -59..-68
constexpr int kKeyF2 = -60;
constexpr int kKeyF3 = -61;
constexpr int kKeyF4 = -62;
constexpr int kKeyF5 = -63;
constexpr int kKeyF6 = -64;
constexpr int kKeyF7 = -65;
constexpr int kKeyF8 = -66;
constexpr int kKeyF9 = -67;
constexpr int kKeyF10 = -68;
constexpr int kKeyHome = -71;
constexpr int kKeyUp = -72;
constexpr int kKeyPgUp = -73;
constexpr int kKeyLeft = -75;
constexpr int kKeyRight = -77;
constexpr int kKeyEnd = -79;
constexpr int kKeyDown = -80;
constexpr int kKeyPgDn = -81;
constexpr int kKeyIns = -82;
constexpr int kKeyDel = -83;
constexpr int kKeyCtrlLeft = -115;
constexpr int kKeyCtrlRight = -116;
constexpr int kKeyCtrlEnd = -117;
constexpr int kKeyCtrlHome = -119;

// How long kb_hit() and ms_click() wait for input when they find none.
constexpr int kIdleWaitMs = 50;
// Entries of the saved-position stack.
constexpr int kPositionStackSize = 51;

// Resets the mouse (through the platform), sets ms_present(), hides the
// pointer, empties the key buffer, and empties and activates the
// saved-position stack. Call after vid_init(); tests call it after
// headless_install().
void ms_init();
// 1 when ms_init found a mouse (or the keyboard pointer), else 0. While 0
// every ms_ operation does nothing and reports no button.
int ms_present();
// Shows the pointer, then ms_wait_release().
void ms_show();
// ms_wait_release(), then hides the pointer.
void ms_hide();
// Pointer position in pixel units (8 per cell) and each button, 0 or 1.
// A latched press counts as down once.
void ms_status(int& x, int& y, int& left, int& right, int& middle);
// Waits (without spinning) until the left, then the right, then the middle
// button is up.
void ms_wait_release();
// Sets row and column to the pointer's cell; if a button is down: waits for
// release and returns 1 left, 2 right, 3 middle (left wins over right, right
// over middle). 0 with no button, or without a mouse (row and column then
// unchanged).
int ms_click(int& row, int& column);
// Saves the pointer position (ignored when the 51 entries are full).
void ms_push_pos();
// Moves the pointer back to the newest saved position and drops it (ignored
// when empty).
void ms_pop_pos();
// Pointer to the cell (pixel column * 8, row * 8).
void ms_goto(int row, int column);
// Pointer to the pixel position.
void ms_set_pos(int x, int y);

// 1 when a key is waiting (not consumed), else 0.
int kb_hit();
// Waits for a key and consumes it: 0 and the character for an ordinary key,
// 1 and the scan code for an extended key (Ctrl-C: 1 and 3).
int kb_read(int& code);
// Waits for a key or a button: extended keys as -scan code, 8 and 13 as they
// are, other characters checked against the class (0: letters, digits,
// punctuation, whitespace and Escape; 1: letters and whitespace; 2: digits and
// space; other: everything), a refused one beeping and giving 0; left click
// 13, right 10, middle 27.
int in_get_key(int character_class);
// One look without waiting for a key: -1 nothing; 0 and an ordinary code
// (0 when refused by class 0; 13 / 10 / 27 for a button); 1 and a scan code.
int in_poll(int& code);
