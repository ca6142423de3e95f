// Field editor: lets the operator type or change one text field of a form in
// place on the screen, optionally under a picture that fixes what each
// position admits, and returns the key that ended editing so the caller can
// move to the next or previous field or leave the form.
//
// The field is `maxlen` cells on one row, starting where the cursor is at the
// call. The editor writes characters only, never attributes, so the field
// keeps the colours of the form drawn under it. Keys come from in_get_key in
// class 0, so a left click arrives as Enter (13), a right click as 10 and a
// middle click as Escape (27); this holds for the keyboard pointer of the
// no-mouse mode as for a real mouse.
//
// States of one call (position p, length n of the work text, p <= n <= maxlen):
//   editing      p < maxlen: the visible cursor is on cell p.
//   full field   n == maxlen and p == maxlen: the visible cursor rests on the
//                last cell; a typed character replaces the last character and
//                only the keys that can act from there are accepted.
// Typing, Right, End and Ctrl-Right can move from editing to full field;
// Backspace, Del, Left, Home, Ctrl-Left and Escape move back.
#pragma once

#include <span>
#include <string_view>

// The work text holds at most this many characters (plus its NUL).
constexpr int kFieldMaxLength = 79;

// `start`: what the field begins with.
constexpr int kFieldKeepText = 0;    // edit the text already in the buffer
constexpr int kFieldStartEmpty = 1;  // clear the buffer at once, start empty
constexpr int kFieldRequired = 2;    // as 1, and the field may not be left empty

// `beep`, `auto_exit` and `upper`.
constexpr int kFieldSilent = 0;      // refused keys make no sound
constexpr int kFieldBeep = 1;        // refused keys sound the error beep
constexpr int kFieldNoAutoExit = 0;  // only the ending keys end editing
constexpr int kFieldAutoExit = 1;    // so does the character that fills a full field
constexpr int kFieldKeepCase = 0;    // typed letters are stored as typed
constexpr int kFieldUpper = 1;       // typed lowercase letters are stored as uppercase

// `picture_mode`.
constexpr int kPictureAnyCode = -1;  // no picture; every character code is text
constexpr int kPictureNone = 0;      // no picture; printable ASCII 32-127
constexpr int kPictureFixed = 1;     // picture; Del, Ins, inner Backspace refused
constexpr int kPictureNumeric = 2;   // picture; position 0 wants a digit or "-",
                                     // no blank may follow a non-blank at the end

// Picture characters: "9" a digit, "A" a letter, "X" printable ASCII 32-126,
// "P" as "X" but shown as "X" (hidden), anything else a literal that the
// editor shows and fills in by itself.

// Edits the field and returns the key code that ended editing (ordinary
// characters positive, extended keys as their negated scan code). Ending keys:
// Enter 13, 10, Tab 9, Shift-Tab -15, Up -72, Down -80, PgUp -73, PgDn -81,
// Ctrl-Home -119, Ctrl-End -117, and `exit_key` for a code with no other
// meaning. With `auto_exit`, the character that fills the last cell of a full
// field is returned.
//
// `buffer` is the caller's NUL-terminated text, input and output. It is
// written only when something changed (typing, deleting, inserting, Escape),
// and then receives the work text; start 1 or 2 clears it at once. Blanks
// added by Right and literals filled in from the picture do not count as a
// change. `beep` non-zero sounds the error beep on refused keys; `upper`
// non-zero stores typed lowercase letters as uppercase. `picture` is used only
// with picture_mode 1 or 2 and cuts maxlen to its length.
//
// Bad input is cut to size, never written past: maxlen is limited to 79, to
// buffer.size() - 1 and to the cells left on the cursor's row (a cursor off
// the screen gives a field of no cells, where only the ending keys act). A
// buffer text longer than maxlen is shown and edited as its first maxlen
// characters; left unchanged, the buffer keeps all of it; changed, it
// receives the edited (shorter) text. The buffer is read no further than
// maxlen characters.
//
// The cursor is left on the cell where editing ended.
int fld_edit(int maxlen, std::span<char> buffer, int start, int beep, int auto_exit, int upper, int exit_key,
             int picture_mode, std::string_view picture = {});
