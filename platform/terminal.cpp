#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

#include "platform/backend.h"
#include "platform/key_decoder.h"
#include "platform/terminal_output.h"
#include "platform/terminfo.h"

namespace {

constexpr char kMouseOn[] = "\x1b[?1003h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1003l";
constexpr int kResetCapacity = 256;

struct TerminalState {
  bool started = false;
  int input_fd = 0;
  int output_fd = 1;
  termios saved_termios{};
  bool termios_changed = false;
  bool alternate_screen = false;
  bool mouse_reporting = false;
  MouseKind mouse = MouseKind::kKeyboard;
  TerminalStrings strings;
  std::string enter_alternate;
  std::string exit_alternate;
  // Automatic margins off while the program runs, so that writing the last
  // cell of the page never wraps or scrolls on a terminal without the
  // delayed wrap most have.
  std::string margins_off;
  std::string margins_on;
  std::string bell;
  std::string default_cursor_shape;  // Se, when the shapes are used
  RenderState render;
  bool too_small = false;
  std::string pending;  // input bytes not yet decoded
  std::int64_t pending_since_ms = 0;
  int held_buttons = 0;
  std::deque<InputEvent> events;
  int wake_pipe[2] = {-1, -1};  // SIGWINCH and SIGCONT wake the input wait
  // The fixed string the signal path writes: mouse off, colours reset,
  // cursor shown, alternate screen left.
  char reset_bytes[kResetCapacity] = {};
  std::size_t reset_length = 0;
};

TerminalState& ts() {
  static TerminalState the_state;
  return the_state;
}

volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;

void write_all(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // a terminal that went away must not bring the program down
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

void write_out(const std::string& text) { write_all(ts().output_fd, text.data(), text.size()); }

std::string capability(const char* name, const char* fallback) { return terminfo_string(name, fallback); }

std::string terminfo_move(int row, int column) {
  static const std::string cup = capability("cup", "");
  if (cup.empty()) return ansi_terminal_strings().move_cursor(row, column);
  return terminfo_format(cup, row, column);
}

TerminalStrings terminfo_strings() {
  TerminalStrings strings = ansi_terminal_strings();
  const std::string setaf = capability("setaf", "");
  const std::string setab = capability("setab", "");
  const int colours = terminfo_number("colors");
  const std::string bold = capability("bold", "\x1b[1m");
  if (!setaf.empty() && !setab.empty()) {
    for (int pc = 0; pc < 8; ++pc) {
      strings.foreground[pc] = terminfo_format(setaf, kPcToAnsi[pc]);
      strings.background[pc] = terminfo_format(setab, kPcToAnsi[pc]);
      // Bright colours: the 16-colour codes where the terminal has them,
      // otherwise bold in the base colour, which is how 8-colour terminals
      // show them.
      strings.foreground[pc + 8] =
          colours >= 16 ? terminfo_format(setaf, kPcToAnsi[pc] + 8) : bold + strings.foreground[pc];
    }
  }
  strings.reset_attributes = capability("sgr0", "\x1b[0m");
  strings.blink = capability("blink", "\x1b[5m");
  strings.hide_cursor = capability("civis", "\x1b[?25l");
  strings.show_cursor = capability("cnorm", "\x1b[?25h");
  // Cursor shapes only where terminfo knows the terminal can (Ss, with Se to
  // put the terminal's own shape back).
  const std::string set_shape = capability("Ss", "");
  strings.underline_cursor = set_shape.empty() ? "" : terminfo_format(set_shape, 3);
  strings.block_cursor = set_shape.empty() ? "" : terminfo_format(set_shape, 1);
  strings.move_cursor = terminfo_move;
  return strings;
}

void build_reset_bytes() {
  TerminalState& s = ts();
  std::string reset;
  if (s.mouse_reporting) reset += kMouseOff;
  reset += s.strings.reset_attributes + s.default_cursor_shape + s.strings.show_cursor;
  if (s.alternate_screen) reset += s.margins_on + s.exit_alternate;
  s.reset_length = reset.size() < kResetCapacity ? reset.size() : 0;
  std::memcpy(s.reset_bytes, reset.data(), s.reset_length);
}

void apply_raw_mode() {
  TerminalState& s = ts();
  termios raw = s.saved_termios;
  // Ctrl-C, Ctrl-Z and Ctrl-\ are keys: no ISIG. No flow control, so Ctrl-S
  // and Ctrl-Q are keys too.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(s.input_fd, TCSAFLUSH, &raw);
}

// Puts the terminal in the program's modes (at start and after a suspend).
void enter_modes() {
  TerminalState& s = ts();
  apply_raw_mode();
  s.termios_changed = true;
  write_out(s.enter_alternate + s.margins_off);
  s.alternate_screen = true;
  if (s.mouse == MouseKind::kReal) {
    write_out(kMouseOn);
    s.mouse_reporting = true;
  }
  build_reset_bytes();
  s.render = RenderState{};
}

void undo_modes() {
  TerminalState& s = ts();
  std::string out;
  if (s.mouse_reporting) out += kMouseOff;
  out += s.strings.reset_attributes + s.default_cursor_shape + s.strings.show_cursor;
  if (s.alternate_screen) out += s.margins_on + s.exit_alternate;
  write_out(out);
  s.mouse_reporting = false;
  s.alternate_screen = false;
  if (s.termios_changed) tcsetattr(s.input_fd, TCSAFLUSH, &s.saved_termios);
  s.termios_changed = false;
}

void emergency_restore() {
  TerminalState& s = ts();
  if (!s.started) return;
  if (s.reset_length > 0) {
    const ssize_t ignored = ::write(s.output_fd, s.reset_bytes, s.reset_length);
    static_cast<void>(ignored);  // nothing more can be done from a signal handler
  }
  if (s.termios_changed) tcsetattr(s.input_fd, TCSANOW, &s.saved_termios);
}

void on_end_signal(int) {
  emergency_restore();
  _exit(0);  // every way out of lmx ends with status 0
}

void on_fatal_signal(int signal_number) {
  emergency_restore();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Stopped from outside (Ctrl-Z is a key, but kill -TSTP still comes): the
// terminal is given back while lmx is stopped, and SIGCONT takes it again.
void on_stop_signal(int) {
  const int saved_errno = errno;
  emergency_restore();
  signal(SIGTSTP, SIG_DFL);
  // The signal is blocked inside its own handler: unblock it, so that the
  // default action stops the process right here.
  sigset_t stop_set;
  sigemptyset(&stop_set);
  sigaddset(&stop_set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop_set, nullptr);
  raise(SIGTSTP);
  // Continued here: the SIGCONT handler has asked for the modes and a repaint.
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
  errno = saved_errno;
}

void on_wake_signal(int signal_number) {
  if (signal_number == SIGWINCH) g_resized = 1;
  if (signal_number == SIGCONT) g_continued = 1;
  const char byte = 1;
  const ssize_t ignored = ::write(ts().wake_pipe[1], &byte, 1);
  static_cast<void>(ignored);  // a full pipe already wakes the wait
}

void install_signal(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

bool size_fits() {
  winsize size{};
  if (ioctl(ts().output_fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return true;  // unknown: assume it fits
  return size.ws_row >= kScreenRows && size.ws_col >= kScreenColumns;
}

void show_too_small() {
  TerminalState& s = ts();
  winsize size{};
  ioctl(s.output_fd, TIOCGWINSZ, &size);
  std::string out = s.strings.reset_attributes + capability("clear", "\x1b[H\x1b[2J") + s.strings.hide_cursor;
  out += "The terminal is too small: lmx needs 80 columns and 25 rows (now ";
  out += std::to_string(size.ws_col) + "x" + std::to_string(size.ws_row) + ").";
  write_out(out);
  s.render = RenderState{};  // whatever was shown is gone
}

// --- backend functions ---

void terminal_present(const VideoMemory& frame) {
  TerminalState& s = ts();
  if (g_resized) {
    g_resized = 0;
    s.render = RenderState{};
    s.too_small = !size_fits();
    if (s.too_small) show_too_small();
  }
  if (s.too_small) return;
  write_out(render_frame(s.render, frame, s.strings));
}

std::int64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Decodes what can be decoded from the pending bytes.
void decode_pending() {
  TerminalState& s = ts();
  while (!s.pending.empty()) {
    const int waited = static_cast<int>(monotonic_ms() - s.pending_since_ms);
    const DecodeResult result = decode_input(s.pending, waited, s.held_buttons);
    if (result.status == DecodeStatus::kNeedMore) return;
    if (result.status == DecodeStatus::kEvent) s.events.push_back(result.event);
    s.pending.erase(0, result.used);
    s.pending_since_ms = monotonic_ms();
  }
}

void handle_wake() {
  TerminalState& s = ts();
  char drain[64];
  while (::read(s.wake_pipe[0], drain, sizeof drain) > 0) {
  }
  if (g_continued) {
    g_continued = 0;
    enter_modes();  // the shell that stopped us may have reset the terminal
    g_resized = 1;
  }
  if (g_resized) {
    // Repaint at once with what video memory holds.
    terminal_present(video_memory());
  }
}

bool terminal_poll(InputEvent& event, int timeout_ms) {
  TerminalState& s = ts();
  const std::int64_t deadline = timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms;
  for (;;) {
    decode_pending();
    if (!s.events.empty()) {
      event = s.events.front();
      s.events.pop_front();
      return true;
    }
    int wait_ms = -1;
    if (deadline >= 0) {
      const std::int64_t left = deadline - monotonic_ms();
      if (left <= 0) return false;
      wait_ms = static_cast<int>(left);
    }
    // Unfinished input is decided once its wait is over: sleep until then,
    // not in one-millisecond steps while a sequence stays cut short.
    if (!s.pending.empty()) {
      const int decide_in = decode_wait_left_ms(static_cast<int>(monotonic_ms() - s.pending_since_ms));
      if (wait_ms < 0 || decide_in < wait_ms) wait_ms = decide_in;
    }
    pollfd fds[2] = {{s.input_fd, POLLIN, 0}, {s.wake_pipe[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, wait_ms);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    if (fds[1].revents & POLLIN) handle_wake();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[512];
      const ssize_t count = ::read(s.input_fd, buffer, sizeof buffer);
      if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
        // The terminal is gone (hang-up): end as SIGHUP would.
        on_end_signal(SIGHUP);
      }
      if (count > 0) {
        if (s.pending.empty()) s.pending_since_ms = monotonic_ms();
        s.pending.append(buffer, static_cast<std::size_t>(count));
      }
    }
  }
}

std::int64_t terminal_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return ((static_cast<std::int64_t>(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
         now.tv_nsec / 1000000;
}

void terminal_sleep(int milliseconds) {
  timespec duration{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&duration, &duration) != 0 && errno == EINTR) {
  }
}

// The terminal has no tone generator: a tone is its bell, and the caller's
// sleep gives the tone its length.
void terminal_tone(int hertz) {
  if (hertz > 0) write_out(ts().bell);
}

MouseKind terminal_mouse_reset() { return ts().mouse; }
void terminal_pointer_show(bool) {}
void terminal_pointer_move(int, int) {}

MouseKind choose_mouse() {
  const char* setting = std::getenv("LMX_MOUSE");
  if (setting != nullptr) {
    const std::string value = setting;
    if (value == "none") return MouseKind::kNone;
    if (value == "keyboard" || value == "off" || value == "0" || value == "no") return MouseKind::kKeyboard;
  }
  return capability("kmous", "").empty() ? MouseKind::kKeyboard : MouseKind::kReal;
}

}  // namespace

bool terminal_start() {
  TerminalState& s = ts();
  if (s.started) return true;
  if (!isatty(s.input_fd) || !isatty(s.output_fd)) return false;
  if (!terminfo_setup(s.output_fd)) return false;
  if (tcgetattr(s.input_fd, &s.saved_termios) != 0) return false;
  if (pipe(s.wake_pipe) != 0) return false;
  for (int fd : s.wake_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

  s.strings = terminfo_strings();
  s.enter_alternate = capability("smcup", "\x1b[?1049h");
  s.exit_alternate = capability("rmcup", "\x1b[?1049l");
  s.margins_off = capability("rmam", "");
  s.margins_on = s.margins_off.empty() ? "" : capability("smam", "");
  s.bell = capability("bel", "\a");
  if (!s.strings.block_cursor.empty()) s.default_cursor_shape = capability("Se", "\x1b[0 q");
  s.mouse = choose_mouse();
  s.started = true;
  enter_modes();
  std::atexit(terminal_stop);
  install_signal(SIGTERM, on_end_signal);
  install_signal(SIGHUP, on_end_signal);
  // Ctrl-C arrives as a key; a SIGINT or SIGQUIT sent by another program
  // still ends lmx cleanly.
  install_signal(SIGINT, on_end_signal);
  install_signal(SIGQUIT, on_end_signal);
  for (int fatal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) install_signal(fatal, on_fatal_signal);
  install_signal(SIGWINCH, on_wake_signal);
  install_signal(SIGCONT, on_wake_signal);
  install_signal(SIGTSTP, on_stop_signal);
  install_signal(SIGPIPE, SIG_IGN);

  // The page starts blank in light grey on black, as a PC text screen does.
  VideoMemory& video = video_memory();
  for (int i = 0; i < kVideoBytes; i += 2) {
    video.cells[static_cast<std::size_t>(i)] = ' ';
    video.cells[static_cast<std::size_t>(i + 1)] = 0x07;
  }
  s.too_small = !size_fits();
  if (s.too_small) show_too_small();

  PlatformBackend backend;
  backend.name = "terminal";
  backend.present = terminal_present;
  backend.poll_input = terminal_poll;
  backend.milliseconds = terminal_milliseconds;
  backend.sleep_ms = terminal_sleep;
  backend.tone = terminal_tone;
  backend.mouse_reset = terminal_mouse_reset;
  backend.pointer_show = terminal_pointer_show;
  backend.pointer_move = terminal_pointer_move;
  platform_install(backend);
  return true;
}

void terminal_stop() {
  TerminalState& s = ts();
  if (!s.started) return;
  undo_modes();
  s.started = false;
}
