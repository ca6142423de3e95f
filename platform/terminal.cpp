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
#include <string_view>
#include <vector>

#include "base/thread_sleep.h"
#include "platform/backend.h"
#include "platform/key_decoder.h"
#include "platform/mouse_choice.h"
#include "platform/pc_palette.h"
#include "platform/size_notice.h"
#include "platform/terminal_output.h"
#include "platform/terminfo.h"

namespace {

constexpr int kResetCapacity = 256;
// Asks the terminal window for 80 columns and 25 rows (xterm's window
// operation 8; terminals that do not know it ignore it).
constexpr char kResizeRequest[] = "\x1b[8;25;80t";
// terminfo's "colors" of a direct-colour entry: a colour is a 24-bit RGB value.
constexpr int kDirectColours = 1 << 24;

struct TerminalState {
  bool started = false;
  int input_fd = 0;
  int output_fd = 1;
  termios saved_termios{};
  bool termios_changed = false;
  bool alternate_screen = false;
  bool mouse_reporting = false;
  MouseChoice mouse;
  std::string terminal_type;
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
  bool resize_asked = false;  // the window is asked to grow once per run
  std::string pending;        // input bytes not yet decoded
  std::int64_t pending_since_ms = 0;
  int held_buttons = 0;
  std::deque<InputEvent> events;
  int wake_pipe[2] = {-1, -1};  // SIGWINCH and SIGCONT wake the input wait
  // The fixed string the signal path writes: mouse off, colours reset,
  // cursor shown, alternate screen left.
  char reset_bytes[kResetCapacity] = {};
  std::size_t reset_length = 0;
};

TerminalState& state() {
  static TerminalState the_state;
  return the_state;
}

// Set by the signal handler, so plain flags outside TerminalState: a handler
// touches nothing but objects of this type.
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

void write_out(const std::string& text) { write_all(state().output_fd, text.data(), text.size()); }

std::string capability(const char* name, const char* fallback) { return terminfo_string(name, fallback); }

// Every terminal started has cup (terminfo_setup refuses one without).
std::string terminfo_move(int row, int column) { return terminfo_format("cup", row, column); }

bool says_direct_colour() {
  const char* colorterm = std::getenv("COLORTERM");
  if (colorterm == nullptr) return false;
  const std::string value = colorterm;
  return value == "truecolor" || value == "24bit";
}

std::string sgr_rgb(int selector, Rgb colour) {
  return "\x1b[" + std::to_string(selector) + ";2;" + std::to_string(colour.red) + ";" +
         std::to_string(colour.green) + ";" + std::to_string(colour.blue) + "m";
}

// The colours: see platform/terminal_output.h for what each depth shows.
void set_colours(TerminalStrings& strings) {
  const bool has_colours = !capability("setaf", "").empty() && !capability("setab", "").empty();
  const int colours = terminfo_number("colors");
  if (!has_colours || colours < 8) {
    strings.depth = ColourDepth::kNone;
    return;
  }
  if (colours >= kDirectColours) {
    // Such entries give values below 8 as the terminal's own colours: only
    // black (0) falls there, which is black in those palettes too.
    strings.depth = ColourDepth::kDirect;
    for (int pc = 0; pc < 16; ++pc) {
      strings.foreground[pc] = terminfo_format("setaf", packed_rgb(kPcPalette[pc]));
      if (pc < 8) strings.background[pc] = terminfo_format("setab", packed_rgb(kPcPalette[pc]));
    }
    return;
  }
  if (colours >= 256 && says_direct_colour()) {
    // A 256-colour entry on a terminal that says (in COLORTERM) it takes
    // RGB colours, in the ISO 8613-6 form every such terminal reads.
    strings.depth = ColourDepth::kDirect;
    for (int pc = 0; pc < 16; ++pc) {
      strings.foreground[pc] = sgr_rgb(38, kPcPalette[pc]);
      if (pc < 8) strings.background[pc] = sgr_rgb(48, kPcPalette[pc]);
    }
    return;
  }
  if (colours >= 256) {
    strings.depth = ColourDepth::k256;
    for (int pc = 0; pc < 16; ++pc) {
      const int index = nearest_256_colour(kPcPalette[pc]);
      strings.foreground[pc] = terminfo_format("setaf", index);
      if (pc < 8) strings.background[pc] = terminfo_format("setab", index);
    }
    return;
  }
  strings.depth = colours >= 16 ? ColourDepth::k16 : ColourDepth::k8;
  const std::string bold = capability("bold", "\x1b[1m");
  for (int pc = 0; pc < 8; ++pc) {
    strings.foreground[pc] = terminfo_format("setaf", kPcToAnsi[pc]);
    strings.background[pc] = terminfo_format("setab", kPcToAnsi[pc]);
    // Bright colours: the 16-colour codes where the terminal has them,
    // otherwise bold in the base colour, which is how 8-colour terminals
    // show them.
    strings.foreground[pc + 8] =
        colours >= 16 ? terminfo_format("setaf", kPcToAnsi[pc] + 8) : bold + strings.foreground[pc];
  }
}

TerminalStrings terminfo_strings() {
  TerminalStrings strings = ansi_terminal_strings();
  set_colours(strings);
  strings.reset_attributes = capability("sgr0", "\x1b[0m");
  strings.bold = capability("bold", "\x1b[1m");
  strings.reverse = capability("rev", "\x1b[7m");
  strings.blink = capability("blink", "\x1b[5m");
  strings.hide_cursor = capability("civis", "\x1b[?25l");
  strings.show_cursor = capability("cnorm", "\x1b[?25h");
  // Cursor shapes only where terminfo knows the terminal can (Ss, with Se to
  // put the terminal's own shape back).
  const bool has_shapes = !capability("Ss", "").empty();
  strings.underline_cursor = has_shapes ? terminfo_format("Ss", 3) : "";
  strings.block_cursor = has_shapes ? terminfo_format("Ss", 1) : "";
  strings.move_cursor = terminfo_move;
  return strings;
}

void build_reset_bytes() {
  TerminalState& s = state();
  std::string reset;
  if (s.mouse_reporting) reset += s.mouse.modes_off;
  reset += s.strings.reset_attributes + s.default_cursor_shape + s.strings.show_cursor;
  if (s.alternate_screen) reset += s.margins_on + s.exit_alternate;
  s.reset_length = reset.size() < kResetCapacity ? reset.size() : 0;
  std::memcpy(s.reset_bytes, reset.data(), s.reset_length);
}

void apply_raw_mode() {
  TerminalState& s = state();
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
  TerminalState& s = state();
  apply_raw_mode();
  s.termios_changed = true;
  write_out(s.enter_alternate + s.margins_off);
  s.alternate_screen = true;
  if (s.mouse.kind == MouseKind::kReal) {
    write_out(s.mouse.modes_on);
    s.mouse_reporting = true;
  }
  build_reset_bytes();
  s.render = RenderState{};
}

void undo_modes() {
  TerminalState& s = state();
  std::string out;
  if (s.mouse_reporting) out += s.mouse.modes_off;
  out += s.strings.reset_attributes + s.default_cursor_shape + s.strings.show_cursor;
  if (s.alternate_screen) out += s.margins_on + s.exit_alternate;
  write_out(out);
  s.mouse_reporting = false;
  s.alternate_screen = false;
  if (s.termios_changed) tcsetattr(s.input_fd, TCSAFLUSH, &s.saved_termios);
  s.termios_changed = false;
}

void emergency_restore() {
  TerminalState& s = state();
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
  const ssize_t ignored = ::write(state().wake_pipe[1], &byte, 1);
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
  if (ioctl(state().output_fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0)
    return true;  // unknown: assume it fits
  return size.ws_row >= kScreenRows && size.ws_col >= kScreenColumns;
}

// xterm and the terminals that answer to its name take window operations.
bool takes_window_operations() { return state().terminal_type.starts_with("xterm"); }

void show_too_small() {
  TerminalState& s = state();
  winsize size{};
  ioctl(s.output_fd, TIOCGWINSZ, &size);
  std::string out = s.strings.reset_attributes + capability("clear", "\x1b[H\x1b[2J") + s.strings.hide_cursor;
  const std::vector<std::string> lines = size_notice_lines(size.ws_col, size.ws_row);
  for (std::size_t line = 0; line < lines.size(); ++line) {
    out += s.strings.move_cursor(static_cast<int>(line), 0) + lines[line];
  }
  if (!s.resize_asked && takes_window_operations()) {
    out += kResizeRequest;
    s.resize_asked = true;
  }
  write_out(out);
  s.render = RenderState{};  // whatever was shown is gone
}

// --- backend functions ---

void terminal_present(const VideoMemory& frame) {
  TerminalState& s = state();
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

// While the too-small notice hides the screen, input is not meant for that
// screen: q, Q and Ctrl-C leave lmx (as SIGTERM does), other keys and
// presses are dropped (a dropped press is not held either, so no click can
// come of it later); releases and moves still reach the input layer, so it
// never waits for a button that went up under the notice.
bool passes_too_small_notice(const InputEvent& event) {
  TerminalState& s = state();
  if (event.kind == InputKind::kKey) {
    if (size_notice_leave_key(event.key)) on_end_signal(SIGTERM);
    return false;
  }
  if (event.pressed != 0) {
    s.held_buttons &= ~event.pressed;
    return false;
  }
  return true;
}

// Decodes what can be decoded from the pending bytes.
void decode_pending() {
  TerminalState& s = state();
  while (!s.pending.empty()) {
    const int waited = static_cast<int>(monotonic_ms() - s.pending_since_ms);
    const DecodeResult result = decode_input(s.pending, waited, s.held_buttons);
    if (result.status == DecodeStatus::kNeedMore) return;
    if (result.status == DecodeStatus::kEvent && (!s.too_small || passes_too_small_notice(result.event))) {
      s.events.push_back(result.event);
    }
    s.pending.erase(0, result.used);
    s.pending_since_ms = monotonic_ms();
  }
}

void handle_wake() {
  TerminalState& s = state();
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
  TerminalState& s = state();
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

void terminal_sleep(int milliseconds) { thread_sleep_ms(milliseconds); }

// The terminal has no tone generator: a tone is its bell, and the caller's
// sleep gives the tone its length.
void terminal_tone(int hertz) {
  if (hertz > 0) write_out(state().bell);
}

MouseKind terminal_mouse_reset() { return state().mouse.kind; }
void terminal_pointer_show(bool) {}
void terminal_pointer_move(int, int) {}

// /dev/ttyN or /dev/vc/N: a virtual console of the Linux console itself
// (not a terminal that only calls itself linux, as over ssh).
bool on_virtual_console(int fd) {
  const char* name = ttyname(fd);
  if (name == nullptr) return false;
  std::string_view path = name;
  for (std::string_view prefix : {"/dev/tty", "/dev/vc/"}) {
    if (path.starts_with(prefix) && path.size() > prefix.size() &&
        path.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos) {
      return true;
    }
  }
  return false;
}

MouseChoice mouse_for_this_terminal() {
  MouseFacts facts;
  facts.lmx_mouse = std::getenv("LMX_MOUSE");
  facts.terminal_type = state().terminal_type;
  facts.has_kmous = !capability("kmous", "").empty();
  facts.gpm_running = access(kGpmControlSocket, F_OK) == 0;
  facts.on_virtual_console = on_virtual_console(state().output_fd);
  return choose_mouse(facts);
}

std::string terminal_type_failure(TerminfoStatus status, const std::string& type) {
  switch (status) {
    case TerminfoStatus::kNoTermVariable:
      return "TERM is not set, so the terminal type is unknown; set it to the type of this terminal "
             "(for example TERM=xterm-256color, TERM=screen or TERM=linux)";
    case TerminfoStatus::kNoEntry:
      return "the terminal type \"" + type +
             "\" (TERM) has no terminfo entry on this system; set TERM to a "
             "type it has (such as xterm-256color) or install the entry \"" +
             type + "\"";
    case TerminfoStatus::kNoDatabase:
      return "no terminfo database was found for the terminal type \"" + type + "\" (TERM)";
    case TerminfoStatus::kHardcopy:
      return "the terminal type \"" + type +
             "\" (TERM) is a printing terminal, which cannot show the main menu";
    case TerminfoStatus::kNoCursorMotion:
      return "the terminal type \"" + type +
             "\" (TERM) cannot move the cursor, which the main menu needs; set TERM to the type of "
             "this terminal (for example TERM=xterm-256color, TERM=screen or TERM=linux)";
    case TerminfoStatus::kLoaded:
      break;
  }
  return "";
}

}  // namespace

bool terminal_start(std::string& failure) {
  TerminalState& s = state();
  if (s.started) return true;
  if (!isatty(s.input_fd) || !isatty(s.output_fd)) {
    failure = "the main menu needs a terminal (standard input and output)";
    return false;
  }
  const char* type = std::getenv("TERM");
  s.terminal_type = type == nullptr ? "" : type;
  const TerminfoStatus status = terminfo_setup(s.output_fd);
  if (status != TerminfoStatus::kLoaded) {
    failure = terminal_type_failure(status, s.terminal_type);
    return false;
  }
  if (tcgetattr(s.input_fd, &s.saved_termios) != 0 || pipe(s.wake_pipe) != 0) {
    failure = std::string("the terminal cannot be set up: ") + std::strerror(errno);
    return false;
  }
  for (int fd : s.wake_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

  s.strings = terminfo_strings();
  s.enter_alternate = capability("smcup", "\x1b[?1049h");
  s.exit_alternate = capability("rmcup", "\x1b[?1049l");
  s.margins_off = capability("rmam", "");
  s.margins_on = s.margins_off.empty() ? "" : capability("smam", "");
  s.bell = capability("bel", "\a");
  if (!s.strings.block_cursor.empty()) s.default_cursor_shape = capability("Se", "\x1b[0 q");
  s.mouse = mouse_for_this_terminal();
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
  TerminalState& s = state();
  if (!s.started) return;
  undo_modes();
  s.started = false;
}
