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
  std::deque<InputEvent> mouse_events;  // arrived, not yet taken into the state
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

// Every change of the pointer position goes to the backend too, so that the
// headless backend can tell a test where the pointer is.
void move_pointer(int x, int y) {
  InputState& s = is();
  s.x = x < 0 ? 0 : (x > kMaxPixelX ? kMaxPixelX : x);
  s.y = y < 0 ? 0 : (y > kMaxPixelY ? kMaxPixelY : y);
  update_pointer_overlay();
  platform().pointer_move(s.x, s.y);
}

// More motion than this waiting unread (a terminal reports every move while
// the program reads only keys) is applied at once, keeping presses latched.
constexpr std::size_t kMaxQueuedMouseEvents = 1024;

void apply_mouse_event(const InputEvent& event) {
  InputState& s = is();
  move_pointer(event.pixel_x, event.pixel_y);
  s.held = event.buttons;
  s.latched |= event.pressed;
}

// Takes the platform's events into the key buffer and the mouse queue: one
// wait of up to timeout_ms (0: just a look, -1: without limit), then
// whatever else has arrived. Presents first when it may wait. True if
// anything came.
bool fetch(int timeout_ms) {
  InputState& s = is();
  if (timeout_ms != 0) platform_present();
  InputEvent event;
  bool any = false;
  while (platform().poll_input(event, any ? 0 : timeout_ms)) {
    any = true;
    if (event.kind == InputKind::kKey) {
      s.keys.push_back(event.key);
    } else if (event.kind == InputKind::kMouse && s.kind == MouseKind::kReal) {
      s.mouse_events.push_back(event);
      if (s.mouse_events.size() > kMaxQueuedMouseEvents) {
        apply_mouse_event(s.mouse_events.front());
        s.mouse_events.pop_front();
      }
    }
  }
  return any;
}

// Moves the mouse state on through the queued events, stopping after the
// first one that presses or releases a button, so each press is seen at the
// cell where it happened and a release does not run on into the next click.
// Nothing moves while a press is latched and not yet reported.
void advance_mouse() {
  InputState& s = is();
  while (s.latched == 0 && !s.mouse_events.empty()) {
    const InputEvent event = s.mouse_events.front();
    s.mouse_events.pop_front();
    const bool buttons_changed = event.pressed != 0 || event.buttons != s.held;
    apply_mouse_event(event);
    if (buttons_changed) return;
  }
}

// Keyboard pointer: turns pointer keys waiting in the key buffer into
// motion and clicks, up to and including the first button key; other keys
// stay where they are. Returns the button bit clicked, or 0.
int take_pointer_keys() {
  InputState& s = is();
  if (s.latched != 0) return 0;  // the last click has not been reported yet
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
  }
  return 0;
}

// The buttons as the driver would report them now: held or latched.
int look_at_buttons() {
  fetch(0);
  advance_mouse();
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
  s.stack_active = true;
  platform().pointer_show(false);
  move_pointer((kScreenColumns / 2) * kPixelsPerCell, (kScreenRows / 2) * kPixelsPerCell);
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
  // Waits on the buttons as the program last saw them. Events still queued
  // are later in time: they are taken one by one only while a button is
  // down, so a click queued after the release (or before the program looked
  // at all) stays for the next look.
  for (int bit : {kButtonLeft, kButtonRight, kButtonMiddle}) {
    while (s.held & bit) {
      s.latched = 0;  // presses while waiting for a release are not clicks
      if (s.mouse_events.empty()) fetch(-1);
      advance_mouse();
    }
  }
}

int ms_click(int& row, int& column) {
  InputState& s = is();
  if (!s.present) return 0;
  int buttons = look_at_buttons();
  // Nothing yet: sleep until input arrives (or a moment passes), so a
  // screen's click loop does not spin.
  if (buttons == 0 && fetch(kIdleWaitMs)) buttons = look_at_buttons();
  row = s.y / kPixelsPerCell;
  column = s.x / kPixelsPerCell;
  const int result = click_result(buttons);
  if (result != 0) {
    s.latched = 0;
    ms_wait_release();
  }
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

void ms_set_pos(int x, int y) { move_pointer(x, y); }

int kb_hit() {
  InputState& s = is();
  fetch(0);
  // Wait a moment before saying no, unless the mouse has something to tell.
  if (s.keys.empty() && s.mouse_events.empty() && s.latched == 0) fetch(kIdleWaitMs);
  return s.keys.empty() ? 0 : 1;
}

int kb_read(int& code) {
  InputState& s = is();
  fetch(0);
  while (s.keys.empty()) fetch(-1);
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
    if (!is().present) fetch(-1);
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
