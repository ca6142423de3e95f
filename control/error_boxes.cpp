#include "control/error_boxes.h"

#include <string_view>

#include "control/control_dialogs.h"
#include "data/file_services.h"
#include "images/control_images.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

// Every error box is shown here; its OK button then lies at these cells.
constexpr int kErrorBoxRow = 3;
constexpr int kErrorBoxColumn = 17;
constexpr ScreenRect kErrorBoxOk = {6, 33, 8, 38};

constexpr int kConfirmRow = 5;
constexpr int kConfirmColumn = 8;
constexpr ScreenRect kConfirmYes = {6, 55, 8, 59};
constexpr ScreenRect kConfirmNo = {6, 61, 8, 65};

const StoredImage* error_box_image(int number) {
  switch (number) {
    case kErrAreaDefined:
      return &img_err_area_defined;
    case kErrSystemGettingArea:
      return &img_err_system_getting_area;
    case kErrSystemDefined:
      return &img_err_system_defined;
    case kErrTagUsed:
      return &img_err_tag_used;
    case kErrNoneTagged:
      return &img_err_none_tagged;
    case kErrNoRoom:
      return &img_err_no_room;
    case kErrSystemsNotWritten:
      return &img_err_systems_not_written;
    case kErrAreaNotWritten:
      return &img_err_area_not_written;
    case kErrSystemsReadOnly:
      return &img_err_systems_read_only;
    case kErrAreaReadOnly:
      return &img_err_area_read_only;
    case kErrRecordChanged:
      return &img_err_record_changed;
    case kErrJournalNotWritten:
      return &img_err_journal_not_written;
    default:
      return nullptr;
  }
}

// True when the entry exists and this user may not write it.
bool is_read_only(const char* file_name) {
  SearchRecord found;
  return find_first(file_name, kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive, &found) == 0 &&
         (found.attributes & kAttrReadOnly) != 0;
}

}  // namespace

void show_door_result(const DoorResult& result, const char* file_name) {
  if (result.busy || result.failure) {
    const char* failed = result.failure ? result.failure.file.c_str() : file_name;
    const bool systems = std::string_view(failed) == kSystemsFileName;
    if (is_read_only(failed)) {
      show_error_box(systems ? kErrSystemsReadOnly : kErrAreaReadOnly);
    } else {
      show_error_box(systems ? kErrSystemsNotWritten : kErrAreaNotWritten);
    }
    return;
  }
  if (result.journal_failure) show_error_box(kErrJournalNotWritten);
}

bool refuse_read_only(const char* file_name) {
  if (!is_read_only(file_name)) return false;
  show_error_box(std::string_view(file_name) == kSystemsFileName ? kErrSystemsReadOnly : kErrAreaReadOnly);
  return true;
}

void play_alarm_tune() {
  snd_tone(247, 8);
  snd_tone(494, 6);
  snd_tone(370, 3);
  snd_tone(247, 4);
}

void show_error_box(int number) {
  const StoredImage* image = error_box_image(number);
  if (image == nullptr) return;
  ms_hide();
  ms_push_pos();
  WindowHandle box = win_show_image(kErrorBoxRow, kErrorBoxColumn, *image);
  ms_goto(7, 35);  // on the OK button
  play_alarm_tune();
  ms_show();
  wait_for_left_click_in(kErrorBoxOk);
  ms_hide();
  win_close(box);
  ms_show();
  ms_pop_pos();
}

int confirm_delete() {
  ms_hide();
  WindowHandle question = win_show_image(kConfirmRow, kConfirmColumn, img_confirm_delete);
  ms_goto(7, 64);  // on "No", the harmless answer
  ms_show();
  int answer = -1;
  while (answer < 0) {
    int row = 0;
    int column = 0;
    if (ms_click(row, column) != 1) continue;
    if (rect_holds(kConfirmYes, row, column)) answer = 1;
    if (rect_holds(kConfirmNo, row, column)) answer = 0;
  }
  ms_drop_double_click();
  ms_hide();
  win_close(question);
  ms_show();
  return answer;
}
