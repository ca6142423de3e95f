#include "control/control_screen.h"

#include "control/area_edit.h"
#include "control/control_state.h"
#include "control/error_boxes.h"
#include "control/system_edit.h"
#include "data/file_services.h"
#include "data/records.h"
#include "images/control_images.h"
#include "tui/colours.h"
#include "tui/dialog.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

constexpr int kFirstListRow = 3;
constexpr int kLastListRow = 23;
// First and last screen column of each system column; text starts at the first.
constexpr int kColumnLeft[kColumnCount] = {1, 19, 37};
constexpr int kColumnRight[kColumnCount] = {17, 35, 53};

constexpr int kListFg = colour::kWhite;  // white on light grey
constexpr int kListBg = colour::kLightGrey;
constexpr int kTaggedFg = colour::kYellow;  // yellow on black
constexpr int kTaggedBg = colour::kBlack;
constexpr int kHeaderFg = colour::kYellow;  // yellow on light grey
constexpr int kHeaderBg = colour::kLightGrey;

// What a click on the screen can do, in the order of kControlButtons.
enum Place {
  kTagColumn1,
  kTagColumn2,
  kTagColumn3,
  kSystemAdd,
  kSystemDel,
  kSystemEdit,
  kAreaAdd,
  kAreaDel,
  kAreaChng,
  kSystemView,
  kSystemPack,
  kSystemRmov,
  kAreaEdit,
  kAreaExit,
  kAreaView,
};

// The three system columns (a click tags or untags the entry on its row:
// both clicks of a double click count) and the twelve buttons. Kept on
// purpose: the left area buttons are drawn at columns 60-65 but answer in
// 59-64 like the system buttons above them, so their rightmost column does
// nothing. Where no mouse reports, Chng has its letter and Enter and Escape
// leave; the other buttons' first letters are not unique (Add, Del, Edit and
// View are twice there), and Pack rewrites systems.dat without a question,
// so a stray key must not start it.
constexpr DialogButton kControlButtons[] = {
    {.rect = {kFirstListRow, 1, kLastListRow, 17}, .repeatable = true},
    {.rect = {kFirstListRow, 19, kLastListRow, 35}, .repeatable = true},
    {.rect = {kFirstListRow, 37, kLastListRow, 53}, .repeatable = true},
    {.rect = {2, 59, 4, 64}},
    {.rect = {5, 59, 7, 64}},
    {.rect = {8, 59, 10, 64}},
    {.rect = {13, 59, 15, 64}},
    {.rect = {16, 59, 18, 64}},
    {.rect = {19, 59, 21, 64}, .letter = 'C'},
    {.rect = {2, 69, 4, 74}},
    {.rect = {5, 69, 7, 74}},
    {.rect = {8, 69, 10, 74}},
    {.rect = {13, 69, 15, 74}},
    {.rect = {16, 69, 18, 74}},
    {.rect = {19, 69, 21, 74}},
};
constexpr ButtonWait kControlWait = {.buttons = kControlButtons, .enter = kAreaExit, .escape = kAreaExit};

void redraw() {
  draw_area_header();
  draw_system_columns();
}

void toggle_tag(int list_column, int row) {
  LinkedEntry& entry = linked_entry(list_column, row - kFirstListRow);
  if (entry.zone == 0) return;
  entry.tagged = !entry.tagged;
  ms_hide();
  if (entry.tagged) {
    vid_fill_attr(row, kColumnLeft[list_column], row, kColumnRight[list_column], kTaggedFg, kTaggedBg);
  } else {
    vid_fill_attr(row, kColumnLeft[list_column], row, kColumnRight[list_column], kListFg, kListBg);
  }
}

// Runs the operation of a button (not Exit) and redraws where it changes
// what the columns show. View, Pack and the area Edit and View do not
// redraw, so tags stay.
void press_button(int place) {
  ms_push_pos();
  switch (place) {
    case kSystemAdd:
      add_system();
      redraw();
      break;
    case kSystemDel:
      unlink_tagged_systems();
      redraw();
      break;
    case kSystemEdit:
      edit_tagged_systems();
      redraw();
      break;
    case kAreaAdd:
      add_area();
      // Kept on purpose: a new area becomes current only when there was none.
      if (current_area() == 0) {
        set_current_area(first_area_number());
        redraw();
      }
      break;
    case kAreaDel:
      if (confirm_delete() == 1) {
        delete_area(current_area());
        set_current_area(first_area_number());
        redraw();
      }
      break;
    case kAreaChng: {
      int chosen = change_area();
      if (chosen != -1) set_current_area(chosen);
      redraw();
      break;
    }
    case kSystemView:
      view_tagged_systems();
      break;
    case kSystemPack:
      pack_systems();
      break;
    case kSystemRmov:
      remove_system();
      redraw();
      break;
    case kAreaEdit:
      edit_area();
      break;
    case kAreaView:
      view_area();
      break;
    default:
      break;
  }
  ms_pop_pos();
}

}  // namespace

void draw_area_header() {
  clear_linked_systems();
  ms_hide();
  vid_goto(1, 10);
  vid_printf(kHeaderFg, kHeaderBg, "    ");
  vid_goto(1, 26);
  vid_printf(kHeaderFg, kHeaderBg, "%-20s", "");
  if (current_area() == 0) return;
  AreaRecord area;
  if (!find_area_record(current_area(), &area)) return;
  std::vector<SystemRecord> systems = read_system_records();
  fill_linked_systems(systems, current_area());
  vid_goto(1, 10);
  vid_printf(kHeaderFg, kHeaderBg, "%-4d", current_area());
  vid_goto(1, 26);
  vid_printf(kHeaderFg, kHeaderBg, "%-20s", field_text(area.area_name).c_str());
}

void draw_system_columns() {
  ms_hide();
  for (int i = 0; i < kColumnCount; ++i) {
    vid_scroll(0, kListFg, kListBg, kFirstListRow, kColumnLeft[i], kLastListRow, kColumnRight[i], 0);
  }
  for (int row = kFirstListRow; row <= kLastListRow; ++row) {
    for (int i = 0; i < kColumnCount; ++i) {
      const LinkedEntry& entry = linked_entry(i, row - kFirstListRow);
      if (entry.net == 0) continue;
      vid_goto(row, kColumnLeft[i]);
      vid_printf(kListFg, kListBg, "%u:%u/%u", entry.zone, entry.net, entry.node);
    }
  }
}

void system_area_control() {
  WindowHandle screen = win_show_image(0, 0, img_control_screen);
  set_current_area(first_area_number());
  redraw();
  for (;;) {
    const ButtonChoice choice = dlg_wait(kControlWait);
    if (choice.button == kAreaExit) break;
    if (choice.button <= kTagColumn3) {
      toggle_tag(choice.button - kTagColumn1, choice.row);
    } else {
      press_button(choice.button);
    }
  }
  static_cast<void>(win_close(screen));
}
