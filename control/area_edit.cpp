#include "control/area_edit.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "control/control_dialogs.h"
#include "control/control_state.h"
#include "control/error_boxes.h"
#include "data/file_services.h"
#include "data/record_changes.h"
#include "data/records.h"
#include "data/text_routines.h"
#include "images/control_images.h"
#include "tui/colours.h"
#include "tui/dialog.h"
#include "tui/input.h"
#include "tui/pick_list.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

// The lists are white on red; the form's values white on magenta; the
// notice yellow on the control screen's light grey.
constexpr int kListFg = colour::kWhite;
constexpr int kListBg = colour::kRed;
constexpr int kValueFg = colour::kWhite;
constexpr int kFormBg = colour::kMagenta;
constexpr int kNoticeFg = colour::kYellow;
constexpr int kNoticeBg = colour::kLightGrey;

constexpr int kListRow = 1;
constexpr int kListColumn = 30;
constexpr int kListMaxRows = 20;
// The lists hold at most this many entries: area numbers end at 1,000.
constexpr std::size_t kListMaxItems = 1000;
// Board names are shown at most this wide.
constexpr std::size_t kListItemWidth = 30;

constexpr int kEchoTagFieldLength = 35;

// Notice for a msgboard.bbs of more than 1,000 boards, on the bottom row right
// of the list frame, where no pick list reaches.
constexpr int kNoticeRow = 24;
constexpr int kNoticeColumn = 55;
constexpr const char* kTooManyBoardsNotice = "Boards over 1000 ignored";

struct AreaEditState {
  // The record being added or edited, between reading and writing.
  AreaRecord record;
};
AreaEditState& state() {
  static AreaEditState the_state;
  return the_state;
}

int run_list(std::vector<std::string> items) {
  for (std::string& item : items) {
    if (item.size() > kListItemWidth) item.resize(kListItemWidth);
  }
  int visible = std::min<int>(static_cast<int>(items.size()), kListMaxRows);
  return pick_list(kListRow, kListColumn, items, visible, kListFg, kListBg);
}

std::uint16_t edit_area_access(const std::string& start_text) {
  WindowHandle prompt = win_show_image(4, 18, img_area_access);
  std::string text = start_text;
  vid_goto(6, 39);
  edit_number_field(&text);
  win_close(prompt);
  return number_from_text(text);
}

}  // namespace

int pick_board() {
  // read_board_names stops at board 1,000: boards numbered above it would need
  // flags past the systems' flag array. When there are more, say so.
  std::vector<std::string> names = read_board_names();
  if (names.empty()) return -1;
  if (names.size() > kListMaxItems) names.resize(kListMaxItems);
  BoardRecord beyond_last;
  if (!read_board_record(static_cast<int>(kListMaxItems), &beyond_last)) return run_list(std::move(names));

  const int notice_length = static_cast<int>(std::char_traits<char>::length(kTooManyBoardsNotice));
  std::array<std::uint8_t, 2 * 80> saved{};
  const int notice_right = kNoticeColumn + notice_length - 1;
  vid_save_rect(kNoticeRow, kNoticeColumn, kNoticeRow, notice_right, saved);
  ms_hide();
  vid_goto(kNoticeRow, kNoticeColumn);
  vid_printf(kNoticeFg, kNoticeBg, "%s", kTooManyBoardsNotice);
  ms_show();
  int chosen = run_list(std::move(names));
  ms_hide();
  vid_restore_rect(kNoticeRow, kNoticeColumn, kNoticeRow, notice_right, saved);
  ms_show();
  return chosen;
}

void add_area() {
  if (refuse_read_only(kAreaFileName)) return;
  int board_index = pick_board();
  if (board_index == -1) return;
  if (board_has_area(board_index + 1) != 0) {
    show_error_box(kErrAreaDefined);
    return;
  }
  ms_hide();
  BoardRecord board;
  if (!read_board_record(board_index, &board)) {
    // msgboard.bbs was cut short by another program since the list was read.
    ms_show();
    return;
  }
  state().record = AreaRecord{};
  set_text_keep_tail(state().record.area_name, area_name_from_board(board_name(board)));
  state().record.area_number = static_cast<std::uint16_t>(board_index + 1);

  vid_set_cursor(CursorShape::kUnderline);
  WindowHandle prompt = win_show_image(8, 3, img_enter_echo_tag);
  vid_goto(10, 21);
  std::string echo_tag;
  edit_text_field(&echo_tag, kEchoTagFieldLength);
  win_close(prompt);
  if (echo_tag.empty()) {
    ms_show();
    return;
  }
  if (echo_tag_in_use(echo_tag.c_str()) != 0) {
    ms_show();
    show_error_box(kErrTagUsed);
    return;
  }
  set_text_keep_tail(state().record.echo_tag, echo_tag);
  state().record.access_level = edit_area_access("0");
  // Under the lock the file is looked at again: an area that another lmx
  // added for the board or the tag meanwhile refuses this one.
  door_set_actor("screen", "Area Add");
  AreaRefusal refusal = AreaRefusal::kNone;
  const DoorResult result = add_area_record(state().record, &refusal);
  ms_show();
  if (refusal == AreaRefusal::kAreaDefined) {
    show_error_box(kErrAreaDefined);
  } else if (refusal == AreaRefusal::kTagUsed) {
    show_error_box(kErrTagUsed);
  } else {
    show_door_result(result, kAreaFileName);
  }
}

void edit_area() {
  if (current_area() == 0 || refuse_read_only(kAreaFileName)) return;
  ms_hide();
  vid_set_cursor(CursorShape::kUnderline);
  // Read now; what the operator changes is applied afterwards, under the
  // lock, to the record as it is then: area.dat is not held open while the
  // operator types.
  AreaRecord base;
  if (!find_area_record(current_area(), &base)) {
    ms_show();
    return;
  }
  state().record = base;
  WindowHandle prompt = win_show_image(8, 3, img_enter_echo_tag);
  vid_goto(10, 21);
  const std::string old_tag = field_text(state().record.echo_tag);
  std::string echo_tag = old_tag;
  bool changed = edit_text_field(&echo_tag, kEchoTagFieldLength);
  win_close(prompt);
  if (echo_tag.empty()) {
    ms_show();
    return;
  }
  if (changed && echo_tag_in_use(echo_tag.c_str()) != 0 &&
      same_text_nocase(echo_tag.c_str(), old_tag.c_str()) == 0) {
    ms_show();
    show_error_box(kErrTagUsed);
    return;
  }
  if (changed) set_text_keep_tail(state().record.echo_tag, echo_tag);
  state().record.access_level = edit_area_access(std::to_string(state().record.access_level));
  door_set_actor("screen", "Area Edit");
  bool tag_taken = false;
  const EditResult result = save_area_edit(base, state().record, &tag_taken);
  ms_show();
  if (tag_taken) {
    show_error_box(kErrTagUsed);  // another lmx gave the tag to another area meanwhile
  } else if (result.conflict) {
    show_error_box(kErrRecordChanged);
    view_area();
  } else {
    show_door_result(result.door, kAreaFileName);  // an area that vanished meanwhile: nothing to say
  }
}

void delete_area(int area_number) {
  // Under the robot's lock; a lock that another process keeps for the whole
  // wait leaves both files alone, and says so.
  door_set_actor("screen", "Area Del");
  show_door_result(delete_area_records(area_number), kSystemsFileName);
}

int change_area() {
  if (!file_exists(kAreaFileName)) return -1;
  std::vector<AreaRecord> areas = read_area_records();
  if (areas.empty()) return -1;
  if (areas.size() > kListMaxItems) areas.resize(kListMaxItems);
  std::vector<std::string> names;
  names.reserve(areas.size());
  for (const AreaRecord& area : areas) names.push_back(field_text(area.area_name));
  int chosen = run_list(std::move(names));
  if (chosen < 0 || chosen >= static_cast<int>(areas.size())) return -1;
  // The number comes from the record the operator saw in the list, not from a
  // second read, so an area.dat changed meanwhile cannot swap in another area.
  return areas[static_cast<std::size_t>(chosen)].area_number;
}

void view_area() {
  if (current_area() == 0) return;
  ms_hide();
  if (!find_area_record(current_area(), &state().record)) {
    ms_show();
    return;
  }
  WindowHandle form = win_show_image(3, 11, img_area_view);
  vid_goto(5, 23);
  vid_printf(kValueFg, kFormBg, "%s", field_text(state().record.echo_tag).c_str());
  vid_goto(8, 27);
  vid_printf(kValueFg, kFormBg, "%u", unsigned{state().record.access_level});
  ms_push_pos();
  wait_for_ok({8, 45, 10, 50}, {9, 47});
  win_close(form);
  ms_pop_pos();
}
