#include "tui/input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <span>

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

// A platform event as the layer queues it: with the time it was taken from
// the platform and how often the screen had been shown for a wait by then.
struct QueuedEvent : InputEvent {
  std::int64_t arrived_ms = 0;
  std::uint64_t shown_before = 0;
  bool after_mouse_report = false;  // a real mouse had reported when it arrived
};

// The press of the last click that opened a screen, while a second press of
// a double click may still come (see ms_drop_double_click).
struct DoubleClickGuard {
  bool armed = false;
  int button = 0;  // kButton... bit
  int row = 0;
  int column = 0;
  std::int64_t pressed_ms = 0;
  std::uint64_t shown = 0;  // InputState::shown when armed
};

// The layer's own view of keyboard and mouse, fed by the platform's events.
struct InputState {
  MouseKind kind = MouseKind::kNone;
  bool present = false;
  int x = 0;  // pointer position in pixel units
  int y = 0;
  int held = 0;              // buttons down now (kButton... bits)
  int latched = 0;           // buttons pressed since last reported, released or not
  PixelPosition pressed_at;  // where the first unreported press went down
  // The newest press the mouse put down, for ms_drop_double_click.
  int last_press_button = 0;
  PixelPosition last_press_at;
  std::int64_t last_press_ms = 0;
  DoubleClickGuard double_click;
  int ignored = 0;  // buttons whose press was dropped, until they are up again
  // How often the screen was presented before a wait for input: input taken
  // while it still has the value it had when a screen was opened came before
  // that screen was shown.
  std::uint64_t shown = 0;
  bool pointer_shown = false;
  // Keys and mouse events that have arrived and are not yet taken, in the
  // order they arrived. Keys are stored with their in_get_key code.
  std::deque<QueuedEvent> pending;
  int queued_buttons = 0;         // buttons held after the newest queued mouse event
  bool newest_is_motion = false;  // the newest queued entry is motion alone
  int wheel = 0;                  // wheel notches taken from the mouse and not yet asked for
  // Real mouse only: the keyboard pointer stands in for a mouse that has
  // said nothing (see keys_take_pointer_of_a_silent_mouse).
  bool keys_drive_pointer = false;
  // A real mouse has sent something since ms_init: it works.
  bool mouse_reported = false;
  // When the key taken last arrived (the platform's milliseconds), and
  // whether a real mouse had reported by then.
  std::int64_t last_key_ms = 0;
  bool last_key_after_mouse_report = false;
  std::array<PixelPosition, kPositionStackSize> saved{};
  int saved_top = -1;
  bool stack_active = false;
};

InputState& state() {
  static InputState the_state;
  return the_state;
}

bool keyboard_pointer() { return state().kind == MouseKind::kKeyboard || state().keys_drive_pointer; }
bool real_mouse() { return state().kind == MouseKind::kReal; }

bool is_key(const InputEvent& event) { return event.kind == InputKind::kKey; }

// The keyboard pointer is drawn at present time from these fields.
void update_pointer_overlay() {
  VideoMemory& video = video_memory();
  video.pointer_drawn = keyboard_pointer() && state().pointer_shown;
  video.pointer_row = state().y / kPixelsPerCell;
  video.pointer_column = state().x / kPixelsPerCell;
}

// Every change of the pointer position goes to the backend too, so that the
// headless backend can tell a test where the pointer is.
void move_pointer(int x, int y) {
  InputState& s = state();
  s.x = x < 0 ? 0 : (x > kMaxPixelX ? kMaxPixelX : x);
  s.y = y < 0 ? 0 : (y > kMaxPixelY ? kMaxPixelY : y);
  update_pointer_overlay();
  platform().pointer_move(s.x, s.y);
}

void latch(int buttons) {
  InputState& s = state();
  if (buttons == 0) return;
  if (s.latched == 0) s.pressed_at = {s.x, s.y};
  s.latched |= buttons;
}

// The buttons an event puts down: those it reports pressed, and any it
// shows held that were up before (a report of the press may be missing).
int presses_of(const InputEvent& event, int held_before) {
  return event.pressed | (event.buttons & ~held_before);
}

std::int64_t milliseconds_between(std::int64_t earlier, std::int64_t later) {
  constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;  // the clock starts again at midnight
  return ((later - earlier) % kDayMs + kDayMs) % kDayMs;
}

// The buttons of this event's presses that are the second press of a double
// click on what opened the screen: the same button at the same cell, soon
// after the first press or before the screen was shown.
int second_presses(const QueuedEvent& event, int pressed) {
  const DoubleClickGuard& guard = state().double_click;
  if (!guard.armed || (pressed & guard.button) == 0) return 0;
  if (event.pixel_y / kPixelsPerCell != guard.row || event.pixel_x / kPixelsPerCell != guard.column) return 0;
  const bool soon = milliseconds_between(guard.pressed_ms, event.arrived_ms) <= kDoubleClickMs;
  const bool before_shown = event.shown_before <= guard.shown;
  return soon || before_shown ? guard.button : 0;
}

void apply_mouse_event(const InputEvent& event) {
  InputState& s = state();
  const int pressed = presses_of(event, s.held);
  s.keys_drive_pointer = false;  // the mouse speaks: its pointer again
  move_pointer(event.pixel_x, event.pixel_y);
  s.held = event.buttons;
  s.wheel += event.wheel;
  latch(pressed);
}

// Takes one queued mouse event. The second press of a double click is taken
// out of it, and so is its button for as long as it stays down, so the rest
// of the layer never sees that press; any other press is noted as the newest.
void take_mouse_event(const QueuedEvent& event) {
  InputState& s = state();
  const int pressed = presses_of(event, s.held | s.ignored);
  const int dropped = second_presses(event, pressed);
  s.ignored = (s.ignored | dropped) & event.buttons;
  const int kept = pressed & ~dropped;
  if (kept != 0) {
    // Any other press ends the double click: what follows is meant.
    s.double_click.armed = false;
    s.last_press_button = kept;
    s.last_press_at = {event.pixel_x, event.pixel_y};
    s.last_press_ms = event.arrived_ms;
  }
  InputEvent seen = event;
  seen.buttons &= ~s.ignored;
  seen.pressed &= ~(dropped | s.ignored);
  apply_mouse_event(seen);
}

// Queues one platform event. Motion that only follows other motion is
// merged into it: the newer position is all that counts, and a terminal
// reports every move while a screen may be reading only keys.
void queue_event(const InputEvent& platform_event) {
  InputState& s = state();
  QueuedEvent event;
  static_cast<InputEvent&>(event) = platform_event;
  event.arrived_ms = platform().milliseconds();
  event.shown_before = s.shown;
  event.after_mouse_report = s.mouse_reported;
  if (event.kind == InputKind::kKey) {
    s.pending.push_back(event);
    s.newest_is_motion = false;
    return;
  }
  if (event.kind != InputKind::kMouse || !real_mouse()) return;  // no mouse to feed
  s.mouse_reported = true;
  const bool motion_only = event.pressed == 0 && event.buttons == s.queued_buttons && event.wheel == 0;
  if (motion_only && s.newest_is_motion && !s.pending.empty() && s.pending.back().kind == InputKind::kMouse) {
    s.pending.back().pixel_x = event.pixel_x;
    s.pending.back().pixel_y = event.pixel_y;
    return;
  }
  s.pending.push_back(event);
  s.queued_buttons = event.buttons;
  s.newest_is_motion = motion_only;
}

// Takes the platform's events into the pending queue: one wait of up to
// timeout_ms (0: just a look, -1: without limit), then whatever else has
// arrived. Presents first when it may wait. True if anything came.
bool fetch(int timeout_ms) {
  InputEvent event;
  bool any = false;
  if (timeout_ms != 0) {
    // What is already there came before the screen is shown now.
    while (platform().poll_input(event, 0)) {
      any = true;
      queue_event(event);
    }
    platform_present();
    ++state().shown;
  }
  while (platform().poll_input(event, any ? 0 : timeout_ms)) {
    any = true;
    queue_event(event);
  }
  return any;
}

// Moves the mouse state on through queued mouse events, stopping after the
// first one that puts a button down, so each press is seen at the cell where
// it happened. Nothing moves while a press is latched and not yet reported.
// stop_at_keys: for readers that take keys too, the mouse is not moved past
// a key that arrived earlier and is still unread, so such a reader sees
// clicks and keys in the order they came. Readers of the mouse alone pass
// over keys and leave them for the keyboard.
void advance_mouse(bool stop_at_keys) {
  InputState& s = state();
  auto it = s.pending.begin();
  while (s.latched == 0 && it != s.pending.end()) {
    if (is_key(*it)) {
      if (stop_at_keys) return;
      ++it;
      continue;
    }
    const QueuedEvent event = *it;
    it = s.pending.erase(it);
    take_mouse_event(event);
  }
}

// Takes the oldest queued mouse event, passing over keys. False when there
// is none.
bool advance_mouse_one() {
  InputState& s = state();
  for (auto it = s.pending.begin(); it != s.pending.end(); ++it) {
    if (is_key(*it)) continue;
    const QueuedEvent event = *it;
    s.pending.erase(it);
    take_mouse_event(event);
    return true;
  }
  return false;
}

bool any_mouse_queued() {
  for (const InputEvent& event : state().pending) {
    if (!is_key(event)) return true;
  }
  return false;
}

bool any_key_queued() {
  for (const InputEvent& event : state().pending) {
    if (is_key(event)) return true;
  }
  return false;
}

bool key_is_next() { return !state().pending.empty() && is_key(state().pending.front()); }

// Takes the oldest key, passing over mouse events (they stay for the mouse).
int take_key() {
  InputState& s = state();
  for (auto it = s.pending.begin(); it != s.pending.end(); ++it) {
    if (!is_key(*it)) continue;
    const int key = it->key;
    s.last_key_ms = it->arrived_ms;
    s.last_key_after_mouse_report = it->after_mouse_report;
    s.pending.erase(it);
    return key;
  }
  return 0;
}

// Keyboard pointer: what a key does to the pointer.
struct PointerKey {
  int dx = 0;      // columns
  int dy = 0;      // rows
  int button = 0;  // kButton... bit
  bool is_pointer_key = false;
};

// page_keys_move: PgUp and PgDn move the pointer (in ms_click); in a wait
// that takes keys too (in_click_or_key) they stay keys.
PointerKey pointer_key(int key, bool page_keys_move) {
  PointerKey p;
  p.is_pointer_key = true;
  switch (key) {
    case kKeyUp:
      p.dy = -1;
      break;
    case kKeyDown:
      p.dy = 1;
      break;
    case kKeyLeft:
      p.dx = -1;
      break;
    case kKeyRight:
      p.dx = 1;
      break;
    case kKeyCtrlLeft:
      p.dx = -kPointerFastColumns;
      break;
    case kKeyCtrlRight:
      p.dx = kPointerFastColumns;
      break;
    case kKeyPgUp:
      p.dy = -kPointerFastRows;
      p.is_pointer_key = page_keys_move;
      break;
    case kKeyPgDn:
      p.dy = kPointerFastRows;
      p.is_pointer_key = page_keys_move;
      break;
    case kKeyHome:
      p.dx = -kScreenColumns;
      break;
    case kKeyEnd:
      p.dx = kScreenColumns;
      break;
    case kKeyEnter:
    case kKeySpace:
      p.button = kButtonLeft;
      break;
    case kKeyTab:
      p.button = kButtonRight;
      break;
    case kKeyEscape:
      p.button = kButtonMiddle;
      break;
    default:
      p.is_pointer_key = false;
      break;
  }
  return p;
}

bool is_own_key(int key, std::span<const int> own_keys) {
  return std::find(own_keys.begin(), own_keys.end(), key) != own_keys.end();
}

// A terminal may name a mouse that never reports (its mouse turned off, a
// console without gpm): with a real mouse that has not reported anything
// since ms_init, a key that moves the pointer (and that the wait does not
// read itself) hands the pointer to the keys (from then on the button keys
// click too). The first mouse report hands it back for good: a mouse that
// has reported works, and keys are then never pointer keys, so a key typed
// while a screen waits for a click always reaches the screen. Button keys
// alone never take it: Enter or Escape typed at such a screen stays a key.
void keys_take_pointer_of_a_silent_mouse(bool keys_may_take_it, std::span<const int> own_keys) {
  InputState& s = state();
  if (!real_mouse()) return;
  bool keys_drive = s.keys_drive_pointer && !s.mouse_reported;
  if (!keys_drive && keys_may_take_it && !s.mouse_reported) {
    for (const QueuedEvent& event : s.pending) {
      if (!is_key(event) || is_own_key(event.key, own_keys)) continue;
      const PointerKey p = pointer_key(event.key, true);
      if (p.is_pointer_key && p.button == 0) keys_drive = true;
    }
  }
  if (keys_drive == s.keys_drive_pointer) return;
  s.keys_drive_pointer = keys_drive;
  update_pointer_overlay();
}

// Applies a pointer key: moves the pointer or latches its click at the
// pointer's cell.
void apply_pointer_key(const PointerKey& p) {
  InputState& s = state();
  if (p.button != 0) {
    latch(p.button);
    return;
  }
  move_pointer((s.x / kPixelsPerCell + p.dx) * kPixelsPerCell,
               (s.y / kPixelsPerCell + p.dy) * kPixelsPerCell);
}

// Keyboard pointer in ms_click: turns waiting pointer keys into motion and
// clicks, up to and including the first button key; other keys stay where
// they are for the keyboard.
void take_pointer_keys() {
  InputState& s = state();
  for (auto it = s.pending.begin(); s.latched == 0 && it != s.pending.end();) {
    const PointerKey p = is_key(*it) ? pointer_key(it->key, true) : PointerKey{};
    if (!p.is_pointer_key) {
      ++it;
      continue;
    }
    it = s.pending.erase(it);
    apply_pointer_key(p);
  }
}

int click_result(int buttons) {
  if (buttons & kButtonLeft) return 1;
  if (buttons & kButtonRight) return 2;
  if (buttons & kButtonMiddle) return 3;
  return 0;
}

int click_key(int result) {
  switch (result) {
    case 1:
      return kKeyEnter;
    case 2:
      return kKeyRightClick;
    case 3:
      return kKeyEscape;
    default:
      return 0;
  }
}

// Reports the buttons found down (latched presses first, at the cell they
// went down at) and waits for their release. 0 when none is down.
int report_click(int& row, int& column) {
  InputState& s = state();
  const bool latched = s.latched != 0;
  const int result = click_result(s.held | s.latched);
  const PixelPosition at = latched ? s.pressed_at : PixelPosition{s.x, s.y};
  row = at.y / kPixelsPerCell;
  column = at.x / kPixelsPerCell;
  if (result != 0) {
    s.latched = 0;
    ms_wait_release();
  }
  return result;
}

// The mouse step of a reader that takes keys too (in_get_key, in_poll,
// in_click_or_key): a click that came before the oldest unread key, or a
// button still down when no key waits. 0 when there is none.
int mouse_step_before_keys(int& row, int& column) {
  InputState& s = state();
  if (!s.present || !real_mouse()) return 0;
  advance_mouse(true);
  if (s.latched == 0 && (s.held == 0 || key_is_next())) return 0;
  return report_click(row, column);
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

// A key as in_get_key delivers it after the class check.
int filtered_key(int key, int character_class) {
  if (key < 0 || key == kKeyBackspace || key == kKeyEnter) return key;
  if (in_class(key, character_class)) return key;
  snd_beep();
  return 0;
}

}  // namespace

void ms_init() {
  InputState& s = state();
  s = InputState{};
  s.kind = platform().mouse_reset();
  s.present = s.kind != MouseKind::kNone;
  // A mouse reset puts the pointer in the middle of the screen.
  s.stack_active = true;
  platform().pointer_show(false);
  move_pointer((kScreenColumns / 2) * kPixelsPerCell, (kScreenRows / 2) * kPixelsPerCell);
}

int ms_present() { return state().present ? 1 : 0; }

void ms_show() {
  if (!state().present) return;
  state().pointer_shown = true;
  platform().pointer_show(true);
  update_pointer_overlay();
  ms_wait_release();
}

void ms_hide() {
  if (!state().present) return;
  ms_wait_release();
  state().pointer_shown = false;
  platform().pointer_show(false);
  update_pointer_overlay();
}

void ms_status(int& x, int& y, int& left, int& right, int& middle) {
  InputState& s = state();
  int buttons = 0;
  if (s.present) {
    fetch(0);
    if (real_mouse()) advance_mouse(true);
    buttons = s.held | s.latched;
  }
  const PixelPosition at = s.latched != 0 ? s.pressed_at : PixelPosition{s.x, s.y};
  s.latched = 0;  // reported now: a latched press counts once
  x = at.x;
  y = at.y;
  left = (buttons & kButtonLeft) ? 1 : 0;
  right = (buttons & kButtonRight) ? 1 : 0;
  middle = (buttons & kButtonMiddle) ? 1 : 0;
}

void ms_wait_release() {
  InputState& s = state();
  if (!s.present) return;
  // Waits on the buttons as the program last saw them. Events still queued
  // are later in time: they are taken one at a time only while a button is
  // down, so a click queued after the release (or before the program looked
  // at all) stays for the next look.
  for (int bit : {kButtonLeft, kButtonRight, kButtonMiddle}) {
    while (s.held & bit) {
      s.latched = 0;  // presses while waiting for a release are not clicks
      if (!advance_mouse_one()) fetch(-1);
    }
  }
}

int ms_click(int& row, int& column) {
  InputState& s = state();
  if (!s.present) return 0;
  // A wait for clicks alone: mouse events are taken past unread keys, and
  // with the keyboard pointer every pointer key is one.
  auto look = [&s] {
    fetch(0);
    keys_take_pointer_of_a_silent_mouse(true, {});
    if (keyboard_pointer()) {
      take_pointer_keys();
    } else {
      advance_mouse(false);
    }
    return s.held | s.latched;
  };
  // Nothing yet: sleep until input arrives (or a moment passes), so a
  // screen's click loop does not spin.
  if (look() == 0 && fetch(kIdleWaitMs)) look();
  return report_click(row, column);
}

void ms_drop_double_click() {
  InputState& s = state();
  if (!real_mouse() || s.last_press_button == 0) return;
  s.double_click.armed = true;
  s.double_click.button = s.last_press_button & -s.last_press_button;  // the lowest: left before right
  s.double_click.row = s.last_press_at.y / kPixelsPerCell;
  s.double_click.column = s.last_press_at.x / kPixelsPerCell;
  s.double_click.pressed_ms = s.last_press_ms;
  s.double_click.shown = s.shown;
}

void ms_push_pos() {
  InputState& s = state();
  if (!s.present || !s.stack_active || s.saved_top >= kPositionStackSize - 1) return;
  s.saved[static_cast<std::size_t>(++s.saved_top)] = {s.x, s.y};
}

void ms_pop_pos() {
  InputState& s = state();
  if (!s.present || !s.stack_active || s.saved_top < 0) return;
  const PixelPosition position = s.saved[static_cast<std::size_t>(s.saved_top--)];
  ms_set_pos(position.x, position.y);
}

// The overlay flag is kept in step with the pointer by update_pointer_overlay.
bool ms_keyboard_pointer_shown() { return video_memory().pointer_drawn; }

void ms_goto(int row, int column) {
  if (!state().present) return;
  ms_set_pos(column * kPixelsPerCell, row * kPixelsPerCell);
}

void ms_set_pos(int x, int y) {
  if (!state().present) return;  // without a mouse every pointer operation does nothing
  move_pointer(x, y);
}

int ms_wheel() {
  InputState& s = state();
  const int notches = s.wheel;
  s.wheel = 0;
  return notches;
}

int kb_hit() {
  InputState& s = state();
  fetch(0);
  // Wait a moment before saying no, unless the mouse has something to tell.
  if (!any_key_queued() && !any_mouse_queued() && s.latched == 0) fetch(kIdleWaitMs);
  return any_key_queued() ? 1 : 0;
}

int kb_read(int& code) {
  fetch(0);
  while (!any_key_queued()) fetch(-1);
  const int key = take_key();
  if (key < 0) {
    code = -key;
    return 1;
  }
  code = key;
  return 0;
}

int in_peek() {
  InputState& s = state();
  fetch(0);
  if (s.latched != 0) return 2;
  if (s.pending.empty()) fetch(kIdleWaitMs);
  if (s.pending.empty()) return 0;
  return key_is_next() ? 1 : 2;
}

int in_get_key(int character_class) {
  InputState& s = state();
  for (;;) {
    fetch(0);
    int row = 0;
    int column = 0;
    const int click = mouse_step_before_keys(row, column);
    if (click != 0) return click_key(click);
    if (key_is_next()) return filtered_key(take_key(), character_class);
    // Nothing to take: sleep until input arrives. Mouse events that are
    // not clicks were taken above, so this never spins on them.
    if (s.pending.empty()) fetch(kIdleWaitMs);
  }
}

int in_poll(int& code) {
  InputState& s = state();
  for (int look = 0; look < 2; ++look) {
    fetch(0);
    int row = 0;
    int column = 0;
    const int click = mouse_step_before_keys(row, column);
    if (click != 0) {
      code = click_key(click);
      return 0;
    }
    if (key_is_next()) {
      const int key = filtered_key(take_key(), 0);
      code = key < 0 ? -key : key;
      return key < 0 ? 1 : 0;
    }
    // One short wait before saying nothing, so a polling loop sleeps.
    if (look == 0 && s.pending.empty()) fetch(kIdleWaitMs);
  }
  return -1;
}

ClickOrKey in_click_or_key(std::span<const int> own_keys) {
  InputState& s = state();
  ClickOrKey result;
  for (;;) {
    fetch(0);
    keys_take_pointer_of_a_silent_mouse(true, own_keys);
    if (!keyboard_pointer()) {
      result.button = mouse_step_before_keys(result.row, result.column);
      if (result.button != 0) return result;
      if (key_is_next()) {
        result.has_key = true;
        result.key = take_key();
        result.after_mouse_report = s.last_key_after_mouse_report;
        return result;
      }
    } else if (key_is_next()) {
      // Keyboard pointer: pointer keys move it or click with it, one at a
      // time, so every move is shown before the next key is looked at.
      const int key = take_key();
      const PointerKey p = is_own_key(key, own_keys) ? PointerKey{} : pointer_key(key, true);
      if (!p.is_pointer_key) {
        result.has_key = true;
        result.key = key;
        result.after_mouse_report = s.last_key_after_mouse_report;
        return result;
      }
      apply_pointer_key(p);
      if (s.latched != 0) {
        result.button = report_click(result.row, result.column);
        return result;
      }
      continue;
    } else {
      // Mouse input while the keys drive the pointer hands it back: taken
      // on the next round.
      advance_mouse(true);
    }
    // Nothing to take (mouse input that is no click was taken above): sleep
    // in the platform until input arrives.
    if (s.pending.empty()) fetch(-1);
  }
}

bool ms_has_reported() { return state().mouse_reported; }

std::int64_t in_key_arrival_ms() { return state().last_key_ms; }
