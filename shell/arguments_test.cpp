/*
 * Runs examine_arguments over tables of command lines and compares the fields it fills, then looks
 * through the usage and version texts. Each table row holds the arguments without the program
 * name, which examine puts in front, and the expected results. SCOPED_TRACE prints the row's
 * arguments when a check fails, since the checks in a loop share their source lines.
 */
#include "shell/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The parser starts at index 1, so "lmx" fills index 0; an empty row gives argc 1 and the loop
// body does not run. The result holds its own strings, so it may outlive the local argv.
Arguments examine(const std::vector<const char*>& arguments) {
  std::vector<const char*> argv = {"lmx"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return examine_arguments(static_cast<int>(argv.size()), argv.data());
}

// Order decides: -n then -a sets both fields, while -a then -n sets only run_robot, because the -A
// has ended the examination.
TEST(Arguments, SwitchesAreExaminedInOrder) {
  struct Case {
    std::vector<const char*> arguments;
    bool run_robot;
    bool clear_allow_remove;
  } cases[] = {
      {{}, false, false},
      {{"-n", "-a"}, true, true},
      {{"-a", "-n"}, true, false},
      {{"/a"}, true, false},
      {{"/A"}, true, false},
      {{"-AREAFIX"}, true, false},
      {{"x"}, false, false},
      {{"-Q"}, false, false},
      {{"/N"}, false, true},
      {{"-", "/", "a", "n"}, false, false},
      // DOS spellings of the letters the Unix options use stay ignored switches.
      {{"-D", "-dx", "/d", "-l", "/L", "--"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Arguments result = examine(c.arguments);
    EXPECT_EQ(result.run_robot, c.run_robot);
    EXPECT_EQ(result.clear_allow_remove, c.clear_allow_remove);
    // Ignored arguments are silent. "--" in particular must not be reported as an unknown long
    // option.
    EXPECT_EQ(result.error, "");
    // Were -D matched without regard to case, it would take the next argument and directory would
    // be "-dx".
    EXPECT_EQ(result.directory, "");
  }
}

TEST(Arguments, UnixOptionsAreTakenWhereverTheyStand) {
  struct Case {
    std::vector<const char*> arguments;
    bool run_robot, clear_allow_remove, show_help, show_version, dry_run;
    const char* directory;
    // An empty string here expects the field untouched, the state in which the default applies.
    const char* log_file;
  } cases[] = {
      {{"--help"}, false, false, true, false, false, "", ""},
      {{"--version"}, false, false, false, true, false, "", ""},
      {{"-d", "/srv/node"}, false, false, false, false, false, "/srv/node", ""},
      {{"-d", "/srv/node", "-A"}, true, false, false, false, false, "/srv/node", ""},
      // After -A switches are no longer examined, but options still are.
      {{"-A", "-N", "-d", "/srv/node", "--dry-run", "-L", "fix.log"},
       true,
       false,
       false,
       false,
       true,
       "/srv/node",
       "fix.log"},
      // An option's value is never a switch, whatever it looks like.
      {{"-d", "/A"}, false, false, false, false, false, "/A", ""},
      {{"-L", "-N", "-A"}, true, false, false, false, false, "", "-N"},
      {{"-N", "-d", "-A"}, false, true, false, false, false, "-A", ""},
      // The last -d wins, as with most Unix programs.
      {{"-d", "one", "-d", "two"}, false, false, false, false, false, "two", ""},
  };
  // In the row -N -d -A, index 1 sets clear_allow_remove, index 2 takes index 3 as the directory,
  // and the loop goes on at 4, which is argc. The -A is thus not seen as a switch and run_robot
  // stays false.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Arguments result = examine(c.arguments);
    EXPECT_EQ(result.run_robot, c.run_robot);
    EXPECT_EQ(result.clear_allow_remove, c.clear_allow_remove);
    EXPECT_EQ(result.show_help, c.show_help);
    EXPECT_EQ(result.show_version, c.show_version);
    EXPECT_EQ(result.dry_run, c.dry_run);
    EXPECT_EQ(result.directory, c.directory);
    EXPECT_EQ(result.log_file, c.log_file);
    EXPECT_EQ(result.error, "");
  }
}

// take_option compares with strcmp, so case matters for -h and -q. -H and -Q fall through to the
// switch examination, where the selectors H and Q choose nothing.
TEST(Arguments, DashHIsHelpAndDashQQuietsTheRobotWhileTheirCapitalsStayDosSwitches) {
  struct Case {
    std::vector<const char*> arguments;
    bool run_robot, show_help, quiet;
  } cases[] = {
      {{"-h"}, false, true, false},
      {{"-A", "-h"}, true, true, false},
      {{"-H"}, false, false, false},
      {{"-A", "-q"}, true, false, true},
      {{"-q", "-A"}, true, false, true},
      {{"-A", "--quiet"}, true, false, true},
      {{"-Q"}, false, false, false},
      {{"-A", "-Q"}, true, false, false},
      // -q is not a switch: it does not end the examination of switches.
      {{"-q", "-n", "-a"}, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Arguments result = examine(c.arguments);
    EXPECT_EQ(result.run_robot, c.run_robot);
    // With -A -h both run_robot and show_help are true: the parser records what it met and leaves
    // the choice between them to its caller.
    EXPECT_EQ(result.show_help, c.show_help);
    EXPECT_EQ(result.quiet, c.quiet);
    EXPECT_EQ(result.error, "");
  }
}

// The whole message is compared, so a change of wording in take_option has to be made here too.
TEST(Arguments, UnknownLongOptionsAndMissingValuesAreUsageErrors) {
  struct Case {
    std::vector<const char*> arguments;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--HELP"}, "unknown option --HELP"},
      {{"--dryrun"}, "unknown option --dryrun"},
      // Seen after -A too: a mistyped option must not start a real run.
      {{"-A", "--dryrun"}, "unknown option --dryrun"},
      {{"--help", "--x", "--y"}, "unknown option --x"},
      {{"-d"}, "option -d needs a value"},
      {{"-A", "-L"}, "option -L needs a value"},
      {{"--undo"}, "option --undo needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    // In the row --help --x --y, --x fills error and --y finds it filled, so the first mistake is
    // the one reported. After -A --dryrun run_robot is true as well, and only error tells that the
    // run must not start.
    EXPECT_EQ(examine(c.arguments).error, c.error);
  }
}

// --undo takes the next argument as its ID, whatever it is, and neither
// option runs the robot.
TEST(Arguments, HistoryAndUndoTakeTheirIdAndRunNothingElse) {
  struct Case {
    std::vector<const char*> arguments;
    bool history, undo;
    // The ID as typed. The parser does not judge its form; run_undo does that through
    // parse_undo_id, so "-A" is accepted here.
    const char* id;
  } cases[] = {
      {{"--history"}, true, false, ""},
      {{"-d", "/srv/node", "--undo", "R12"}, false, true, "R12"},
      {{"--undo", "-A"}, false, true, "-A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Arguments result = examine(c.arguments);
    EXPECT_EQ(result.show_history, c.history);
    EXPECT_EQ(result.undo, c.undo);
    EXPECT_EQ(result.undo_id, c.id);
    // For --undo -A this holds because the -A was used up as the ID before the switches were
    // examined.
    EXPECT_FALSE(result.run_robot);
    EXPECT_EQ(result.error, "");
  }
}

TEST(Arguments, UsageNamesEveryOptionAndTheVersionLineTheProgram) {
  const std::string usage = lmx_usage();
  // A new option belongs in this list as well as in lmx_usage, or its absence from the help goes
  // unnoticed.
  for (const char* option : {"-A", "/A", "-N", "-d DIR", "-L FILE", "-q", "--quiet", "--dry-run", "-h",
                             "--help", "--version", "--history", "--undo ID"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // rfind with position 0 can match only at the very start, so this tests the prefix and leaves
  // the version after it open.
  EXPECT_EQ(lmx_version_text().rfind("lmx (Larkmesh tools) ", 0), 0u);
}

}  // namespace
