/*
 * Turns the command line into a FlimOptions in two steps. The walk over the arguments marks each
 * option it names in a table of flags and collects the rest as positional arguments; the flags
 * then become list rules, import rules and one mode. Since the flags are read only after the walk,
 * repeating or reordering known options changes nothing. Problems are reported through the mode
 * and wrong_option, and the number of positional arguments is left to the caller.
 */
#include "flim/options.h"

#include <cstring>

#include "base/version.h"

namespace {

// Short and long spellings of every option; 0 for an option without a short one.
struct OptionName {
  // 0 can match no typed letter, because the search through a group of letters stops at the
  // terminating zero.
  char short_name;
  const char* long_name;
};
// The values index both kNames and the flags in parse_options, so an option added here needs its
// kNames entry at the same position, and kOptionCount must stay last.
enum Option {
  kIndented,
  kNoDescription,
  kNumericSize,
  kNameDescription,
  kNameDate,
  kDiz,
  kUpdate,
  kSync,
  kPreview,
  kHelp,
  kVersion,
  kCheck,
  kRebuild,
  kOptionCount
};
// An entry too few would still compile and leave a null long_name for strcmp.
constexpr OptionName kNames[kOptionCount] = {
    {'i', "--indented"},     {'e', "--no-description"},
    {'s', "--numeric-size"}, {'n', "--name-description"},
    {'y', "--name-date"},    {0, "--diz"},
    {'u', "--update"},       {0, "--sync"},
    {0, "--preview"},        {'h', "--help"},
    {0, "--version"},        {0, "--check"},
    {0, "--rebuild"},
};

// Also true for "--", which parse_options picks out before it looks up names. An empty argument is
// positional.
bool is_option(const char* argument) {
  return argument[0] == '-' && argument[1] != '\0' && !(argument[1] >= '0' && argument[1] <= '9');
}

// The options an argument names (several short ones may be given together,
// as in -ies); false when any part of it is not one of flim's.
bool options_named(const char* argument, std::vector<Option>* named) {
  // A long option must match in full: there are no abbreviations and no values, so "--sync=1" is
  // refused.
  if (argument[1] == '-') {
    for (int option = 0; option < kOptionCount; ++option) {
      if (std::strcmp(argument, kNames[option].long_name) == 0) {
        named->push_back(static_cast<Option>(option));
        return true;
      }
    }
    return false;
  }
  // Each letter is looked up on its own: -ies yields kIndented, kNoDescription and kNumericSize.
  for (const char* letter = argument + 1; *letter != '\0'; ++letter) {
    int found = -1;
    for (int option = 0; option < kOptionCount; ++option) {
      if (kNames[option].short_name == *letter) found = option;
    }
    // Letters before the unknown one stay in named, and the caller still marks them: -hz sets
    // wrong_option but ends in the help mode.
    if (found < 0) return false;
    named->push_back(static_cast<Option>(found));
  }
  return true;
}

}  // namespace

FlimOptions parse_options(int argc, const char* const* argv) {
  FlimOptions options;
  bool given[kOptionCount] = {};
  bool are_options_done = false;
  for (int number = 1; number < argc; ++number) {
    const char* argument = argv[number];
    // After "--" everything is positional, even a second "--" or "-i".
    if (are_options_done || !is_option(argument)) {
      options.arguments.push_back(argument);
    } else if (std::strcmp(argument, "--") == 0) {
      are_options_done = true;
    } else {
      std::vector<Option> named;
      if (!options_named(argument, &named)) {
        // The first argument not understood is the one reported; later ones don't replace it.
        if (options.wrong_option.empty()) options.wrong_option = argument;
      }
      for (Option option : named) given[option] = true;
    }
  }
  options.rules.indented_continuations = given[kIndented];
  options.rules.empty_descriptions = given[kNoDescription];
  options.rules.numeric_sizes = given[kNumericSize];
  if (given[kNameDescription]) options.rules.shape = ListShape::kNameDescription;
  // With both shapes given this one overwrites the other, but the mode then becomes kWrong below
  // unless help or version was asked for.
  if (given[kNameDate]) options.rules.shape = ListShape::kNameDateDescription;
  options.import.takes_diz_descriptions = given[kDiz];
  options.import.updates_names = given[kUpdate];
  options.import.syncs_presence = given[kSync];
  options.import.is_preview = given[kPreview];
  // --help and --version answer whatever else the line holds.
  if (given[kHelp]) {
    options.mode = FlimOptions::Mode::kHelp;
  } else if (given[kVersion]) {
    options.mode = FlimOptions::Mode::kVersion;
  } else if (!options.wrong_option.empty()) {
    // Tested before the conflicting pairs, so that their fixed texts can't replace the argument
    // the user typed.
    options.mode = FlimOptions::Mode::kWrong;
  } else if (given[kCheck] && given[kRebuild]) {
    options.wrong_option = "--check --rebuild";
    options.mode = FlimOptions::Mode::kWrong;
  } else if (given[kNameDescription] && given[kNameDate]) {
    options.wrong_option = "--name-description --name-date";
    options.mode = FlimOptions::Mode::kWrong;
  } else if (given[kCheck]) {
    options.mode = FlimOptions::Mode::kCheck;
  } else if (given[kRebuild]) {
    options.mode = FlimOptions::Mode::kRebuild;
  }
  // When no branch above applied, the mode is still the default kImport, even with no positional
  // arguments at all.
  return options;
}

// The adjacent literals join into one string, so each line carries its own \n. The statuses at the
// end repeat those of program_exit.h by hand; the man page test compares that header with the
// pages and the README, not with this text.
std::string usage_text() {
  return "Usage: flim [OPTION]... AREA# INFILE\n"
         "       flim --check | --rebuild\n"
         "Imports the file list INFILE (as found on CD-ROMs) into file area AREA# of the\n"
         "BBS, whose data directory the environment entry VANTOR names.\n"
         "\n"
         "How the list is read (without these options, as flim has always read it):\n"
         "  -i, --indented        a line that begins with a blank or a tab continues the\n"
         "                        description of the line before it, as one that\n"
         "                        begins with \"|\" does\n"
         "  -e, --no-description  import lines with a name, a size and a date but no\n"
         "                        description (they are skipped otherwise)\n"
         "  -s, --numeric-size    skip lines whose size field is not a number, such as\n"
         "                        separator and column-heading lines\n"
         "  -n, --name-description\n"
         "                        lines are NAME description, without size and date\n"
         "                        (BBS file lists, DESCRIPT.ION); a line whose first\n"
         "                        word is no DOS file name, or that is set in, is a\n"
         "                        heading and is skipped\n"
         "  -y, --name-date       lines are NAME YYMMDD description (archive indexes)\n"
         "      --diz             a ZIP on the CD listed without a description gets\n"
         "                        the one in its FILE_ID.DIZ\n"
         "\n"
         "How the list goes into the area (without these options, every listed file\n"
         "is added to the area's files):\n"
         "  -u, --update          a name the area has already is updated in place (size,\n"
         "                        date, present flag, and a description the list gives);\n"
         "                        only new names are added, so an import can be repeated\n"
         "      --sync            afterwards, files of the area no longer on the CD are\n"
         "                        marked absent (their records stay)\n"
         "      --preview         tell what the import would add, update and mark;\n"
         "                        write nothing\n"
         "\n"
         "Other work:\n"
         "      --check           check files.bbs, areas.idx and files.idx and tell\n"
         "                        what is wrong; writes nothing\n"
         "      --rebuild         make areas.idx and files.idx anew from files.bbs,\n"
         "                        relink broken chains and cut off a torn tail\n"
         "  -h, --help            show this help and end\n"
         "      --version         show the version and end\n"
         "\n"
         "Exit status: 0 done (--check: the base is sound), 1 --check found damage,\n"
         "2 wrong options, 250 a broken chain (\"DLL Error, Rebuild FILES.BBS!\"),\n"
         "251 a file cannot be opened or stays locked for 60 seconds, 252 a damaged\n"
         "files.idx, 253 a write failed, 254 VANTOR longer than 91 characters.\n";
}

std::string version_text() { return program_version_text("flim"); }
