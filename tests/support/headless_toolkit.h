// Screen tests start a fresh headless platform and the toolkit the way lmx
// starts it: video, windows (with shadows), then the mouse.
#pragma once

#include "platform/backend.h"
#include "platform/headless.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

inline void start_headless_toolkit(MouseKind mouse = MouseKind::kReal) {
  headless_install();
  headless_set_mouse(mouse);
  vid_init();
  win_init();
  ms_init();
  win_set_shadow(1, 8, 0);
}
