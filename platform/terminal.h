// The terminal backend: the 80x25 text page shown in the terminal the
// program runs in (xterm-like terminals, tmux, screen, the Linux console).
//
// Why our own renderer over terminfo rather than curses: the grid already is
// the screen model, so curses would only add a second copy of it with its own
// idea of what changed; its erase optimisations are exactly what must not
// happen here (every cell is written in explicit colours); and its input
// layer hides the SGR mouse reports and the Escape timing the key decoder
// handles. terminfo still supplies the terminal's own strings (alternate
// screen, cursor motion, colours, cursor visibility, bell, whether it has a
// mouse), so odd terminals keep working.
//
// The terminal session is one guard: raw mode (no ISIG, so Ctrl-C is the key
// -3; no flow control; no echo), the alternate screen (leaving it puts back
// the caller's screen and cursor), mouse reporting (the modes of
// platform/mouse_choice.h). Each step records its undo; terminal_stop() undoes them in reverse,
// and stopping twice is harmless. It also runs at normal exit (atexit), on
// SIGTERM and SIGHUP (then the program ends with status 0, as every way out
// of lmx does), and on a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT: the signal is then raised again, so a crash is still reported as
// one); the signal path writes one fixed reset string and restores termios,
// both async-signal-safe.
//
// A terminal smaller than 80x25 shows a notice instead of a cut-off screen
// (platform/size_notice.h: how to resize, q or Ctrl-C leaves; every other key
// and click is dropped while it shows), and an xterm is asked once to resize
// itself to 80x25; a resize (SIGWINCH) or a return from a suspend (SIGCONT,
// after a SIGTSTP sent from outside gave the terminal back) repaints all.
//
// Colours follow what terminfo says the terminal has (platform/
// terminal_output.h); the mouse and its modes are chosen as
// platform/mouse_choice.h says. Every terminfo string goes through tputs.
#pragma once

#include <string>

// Takes over the terminal on standard input and output and installs the
// terminal backend. False, with nothing changed and failure naming the cause
// in one line, when either is not a terminal, TERM is unset, the terminal
// type has no terminfo entry, or the terminal cannot be set up.
bool terminal_start(std::string& failure);
// Gives the terminal back as it was. Safe to call more than once.
void terminal_stop();
