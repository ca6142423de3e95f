// The lmx command line. Two kinds of argument live side by side:
//
// DOS switches, examined from the first argument to the last: one that starts
// with "-" or "/" is a switch chosen by its second character without regard to
// case. -A runs the Areafix robot and stops the examination of switches; -N
// clears allow_remove (so a later -A ignores "Remove"); every other switch and
// every argument that is not a switch is ignored (kept on purpose: scripts
// written for the DOS program pass such arguments).
//
// Options in the Unix manner, recognised wherever they stand (before or after
// -A, so a mistyped --dry-run after -A can never start a real run):
//   --help, -h      usage on standard output
//   --version       the version on standard output
//   --dry-run       robot: change no file, print what would be done
//   -q, --quiet     robot: print only the requests answered or kept
//   -d DIR          work in DIR instead of the current directory
//   -L FILE         robot: the log file
//   --history       the journal of changes, newest first (data/history.h)
//   --undo ID       takes back change ID or run RID (data/undo.h)
// An argument that starts with "--" and is none of these is an unknown option,
// and -d, -L or --undo as the last argument lacks its value: both are usage
// errors. "-d", "-L" and "--undo" take the next argument whatever it is, and that value is not
// examined as a switch. Other spellings ("-D", "-dDIR", "/d", "-H", "-Q")
// keep their DOS meaning (ignored), as does "--" alone.
#pragma once

#include <string>

// Exit statuses of lmx outside a robot run (the robot's own are in
// robot/areafix.h); lmx(1) lists every one, which a test holds it to.
constexpr int kLmxExitDone = 0;  // the menu left, or the help or version written
// The -d folder or the terminal unusable, the help not written; --history or
// --undo that could not be done (an undo refused, a journal not read).
constexpr int kLmxExitNotStarted = 1;
constexpr int kLmxExitUsage = 2;  // an unknown option, or -d or -L without its value

struct Arguments {
  bool run_robot = false;           // an -A was met
  bool clear_allow_remove = false;  // an -N was met before it (or without it)
  bool show_help = false;           // --help or -h
  bool show_version = false;        // --version
  bool dry_run = false;             // --dry-run
  bool quiet = false;               // -q or --quiet
  std::string directory;            // -d DIR; empty: the current directory
  std::string log_file;             // -L FILE; empty: the robot's default
  bool show_history = false;        // --history
  bool undo = false;                // --undo ID
  std::string undo_id;              // its ID, as given
  std::string error;                // a usage error ("unknown option --x"); empty when none
};

Arguments examine_arguments(int argc, const char* const* argv);

// The usage text that --help prints.
const char* lmx_usage();
// Its first lines and a pointer to --help: what a usage error is followed by.
const char* lmx_synopsis();
// What --version prints: "lmx (Larkmesh tools) <version>", the copyright
// line and the licence (base/version.h).
std::string lmx_version_text();
