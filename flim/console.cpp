#include "flim/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "flim/program_exit.h"

namespace {

constexpr int kDefaultRows = 25;
constexpr std::size_t kPlainFlushBytes = 8192;
// Light grey on black, then erase the whole display; ED 2 leaves the cursor.
constexpr std::string_view kClearScreen = "\x1b[0;37;40m\x1b[2J";
// Saves the cursor, drops the scroll region (which homes the cursor), restores.
constexpr char kResetRegion[] =
    "\x1b"
    "7"
    "\x1b[r"
    "\x1b"
    "8"
    "\x1b[0m";

enum class Mode { kStopped, kPlain, kTerminal };

struct ConsoleState {
  Mode mode = Mode::kStopped;
  bool is_captured = false;
  std::string captured;
  std::string pending;  // plain output not yet written to fd 1
  int rows = kDefaultRows;
  int cursor_row = 0;
  int region_top = 0;
  int region_bottom = kDefaultRows - 1;
  bool is_region_set = false;
  bool is_at_line_start = true;  // the last text written ended a line
  std::string held_diagnostics;
  std::string captured_diagnostics;
};
ConsoleState state;

// Code page 437 codes 128 to 255 as Unicode (the glyphs a PC shows for them).
constexpr char16_t kHighHalf[] =
    u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(sizeof kHighHalf / sizeof kHighHalf[0] == 128 + 1);

void append_utf8(std::string* text, char16_t code) {
  if (code < 0x80) {
    *text += static_cast<char>(code);
  } else if (code < 0x800) {
    *text += static_cast<char>(0xC0 | code >> 6);
    *text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *text += static_cast<char>(0xE0 | code >> 12);
    *text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written <= 0) return;  // a console that went away must not stop the import
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void write_diagnostics_now(std::string_view lines) {
  if (lines.empty()) return;
  write_all(STDERR_FILENO, lines.data(), lines.size());
}

void flush_pending() {
  if (state.pending.empty()) return;
  write_all(STDOUT_FILENO, state.pending.data(), state.pending.size());
  state.pending.clear();
}

void emit(std::string_view bytes) {
  if (state.is_captured) {
    state.captured.append(bytes);
    return;
  }
  state.pending.append(bytes);
  // A terminal shows every name as it is imported; a pipe gets whole blocks.
  if (state.mode != Mode::kPlain || state.pending.size() >= kPlainFlushBytes) flush_pending();
}

// Async-signal-safe: a fixed sequence and the default action.
void on_fatal_signal(int signal_number) {
  static_cast<void>(::write(STDOUT_FILENO, kResetRegion, sizeof kResetRegion - 1));
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install_signal_reset() {
  if (state.is_captured) return;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal_number, on_fatal_signal);
}

// Asks the terminal where the cursor is (DSR 6); -1 when it does not answer
// within half a second.
int ask_cursor_row() {
  int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return -1;
  termios saved{};
  if (::tcgetattr(tty, &saved) != 0) {
    ::close(tty);
    return -1;
  }
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(tty, TCSANOW, &raw);
  write_all(tty, "\x1b[6n", 4);
  std::string reply;
  while (reply.size() < 32 && reply.find('R') == std::string::npos) {
    pollfd waiting{tty, POLLIN, 0};
    if (::poll(&waiting, 1, 500) <= 0) break;
    char chunk[32];
    ssize_t count = ::read(tty, chunk, sizeof chunk);
    if (count <= 0) break;
    reply.append(chunk, static_cast<std::size_t>(count));
  }
  ::tcsetattr(tty, TCSANOW, &saved);
  ::close(tty);
  std::size_t start = reply.find("\x1b[");
  int row = 0;
  int column = 0;
  if (start == std::string::npos || std::sscanf(reply.c_str() + start, "\x1b[%d;%dR", &row, &column) != 2)
    return -1;
  return row - 1;
}

void start_terminal(int rows, int cursor_row) {
  state.mode = Mode::kTerminal;
  state.rows = std::max(rows, 2);
  state.region_top = 0;
  state.region_bottom = state.rows - 1;
  emit(kClearScreen);
  if (cursor_row < 0) {
    emit("\x1b[H");
    cursor_row = 0;
  }
  state.cursor_row = std::min(cursor_row, state.rows - 1);
}

}  // namespace

void console_start() {
  if (state.is_captured) return;  // a test's captured console stays as it was started
  state = ConsoleState{};
  if (!::isatty(STDOUT_FILENO)) {
    state.mode = Mode::kPlain;
    return;
  }
  winsize size{};
  int rows = kDefaultRows;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) rows = size.ws_row;
  start_terminal(rows, ask_cursor_row());
}

void console_start_captured(bool as_terminal, int rows, int cursor_row) {
  state = ConsoleState{};
  state.is_captured = true;
  if (as_terminal) {
    start_terminal(rows, cursor_row);
  } else {
    state.mode = Mode::kPlain;
  }
}

const std::string& console_captured() { return state.captured; }

void console_write(std::string_view text) {
  emit(text);
  if (!text.empty()) state.is_at_line_start = text.back() == '\n';
  if (state.mode != Mode::kTerminal) return;
  for (char character : text) {
    if (character != '\n') continue;
    // At the region's last row the region scrolls and the cursor stays.
    if (state.cursor_row != state.region_bottom && state.cursor_row < state.rows - 1) ++state.cursor_row;
  }
}

int console_cursor_row() { return state.mode == Mode::kTerminal ? state.cursor_row : 0; }

int console_rows() { return state.mode == Mode::kTerminal ? state.rows : kDefaultRows; }

void console_set_region(int top, int bottom) {
  if (state.mode != Mode::kTerminal) return;
  int last_row = state.rows - 1;
  top = std::clamp(top, 0, last_row);
  bottom = std::clamp(bottom, 0, last_row);
  if (top > bottom) {
    // The cursor sits below the region: the last row alone keeps names visible.
    top = last_row;
    bottom = last_row;
  }
  state.region_top = top;
  state.region_bottom = bottom;
  state.cursor_row = top;
  // DECSTBM homes the cursor, so it is put back at the region's first row.
  emit("\x1b[" + std::to_string(top + 1) + ";" + std::to_string(bottom + 1) + "r\x1b[" +
       std::to_string(top + 1) + ";1H");
  if (!state.is_region_set) install_signal_reset();
  state.is_region_set = true;
}

void console_fatal(std::string_view raw_message, int status) {
  // The message may name a file: its bytes reach the terminal only as text.
  const std::string message = console_safe_text(raw_message);
  if (state.mode == Mode::kTerminal) {
    if (state.is_region_set) emit("\x1b[r");
    state.is_region_set = false;
    emit(kClearScreen);
    emit("\x1b[H");
    emit(message);
    emit("\x1b[0m");
    state.cursor_row = 0;
    state.is_at_line_start = message.empty();
  } else {
    emit(message);
    emit("\n");
  }
  console_stop();
  throw ProgramExit{status};
}

void console_stop() {
  if (state.mode == Mode::kTerminal && state.is_region_set) {
    emit(kResetRegion);
  } else if (state.mode == Mode::kTerminal && !state.is_captured) {
    emit("\x1b[0m");
  }
  state.is_region_set = false;
  if (!state.is_captured) flush_pending();
  if (state.mode != Mode::kStopped && !state.is_captured) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal_number, SIG_DFL);
  }
  state.mode = state.is_captured ? state.mode : Mode::kStopped;
  if (!state.held_diagnostics.empty()) {
    // The fatal message stands at the top left without a line end.
    if (!state.is_at_line_start && ::isatty(STDERR_FILENO)) write_all(STDOUT_FILENO, "\r\n", 2);
    state.is_at_line_start = true;
    write_diagnostics_now(state.held_diagnostics);
    state.held_diagnostics.clear();
  }
}

void console_diagnostic(std::string_view text) {
  std::string line = "flim: " + std::string(text) + "\n";
  if (state.is_captured) {
    state.captured_diagnostics += line;
  } else if (state.mode == Mode::kTerminal) {
    state.held_diagnostics += line;
  } else {
    write_diagnostics_now(line);
  }
}

const std::string& console_captured_diagnostics() { return state.captured_diagnostics; }

std::string console_safe_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char character : text) {
    auto code = static_cast<unsigned char>(character);
    if (code < 0x20 || code == 0x7F) {
      shown += '?';
    } else if (code < 0x80) {
      shown += character;
    } else {
      append_utf8(&shown, kHighHalf[code - 0x80]);
    }
  }
  return shown;
}
