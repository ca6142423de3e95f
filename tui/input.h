// Keyboard and mouse input: clicks at text cells, key codes, clicks folded
// into key codes (left = Enter 13, right = 10, middle = Escape 27), the
// pointer shown and hidden around drawing, and a stack of saved pointer
// positions.
//
// The layer drains the platform's events into one queue in arrival order
// and a mouse state of its own. It keeps the pointer position itself (a
// terminal reports motion but cannot be told to move its pointer), and it
// latches presses: a button pressed and released before the program next
// looks still counts as down once, at the cell where it went down, so a
// quick click is never lost and never moves.
//
// Order. A reader that takes both keys and clicks (in_get_key, in_poll,
// in_click_or_key) takes them in the order they came: a click before a key
// is seen before that key. ms_status, which screens poll next to their key
// reads, does not run the mouse past a key that came earlier and is still
// unread; in_peek tells which of the two comes next. The readers of one kind
// pass over the other: kb_hit and kb_read see every waiting key, ms_click
// and ms_wait_release every mouse event, and what they pass over stays for
// its own reader in its order.
//
// No busy waiting: kb_hit(), ms_click(), in_poll() and in_peek() that find
// nothing wait up to kIdleWaitMs for input before answering, so a screen's
// polling loop sleeps in the kernel. Everything presents video memory before
// it waits.
//
// Keyboard pointer (MouseKind::kKeyboard, see platform/backend.h): there is no
// mouse, so ms_present() is 1 and the pointer is a cell drawn in colours of
// its own while the pointer is shown. Which keys act on the pointer depends on
// what the screen waits for:
// - ms_click (a wait for clicks alone) takes every pointer key of the table,
//   wherever it waits; other keys stay for the keyboard in their order.
// - in_click_or_key (a wait for a click at a cell or a key) takes the table
//   except the keys the wait reads itself (own_keys), which stay keys: a
//   page keeps its page keys, a box its letters.
// - Everything else takes no pointer key: kb_hit, kb_read, in_get_key and
//   in_poll get every key unchanged, whenever it arrives, and ms_status
//   leaves keys alone. So the field editor and the pick list keep their
//   cursor keys, Space and Tab. Enter and Escape give there the codes of the
//   left and the middle button anyway; the right button's code 10 is Ctrl-J.
// With a real mouse that has not reported anything since ms_init (a terminal
// that names a mouse but never reports one), a key that moves the pointer in
// ms_click or in_click_or_key draws the keyboard pointer and hands it the
// pointer keys, which leaves a way to move and to leave. The first report of
// the mouse ends that for good (ms_has_reported): where a mouse reports, keys
// are never pointer keys, so a key typed while a screen waits for a click
// always reaches the screen.
// A button key is a click at the pointer's cell: pressed and released at once.
//   Up / Down / Left / Right     move the pointer one cell
//   Ctrl-Left / Ctrl-Right       move it 8 columns
//   PgUp / PgDn                  move it 4 rows
//   Home / End                   column 0 / column 79
//   Enter or Space               left button
//   Tab                          right button
//   Escape                       middle button
#pragma once

#include <cstdint>
#include <span>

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

// How long kb_hit(), ms_click(), in_poll() and in_peek() wait for input
// when they find none.
constexpr int kIdleWaitMs = 50;
// The double-click interval: a second press this soon after the first, at
// its cell, belongs to the same double click.
constexpr int kDoubleClickMs = 500;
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
// A latched press counts as down once and gives the position it went down
// at. Mouse input that came after a still unread key is left for later.
void ms_status(int& x, int& y, int& left, int& right, int& middle);
// The wheel notches the mouse input taken so far brought (ms_status takes
// it), and forgets them: negative turned up, positive down, 0 none.
int ms_wheel();
// Waits (without spinning) until the left, then the right, then the middle
// button is up.
void ms_wait_release();
// Sets row and column to the pointer's cell (for a latched press, the cell it
// went down at); if a button is down: waits for release and returns 1 left,
// 2 right, 3 middle (left wins over right, right over middle). 0 with no
// button, or without a mouse (row and column then unchanged).
int ms_click(int& row, int& column);
// A double click on something that opens a screen must not reach that
// screen with its second click. A screen opened by a click calls this once
// the click is taken: a later press of the same button at the cell where
// that click went down, arriving within kDoubleClickMs of it or before the
// new screen was first shown for a wait, is then dropped with its release.
// Any other press ends the watch; keys are never dropped, so keys typed ahead
// reach the next screen. Only a real mouse makes double clicks; with the
// keyboard pointer or none this does nothing.
void ms_drop_double_click();
// Saves the pointer position (ignored when the 51 entries are full).
void ms_push_pos();
// Moves the pointer back to the newest saved position and drops it (ignored
// when empty).
void ms_pop_pos();
// True once a real mouse has reported something since ms_init: the mouse
// works. Where it is false (no mouse, the keyboard pointer, or a mouse that
// says nothing) the screens take keys in place of clicks.
bool ms_has_reported();
// True while the pointer on the screen is the keyboard pointer, which the
// toolkit draws into the frame itself (with a real mouse, or with the pointer
// hidden, false).
bool ms_keyboard_pointer_shown();
// Pointer to the cell (pixel column * 8, row * 8).
void ms_goto(int row, int column);
// Pointer to the pixel position (nothing without a mouse).
void ms_set_pos(int x, int y);

// 1 when a key is waiting (not consumed), else 0. Clicks that came before
// it are not looked at: a screen that takes both asks in_peek or in_get_key.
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

// What comes next, waiting up to kIdleWaitMs when nothing has arrived: 0
// nothing, 1 a key (kb_read or in_get_key takes it), 2 mouse input
// (ms_status or ms_click takes it). For screens that read the mouse with
// ms_status next to their keys and must keep the order.
int in_peek();

// One click or one key, for screens that take a click at a cell or a key.
struct ClickOrKey {
  int button = 0;  // 0 none, 1 left, 2 right, 3 middle (as ms_click)
  int row = 0;     // the cell the button went down at
  int column = 0;
  bool has_key = false;
  int key = 0;  // as in_get_key with every character accepted
  // For a key: a real mouse had reported something when the key arrived
  // (ms_has_reported then).
  bool after_mouse_report = false;
};
// Waits (sleeping in the platform, without limit) for the oldest click or
// key, in arrival order, taking the mouse moves before it. own_keys are the
// keys the caller reads itself: with the keyboard pointer they are never
// pointer keys. A click is returned after its release.
ClickOrKey in_click_or_key(std::span<const int> own_keys);

// When the key taken last (by any reader) arrived, in the platform's
// milliseconds since midnight: keys typed in a row are told apart from keys
// typed after a pause by their arrival, not by when the program read them.
std::int64_t in_key_arrival_ms();
