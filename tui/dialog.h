// One way for every box and page of the program to wait for the operator's
// choice of a button, and the few things that go with it: boxes that are
// shown, answered and closed again, a notice shown while the program works,
// the pressed look of a button with its pause, the alarm tune of the error
// boxes, and the screens' pause while another program holds the records.
// A screen describes its buttons as a table (where each lies, which keys
// stand for it) and acts on the answer; the wait owns the rest:
//
// Clicks. A left click inside a button's rectangle chooses it; a right
// click anywhere chooses the wait's right button; other clicks do nothing.
// A button chosen by a click counts a double click once: the second press
// at the same cell within kDoubleClickMs is dropped (ms_drop_double_click),
// so it reaches neither the screen the button opens nor what lies under a
// box that closes. Repeatable buttons (a tag, a switch) leave it to count.
//
// Keys. A button's `key` chooses it in every mode (the page keys PgDn and
// PgUp, the warning's I and C). Where no mouse reports (ms_has_reported()
// false: no mouse, the keyboard pointer, or a mouse that says nothing) keys
// stand in for the clicks as well: Enter chooses the wait's enter button,
// Escape its escape button, and a button's `letter` the button; letters
// are compared without regard to case. With the keyboard pointer, Enter,
// Space, Tab and Escape are its buttons (tui/input.h): Enter clicks where
// the pointer is, which the wait first puts on the enter button, and the
// middle button (Escape) chooses the escape button. The keys a wait reads
// are never keyboard-pointer moves. Keys that choose nothing are ignored.
// Input is taken in the order it came, and what follows the choice stays for
// the next screen.
//
// Presentation. While it waits the text cursor is hidden and the pointer is
// shown (first put at the wait's pointer cell, if it has one); on return
// the pointer is hidden again. The wait sleeps in the platform until input
// arrives: it never spins.
#pragma once

#include <cstdint>
#include <span>

#include "tui/screen.h"
#include "tui/window.h"

constexpr int kNoButton = -1;
// How long a pressed button shows before the dialog goes on, in hundredths
// of a second.
constexpr int kPressPauseHundredths = 21;

// One place of a box or page that a click chooses.
struct DialogButton {
  ScreenRect rect{};  // a left click inside chooses it
  // Where no mouse reports, this key chooses it (a letter in either case, a
  // digit); 0 for none.
  int letter = 0;
  // In every mode this key chooses it (a letter in either case, or an
  // extended key such as kKeyPgDn); 0 for none.
  int key = 0;
  // A second click at once counts again (a tag, a switch).
  bool repeatable = false;
};

struct ButtonWait {
  std::span<const DialogButton> buttons{};
  int enter = kNoButton;   // Enter, where no mouse reports
  int escape = kNoButton;  // Escape (the keyboard pointer's middle button), where no mouse reports
  int right = kNoButton;   // the right button, in every mode
  // Where the pointer is put before the wait, or nowhere.
  bool place_pointer = false;
  ScreenCell pointer{};
};

struct ButtonChoice {
  int button = kNoButton;  // an index into ButtonWait::buttons
  // The cell a left click chose it at; for a key or the right button, the
  // button's top-left cell.
  int row = 0;
  int column = 0;
};

// Waits until a button is chosen, as the header says.
ButtonChoice dlg_wait(const ButtonWait& wait);

// A box over whatever is on the screen: shows the image with its top-left
// cell at `at`, plays the alarm tune when asked, waits for a button, closes
// the box and puts the pointer back where it was. Returns the button chosen.
int dlg_box(const StoredImage& image, ScreenCell at, const ButtonWait& wait, bool alarm = false);

// The error boxes' four-note alarm: 247 Hz for 8 ticks, 494 for 6, 370 for
// 3, 247 for 4.
void dlg_alarm_tune();

// A notice (img_stand_by and the like) shown while the program works without
// waiting for input: it is put on the terminal at once rather than at the
// next wait, after the work. The pointer stays hidden meanwhile.
WindowHandle dlg_notice_open(const StoredImage& notice, ScreenCell at);
void dlg_notice_close(WindowHandle notice);
template <typename Work>
void dlg_while_working(const StoredImage& notice, ScreenCell at, Work work) {
  WindowHandle window = dlg_notice_open(notice, at);
  work();
  dlg_notice_close(window);
}

// Shows a raised button of a dialog of background bg pressed, at once: its
// top line without the right corner and its whole left side black, its
// bottom line without the left corner and its whole right side in the light
// form of bg, the label row inside cyan, all on bg. The pause of
// kPressPauseHundredths begins; dlg_finish_pause sleeps what is left of it
// (nothing when the work done meanwhile took longer).
struct ButtonPause {
  std::uint32_t started_hundredths = 0;
};
ButtonPause dlg_press_button(const ScreenRect& button, int bg);
void dlg_finish_pause(const ButtonPause& pause);

// The screens' pause: shows what is drawn, then sleeps. Input typed
// meanwhile waits for the next read. Screens hand it to what waits for
// another program (records_lock's retries), so that they need nothing of the
// platform.
void dlg_pause_ms(int milliseconds);
