#include "control/control_dialogs.h"

#include <algorithm>
#include <array>

#include "control/control_state.h"
#include "tui/dialog.h"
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
           kFieldBeep, kFieldNoAutoExit, kFieldUpper, kKeyEnter, picture_mode, picture);
  std::string edited = buffer.data();
  if (edited == text->substr(0, shown)) return false;
  *text = edited;
  return true;
}

}  // namespace

void wait_for_ok(const ScreenRect& ok, ScreenCell pointer) {
  const DialogButton buttons[] = {{ok, 'O'}};
  ButtonWait wait{.buttons = buttons, .enter = 0, .escape = 0, .place_pointer = true, .pointer = pointer};
  static_cast<void>(dlg_wait(wait));
}

bool edit_number_field(std::string* text) {
  return edit_field(text, kNumberFieldLength, kPictureFixed, kNumberPicture);
}

bool edit_text_field(std::string* text, int maxlen) { return edit_field(text, maxlen, kPictureNone, {}); }

std::uint16_t read_number(const StoredImage& prompt, int row, int column, int field_row, int field_column) {
  WindowHandle window = win_show_image(row, column, prompt);
  vid_goto(field_row, field_column);
  std::string text;
  edit_number_field(&text);
  win_close(window);
  return number_from_text(text);
}
