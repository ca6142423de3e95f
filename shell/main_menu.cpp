#include "shell/main_menu.h"

#include "config/config_editor.h"
#include "control/control_screen.h"
#include "images/shell_images.h"
#include "notify/notify.h"
#include "report/traffic_report.h"
#include "tui/dialog.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

constexpr int kFirstButtonColumn = 23;
constexpr int kLastButtonColumn = 53;
constexpr int kFirstButtonRow = 4;
constexpr int kRowsPerButton = 3;
constexpr int kExitItem = 5;

// The five buttons, item n on rows 4 + 3(n - 1) to 6 + 3(n - 1); where no
// mouse reports, the digit of the item chooses it.
constexpr DialogButton item_button(int item) {
  const int top = kFirstButtonRow + (item - 1) * kRowsPerButton;
  return {.rect = {top, kFirstButtonColumn, top + kRowsPerButton - 1, kLastButtonColumn},
          .letter = '0' + item};
}
constexpr DialogButton kMenuButtons[] = {item_button(1), item_button(2), item_button(3), item_button(4),
                                         item_button(5)};
constexpr ButtonWait kMenuWait = {.buttons = kMenuButtons};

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
    const int item = dlg_wait(kMenuWait).button + 1;
    if (item == kExitItem) break;
    ms_push_pos();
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
  vid_set_cursor(CursorShape::kUnderline);
  static_cast<void>(win_close(menu));  // none (no window) gives -1 and changes nothing
  vid_goto(cursor_row, cursor_column);
}
