// The C++ side of the end-to-end tmux harness, for GoogleTest runs of the real
// programs; tests/support/tmux_driver.sh is the shell side, and both set the
// server up the same way: a private tmux server whose socket "tmux" lies in a
// temporary folder of its own under TMPDIR (so tests run in parallel and never
// touch the user's tmux), started without a configuration file and with
// /bin/sh as its shell (the login shell may be one that refuses to run, such
// as nologin), with one 80x25 session "e2e" whose pane runs the command as an
// argument list, through no shell. The session's end kills the server and
// removes the socket's folder. Rows and columns are 0-based; clicks are SGR
// mouse reports, a press and a release, as e2e_click sends them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

class TmuxSession {
 public:
  // Starts the server and runs the command (program and arguments) in the directory.
  TmuxSession(const std::filesystem::path& directory, const std::vector<std::string>& command) {
    std::string pattern = (std::filesystem::temp_directory_path() / "e2e_tmux.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "no folder for the tmux socket";
      return;
    }
    socket_dir_ = pattern;
    std::vector<std::string> start = {"start-server",
                                      ";",
                                      "set-option",
                                      "-g",
                                      "default-shell",
                                      "/bin/sh",
                                      ";",
                                      "new-session",
                                      "-d",
                                      "-s",
                                      "e2e",
                                      "-x",
                                      "80",
                                      "-y",
                                      "25",
                                      "-c",
                                      directory.string(),
                                      "--"};
    start.insert(start.end(), command.begin(), command.end());
    if (tmux(start) != 0) ADD_FAILURE() << "tmux did not start";
  }
  ~TmuxSession() {
    if (socket_dir_.empty()) return;
    tmux({"kill-server"});
    std::filesystem::remove_all(socket_dir_);
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux key names (Enter, NPage, C-Right), one an element.
  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> arguments = {"send-keys", "-t", "e2e"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    tmux(arguments);
  }
  // The same with the names separated by blanks ("Down Down Enter").
  void keys(const std::string& names) {
    std::istringstream words(names);
    std::vector<std::string> list;
    for (std::string name; words >> name;) list.push_back(name);
    keys(list);
  }
  void text(const std::string& literal) { tmux({"send-keys", "-t", "e2e", "-l", literal}); }
  // A left (button 0) or right (button 2) click at a cell.
  void click(int row, int column, int button = 0) {
    const std::string cell =
        std::to_string(button) + ";" + std::to_string(column + 1) + ";" + std::to_string(row + 1);
    text("\x1b[<" + cell + "M");
    text("\x1b[<" + cell + "m");
  }

  // The pane's text, row by row.
  std::vector<std::string> screen() {
    ProgramRun run;
    run.arguments = tmux_arguments({"capture-pane", "-t", "e2e", "-p"});
    std::istringstream text(program_output(run));
    std::vector<std::string> rows;
    for (std::string row; std::getline(text, row);) rows.push_back(row);
    return rows;
  }

  // Waits (sleeping between looks, up to five seconds) until the text shows
  // anywhere on the pane.
  bool wait_for(const std::string& wanted) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      for (const std::string& row : screen()) {
        if (row.find(wanted) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "never shown: " << wanted;
    return false;
  }

 private:
  std::vector<std::string> tmux_arguments(const std::vector<std::string>& arguments) const {
    std::vector<std::string> all = {"tmux", "-S", socket_dir_ + "/tmux", "-f", "/dev/null"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  }
  int tmux(const std::vector<std::string>& arguments) {
    ProgramRun run;
    run.arguments = tmux_arguments(arguments);
    return run_program(run);
  }
  std::string socket_dir_;
};
