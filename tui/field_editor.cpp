#include "tui/field_editor.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/backend.h"
#include "tui/input.h"
#include "tui/screen.h"

namespace {

constexpr int kLastRow = kScreenRows - 1;
constexpr char kBlank = ' ';
constexpr char kHiddenShown = 'X';  // what a hidden "P" position shows

// One call's editing state. Invariant: 0 <= position <= length <= maxlen and
// text[length] == 0; cells of the field past the text show blanks, or the
// picture's literals at their places.
struct Field {
  int row = 0;
  int column = 0;  // the field's first cell
  int maxlen = 0;
  std::array<char, kFieldMaxLength + 1> text{};
  int length = 0;
  int position = 0;
  bool changed = false;
  bool has_picture = false;
  std::string_view picture;
  int picture_mode = kPictureNone;
  bool beep = false;
  int start = kFieldKeepText;
};

bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }

bool is_placeholder(char c) { return c == '9' || c == 'A' || c == 'X' || c == 'P'; }

bool is_literal(const Field& field, int index) {
  return field.has_picture && index < static_cast<int>(field.picture.size()) &&
         !is_placeholder(field.picture[index]);
}

bool is_full(const Field& field) {
  return field.maxlen > 0 && field.length == field.maxlen && field.position == field.maxlen;
}

void refuse(const Field& field) {
  if (field.beep) snd_beep();
}

// Writes one character of the text into its cell, characters only.
// Cells past the text show the picture's literals, as the field shows at the
// start, so a cleared field looks as it did when editing began.
void show_cell(const Field& field, int index) {
  char shown = index < field.length ? field.text[index] : kBlank;
  if (index >= field.length && is_literal(field, index)) shown = field.picture[index];
  if (field.has_picture && index < field.length && field.picture[index] == 'P') shown = kHiddenShown;
  vid_goto(field.row, field.column + index);
  vid_repeat_char(1, static_cast<unsigned char>(shown));
}

void show_cells(const Field& field, int from, int to_inclusive) {
  for (int index = from; index <= to_inclusive; ++index) show_cell(field, index);
}

// The visible cursor: on cell `position`, except that a full field keeps it on
// its last cell (there is no cell after the field to rest on).
void place_cursor(const Field& field) {
  if (field.maxlen == 0) return;  // no cells: leave the cursor where it was
  const int cell = is_full(field) ? field.maxlen - 1 : field.position;
  vid_goto(field.row, field.column + cell);
}

bool admits(const Field& field, int index, int code) {
  if (!field.has_picture) {
    if (field.picture_mode == kPictureAnyCode) return code >= 1 && code <= 255;
    return code >= 32 && code <= 127;
  }
  const bool digit = code >= '0' && code <= '9';
  if (field.picture_mode == kPictureNumeric && index == 0) return digit || code == '-';
  switch (field.picture[index]) {
    case '9':
      return digit;
    case 'A':
      return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
    case 'X':
    case 'P':
      return code >= 32 && code <= 126;
    default:
      return false;
  }
}

void remove_at(Field& field, int index) {
  std::memmove(&field.text[index], &field.text[index + 1], field.length - index);
  --field.length;
  // Cells from index to the old last character; the old last becomes blank.
  show_cells(field, index, field.length);
}

// Stores a character at the position as typing does: overtype, the text grows
// only at its end.
void store_at_position(Field& field, char character) {
  field.text[field.position] = character;
  if (field.position == field.length) {
    ++field.length;
    field.text[field.length] = 0;
  }
  show_cell(field, field.position);
  ++field.position;
}

// Literals of the picture at the position are filled in as if typed; they are
// not a change of the operator's.
void fill_literals(Field& field) {
  while (field.position < field.maxlen && is_literal(field, field.position)) {
    store_at_position(field, field.picture[field.position]);
  }
}

// The position of the previous placeholder before `from`, or -1.
int previous_placeholder(const Field& field, int from) {
  int index = from - 1;
  while (index >= 0 && is_literal(field, index)) --index;
  return index;
}

// A full field's position stands for its last cell when a key moves from it.
int effective_position(const Field& field) { return is_full(field) ? field.maxlen - 1 : field.position; }

void key_right(Field& field) {
  const bool on_last_cell = field.position == field.maxlen - 1;
  if (!field.has_picture && field.position == field.length && field.position < field.maxlen) {
    // kept on purpose: the added blank is not a change, so Right alone never
    // makes the editor write the caller's buffer.
    field.text[field.length++] = kBlank;
    field.text[field.length] = 0;
  }
  if (field.position >= field.length) {
    refuse(field);
    return;
  }
  ++field.position;
  while (field.position < field.length && is_literal(field, field.position)) ++field.position;
  if (field.position == field.maxlen - 1 && field.position < field.length) field.position = field.maxlen;
  if (on_last_cell) refuse(field);
}

void key_left(Field& field) {
  const int from = effective_position(field);
  const int target = from == 0 ? -1 : previous_placeholder(field, from);
  if (target < 0) {
    refuse(field);
    return;
  }
  field.position = target;
}

void key_ctrl_right(Field& field) {
  if (field.position >= field.length - 1) {
    refuse(field);
    return;
  }
  while (field.position < field.length && !is_blank(field.text[field.position])) ++field.position;
  if (field.position < field.length) ++field.position;
}

void key_ctrl_left(Field& field) {
  int index = effective_position(field);
  if (index == 0) {
    refuse(field);
    return;
  }
  --index;
  while (index > 0 && is_blank(field.text[index])) --index;
  while (index > 0 && !is_blank(field.text[index - 1])) --index;
  field.position = index;
}

void key_backspace(Field& field) {
  if (field.position == 0 || field.length == 0) {
    refuse(field);
    return;
  }
  if (field.position == field.length) {
    if (!field.has_picture) {
      field.text[--field.length] = 0;
      show_cell(field, field.length);
    } else {
      // The literals after the last placeholder were filled in by the editor;
      // they go with it, or Backspace would only remove a literal that the
      // next step fills in again.
      int last = previous_placeholder(field, field.length);
      if (last < 0) {
        refuse(field);
        return;
      }
      const int old_length = field.length;
      field.length = previous_placeholder(field, last) + 1;
      field.text[field.length] = 0;
      show_cells(field, field.length, old_length - 1);
    }
    field.position = field.length;
    field.changed = true;
    return;
  }
  if (field.picture_mode == kPictureFixed) {
    refuse(field);
    return;
  }
  const int target = previous_placeholder(field, field.position);
  if (target < 0) {
    refuse(field);
    return;
  }
  remove_at(field, target);
  field.position = target;
  field.changed = true;
}

void key_del(Field& field) {
  if (field.picture_mode == kPictureFixed) {
    refuse(field);
    return;
  }
  const int index = effective_position(field);
  if (index >= field.length) {
    refuse(field);
    return;
  }
  field.position = index;
  remove_at(field, index);
  field.changed = true;
}

void key_ins(Field& field) {
  if (field.picture_mode == kPictureFixed || field.length == field.maxlen) {
    refuse(field);
    return;
  }
  std::memmove(&field.text[field.position + 1], &field.text[field.position],
               field.length - field.position + 1);
  field.text[field.position] = kBlank;
  ++field.length;
  show_cells(field, field.position, field.length - 1);
  field.changed = true;
}

void key_escape(Field& field) {
  const int old_length = field.length;
  field.length = 0;
  field.text[0] = 0;
  field.position = 0;
  show_cells(field, 0, old_length - 1);
  field.changed = true;
}

// Returns true when the character ended editing through auto_exit.
bool key_character(Field& field, int code, bool auto_exit) {
  if (field.maxlen == 0) {
    refuse(field);
    return false;
  }
  const int index = is_full(field) ? field.maxlen - 1 : field.position;
  if (!admits(field, index, code)) {
    refuse(field);
    return false;
  }
  if (is_full(field)) {
    field.text[index] = static_cast<char>(code);
    show_cell(field, index);
  } else {
    store_at_position(field, static_cast<char>(code));
    fill_literals(field);  // literals after it are part of filling the field
  }
  field.changed = true;
  return auto_exit && is_full(field);
}

bool is_ending_key(int key) {
  switch (key) {
    case kKeyEnter:
    case kKeyRightClick:
    case kKeyTab:
    case kKeyShiftTab:
    case kKeyUp:
    case kKeyDown:
    case kKeyPgUp:
    case kKeyPgDn:
    case kKeyCtrlHome:
    case kKeyCtrlEnd:
      return true;
    default:
      return false;
  }
}

// Keys that still act on a full field; anything else but a character is refused there.
bool acts_on_full_field(int key) {
  if (is_ending_key(key)) return true;
  switch (key) {
    case kKeyBackspace:
    case kKeyEscape:
    case kKeyLeft:
    case kKeyHome:
    case kKeyDel:
    case kKeyCtrlLeft:
      return true;
    default:
      return false;
  }
}

bool blank_after_non_blank(const Field& field) {
  bool seen_non_blank = false;
  for (int index = 0; index < field.length; ++index) {
    if (field.text[index] == kBlank) {
      if (seen_non_blank) return true;
    } else {
      seen_non_blank = true;
    }
  }
  return false;
}

// The ending rules. Returns true when editing ends.
bool try_to_end(Field& field, std::span<char> buffer, bool may_be_refused_when_empty) {
  if (may_be_refused_when_empty && field.start == kFieldRequired && field.length == 0) {
    refuse(field);
    return false;
  }
  if (field.changed && !buffer.empty()) {
    std::memcpy(buffer.data(), field.text.data(), field.length + 1);
  }
  if (field.picture_mode == kPictureNumeric && blank_after_non_blank(field)) {
    // kept on purpose: the buffer has already received the text; the caller
    // sees it only once the operator fixes the blank and ends again.
    refuse(field);
    return false;
  }
  return true;
}

// A key as in_get_key(0) delivers it, clicks folded in (left 13, right 10,
// middle 27) in the order keys and clicks arrived.
int read_key() { return in_get_key(0); }

int usable_maxlen(int maxlen, std::span<char> buffer, int row, int column) {
  int usable = std::clamp(maxlen, 0, kFieldMaxLength);
  usable = std::min<int>(usable, buffer.empty() ? 0 : static_cast<int>(buffer.size()) - 1);
  if (row < 0 || row > kLastRow || column < 0 || column >= kScreenColumns) return 0;
  return std::min(usable, kScreenColumns - column);
}

}  // namespace

int fld_edit(int maxlen, std::span<char> buffer, int start, int beep, int auto_exit, int upper, int exit_key,
             int picture_mode, std::string_view picture) {
  Field field;
  vid_where(field.row, field.column);
  field.picture_mode = picture_mode;
  field.has_picture = picture_mode == kPictureFixed || picture_mode == kPictureNumeric;
  if (field.has_picture) {
    // A picture ends at its NUL like the caller's C string would.
    field.picture = picture.substr(0, picture.find('\0'));
  }
  field.beep = beep != 0;
  field.start = start;
  field.maxlen = usable_maxlen(maxlen, buffer, field.row, field.column);
  if (field.has_picture) {
    field.maxlen = std::min(field.maxlen, static_cast<int>(field.picture.size()));
  }

  if (field.maxlen > 0) {
    vid_goto(field.row, field.column);
    vid_repeat_char(field.maxlen, kBlank);
  }
  if (start == kFieldKeepText && field.maxlen > 0) {
    // Read no further than the field: the caller's text may lack its NUL there.
    const char* end = static_cast<const char*>(std::memchr(buffer.data(), 0, field.maxlen));
    field.length = end ? static_cast<int>(end - buffer.data()) : field.maxlen;
    std::memcpy(field.text.data(), buffer.data(), field.length);
    field.text[field.length] = 0;
    show_cells(field, 0, field.length - 1);
  } else if (start != kFieldKeepText && !buffer.empty()) {
    std::memset(buffer.data(), 0, field.maxlen + 1);
  }
  if (field.has_picture) {
    for (int index = 0; index < field.maxlen; ++index) {
      if (!is_literal(field, index)) continue;
      vid_goto(field.row, field.column + index);
      vid_repeat_char(1, static_cast<unsigned char>(field.picture[index]));
    }
  }
  field.position = field.has_picture ? 0 : field.length;

  for (;;) {
    fill_literals(field);
    place_cursor(field);
    int key = read_key();
    if (key == 0) continue;  // refused by in_get_key, which has beeped already
    if (upper && key >= 'a' && key <= 'z') key -= 'a' - 'A';
    const bool is_character = key > 0 && key <= 255;

    if (is_full(field) && !acts_on_full_field(key) && !is_character) {
      refuse(field);
      continue;
    }
    bool ends = false;
    switch (key) {
      case kKeyRight:
        key_right(field);
        break;
      case kKeyLeft:
        key_left(field);
        break;
      case kKeyHome:
        field.position = 0;
        break;
      case kKeyEnd:
        field.position = field.length;
        break;
      case kKeyCtrlRight:
        key_ctrl_right(field);
        break;
      case kKeyCtrlLeft:
        key_ctrl_left(field);
        break;
      case kKeyBackspace:
        key_backspace(field);
        break;
      case kKeyDel:
        key_del(field);
        break;
      case kKeyIns:
        key_ins(field);
        break;
      case kKeyEscape:
        key_escape(field);
        break;
      default:
        if (is_ending_key(key)) {
          ends = try_to_end(field, buffer, true);
        } else if (is_character) {
          ends = key_character(field, key, auto_exit != 0) && try_to_end(field, buffer, false);
        } else if (key == exit_key) {
          ends = try_to_end(field, buffer, false);
        } else {
          refuse(field);
        }
    }
    if (ends) {
      place_cursor(field);
      return key;
    }
  }
}
