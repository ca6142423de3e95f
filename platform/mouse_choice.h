// Which pointer lmx uses on a terminal, and the mouse modes it asks for.
// Kept apart from the backend as a pure function of what was found, so each
// terminal's answer is tested without that terminal.
//
//   LMX_MOUSE=none                no mouse at all (the main menu takes 1 to 5)
//   LMX_MOUSE=keyboard, off, 0, no    the keyboard pointer
//   the Linux console (TERM linux...) a real mouse only when gpm runs and
//                                 lmx is on a virtual console: the console
//                                 reports presses and releases (mode 1000,
//                                 the older report form) and nothing else,
//                                 and nothing at all without gpm, although
//                                 its terminfo entry names a mouse (kmous)
//   any other terminal with kmous a real mouse: press/release, drag and
//                                 any-motion tracking (1000, 1002, 1003) with
//                                 SGR reports (1006); a terminal takes the
//                                 last of them it knows, and one without SGR
//                                 sends the older form, which is read too
//   a terminal without kmous      the keyboard pointer
// With a real mouse the keyboard pointer still answers the pointer keys in
// waits for clicks (tui/input.h), so a terminal that names a mouse but
// reports none still leaves a way to move and to leave.
#pragma once

#include <string>

#include "platform/backend.h"

struct MouseFacts {
  const char* lmx_mouse = nullptr;  // $LMX_MOUSE, or nullptr
  std::string terminal_type;        // $TERM
  bool has_kmous = false;           // the terminfo entry names a mouse
  bool gpm_running = false;         // gpm's control socket exists
  bool on_virtual_console = false;  // the terminal is /dev/ttyN or /dev/vc/N
};

struct MouseChoice {
  MouseKind kind = MouseKind::kKeyboard;
  std::string modes_on;   // sent once the terminal is taken over
  std::string modes_off;  // sent when it is given back (reverse order)
};

MouseChoice choose_mouse(const MouseFacts& facts);

// Where gpm listens; its presence tells that gpm runs.
constexpr char kGpmControlSocket[] = "/dev/gpmctl";
