// Small dialog steps shared by the control screen's system and area
// operations: waiting for a left click on a button, and editing one field of
// a prompt image with the fixed field-editor settings of these screens.
#pragma once

#include <cstdint>
#include <string>

struct StoredImage;

// Button rectangle on screen, inclusive.
struct ScreenRect {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

bool rect_holds(const ScreenRect& rect, int row, int column);

// Waits until the left button is clicked inside `rect`; every other click
// (other places, right or middle button) is ignored. The second click of a
// double click on the button is dropped (ms_drop_double_click).
void wait_for_left_click_in(const ScreenRect& rect);

// Waits for the next left or right click and reports it: 1 left, 2 right.
// Middle clicks are ignored. A double click counts once, as above.
int wait_for_left_or_right_click(int* row, int* column);

// Field-editor settings of these screens: start 0, beep 1, auto-exit 0,
// upper 1, exit key 13. Number fields have maxlen 5 and picture "99999";
// text fields no picture. The cursor must already stand on the field.
// Return true when the field ended with a text other than the one it showed
// at the start; `text` is replaced only then.
bool edit_number_field(std::string* text);
bool edit_text_field(std::string* text, int maxlen);

// The normal underline text cursor, and the hidden one used while a screen
// waits for the mouse.
void show_text_cursor();
void hide_text_cursor();

// Shows `prompt` at (row, column), edits an empty number field at
// (field_row, field_column), closes the prompt and returns the value
// (number_from_text of what was typed).
std::uint16_t read_number(const StoredImage& prompt, int row, int column, int field_row, int field_column);
