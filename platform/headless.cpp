/*
 * Plays the machine for tests: keys, mouse events and pauses are queued in a script, and
 * headless_poll() hands the events to the program one by one. Time is virtual and moves only when
 * the program sleeps or waits, or when a test advances it. When the script is empty a wait first
 * asks the idle hook for more input, then lets time pass, and aborts at the idle limit.
 * headless_install() clears all of this state, so it must come before a test's settings and
 * pushes.
 */
#include "platform/headless.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

constexpr std::int64_t kNoonMs = 12LL * 3600 * 1000;
// A wait without limit on an empty script lets virtual time pass in steps
// of this much, giving the idle hook a chance at each.
constexpr std::int64_t kUnlimitedWaitStepMs = 100;

// One script entry: a key, a mouse event, or a pause of virtual time.
struct ScriptEntry {
  enum class Kind { kKey, kMouse, kPause } kind = Kind::kKey;
  InputEvent event;
  std::int64_t pause_left_ms = 0;
};

struct HeadlessState {
  std::deque<ScriptEntry> script;
  MouseKind mouse = MouseKind::kReal;
  std::int64_t now_ms = 0;
  std::int64_t idle_ms = 0;  // virtual time waited with an empty script
  // Ten virtual minutes, or 6,000 unlimited waits of 100 ms; a delivered event sets the idle count
  // back to zero.
  std::int64_t idle_limit_ms = 10LL * 60 * 1000;
  std::function<bool()> idle_hook;
  // Buttons held and pointer position as the script leaves them, so that
  // each pushed event carries the full button state.
  int script_buttons = 0;
  int script_x = 0;
  int script_y = 0;
  VideoMemory presented;
  int frame_count = 0;
  bool pointer_shown = false;
  int pointer_x = 0;
  int pointer_y = 0;
  std::vector<HeadlessTone> tones;
};

HeadlessState& state() {
  static HeadlessState the_state;
  return the_state;
}

[[noreturn]] void script_exhausted() {
  std::fprintf(stderr,
               "headless: the program waits for input but the script is empty "
               "(virtual time %lld ms); push the keys or clicks that end the screen\n",
               static_cast<long long>(state().now_ms));
  std::abort();
}

void headless_present(const VideoMemory& frame) {
  state().presented = frame;
  ++state().frame_count;
}

// Waiting with nothing scripted: give the idle hook its chance, otherwise let
// virtual time pass and give up once the idle limit is reached.
bool wait_on_empty_script(std::int64_t timeout_ms) {
  HeadlessState& s = state();
  if (timeout_ms == 0) return false;  // a mere look, not a wait
  // The hook has to push something as well as return true. If the script is still empty
  // afterwards, time passes as usual, so a hook that pushes nothing runs into the idle limit
  // instead of looping without end.
  if (s.idle_hook && s.idle_hook() && !s.script.empty()) return true;
  // Even a wait without limit comes back with false after one step of 100 ms, so the caller has to
  // poll again.
  const std::int64_t step = timeout_ms < 0 ? kUnlimitedWaitStepMs : timeout_ms;
  s.now_ms += step;
  s.idle_ms += step;
  if (s.idle_ms >= s.idle_limit_ms) script_exhausted();
  return false;
}

bool headless_poll(InputEvent& event, int timeout_ms) {
  HeadlessState& s = state();
  std::int64_t budget = timeout_ms;  // negative: no limit
  for (;;) {
    if (s.script.empty()) {
      if (!wait_on_empty_script(budget)) return false;
      continue;
    }
    ScriptEntry& front = s.script.front();
    if (front.kind == ScriptEntry::Kind::kPause) {
      if (budget == 0) return false;
      std::int64_t step = front.pause_left_ms;
      // With a pause of 250 ms and polls of 100 ms, two polls time out and leave 50 ms. The third
      // spends those, and its remaining 50 ms go to the next entry.
      if (budget > 0 && budget < step) step = budget;
      s.now_ms += step;
      front.pause_left_ms -= step;
      // Noted before pop_front(), which destroys the entry that front refers to.
      const bool pause_over = front.pause_left_ms <= 0;
      if (pause_over) s.script.pop_front();
      if (budget > 0) {
        budget -= step;
        // When the pause ends exactly with the budget the loop goes on, and an event queued behind
        // it is still delivered in this poll.
        if (budget == 0 && !pause_over) return false;
      }
      continue;
    }
    event = front.event;
    s.script.pop_front();
    s.idle_ms = 0;
    return true;
  }
}

std::int64_t headless_milliseconds() { return kNoonMs + state().now_ms; }
// Sleeping moves the clock but does not use up a scripted pause; only waits for input do that.
void headless_sleep(int milliseconds) { state().now_ms += milliseconds; }
void headless_tone(int hertz) { state().tones.push_back({hertz, state().now_ms}); }
MouseKind headless_mouse_reset() { return state().mouse; }
void headless_pointer_show(bool shown) { state().pointer_shown = shown; }
void headless_pointer_move(int pixel_x, int pixel_y) {
  state().pointer_x = pixel_x;
  state().pointer_y = pixel_y;
}

// Takes the full button state after the event and remembers it for the next push. Moves and wheel
// turns queued between a press and its release therefore still show the button held, which makes a
// drag.
void push_mouse(int pixel_x, int pixel_y, int buttons, int pressed, int wheel = 0) {
  HeadlessState& s = state();
  ScriptEntry entry;
  entry.kind = ScriptEntry::Kind::kMouse;
  entry.event.kind = InputKind::kMouse;
  entry.event.pixel_x = pixel_x;
  entry.event.pixel_y = pixel_y;
  entry.event.buttons = buttons;
  entry.event.pressed = pressed;
  entry.event.wheel = wheel;
  s.script.push_back(entry);
  s.script_x = pixel_x;
  s.script_y = pixel_y;
  s.script_buttons = buttons;
}

// Button numbers 1, 2 and 3 become the bits 1, 2 and 4; another number gives 0, so its press or
// release changes no button.
int button_bit(int button) {
  switch (button) {
    case 1:
      return kButtonLeft;
    case 2:
      return kButtonRight;
    case 3:
      return kButtonMiddle;
    default:
      return 0;
  }
}

// A cell takes two bytes, character first: (3, 18) is (3 * 80 + 18) * 2 = 516. Outside the page
// the result is -1, which the cell readers pass on.
int cell_offset(int row, int column) {
  if (row < 0 || row >= kScreenRows || column < 0 || column >= kScreenColumns) return -1;
  return (row * kScreenColumns + column) * 2;
}

}  // namespace

void headless_install() {
  HeadlessState& s = state();
  s = HeadlessState{};
  VideoMemory& video = video_memory();
  video = VideoMemory{};
  for (int i = 0; i < kVideoBytes; i += 2) {
    video.cells[i] = ' ';
    video.cells[i + 1] = 0x07;
  }
  PlatformBackend backend;
  backend.name = "headless";
  backend.present = headless_present;
  backend.poll_input = headless_poll;
  backend.milliseconds = headless_milliseconds;
  backend.sleep_ms = headless_sleep;
  backend.tone = headless_tone;
  backend.mouse_reset = headless_mouse_reset;
  backend.pointer_show = headless_pointer_show;
  backend.pointer_move = headless_pointer_move;
  platform_install(backend);
}

void headless_set_mouse(MouseKind kind) { state().mouse = kind; }
void headless_set_mode(int mode) { video_memory().mode = mode; }

void headless_push_key(int code) {
  ScriptEntry entry;
  entry.kind = ScriptEntry::Kind::kKey;
  entry.event.kind = InputKind::kKey;
  entry.event.key = code;
  state().script.push_back(entry);
}

void headless_push_text(std::string_view text) {
  // Goes through unsigned char, because a negative code would mean an extended key.
  for (char c : text) headless_push_key(static_cast<unsigned char>(c));
}

void headless_push_move(int row, int column) {
  headless_push_move_pixels(column * kPixelsPerCell, row * kPixelsPerCell);
}

void headless_push_move_pixels(int pixel_x, int pixel_y) {
  push_mouse(pixel_x, pixel_y, state().script_buttons, 0);
}

void headless_push_press(int row, int column, int button) {
  const int bit = button_bit(button);
  push_mouse(column * kPixelsPerCell, row * kPixelsPerCell, state().script_buttons | bit, bit);
}

void headless_push_release(int row, int column, int button) {
  const int bit = button_bit(button);
  push_mouse(column * kPixelsPerCell, row * kPixelsPerCell, state().script_buttons & ~bit, 0);
}

void headless_push_click(int row, int column, int button) {
  headless_push_move(row, column);
  headless_push_press(row, column, button);
  headless_push_release(row, column, button);
}

void headless_push_wheel(int row, int column, int notches) {
  push_mouse(column * kPixelsPerCell, row * kPixelsPerCell, state().script_buttons, 0, notches);
}

void headless_push_pause(int milliseconds) {
  ScriptEntry entry;
  entry.kind = ScriptEntry::Kind::kPause;
  entry.pause_left_ms = milliseconds;
  state().script.push_back(entry);
}

// Counts entries, not actions: an unread click is three, and a pause that is partly spent is still
// one.
int headless_pending() { return static_cast<int>(state().script.size()); }

void headless_set_idle_hook(std::function<bool()> hook) { state().idle_hook = std::move(hook); }
void headless_set_idle_limit_ms(std::int64_t milliseconds) { state().idle_limit_ms = milliseconds; }

int headless_cell_char(int row, int column) {
  const int offset = cell_offset(row, column);
  return offset < 0 ? -1 : video_memory().cells[offset];
}

int headless_cell_attr(int row, int column) {
  const int offset = cell_offset(row, column);
  return offset < 0 ? -1 : video_memory().cells[offset + 1];
}

std::string headless_row_text(int row) {
  std::string text;
  for (int column = 0; column < kScreenColumns; ++column) {
    text.push_back(static_cast<char>(headless_cell_char(row, column)));
  }
  return text;
}

int headless_cursor_row() { return video_memory().cursor_row; }
int headless_cursor_column() { return video_memory().cursor_column; }
bool headless_cursor_visible() { return !video_memory().cursor_hidden; }

// Reads the copy kept by headless_present(), so it can differ from cells written since. The
// keyboard pointer's colours are worked in here, because they are not in the copied cells.
int headless_presented_attr(int row, int column) {
  const int offset = cell_offset(row, column);
  if (offset < 0) return -1;
  const VideoMemory& frame = state().presented;
  int attr = frame.cells[offset + 1];
  if (frame.pointer_drawn && frame.pointer_row == row && frame.pointer_column == column)
    attr = pointer_cell_attr(attr);
  return attr;
}

int headless_frame_count() { return state().frame_count; }

bool headless_pointer_shown() { return state().pointer_shown; }
int headless_pointer_row() { return state().pointer_y / kPixelsPerCell; }
int headless_pointer_column() { return state().pointer_x / kPixelsPerCell; }

std::int64_t headless_now_ms() { return state().now_ms; }
void headless_advance_ms(std::int64_t milliseconds) { state().now_ms += milliseconds; }

const std::vector<HeadlessTone>& headless_tones() { return state().tones; }
