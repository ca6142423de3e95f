// The real program: `lmx -A` in an installation directory handles the
// netmail directory, writes plain lines when its output is not a terminal and
// ends with its exit status; two runs started together, a run killed at any
// system call and a full disk leave every request answered once, whole, or
// kept for the next run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/safe_rewrite.h"
#include "tests/support/areafix_test_support.h"
#include "tests/support/record_files.h"
#include "tests/support/run_program.h"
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
  // Runs lmx with the arguments, its output and errors going to console.txt;
  // the exit status.
  static int run_lmx(const std::vector<std::string>& arguments) {
    ProgramRun run{.output = "console.txt", .errors = "console.txt"};
    run.arguments = {LMX_BINARY};
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    return run_program(run);
  }
};

const std::string kReplyStart = "\001INTL 1:100/5 1:100/1\r\001PID: Larkmesh v5.0\r";

TEST_F(LmxRobot, DashAAnswersTheRequestWithPlainLinesAndStatusZero) {
  EXPECT_EQ(run_lmx({"-A"}), 0);
  EXPECT_EQ(read_text("console.txt"),
            "LMX Areafix, v1.0\n\n     mail\\1.MSG\n          Areafix Request From 1:100/5.0\n"
            "               Add ECHO2\n               Remove ECHO1\n");
  EXPECT_FALSE(fs::exists("mail/1.MSG"));
  std::string reply = read_text("mail/2.msg");
  ASSERT_GT(reply.size(), kStoredMessageHeaderSize);
  EXPECT_EQ(reply.substr(kStoredMessageHeaderSize), kReplyStart + "Added ECHO2\rRemoved ECHO1\r");
}

TEST_F(LmxRobot, DashNBeforeDashAIgnoresRemove) {
  EXPECT_EQ(run_lmx({"-n", "/a"}), 0);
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
  // script(1) takes a command line, run by /bin/sh here whatever the login shell.
  ProgramRun run{.output = "terminal.txt", .errors = "terminal.txt", .environment = {"SHELL=/bin/sh"}};
  run.arguments = {"/usr/bin/script", "-qec", shell_quoted(LMX_BINARY) + " -A", "/dev/null"};
  EXPECT_EQ(run_program(run), 0);
  std::string output = read_text("terminal.txt");
  const std::string clear = "\x1b[0m\x1b[2J\x1b[H";
  ASSERT_EQ(output.substr(0, clear.size()), clear) << output;
  EXPECT_EQ(output.find('\x1b', clear.size()), std::string::npos) << output;
  EXPECT_NE(output.find("LMX Areafix, v1.0\r\n"), std::string::npos);
  EXPECT_NE(output.rfind("Remove ECHO1\r\n"), std::string::npos);
}

// Starts lmx with the arguments, its standard output and error going to the
// files given; the child's id.
pid_t spawn_lmx(const std::vector<std::string>& arguments, const std::string& output,
                const std::string& errors) {
  ProgramRun run{.output = output, .errors = errors};
  run.arguments = {LMX_BINARY};
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  return start_program(run);
}

StoredMessageHeader header_of(const Bytes& bytes) {
  return decode_stored_message_header(
      std::span<const std::uint8_t, kStoredMessageHeaderSize>(bytes.data(), kStoredMessageHeaderSize));
}

// Replies in the folder by the requester's node; every one must be whole:
// its text after the kludges is looked up in `expected` by node.
std::map<int, int> count_whole_replies(const std::map<int, std::string>& expected) {
  std::map<int, int> replies;
  for (const auto& entry : fs::directory_iterator("mail")) {
    const std::string name = entry.path().filename();
    if (name.size() < 5 || name.substr(name.size() - 4) != ".msg") continue;
    Bytes bytes = read_bytes(entry.path());
    EXPECT_GE(bytes.size(), kStoredMessageHeaderSize) << name;
    if (bytes.size() < kStoredMessageHeaderSize) continue;
    StoredMessageHeader header = header_of(bytes);
    const std::string kludges = "\001INTL 1:" + std::to_string(header.destNet) + "/" +
                                std::to_string(header.destNode) + " 1:100/1\r\001PID: Larkmesh v5.0\r";
    const std::string text(bytes.begin() + kStoredMessageHeaderSize, bytes.end());
    auto wanted = expected.find(header.destNode);
    EXPECT_NE(wanted, expected.end()) << name;
    if (wanted != expected.end()) {
      EXPECT_EQ(text, kludges + wanted->second) << name;
    }
    ++replies[header.destNode];
  }
  return replies;
}

TEST_F(LmxRobot, TwoRunsStartedTogetherAnswerEveryRequestOnceWithItsOwnAnswers) {
  constexpr int kRequests = 300;
  fs::remove_all("mail");
  fs::create_directory("mail");
  std::vector<SystemRecord> systems = {make_system(1, 100, 2, "", 10, {1, 2, 3})};  // carries every area
  std::map<int, std::string> expected;
  for (int node = 1; node <= kRequests; ++node) {
    const std::string password = "P" + std::to_string(node);
    const std::string renewed = "N" + std::to_string(node);
    systems.push_back(make_system(1, 200, static_cast<std::uint16_t>(node), password.c_str(), 10, {}));
    const std::string tag = "ECHO" + std::to_string(1 + node % 3);
    write_bytes("mail/" + std::to_string(node) + ".MSG",
                request_bytes(make_request_header("Sysop", "Areafix", password.c_str(), 1, 200,
                                                  static_cast<std::uint16_t>(node), 1, 100, 1),
                              "add " + tag + "\rpassword " + renewed + "\r"));
    expected[node] = "Added " + tag + "\r\rAreafix Password Switched To \"" + renewed + "\"\r";
  }
  write_systems(systems);
  write_areas({make_area("ECHO1", 1, 0), make_area("ECHO2", 2, 0), make_area("ECHO3", 3, 0)});

  pid_t first = spawn_lmx({"-A"}, "first.txt", "first.err");
  pid_t second = spawn_lmx({"-A"}, "second.txt", "second.err");
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_EQ(wait_program_bounded(first, std::chrono::seconds(90)), 0) << read_text("first.err");
  EXPECT_EQ(wait_program_bounded(second, std::chrono::seconds(90)), 0) << read_text("second.err");

  std::map<int, int> replies = count_whole_replies(expected);
  EXPECT_EQ(replies.size(), static_cast<std::size_t>(kRequests));
  for (const auto& [node, count] : replies) EXPECT_EQ(count, 1) << "node " << node;
  for (int node = 1; node <= kRequests; ++node)
    EXPECT_FALSE(fs::exists("mail/" + std::to_string(node) + ".MSG"));
  std::string after = read_text("systems.dat");
  ASSERT_EQ(after.size(), systems.size() * kSystemRecordSize);
  for (int node = 1; node <= kRequests; ++node) {
    SystemRecord record = decode_system_record(std::span<const std::uint8_t, kSystemRecordSize>(
        reinterpret_cast<const std::uint8_t*>(after.data()) + node * kSystemRecordSize, kSystemRecordSize));
    EXPECT_EQ(field_text(record.areafix_password), "N" + std::to_string(node));
    EXPECT_TRUE(receives_area(record, 1 + node % 3));
  }
}

// lmx -A under strace with the strace options given; the leak checker of a
// sanitizer build cannot work under a tracer, so it is switched off for the
// traced run. The exit status.
int traced_lmx(const std::vector<std::string>& strace_options) {
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  ProgramRun run{.environment = {std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                                 ":detect_leaks=0"}};
  run.arguments = {"/usr/bin/strace", "-f", "-qq"};
  run.arguments.insert(run.arguments.end(), strace_options.begin(), strace_options.end());
  run.arguments.insert(run.arguments.end(), {LMX_BINARY, "-A"});
  return run_program(run);
}

// True when strace can trace and kill a child here (ptrace may be refused).
bool strace_usable() {
  if (access("/usr/bin/strace", X_OK) != 0) return false;
  return run_program({.arguments = {"/usr/bin/strace", "-f", "-o", "/dev/null", "/bin/true"}}) == 0;
}

TEST_F(LmxRobot, AKillAtAnySystemCallLeavesNoPartialMessageAndARestartFinishesTheWork) {
  if (!strace_usable()) GTEST_SKIP() << "strace is missing or may not trace here";
  write_bytes("mail/2.MSG", request_bytes(make_request_header("Bea", "Areafix", "", 1, 100, 6, 1, 100, 1),
                                          "add ECHO2\rpassword NEWB\r"));
  const std::map<int, std::string> expected = {{5, "Added ECHO2\rRemoved ECHO1\r"},
                                               {6, "Added ECHO2\r\rAreafix Password Switched To \"NEWB\"\r"}};
  const fs::path pristine = directory() / "pristine";
  fs::create_directory(pristine);
  for (const char* name : {"Larkmesh.cfg", "systems.dat", "area.dat"}) fs::copy_file(name, pristine / name);
  fs::copy(directory() / "mail", pristine / "mail");
  const Bytes systems_before = read_bytes("systems.dat");
  SystemRecord a = make_system(1, 100, 5, "SECRET", 10, {2});
  SystemRecord b = make_system(1, 100, 6, "NEWB", 10, {2});
  const Bytes systems_after = encode_systems({a, b});

  // The file and descriptor calls of one whole run, counted per call name:
  // strace counts the invocations of each call on its own.
  ASSERT_EQ(traced_lmx({"-o", "calls.txt", "-e", "trace=%file,%desc"}), 0);
  std::map<std::string, int> invocations;
  {
    std::istringstream lines(read_text("calls.txt"));
    for (std::string line; std::getline(lines, line);) {
      std::size_t start = line.find_first_not_of("0123456789 ");
      std::size_t open = line.find('(', start);
      if (start == std::string::npos || open == std::string::npos) continue;
      ++invocations[line.substr(start, open - start)];
    }
  }
  // Files change only at these calls, so a kill just before each of them
  // reaches every state a kill anywhere can leave.
  const std::set<std::string> changing = {
      "openat",   "creat",     "write", "pwrite64", "writev", "fsync",    "fdatasync", "rename",
      "renameat", "renameat2", "link",  "linkat",   "unlink", "unlinkat", "ftruncate", "close"};
  int runs = 0;
  for (const auto& [name, count] : invocations) runs += changing.count(name) != 0 ? count : 0;
  ASSERT_GT(runs, 20);

  int killed = 0;
  for (const auto& [name, count] : invocations) {
    if (changing.count(name) == 0) continue;
    for (int call = 1; call <= count; ++call) {
      SCOPED_TRACE("killed at " + name + " number " + std::to_string(call));
      for (const char* file : {"systems.dat", "areafix.log", "areafix.lck", "lmx.journal"}) fs::remove(file);
      fs::remove_all("mail");
      fs::copy_file(pristine / "systems.dat", "systems.dat");
      fs::copy(pristine / "mail", directory() / "mail");
      const int status = traced_lmx({"-o", "/dev/null", "-e", "trace=" + name, "-e",
                                     "inject=" + name + ":signal=KILL:when=" + std::to_string(call)});
      if (status != 0) ++killed;

      // Whatever the moment: replies are whole, a request is gone only with its
      // reply, and each record is as before or as after.
      std::map<int, int> replies = count_whole_replies(expected);
      if (!fs::exists("mail/1.MSG")) {
        EXPECT_EQ(replies[5], 1);
      }
      if (!fs::exists("mail/2.MSG")) {
        EXPECT_EQ(replies[6], 1);
      }
      Bytes systems = read_bytes("systems.dat");
      ASSERT_EQ(systems.size(), systems_before.size());
      for (std::size_t record = 0; record < 2; ++record) {
        auto at = [&](const Bytes& bytes) {
          return Bytes(bytes.begin() + record * kSystemRecordSize,
                       bytes.begin() + (record + 1) * kSystemRecordSize);
        };
        EXPECT_TRUE(at(systems) == at(systems_before) || at(systems) == at(systems_after))
            << "record " << record;
      }

      // The next run finishes: every request answered once or, at worst, twice.
      ASSERT_EQ(run_lmx({"-A"}), 0) << read_text("console.txt");
      replies = count_whole_replies(expected);
      EXPECT_GE(replies[5], 1);
      EXPECT_LE(replies[5], 2);
      EXPECT_GE(replies[6], 1);
      EXPECT_LE(replies[6], 2);
      EXPECT_EQ(read_bytes("systems.dat"), systems_after);
      for (const auto& entry : fs::directory_iterator("mail")) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name.size() > 4 && name.substr(name.size() - 4) == ".msg") << "left behind: " << name;
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_EQ(killed, runs);
}

// The calls that change files in one whole traced run of lmx -A, each with
// the number of times the run makes it.
std::map<std::string, int> changing_calls_of_a_run() {
  std::map<std::string, int> invocations;
  if (traced_lmx({"-o", "calls.txt", "-e", "trace=%file,%desc"}) != 0) return invocations;
  const std::set<std::string> changing = {
      "openat",   "creat",     "write", "pwrite64", "writev", "fsync",    "fdatasync", "rename",
      "renameat", "renameat2", "link",  "linkat",   "unlink", "unlinkat", "ftruncate", "close"};
  std::istringstream lines(read_text("calls.txt"));
  for (std::string line; std::getline(lines, line);) {
    std::size_t start = line.find_first_not_of("0123456789 ");
    std::size_t open = line.find('(', start);
    if (start == std::string::npos || open == std::string::npos) continue;
    const std::string name = line.substr(start, open - start);
    if (changing.count(name) != 0) ++invocations[name];
  }
  return invocations;
}

// A's area flags as systems.dat and paused.dat hold them (zeros where none).
struct FlagsOfA {
  std::vector<std::uint8_t> in_record, in_pause_file;
};
FlagsOfA flags_of_a() {
  FlagsOfA flags;
  const Bytes systems = read_bytes("systems.dat");
  if (systems.size() >= kSystemRecordSize)
    flags.in_record.assign(systems.begin() + 8, systems.begin() + 8 + kAreaFlagCount);
  flags.in_pause_file.assign(kAreaFlagCount, 0);
  const Bytes paused = fs::exists("paused.dat") ? read_bytes("paused.dat") : Bytes{};
  for (std::size_t at = 0; at + 1008 <= paused.size(); at += 1008) {
    if (paused[at] == 1 && paused[at + 2] == 100 && paused[at + 4] == 5) {
      flags.in_pause_file.assign(paused.begin() + at + 6, paused.begin() + at + 6 + kAreaFlagCount);
      break;
    }
  }
  return flags;
}

// %PAUSE moves A's flags into paused.dat, %RESUME back: killed at any call
// that changes a file, the flags are in one of the two files at least, and
// the next run ends in the state the request asks for.
TEST_F(LmxRobot, AKillAtAnyCallOfAPauseOrAResumeNeverLosesTheAreaFlags) {
  if (!strace_usable()) GTEST_SKIP() << "strace is missing or may not trace here";
  std::vector<std::uint8_t> linked(kAreaFlagCount, 0);
  linked[1] = 1;
  const std::vector<std::uint8_t> none(kAreaFlagCount, 0);
  const Bytes systems_before = read_bytes("systems.dat");
  struct Case {
    const char* command;
    bool paused_after;
  } cases[] = {{"%PAUSE\r", true}, {"%RESUME\r", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove_all("mail");
    fs::create_directory("mail");
    write_bytes(
        "mail/1.MSG",
        request_bytes(make_request_header("Alice", "Areafix", "secret", 1, 100, 5, 1, 100, 1), c.command));
    const fs::path pristine = directory() / "pristine";
    fs::remove_all(pristine);
    fs::create_directory(pristine);
    for (const char* name : {"systems.dat", "paused.dat"}) {
      if (fs::exists(name)) fs::copy_file(name, pristine / name);
    }
    fs::copy(directory() / "mail", pristine / "mail");
    auto restore = [&] {
      for (const char* name : {"systems.dat", "paused.dat", "areafix.log", "areafix.lck"}) fs::remove(name);
      fs::remove_all("mail");
      for (const char* name : {"systems.dat", "paused.dat"}) {
        if (fs::exists(pristine / name)) fs::copy_file(pristine / name, name);
      }
      fs::copy(pristine / "mail", directory() / "mail");
    };
    const std::map<std::string, int> calls = changing_calls_of_a_run();
    ASSERT_FALSE(calls.empty());
    for (const auto& [name, count] : calls) {
      for (int call = 1; call <= count; ++call) {
        SCOPED_TRACE("killed at " + name + " number " + std::to_string(call));
        restore();
        // Killed, or ended when the call came later.
        static_cast<void>(traced_lmx({"-o", "/dev/null", "-e", "trace=" + name, "-e",
                                      "inject=" + name + ":signal=KILL:when=" + std::to_string(call)}));
        const FlagsOfA killed = flags_of_a();
        EXPECT_TRUE(killed.in_record == linked || killed.in_pause_file == linked);
        ASSERT_EQ(run_lmx({"-A"}), 0) << read_text("console.txt");
        const FlagsOfA finished = flags_of_a();
        EXPECT_EQ(finished.in_record, c.paused_after ? none : linked);
        EXPECT_EQ(finished.in_pause_file, c.paused_after ? linked : none);
        for (const auto& entry : fs::directory_iterator("."))
          EXPECT_FALSE(is_rewrite_scratch_name(entry.path().filename().string()))
              << "left behind: " << entry.path();
        if (HasFailure()) return;
      }
    }
    // The state after this case is where the next one starts.
    restore();
    ASSERT_EQ(run_lmx({"-A"}), 0);
  }
  EXPECT_EQ(read_bytes("systems.dat"), systems_before);
}

// Runs a shell script in a user and mount namespace of its own, where a
// small tmpfs can be mounted, with lmx as its $1; 77 when such namespaces are
// not permitted.
int in_namespace(const std::string& script) {
  if (run_program({.arguments = {"unshare", "-rm", "true"}}) != 0) return 77;
  return run_program({.arguments = {"unshare", "-rm", "sh", "-c", script, "sh", LMX_BINARY},
                      .output = "namespace.txt",
                      .errors = "namespace.txt"});
}

TEST_F(LmxRobot, AFullNetmailFolderKeepsTheRequestAndLeavesNoEmptyMessage) {
  fs::create_directory("full");
  fs::rename("mail/1.MSG", "request.MSG");
  // The folder on a 64 KiB tmpfs, filled up before the robot runs.
  int result = in_namespace(
      "mount -t tmpfs -o size=64k tmpfs mail && cp request.MSG mail/1.MSG && "
      "(dd if=/dev/zero of=mail/filler bs=4k count=64 2>/dev/null; true) && "
      "(\"$1\" -A > console.txt 2> errors.txt; echo $? > status.txt); "
      "ls -A mail > listing.txt; cmp -s request.MSG mail/1.MSG && echo same > kept.txt");
  if (result == 77) GTEST_SKIP() << "user and mount namespaces are not permitted here";
  ASSERT_EQ(result, 0) << read_text("namespace.txt");
  EXPECT_EQ(read_text("status.txt"), "1\n");
  EXPECT_EQ(read_text("listing.txt"), "1.MSG\nfiller\n");
  EXPECT_EQ(read_text("kept.txt"), "same\n");
  EXPECT_NE(read_text("console.txt").find("          Request Kept, mail/.lmx-"), std::string::npos)
      << read_text("console.txt");
  EXPECT_NE(read_text("console.txt").find("No space left on device"), std::string::npos);
  EXPECT_EQ(read_bytes("systems.dat"),
            encode_systems({make_system(1, 100, 5, "SECRET", 10, {1}), make_system(1, 100, 6, "", 10, {2})}));
}

TEST_F(LmxRobot, AFullCurrentDirectoryStillAnswersAndNamesTheLogOnStandardError) {
  fs::create_directory("inst");
  // The installation on a full tmpfs; the netmail folder elsewhere.
  write_config((directory() / "mail").string() + "/", {{1, 100, 1}}, false);
  int result = in_namespace(
      "mount -t tmpfs -o size=64k tmpfs inst && cp Larkmesh.cfg systems.dat area.dat inst/ && "
      "(dd if=/dev/zero of=inst/filler bs=4k count=64 2>/dev/null; true) && cd inst && "
      "(\"$1\" -A > ../console.txt 2> ../errors.txt; echo $? > ../status.txt); "
      "cp systems.dat ../systems.after");
  if (result == 77) GTEST_SKIP() << "user and mount namespaces are not permitted here";
  ASSERT_EQ(result, 0) << read_text("namespace.txt");
  EXPECT_EQ(read_text("status.txt"), "0\n");
  EXPECT_EQ(read_text("errors.txt"), "lmx: areafix.log: No space left on device\n");
  std::string reply = read_text("mail/2.msg");
  ASSERT_GT(reply.size(), kStoredMessageHeaderSize);
  EXPECT_EQ(reply.substr(kStoredMessageHeaderSize), kReplyStart + "Added ECHO2\rRemoved ECHO1\r");
  EXPECT_EQ(read_bytes("systems.after"),
            encode_systems({make_system(1, 100, 5, "SECRET", 10, {2}), make_system(1, 100, 6, "", 10, {2})}));
}

TEST_F(LmxRobot, LogFileDryRunAndAMissingConfigurationFromTheCommandLine) {
  EXPECT_EQ(run_lmx({"--dry-run", "-A"}), 0);
  EXPECT_NE(read_text("console.txt").find("          Dry Run: Reply mail\\2.msg, 26 Bytes Of Answers\n"),
            std::string::npos)
      << read_text("console.txt");
  EXPECT_TRUE(fs::exists("mail/1.MSG"));
  EXPECT_FALSE(fs::exists("mail/2.msg"));
  EXPECT_FALSE(fs::exists("areafix.log"));

  EXPECT_EQ(run_lmx({"-A", "-L", "robot.log"}), 0);
  EXPECT_FALSE(fs::exists("areafix.log"));
  EXPECT_NE(read_text("robot.log").find("1:100/5.0 1.MSG: add ECHO2: added; remove ECHO1: removed\n"),
            std::string::npos)
      << read_text("robot.log");

  fs::remove("Larkmesh.cfg");
  EXPECT_EQ(run_program({.arguments = {LMX_BINARY, "-A"}, .output = "out.txt", .errors = "err.txt"}), 0);
  EXPECT_EQ(read_text("out.txt"), "");
  EXPECT_EQ(read_text("err.txt"), "lmx: Larkmesh.cfg: No such file or directory\n");
}

}  // namespace
