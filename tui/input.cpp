#include "tui/input.h"

#include <array>
#include <deque>

#include "platform/backend.h"
#include "tui/screen.h"

namespace {

constexpr int kMaxPixelX = kScreenColumns * kPixelsPerCell - 1;
constexpr int kMaxPixelY = kScreenRows * kPixelsPerCell - 1;
constexpr int kPointerFastColumns = 8;
constexpr int kPointerFastRows = 4;

struct PixelPosition {
  int x = 0;
  int y = 0;
};

// The layer's own view of keyboard and mouse, fed by the platform's events.
struct InputState {
  MouseKind kind = MouseKind::kNone;
  bool present = false;
  int x = 0;  // pointer position in pixel units
  int y = 0;
  int held = 0;     // buttons down now (kButton... bits)
  int latched = 0;  // buttons pressed since last reported, released or not
  bool pointer_shown = false;
  std::deque<int> keys;  // key codes as in_get_key gives them
  std::array<PixelPosition, kPositionStackSize> saved{};
  int saved_top = -1;
  bool stack_active = false;
};

InputState& is() {
  static InputState the_state;
  return the_state;
}

bool keyboard_pointer() { return is().kind == MouseKind::kKeyboard; }

// The keyboard pointer is drawn at present time from these fields.
void update_pointer_overlay() {
  VideoMemory& video = video_memory();
  video.pointer_drawn = keyboard_pointer() && is().pointer_shown;
  video.pointer_row = is().y / kPixelsPerCell;
  video.pointer_column = is().x / kPixelsPerCell;
}

void move_pointer(int x, int y) {
  InputState& s = is();
  s.x = x < 0 ? 0 : (x > kMaxPixelX ? kMaxPixelX : x);
  s.y = y < 0 ? 0 : (y > kMaxPixelY ? kMaxPixelY : y);
  update_pointer_overlay();
}

// Takes one event into the layer's state. Returns true when it pressed a
// button: the caller stops there, so the press is seen where it happened
// before later motion moves the pointer on.
bool take_event(const InputEvent& event) {
  InputState& s = is();
  if (event.kind == InputKind::kKey) {
    s.keys.push_back(event.key);
    return false;
  }
  if (event.kind != InputKind::kMouse || s.kind != MouseKind::kReal) return false;
  move_pointer(event.pixel_x, event.pixel_y);
  s.held = event.buttons;
  s.latched |= event.pressed;
  return event.pressed != 0;
}

// Takes what has already arrived, up to and including the next press.
void pump() {
  InputEvent event;
  while (platform().poll_input(event, 0)) {
    if (take_event(event)) return;
  }
}

// Presents, then blocks up to timeout_ms (-1: without limit) for one event
// and takes it with whatever arrived with it. True if something came.
bool wait_for_input(int timeout_ms) {
  platform_present();
  InputEvent event;
  if (!platform().poll_input(event, timeout_ms)) return false;
  if (!take_event(event)) pump();
  return true;
}

// Keyboard pointer: turns pointer keys waiting in the key buffer into
// motion and clicks, up to and including the first button key; other keys
// stay where they are. Returns the button bit clicked, or 0.
int take_pointer_keys() {
  InputState& s = is();
  for (auto it = s.keys.begin(); it != s.keys.end();) {
    int dx = 0;
    int dy = 0;
    int button = 0;
    switch (*it) {
      case kKeyUp: dy = -1; break;
      case kKeyDown: dy = 1; break;
      case kKeyLeft: dx = -1; break;
      case kKeyRight: dx = 1; break;
      case kKeyCtrlLeft: dx = -kPointerFastColumns; break;
      case kKeyCtrlRight: dx = kPointerFastColumns; break;
      case kKeyPgUp: dy = -kPointerFastRows; break;
      case kKeyPgDn: dy = kPointerFastRows; break;
      case kKeyHome: dx = -kScreenColumns; break;
      case kKeyEnd: dx = kScreenColumns; break;
      case kKeyEnter: case kKeySpace: button = kButtonLeft; break;
      case kKeyTab: button = kButtonRight; break;
      case kKeyEscape: button = kButtonMiddle; break;
      default: ++it; continue;
    }
    it = s.keys.erase(it);
    if (button != 0) {
      s.latched |= button;
      return button;
    }
    const int column = s.x / kPixelsPerCell + dx;
    const int row = s.y / kPixelsPerCell + dy;
    move_pointer(column * kPixelsPerCell, row * kPixelsPerCell);
    platform().pointer_move(s.x, s.y);
  }
  return 0;
}

// The buttons as the driver would report them now: held or latched.
int look_at_buttons() {
  pump();
  if (keyboard_pointer()) take_pointer_keys();
  return is().held | is().latched;
}

int click_result(int buttons) {
  if (buttons & kButtonLeft) return 1;
  if (buttons & kButtonRight) return 2;
  if (buttons & kButtonMiddle) return 3;
  return 0;
}

bool in_class(int character, int character_class) {
  const bool letter = (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
  const bool digit = character >= '0' && character <= '9';
  const bool punctuation = (character >= 33 && character <= 47) || (character >= 58 && character <= 64) ||
                           (character >= 91 && character <= 96) || (character >= 123 && character <= 126);
  const bool whitespace = character == ' ' || (character >= 9 && character <= 13);
  switch (character_class) {
    case 0:
      return letter || digit || punctuation || whitespace || character == kKeyEscape;
    case 1:
      return letter || whitespace;
    case 2:
      return digit || character == ' ';
    default:
      return true;
  }
}

}  // namespace

void ms_init() {
  InputState& s = is();
  s = InputState{};
  s.kind = platform().mouse_reset();
  s.present = s.kind != MouseKind::kNone;
  // A mouse reset puts the pointer in the middle of the screen.
  s.x = (kScreenColumns / 2) * kPixelsPerCell;
  s.y = (kScreenRows / 2) * kPixelsPerCell;
  s.stack_active = true;
  platform().pointer_show(false);
  update_pointer_overlay();
}

int ms_present() { return is().present ? 1 : 0; }

void ms_show() {
  if (!is().present) return;
  is().pointer_shown = true;
  platform().pointer_show(true);
  update_pointer_overlay();
  ms_wait_release();
}

void ms_hide() {
  if (!is().present) return;
  ms_wait_release();
  is().pointer_shown = false;
  platform().pointer_show(false);
  update_pointer_overlay();
}

void ms_status(int& x, int& y, int& left, int& right, int& middle) {
  InputState& s = is();
  int buttons = 0;
  if (s.present) {
    buttons = look_at_buttons();
    s.latched = 0;  // reported now: a latched press counts once
  }
  x = s.x;
  y = s.y;
  left = (buttons & kButtonLeft) ? 1 : 0;
  right = (buttons & kButtonRight) ? 1 : 0;
  middle = (buttons & kButtonMiddle) ? 1 : 0;
}

void ms_wait_release() {
  InputState& s = is();
  if (!s.present) return;
  for (int bit : {kButtonLeft, kButtonRight, kButtonMiddle}) {
    pump();
    while (s.held & bit) wait_for_input(-1);
    s.latched &= ~bit;
  }
}

int ms_click(int& row, int& column) {
  InputState& s = is();
  if (!s.present) return 0;
  int buttons = look_at_buttons();
  // Nothing yet: sleep until input arrives (or a moment passes), so a
  // screen's click loop does not spin.
  if (buttons == 0 && wait_for_input(kIdleWaitMs)) buttons = look_at_buttons();
  row = s.y / kPixelsPerCell;
  column = s.x / kPixelsPerCell;
  const int result = click_result(buttons);
  if (result != 0) ms_wait_release();
  return result;
}

void ms_push_pos() {
  InputState& s = is();
  if (!s.present || !s.stack_active || s.saved_top >= kPositionStackSize - 1) return;
  s.saved[static_cast<std::size_t>(++s.saved_top)] = {s.x, s.y};
}

void ms_pop_pos() {
  InputState& s = is();
  if (!s.present || !s.stack_active || s.saved_top < 0) return;
  const PixelPosition position = s.saved[static_cast<std::size_t>(s.saved_top--)];
  ms_set_pos(position.x, position.y);
}

void ms_goto(int row, int column) {
  if (!is().present) return;
  ms_set_pos(column * kPixelsPerCell, row * kPixelsPerCell);
}

void ms_set_pos(int x, int y) {
  move_pointer(x, y);
  platform().pointer_move(is().x, is().y);
}

int kb_hit() {
  InputState& s = is();
  pump();
  if (s.keys.empty()) wait_for_input(kIdleWaitMs);
  return s.keys.empty() ? 0 : 1;
}

int kb_read(int& code) {
  InputState& s = is();
  pump();
  while (s.keys.empty()) wait_for_input(-1);
  const int key = s.keys.front();
  s.keys.pop_front();
  if (key < 0) {
    code = -key;
    return 1;
  }
  code = key;
  return 0;
}

int in_get_key(int character_class) {
  for (;;) {
    if (kb_hit()) {
      int code = 0;
      if (kb_read(code) == 1) return -code;
      if (code == kKeyBackspace || code == kKeyEnter) return code;
      if (in_class(code, character_class)) return code;
      snd_beep();
      return 0;
    }
    int row = 0;
    int column = 0;
    switch (ms_click(row, column)) {
      case 1:
        return kKeyEnter;
      case 2:
        return kKeyRightClick;
      case 3:
        return kKeyEscape;
      default:
        break;
    }
    // Without a mouse ms_click returns at once; block on the keyboard instead.
    if (!is().present) wait_for_input(-1);
  }
}

int in_poll(int& code) {
  if (kb_hit()) {
    const int key = in_get_key(0);
    if (key < 0) {
      code = -key;
      return 1;
    }
    code = key;
    return 0;
  }
  int row = 0;
  int column = 0;
  switch (ms_click(row, column)) {
    case 1:
      code = kKeyEnter;
      return 0;
    case 2:
      code = kKeyRightClick;
      return 0;
    case 3:
      code = kKeyEscape;
      return 0;
    default:
      return -1;
  }
}
