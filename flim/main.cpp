// flim <AREA#> <INFILE>: imports a file list into one file area of the BBS.
#include <unistd.h>

#include "flim/console.h"
#include "flim/list_import.h"
#include "flim/program_exit.h"

int main(int argc, char** argv) {
  console_start();
  try {
    return flim_run(argc, argv, environ);
  } catch (const ProgramExit& exit) {
    // Thrown only by the fatal messages; the run's guards have closed the
    // files and restored the terminal on the way here.
    return exit.status;
  }
}
