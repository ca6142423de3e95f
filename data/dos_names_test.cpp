/*
 * Checks wildcard matching, comparison without regard to case, resolving to a host path, and
 * splitting. Only the resolve test touches the disk, and its steps depend on the directories made
 * so far.
 */
#include "data/dos_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

TEST(DosWildcard, MatchesLikeDos) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.MSG", "5.msg", true},
      {"*.MSG", "5.Msg", true},
      {"*.MSG", "5.msgx", false},
      {"*.*", "reply", true},
      {"?.msg", "12.msg", false},
      {"??.msg", "12.MSG", true},
      {"areas.idx", "AREAS.IDX", true},
      {"reply.*", "reply", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*", "", true},
      {"x", "", false},
  };
  // "reply.*" matches "reply" because a name without a dot is tried again as "reply.". "?.msg"
  // refuses "12.msg" because "?" stands for exactly one character.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.matches);
  }
}

TEST(DosSameName, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(dos_same_name("Area.Dat", "AREA.DAT"));
  EXPECT_FALSE(dos_same_name("area.dat", "area.da"));
  EXPECT_FALSE(dos_same_name("\x84.dat", "\x8E.dat"));  // accented letters stay distinct
}

TEST(DosResolve, PrefersExactSpellingThenAnyCase) {
  TempDir dir;
  std::filesystem::create_directories("BBS/Data");
  write_bytes("BBS/Data/files.idx", {1});
  EXPECT_EQ(dos_resolve("bbs\\data\\FILES.IDX"), "BBS/Data/files.idx");
  EXPECT_EQ(dos_resolve("bbs\\data\\new.dat"), "BBS/Data/new.dat");
  EXPECT_EQ(dos_resolve("nodir\\new.dat"), "");
  // Here files.idx is a regular file, so nothing can lie below it and the result is empty.
  EXPECT_EQ(dos_resolve("bbs\\data\\files.idx\\x"), "");
  EXPECT_EQ(dos_resolve("netmail\\\\5.msg"), "");  // doubled separators collapse; missing dir
  // The same name now resolves, since only its last component is missing.
  std::filesystem::create_directory("netmail");
  EXPECT_EQ(dos_resolve("netmail\\\\5.msg"), "netmail/5.msg");
  EXPECT_EQ(dos_resolve("/"), "/");
}

TEST(DosSplit, SeparatesDirectoryAndLastComponent) {
  std::string directory, last;
  dos_split("C:\\MAIL\\*.MSG", &directory, &last);
  // The drive letter is dropped, but the backslash after it still makes the path absolute.
  EXPECT_EQ(directory, "/MAIL");
  EXPECT_EQ(last, "*.MSG");
  dos_split("*.MSG", &directory, &last);
  EXPECT_EQ(directory, "");
  EXPECT_EQ(last, "*.MSG");
}

}  // namespace
