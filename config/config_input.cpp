#include "config/config_input.h"

#include "tui/input.h"

namespace {

ScreenInput mouse_input() {
  ScreenInput input;
  input.button = ms_click(input.row, input.column);
  return input;
}

ScreenInput key_input() {
  ScreenInput input;
  input.has_key = true;
  input.key_kind = kb_read(input.key_code);
  return input;
}

}  // namespace

bool keyboard_pointer_shown() { return ms_keyboard_pointer_shown(); }

ScreenInput next_screen_input() {
  if (!keyboard_pointer_shown()) {
    if (kb_hit()) return key_input();
    return mouse_input();
  }
  // The toolkit's wait for a click or a key moves the keyboard pointer and
  // clicks with it, and leaves the page keys (PgUp, PgDn) keys.
  const ClickOrKey next = in_click_or_key();
  ScreenInput input;
  input.button = next.button;
  input.row = next.row;
  input.column = next.column;
  input.has_key = next.has_key;
  input.key_kind = next.key < 0 ? 1 : 0;
  input.key_code = next.key < 0 ? -next.key : next.key;
  return input;
}
