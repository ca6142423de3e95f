// The C++ side of the end-to-end tmux harness, for GoogleTest runs of the real
// programs; tests/support/tmux_driver.sh is the shell side, and both set the
// server up the same way: a private tmux server whose socket "tmux" lies in a
// temporary folder of its own (so tests run in parallel and never touch the
// user's tmux), started without a configuration file, with one 80x25 session
// "e2e". The session's end kills the server and removes the socket's folder.
// Rows and columns are 0-based; clicks are SGR mouse reports, a press and a
// release, as e2e_click sends them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

class TmuxSession {
 public:
  // Starts the server and runs the command line in the directory.
  TmuxSession(const std::filesystem::path& directory, const std::string& command_line) {
    char pattern[] = "/tmp/e2e_tmux.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      ADD_FAILURE() << "no folder for the tmux socket";
      return;
    }
    socket_dir_ = pattern;
    tmux("new-session -d -s e2e -x 80 -y 25 -c '" + directory.string() + "' \"" + command_line + "\"");
  }
  ~TmuxSession() {
    if (socket_dir_.empty()) return;
    tmux("kill-server");
    std::filesystem::remove_all(socket_dir_);
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux key names (Enter, NPage, C-Right), separated by blanks.
  void keys(const std::string& names) { tmux("send-keys -t e2e " + names); }
  void text(const std::string& literal) { tmux("send-keys -t e2e -l '" + literal + "'"); }
  // A left (button 0) or right (button 2) click at a cell.
  void click(int row, int column, int button = 0) {
    const std::string cell =
        std::to_string(button) + ";" + std::to_string(column + 1) + ";" + std::to_string(row + 1);
    tmux("send-keys -t e2e -l \"$(printf '\\033[<" + cell + "M')\"");
    tmux("send-keys -t e2e -l \"$(printf '\\033[<" + cell + "m')\"");
  }

  // The pane's text, row by row.
  std::vector<std::string> screen() {
    std::vector<std::string> rows;
    FILE* pipe = popen((tmux_command() + " capture-pane -t e2e -p").c_str(), "r");
    if (pipe == nullptr) return rows;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      std::string row = line;
      if (!row.empty() && row.back() == '\n') row.pop_back();
      rows.push_back(row);
    }
    pclose(pipe);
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
  std::string tmux_command() const { return "tmux -S '" + socket_dir_ + "/tmux' -f /dev/null"; }
  void tmux(const std::string& arguments) {
    const std::string command = tmux_command() + " " + arguments + " >/dev/null 2>&1";
    static_cast<void>(std::system(command.c_str()));
  }
  std::string socket_dir_;
};
