#include "tui/dialog.h"

#include <vector>

#include "platform/backend.h"
#include "tui/colours.h"
#include "tui/input.h"

namespace {

constexpr int kHundredthsPerDay = 24 * 60 * 60 * 100;

int fold_letter(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

bool same_key(int wanted, int key) { return wanted != 0 && fold_letter(wanted) == fold_letter(key); }

// The keys the wait reads itself, both cases of a letter: with the keyboard
// pointer they stay keys.
std::vector<int> own_keys(const ButtonWait& wait) {
  std::vector<int> keys;
  auto add = [&keys](int key) {
    if (key == 0) return;
    keys.push_back(key);
    if (key >= 'A' && key <= 'Z') keys.push_back(key - 'A' + 'a');
    if (key >= 'a' && key <= 'z') keys.push_back(key - 'a' + 'A');
  };
  for (const DialogButton& button : wait.buttons) {
    add(button.key);
    add(button.letter);
  }
  return keys;
}

int button_at(const ButtonWait& wait, int row, int column) {
  for (std::size_t index = 0; index < wait.buttons.size(); ++index) {
    if (wait.buttons[index].rect.contains(row, column)) return static_cast<int>(index);
  }
  return kNoButton;
}

// after_mouse_report: a mouse had reported when the key came.
int button_for_key(const ButtonWait& wait, int key, bool after_mouse_report) {
  for (std::size_t index = 0; index < wait.buttons.size(); ++index) {
    if (same_key(wait.buttons[index].key, key)) return static_cast<int>(index);
  }
  if (after_mouse_report) return kNoButton;  // a working mouse: the clicks answer
  if (key == kKeyEnter) return wait.enter;
  if (key == kKeyEscape) return wait.escape;
  for (std::size_t index = 0; index < wait.buttons.size(); ++index) {
    if (same_key(wait.buttons[index].letter, key)) return static_cast<int>(index);
  }
  return kNoButton;
}

bool valid(const ButtonWait& wait, int index) {
  return index >= 0 && index < static_cast<int>(wait.buttons.size());
}

}  // namespace

ButtonChoice dlg_wait(const ButtonWait& wait) {
  const std::vector<int> keys = own_keys(wait);
  if (wait.place_pointer) ms_goto(wait.pointer.row, wait.pointer.column);
  vid_set_cursor(CursorShape::kHidden);
  ms_show();
  ButtonChoice choice;
  for (;;) {
    const ClickOrKey input = in_click_or_key(keys);
    int index = kNoButton;
    bool by_click = false;
    if (input.has_key) {
      index = button_for_key(wait, input.key, input.after_mouse_report);
    } else if (input.button == 1) {
      index = button_at(wait, input.row, input.column);
      by_click = true;
    } else if (input.button == 2) {
      index = wait.right;
      by_click = true;
    } else if (input.button == 3 && !ms_has_reported()) {
      index = wait.escape;  // the keyboard pointer's Escape
    }
    if (!valid(wait, index)) continue;
    const DialogButton& button = wait.buttons[static_cast<std::size_t>(index)];
    // Whatever the button does, the second press of a double click on it
    // must not reach the next screen (or what lies under a closing box).
    if (by_click && !button.repeatable) ms_drop_double_click();
    choice.button = index;
    const bool at_click = by_click && input.button == 1;
    choice.row = at_click ? input.row : button.rect.top;
    choice.column = at_click ? input.column : button.rect.left;
    break;
  }
  ms_hide();
  return choice;
}

int dlg_box(const StoredImage& image, ScreenCell at, const ButtonWait& wait, bool alarm) {
  ms_hide();
  ms_push_pos();
  WindowHandle box = win_show_image(at.row, at.column, image);
  if (alarm) dlg_alarm_tune();
  const ButtonChoice choice = dlg_wait(wait);
  static_cast<void>(win_close(box));  // none (a box that did not fit) gives -1 and changes nothing
  ms_pop_pos();
  return choice.button;
}

void dlg_alarm_tune() {
  snd_tone(247, 8);
  snd_tone(494, 6);
  snd_tone(370, 3);
  snd_tone(247, 4);
}

WindowHandle dlg_notice_open(const StoredImage& notice, ScreenCell at) {
  ms_hide();
  WindowHandle window = win_show_image(at.row, at.column, notice);
  vid_show_now();
  return window;
}

void dlg_notice_close(WindowHandle notice) { static_cast<void>(win_close(notice)); }

ButtonPause dlg_press_button(const ScreenRect& button, int bg) {
  const int light = (bg & 7) + 8;
  static_cast<void>(vid_fill_attr(button.top, button.left, button.top, button.right - 1, colour::kBlack, bg));
  static_cast<void>(vid_fill_attr(button.top, button.left, button.bottom, button.left, colour::kBlack, bg));
  static_cast<void>(vid_fill_attr(button.bottom, button.left + 1, button.bottom, button.right, light, bg));
  static_cast<void>(vid_fill_attr(button.top, button.right, button.bottom, button.right, light, bg));
  static_cast<void>(
      vid_fill_attr(button.top + 1, button.left + 1, button.bottom - 1, button.right - 1, colour::kCyan, bg));
  vid_show_now();  // the pressed look shows during what the button does
  return ButtonPause{platform_hundredths()};
}

void dlg_finish_pause(const ButtonPause& pause) {
  const std::uint32_t now = platform_hundredths();
  const int elapsed =
      static_cast<int>((now + kHundredthsPerDay - pause.started_hundredths) % kHundredthsPerDay);
  if (elapsed < kPressPauseHundredths) platform_sleep_ms((kPressPauseHundredths - elapsed) * 10);
}

void dlg_pause_ms(int milliseconds) { platform_sleep_ms(milliseconds); }
