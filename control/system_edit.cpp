#include "control/system_edit.h"

#include <span>
#include <string>
#include <vector>

#include "control/control_dialogs.h"
#include "control/control_state.h"
#include "control/error_boxes.h"
#include "data/file_services.h"
#include "data/record_changes.h"
#include "data/records.h"
#include "images/control_images.h"
#include "images/tui_images.h"
#include "tui/colours.h"
#include "tui/dialog.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

// Values are written white on the form's magenta, the address white on the
// label's red; the current choice of a picker blinks yellow.
constexpr int kValueFg = colour::kWhite;
constexpr int kFormBg = colour::kMagenta;
constexpr int kLabelBg = colour::kRed;
constexpr int kMarkFg = colour::kYellow + colour::kBlinking;

// One picker button: the code it stands for and its rows on screen; its
// label is on the middle row. Where no mouse reports (tui/dialog.h) the code
// chooses it as a letter.
struct PickerButton {
  char code;
  int top;
  int bottom;
};

// A picker dialog as it lies on screen: where it is shown, its buttons (all
// in the same columns), the label cells inside them, and where the pointer
// goes: for a new system to a fixed cell, for an edited one onto the label of
// the current code.
struct Picker {
  const StoredImage* image;
  int row;
  int column;
  std::span<const PickerButton> buttons;
  int button_left;
  int button_right;
  int label_left;
  int label_right;
  int new_pointer_row;
  int new_pointer_column;
  int edit_pointer_column;
};

constexpr PickerButton kArchiveButtons[] = {{'J', 3, 5},   {'Z', 6, 8},   {'L', 9, 11},
                                            {'S', 12, 14}, {'O', 15, 17}, {'A', 18, 20}};
constexpr PickerButton kAttachButtons[] = {{'C', 6, 8}, {'H', 9, 11}, {'N', 12, 14}};

const Picker kArchivePicker = {&img_select_archive, 0, 17, kArchiveButtons, 24, 30, 25, 29, 7, 26, 27};
const Picker kAttachPicker = {&img_select_attach, 3, 18, kAttachButtons, 27, 36, 28, 35, 7, 30, 31};

constexpr int kPasswordFieldLength = 8;

struct SystemEditState {
  // The record being added or edited, between reading and writing.
  SystemRecord record;
};
SystemEditState& state() {
  static SystemEditState the_state;
  return the_state;
}

const PickerButton* button_for_code(const Picker& picker, char code) {
  for (const PickerButton& button : picker.buttons) {
    if (button.code == code) return &button;
  }
  return nullptr;
}

// Shows the picker and returns the code of the button clicked with the left
// button. When editing, the current code's label blinks and a right click
// keeps `current`; for a new system the right button does nothing. Where no
// mouse reports, Enter and Escape take the button the pointer is put on:
// the current code when editing, the first button below the pointer's cell
// for a new system (Zip, Crash).
char run_picker(const Picker& picker, char current, bool editing) {
  WindowHandle window = win_show_image(picker.row, picker.column, *picker.image);
  std::vector<DialogButton> buttons;
  for (const PickerButton& button : picker.buttons) {
    buttons.push_back({.rect = {button.top, picker.button_left, button.bottom, picker.button_right},
                       .letter = button.code});
  }
  const int keep = static_cast<int>(buttons.size());  // a place no click reaches: keeps `current`
  buttons.push_back({.rect = {-1, -1, -1, -1}});
  ButtonWait wait{.buttons = buttons, .place_pointer = true};
  if (!editing) {
    wait.pointer = {picker.new_pointer_row, picker.new_pointer_column};
    for (std::size_t index = 0; index < picker.buttons.size(); ++index) {
      if (buttons[index].rect.contains(wait.pointer.row, picker.button_left))
        wait.enter = static_cast<int>(index);
    }
    wait.escape = wait.enter;
  } else {
    wait.right = keep;
    wait.enter = keep;
    wait.escape = keep;
    wait.place_pointer = false;
    if (const PickerButton* marked = button_for_code(picker, current)) {
      int label_row = marked->top + 1;
      wait.place_pointer = true;
      wait.pointer = {label_row, picker.edit_pointer_column};
      vid_fill_attr(label_row, picker.label_left, label_row, picker.label_right, kMarkFg, kFormBg);
    }
  }
  const ButtonChoice choice = dlg_wait(wait);
  win_close(window);
  return choice.button == keep ? current : picker.buttons[static_cast<std::size_t>(choice.button)].code;
}

std::string password_text(const SystemRecord& system) { return field_text(system.areafix_password); }

// Kept on purpose: the system label and the system form write the address by
// "%d" of a 16-bit number, so a net above 32767 shows as negative there (as on
// the configuration pages), while the screen's columns show it unsigned.
int signed_16(std::uint16_t value) { return static_cast<std::int16_t>(value); }

void edit_password(int prompt_row, int prompt_column, int field_row, int field_column) {
  WindowHandle prompt = win_show_image(prompt_row, prompt_column, img_areafix_password);
  vid_goto(field_row, field_column);
  std::string password = password_text(state().record);
  // Only a changed password is stored, so an unchanged field keeps every byte.
  if (edit_text_field(&password, kPasswordFieldLength))
    set_text_keep_tail(state().record.areafix_password, password);
  win_close(prompt);
}

std::uint16_t edit_access_level(std::uint16_t current, bool show_current) {
  WindowHandle prompt = win_show_image(4, 18, img_system_access);
  vid_goto(6, 39);
  vid_set_cursor(CursorShape::kUnderline);
  std::string text = show_current ? std::to_string(current) : std::string();
  edit_number_field(&text);
  win_close(prompt);
  return number_from_text(text);
}

struct Address {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
};

std::uint16_t ask_number(const StoredImage& prompt) { return read_number(prompt, 7, 20, 9, 42); }

// "Please Stand By" over the screen while systems.dat is changed.
template <typename Work>
void with_stand_by(Work work) {
  dlg_while_working(img_stand_by, {0, 2}, work);
}

}  // namespace

void add_system() {
  if (linked_systems_full()) {
    show_error_box(kErrNoRoom);
    return;
  }
  if (refuse_read_only(kSystemsFileName)) return;
  ms_hide();
  vid_set_cursor(CursorShape::kUnderline);
  Address address;
  address.zone = ask_number(img_enter_zone);
  if (address.zone == 0) {
    ms_show();
    return;
  }
  address.net = ask_number(img_enter_net);
  if (address.net == 0) {
    ms_show();
    return;
  }
  address.node = ask_number(img_enter_node);
  door_set_actor("screen", "System Add");
  bool found = false;
  DoorResult result;
  if (address_is_linked(address.zone, address.net, address.node)) {
    ms_show();
    show_error_box(kErrSystemGettingArea);
    ms_hide();
  } else if (result = link_system_to_area(address.zone, address.net, address.node, current_area(), &found);
             !result.written() || found) {
    // Linked, or nothing could be done: said once the dialogs are gone.
  } else {
    state().record = SystemRecord{};
    state().record.zone = address.zone;
    state().record.net = address.net;
    state().record.node = address.node;
    edit_password(7, 20, 9, 42);
    state().record.archive_code = run_picker(kArchivePicker, 0, /*editing=*/false);
    state().record.attach_code = run_picker(kAttachPicker, 0, /*editing=*/false);
    state().record.access_level = edit_access_level(0, /*show_current=*/false);
    // Under the lock the file is looked at again: a system that another
    // program added meanwhile is linked rather than added twice.
    bool linked = false;
    result = add_system_record(state().record, current_area(), &linked);
  }
  ms_show();
  show_door_result(result, kSystemsFileName);
  vid_set_cursor(CursorShape::kHidden);
}

void unlink_tagged_systems() {
  std::vector<EntryPosition> tagged = tagged_entries();
  if (!tagged.empty() && refuse_read_only(kSystemsFileName)) return;
  door_set_actor("screen", "System Del");
  DoorResult trouble;  // the first change that went wrong, if any
  with_stand_by([&tagged, &trouble] {
    for (const EntryPosition& at : tagged) {
      const LinkedEntry& entry = linked_entry(at.column, at.entry);
      DoorResult result = unlink_system_from_area(entry.zone, entry.net, entry.node, current_area());
      if (!result.written()) {
        trouble = result;
        break;  // the file cannot be written now: the rest would fail alike
      }
      if (result.journal_failure && !trouble.journal_failure) trouble = result;
    }
  });
  show_door_result(trouble, kSystemsFileName);
  if (tagged.empty()) show_error_box(kErrNoneTagged);
}

void edit_tagged_systems() {
  std::vector<EntryPosition> tagged = tagged_entries();
  if (!tagged.empty() && refuse_read_only(kSystemsFileName)) return;
  for (const EntryPosition& at : tagged) {
    const LinkedEntry& entry = linked_entry(at.column, at.entry);
    edit_system(entry.zone, entry.net, entry.node);
  }
  if (tagged.empty()) show_error_box(kErrNoneTagged);
}

void edit_system(std::uint16_t zone, std::uint16_t net, std::uint16_t node) {
  // The file is not held open across the dialogs: the record is read now,
  // and what the operator changed in it is applied afterwards, under the
  // lock, to the record as it is then (data/record_changes.h), so a change
  // the robot made meanwhile stays.
  ms_hide();
  SystemRecord base;
  if (!find_system_record(zone, net, node, &base)) {
    ms_show();
    return;
  }
  state().record = base;
  WindowHandle label = win_show_image(0, 50, img_system_label);
  vid_goto(2, 60);
  vid_printf(kValueFg, kLabelBg, "%d:%d/%d", signed_16(zone), signed_16(net), signed_16(node));
  state().record.archive_code = run_picker(kArchivePicker, state().record.archive_code, /*editing=*/true);
  state().record.attach_code = run_picker(kAttachPicker, state().record.attach_code, /*editing=*/true);
  state().record.access_level = edit_access_level(state().record.access_level, /*show_current=*/true);
  vid_set_cursor(CursorShape::kUnderline);
  edit_password(4, 18, 6, 40);
  door_set_actor("screen", "System Edit");
  const EditResult result = save_system_edit(base, state().record);
  win_close(label);
  ms_show();
  if (result.conflict) {
    // The file stays as the other program left it; the operator sees it.
    show_error_box(kErrRecordChanged);
    view_system(zone, net, node);
    return;
  }
  show_door_result(result.door, kSystemsFileName);  // a record that vanished meanwhile: nothing to say
}

void view_tagged_systems() {
  std::vector<EntryPosition> tagged = tagged_entries();
  for (const EntryPosition& at : tagged) {
    const LinkedEntry& entry = linked_entry(at.column, at.entry);
    view_system(entry.zone, entry.net, entry.node);
  }
  if (tagged.empty()) show_error_box(kErrNoneTagged);
}

void view_system(std::uint16_t zone, std::uint16_t net, std::uint16_t node) {
  if (!find_system_record(zone, net, node, &state().record)) return;
  ms_hide();
  WindowHandle form = win_show_image(0, 8, img_system_edit);
  vid_goto(2, 19);
  vid_printf(kValueFg, kFormBg, "%d:%d/%d", signed_16(zone), signed_16(net), signed_16(node));
  vid_goto(2, 53);
  vid_printf(kValueFg, kFormBg, "%u", unsigned{state().record.access_level});
  vid_goto(5, 28);
  vid_printf(kValueFg, kFormBg, "%s", archive_name(state().record.archive_code));
  vid_goto(5, 53);
  vid_printf(kValueFg, kFormBg, "%s", attach_name(state().record.attach_code));
  vid_goto(8, 21);
  vid_printf(kValueFg, kFormBg, "%s", password_text(state().record).c_str());
  wait_for_ok({10, 32, 12, 37}, {9, 34});
  win_close(form);
}

void pack_systems() {
  if (!file_exists(kSystemsFileName)) return;
  door_set_actor("screen", "System Pack");
  DoorResult result;
  with_stand_by([&result] { result = pack_system_records(); });
  show_door_result(result, kSystemsFileName);
}

void remove_system() {
  if (!file_exists(kSystemsFileName) || refuse_read_only(kSystemsFileName)) return;
  ms_hide();
  vid_set_cursor(CursorShape::kUnderline);
  Address address;
  address.zone = ask_number(img_enter_zone);
  address.net = ask_number(img_enter_net);
  address.node = ask_number(img_enter_node);
  door_set_actor("screen", "System RMOV");
  DoorResult result;
  with_stand_by(
      [&address, &result] { result = remove_system_records(address.zone, address.net, address.node); });
  show_door_result(result, kSystemsFileName);
}
