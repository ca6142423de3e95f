// Screen tests start a fresh headless platform and the toolkit the way lmx
// starts it: video, windows (with shadows), then the mouse.
#pragma once

#include "platform/backend.h"
#include "platform/headless.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

// An operator looks at a screen before acting on it. Scripted sessions let
// this much virtual time pass before each step pushes its input, so a click
// of one step never counts as the second click of a double click made in the
// step before (tui/input.h, ms_drop_double_click).
constexpr int kOperatorPauseMs = 2 * kDoubleClickMs;
inline void operator_looks_at_the_screen() { headless_advance_ms(kOperatorPauseMs); }

inline void start_headless_toolkit(MouseKind mouse = MouseKind::kReal) {
  headless_install();
  headless_set_mouse(mouse);
  vid_init();
  win_init();
  ms_init();
  win_set_shadow(1, 8, 0);
}
