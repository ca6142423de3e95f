// Terminal input bytes to the program's input events. The decoder is pure: it
// is given the bytes not yet decoded, how long the oldest of them has waited,
// and the mouse buttons held, and answers with one event, "not mine" (bytes
// to drop), or "need more". Sequences are data (the tables in the .cpp).
//
//   - Characters: ASCII as their code, UTF-8 letters as their code page 437
//     code (é is 130), DEL and BS as 8, Ctrl-C and NUL (Ctrl-2) as -3.
//   - Escape sequences of xterm, tmux, screen, rxvt and the Linux console
//     (CSI and SS3 forms) for cursor, editing and function keys, with or
//     without modifiers, as negated PC scan codes (Up -72, F1 -59 ...);
//     Ctrl with Left, Right, Home or End as -115, -116, -119, -117.
//   - A lone Escape is the key 27 once kEscapeWaitMs have passed without the
//     rest of a sequence.
//   - SGR mouse reports (ESC [ < b ; x ; y M or m, modes 1006 and 1003) as
//     mouse events in pixel units (8 per cell), the wheel as notches.
//     Terminals without the SGR form send ESC [ M and three bytes; those are
//     read too.
//   - A terminal larger than 80x25 reports cells beyond column 79 or row 24,
//     which lie on no cell of the page: a press, a move or a wheel notch there
//     is not mine (and holds no button); a release there still lets go.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/backend.h"

constexpr int kEscapeWaitMs = 40;
// A sequence or UTF-8 character still incomplete after this long is given up.
constexpr int kSequenceWaitMs = 500;

enum class DecodeStatus { kEvent, kNotMine, kNeedMore };

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kNeedMore;
  std::size_t used = 0;  // bytes taken (kEvent, kNotMine)
  InputEvent event;      // kEvent
};

// How many milliseconds after waited_ms the answer for bytes that still need
// more can next change (at kEscapeWaitMs a lone Escape is decided, by
// kSequenceWaitMs anything cut short is); at least 1. The input wait sleeps
// this long instead of polling.
int decode_wait_left_ms(int waited_ms);

// Decodes the first event of bytes (which must not be empty). held_buttons
// is the kButton... mask the terminal's mouse has down; a mouse event updates
// it.
DecodeResult decode_input(std::string_view bytes, int waited_ms, int& held_buttons);
