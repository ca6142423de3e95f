// lmx: the operator's control program. With -A (or /A) it runs the Areafix
// robot unattended and ends with the robot's exit status (netmail/areafix.h);
// otherwise it shows the main menu in the terminal, and every way out of the
// menu ends with exit status 0.
#include <cstdio>

#include "netmail/areafix.h"
#include "platform/terminal.h"
#include "shell/arguments.h"
#include "shell/main_menu.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

// Start-up of the toolkit, in its fixed order, on whichever platform backend
// is installed; returns the caller's cursor position through row and column.
void start_toolkit(int& row, int& column) {
  vid_init();
  win_init();
  ms_init();
  win_set_shadow(1, 8, 0);
  vid_where(row, column);
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments are examined before the terminal is taken over, and it is
  // taken over only when the menu will run: the robot runs from schedulers
  // without a terminal, and its console lines must stay on the caller's
  // screen rather than vanish with the alternate screen. The robot gets the
  // toolkit on the platform's silent backend (its screen writes go to video
  // memory that is never shown).
  int cursor_row = 0;
  int cursor_column = 0;
  const Arguments arguments = examine_arguments(argc, argv);
  if (arguments.clear_allow_remove) allow_remove = 0;
  if (arguments.run_robot) {
    start_toolkit(cursor_row, cursor_column);
    AreafixOptions options;
    options.dry_run = arguments.dry_run;
    if (!arguments.log_file.empty()) options.log_file = arguments.log_file;
    return run_areafix(options);
  }

  if (!terminal_start()) {
    std::fprintf(stderr, "lmx: the main menu needs a terminal (standard input and output)\n");
    return 0;
  }
  start_toolkit(cursor_row, cursor_column);
  run_main_menu(lmx_menu_actions(), cursor_row, cursor_column);
  terminal_stop();
  return 0;
}
