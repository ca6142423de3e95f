/*
 * Checks the list importer at two levels. The ListJoin and ListParse tests hand literal text
 * straight to join_continuation_lines, parse_entry_line and parse_area_number, while the FlimRun
 * tests call run_flim in a laid-out test directory and look at the exit status, the captured
 * console text or the bytes left in the BBS files. The capture goes on from one run to the next,
 * so a test that compares console text after a second run starts a new capture first. Expected
 * offsets follow a record of 186 bytes with the present flag at 0, the area at 2, the description
 * at 25 and the size at 132.
 */
#include "flim/list_import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "data/file_services.h"
#include "flim/console.h"
#include "flim/file_base.h"
#include "flim/flim_run.h"
#include "flim/index_check.h"
#include "flim/program_exit.h"
#include "tests/support/flim_test_support.h"
#include "tests/support/unprivileged.h"

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;

// Runs pass 1 alone between two temporary files and gives back what it wrote. The list goes in
// through c_str(), so a case cannot hold a NUL byte.
std::string joined_text(const std::string& list, const ListRules& rules = {}) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::fputs(list.c_str(), in);
  std::rewind(in);
  join_continuation_lines(in, out, rules);
  // Pass 1 leaves the stream behind its last written byte; without going back the loop would find
  // nothing, and C asks for a repositioning between writing and reading the same stream.
  std::rewind(out);
  std::string text;
  // The int keeps EOF apart from a 0xFF byte, which a char could confuse with it.
  for (int character; (character = std::fgetc(out)) != EOF;) text += static_cast<char>(character);
  std::fclose(in);
  std::fclose(out);
  return text;
}

// Each expected text lacks the last line end, since pass 1 writes a line end only between lines. A
// bar alone still adds the joining blank: "A.ZIP 1 2" becomes "A.ZIP 1 2 ", and that blank ends
// the date field, so pass 2 can take the line with an empty description. A line of 1200 characters
// is read as 999 and then 201, which become two lines.
TEST(ListJoin, ContinuationLinesJoinTheirFileLineWithOneBlank) {
  struct Case {
    const char* what;
    std::string list;
    std::string scratch;
  } cases[] = {
      {"continuation", "GAME.ZIP 1234 01-02-93 three word text\n   | two more\n",
       "GAME.ZIP 1234 01-02-93 three word text two more"},
      {"extra blanks", "  GAME.ZIP   1234   01-02-93   three   word   text  \n",
       "GAME.ZIP 1234 01-02-93 three word text"},
      {"first line with a bar", "|ODD.ZIP 1 2 x\nB.ZIP 1 2 y\n", "|ODD.ZIP 1 2 x\nB.ZIP 1 2 y"},
      {"bar alone", "A.ZIP 1 2\n|\n", "A.ZIP 1 2 "},
      {"DOS line ends", "A.ZIP 1 2 a\r\nB.ZIP 1 2 b\r\n", "A.ZIP 1 2 a\nB.ZIP 1 2 b"},
      {"CR line ends", "A.ZIP 1 2 a\r  | more\rB.ZIP 1 2 b\r", "A.ZIP 1 2 a more\nB.ZIP 1 2 b"},
      {"CR line ends around an empty line", "A.ZIP 1 2 a\r\rB.ZIP 1 2 b", "A.ZIP 1 2 a\n\nB.ZIP 1 2 b"},
      {"mixed line ends", "A.ZIP 1 2 a\rB.ZIP 1 2 b\nC.ZIP 1 2 c\r\n",
       "A.ZIP 1 2 a\nB.ZIP 1 2 b\nC.ZIP 1 2 c"},
      {"long CR line", std::string(1200, 'x') + "\rA.ZIP 1 2 a",
       std::string(999, 'x') + "\n" + std::string(201, 'x') + "\nA.ZIP 1 2 a"},
      {"empty line", "A.ZIP 1 2 a\n\nB.ZIP 1 2 b", "A.ZIP 1 2 a\n\nB.ZIP 1 2 b"},
      {"long line", std::string(1200, 'x') + "\n", std::string(999, 'x') + "\n" + std::string(201, 'x')},
      {"empty list", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(joined_text(c.list), c.scratch);
  }
}

// By default leading blanks are cut but a leading tab stays, and a line of blanks comes out as an
// empty line. With the option both kinds of indented line join the line before, and the line of
// blanks disappears. The first line has nothing to join, so both columns agree there.
TEST(ListJoin, IndentedLinesContinueOnlyWhenAskedFor) {
  ListRules indented;
  indented.indented_continuations = true;
  struct Case {
    const char* what;
    std::string list;
    std::string by_default;
    std::string with_indentation;
  } cases[] = {
      {"blanks", "A.ZIP 1 2 first\n    more words\nB.ZIP 1 2 b\n", "A.ZIP 1 2 first\nmore words\nB.ZIP 1 2 b",
       "A.ZIP 1 2 first more words\nB.ZIP 1 2 b"},
      {"a tab", "A.ZIP 1 2 first\n\tmore\n", "A.ZIP 1 2 first\n\tmore", "A.ZIP 1 2 first more"},
      {"bar lines as ever", "A.ZIP 1 2 a\n  | b\n", "A.ZIP 1 2 a b", "A.ZIP 1 2 a b"},
      {"blank line", "A.ZIP 1 2 a\n   \nB.ZIP 1 2 b\n", "A.ZIP 1 2 a\n\nB.ZIP 1 2 b",
       "A.ZIP 1 2 a\nB.ZIP 1 2 b"},
      {"indented first line", "  A.ZIP 1 2 a\n", "A.ZIP 1 2 a", "A.ZIP 1 2 a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(joined_text(c.list), c.by_default);
    EXPECT_EQ(joined_text(c.list, indented), c.with_indentation);
  }
}

// The rows sit on the edges of the rules: a name of 12 characters passes and one of 13 does not,
// and 100 characters of description are cut to 77. "A.ZIP 1 2 " parses because a blank ends its
// date, while "NAME.ZIP 12 01-01-94" stops at the date and is refused. Path characters count
// against the name only, so the same ones in a description pass through unchanged.
TEST(ListParse, LinesSplitIntoNameAndDescriptionOrAreRefused) {
  struct Case {
    std::string line;
    bool parses;
    std::string name;
    std::string description;
  } cases[] = {
      {"GAME.ZIP 1234 01-02-93 A fine game", true, "GAME.ZIP", "A fine game"},
      {"A.ZIP 1 2 ", true, "A.ZIP", ""},
      {"|ODD.ZIP 1 2 x", true, "|ODD.ZIP", "x"},
      {"NAME.ZIP 12", false, "", ""},
      {"NAME.ZIP 12 01-01-94", false, "", ""},
      {"", false, "", ""},
      {"NAME.ZIP", false, "", ""},
      {"TWELVE_CHARS 1 2 ok", true, "TWELVE_CHARS", "ok"},
      {"THIRTEEN_CHAR 1 2 too long a name", false, "", ""},
      {"LONG.TXT 1 2 " + std::string(100, 'd'), true, "LONG.TXT", std::string(77, 'd')},
      {"..\\AREA.DAT 1 2 a path up", false, "", ""},
      {"\\ETC\\PASSWD 1 2 from the root", false, "", ""},
      {"/etc/passwd 1 2 a Linux path", false, "", ""},
      {"C:AUTOEXEC 1 2 a drive", false, "", ""},
      {"A.ZIP 1 2 a\\b/c:d in the description", true, "A.ZIP", "a\\b/c:d in the description"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FileRecord entry;
    // ASSERT ends the test at the first wrong verdict, so the fields of an entry are never
    // compared after a line that should have been refused was taken, or the other way round.
    ASSERT_EQ(parse_entry_line(c.line.c_str(), &entry), c.parses);
    if (!c.parses) continue;
    EXPECT_EQ(std::string(entry.name.data()), c.name);
    EXPECT_EQ(std::string(entry.description.data()), c.description);
  }
}

// With numeric_sizes each group between separators needs digits: "1,234,567" and "1.234" pass,
// "1,,2" and ",12" hold an empty group and fail. The last row shows why the option exists: by
// default a ruler of dashes splits into four good fields and is taken as an entry.
TEST(ListParse, OptionsTakeLinesWithoutDescriptionAndRefuseSizesThatAreNoNumber) {
  ListRules without_description;
  without_description.empty_descriptions = true;
  ListRules numeric;
  numeric.numeric_sizes = true;
  struct Case {
    std::string line;
    // A reference, so the rule sets must outlive the table. The ListRules{} written in the last
    // row does, because brace initialization of an aggregate extends the temporary's life to that
    // of cases.
    const ListRules& rules;
    bool parses;
    std::string description;
  } cases[] = {
      {"NAME.ZIP 12 01-01-94", without_description, true, ""},
      {"NAME.ZIP 12 01-01-94 text", without_description, true, "text"},
      {"NAME.ZIP 12", without_description, false, ""},
      {"NAME.ZIP 1,234,567 01-01-94 text", numeric, true, "text"},
      {"NAME.ZIP 1.234 01-01-94 text", numeric, true, "text"},
      {"-------- ------- -------- -----------", numeric, false, ""},
      {"Filename Size Date Description", numeric, false, ""},
      {"NAME.ZIP 12k 01-01-94 text", numeric, false, ""},
      {"NAME.ZIP 1,,2 01-01-94 text", numeric, false, ""},
      {"NAME.ZIP ,12 01-01-94 text", numeric, false, ""},
      {"-------- ------- -------- -----------", ListRules{}, true, "-----------"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FileRecord entry;
    ASSERT_EQ(parse_entry_line(c.line.c_str(), &entry, c.rules), c.parses);
    if (c.parses) {
      EXPECT_EQ(std::string(entry.description.data()), c.description);
    }
  }
}

// The sum is kept in 16 bits, so "65537" wraps to 65537 - 65536 = 1. Reading stops at the first
// character that is no digit, which gives 7 for " \t7x" and 0 for "abc".
TEST(ListParse, AreaNumberTakesBlanksTabsSignAndDigits) {
  struct Case {
    const char* text;
    int area;
  } cases[] = {{"12", 12}, {" \t7x", 7}, {"-3", -3}, {"+4", 4}, {"abc", 0}, {"", 0}, {"65537", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_area_number(c.text), c.area);
  }
}

// Each test starts from an empty base whose area 2 lies on the cd directory. environment_ spells
// the variable vantor in lower case while later tests write VANTOR, so both spellings have to be
// understood.
class FlimRun : public FlimDirectoryTest {
 protected:
  void SetUp() override {
    FlimDirectoryTest::SetUp();
    lay_out_empty_base_with_area_two_on_cd();
    // Four bytes, the size a record of GAME.ZIP must carry. The temporary stream closes at the end
    // of the statement, so the file is complete before a run looks at it.
    std::ofstream("cd/GAME.ZIP") << "game";
  }

  // Lets one test import twice from nothing. The first two files become zero-length, but files.idx
  // still needs its header and one page without entries.
  void empty_base() {
    write_bytes("bbs/files.bbs", {});
    write_bytes("bbs/areas.idx", {});
    write_bytes("bbs/files.idx", make_index_header(make_index_page(0, kNone, {}), kNone, 1));
  }

  // Resets nothing, so a test that runs twice calls file_base_reset or console_start_captured
  // itself where the second run must not see what the first one left.
  int run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    return run_flim(arguments, environment);
  }

  // PATH comes first and is longer than 128 characters, as on most Linux systems.
  std::vector<std::string> environment_ = {"PATH=/usr/bin" + std::string(200, ':'), "vantor=bbs"};
  // What the console shows before the first entry of pass 2.
  const std::string up_to_pass_2_ =
      "FLIM, File List Importer for Vantor DKV file areas\nCopyright (C) Larkmesh developers\n\n"
      "Pass #1, Converting Multiple Description Lines.\nPass #2, Importing Files\n";
};

// Three kinds of line go through one run: an entry on the CD with a continuation, a line without a
// date, and an entry whose file is not on the CD. The second gives only the error line; the third
// still gets a record and a key, with its present flag at 0.
TEST_F(FlimRun, ImportsEveryParsedEntryAndPrintsTheConsoleLines) {
  std::ofstream("files.lst") << "GAME.ZIP 4 01-02-93 A game\n"
                                "   | with more text\n"
                                "BAD.ZIP 12\n"
                                "NOTHERE.TXT 1 2 gone\n";
  // The argument is in upper case and the list was created in lower case, so the name must be
  // found whatever its case.
  EXPECT_EQ(run({"2", "FILES.LST"}, environment_), 0);
  EXPECT_EQ(console_captured(), up_to_pass_2_ +
                                    "     GAME.ZIP\n"
                                    "Parsering Error, Skipping Entry.\n"
                                    "     NOTHERE.TXT\n");
  EXPECT_EQ(console_captured().find('\x1b'), std::string::npos);
  EXPECT_EQ(file_exists("-TMP.!!!"), 0);
  Bytes files = read_bytes("bbs/files.bbs");
  // Two records for three listed names, because the line of BAD.ZIP did not parse and adds none.
  ASSERT_EQ(files.size(), 2 * 186u);
  EXPECT_STREQ(reinterpret_cast<const char*>(files.data() + 25), "A game with more text");
  EXPECT_EQ(files[0], 1);
  EXPECT_EQ(u32_at(files, 132), 4u);
  EXPECT_EQ(files[186], 0);  // NOTHERE.TXT is not on the CD
  EXPECT_EQ(u16_at(files, 2), 2);
  IndexCheckResult check = index_check_file("bbs\\files.idx");
  ASSERT_TRUE(check.problems.empty());
  ASSERT_EQ(check.entries.size(), 2u);
  EXPECT_EQ(check.entries[1].key, "NOTHERE.TXT");
  // A key refers to its record by byte offset, not by number: the second record begins at 1 * 186.
  EXPECT_EQ(check.entries[1].record_reference, 186u);
}

// Each option has its line here: -s refuses the heading and the ruler, whose size fields are no
// numbers, -i joins the indented text to GAME.ZIP, and --no-description takes BARE.ZIP, which ends
// after its date.
TEST_F(FlimRun, OptionsReadACdIndexWithHeadingsBareLinesAndIndentedDescriptions) {
  std::ofstream("cd.lst") << "Filename      Size     Date      Description\n"
                             "------------  -------  --------  -----------------\n"
                             "GAME.ZIP          4  01-02-93  A game that\n"
                             "                             goes on here\n"
                             "BARE.ZIP        100  01-02-93\n"
                             "*               100  01-02-93  a star is a name\n";
  EXPECT_EQ(run({"-i", "--no-description", "-s", "2", "cd.lst"}, environment_), 0);
  EXPECT_EQ(console_captured(), up_to_pass_2_ +
                                    "Parsering Error, Skipping Entry.\n"
                                    "Parsering Error, Skipping Entry.\n"
                                    "     GAME.ZIP\n"
                                    "     BARE.ZIP\n"
                                    "     *\n");
  Bytes files = read_bytes("bbs/files.bbs");
  ASSERT_EQ(files.size(), 3 * 186u);
  EXPECT_STREQ(reinterpret_cast<const char*>(files.data() + 25), "A game that goes on here");
  EXPECT_STREQ(reinterpret_cast<const char*>(files.data() + 186 + 25), "");
  EXPECT_EQ(files[2 * 186], 0);  // "*" names no file of the CD, not GAME.ZIP
  EXPECT_EQ(u32_at(files, 2 * 186 + 132), 0u);

  // Without the options the same list reads as it always has.
  empty_base();
  // The base files were just rewritten, so what the first run left in the file base has to go, and
  // a new capture keeps its console text out of the comparison.
  file_base_reset();
  console_start_captured(false, 25, 0);
  EXPECT_EQ(run({"2", "cd.lst"}, environment_), 0);
  // The number of errors is again two, but for other lines. The heading and the ruler of 12 dashes
  // now pass as entries, while "goes on here" is a line of its own that ends in its date field, as
  // the line of BARE.ZIP does.
  EXPECT_EQ(console_captured(), up_to_pass_2_ +
                                    "     Filename\n"
                                    "     ------------\n"
                                    "     GAME.ZIP\n"
                                    "Parsering Error, Skipping Entry.\n"
                                    "Parsering Error, Skipping Entry.\n"
                                    "     *\n");
}

TEST_F(FlimRun, ImportEndsByFlushingTheThreeFilesOnce) {
  std::ofstream("files.lst") << "GAME.ZIP 4 01-02-93 A game\nOTHER.ZIP 1 2 x\n";
  int flushes = 0;
  // The hook sees each flush and returns 0 to let it succeed or an errno value to make it fail.
  // Two entries and still three calls show that flushing goes by file, not by entry.
  file_services_set_flush_hook([&](int) {
    ++flushes;
    return 0;
  });
  EXPECT_EQ(run({"2", "files.lst"}, environment_), 0);
  EXPECT_EQ(flushes, 3);
  // A flush that fails is a write that failed.
  file_services_set_flush_hook([](int flush) { return flush == 1 ? EIO : 0; });
  file_base_reset();
  console_start_captured(false, 25, 0);
  EXPECT_EQ(run({"2", "files.lst"}, environment_), kExitWriteError);
  // The hook stays set after the run; left in place, it would make flushes fail in later tests of
  // the same process.
  file_services_set_flush_hook(nullptr);
  // Cuts out the last console line. The search starts at size() - 2 to step over the final line
  // end: in "a\nb\n" it starts at 2, finds the line end at 1, and the text from 2 on is "b\n".
  EXPECT_EQ(console_captured().substr(console_captured().rfind('\n', console_captured().size() - 2) + 1),
            "Error writing file bbs/areas.idx\n");
  EXPECT_NE(console_captured_diagnostics().find("Input/output error"), std::string::npos);
}

// Records are appended without a look at what is there, so 2 lines in 2 runs give 4 records. The
// area keeps its single entry of 6 bytes, and names already in the index gain no second key.
TEST_F(FlimRun, SecondRunOfTheSameListAddsRecordsButNoKeys) {
  std::ofstream("files.lst") << "GAME.ZIP 4 01-02-93 A game\nOTHER.ZIP 1 2 x\n";
  ASSERT_EQ(run({"2", "files.lst"}, environment_), 0);
  Bytes index_once = read_bytes("bbs/files.idx");
  ASSERT_EQ(run({"2", "files.lst"}, environment_), 0);
  EXPECT_EQ(read_bytes("bbs/files.bbs").size(), 4 * 186u);
  EXPECT_EQ(read_bytes("bbs/areas.idx").size(), 6u);
  EXPECT_EQ(read_bytes("bbs/files.idx"), index_once);
}

TEST_F(FlimRun, MissingArgumentOrListGivesTheSyntaxAndTouchesNothing) {
  const std::string syntax = "File Not Found or Not Specified.\nSyntax: FLIM <AREA#> <INFILE>\n\n";
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{}, {"2"}, {"2", "none.lst"}, {"2", "cd"}}) {
    // Every round needs its own capture, since the comparison is with the whole text and not with
    // its end.
    console_start_captured(false, 25, 0);
    EXPECT_EQ(run(arguments, environment_), 0);
    EXPECT_EQ(console_captured(), syntax);
  }
  EXPECT_TRUE(read_bytes("bbs/files.bbs").empty());
  EXPECT_TRUE(read_bytes("bbs/areas.idx").empty());
  // A mistyped list name on a machine without the BBS files still gets the
  // syntax lines, not an error about the board file.
  std::remove("bbs/filboard.bbs");
  console_start_captured(false, 25, 0);
  EXPECT_EQ(run({"2", "none.lst"}, environment_), 0);
  EXPECT_EQ(console_captured(), syntax);
}

// Status 0 goes with a list that cannot be found, reached or read as a file, and kExitOpenError
// with one that is there but refuses to open. In both cases the system's reason goes to the
// diagnostics.
TEST_F(FlimRun, AListItCannotUseIsToldWithTheSystemsReason) {
  ASSERT_EQ(mkdir("locked", 0755), 0);
  std::ofstream("locked/files.lst") << "GAME.ZIP 4 1 x\n";
  std::ofstream("secret.lst") << "GAME.ZIP 4 1 x\n";
  ASSERT_EQ(chmod("secret.lst", 0), 0);
  // Comes after the file inside was created, because a directory of mode 0 lets an ordinary user
  // neither create nor reach anything in it.
  ASSERT_EQ(chmod("locked", 0), 0);
  struct Case {
    const char* list;
    int status;
    std::string diagnostics;
  } cases[] = {
      {"none.lst", 0, "flim: none.lst: No such file or directory\n"},
      {"cd", 0, "flim: cd: Is a directory\n"},
      {"locked/files.lst", 0, "flim: locked/files.lst: Permission denied\n"},
      {"secret.lst", kExitOpenError, "flim: secret.lst: Permission denied\n"},
  };
  // As the operator's own user: root may read anything.
  bool is_told = run_unprivileged([&] {
    // Wrong rows are printed and gathered into one result, which the EXPECT below reads, so that
    // one run shows all of them.
    bool is_right = true;
    for (const Case& c : cases) {
      console_start_captured(false, 25, 0);
      int status = run(std::vector<std::string>{"2", c.list}, environment_);
      if (status != c.status || console_captured_diagnostics() != c.diagnostics) {
        std::fprintf(stderr, "%s: status %d, told \"%s\"\n", c.list, status,
                     console_captured_diagnostics().c_str());
        is_right = false;
      }
    }
    return is_right;
  });
  EXPECT_TRUE(is_told);
  // Gives access back, since an ordinary user could not delete the file inside a directory of mode
  // 0.
  ASSERT_EQ(chmod("locked", 0755), 0);
}

TEST_F(FlimRun, EmptyListPrintsBothPassesAndLeavesNoScratchFile) {
  std::ofstream("empty.lst");
  // Stale scratch text must not reach pass 2: "left over" has too few fields and would show up as
  // a parse error line after up_to_pass_2_.
  std::ofstream("-tmp.!!!") << "left over";
  EXPECT_EQ(run({"2", "empty.lst"}, environment_), 0);
  EXPECT_EQ(console_captured(), up_to_pass_2_);
  EXPECT_EQ(file_exists("-TMP.!!!"), 0);
  EXPECT_TRUE(read_bytes("bbs/files.bbs").empty());
}

// The outcome rests on the machine having no filboard.bbs in its root directory.
TEST_F(FlimRun, WithoutVantorTheBbsFilesAreLookedForInTheRoot) {
  std::ofstream("files.lst") << "GAME.ZIP 4 1 x\n";
  EXPECT_EQ(run({"2", "files.lst"}, {"HOME=/nowhere"}), kExitOpenError);
  EXPECT_EQ(console_captured(), "Error opening file /filboard.bbs\n");
}

// Checks both sides of the limit: 92 characters are refused for their length, while 91 pass that
// check and the run fails only on opening a file in a directory that does not exist.
TEST_F(FlimRun, VantorLongerThanTheDataDirectoryRefusesToRun) {
  std::ofstream("files.lst") << "GAME.ZIP 4 1 x\n";
  EXPECT_EQ(run({"2", "files.lst"}, {"VANTOR=" + std::string(92, 'd')}), kExitDirectoryTooLong);
  EXPECT_EQ(console_captured(), "VANTOR Directory Longer Than 91 Characters.\n");
  console_start_captured(false, 25, 0);
  EXPECT_EQ(run({"2", "files.lst"}, {"VANTOR=" + std::string(91, 'd')}), kExitOpenError);
}

TEST_F(FlimRun, BrokenChainLeavesTheScratchFileAndEndsWithItsOwnStatus) {
  // Area 2's chain begins at a record of area 9.
  Bytes record(186, 0);
  put_u16_at(&record, 2, 9);
  write_bytes("bbs/files.bbs", record);
  Bytes entry(6, 0);
  // Only the area number is set; the bytes left at zero point the chain at offset 0, where the
  // record of area 9 lies.
  put_u16_at(&entry, 0, 2);
  write_bytes("bbs/areas.idx", entry);
  std::ofstream("files.lst") << "GAME.ZIP 4 1 x\n";
  EXPECT_EQ(run({"2", "files.lst"}, environment_), kExitBrokenChain);
  EXPECT_EQ(console_captured(),
            up_to_pass_2_ + "DLL Error, Rebuild FILES.BBS!\n");  // a name shows once its file is in
  EXPECT_EQ(file_exists("-TMP.!!!"), 1);
  // The broken chain has to be noticed before anything is appended, so the file still holds just
  // the one record.
  EXPECT_EQ(read_bytes("bbs/files.bbs"), record);
}

}  // namespace
