/*
 * Pins the exact bytes render_frame sends and the attributes behind them, using
 * ansi_terminal_strings so that the expected escape sequences do not depend on TERM. The rendering
 * tests keep one RenderState and alter the frame between calls: the first call sends the whole
 * page and brings the state up to date, and a later call returns only the difference. Calls within
 * such a test therefore build on each other and cannot be reordered. The table tests call the
 * colour functions directly.
 */
#include "platform/terminal_output.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/pc_palette.h"

namespace {

// A cell is two bytes, the character first and then its attribute. Cursor and pointer fields keep
// the VideoMemory defaults, which tests override where they matter.
VideoMemory blank_frame(int attr) {
  VideoMemory frame;
  for (int i = 0; i < kVideoBytes; i += 2) {
    frame.cells[static_cast<std::size_t>(i)] = ' ';
    frame.cells[static_cast<std::size_t>(i + 1)] = static_cast<std::uint8_t>(attr);
  }
  return frame;
}

// Row 10, column 40 is cell 840: its character is byte 1680, its attribute byte 1681. Row and
// column must lie on the 80x25 page.
void set_cell(VideoMemory& frame, int row, int column, int character, int attr) {
  frame.cells[static_cast<std::size_t>((row * 80 + column) * 2)] = static_cast<std::uint8_t>(character);
  frame.cells[static_cast<std::size_t>((row * 80 + column) * 2 + 1)] = static_cast<std::uint8_t>(attr);
}

TEST(TerminalOutput, FirstFrameWritesEveryCellInExplicitColoursWithoutErase) {
  const TerminalStrings strings = ansi_terminal_strings();
  RenderState state;
  VideoMemory frame = blank_frame(0x1F);
  frame.cursor_hidden = true;  // no cursor shape string, whose space would be counted
  const std::string out = render_frame(state, frame, strings);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[K"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0m\x1b[97m\x1b[44m"), std::string::npos) << "PC 1 blue is ANSI 4, 15 bright white";
  std::size_t spaces = 0;
  for (char c : out) spaces += c == ' ';
  // One space for each of the 80 x 25 cells; the colour and move sequences contain none.
  EXPECT_EQ(spaces, 2000u);
}

TEST(TerminalOutput, OneChangedCellSendsAFewDozenBytes) {
  const TerminalStrings strings = ansi_terminal_strings();
  RenderState state;
  VideoMemory frame = blank_frame(0x07);
  render_frame(state, frame, strings);
  // The first call left pen 07 and the cursor at 0,0 in the state, so nothing in render_frame has
  // a byte to add.
  EXPECT_EQ(render_frame(state, frame, strings), "") << "nothing changed, nothing sent";
  set_cell(frame, 10, 40, 0xDA, 0x4E);
  const std::string out = render_frame(state, frame, strings);
  // Writing the glyph leaves the terminal's cursor one column to its right, so a last move returns
  // it to the frame's own cursor at 0,0.
  EXPECT_EQ(out, "\x1b[11;41H\x1b[0m\x1b[93m\x1b[41m┌\x1b[1;1H") << "PC 4 red is ANSI 1, 14 yellow ANSI 93";
  // size() counts bytes, not characters: the box glyph takes three in UTF-8 and the whole string
  // 31.
  EXPECT_LE(out.size(), 48u);
}

TEST(TerminalOutput, RunsOfCellsShareCursorMovesAndColours) {
  const TerminalStrings strings = ansi_terminal_strings();
  RenderState state;
  VideoMemory frame = blank_frame(0x07);
  render_frame(state, frame, strings);
  for (int column = 5; column < 10; ++column) set_cell(frame, 2, column, 'a' + column, 0x9E);
  frame.cursor_hidden = true;
  const std::string out = render_frame(state, frame, strings);
  // Only the first changed cell needs the move and the pen; the four after it find both in force.
  // With the cursor hidden there is no move back.
  EXPECT_EQ(out, "\x1b[3;6H\x1b[0m\x1b[93m\x1b[44m\x1b[5mfghij\x1b[?25l") << "9E: blinking yellow on blue";
}

TEST(TerminalOutput, KeyboardPointerHasColoursOfItsOwnAgainstTheCells) {
  const TerminalStrings strings = ansi_terminal_strings();
  RenderState state;
  VideoMemory frame = blank_frame(0x5F);
  frame.cursor_hidden = true;
  render_frame(state, frame, strings);
  // The cells stay untouched: this one is sent again because pen_of sees the pointer in the new
  // frame but not in state.shown.
  frame.pointer_drawn = true;
  frame.pointer_row = 0;
  frame.pointer_column = 3;
  EXPECT_EQ(render_frame(state, frame, strings), "\x1b[1;4H\x1b[0m\x1b[30m\x1b[42m ") << "5F shows as 20";
  // On a 16-colour terminal 7F is shown as 70 (below), so the pointer is
  // chosen against black letters: bright white on green.
  set_cell(frame, 0, 3, 'S', 0x7F);
  EXPECT_EQ(render_frame(state, frame, strings), "\x1b[1;4H\x1b[0m\x1b[97m\x1b[42mS");
}

TEST(TerminalOutput, PointerChangesBothColoursOfEveryCell) {
  for (int attr = 0; attr < 256; ++attr) {
    const int pointer = pointer_cell_attr(attr);
    SCOPED_TRACE(attr);
    EXPECT_NE(pointer & 0x0F, attr & 0x0F) << "letter";
    // pointer >> 4 still carries the blink bit, so this compares backgrounds only as long as the
    // last check finds that bit clear.
    EXPECT_NE(pointer >> 4, (attr >> 4) & 0x07) << "background";
    EXPECT_NE(pointer & 0x0F, pointer >> 4) << "the pointer's own letter shows";
    EXPECT_EQ(pointer & 0x80, 0) << "no blink";
  }
}

// 8- and 16-colour terminals: a bright letter on the background of its own
// colour would be hard to read in their palettes (xterm: #ffffff on #e5e5e5).
TEST(TerminalOutput, BrightLettersOnTheirOwnColourStayReadableOnFewColours) {
  // 0xBB passes through both rules: letter 11 is background 3 + 8, so it first becomes 15, and as
  // that still misses the least contrast the search settles on 8, blink bit kept. 0x08 also has a
  // letter 8 above its background, but black is exempt from the first rule.
  struct Case {
    int attr;
    int shown;
  } cases[] = {
      {0x7F, 0x70},
      {0x19, 0x1F},
      {0x5D, 0x5F},
      {0x4C, 0x4F},
      {0xCE, 0xCE},
      {0x9E, 0x9E},
      {0x08, 0x08},
      {0x1F, 0x1F},
      {0x70, 0x70},
      {0x77, 0x77},
      {0xF7, 0xF7},
      // Bright white on xterm's cyan is 1.99:1: dark grey, 2.01:1.
      {0xBB, 0xB8},
      // Yellow on light grey, the control screen's header, is 1.17:1 there:
      // dark grey (#7f7f7f) is the nearest colour that reads.
      {0x7E, 0x78},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    EXPECT_EQ(displayed_attr(c.attr, ColourDepth::k16), c.shown);
    EXPECT_EQ(displayed_attr(c.attr, ColourDepth::k8), c.shown);
    EXPECT_EQ(displayed_attr(c.attr, ColourDepth::k256), c.attr) << "the PC palette needs no help";
    EXPECT_EQ(displayed_attr(c.attr, ColourDepth::kDirect), c.attr);
  }
}

// Every letter shown in a terminal's own colours measures at least
// kLeastTextContrast against its background in xterm's palette; only a
// letter in the colour of its background stays as it is (unseen on purpose).
TEST(TerminalOutput, EveryLetterOnFewColoursReachesTheLeastContrast) {
  // Mirrors own_colour, which is private to the renderer: PC 9 is kPcToAnsi[1] + 8, xterm entry
  // 12.
  auto own = [](int pc) { return kXtermColours[kPcToAnsi[pc & 7] + (pc & 8)]; };
  for (int attr = 0; attr < 256; ++attr) {
    SCOPED_TRACE(attr);
    const int shown = displayed_attr(attr, ColourDepth::k8);
    EXPECT_EQ(shown & 0xF0, attr & 0xF0) << "background and blink stay";
    if ((attr & 0x0F) == ((attr >> 4) & 0x07)) {
      EXPECT_EQ(shown, attr);
      continue;
    }
    EXPECT_GE(contrast_ratio(own(shown & 0x0F), own((shown >> 4) & 0x07)), kLeastTextContrast);
    // Equality carries the contrast just measured for 8 colours over to 16.
    EXPECT_EQ(displayed_attr(attr, ColourDepth::k16), shown);
  }
}

TEST(TerminalOutput, WithoutColoursLighterBackgroundsShowReversedAndThePointerTurnsItOver) {
  TerminalStrings strings = ansi_terminal_strings();
  strings.depth = ColourDepth::kNone;
  RenderState state;
  VideoMemory frame = blank_frame(0x7F);
  frame.cursor_hidden = true;
  set_cell(frame, 0, 0, 'a', 0x70);
  set_cell(frame, 0, 1, 'b', 0x07);
  set_cell(frame, 0, 2, 'c', 0x9E);
  const std::string first = render_frame(state, frame, strings);
  // 70 has the lighter background, so reverse; 07 needs nothing beyond the reset; 9E is bold and
  // blinking; the 7F filler is bold, as light grey is darker than white.
  const std::string start = "\x1b[1;1H\x1b[0m\x1b[7ma\x1b[0mb\x1b[0m\x1b[1m\x1b[5mc\x1b[0m\x1b[1m ";
  EXPECT_EQ(first.substr(0, start.size()), start);
  EXPECT_FALSE(std::regex_search(first, std::regex("\x1b\\[(3|4|9)[0-7]m"))) << "no colour is sent";
  frame.pointer_drawn = true;
  frame.pointer_row = 0;
  frame.pointer_column = 0;
  EXPECT_EQ(render_frame(state, frame, strings), "\x1b[1;1H\x1b[0ma");
  frame.pointer_column = 3;
  // Moving the pointer sends two cells: the one it left gets its reverse back, and the one it
  // enters gains reverse on top of bold.
  EXPECT_EQ(render_frame(state, frame, strings), "\x1b[1;1H\x1b[0m\x1b[7ma\x1b[1;4H\x1b[0m\x1b[1m\x1b[7m ");
}

}  // namespace

namespace {

TEST(TerminalOutput, CursorFollowsPositionVisibilityAndShape) {
  const TerminalStrings strings = ansi_terminal_strings();
  RenderState state;
  VideoMemory frame = blank_frame(0x07);
  frame.cursor_row = 4;
  frame.cursor_column = 9;
  const std::string first = render_frame(state, frame, strings);
  // The last 18 bytes are the move (7), show (6) and shape (5), each sent because the state did
  // not know it yet.
  EXPECT_EQ(first.substr(first.size() - 18), "\x1b[5;10H\x1b[?25h\x1b[3 q") << "underline for lines 6..7";
  frame.cursor_start = 1;  // the large cursor of the editors
  EXPECT_EQ(render_frame(state, frame, strings), "\x1b[1 q");
  frame.cursor_hidden = true;
  EXPECT_EQ(render_frame(state, frame, strings), "\x1b[?25l");
  frame.cursor_hidden = false;
  frame.cursor_row = 0;
  // The move comes before the show, so the cursor never appears at its old place. The block shape
  // stayed in force while hidden and is not sent again.
  EXPECT_EQ(render_frame(state, frame, strings), "\x1b[1;10H\x1b[?25h");
}

}  // namespace

namespace {

TEST(PcPalette, NearestEntriesOfThe256ColourPalette) {
  // Indexed by PC colour number. No entry is below 16, where the terminal's own colours lie; only
  // the two greys, 7 and 8, land in the grey ramp from 232 up.
  const int expected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(nearest_256_colour(kPcPalette[pc]), expected[pc]) << pc;
  EXPECT_EQ(packed_rgb(kPcPalette[7]), 0xAAAAAA);
}

}  // namespace
