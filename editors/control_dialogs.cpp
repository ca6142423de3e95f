#include "editors/control_dialogs.h"

#include <algorithm>
#include <array>

#include "editors/control_state.h"
#include "tui/field_editor.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

constexpr int kNumberFieldLength = 5;
constexpr const char* kNumberPicture = "99999";

// Edits `text` through a NUL-terminated buffer of maxlen + 1 bytes, the field
// editor's contract. `text` is replaced only when the field ends differently
// from how it started, so a text longer than the field survives an edit that
// changed nothing.
bool edit_field(std::string* text, int maxlen, int picture_mode, std::string_view picture) {
  std::array<char, kFieldMaxLength + 1> buffer{};
  std::size_t shown = std::min<std::size_t>(text->size(), static_cast<std::size_t>(maxlen));
  text->copy(buffer.data(), shown);
  fld_edit(maxlen, std::span<char>(buffer.data(), static_cast<std::size_t>(maxlen) + 1), kFieldKeepText,
           /*beep=*/1, /*auto_exit=*/0, /*upper=*/1, kKeyEnter, picture_mode, picture);
  std::string edited = buffer.data();
  if (edited == text->substr(0, shown)) return false;
  *text = edited;
  return true;
}

}  // namespace

bool rect_holds(const ScreenRect& rect, int row, int column) {
  return row >= rect.top && row <= rect.bottom && column >= rect.left && column <= rect.right;
}

void wait_for_left_click_in(const ScreenRect& rect) {
  for (;;) {
    int row = 0;
    int column = 0;
    // ms_click waits a little for input when none is there, so this loop
    // sleeps rather than spins.
    if (ms_click(row, column) == 1 && rect_holds(rect, row, column)) {
      ms_drop_double_click();  // the dialog closes: its second click stays out of what is under it
      return;
    }
  }
}

int wait_for_left_or_right_click(int* row, int* column) {
  for (;;) {
    int button = ms_click(*row, *column);
    if (button == 1 || button == 2) {
      ms_drop_double_click();
      return button;
    }
  }
}

bool edit_number_field(std::string* text) {
  return edit_field(text, kNumberFieldLength, kPictureFixed, kNumberPicture);
}

bool edit_text_field(std::string* text, int maxlen) { return edit_field(text, maxlen, kPictureNone, {}); }

void show_text_cursor() { vid_cursor_shape(0, 6, 7); }
void hide_text_cursor() { vid_cursor_shape(1, 0, 0); }

std::uint16_t read_number(const StoredImage& prompt, int row, int column, int field_row, int field_column) {
  WindowHandle window = win_show_image(row, column, prompt);
  vid_goto(field_row, field_column);
  std::string text;
  edit_number_field(&text);
  win_close(window);
  return number_from_text(text);
}
