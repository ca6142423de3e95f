#include "shell/main_menu.h"

#include "config/config_editor.h"
#include "control/control_screen.h"
#include "images/shell_images.h"
#include "notify/notify.h"
#include "report/traffic_report.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

constexpr int kFirstButtonColumn = 23;
constexpr int kLastButtonColumn = 53;
constexpr int kFirstButtonRow = 4;
constexpr int kRowsPerButton = 3;
constexpr int kExitItem = 5;

// Without a mouse: waits for one of the keys 1 to 5.
int item_from_keys() {
  for (;;) {
    const int key = in_get_key(2);
    if (key >= '1' && key <= '5') return key - '0';
  }
}

void call(void (*operation)()) {
  if (operation != nullptr) operation();
}

}  // namespace

MenuActions lmx_menu_actions() {
  MenuActions actions;
  actions.system_area_control = system_area_control;
  actions.send_echo_notifications = send_echo_notifications;
  actions.edit_import_export_config = edit_import_export_config;
  actions.traffic_report_reset_state = traffic_report_reset_state;
  actions.traffic_report = traffic_report;
  return actions;
}

int main_menu_item_at(int row, int column) {
  if (column < kFirstButtonColumn || column > kLastButtonColumn) return 0;
  if (row < kFirstButtonRow || row >= kFirstButtonRow + kExitItem * kRowsPerButton) return 0;
  return (row - kFirstButtonRow) / kRowsPerButton + 1;
}

void run_main_menu(const MenuActions& actions, int cursor_row, int cursor_column) {
  // kept on purpose: a window that cannot be opened leaves the handle empty
  // and the loop runs anyway; win_close of none then does nothing.
  WindowHandle menu = win_show_image(0, 0, img_main_menu);
  for (;;) {
    ms_show();
    int item = 0;
    if (ms_present()) {
      int row = 0;
      int column = 0;
      int button = 0;
      do {
        vid_cursor_shape(1, 0, 0);
        button = ms_click(row, column);
      } while (button != 1 || column < kFirstButtonColumn || column > kLastButtonColumn);
      item = main_menu_item_at(row, column);
      // The second click of a double click on the item stays out of its screen.
      ms_drop_double_click();
    } else {
      vid_cursor_shape(1, 0, 0);
      item = item_from_keys();
    }
    ms_push_pos();
    ms_hide();
    if (item == kExitItem) break;
    switch (item) {
      case 1:
        call(actions.system_area_control);
        break;
      case 2:
        call(actions.send_echo_notifications);
        break;
      case 3:
        call(actions.edit_import_export_config);
        break;
      case 4:
        call(actions.traffic_report_reset_state);
        call(actions.traffic_report);
        break;
      default:
        break;
    }
    ms_pop_pos();
  }
  ms_hide();
  vid_cursor_shape(0, 6, 7);
  static_cast<void>(win_close(menu));  // none (no window) gives -1 and changes nothing
  vid_goto(cursor_row, cursor_column);
}
