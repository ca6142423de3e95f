#include "flim/file_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/flim_test_support.h"

namespace {

class FileLookup : public FlimDirectoryTest {
 protected:
  void SetUp() override {
    FlimDirectoryTest::SetUp();
    ASSERT_EQ(mkdir("cd", 0755), 0);
  }
  // Makes the directory look long settled, as a CD's directory is.
  static void age_directory() {
    timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "cd", old, 0), 0);
  }
};

TEST_F(FileLookup, NamesAreFoundWithoutRegardToCaseAndDirectoriesDoNotCount) {
  std::ofstream("cd/game.zip") << "12345";
  ASSERT_EQ(mkdir("cd/SUBDIR.ZIP", 0755), 0);
  ListedFile found;
  EXPECT_TRUE(find_listed_file("cd\\GAME.ZIP", &found));
  EXPECT_EQ(found.size, 5u);
  EXPECT_NE(found.date, 0);
  EXPECT_FALSE(find_listed_file("cd\\subdir.zip", &found));
  EXPECT_EQ(found.size, 0u);
  EXPECT_FALSE(find_listed_file("cd\\NONE.ZIP", &found));
  EXPECT_FALSE(find_listed_file("nodir\\GAME.ZIP", &found));
}

TEST_F(FileLookup, StarsAndQuestionMarksInANameAreCharactersNotWildcards) {
  std::ofstream("cd/game.zip") << "12345";
  ListedFile found;
  EXPECT_FALSE(find_listed_file("cd\\G?ME.*", &found));
  EXPECT_FALSE(find_listed_file("cd\\*", &found));
  EXPECT_FALSE(find_listed_file("cd\\*.*", &found));
  std::ofstream("cd/*") << "1";  // Linux allows the name
  EXPECT_TRUE(find_listed_file("cd\\*", &found));
  EXPECT_EQ(found.size, 1u);
  // A trailing dot is DOS for "no extension".
  std::ofstream("cd/readme") << "123";
  EXPECT_TRUE(find_listed_file("cd\\README.", &found));
  EXPECT_EQ(found.size, 3u);
}

TEST_F(FileLookup, FilesCreatedAfterTheListingAreStillFound) {
  std::ofstream("cd/first.zip") << "1";
  age_directory();
  ListedFile found;
  ASSERT_TRUE(find_listed_file("cd\\FIRST.ZIP", &found));
  std::ofstream("cd/second.zip") << "22";  // changes the directory's time
  ASSERT_TRUE(find_listed_file("cd\\SECOND.ZIP", &found));
  EXPECT_EQ(found.size, 2u);
  // A changed file gives its facts of now, a deleted one is absent.
  std::ofstream("cd/first.zip") << "4444";
  ASSERT_TRUE(find_listed_file("cd\\FIRST.ZIP", &found));
  EXPECT_EQ(found.size, 4u);
  std::remove("cd/first.zip");
  EXPECT_FALSE(find_listed_file("cd\\FIRST.ZIP", &found));
}

TEST_F(FileLookup, UnsettledDirectoryIsListedAgainBeforeANameCountsAsAbsent) {
  std::ofstream("cd/a.zip") << "1";
  ListedFile found;
  ASSERT_TRUE(find_listed_file("cd\\A.ZIP", &found));
  // A file created within the same tick of the file system's clock leaves the
  // directory's time as it was: restore it to show that case.
  struct stat before;
  ASSERT_EQ(stat("cd", &before), 0);
  std::ofstream("cd/b.zip") << "1";
  timespec same[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, "cd", same, 0), 0);
  EXPECT_TRUE(find_listed_file("cd\\B.ZIP", &found));
}

}  // namespace
