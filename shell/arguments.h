// The lmx command line: arguments are examined from the first to the last;
// one that starts with "-" or "/" is a switch chosen by its second character
// without regard to case. -A runs the Areafix robot and stops the
// examination; -N clears allow_remove (so a later -A ignores "Remove"); all
// else is ignored.
#pragma once

struct Arguments {
  bool run_robot = false;  // an -A was met
  bool clear_allow_remove = false;  // an -N was met before it (or without it)
};

Arguments examine_arguments(int argc, const char* const* argv);
