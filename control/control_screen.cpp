#include "control/control_screen.h"

#include "control/area_edit.h"
#include "control/control_dialogs.h"
#include "control/control_state.h"
#include "control/error_boxes.h"
#include "control/system_edit.h"
#include "data/file_services.h"
#include "data/records.h"
#include "images/control_images.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

// in_get_key class that accepts every key.
constexpr int kAnyCharacter = 3;

constexpr int kFirstListRow = 3;
constexpr int kLastListRow = 23;
// First and last screen column of each system column; text starts at the first.
constexpr int kColumnLeft[kColumnCount] = {1, 19, 37};
constexpr int kColumnRight[kColumnCount] = {17, 35, 53};

constexpr int kWhite = 15;
constexpr int kYellow = 14;
constexpr int kBlack = 0;
constexpr int kLightGrey = 7;

// Click columns of the two button columns. Kept on purpose: the left area
// buttons are drawn at columns 60-65 but answer in 59-64 like the system
// buttons above them, so their rightmost column does nothing.
constexpr int kLeftButtonsLeft = 59;
constexpr int kLeftButtonsRight = 64;
constexpr int kRightButtonsLeft = 69;
constexpr int kRightButtonsRight = 74;

// Button rows of the two groups: 2-4, 5-7, 8-10 (system), 13-15, 16-18, 19-21 (area).
enum class ButtonRow { kNone, kFirst, kSecond, kThird, kAreaFirst, kAreaSecond, kAreaThird };

ButtonRow button_row(int row) {
  if (row >= 2 && row <= 4) return ButtonRow::kFirst;
  if (row >= 5 && row <= 7) return ButtonRow::kSecond;
  if (row >= 8 && row <= 10) return ButtonRow::kThird;
  if (row >= 13 && row <= 15) return ButtonRow::kAreaFirst;
  if (row >= 16 && row <= 18) return ButtonRow::kAreaSecond;
  if (row >= 19 && row <= 21) return ButtonRow::kAreaThird;
  return ButtonRow::kNone;
}

void redraw() {
  draw_area_header();
  draw_system_columns();
}

// The system column (0-2) a screen column lies in, or -1.
int list_column_at(int column) {
  for (int i = 0; i < kColumnCount; ++i) {
    if (column >= kColumnLeft[i] && column <= kColumnRight[i]) return i;
  }
  return -1;
}

void toggle_tag(int list_column, int row) {
  LinkedEntry& entry = linked_entry(list_column, row - kFirstListRow);
  if (entry.zone == 0) return;
  entry.tagged = !entry.tagged;
  ms_hide();
  if (entry.tagged) {
    vid_fill_attr(row, kColumnLeft[list_column], row, kColumnRight[list_column], kYellow, kBlack);
  } else {
    vid_fill_attr(row, kColumnLeft[list_column], row, kColumnRight[list_column], kWhite, kLightGrey);
  }
  ms_show();
}

void press_left_button(ButtonRow row) {
  ms_push_pos();
  switch (row) {
    case ButtonRow::kFirst:
      add_system();
      redraw();
      break;
    case ButtonRow::kSecond:
      unlink_tagged_systems();
      redraw();
      break;
    case ButtonRow::kThird:
      edit_tagged_systems();
      redraw();
      break;
    case ButtonRow::kAreaFirst:
      add_area();
      // Kept on purpose: a new area becomes current only when there was none.
      if (current_area() == 0) {
        set_current_area(first_area_number());
        redraw();
      }
      break;
    case ButtonRow::kAreaSecond:
      if (confirm_delete() == 1) {
        delete_area(current_area());
        set_current_area(first_area_number());
        redraw();
      }
      break;
    case ButtonRow::kAreaThird: {
      int chosen = change_area();
      if (chosen != -1) set_current_area(chosen);
      redraw();
      break;
    }
    case ButtonRow::kNone:
      break;
  }
  ms_pop_pos();
}

// Returns true when the Exit button was pressed.
bool press_right_button(ButtonRow row) {
  if (row == ButtonRow::kAreaSecond) return true;
  ms_push_pos();
  switch (row) {
    case ButtonRow::kFirst:
      view_tagged_systems();
      break;
    case ButtonRow::kSecond:
      pack_systems();
      break;
    case ButtonRow::kThird:
      remove_system();
      redraw();
      break;
    case ButtonRow::kAreaFirst:
      edit_area();
      break;
    case ButtonRow::kAreaThird:
      view_area();
      break;
    default:
      break;
  }
  ms_pop_pos();
  return false;
}

}  // namespace

void draw_area_header() {
  clear_linked_systems();
  ms_hide();
  vid_goto(1, 10);
  vid_printf(kYellow, kLightGrey, "    ");
  vid_goto(1, 26);
  vid_printf(kYellow, kLightGrey, "%-20s", "");
  ms_show();
  if (current_area() == 0) return;
  AreaRecord area;
  if (!find_area_record(current_area(), &area)) return;
  ms_hide();
  std::vector<SystemRecord> systems = read_system_records();
  fill_linked_systems(systems, current_area());
  vid_goto(1, 10);
  vid_printf(kYellow, kLightGrey, "%-4d", current_area());
  vid_goto(1, 26);
  vid_printf(kYellow, kLightGrey, "%-20s", field_text(area.area_name).c_str());
  ms_show();
}

void draw_system_columns() {
  ms_hide();
  for (int i = 0; i < kColumnCount; ++i) {
    vid_scroll(0, kWhite, kLightGrey, kFirstListRow, kColumnLeft[i], kLastListRow, kColumnRight[i], 0);
  }
  for (int row = kFirstListRow; row <= kLastListRow; ++row) {
    for (int i = 0; i < kColumnCount; ++i) {
      const LinkedEntry& entry = linked_entry(i, row - kFirstListRow);
      if (entry.net == 0) continue;
      vid_goto(row, kColumnLeft[i]);
      vid_printf(kWhite, kLightGrey, "%u:%u/%u", entry.zone, entry.net, entry.node);
    }
  }
  ms_show();
}

void system_area_control() {
  WindowHandle screen = win_show_image(0, 0, img_control_screen);
  ms_show();
  set_current_area(first_area_number());
  redraw();
  if (ms_present() == 0) {
    // Without any pointer (not even the keyboard pointer) no button can be
    // pressed: the screen shows the first area, and any key leaves it, rather
    // than waiting for a click that can never come.
    hide_text_cursor();
    static_cast<void>(in_get_key(kAnyCharacter));
    win_close(screen);
    return;
  }
  for (;;) {
    hide_text_cursor();
    int row = 0;
    int column = 0;
    if (ms_click(row, column) != 1) continue;
    int list_column = list_column_at(column);
    if (list_column >= 0 && row >= kFirstListRow && row <= kLastListRow) {
      toggle_tag(list_column, row);
    } else if (column >= kLeftButtonsLeft && column <= kLeftButtonsRight) {
      ms_drop_double_click();  // a button opens a dialog; tags may be clicked twice
      press_left_button(button_row(row));
    } else if (column >= kRightButtonsLeft && column <= kRightButtonsRight) {
      ms_drop_double_click();
      if (press_right_button(button_row(row))) {
        ms_hide();
        win_close(screen);
        return;
      }
    }
  }
}
