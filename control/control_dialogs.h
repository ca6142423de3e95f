// Small dialog steps shared by the control screen's system and area
// operations: a form's OK, and editing one field of a prompt image with the
// fixed field-editor settings of these screens.
#pragma once

#include <cstdint>
#include <string>

#include "tui/screen.h"

struct StoredImage;

// Waits for the OK button of a form that shows a record (rectangle `ok`,
// the pointer put on `pointer`): a left click on it, or where no mouse
// reports Enter, Escape or O (tui/dialog.h).
void wait_for_ok(const ScreenRect& ok, ScreenCell pointer);

// Field-editor settings of these screens: start 0, beep 1, auto-exit 0,
// upper 1, exit key 13. Number fields have maxlen 5 and picture "99999";
// text fields no picture. The cursor must already stand on the field.
// Return true when the field ended with a text other than the one it showed
// at the start; `text` is replaced only then.
bool edit_number_field(std::string* text);
bool edit_text_field(std::string* text, int maxlen);

// Shows `prompt` at (row, column), edits an empty number field at
// (field_row, field_column), closes the prompt and returns the value
// (number_from_text of what was typed).
std::uint16_t read_number(const StoredImage& prompt, int row, int column, int field_row, int field_column);
