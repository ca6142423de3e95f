// The real flim program run as a process: with standard output on a pipe it
// writes plain lines; on a pseudo-terminal it asks for the cursor, clears the
// screen and scrolls the names inside a region; its exit statuses.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "tests/support/flim_test_support.h"

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;

// The status stays -1 unless the program exits by itself, so one killed by a signal is told apart
// from every real exit code.
struct Outcome {
  int status = -1;
  std::string output;
};

// Runs in the forked child and does not come back: execve replaces the process, or _exit ends it.
// VANTOR=bbs is the whole environment, so the tester's own settings cannot sway a run, and the
// relative path works because the child keeps the test's current directory.
void exec_flim(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(FLIM_BINARY)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  char vantor[] = "VANTOR=bbs";
  char* envp[] = {vantor, nullptr};
  execve(FLIM_BINARY, argv.data(), envp);
  // _exit skips exit handlers and the flushing of stdio buffers copied from the test process,
  // which would otherwise act twice. A failed start shows up as status 127.
  _exit(127);
}

std::string read_to_end(int descriptor) {
  std::string text;
  char buffer[4096];
  // Ends at end of file or on an error. End of file comes only when no process holds the pipe's
  // write end any more.
  for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  close(descriptor);
  return text;
}

// Standard output and standard error on pipes of their own (what the tests
// print fits a pipe's buffer, so reading one after the other cannot stall).
Outcome run_on_pipe(const std::vector<std::string>& arguments, std::string* errors = nullptr) {
  int out[2];
  int err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    exec_flim(arguments);
  }
  // The parent has to drop its copies of the write ends, or read_to_end would wait for ever after
  // flim has ended.
  close(out[1]);
  close(err[1]);
  Outcome outcome;
  outcome.output = read_to_end(out[0]);
  std::string error_text = read_to_end(err[0]);
  if (errors != nullptr) *errors = error_text;
  int status = 0;
  // Waiting comes after reading, so flim is not waited for while it may still be blocked on a full
  // pipe.
  waitpid(child, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// Runs flim on a 25 x 80 pseudo-terminal and answers its cursor question
// with the given row (1-based, as a terminal reports it).
Outcome run_on_terminal(const std::vector<std::string>& arguments, int reported_row) {
  winsize size{25, 80, 0, 0};
  int terminal = -1;
  // The child gets the pseudo-terminal as standard input, output and error, so error messages land
  // in the same output text.
  pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) exec_flim(arguments);
  Outcome outcome;
  bool answered = false;
  char buffer[4096];
  while (true) {
    pollfd waiting{terminal, POLLIN, 0};
    // The 5 seconds limit each silence, not the whole run; new output starts the count again.
    if (poll(&waiting, 1, 5000) <= 0) break;
    ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the program has ended
    outcome.output.append(buffer, static_cast<std::size_t>(got));
    // The search covers all output so far because a read may split the question in two; the flag
    // keeps the answer from being sent again on later reads.
    if (!answered && outcome.output.find("\x1b[6n") != std::string::npos) {
      std::string reply = "\x1b[" + std::to_string(reported_row) + ";1R";
      EXPECT_EQ(write(terminal, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
      answered = true;
    }
  }
  // Closing this side before waitpid hangs up the terminal, so a flim that fell silent gets SIGHUP
  // instead of being waited for while it waits for input.
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

class FlimProgram : public FlimDirectoryTest {
 protected:
  // Lays out an empty file base in bbs, the folder exec_flim names in VANTOR, and a list of two
  // files to import into it.
  void SetUp() override {
    FlimDirectoryTest::SetUp();
    ASSERT_EQ(mkdir("bbs", 0755), 0);
    write_bytes("bbs/filboard.bbs", Bytes(204, 0));
    write_bytes("bbs/files.bbs", {});
    write_bytes("bbs/areas.idx", {});
    write_bytes("bbs/files.idx", make_index_header(make_index_page(0, kNone, {}), kNone, 1));
    std::ofstream("files.lst") << "ONE.ZIP 1 2 first\nTWO.ZIP 1 2 second\n";
  }
};

TEST_F(FlimProgram, PipedOutputIsPlainLinesAndTheRunEndsWithStatusZero) {
  Outcome outcome = run_on_pipe({"1", "files.lst"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "FLIM, File List Importer for Vantor DKV file areas\nCopyright (C) Larkmesh developers\n\n"
            "Pass #1, Converting Multiple Description Lines.\nPass #2, Importing Files\n     ONE.ZIP\n     "
            "TWO.ZIP\n");
  // One 186-byte record for each line of files.lst: 372 bytes.
  EXPECT_EQ(read_bytes("bbs/files.bbs").size(), 2 * 186u);
}

TEST_F(FlimProgram, TerminalGetsAClearedScreenAndNamesScrollingBelowThePassLines) {
  Outcome outcome = run_on_terminal({"1", "files.lst"}, 10);
  EXPECT_EQ(outcome.status, 0);
  const std::string& out = outcome.output;
  std::size_t cleared = out.find("\x1b[0;37;40m\x1b[2J");
  ASSERT_NE(cleared, std::string::npos);
  EXPECT_EQ(out.find("\x1b[H"), std::string::npos);  // the cursor stays where the shell left it
  // Cursor on row 10 (9 counted from 0), then five lines: the region is rows 14 to 23.
  std::size_t region = out.find("Pass #2, Importing Files\r\n\x1b[15;24r\x1b[15;1H");
  // The sequence counts rows from 1: 9 + 5 = 14 counted from 0 is sent as 15, and the last row,
  // 23, as 24.
  ASSERT_NE(region, std::string::npos);
  EXPECT_NE(out.find("     ONE.ZIP\r\n     TWO.ZIP\r\n", region), std::string::npos);
  // ESC 7 saves the cursor and ESC 8 restores it, since resetting the region moves it to the top
  // left. The literal is split because \x1b7 would be read as one hex escape.
  EXPECT_NE(out.find("\x1b"
                     "7\x1b[r\x1b"
                     "8"),
            std::string::npos);  // region dropped at the end
}

TEST_F(FlimProgram, FatalConditionsEndWithTheirOwnStatuses) {
  Bytes record(186, 0);
  put_u16_at(&record, 2, 9);
  write_bytes("bbs/files.bbs", record);
  Bytes area(6, 0);
  put_u16_at(&area, 0, 1);
  write_bytes("bbs/areas.idx", area);
  Outcome broken = run_on_pipe({"1", "files.lst"});
  EXPECT_EQ(broken.status, 250);
  EXPECT_NE(broken.output.find("DLL Error, Rebuild FILES.BBS!"), std::string::npos);

  // Both files are emptied again so that the missing files.idx is the one thing left to fail on.
  write_bytes("bbs/files.bbs", {});
  write_bytes("bbs/areas.idx", {});
  std::remove("bbs/files.idx");
  Outcome missing = run_on_pipe({"1", "files.lst"});
  EXPECT_EQ(missing.status, 251);
  EXPECT_NE(missing.output.find("Error opening file bbs/files.idx"), std::string::npos);

  // files.idx is still missing here, yet the status is 0 and not 251: the arguments are checked
  // before the index is opened.
  Outcome syntax = run_on_pipe({"1"});
  EXPECT_EQ(syntax.status, 0);
  EXPECT_EQ(syntax.output, "File Not Found or Not Specified.\nSyntax: FLIM <AREA#> <INFILE>\n\n");
}

TEST_F(FlimProgram, HelpVersionAndUnknownOptions) {
  std::string errors;
  Outcome help = run_on_pipe({"--help"}, &errors);
  EXPECT_EQ(help.status, 0);
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(help.output.rfind("Usage: flim [OPTION]... AREA# INFILE\n", 0), 0u) << help.output;
  for (const char* option :
       {"--indented", "--no-description", "--numeric-size", "--check", "--rebuild", "--version"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(errors, "");

  Outcome version = run_on_pipe({"--version"}, &errors);
  EXPECT_EQ(version.status, 0);
  // The copyright lines after it are checked with every program's (e2e_command_line.sh).
  EXPECT_EQ(version.output.rfind("flim (Larkmesh tools) " FLIM_VERSION "\n", 0), 0u) << version.output;

  for (const char* wrong : {"--bogus", "-x", "-iz"}) {
    SCOPED_TRACE(wrong);
    Outcome refused = run_on_pipe({wrong, "1", "files.lst"}, &errors);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output, "");
    // The whole argument is named, as in "-iz", followed by exactly the text --help prints, but on
    // standard error.
    EXPECT_EQ(errors, std::string("flim: unknown option ") + wrong + "\n" + help.output);
  }
  // Checked before the next run, which does add records: none of the refused runs imported
  // anything.
  EXPECT_TRUE(read_bytes("bbs/files.bbs").empty());

  // A negative area number is no option.
  Outcome negative = run_on_pipe({"-3", "files.lst"}, &errors);
  EXPECT_EQ(negative.status, 0);
  EXPECT_EQ(read_bytes("bbs/files.bbs").size(), 2 * 186u);
}

TEST_F(FlimProgram, NamesReachTheTerminalWithoutTheirControlBytes) {
  std::ofstream("odd.lst") << "\x1b]0;own\x07.ZIP 1 2 title\n\x1b[2J\xe1.ZIP 1 2 clear\n";
  Outcome outcome = run_on_terminal({"1", "odd.lst"}, 1);
  EXPECT_EQ(outcome.status, 0);
  // ESC and BEL each become a question mark, while byte E1 is shown as the sharp s it stands for
  // in code page 437.
  EXPECT_NE(outcome.output.find("     ?]0;own?.ZIP\r\n     ?[2J\u00df.ZIP\r\n"), std::string::npos)
      << outcome.output;
  // ESC [2J cannot be tested this way, because flim sends it itself to clear the screen.
  EXPECT_EQ(outcome.output.find("\x1b]"), std::string::npos);
  // The records keep the names' bytes.
  Bytes files = read_bytes("bbs/files.bbs");
  ASSERT_EQ(files.size(), 2 * 186u);
  // The second record starts at 186 and its name 12 bytes in, at 198; the name must end in a zero
  // byte for this comparison.
  EXPECT_STREQ(reinterpret_cast<const char*>(files.data() + 186 + 12), "\x1b[2J\xe1.ZIP");
}

TEST_F(FlimProgram, FailuresNameTheFileAndTheSystemsReason) {
  std::remove("bbs/areas.idx");
  std::string errors;
  Outcome refused = run_on_pipe({"1", "files.lst"}, &errors);
  EXPECT_EQ(refused.status, 251);
  EXPECT_NE(refused.output.find("Error opening file bbs/areas.idx"), std::string::npos) << refused.output;
  // The system's wording stays English because exec_flim passes no locale settings.
  EXPECT_EQ(errors, "flim: bbs/areas.idx: No such file or directory\n");
}

}  // namespace
