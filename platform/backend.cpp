/*
 * Keeps the program's one video memory and the installed backend, and passes calls on to that
 * backend. A null backend stands in until platform_install() runs, so the calls have somewhere to
 * go from the start. Code writes cells into video_memory(), and platform_present() compares them
 * with a copy of the last frame, so only a first, changed or invalidated frame goes out. Ticks and
 * hundredths are both worked out from the backend's milliseconds.
 */
#include "platform/backend.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "base/thread_sleep.h"

namespace {

// Until a backend is installed the platform shows nothing and reads nothing,
// but its waits still sleep, so a missing install cannot become a spin.
void null_present(const VideoMemory&) {}
bool null_poll(InputEvent&, int timeout_ms) {
  if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
  return false;
}
std::int64_t null_milliseconds() { return 0; }
void null_sleep(int milliseconds) { thread_sleep_ms(milliseconds); }
void null_tone(int) {}
MouseKind null_mouse_reset() { return MouseKind::kNone; }
void null_pointer_show(bool) {}
void null_pointer_move(int, int) {}

PlatformBackend null_backend() {
  PlatformBackend backend;
  backend.name = "none";
  backend.present = null_present;
  backend.poll_input = null_poll;
  backend.milliseconds = null_milliseconds;
  backend.sleep_ms = null_sleep;
  backend.tone = null_tone;
  backend.mouse_reset = null_mouse_reset;
  backend.pointer_show = null_pointer_show;
  backend.pointer_move = null_pointer_move;
  return backend;
}

struct PlatformState {
  PlatformBackend backend = null_backend();
  VideoMemory video;
  VideoMemory last_presented;
  bool presented_once = false;
  std::uint64_t present_count = 0;
};

PlatformState& state() {
  static PlatformState the_state;
  return the_state;
}

bool same_frame(const VideoMemory& a, const VideoMemory& b) {
  return a.cells == b.cells && a.mode == b.mode && a.cursor_row == b.cursor_row &&
         a.cursor_column == b.cursor_column && a.cursor_hidden == b.cursor_hidden &&
         a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end &&
         a.pointer_drawn == b.pointer_drawn && a.pointer_row == b.pointer_row &&
         a.pointer_column == b.pointer_column;
}

}  // namespace

VideoMemory& video_memory() { return state().video; }

void platform_install(const PlatformBackend& backend) {
  PlatformState& s = state();
  s.backend = backend;
  // A new backend has shown nothing yet, so its first present must go through even if video memory
  // is unchanged.
  s.presented_once = false;
  s.present_count = 0;
}

const PlatformBackend& platform() { return state().backend; }

void platform_present() {
  PlatformState& s = state();
  if (s.presented_once && same_frame(s.video, s.last_presented)) return;
  s.last_presented = s.video;
  s.presented_once = true;
  ++s.present_count;
  s.backend.present(s.video);
}

void platform_invalidate() { state().presented_once = false; }

std::uint64_t platform_present_count() { return state().present_count; }

std::uint32_t platform_ticks() {
  // 1,573,040 ticks make a day of 86,400 s: the PC clock's 18.2065 Hz.
  const std::int64_t ms = state().backend.milliseconds();
  // Noon, 43,200,000 ms, gives 786,520 ticks. The product needs 64 bits: it outgrows 32 bits
  // within the first three seconds of the day.
  return static_cast<std::uint32_t>(ms * 1573040 / 86400000);
}

std::uint32_t platform_hundredths() {
  return static_cast<std::uint32_t>(state().backend.milliseconds() / 10);
}

void platform_sleep_ms(int milliseconds) {
  platform_present();
  if (milliseconds > 0) state().backend.sleep_ms(milliseconds);
}

int platform_ticks_to_ms(int ticks) {
  if (ticks <= 0) return 0;
  // Rounds up, so that a wait of this length covers the whole tick: one tick is about 54.9 ms and
  // gives 55, whereas 54 ms would still count as tick 0.
  return static_cast<int>((static_cast<std::int64_t>(ticks) * 86400000 + 1573039) / 1573040);
}
