/*
 * Checks env_lookup against a table of small environments, each built by looked_up in the shape of
 * environ. Every case compares both the result and the value, which must stay untouched when
 * nothing matches.
 */
#include "flim/env_lookup.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::string looked_up(std::vector<std::string> entries, bool* found) {
  std::vector<const char*> environment;
  // The pointers borrow from entries, which must stay unmodified until the lookup is done.
  for (const std::string& entry : entries) environment.push_back(entry.c_str());
  environment.push_back(nullptr);
  // A marker that tells a value left alone from one set to empty, as "VANTOR=" does.
  std::string value = "unchanged";
  *found = env_lookup("VANTOR", environment.data(), &value);
  return value;
}

TEST(EnvLookup, MatchingRulesOfTheName) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    bool found;
    std::string value;
  } cases[] = {
      {"exact", {"VANTOR=C:\\BBS"}, true, "C:\\BBS"},
      {"lower case", {"vantor=/srv/bbs"}, true, "/srv/bbs"},
      {"inside a longer name", {"MYVANTORDIR=x"}, true, "x"},
      {"first match wins", {"VANTOR=one", "VANTOR=two"}, true, "one"},
      {"only in the value", {"HOME=VANTOR"}, false, "unchanged"},
      {"no equals sign", {"VANTOR"}, false, "unchanged"},
      {"empty value", {"VANTOR="}, true, ""},
      {"absent", {"HOME=/root"}, false, "unchanged"},
      {"after an entry of 128 characters or more",
       {"LS_COLORS=" + std::string(300, 'c'), "PATH=" + std::string(127, 'p'), "VANTOR=/bbs"},
       true,
       "/bbs"},
      {"value cut at the entry's 128th character",
       {"VANTOR=" + std::string(200, 'v')},
       true,
       std::string(121, 'v')},
      {"equals sign past the 128th character", {std::string(130, 'A') + "VANTOR=x"}, false, "unchanged"},
  };
  // The cut value has 121 characters because "VANTOR=" takes 7 of the 128.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool found = false;
    EXPECT_EQ(looked_up(c.entries, &found), c.value);
    EXPECT_EQ(found, c.found);
  }
}

}  // namespace
