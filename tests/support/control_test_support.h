// Test support for the control screen's tests: a fresh temporary directory to
// work in, and small builders for the record files they start from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "data/records.h"
#include "tests/support/record_files.h"
#include "tests/support/temp_dir_test.h"

using Bytes = std::vector<std::uint8_t>;

// A system with the address, archiver J, attach C, access level 10, password
// "SECRET" and the given areas flagged.
SystemRecord make_system(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                         std::vector<int> areas = {});
AreaRecord make_area(const std::string& echo_tag, const std::string& area_name, int area_number,
                     std::uint16_t access_level = 0);

// msgboard.bbs bytes: one 276-byte record per name, the name NUL-terminated
// and the rest of each record filled with a recognisable pattern.
Bytes encode_boards(const std::vector<std::string>& names);

bool file_is_present(const std::string& name);

// The entries of the current directory, sorted, without the robot's lock
// file and the journal of changes: the first change creates both and they
// are kept on purpose, so a check for leftover scratch files must not count
// them.
std::vector<std::string> names_besides_lock_file();

// A fresh headless toolkit as lmx starts it (shadows on), in a temporary
// directory, with the control screen's state cleared.
class ControlSession : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Steps of the operator, each run when the program next waits for input
  // with nothing scripted: it may look at the screen, then pushes input.
  void then(std::function<void()> step);
  // Runs the program; every step must have been used when it returns.
  void run(const std::function<void()>& program);

  // Left, right or middle click at a cell. With the keyboard pointer the
  // pointer is first walked there with cursor keys from where it is now.
  // The input layer takes every waiting event at once and keeps only the
  // latest pointer position, so after a click the rest of a step's input is
  // held back until the program waits again.
  void click(int row, int column, int button = 1);
  // Text typed into a field, ended with Enter.
  void type_line(const std::string& text);
  void key(int code);

  // The row's characters (code page 437 bytes) between two columns inclusive.
  std::string screen_text(int row, int left, int right);

  bool keyboard_pointer = false;

 private:
  void push_click(int row, int column, int button);
  // Input held back in the running step, or pushed now.
  void act(std::function<void()> input, bool is_click);

  std::deque<std::function<void()>> steps_;
  bool in_step_ = false;
  bool clicked_in_step_ = false;
  std::vector<std::function<void()>> held_back_;
};

// Cells of the control screen's buttons, as an operator clicks them.
struct ButtonCell {
  int row;
  int column;
};
constexpr ButtonCell kSystemAdd = {3, 61}, kSystemView = {3, 71}, kSystemDel = {6, 61}, kSystemPack = {6, 71},
                     kSystemEdit = {9, 61}, kSystemRmov = {9, 71}, kAreaAdd = {14, 62}, kAreaEdit = {14, 71},
                     kAreaDel = {17, 62}, kAreaExit = {17, 71}, kAreaChng = {20, 62}, kAreaView = {20, 71};
constexpr ButtonCell kErrorOk = {7, 35};
constexpr ButtonCell kConfirmYes = {7, 57}, kConfirmNo = {7, 63};
