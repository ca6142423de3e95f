// The platform seam: everything the toolkit needs from the machine it runs on
// (the text screen's video memory, keyboard and mouse input, the clock, sleep,
// the speaker, the mouse pointer), behind one plain struct of function
// pointers chosen at start-up. The terminal backend (platform/terminal.h)
// serves real use, the headless backend (platform/headless.h) serves tests.
//
// Video memory lives here, not in the screen layer, because on the machine the
// program was designed for it is the platform's: the screen layer writes cells
// into it directly and the backend's present step is the only code that turns
// it into output. Nothing is shown until platform_present() runs; the input
// layer presents before every wait, and so do sleeps and tones, so a screen is
// always up to date when the operator can see it change.
#pragma once

#include <array>
#include <cstdint>

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr int kPixelsPerCell = 8;  // mouse positions are in these units
constexpr int kVideoBytes = kScreenRows * kScreenColumns * 2;

// The text page: (character, attribute) byte pairs row by row, plus the
// hardware cursor and the keyboard pointer's overlay cell.
struct VideoMemory {
  std::array<std::uint8_t, kVideoBytes> cells{};
  int mode = 3;  // 3 = 80-column colour text; 4-6 graphics, 7 monochrome
  int cursor_row = 0;
  int cursor_column = 0;
  bool cursor_hidden = false;
  int cursor_start = 6;  // scan lines of the cursor shape, 0..13
  int cursor_end = 7;
  // The keyboard pointer is drawn at present time in colours of its own
  // (pointer_cell_attr); the cells themselves never hold it, so saving and
  // restoring rectangles can never capture a stale pointer.
  bool pointer_drawn = false;
  int pointer_row = 0;
  int pointer_column = 0;
};

// The attribute the keyboard pointer shows a cell of attribute attr in:
// black on green, with a bright white letter where the cell's letter is
// black and a cyan background where the cell's is green, without blink. Both
// the letter and the background always change colour, so the pointer stands
// out on every cell, blank or not, whatever its brightness (a plain exchange
// of the colours loses the bright bit: 7Fh would become grey on grey).
inline int pointer_cell_attr(int attr) {
  constexpr int kGreen = 2;
  constexpr int kCyan = 3;
  constexpr int kBlack = 0;
  constexpr int kBrightWhite = 15;
  const int background = ((attr >> 4) & 0x07) == kGreen ? kCyan : kGreen;
  const int foreground = (attr & 0x0F) == kBlack ? kBrightWhite : kBlack;
  return (background << 4) | foreground;
}

// The one video memory of the program.
VideoMemory& video_memory();

// What answered the mouse reset: no mouse at all, a real mouse reported by
// the terminal, or the keyboard pointer (cursor keys move a drawn pointer,
// keys stand for the buttons; see tui/input.h).
enum class MouseKind { kNone, kReal, kKeyboard };

constexpr int kButtonLeft = 1;
constexpr int kButtonRight = 2;
constexpr int kButtonMiddle = 4;

enum class InputKind { kNone, kKey, kMouse };

// One decoded input event.
struct InputEvent {
  InputKind kind = InputKind::kNone;
  // kKey: an ordinary character 1..255, or an extended key as its negated
  // scan code (Up -72, F1 -59, Shift-Tab -15); Ctrl-C, Ctrl-Break and Ctrl-2
  // are -3.
  int key = 0;
  // kMouse: the pointer position in pixel units (column * 8, row * 8, always
  // inside the 80x25 page), the buttons held after the event and those that
  // went down with it.
  int pixel_x = 0;
  int pixel_y = 0;
  int buttons = 0;
  int pressed = 0;
  // kMouse: wheel notches, negative turned away from the operator (up),
  // positive towards (down); 0 for every other mouse event.
  int wheel = 0;
};

struct PlatformBackend {
  const char* name = "";
  // Shows the frame. Backends send only what differs from the frame they
  // last showed, so presenting an unchanged frame costs nothing.
  void (*present)(const VideoMemory& frame) = nullptr;
  // Waits up to timeout_ms (-1: without limit) for one event. Returns true
  // with the event filled in, false on timeout.
  bool (*poll_input)(InputEvent& event, int timeout_ms) = nullptr;
  // Milliseconds since local midnight; the 18.2 Hz ticks and the hundredths
  // of a second are derived from it.
  std::int64_t (*milliseconds)() = nullptr;
  void (*sleep_ms)(int milliseconds) = nullptr;
  // Starts sounding the speaker at the frequency; 0 silences it.
  void (*tone)(int hertz) = nullptr;
  // Resets the mouse service and tells what kind of pointer the program has.
  MouseKind (*mouse_reset)() = nullptr;
  // The pointer as the backend sees it. A terminal cannot move or hide its
  // own pointer, so the terminal backend only notes these; the input layer
  // keeps the pointer position itself.
  void (*pointer_show)(bool shown) = nullptr;
  void (*pointer_move)(int pixel_x, int pixel_y) = nullptr;
};

// Makes the backend the one every call below goes to. The struct is copied.
void platform_install(const PlatformBackend& backend);
const PlatformBackend& platform();

// Hands video memory to the backend's present when it changed since the last
// present (or when platform_invalidate() was called).
void platform_present();
// Forgets what was presented, so the next present sends everything
// (after a resize or a suspend).
void platform_invalidate();
// How many presents actually handed a changed frame to the backend.
std::uint64_t platform_present_count();

// The system clock: 18.2 ticks a second since midnight, and the time of day in
// hundredths of a second.
std::uint32_t platform_ticks();
std::uint32_t platform_hundredths();
// Presents, then sleeps. Code that waits for time to pass must sleep here,
// never spin on the clock: the headless clock only moves when the program
// sleeps or waits for input.
void platform_sleep_ms(int milliseconds);
// Milliseconds that `ticks` clock ticks last (4 ticks are 220 ms).
int platform_ticks_to_ms(int ticks);
