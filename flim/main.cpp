// flim <AREA#> <INFILE>: imports a file list into one file area of the BBS
// (flim --help tells the rest).
#include <unistd.h>

#include "flim/flim_run.h"
#include "flim/program_exit.h"

int main(int argc, char** argv) {
  try {
    return flim_run(argc, argv, environ);
  } catch (const ProgramExit& exit) {
    // Thrown only by the fatal messages; the run's guards have unlocked and
    // closed the files and restored the terminal on the way here.
    return exit.status;
  }
}
