// Turning video memory into terminal output: only the cells that differ from
// what the terminal shows are sent, each in explicit colours (attribute
// changes already in force are skipped), the cursor is moved only where the
// next cell is not already under it, and nothing is ever left to an erase,
// which terminals without background-colour erase would show in their default
// colours. The function is pure, so tests and benchmarks count its bytes.
//
// How a PC attribute is shown depends on the colours the terminal has:
//   256 colours  the PC palette, each colour the nearest entry of the
//                256-colour cube or grey ramp (never the terminal's own 16);
//   direct       the PC palette exactly;
//   8 or 16      the terminal's own colours, whose bright forms are often
//                hard to tell from the plain ones (xterm's "white" 7 is
//                #e5e5e5, its bright white #ffffff): a bright foreground on
//                the background of its own colour (9 on 1 ... 15 on 7) is
//                shown in bright white, or in black on light grey; any other
//                letter below kLeastTextContrast against its background in
//                xterm's colours (pc_palette.h) is shown in the colour
//                nearest to it that reaches it (yellow on light grey, 1.17:1
//                there, becomes dark grey, 3.18:1), so every letter stays
//                readable;
//   none         (vt100 and the like) bold, reverse video and blink: a cell
//                whose background is lighter than its foreground is shown
//                reversed, a bright foreground bold.
// The keyboard pointer is drawn in colours chosen against those the cell is
// shown in (pointer_cell_attr in platform/backend.h); without colours it is
// the cell with reverse video turned over.
#pragma once

#include <string>

#include "platform/backend.h"

enum class ColourDepth { kNone, k8, k16, k256, kDirect };

// The contrast ratio below which a letter is hard to read against its
// background.
constexpr double kLeastTextContrast = 2.0;

// The control strings of one terminal, looked up in terminfo by the terminal
// backend, or plain ANSI/xterm strings.
struct TerminalStrings {
  ColourDepth depth = ColourDepth::k16;
  std::string foreground[16];  // PC colour numbers (1 blue, 4 red, 8-15 bright)
  std::string background[8];
  std::string reset_attributes;
  std::string bold;     // used without colours only
  std::string reverse;  // used without colours only
  std::string blink;
  std::string hide_cursor;
  std::string show_cursor;
  // Cursor shapes (empty where the terminal cannot change them): the usual
  // underline, and the large cursor that shapes of three or more scan lines
  // (such as 1..7) stand for. Both blink, as the PC's cursor does.
  std::string underline_cursor;
  std::string block_cursor;
  std::string (*move_cursor)(int row, int column) = nullptr;  // 0-based
};

// Whether the cursor shape start..end scan lines is shown as the large cursor.
inline bool is_large_cursor(int start_line, int end_line) { return end_line - start_line >= 2; }

// ANSI colours and xterm cursor motion and shapes, with bright foregrounds as
// the 16-colour codes 90-97. PC colour n is ANSI colour kPcToAnsi[n].
TerminalStrings ansi_terminal_strings();
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC attribute a cell of attribute attr is shown in on a terminal of
// that depth (the 8/16-colour rule above; every other depth shows attr).
int displayed_attr(int attr, ColourDepth depth);

// What the terminal is known to show.
struct RenderState {
  bool screen_known = false;  // false: send every cell
  VideoMemory shown;
  int pen = -1;  // attributes in force (see the .cpp), -1 unknown
  int row = -1;  // terminal cursor, -1 unknown
  int column = -1;
  int cursor_hidden = -1;  // -1 unknown
  int cursor_large = -1;   // -1 unknown
};

// The bytes that make the terminal show frame (the keyboard pointer drawn
// in), and the state updated to match.
std::string render_frame(RenderState& state, const VideoMemory& frame, const TerminalStrings& strings);
