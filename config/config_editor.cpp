#include "config/config_editor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/capacity.h"
#include "config/config_fields.h"
#include "config/dir_check.h"
#include "data/config.h"
#include "data/text_routines.h"
#include "images/config_images.h"
#include "tui/colours.h"
#include "tui/dialog.h"
#include "tui/field_editor.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

constexpr int kValueFg = colour::kWhite;  // bright white on magenta
constexpr int kValueBg = colour::kMagenta;
constexpr int kDirectoryCells = 51;
constexpr int kLastColumn = 79;
constexpr char kNumberPicture[] = "99999";

// The matrix prompts (img_cfg_enter_zone, _net, _node) and their field.
constexpr int kPromptRow = 7;
constexpr int kPromptColumn = 20;
constexpr int kPromptFieldRow = 9;
constexpr int kPromptFieldColumn = 42;

// The buttons at the bottom left of the pages; PgUp on page 2 lies where
// Exit lies on page 1.
constexpr ScreenRect kExitButton{20, 2, 22, 7};
constexpr ScreenRect kPgDnButton{20, 9, 22, 14};
constexpr ScreenRect kPgUpButton{20, 2, 22, 7};

struct EditorState {
  int modified = 0;
  // The record as it was loaded: a save writes only the fields changed from it.
  LarkmeshConfig base;
  // The last Exit's save failed and nothing was changed since.
  bool save_failed = false;
};
EditorState& state() {
  static EditorState the_state;
  return the_state;
}

// Cursor shapes of the editor: hidden while waiting for the mouse, the block
// while a directory or the point net is typed, the underline for the prompts.
void hide_cursor() { vid_set_cursor(CursorShape::kHidden); }
void block_cursor() { vid_set_cursor(CursorShape::kBlock); }
void underline_cursor() { vid_set_cursor(CursorShape::kUnderline); }

// ---- The values of Larkmesh.cfg as the pages show them ----

// The first cell of a value on its page.
struct ValueCell {
  int row = 0;
  int column = 0;
};

enum class FieldKind { kNone, kMatrix, kDirectory, kFlag, kNumber };

// The value of Larkmesh.cfg a page item shows and edits.
struct ConfigField {
  FieldKind kind = FieldKind::kNone;
  int matrix_entry = 0;  // kMatrix: 1 to 10
  std::array<char, kDirectoryFieldSize> LarkmeshConfig::*directory = nullptr;
  std::uint8_t LarkmeshConfig::*flag = nullptr;
  std::int16_t LarkmeshConfig::*number = nullptr;
  int width = 0;  // kNumber: the cells it is shown in
};

constexpr ConfigField matrix_field(int entry) { return {.kind = FieldKind::kMatrix, .matrix_entry = entry}; }
constexpr ConfigField directory_field(std::array<char, kDirectoryFieldSize> LarkmeshConfig::*member) {
  return {.kind = FieldKind::kDirectory, .directory = member};
}
constexpr ConfigField flag_field(std::uint8_t LarkmeshConfig::*member) {
  return {.kind = FieldKind::kFlag, .flag = member};
}
constexpr ConfigField number_field(std::int16_t LarkmeshConfig::*member, int width) {
  return {.kind = FieldKind::kNumber, .number = member, .width = width};
}

void write_value(ValueCell cell, const std::string& text) {
  vid_goto(cell.row, cell.column);
  vid_put_string(text.c_str(), kValueFg, kValueBg);
}

// Blanks the 51 cells of a directory box and writes the stored text.
void write_directory(ValueCell cell, std::span<const char> field) {
  vid_goto(cell.row, cell.column);
  vid_repeat_char(kDirectoryCells, ' ');
  write_value(cell, field_text(field));
}

void show_flag(ValueCell cell, std::uint8_t flag) { write_value(cell, yes_no(flag)); }

void show_number(ValueCell cell, std::int16_t value, int width) {
  write_value(cell, left_number(value, width));
}

// Writes the field's value at the cell; a matrix box is blanked first.
void write_field(ValueCell cell, const ConfigField& field) {
  const LarkmeshConfig& config = larkmesh_config();
  switch (field.kind) {
    case FieldKind::kMatrix: {
      const auto index = static_cast<std::size_t>(field.matrix_entry);
      vid_goto(cell.row, cell.column);
      vid_repeat_char(kMatrixBoxCells, ' ');
      write_value(
          cell, matrix_text(config.matrix_zone[index], config.matrix_net[index], config.matrix_node[index]));
      break;
    }
    case FieldKind::kDirectory:
      write_directory(cell, config.*field.directory);
      break;
    case FieldKind::kFlag:
      write_value(cell, yes_no(config.*field.flag));
      break;
    case FieldKind::kNumber:
      write_value(cell, left_number(config.*field.number, field.width));
      break;
    case FieldKind::kNone:
      break;
  }
}

// The field editor as the editor uses it: the buffer's text kept to start
// with, refused keys beeping, no exit on a full field, typed letters raised,
// Enter to end. kept on purpose: the key that ended editing is not examined;
// whatever the buffer holds is taken.
void edit_buffer(int cells, std::span<char> buffer, int picture_mode, std::string_view picture = {}) {
  static_cast<void>(fld_edit(cells, buffer, kFieldKeepText, kFieldBeep, kFieldNoAutoExit, kFieldUpper,
                             kKeyEnter, picture_mode, picture));
}

// Edits a directory box; true when the field was changed (an empty result
// keeps the stored directory: a directory cannot be cleared here).
bool edit_directory(ValueCell cell, std::array<char, kDirectoryFieldSize>& field) {
  ms_hide();
  block_cursor();
  vid_goto(cell.row, cell.column);
  std::array<char, kFieldMaxLength + 1> buffer{};
  const std::string editable = directory_for_editing(field_text(field));
  std::memcpy(buffer.data(), editable.data(), std::min(editable.size(), buffer.size() - 1));
  edit_buffer(static_cast<int>(kDirectoryMaxTyped), buffer, kPictureNone);
  hide_cursor();
  const std::string typed = buffer.data();
  if (typed.empty()) return false;
  check_directory(typed);
  store_directory(field, typed);
  return true;
}

// One matrix prompt: returns the buffer's text after editing.
std::string prompt_number(const StoredImage& prompt, const std::string& current, int cells) {
  WindowHandle window = win_show_image(kPromptRow, kPromptColumn, prompt);
  vid_goto(kPromptFieldRow, kPromptFieldColumn);
  std::array<char, kFieldMaxLength + 1> buffer{};
  std::memcpy(buffer.data(), current.data(), std::min(current.size(), buffer.size() - 1));
  edit_buffer(cells, buffer, kPictureFixed, kNumberPicture);
  static_cast<void>(win_close(window));
  return buffer.data();
}

void toggle(std::uint8_t& flag) { flag = flag == 0 ? 1 : 0; }

void show_page1_values();

// Exit: saves when something was changed and says whether the editor may
// close. A failed save (a full disk, a read-only Larkmesh.cfg) leaves the
// file as it was; the box says so and the operator stays on the page with
// the edit, to make room and leave again. An Exit that fails again with
// nothing changed in between leaves all the same, so a disk that stays full
// cannot hold the operator on the page.
bool may_leave() {
  EditorState& editor = state();
  if (editor.modified == 0) return true;
  door_set_actor("screen", "Configuration");
  const ConfigSave save = save_config_edit(editor.base);
  if (save.conflict) {
    // Another lmx saved a different value of a field edited here: the file
    // stays as it left it, and the operator is shown it anew.
    ms_push_pos();
    show_error_dialog(img_config_changed);
    ms_pop_pos();
    load_config();
    editor.base = larkmesh_config();
    editor.modified = 0;
    editor.save_failed = false;
    show_page1_values();
    ms_show();
    return false;
  }
  if (save.door.written()) {
    if (save.door.journal_failure) {
      ms_push_pos();
      show_error_dialog(img_config_not_journalled);
      ms_pop_pos();
    }
    return true;
  }
  ms_push_pos();
  show_error_dialog(img_config_not_saved);
  ms_pop_pos();
  if (editor.save_failed) return true;
  editor.save_failed = true;
  return false;
}

void note_change() {
  state().modified = 1;
  state().save_failed = false;
}

// ---- The pages: what a left click at each place does ----

enum class Outcome { kUnchanged, kChanged, kLeave };

struct PageItem;
using PageAction = Outcome (*)(const PageItem& item);

// One place of a page: choosing `button` (a left click inside it, or its
// keys, tui/dialog.h) runs `action`; `field` is shown at `value` (buttons
// show nothing).
struct PageItem {
  DialogButton button;
  ValueCell value;
  ConfigField field;
  PageAction action = nullptr;
};

// Waits for the choice of an item of the page; `leave` is the item that the
// right button, and where no mouse reports Enter and Escape, stand for.
const PageItem& choose_item(std::span<const PageItem> page, int leave) {
  std::vector<DialogButton> buttons;
  for (const PageItem& item : page) buttons.push_back(item.button);
  const ButtonWait wait{.buttons = buttons, .enter = leave, .escape = leave, .right = leave};
  return page[static_cast<std::size_t>(dlg_wait(wait).button)];
}

void show_page1_values();

Outcome edit_matrix_item(const PageItem& item) {
  edit_matrix_address(item.field.matrix_entry);
  show_page1_values();
  return Outcome::kChanged;
}

Outcome edit_directory_box(const PageItem& item) {
  const bool changed = edit_directory(item.value, larkmesh_config().*item.field.directory);
  show_page1_values();
  return changed ? Outcome::kChanged : Outcome::kUnchanged;
}

Outcome leave_editor(const PageItem&) { return may_leave() ? Outcome::kLeave : Outcome::kUnchanged; }

Outcome open_page2(const PageItem&) {
  return edit_config_page2() != 0 ? Outcome::kChanged : Outcome::kUnchanged;
}

// Page 1. Each matrix box reaches over three rows; the third box of the
// second row starts a column later than the one above it. A directory box
// takes a click anywhere on its three rows. Every item opens something (a
// prompt, a field, page 2) or leaves: a double click counts once. The PgDn
// key turns the page in every mode; where no mouse reports, E and P stand
// for the buttons, Enter and Escape for Exit.
constexpr PageItem kPage1[] = {
    {{{2, 2, 4, 16}}, {3, 3}, matrix_field(1), edit_matrix_item},
    {{{2, 17, 4, 31}}, {3, 18}, matrix_field(2), edit_matrix_item},
    {{{2, 32, 4, 46}}, {3, 33}, matrix_field(3), edit_matrix_item},
    {{{2, 47, 4, 61}}, {3, 48}, matrix_field(4), edit_matrix_item},
    {{{2, 62, 4, 76}}, {3, 63}, matrix_field(5), edit_matrix_item},
    {{{5, 2, 7, 16}}, {6, 3}, matrix_field(6), edit_matrix_item},
    {{{5, 17, 7, 31}}, {6, 18}, matrix_field(7), edit_matrix_item},
    {{{5, 33, 7, 46}}, {6, 33}, matrix_field(8), edit_matrix_item},
    {{{5, 47, 7, 61}}, {6, 48}, matrix_field(9), edit_matrix_item},
    {{{5, 62, 7, 76}}, {6, 63}, matrix_field(10), edit_matrix_item},
    {{{8, 0, 10, kLastColumn}}, {9, 16}, directory_field(&LarkmeshConfig::archive_dir), edit_directory_box},
    {{{11, 0, 13, kLastColumn}}, {12, 19}, directory_field(&LarkmeshConfig::netmail_dir), edit_directory_box},
    {{{14, 0, 16, kLastColumn}}, {15, 23}, directory_field(&LarkmeshConfig::inbound_dir), edit_directory_box},
    {{{17, 0, 19, kLastColumn}},
     {18, 20},
     directory_field(&LarkmeshConfig::pkt_temp_dir),
     edit_directory_box},
    {{.rect = kExitButton, .letter = 'E'}, {}, {}, leave_editor},
    {{.rect = kPgDnButton, .letter = 'P', .key = kKeyPgDn}, {}, {}, open_page2},
};
constexpr int kPage1Exit = 14;
static_assert(kPage1[kPage1Exit].action == leave_editor);

void show_page1_values() {
  ms_hide();
  for (const PageItem& item : kPage1) write_field(item.value, item.field);
}

// The cache switch, which the cache measurement turns off when it finds no
// cache.
constexpr ValueCell kCacheSwitchCell{5, 17};

Outcome edit_page2_directory(const PageItem& item) {
  std::array<char, kDirectoryFieldSize>& field = larkmesh_config().*item.field.directory;
  const bool changed = edit_directory(item.value, field);
  // Redrawn also when nothing changed: the field editor may have blanked
  // the cells (Escape) while the stored text stays.
  write_directory(item.value, field);
  return changed ? Outcome::kChanged : Outcome::kUnchanged;
}

Outcome toggle_flag(const PageItem& item) {
  std::uint8_t& flag = larkmesh_config().*item.field.flag;
  toggle(flag);
  show_flag(item.value, flag);
  return Outcome::kChanged;
}

// The cache cannot be switched on before a size has been measured.
Outcome toggle_cache(const PageItem& item) {
  if (larkmesh_config().max_cache_size == 0) return Outcome::kUnchanged;
  return toggle_flag(item);
}

Outcome measure_cache(const PageItem& item) {
  LarkmeshConfig& config = larkmesh_config();
  std::int16_t& size = config.*item.field.number;
  size = measure_cache_size();
  if (size < 1) {
    size = 0;
    config.use_ems_cache = 0;
    show_flag(kCacheSwitchCell, config.use_ems_cache);
  }
  show_number(item.value, size, item.field.width);
  return Outcome::kChanged;
}

Outcome measure_systems(const PageItem& item) {
  std::int16_t& count = larkmesh_config().*item.field.number;
  count = measure_max_systems();
  show_number(item.value, count, item.field.width);
  return Outcome::kChanged;
}

Outcome edit_number(const PageItem& item) {
  std::int16_t& number = larkmesh_config().*item.field.number;
  ms_hide();
  block_cursor();
  vid_goto(item.value.row, item.value.column);
  std::array<char, kFieldMaxLength + 1> buffer{};
  const std::string current = number_text(static_cast<std::uint16_t>(number));
  std::memcpy(buffer.data(), current.data(), current.size());
  edit_buffer(kNumberFieldCells, buffer, kPictureFixed, kNumberPicture);
  number = static_cast<std::int16_t>(field_number(buffer.data()));
  hide_cursor();
  write_value(item.value, left_number(number, item.field.width));
  return Outcome::kChanged;
}

Outcome leave_page2(const PageItem&) { return Outcome::kLeave; }

// Page 2. The switches and measurements count every click; the fields and
// PgUp count a double click once (its second click would end the field, or
// reach page 1, where Exit lies under PgUp). The PgUp key leaves in every
// mode; where no mouse reports, P, Enter and Escape do too.
constexpr PageItem kPage2[] = {
    {{{1, 17, 3, 69}}, {2, 18}, directory_field(&LarkmeshConfig::dup_dat_dir), edit_page2_directory},
    {{{4, 16, 6, 20}, 0, 0, true},
     kCacheSwitchCell,
     flag_field(&LarkmeshConfig::use_ems_cache),
     toggle_cache},
    {{{4, 43, 6, 47}, 0, 0, true}, {5, 44}, number_field(&LarkmeshConfig::max_cache_size, 3), measure_cache},
    {{{7, 18, 9, 20}, 0, 0, true}, {8, 19}, number_field(&LarkmeshConfig::max_systems, 2), measure_systems},
    {{{7, 46, 9, 50}, 0, 0, true}, {8, 47}, flag_field(&LarkmeshConfig::send_direct), toggle_flag},
    {{{10, 31, 12, 35}, 0, 0, true}, {11, 32}, flag_field(&LarkmeshConfig::kestrel_echo_id), toggle_flag},
    {{{10, 49, 12, 55}}, {11, 50}, number_field(&LarkmeshConfig::point_net, 5), edit_number},
    {{.rect = kPgUpButton, .letter = 'P', .key = kKeyPgUp}, {}, {}, leave_page2},
};
constexpr int kPage2PgUp = 7;
static_assert(kPage2[kPage2PgUp].action == leave_page2);

}  // namespace

void edit_matrix_address(int entry) {
  LarkmeshConfig& config = larkmesh_config();
  const auto index = static_cast<std::size_t>(entry);
  ms_hide();
  underline_cursor();

  const std::uint16_t zone = config.matrix_zone[index];
  const std::string zone_text =
      prompt_number(img_cfg_enter_zone, zone == 0 ? "" : number_text(zone), kNumberFieldCells);
  config.matrix_zone[index] = field_number(zone_text);

  const std::uint16_t net = config.matrix_net[index];
  const std::string net_text =
      prompt_number(img_cfg_enter_net, net == 0 ? "" : number_text(net), kNumberFieldCells);
  config.matrix_net[index] = field_number(net_text);

  // The node gets the cells that "zone:" and "net/" leave in the value box.
  const int node_cells =
      node_field_cells(static_cast<int>(zone_text.size()), static_cast<int>(net_text.size()));
  const std::string node_text =
      prompt_number(img_cfg_enter_node, number_text(config.matrix_node[index]), node_cells);
  config.matrix_node[index] = field_number(node_text);
}

int edit_config_page2() {
  ms_hide();
  WindowHandle page = win_show_image(0, 0, img_config_page2);
  for (const PageItem& item : kPage2) write_field(item.value, item.field);
  int changed = 0;
  for (;;) {
    const PageItem& item = choose_item(kPage2, kPage2PgUp);
    const Outcome outcome = item.action(item);
    if (outcome == Outcome::kLeave) break;
    if (outcome == Outcome::kChanged) changed = 1;
  }
  static_cast<void>(win_close(page));
  return changed;
}

void edit_import_export_config() {
  load_config();
  state() = EditorState{};
  state().base = larkmesh_config();
  WindowHandle page = win_show_image(0, 0, img_config_page1);
  show_page1_values();
  for (;;) {
    const PageItem& item = choose_item(kPage1, kPage1Exit);
    const Outcome outcome = item.action(item);
    if (outcome == Outcome::kLeave) break;
    if (outcome == Outcome::kChanged) note_change();
  }
  static_cast<void>(win_close(page));
}
