/*
 * Turns the outcome of a change to a record file into a modal box, and asks the delete question.
 * refuse_read_only is for use before a change and show_door_result for after it; both pick a box
 * number and pass it to show_error_box, which finds the image and waits on the one OK button.
 */
#include "control/error_boxes.h"

#include <string_view>

#include "data/file_services.h"
#include "images/control_images.h"
#include "tui/dialog.h"
#include "tui/window.h"

namespace {

// Every error box is shown here; its OK button then lies at these cells.
constexpr ScreenCell kErrorBoxAt = {3, 17};
// Screen cells, not offsets into the box: if kErrorBoxAt moves, this rectangle and the pointer
// cell below must move with it.
constexpr DialogButton kErrorBoxOk[] = {{.rect = {6, 33, 8, 38}, .letter = 'O'}};
// Enter and Escape hold indexes into the button array, so both choose its single button, 0.
constexpr ButtonWait kErrorBoxWait = {
    .buttons = kErrorBoxOk, .enter = 0, .escape = 0, .place_pointer = true, .pointer = {7, 35}};

constexpr ScreenCell kConfirmAt = {5, 8};
// These two are positions in kConfirmButtons and must follow its order.
constexpr int kConfirmYes = 0;
constexpr int kConfirmNo = 1;
constexpr DialogButton kConfirmButtons[] = {{.rect = {6, 55, 8, 59}, .letter = 'Y'},
                                            {.rect = {6, 61, 8, 65}, .letter = 'N'}};
// The pointer, Enter and Escape take "No", the harmless answer.
constexpr ButtonWait kConfirmWait = {.buttons = kConfirmButtons,
                                     .enter = kConfirmNo,
                                     .escape = kConfirmNo,
                                     .place_pointer = true,
                                     .pointer = {7, 64}};

// A new box number needs a case here, otherwise it yields null and show_error_box silently shows
// nothing.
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
  // A search that finds nothing counts as not read-only, so a missing file does not stop the
  // caller here.
  return find_first(file_name, kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive, &found) == 0 &&
         (found.attributes & kAttrReadOnly) != 0;
}

}  // namespace

void show_door_result(const DoorResult& result, const char* file_name) {
  if (result.busy || result.failure) {
    // A failure names its own file, which may differ from file_name; a result that is only busy
    // names none, so the caller's name is used. The pointer borrows from result and is used only
    // during this call.
    const char* failed = result.failure ? result.failure.file.c_str() : file_name;
    // The pause file belongs with systems.dat: a paused system's flags wait
    // there, and the box for systems.dat says that the change was not made.
    const bool systems = std::string_view(failed) != kAreaFileName;
    // Only the two record files are checked for the read-only attribute. A failure naming the
    // pause file has systems true and record_file false, so it goes straight to box 7.
    const bool record_file =
        std::string_view(failed) == kAreaFileName || std::string_view(failed) == kSystemsFileName;
    if (record_file && is_read_only(failed)) {
      show_error_box(systems ? kErrSystemsReadOnly : kErrAreaReadOnly);
    } else {
      show_error_box(systems ? kErrSystemsNotWritten : kErrAreaNotWritten);
    }
    return;
  }
  // Reached only when the change went through, so this box never follows one of those above.
  if (result.journal_failure) show_error_box(kErrJournalNotWritten);
}

bool refuse_read_only(const char* file_name) {
  if (!is_read_only(file_name)) return false;
  // Here a name other than systems.dat gets the area box, the reverse of show_door_result, where a
  // name other than area.dat counts as systems.
  show_error_box(std::string_view(file_name) == kSystemsFileName ? kErrSystemsReadOnly : kErrAreaReadOnly);
  return true;
}

void show_error_box(int number) {
  const StoredImage* image = error_box_image(number);
  if (image == nullptr) return;
  // With a single button the returned choice carries no information, so it is dropped.
  static_cast<void>(dlg_box(*image, kErrorBoxAt, kErrorBoxWait, /*alarm=*/true));
}

// The button index and the answer run opposite ways: "Yes" is index 0 but returns 1, so the index
// cannot be returned directly.
int confirm_delete() { return dlg_box(img_confirm_delete, kConfirmAt, kConfirmWait) == kConfirmYes ? 1 : 0; }
