// The main menu of lmx: the magenta panel with five raised buttons, driven by
// left clicks, dispatching to the four screens until "Exit Program".
//
// States: waiting for a click (pointer shown, text cursor hidden) and running
// a chosen screen (pointer hidden by the menu; the screen manages it). The
// menu window stays open for the whole run and is closed by Exit Program,
// which puts back what lay under it and its shadow.
#pragma once

// The operations behind the first four items; the menu calls them without
// arguments and ignores their results. Tests put in their own.
struct MenuActions {
  void (*system_area_control)() = nullptr;
  void (*send_echo_notifications)() = nullptr;
  void (*edit_import_export_config)() = nullptr;
  void (*traffic_report_reset_state)() = nullptr;  // called before every report
  void (*traffic_report)() = nullptr;
};

// The real screens of lmx.
MenuActions lmx_menu_actions();

// Which item a left click at (row, column) chooses: 1 System And Area
// Control Files, 2 Echo Notification System, 3 Import & Export
// Configuration, 4 Incoming Echo Traffic Report, 5 Exit Program, 0 nothing.
// Only columns 23 to 53 count, and rows 4 to 18 without gaps.
int main_menu_item_at(int row, int column);

// Shows the menu at (0, 0) and runs it until Exit Program; then the cursor
// is made the usual underline again and goes to (cursor_row, cursor_column),
// the caller's position saved at start-up. The toolkit must be initialised
// (vid_init, win_init, ms_init, win_set_shadow).
//
// Where no mouse reports (tui/dialog.h: no mouse at all, as with
// LMX_MOUSE=none, the keyboard pointer, or a mouse that says nothing) the
// menu takes the keys 1 to 5 for the five items as well.
void run_main_menu(const MenuActions& actions, int cursor_row, int cursor_column);
