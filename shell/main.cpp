// lmx: the operator's control program. With -A (or /A) it runs the Areafix
// robot unattended and ends with the robot's exit status (robot/areafix.h);
// otherwise it shows the main menu in the terminal, and every way out of the
// menu ends with exit status 0. Before either, --help and --version end it
// (0 when written), as do a usage error (2) and a -d directory that cannot be
// entered (1); --history and --undo ID work in the -d folder and end (0, or 1
// when the journal cannot be read or the undo is refused); a terminal the
// menu cannot start on ends it with status 1 and
// the cause on standard error. The statuses are named in shell/arguments.h.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/shown_path.h"
#include "data/file_error.h"
#include "data/record_door.h"
#include "platform/terminal.h"
#include "robot/areafix.h"
#include "shell/arguments.h"
#include "shell/journal_commands.h"
#include "shell/main_menu.h"
#include "tui/dialog.h"
#include "tui/screen.h"
#include "tui/toolkit.h"

namespace {

// Start-up of the toolkit on whichever platform backend is installed; returns
// the caller's cursor position through row and column.
void start_toolkit(int& row, int& column) {
  toolkit_start();
  vid_where(row, column);
}

// Usage errors, --help, --version and the -d directory, settled before the
// terminal, the toolkit or any file is touched. Returns the exit status when
// the program ends here, -1 when it goes on (in the -d directory).
int answer_without_running(const Arguments& arguments) {
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "lmx: %s\n%s", arguments.error.c_str(), lmx_synopsis());
    return kLmxExitUsage;
  }
  if (arguments.show_help || arguments.show_version) {
    if (arguments.show_help) {
      std::fputs(lmx_usage(), stdout);
    } else {
      std::fputs(lmx_version_text().c_str(), stdout);
    }
    // A help that could not be written (a full disk, a closed pipe) is not a success.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kLmxExitDone : kLmxExitNotStarted;
  }
  if (!arguments.directory.empty()) {
    if (chdir(arguments.directory.c_str()) != 0) {
      std::fprintf(stderr, "lmx: cannot work in %s: %s\n", arguments.directory.c_str(), std::strerror(errno));
      return kLmxExitNotStarted;
    }
    // Messages name files as the user gave them: in this folder.
    shown_path_set_folder(arguments.directory);
  }
  return -1;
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
  if (const int status = answer_without_running(arguments); status >= 0) return status;
  // A change that a kill left half done in place is put back before anything
  // reads the files (the robot's run and the screens' changes do it again
  // under the lock they hold).
  if (const FileError failure = door_recover())
    std::fprintf(stderr, "lmx: %s: cannot be written back as it was\n", file_error_text(failure).c_str());
  if (arguments.show_history) return run_history(stdout, stderr);
  if (arguments.undo) return run_undo(arguments.undo_id, stdout, stderr);
  if (arguments.clear_allow_remove) allow_remove = 0;
  if (arguments.run_robot) {
    start_toolkit(cursor_row, cursor_column);
    AreafixOptions options;
    options.dry_run = arguments.dry_run;
    options.quiet = arguments.quiet;
    if (!arguments.log_file.empty()) options.log_file = arguments.log_file;
    return run_areafix(options);
  }

  // A menu that cannot start ends with a non-zero status, so a caller sees
  // that nothing ran.
  std::string failure;
  if (!terminal_start(failure)) {
    std::fprintf(stderr, "lmx: %s\n", failure.c_str());
    return kLmxExitNotStarted;
  }
  start_toolkit(cursor_row, cursor_column);
  // The screens' wait for the records lock sleeps as every wait of the menu does.
  door_set_sleep(dlg_pause_ms);
  run_main_menu(lmx_menu_actions(), cursor_row, cursor_column);
  terminal_stop();
  return kLmxExitDone;
}
