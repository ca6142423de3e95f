#include "tui/toolkit.h"

#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {
constexpr int kShadowBelowRight = 1;
constexpr int kShadowFg = 8;  // dark grey
constexpr int kShadowBg = 0;  // black
}  // namespace

void toolkit_start() {
  vid_init();
  win_init();
  ms_init();
  win_set_shadow(kShadowBelowRight, kShadowFg, kShadowBg);
}
