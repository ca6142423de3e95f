// The lmx command line: arguments are examined from the first to the last;
// one that starts with "-" or "/" is a switch chosen by its second character
// without regard to case. -A runs the Areafix robot and stops the
// examination of the DOS-style switches; -N clears allow_remove (so a later
// -A ignores "Remove"); all else is ignored. The robot's own options are
// taken wherever they stand: "-L FILE" (or "/L FILE") names its log file and
// "--dry-run" makes it change nothing.
#pragma once

#include <string>

struct Arguments {
  bool run_robot = false;  // an -A was met
  bool clear_allow_remove = false;  // an -N was met before it (or without it)
  std::string log_file;             // the robot's log file from -L; empty: the default
  bool dry_run = false;             // --dry-run was given
};

Arguments examine_arguments(int argc, const char* const* argv);
