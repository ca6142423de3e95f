// The real program: `lmx -A` in an installation directory handles the
// netmail directory, writes plain lines when its output is not a terminal and
// ends with status 0.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "netmail/areafix_test_support.h"
#include "tests/support/temp_dir_test.h"

namespace {

namespace fs = std::filesystem;

class LmxRobot : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directory("mail");
    write_config("mail\\", {{1, 100, 1}}, false);
    write_systems({make_system(1, 100, 5, "SECRET", 10, {1}), make_system(1, 100, 6, "", 10, {2})});
    write_areas({make_area("ECHO1", 1, 0), make_area("ECHO2", 2, 0)});
    write_bytes("mail/1.MSG",
                request_bytes(make_request_header("Alice", "Areafix", "secret", 1, 100, 5, 1, 100, 1),
                              "add ECHO2\rremove ECHO1\r"));
  }
  // Runs lmx with the arguments, its output going to console.txt; the exit status.
  static int run_lmx(const std::string& arguments) {
    std::string command = std::string(LMX_BINARY) + " " + arguments + " > console.txt 2>&1 < /dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

const std::string kReplyStart = "\001INTL 1:100/5 1:100/1\r\001PID: Larkmesh v5.0\r";

TEST_F(LmxRobot, DashAAnswersTheRequestWithPlainLinesAndStatusZero) {
  EXPECT_EQ(run_lmx("-A"), 0);
  EXPECT_EQ(read_text("console.txt"),
            "LMX Areafix, v1.0\n\n     mail\\1.MSG\n          Areafix Request From 1:100/5.0\n"
            "               Add ECHO2\n               Remove ECHO1\n");
  EXPECT_FALSE(fs::exists("mail/1.MSG"));
  std::string reply = read_text("mail/2.msg");
  ASSERT_GT(reply.size(), kStoredMessageHeaderSize);
  EXPECT_EQ(reply.substr(kStoredMessageHeaderSize), kReplyStart + "Added ECHO2\rRemoved ECHO1\r");
}

TEST_F(LmxRobot, DashNBeforeDashAIgnoresRemove) {
  EXPECT_EQ(run_lmx("-n /a"), 0);
  std::string reply = read_text("mail/2.msg");
  ASSERT_GT(reply.size(), kStoredMessageHeaderSize);
  EXPECT_EQ(reply.substr(kStoredMessageHeaderSize), kReplyStart + "Added ECHO2\r");
}

// A log reader that has gone away (a closed pipe) must neither end the run
// early nor change the exit status: every request is still answered.
TEST_F(LmxRobot, ClosedPipeOnStandardOutputStillAnswersEveryRequestWithStatusZero) {
  constexpr int kRequests = 300;  // far more log text than one stdio buffer
  for (int number = 2; number <= kRequests; ++number) {
    write_bytes("mail/" + std::to_string(number) + ".MSG",
                request_bytes(make_request_header("Bea", "Areafix", "", 1, 100, 6, 1, 100, 1), "list\r"));
  }
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(close(ends[0]), 0);
  posix_spawn_file_actions_t actions;
  ASSERT_EQ(posix_spawn_file_actions_init(&actions), 0);
  ASSERT_EQ(posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO), 0);
  std::string program = LMX_BINARY;
  std::vector<char*> argv = {program.data(), const_cast<char*>("-A"), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(close(ends[1]), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int number = 1; number <= kRequests; ++number) {
    EXPECT_FALSE(fs::exists("mail/" + std::to_string(number) + ".MSG")) << number;
  }
  EXPECT_TRUE(fs::exists("mail/" + std::to_string(2 * kRequests) + ".msg"));
}

// On a terminal (a pseudo-terminal made by script(1)) the screen is cleared
// first and nothing switches screens or clears afterwards, so the log stays
// visible when lmx has ended.
TEST_F(LmxRobot, OnATerminalTheScreenIsClearedFirstAndTheLinesStay) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script(1) is not installed";
  std::string command = std::string("/usr/bin/script -qec '") + LMX_BINARY + " -A' /dev/null > terminal.txt 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string output = read_text("terminal.txt");
  const std::string clear = "\x1b[0m\x1b[2J\x1b[H";
  ASSERT_EQ(output.substr(0, clear.size()), clear) << output;
  EXPECT_EQ(output.find('\x1b', clear.size()), std::string::npos) << output;
  EXPECT_NE(output.find("LMX Areafix, v1.0\r\n"), std::string::npos);
  EXPECT_NE(output.rfind("Remove ECHO1\r\n"), std::string::npos);
}

}  // namespace
