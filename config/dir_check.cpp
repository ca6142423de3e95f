#include "config/dir_check.h"

#include "config/config_input.h"
#include "data/file_services.h"
#include "images/config_images.h"
#include "platform/backend.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

constexpr int kRed = 4;
constexpr int kBlack = 0;
constexpr int kLightRed = 12;
constexpr int kCyan = 3;
constexpr int kHundredthsPerDay = 24 * 60 * 60 * 100;

// Search mask: read-only, hidden, system, directory and archive entries.
constexpr int kEveryEntry = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive;

constexpr ScreenRect kIgnoreButton{12, 20, 14, 29};
constexpr ScreenRect kCreateButton{12, 33, 14, 42};
constexpr ScreenRect kOkButton{7, 38, 9, 43};

void press(const ScreenRect& button) {
  press_dialog_button(button.top, button.left, button.bottom, button.right);
}

// Sleeps for what is left of the pause begun at `started` (hundredths since
// midnight, as the clock gives them).
void finish_pause(std::uint32_t started) {
  const std::uint32_t now = platform_hundredths();
  const int elapsed = static_cast<int>((now + kHundredthsPerDay - started) % kHundredthsPerDay);
  if (elapsed < kButtonPauseHundredths) platform_sleep_ms((kButtonPauseHundredths - elapsed) * 10);
}

enum class Choice { kNone, kIgnore, kCreate };

Choice next_choice() {
  const ScreenInput input = next_screen_input();
  if (input.has_key) {
    // Extended keys never choose, even when their scan code equals a letter
    // (F9 is scan code 67, the code of "C").
    if (input.key_kind != 0) return Choice::kNone;
    if (input.key_code == 'I' || input.key_code == 'i') return Choice::kIgnore;
    if (input.key_code == 'C' || input.key_code == 'c') return Choice::kCreate;
    return Choice::kNone;
  }
  if (input.button != 1) return Choice::kNone;
  if (rect_holds(kIgnoreButton, input.row, input.column)) return Choice::kIgnore;
  if (rect_holds(kCreateButton, input.row, input.column)) return Choice::kCreate;
  return Choice::kNone;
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
  if (name.back() == '\\') name.pop_back();

  WindowHandle warning = win_show_image(7, 12, img_dir_missing);
  ms_goto(13, 25);
  ms_show();
  play_alert_tune();
  Choice choice = Choice::kNone;
  while (choice == Choice::kNone) choice = next_choice();
  ms_drop_double_click();

  ms_hide();
  if (choice == Choice::kIgnore) {
    press(kIgnoreButton);
    platform_sleep_ms(kButtonPauseHundredths * 10);
  } else {
    press(kCreateButton);
    vid_show_now();  // the pressed look shows while the directory is made
    const std::uint32_t pause_started = platform_hundredths();
    if (make_directory(name.c_str()) != 0) show_error_dialog(img_dos_error);
    finish_pause(pause_started);
  }
  static_cast<void>(win_close(warning));
}

void show_error_dialog(const StoredImage& image) {
  WindowHandle box = win_show_image(3, 19, image);
  ms_show();
  ms_goto(8, 40);
  play_alert_tune();
  // Keys are not read here: only the OK button ends the box. Without any
  // mouse (not even the keyboard pointer) the box could never be closed, and
  // ms_click would not wait, so Enter stands for the click then.
  for (;;) {
    int row = 0, column = 0;
    if (ms_click(row, column) == 1 && rect_holds(kOkButton, row, column)) {
      ms_drop_double_click();
      break;
    }
    if (ms_present() == 0 && kb_hit()) {
      int code = 0;
      if (kb_read(code) == 0 && code == 13) break;
    }
  }
  ms_hide();
  press(kOkButton);
  platform_sleep_ms(kButtonPauseHundredths * 10);
  static_cast<void>(win_close(box));
}

void press_dialog_button(int top, int left, int bottom, int right) {
  vid_fill_attr(top, left, top, right - 1, kBlack, kRed);
  vid_fill_attr(top, left, bottom, left, kBlack, kRed);
  vid_fill_attr(bottom, left + 1, bottom, right, kLightRed, kRed);
  vid_fill_attr(top, right, bottom, right, kLightRed, kRed);
  vid_fill_attr(top + 1, left + 1, bottom - 1, right - 1, kCyan, kRed);
}

void play_alert_tune() {
  snd_tone(247, 8);
  snd_tone(494, 6);
  snd_tone(370, 3);
  snd_tone(247, 4);
}
