/*
 * Builds the records the control screen's tests start from and plays an operator against the
 * running program. Steps queued before the run are taken one at a time from the idle hook, and
 * each pushes keys or clicks into the headless platform. Input that follows a click within a step
 * is set aside and returns to the front of the queue as steps of its own. Whatever remains queued
 * or unread when the program returns fails the test.
 */
#include "tests/support/control_test_support.h"

#include <cstdlib>
#include <filesystem>

#include "control/control_state.h"
#include "data/journal.h"
#include "data/record_door.h"
#include "data/records_lock.h"
#include "platform/headless.h"
#include "tests/support/headless_toolkit.h"
#include "tui/dialog.h"
#include "tui/input.h"
#include "tui/pick_list.h"
#include "tui/screen.h"
#include "tui/window.h"

SystemRecord make_system(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::vector<int> areas) {
  SystemRecord system;
  system.zone = zone;
  system.net = net;
  system.node = node;
  system.archive_code = 'J';
  system.attach_code = 'C';
  system.access_level = 10;
  set_text_keep_tail(system.areafix_password, "SECRET");
  for (int area : areas) set_area_flag(system, area, true);
  return system;
}

AreaRecord make_area(const std::string& echo_tag, const std::string& area_name, int area_number,
                     std::uint16_t access_level) {
  AreaRecord area;
  set_text_keep_tail(area.echo_tag, echo_tag);
  set_text_keep_tail(area.area_name, area_name);
  area.area_number = static_cast<std::uint16_t>(area_number);
  area.access_level = access_level;
  return area;
}

Bytes encode_boards(const std::vector<std::string>& names) {
  Bytes bytes;
  for (const std::string& name : names) {
    Bytes record(kBoardRecordSize);
    // The filler runs from A0 to AF and starts over every 16 bytes, so byte 17 holds A1. The name
    // and its NUL then overwrite the start, which is why a name must be shorter than the record.
    for (std::size_t i = 0; i < kBoardRecordSize; ++i) record[i] = static_cast<std::uint8_t>(0xA0 + i % 16);
    std::copy(name.begin(), name.end(), record.begin());
    record[name.size()] = 0;
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

bool file_is_present(const std::string& name) { return std::filesystem::exists(name); }

std::vector<std::string> names_besides_lock_file() {
  std::vector<std::string> names = file_names();
  std::erase(names, std::string(kRecordsLockName));
  std::erase(names, std::string(kJournalName));
  return names;
}

void ControlSession::SetUp() {
  TempDirTest::SetUp();
  // The flag is read here for the kind of mouse and again at each click, so a test class has to
  // set it before this runs.
  start_headless_toolkit(keyboard_pointer ? MouseKind::kKeyboard : MouseKind::kReal);
  pick_reset();
  control_reset();
  // The door's wait for the lock sleeps on the virtual clock.
  door_reset();
  door_set_sleep(dlg_pause_ms);
  // A forgotten step shows up quickly instead of after ten virtual minutes.
  headless_set_idle_limit_ms(5000);
}

void ControlSession::TearDown() {
  headless_set_idle_hook({});
  TempDirTest::TearDown();
}

void ControlSession::then(std::function<void()> step) { steps_.push_back(std::move(step)); }

void ControlSession::run(const std::function<void()>& program) {
  headless_set_idle_hook([this] {
    if (steps_.empty()) return false;
    // The step leaves the queue before it runs, so it can itself queue further steps, and what it
    // holds back can go in front of the remaining ones.
    std::function<void()> step = std::move(steps_.front());
    steps_.pop_front();
    operator_looks_at_the_screen();
    in_step_ = true;
    clicked_in_step_ = false;
    step();
    in_step_ = false;
    // Each held-back action becomes a step of its own, in order, so every
    // click is taken before the next one arrives.
    for (auto it = held_back_.rbegin(); it != held_back_.rend(); ++it) steps_.push_front(std::move(*it));
    held_back_.clear();
    return true;
  });
  program();
  headless_set_idle_hook({});
  EXPECT_TRUE(steps_.empty()) << steps_.size() << " steps were never needed";
  EXPECT_EQ(headless_pending(), 0) << "scripted input left over";
}

// Decides whether input goes out now or waits. In a step that clicks, types a line and clicks
// again, only the first click is pushed at once; the line and the second click become two further
// steps, run in that order. A held action calls its input directly instead of coming back through
// here, so it is not held a second time. Outside a step, input is pushed at once.
void ControlSession::act(std::function<void()> input, bool is_click) {
  if (in_step_ && clicked_in_step_) {
    held_back_.push_back([this, input = std::move(input), is_click] {
      input();
      clicked_in_step_ = is_click;
    });
    return;
  }
  input();
  if (is_click) clicked_in_step_ = true;
}

void ControlSession::click(int row, int column, int button) {
  act([this, row, column, button] { push_click(row, column, button); }, true);
}

void ControlSession::push_click(int row, int column, int button) {
  if (!keyboard_pointer) {
    headless_push_click(row, column, button);
    return;
  }
  // Home and PgUp first bring the pointer to (0, 0) from wherever it is.
  headless_push_key(kKeyHome);
  for (int i = 0; i < 7; ++i) headless_push_key(kKeyPgUp);
  // Counting starts from the corner the pointer was just sent to. A click at row 3, column 61
  // takes 8 keys to get there, then 3 down, 61 right and one for the button.
  int at_row = 0;
  int at_column = 0;
  for (; at_row < row; ++at_row) headless_push_key(kKeyDown);
  for (; at_row > row; --at_row) headless_push_key(kKeyUp);
  for (; at_column < column; ++at_column) headless_push_key(kKeyRight);
  for (; at_column > column; --at_column) headless_push_key(kKeyLeft);
  headless_push_key(button == 1 ? kKeyEnter : button == 2 ? kKeyTab : kKeyEscape);
}

void ControlSession::type_line(const std::string& text) {
  act(
      [text] {
        headless_push_text(text);
        headless_push_key(kKeyEnter);
      },
      false);
}

void ControlSession::key(int code) {
  act([code] { headless_push_key(code); }, false);
}

// Both ends count, so columns 10 to 14 give five characters.
std::string ControlSession::screen_text(int row, int left, int right) {
  return headless_row_text(row).substr(static_cast<std::size_t>(left),
                                       static_cast<std::size_t>(right - left + 1));
}
