#include "shell/arguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"lmx"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Arguments result = examine_arguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(result.run_robot, c.run_robot);
    EXPECT_EQ(result.clear_allow_remove, c.clear_allow_remove);
  }
}

TEST(Arguments, RobotOptionsAreTakenBeforeAndAfterDashA) {
  struct Case {
    std::vector<const char*> arguments;
    const char* log_file;
    bool dry_run;
    bool clear_allow_remove;
  } cases[] = {
      {{"-A", "-L", "/var/log/areafix.log"}, "/var/log/areafix.log", false, false},
      {{"/l", "x.log", "--dry-run", "-a", "-n"}, "x.log", true, false},
      {{"-n", "-A", "--dry-run"}, "", true, true},
      {{"-A", "-L"}, "", false, false},       // no file named: the default
      {{"-A", "-Lx.log"}, "", false, false},  // not the switch: ignored as before
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"lmx"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Arguments result = examine_arguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_TRUE(result.run_robot);
    EXPECT_EQ(result.log_file, c.log_file);
    EXPECT_EQ(result.dry_run, c.dry_run);
    EXPECT_EQ(result.clear_allow_remove, c.clear_allow_remove);
  }
}

}  // namespace
