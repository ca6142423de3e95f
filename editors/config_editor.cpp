#include "editors/config_editor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>

#include "data/config.h"
#include "editors/capacity.h"
#include "editors/config_fields.h"
#include "editors/config_input.h"
#include "editors/dir_check.h"
#include "tui/field_editor.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

extern const StoredImage img_config_page1;
extern const StoredImage img_config_page2;
extern const StoredImage img_cfg_enter_zone;
extern const StoredImage img_cfg_enter_net;
extern const StoredImage img_cfg_enter_node;
extern const StoredImage img_config_not_saved;

namespace {

constexpr int kValueFg = 15;  // bright white on magenta
constexpr int kValueBg = 5;
constexpr int kDirectoryCells = 51;
constexpr int kPgUpScan = 73;
constexpr int kPgDnScan = 81;
constexpr char kNumberPicture[] = "99999";

struct EditorState {
  int modified = 0;
  // The last Exit's save failed and nothing was changed since.
  bool save_failed = false;
};
EditorState& state() {
  static EditorState instance;
  return instance;
}

struct Click {
  bool is_left = false;  // a left click at (row, column), or what stands for one
  bool leaves = false;   // page 2 only: PgUp or the right button
  int row = -1;
  int column = -1;
};

bool between(int value, int low, int high) { return value >= low && value <= high; }

// Cursor shapes of the editor: hidden while waiting for the mouse, the block
// while a directory or the point net is typed, the underline for the prompts.
void hide_cursor() { vid_cursor_shape(1, 0, 0); }
void block_cursor() { vid_cursor_shape(0, 1, 7); }
void underline_cursor() { vid_cursor_shape(0, 6, 7); }

// One look at the keyboard and the mouse (config_input.h). The page key
// stands for a left click on the PgDn button (page 1) or leaves the page
// (page 2, PgUp); the right button stands for a left click on Exit (page 1)
// or leaves (page 2). Everything else is ignored.
Click next_click(bool on_page2) {
  const ScreenInput input = next_screen_input();
  Click click;
  if (input.has_key) {
    if (input.key_kind == 1 && !on_page2 && input.key_code == kPgDnScan) click = Click{true, false, 21, 9};
    if (input.key_kind == 1 && on_page2 && input.key_code == kPgUpScan) click.leaves = true;
  } else if (input.button == 1) {
    click = Click{true, false, input.row, input.column};
  } else if (input.button == 2) {
    if (on_page2) {
      click.leaves = true;
    } else {
      click = Click{true, false, 21, 2};
    }
  }
  return click;
}

void write_value(int row, int column, const std::string& text) {
  vid_goto(row, column);
  vid_put_string(text.c_str(), kValueFg, kValueBg);
}

// Blanks the 51 cells of a directory box and writes the stored text.
void write_directory(int row, int column, std::span<const char> field) {
  vid_goto(row, column);
  vid_repeat_char(kDirectoryCells, ' ');
  write_value(row, column, config_text(field));
}

struct DirectoryBox {
  std::array<char, kDirectoryFieldSize> LarkmeshConfig::*field;
  int row;
  int column;
};
constexpr DirectoryBox kPage1Directories[] = {
    {&LarkmeshConfig::archive_dir, 9, 16},
    {&LarkmeshConfig::netmail_dir, 12, 19},
    {&LarkmeshConfig::inbound_dir, 15, 23},
    {&LarkmeshConfig::pkt_temp_dir, 18, 20},
};
constexpr DirectoryBox kDupDatDirectory{&LarkmeshConfig::dup_dat_dir, 2, 18};

constexpr int kMatrixColumns[] = {3, 18, 33, 48, 63};
int matrix_row(int entry) { return entry <= 5 ? 3 : 6; }
int matrix_column(int entry) { return kMatrixColumns[(entry - 1) % 5]; }

void show_page1_values() {
  const LarkmeshConfig& config = larkmesh_config();
  ms_hide();
  for (int entry = 1; entry <= 10; ++entry) {
    const auto index = static_cast<std::size_t>(entry);
    vid_goto(matrix_row(entry), matrix_column(entry));
    vid_repeat_char(kMatrixBoxCells, ' ');
    write_value(matrix_row(entry), matrix_column(entry),
                matrix_text(config.matrix_zone[index], config.matrix_net[index], config.matrix_node[index]));
  }
  for (const DirectoryBox& box : kPage1Directories) write_directory(box.row, box.column, config.*box.field);
  ms_show();
}

// Edits one directory box; true when the field was changed (an empty result
// keeps the stored directory: a directory cannot be cleared here).
bool edit_directory(const DirectoryBox& box) {
  LarkmeshConfig& config = larkmesh_config();
  ms_hide();
  block_cursor();
  vid_goto(box.row, box.column);
  std::array<char, kFieldMaxLength + 1> buffer{};
  const std::string editable = directory_for_editing(config_text(config.*box.field));
  std::memcpy(buffer.data(), editable.data(), std::min(editable.size(), buffer.size() - 1));
  // kept on purpose: the key that ended editing is not examined; whatever the
  // buffer holds is taken.
  static_cast<void>(fld_edit(static_cast<int>(kDirectoryMaxTyped), buffer, 0, 1, 0, 1, 13, kPictureNone));
  hide_cursor();
  const std::string typed = buffer.data();
  if (typed.empty()) return false;
  check_directory(typed);
  store_directory(config.*box.field, typed);
  return true;
}

// One matrix prompt: returns the buffer's text after editing.
std::string prompt_number(const StoredImage& prompt, const std::string& current, int cells) {
  WindowHandle window = win_show_image(7, 20, prompt);
  vid_goto(9, 42);
  std::array<char, kFieldMaxLength + 1> buffer{};
  std::memcpy(buffer.data(), current.data(), std::min(current.size(), buffer.size() - 1));
  static_cast<void>(fld_edit(cells, buffer, 0, 1, 0, 1, 13, kPictureFixed, kNumberPicture));
  static_cast<void>(win_close(window));
  return buffer.data();
}

void toggle(std::uint8_t& flag) { flag = flag == 0 ? 1 : 0; }

void show_flag(int row, int column, std::uint8_t flag) {
  ms_hide();
  write_value(row, column, yes_no(flag));
  ms_show();
}

void show_number(int row, int column, std::int16_t value, int width) {
  ms_hide();
  write_value(row, column, left_number(value, width));
  ms_show();
}

void show_page2_values() {
  const LarkmeshConfig& config = larkmesh_config();
  write_directory(kDupDatDirectory.row, kDupDatDirectory.column, config.dup_dat_dir);
  write_value(5, 17, yes_no(config.use_ems_cache));
  write_value(5, 44, left_number(config.max_cache_size, 3));
  write_value(8, 19, left_number(config.max_systems, 2));
  write_value(8, 47, yes_no(config.send_direct));
  write_value(11, 32, yes_no(config.kestrel_echo_id));
  write_value(11, 50, left_number(config.point_net, 5));
}

void edit_point_net() {
  LarkmeshConfig& config = larkmesh_config();
  ms_hide();
  block_cursor();
  vid_goto(11, 50);
  std::array<char, kFieldMaxLength + 1> buffer{};
  const std::string current = number_text(static_cast<std::uint16_t>(config.point_net));
  std::memcpy(buffer.data(), current.data(), current.size());
  static_cast<void>(fld_edit(kNumberFieldCells, buffer, 0, 1, 0, 1, 13, kPictureFixed, kNumberPicture));
  config.point_net = static_cast<std::int16_t>(field_number(buffer.data()));
  hide_cursor();
  write_value(11, 50, left_number(config.point_net, 5));
  ms_show();
}

// Handles one left click on page 2; true when it changed something.
bool page2_click(int row, int column) {
  LarkmeshConfig& config = larkmesh_config();
  if (between(row, 1, 3) && between(column, 17, 69)) {
    ms_drop_double_click();  // the second click of a double click would end the field
    const bool changed = edit_directory(kDupDatDirectory);
    // Redrawn also when nothing changed: the field editor may have blanked
    // the cells (Escape) while the stored text stays.
    write_directory(kDupDatDirectory.row, kDupDatDirectory.column, config.dup_dat_dir);
    ms_show();
    return changed;
  }
  if (between(row, 4, 6) && between(column, 16, 20)) {
    // The cache cannot be switched on before a size has been measured.
    if (config.max_cache_size == 0) return false;
    toggle(config.use_ems_cache);
    show_flag(5, 17, config.use_ems_cache);
    return true;
  }
  if (between(row, 4, 6) && between(column, 43, 47)) {
    config.max_cache_size = measure_cache_size();
    if (config.max_cache_size < 1) {
      config.max_cache_size = 0;
      config.use_ems_cache = 0;
      show_flag(5, 17, config.use_ems_cache);
    }
    show_number(5, 44, config.max_cache_size, 3);
    return true;
  }
  if (between(row, 7, 9) && between(column, 18, 20)) {
    config.max_systems = measure_max_systems();
    show_number(8, 19, config.max_systems, 2);
    return true;
  }
  if (between(row, 7, 9) && between(column, 46, 50)) {
    toggle(config.send_direct);
    show_flag(8, 47, config.send_direct);
    return true;
  }
  if (between(row, 10, 12) && between(column, 31, 35)) {
    toggle(config.kestrel_echo_id);
    show_flag(11, 32, config.kestrel_echo_id);
    return true;
  }
  if (between(row, 10, 12) && between(column, 49, 55)) {
    ms_drop_double_click();
    edit_point_net();
    return true;
  }
  return false;
}

// The matrix entry (1 to 10) whose box holds the cell, or 0. The third box of
// the second row starts a column later than the one above it, at 33.
int matrix_entry_at(int row, int column) {
  static constexpr int kFirstRowLeft[] = {2, 17, 32, 47, 62};
  static constexpr int kSecondRowLeft[] = {2, 17, 33, 47, 62};
  static constexpr int kRight[] = {16, 31, 46, 61, 76};
  const bool first_row = between(row, 2, 4);
  if (!first_row && !between(row, 5, 7)) return 0;
  for (int box = 0; box < 5; ++box) {
    const int left = first_row ? kFirstRowLeft[box] : kSecondRowLeft[box];
    if (between(column, left, kRight[box])) return (first_row ? 1 : 6) + box;
  }
  return 0;
}

}  // namespace

void edit_matrix_address(int entry) {
  LarkmeshConfig& config = larkmesh_config();
  const auto index = static_cast<std::size_t>(entry);
  ms_hide();
  underline_cursor();

  const std::uint16_t zone = config.matrix_zone[index];
  const std::string zone_text = prompt_number(img_cfg_enter_zone, zone == 0 ? "" : number_text(zone), kNumberFieldCells);
  config.matrix_zone[index] = field_number(zone_text);

  const std::uint16_t net = config.matrix_net[index];
  const std::string net_text = prompt_number(img_cfg_enter_net, net == 0 ? "" : number_text(net), kNumberFieldCells);
  config.matrix_net[index] = field_number(net_text);

  // The node gets the cells that "zone:" and "net/" leave in the value box.
  const int node_cells = node_field_cells(static_cast<int>(zone_text.size()), static_cast<int>(net_text.size()));
  const std::string node_text = prompt_number(img_cfg_enter_node, number_text(config.matrix_node[index]), node_cells);
  config.matrix_node[index] = field_number(node_text);
  ms_show();
}

int edit_config_page2() {
  ms_hide();
  WindowHandle page = win_show_image(0, 0, img_config_page2);
  show_page2_values();
  ms_show();
  int changed = 0;
  for (;;) {
    hide_cursor();
    const Click click = next_click(true);
    // Leaving: the second click of a double click on PgUp must not reach
    // page 1, where Exit lies under it.
    if (click.leaves) {
      ms_drop_double_click();
      break;
    }
    if (!click.is_left) continue;
    if (between(click.row, 20, 22) && between(click.column, 2, 7)) {
      ms_drop_double_click();
      break;
    }
    if (page2_click(click.row, click.column)) changed = 1;
  }
  ms_hide();
  static_cast<void>(win_close(page));
  ms_show();
  return changed;
}

namespace {

// Exit: saves when something was changed and says whether the editor may
// close. A failed save (a full disk, a read-only Larkmesh.cfg) leaves the
// file as it was; the box says so and the operator stays on the page with
// the edit, to make room and leave again. An Exit that fails again with
// nothing changed in between leaves all the same, so a disk that stays full
// cannot hold the operator on the page.
bool may_leave() {
  EditorState& editor = state();
  if (editor.modified == 0) return true;
  keep_cache_invariant(larkmesh_config());
  if (save_config() == 0) return true;
  ms_push_pos();
  show_error_dialog(img_config_not_saved);
  ms_pop_pos();
  ms_show();
  if (editor.save_failed) return true;
  editor.save_failed = true;
  return false;
}

void note_change() {
  state().modified = 1;
  state().save_failed = false;
}

}  // namespace

void edit_import_export_config() {
  load_config();
  state() = EditorState{};
  WindowHandle page = win_show_image(0, 0, img_config_page1);
  ms_show();
  show_page1_values();
  for (;;) {
    hide_cursor();
    const Click click = next_click(false);
    if (!click.is_left) continue;
    // Every box and button of page 1 opens something (a prompt, a field,
    // page 2) or leaves: a double click counts once.
    ms_drop_double_click();
    const int row = click.row;
    const int column = click.column;
    if (const int entry = matrix_entry_at(row, column); entry != 0) {
      edit_matrix_address(entry);
      note_change();
      show_page1_values();
      continue;
    }
    if (between(row, 8, 19)) {
      const DirectoryBox& box = kPage1Directories[(row - 8) / 3];
      if (edit_directory(box)) note_change();
      ms_show();
      show_page1_values();
      continue;
    }
    if (between(row, 20, 22) && between(column, 2, 7)) {
      if (may_leave()) break;
      continue;
    }
    if (between(row, 20, 22) && between(column, 9, 14)) {
      if (edit_config_page2() != 0) note_change();
    }
  }
  ms_hide();
  static_cast<void>(win_close(page));
}
