// Runs a program from a list of arguments, never through a shell, so that a
// path with a blank or a quote in it stays one argument: the tests' stand-in
// for system(3) and popen(3). Standard input, output and error are files
// (/dev/null unless named), and the child's environment is the test's own
// with the settings given put over it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// Every member has an initializer, so a designated initializer may name only
// the members it sets.
struct ProgramRun {
  // [0] is the program: a path, or a name looked up on PATH.
  std::vector<std::string> arguments{};
  // The folder the program starts in; empty: the test's current directory.
  std::string directory{};
  std::string input{};   // standard input; empty: /dev/null
  std::string output{};  // standard output, created or emptied; empty: /dev/null
  // Standard error, created or emptied; empty: /dev/null; the same name as
  // output: both go into that one file, in the order they were written.
  std::string errors{};
  bool append = false;  // output and errors are appended to, not emptied
  // "NAME=value" settings over the test's environment; "NAME" alone removes it.
  std::vector<std::string> environment{};
};

// Starts the program and returns at once: the child's id, or -1 when it
// could not be started.
pid_t start_program(const ProgramRun& run);

// Waits for a child started by start_program: its exit status, 128 + the
// signal for one ended by a signal, -1 when the wait failed.
int wait_program(pid_t child);

// The same within a time limit: a child that outlives it is killed (SIGKILL,
// by its id) and -1 is returned.
int wait_program_bounded(pid_t child, std::chrono::milliseconds limit);

// Starts the program and waits for it: its exit status as wait_program gives
// it, -1 when it could not be started.
int run_program(const ProgramRun& run);

// Runs the program with its standard output captured: what it wrote there.
// *status (when given) gets its exit status as run_program gives it.
std::string program_output(const ProgramRun& run, int* status = nullptr);

// The word quoted for a POSIX shell ('...' with every ' as '\''), for the few
// places that can take only a command line: script(1) -c and a tmux pipe.
std::string shell_quoted(const std::string& word);
