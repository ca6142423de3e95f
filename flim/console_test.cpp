/*
 * Runs the console in captured mode and compares the bytes it sends, read back through
 * console_captured. Each test first calls console_start_captured with the kind of stream, the
 * number of rows and the cursor's row, and the exact comparisons need that call to begin with an
 * empty capture. Rows count from 0 in the calls but from 1 in the escape sequences.
 */
#include "flim/console.h"

#include <gtest/gtest.h>

#include "flim/program_exit.h"

namespace {

TEST(Console, TerminalIsClearedWithoutMovingTheCursor) {
  console_start_captured(true, 25, 5);
  EXPECT_EQ(console_captured(), "\x1b[0;37;40m\x1b[2J");
  EXPECT_EQ(console_cursor_row(), 5);
  console_write("line\nline\n");
  EXPECT_EQ(console_cursor_row(), 7);
}

TEST(Console, RegionStartsAtTheCursorRowAndScrollsAtItsLastRow) {
  console_start_captured(true, 25, 8);
  // Rows 8 to 25 - 2 = 23 go out as 9;24. Setting a region moves a terminal's cursor home, so a
  // move to its first row must follow.
  console_set_region(console_cursor_row(), console_rows() - 2);
  EXPECT_EQ(console_captured(), "\x1b[0;37;40m\x1b[2J\x1b[9;24r\x1b[9;1H");
  // From row 8, 15 line ends reach row 23; the other 25 scroll.
  for (int i = 0; i < 40; ++i) console_write("     NAME.ZIP\n");
  EXPECT_EQ(console_cursor_row(), 23);  // row 24 is never reached
  console_stop();
  // The region is dropped again, the cursor kept where it was.
  const std::string reset =
      "\x1b"
      "7\x1b[r\x1b"
      "8\x1b[0m";
  EXPECT_EQ(console_captured().substr(console_captured().size() - reset.size()), reset);
}

TEST(Console, CursorOnTheLastRowGetsThatRowAloneAsRegion) {
  console_start_captured(true, 25, 24);
  // The region asked for is 24 to 23, its top below its bottom, and becomes row 24 alone.
  console_set_region(console_cursor_row(), console_rows() - 2);
  EXPECT_EQ(console_captured(), "\x1b[0;37;40m\x1b[2J\x1b[25;25r\x1b[25;1H");
  console_write("     A.ZIP\n     B.ZIP\n");
  EXPECT_EQ(console_cursor_row(), 24);
}

TEST(Console, FatalMessageClearsTheScreenWritesAtTheTopLeftAndThrows) {
  console_start_captured(true, 25, 3);
  console_set_region(3, 23);
  // Stays -1 if nothing is thrown, so the status check fails then too.
  int status = -1;
  try {
    console_fatal("Error opening file x\\files.idx", 251);
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 251);
  const std::string& out = console_captured();
  EXPECT_NE(out.find("\x1b[r\x1b[0;37;40m\x1b[2J\x1b[HError opening file x\\files.idx\x1b[0m"),
            std::string::npos);
}

TEST(Console, PlainStreamGetsTextOnlyAndTheFatalMessageAsALine) {
  console_start_captured(false, 25, 0);
  console_write("Pass #2, Importing Files\n");
  console_set_region(console_cursor_row(), console_rows() - 2);
  console_write("     A.ZIP\n");
  EXPECT_THROW(console_fatal("DLL Error, Rebuild FILES.BBS!", 250), ProgramExit);
  EXPECT_EQ(console_captured(), "Pass #2, Importing Files\n     A.ZIP\nDLL Error, Rebuild FILES.BBS!\n");
}

TEST(Console, FatalMessageShowsControlBytesOfAFileNameAsQuestionMarks) {
  for (bool as_terminal : {true, false}) {
    SCOPED_TRACE(as_terminal);
    console_start_captured(as_terminal, 25, 0);
    EXPECT_THROW(console_fatal("Error opening file /cd/\x1b]0;owned\x07.lst", 251), ProgramExit);
    EXPECT_NE(console_captured().find("Error opening file /cd/?]0;owned?.lst"), std::string::npos);
    // The console's own sequences here start with ESC [, so an ESC ] could come only from the file
    // name.
    EXPECT_EQ(console_captured().find("\x1b]"), std::string::npos);
  }
}

TEST(Console, SafeTextShowsControlBytesAsQuestionMarksAndCodePage437AsGlyphs) {
  struct Case {
    std::string name;
    std::string shown;
  } cases[] = {
      {"GAME.ZIP", "GAME.ZIP"},
      {"\x1b]0;own\x07.ZIP", "?]0;own?.ZIP"},
      {"\x1b[31mRED", "?[31mRED"},
      {"A\tB\rC\nD\x7f", "A?B?C?D?"},
      {"\x80\x81\xe1\xfe\xff", "\u00c7\u00fc\u00df\u25a0\u00a0"},
      {"\xb3\xc4\xdb.TXT", "\u2502\u2500\u2588.TXT"},
      {"\x9b"
       "31m",
       "\u00a2"
       "31m"},  // the 8-bit CSI byte is a glyph, not a sequence
  };
  // The split literals above keep a hex escape from taking in the digits after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(console_safe_text(c.name), c.shown);
  }
}

}  // namespace
