/*
 * Turns the command line into an Arguments in one pass from left to right, and holds the usage and
 * version texts. examine_arguments offers each argument to take_option first, which records Unix
 * options and tells by the index it returns whether a value was used up; what is left is looked at
 * as a DOS switch until an -A. A usage error does not stop the pass: the first one stays in error
 * while later options still fill their fields, so error has to be looked at before the rest is
 * acted on.
 */
#include "shell/arguments.h"

#include <cctype>
#include <cstring>

#include "base/version.h"

namespace {

// The tests run left to right, so an empty or one-character argument is not read past its
// terminator. A bare "--" gives false and ends up as an ignored switch.
bool is_long_option(const char* argument) {
  return argument[0] == '-' && argument[1] == '-' && argument[2] != '\0';
}

// The Unix-style options, taken from the whole command line. Returns the
// index of the argument that is the value of -d or -L at i, or i itself.
int take_option(int argc, const char* const* argv, int i, Arguments& result) {
  const char* argument = argv[i];
  if (std::strcmp(argument, "-d") == 0 || std::strcmp(argument, "-L") == 0) {
    if (i + 1 >= argc) {
      // The first error stays: a later one finds the string filled and leaves it alone.
      if (result.error.empty()) result.error = std::string("option ") + argument + " needs a value";
      return i;
    }
    (argument[1] == 'd' ? result.directory : result.log_file) = argv[i + 1];
    // The index of the value, not the one after it: the caller's ++i steps past it.
    return i + 1;
  }
  if (std::strcmp(argument, "--undo") == 0) {
    if (i + 1 >= argc) {
      if (result.error.empty()) result.error = "option --undo needs a value";
      return i;
    }
    // A flag apart from the ID, because the ID may itself be an empty string.
    result.undo = true;
    result.undo_id = argv[i + 1];
    return i + 1;
  }
  if (std::strcmp(argument, "-h") == 0) {
    result.show_help = true;
    return i;
  }
  if (std::strcmp(argument, "-q") == 0) {
    result.quiet = true;
    return i;
  }
  // Other arguments, such as -A or x, go back with i unchanged and nothing recorded, for the
  // caller to examine as switches.
  if (!is_long_option(argument)) return i;
  if (std::strcmp(argument, "--help") == 0) {
    result.show_help = true;
  } else if (std::strcmp(argument, "--version") == 0) {
    result.show_version = true;
  } else if (std::strcmp(argument, "--dry-run") == 0) {
    result.dry_run = true;
  } else if (std::strcmp(argument, "--quiet") == 0) {
    result.quiet = true;
  } else if (std::strcmp(argument, "--history") == 0) {
    result.show_history = true;
  } else if (result.error.empty()) {
    result.error = std::string("unknown option ") + argument;
  }
  return i;
}

}  // namespace

Arguments examine_arguments(int argc, const char* const* argv) {
  Arguments result;
  bool switches_done = false;  // an -A ends the examination of DOS switches
  for (int i = 1; i < argc; ++i) {
    const int last = take_option(argc, argv, i, result);
    // Only a value moves the index; a flag returns i, so flags are told from switches by name
    // here. A new single-dash flag whose letter is also a switch must be added, or it would count
    // as both.
    if (last != i || is_long_option(argv[i]) || std::strcmp(argv[i], "-h") == 0 ||
        std::strcmp(argv[i], "-q") == 0) {
      i = last;  // an option and its value are not switches
      continue;
    }
    const char* argument = argv[i];
    // An empty argument stops at the first-character test, and "-" or "/" alone has no selector.
    if (switches_done || (argument[0] != '-' && argument[0] != '/') || argument[1] == '\0') continue;
    // The cast keeps bytes above 127 from reaching toupper as negative values, which it does not
    // accept. Only this character counts, so -AREAFIX is an -A.
    const int selector = std::toupper(static_cast<unsigned char>(argument[1]));
    if (selector == 'A') {
      result.run_robot = true;
      switches_done = true;  // later switches are not examined
    } else if (selector == 'N') {
      result.clear_allow_remove = true;
    }
  }
  return result;
}

// A macro of string literals, so that both functions below can join it to their own text at
// compile time.
#define LMX_SYNOPSIS                                           \
  "Usage: lmx [-d DIR] [-N] [-A [-q] [-L FILE] [--dry-run]]\n" \
  "       lmx [-d DIR] --history | --undo ID\n"                \
  "       lmx --help | -h | --version\n"

const char* lmx_synopsis() { return LMX_SYNOPSIS "Try 'lmx --help' for more.\n"; }

const char* lmx_usage() {
  return LMX_SYNOPSIS
      "The control program of a Larkmesh echomail node. Without -A it shows the\n"
      "full-screen main menu (an 80x25 terminal); with -A it runs the Areafix robot\n"
      "on the netmail folder of Larkmesh.cfg and ends.\n"
      "\n"
      "  -A, /A      run the Areafix robot instead of the menu; switches after it\n"
      "              are not examined\n"
      "  -N, /N      before -A: leave \"Remove\" requests undone\n"
      "  -d DIR      work in DIR (Larkmesh.cfg, systems.dat, area.dat, msgboard.bbs)\n"
      "              instead of the current directory\n"
      "  -L FILE     robot: write the log to FILE instead of areafix.log\n"
      "  -q, --quiet robot: print only the requests answered or kept, nothing when\n"
      "              there was none (for cron)\n"
      "  --dry-run   robot: change no file; print the replies and record changes\n"
      "              that would be made\n"
      "  --history   list the changes of the journal lmx.journal, newest first,\n"
      "              grouped by run, and end\n"
      "  --undo ID   take back change ID (with the rest of its operation) or the\n"
      "              whole run RID, when no later change stands in the way, and end\n"
      "  -h, --help  print this help and end\n"
      "  --version   print the version and end\n"
      "\n"
      "Other arguments are ignored, as they always were; an unknown option that\n"
      "starts with \"--\" is an error (status 2). See lmx(1) and lmx-files(5).\n";
}

std::string lmx_version_text() { return program_version_text("lmx"); }
