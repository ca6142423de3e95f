// flim's console: a cleared screen at start, text written at the cursor with
// line feeds starting new lines, an output region that scrolls on its own, and
// a readable cursor row. On a terminal this is done with ANSI/VT100 sequences
// (erase display, scroll region DECSTBM, cursor report DSR); when standard
// output is not a terminal every call degrades to plain lines with no control
// sequences at all, so the output can be piped or logged.
//
// States:
//   stopped  nothing started; console_write still writes plain text
//   plain    started on a non-terminal (or captured as plain): no sequences
//   terminal started on a terminal: the cursor row is tracked; a scroll region
//            may be set, and console_stop (or a fatal signal) resets it
// console_start moves stopped -> plain/terminal; console_stop moves back.
#pragma once

#include <string>
#include <string_view>

// Starts the console on standard output: a terminal is cleared to blanks in
// light grey on black without moving the cursor (whose row is asked of the
// terminal; if it does not answer, the cursor is sent home first).
// A console captured for a test stays as it was started.
void console_start();

// Starts the console writing into memory instead of standard output, as a
// terminal of the given rows with the cursor at cursor_row, or as a plain
// stream. Tests read what was written with console_captured().
void console_start_captured(bool as_terminal, int rows, int cursor_row);
const std::string& console_captured();

// Writes text at the cursor; "\n" starts a new line (scrolling the region at
// its last row).
void console_write(std::string_view text);

// The cursor's row (0-based); 0 on a plain stream.
int console_cursor_row();

// Sets the output region to rows top..bottom (0-based, inclusive) and keeps the
// cursor at the start of row top. Clamped to the screen; a top below bottom is
// replaced by the last row alone. No effect on a plain stream.
void console_set_region(int top, int bottom);

// Number of rows of the screen (25 on a plain stream).
int console_rows();

// Clears the screen, writes the message at row 0, column 0 (a plain stream gets
// it as one line) as console_safe_text shows it, restores the terminal and throws ProgramExit{status}.
[[noreturn]] void console_fatal(std::string_view message, int status);

// Resets a scroll region and flushes; harmless when called twice. Then
// writes the diagnostics held back.
void console_stop();

// A line for standard error, "flim: <text>". While the console shows on a
// terminal it is held back until console_stop, so that the screen neither
// clears it away nor is garbled by it; otherwise it is written at once. A
// captured console keeps them for console_captured_diagnostics().
void console_diagnostic(std::string_view text);
const std::string& console_captured_diagnostics();

// A file name as the console shows it: control bytes as "?", code page 437
// bytes above 127 as their glyphs (UTF-8), so that a listed name can neither
// move the cursor nor set colours or the terminal's title.
std::string console_safe_text(std::string_view text);
