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

}  // namespace
