/*
 * Starts other programs from a test with chosen arguments, environment, folder and standard
 * streams, and turns the way they end into one number. Starting and waiting are separate, so a
 * test can act while the program runs; the simpler calls join the two. A start that fails gives -1
 * as the process id, and the waiting functions pass that on as their result. Capturing output goes
 * through a file in a temporary folder that is removed afterwards.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// The test's environment with the settings put over it.
std::vector<std::string> child_environment(const std::vector<std::string>& settings) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) result.emplace_back(*entry);
  for (const std::string& setting : settings) {
    // A setting without an equals sign is taken whole as a name and only removes that variable:
    // "TZ=UTC" replaces TZ, "TZ" drops it. The check for the sign after the name keeps PATH from
    // also removing PATHEXT.
    const std::string name = setting.substr(0, setting.find('='));
    std::erase_if(result, [&](const std::string& entry) {
      return entry.compare(0, name.size(), name) == 0 && entry.size() > name.size() &&
             entry[name.size()] == '=';
    });
    if (setting.find('=') != std::string::npos) result.push_back(setting);
  }
  return result;
}

// The result points into the given strings, so they must stay alive and unchanged while it is in
// use. The closing null is what exec expects.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> result;
  for (std::string& word : words) result.push_back(word.data());
  result.push_back(nullptr);
  return result;
}

// Exit code 3 stays 3, while death by signal 9 becomes 137, as a shell reports it.
int decoded_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

pid_t start_program(const ProgramRun& run) {
  if (run.arguments.empty()) return -1;
  std::vector<std::string> arguments = run.arguments;
  std::vector<std::string> environment = child_environment(run.environment);
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);

  const int output_flags = O_WRONLY | O_CREAT | (run.append ? O_APPEND : O_TRUNC);
  const std::string input = run.input.empty() ? "/dev/null" : run.input;
  const std::string output = run.output.empty() ? "/dev/null" : run.output;
  const std::string errors = run.errors.empty() ? "/dev/null" : run.errors;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // The folder first: relative names of the files below are the caller's,
  // so they are made absolute before the child changes folder.
  auto absolute = [](const std::string& name) { return std::filesystem::absolute(name).string(); };
  bool ready =
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, absolute(input).c_str(), O_RDONLY, 0) == 0 &&
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, absolute(output).c_str(), output_flags,
                                       0644) == 0;
  // When both streams name the same file, they share one open file and so one write position.
  // Opened separately without append, each would start at the beginning and overwrite the other.
  if (ready && !run.errors.empty() && run.errors == run.output) {
    ready = posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO) == 0;
  } else if (ready) {
    ready = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, absolute(errors).c_str(), output_flags,
                                             0644) == 0;
  }
  // File actions run in the order they were added, so the change of folder comes after the files
  // are open.
  if (ready && !run.directory.empty()) {
    ready = posix_spawn_file_actions_addchdir_np(&actions, run.directory.c_str()) == 0;
  }
  pid_t child = -1;
  if (!ready || posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

int wait_program(pid_t child) {
  // To waitpid, 0 and negative numbers mean groups of children or any child, so a failed start
  // must stop here.
  if (child <= 0) return -1;
  int status = 0;
  // A signal that interrupts the wait is no result, so the wait is repeated.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return decoded_status(status);
}

int wait_program_bounded(pid_t child, std::chrono::milliseconds limit) {
  if (child <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t result = waitpid(child, &status, WNOHANG);
    // The child is polled before the deadline is looked at, so even a limit of zero notices a
    // program that has already ended.
    if (result == child) return decoded_status(status);
    if (result < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // The killed child is still collected, so that no zombie remains. The caller gets -1, the
      // same as for a failed start.
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int run_program(const ProgramRun& run) { return wait_program(start_program(run)); }

std::string program_output(const ProgramRun& run, int* status) {
  std::string folder = (std::filesystem::temp_directory_path() / "program-output-XXXXXX").string();
  std::string text;
  int result = -1;
  // mkdtemp replaces the X characters in place, so the string then holds the real folder name.
  if (mkdtemp(folder.data()) != nullptr) {
    ProgramRun capture = run;
    capture.output = folder + "/output";
    // Errors that shared the caller's output file follow it into the capture; otherwise they go
    // where the caller sent them.
    if (run.errors == run.output && !run.output.empty()) capture.errors = capture.output;
    capture.append = false;
    result = run_program(capture);
    std::ifstream in(capture.output, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  if (status != nullptr) *status = result;
  return text;
}

std::string shell_quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so the text is closed, an escaped quote
      // added and the text reopened: it's becomes 'it'\''s'. An empty word gives two quotes and
      // remains an argument.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}
