/*
 * Looks a typed path up in the file system and, when nothing of that name is found, runs a red
 * warning from which the directory can be made. Both dialogs follow the same order: show the
 * image, sound the tune, wait for a button, draw it pressed, finish its pause, close the window. A
 * button's index in its table is the choice that comes back from the wait, and the same index
 * finds the rectangle to draw pressed.
 */
#include "config/dir_check.h"

#include "data/file_services.h"
#include "images/config_images.h"
#include "tui/colours.h"
#include "tui/dialog.h"
#include "tui/window.h"

namespace {

// Search mask: read-only, hidden, system, directory and archive entries.
constexpr int kEveryEntry = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive;

constexpr int kDialogBg = colour::kRed;

constexpr ScreenCell kWarningAt = {7, 12};
// Index into kWarningButtons. Create is index 1, so a choice other than 0 leads to make_directory.
constexpr int kIgnore = 0;
constexpr DialogButton kWarningButtons[] = {{.rect = {12, 20, 14, 29}, .key = 'I'},
                                            {.rect = {12, 33, 14, 42}, .key = 'C'}};
constexpr ButtonWait kWarningWait = {.buttons = kWarningButtons,
                                     .enter = kIgnore,
                                     .escape = kIgnore,
                                     .place_pointer = true,
                                     .pointer = {13, 25}};

constexpr ScreenCell kErrorAt = {3, 19};
constexpr DialogButton kErrorOk[] = {{.rect = {7, 38, 9, 43}, .letter = 'O'}};
constexpr ButtonWait kErrorWait = {
    .buttons = kErrorOk, .enter = 0, .escape = 0, .place_pointer = true, .pointer = {8, 40}};

const ScreenRect& rect_of(const ButtonWait& wait, int button) {
  return wait.buttons[static_cast<std::size_t>(button)].rect;
}

}  // namespace

bool directory_entry_exists(const std::string& path) {
  std::string name = path;
  if (!name.empty() && name.back() == '\\') name.pop_back();
  SearchRecord record;
  return find_first(name.c_str(), kEveryEntry, &record) == 0;
}

void check_directory(const std::string& path) {
  if (path.empty()) return;
  if (directory_entry_exists(path)) return;
  std::string name = path;
  // back() is valid here because an empty path has already returned.
  if (name.back() == '\\') name.pop_back();

  WindowHandle warning = win_show_image(kWarningAt.row, kWarningAt.column, img_dir_missing);
  dlg_alarm_tune();
  const int choice = dlg_wait(kWarningWait).button;
  const ButtonPause pause = dlg_press_button(rect_of(kWarningWait, choice), kDialogBg);
  // Creation runs between the press and the end of its pause, with the warning still open, so an
  // error box lies on top of it and is closed first.
  if (choice != kIgnore && make_directory(name.c_str()) != 0) show_error_dialog(img_dos_error);
  dlg_finish_pause(pause);
  static_cast<void>(win_close(warning));
}

void show_error_dialog(const StoredImage& image) {
  WindowHandle box = win_show_image(kErrorAt.row, kErrorAt.column, image);
  dlg_alarm_tune();
  static_cast<void>(dlg_wait(kErrorWait));
  dlg_finish_pause(dlg_press_button(rect_of(kErrorWait, 0), kDialogBg));
  static_cast<void>(win_close(box));
}
