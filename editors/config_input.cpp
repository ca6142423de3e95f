#include "editors/config_input.h"

#include <algorithm>

#include "platform/backend.h"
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

// A pointer key read as a key (keyboard pointer only): applied to the
// pointer as the toolkit would have done. False for any other key.
bool apply_pointer_key(const ScreenInput& key, ScreenInput* result) {
  int rows = 0, columns = 0, button = 0;
  const int code = key.key_kind == 1 ? -key.key_code : key.key_code;
  switch (code) {
    case kKeyUp: rows = -1; break;
    case kKeyDown: rows = 1; break;
    case kKeyLeft: columns = -1; break;
    case kKeyRight: columns = 1; break;
    case kKeyCtrlLeft: columns = -8; break;
    case kKeyCtrlRight: columns = 8; break;
    case kKeyPgUp: rows = -4; break;
    case kKeyPgDn: rows = 4; break;
    case kKeyHome: columns = -kScreenColumns; break;
    case kKeyEnd: columns = kScreenColumns; break;
    case kKeyEnter:
    case kKeySpace: button = 1; break;
    case kKeyTab: button = 2; break;
    case kKeyEscape: button = 3; break;
    default: return false;
  }
  // The pointer's cell as the toolkit last drew it. ms_status would tell it
  // too, but it would first take the pointer keys queued behind this one and
  // so apply them out of order.
  const int row = video_memory().pointer_row;
  const int column = video_memory().pointer_column;
  *result = ScreenInput{};
  if (button != 0) {
    result->button = button;
    result->row = row;
    result->column = column;
    return true;
  }
  ms_goto(std::clamp(row + rows, 0, kScreenRows - 1), std::clamp(column + columns, 0, kScreenColumns - 1));
  return true;
}

}  // namespace

bool keyboard_pointer_shown() { return video_memory().pointer_drawn; }

ScreenInput next_screen_input() {
  if (!keyboard_pointer_shown()) {
    if (kb_hit()) return key_input();
    return mouse_input();
  }
  const ScreenInput click = mouse_input();
  if (click.button != 0 || !kb_hit()) return click;
  const ScreenInput key = key_input();
  ScreenInput result;
  return apply_pointer_key(key, &result) ? result : key;
}
