// lmx: the operator's control program. With -A (or /A) it runs the Areafix
// robot unattended and ends; otherwise it shows the main menu in the
// terminal. Every way out ends with exit status 0.
#include <cctype>
#include <cstdio>

#include "netmail/areafix.h"
#include "platform/terminal.h"
#include "shell/main_menu.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

int main(int argc, char** argv) {
  // The arguments are examined first, and the terminal is taken over only
  // when the menu will run: the robot runs from schedulers without a
  // terminal, and its console lines must stay on the caller's screen rather
  // than vanish with the alternate screen.
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if ((argument[0] != '-' && argument[0] != '/') || argument[1] == '\0') continue;
    const int selector = std::toupper(static_cast<unsigned char>(argument[1]));
    if (selector == 'A') {
      run_areafix();
      return 0;
    }
    if (selector == 'N') allow_remove = 0;
  }

  if (!terminal_start()) {
    std::fprintf(stderr, "lmx: the main menu needs a terminal (standard input and output)\n");
    return 0;
  }
  vid_init();
  win_init();
  ms_init();
  win_set_shadow(1, 8, 0);
  int cursor_row = 0;
  int cursor_column = 0;
  vid_where(cursor_row, cursor_column);

  run_main_menu(lmx_menu_actions(), cursor_row, cursor_column);
  terminal_stop();
  return 0;
}
