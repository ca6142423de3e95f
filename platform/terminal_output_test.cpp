#include "platform/terminal_output.h"

#include <gtest/gtest.h>

namespace {

VideoMemory blank_frame(int attr) {
  VideoMemory frame;
  for (int i = 0; i < kVideoBytes; i += 2) {
    frame.cells[static_cast<std::size_t>(i)] = ' ';
    frame.cells[static_cast<std::size_t>(i + 1)] = static_cast<std::uint8_t>(attr);
  }
  return frame;
}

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
  EXPECT_EQ(spaces, 2000u);
}

TEST(TerminalOutput, OneChangedCellSendsAFewDozenBytes) {
  const TerminalStrings strings = ansi_terminal_strings();
  RenderState state;
  VideoMemory frame = blank_frame(0x07);
  render_frame(state, frame, strings);
  EXPECT_EQ(render_frame(state, frame, strings), "") << "nothing changed, nothing sent";
  set_cell(frame, 10, 40, 0xDA, 0x4C);
  const std::string out = render_frame(state, frame, strings);
  EXPECT_EQ(out, "\x1b[11;41H\x1b[0m\x1b[91m\x1b[41m┌\x1b[1;1H") << "PC 4 red is ANSI 1, 12 bright red";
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
  EXPECT_EQ(out, "\x1b[3;6H\x1b[0m\x1b[93m\x1b[44m\x1b[5mfghij\x1b[?25l") << "9E: blinking yellow on blue";
}

TEST(TerminalOutput, KeyboardPointerShowsAsInvertedCell) {
  const TerminalStrings strings = ansi_terminal_strings();
  RenderState state;
  VideoMemory frame = blank_frame(0x5F);
  frame.cursor_hidden = true;
  render_frame(state, frame, strings);
  frame.pointer_drawn = true;
  frame.pointer_row = 0;
  frame.pointer_column = 3;
  EXPECT_EQ(render_frame(state, frame, strings), "\x1b[1;4H\x1b[0m\x1b[35m\x1b[47m ") << "5F shows as 75";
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
  EXPECT_EQ(first.substr(first.size() - 18), "\x1b[5;10H\x1b[?25h\x1b[3 q") << "underline for lines 6..7";
  frame.cursor_start = 1;  // the large cursor of the editors
  EXPECT_EQ(render_frame(state, frame, strings), "\x1b[1 q");
  frame.cursor_hidden = true;
  EXPECT_EQ(render_frame(state, frame, strings), "\x1b[?25l");
  frame.cursor_hidden = false;
  frame.cursor_row = 0;
  EXPECT_EQ(render_frame(state, frame, strings), "\x1b[1;10H\x1b[?25h");
}

}  // namespace
