#include "flim/file_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

TEST_F(FileLookup, ManyNamesAtOnceGetTheAnswersOfOneAtATime) {
  // Enough names for the looks to be shared among threads, of every kind.
  std::vector<std::string> names;
  for (int number = 0; number < 600; ++number) {
    std::string name = "F" + std::to_string(number) + ".ZIP";
    names.push_back(name);
    if (number % 3 == 0) continue;  // not on the CD
    std::ofstream("cd/" + (number % 2 == 0 ? name : "f" + std::to_string(number) + ".zip"))
        << std::string(static_cast<std::size_t>(number), 'x');
  }
  ASSERT_EQ(mkdir("cd/DIR.ZIP", 0755), 0);
  std::ofstream("cd/readme") << "123";
  for (const char* odd : {"DIR.ZIP", "README.", "..\\F1.ZIP", "", "F2.ZIP"}) names.push_back(odd);
  std::vector<std::string_view> views(names.begin(), names.end());
  for (int round = 0; round < 2; ++round) {  // the listing read by the call itself, then read already
    SCOPED_TRACE(round);
    file_lookup_reset();
    if (round == 1) {
      ListedFile ignored;
      static_cast<void>(find_listed_file("cd\\F1.ZIP", &ignored));
    }
    std::vector<ListedFile> found(names.size());
    std::unique_ptr<bool[]> is_found(new bool[names.size()]);
    find_listed_files("cd\\", views, found, std::span<bool>(is_found.get(), names.size()));
    for (std::size_t number = 0; number < names.size(); ++number) {
      SCOPED_TRACE(names[number]);
      ListedFile one;
      bool is_there = find_listed_file("cd\\" + names[number], &one);
      EXPECT_EQ(is_found[number], is_there);
      EXPECT_EQ(found[number].size, one.size);
      EXPECT_EQ(found[number].date, one.date);
      EXPECT_EQ(found[number].time, one.time);
    }
    EXPECT_TRUE(is_found[1]);
    EXPECT_EQ(found[1].size, 1u);
    EXPECT_FALSE(is_found[600]);  // a directory
    EXPECT_TRUE(is_found[601]);   // "README." is README
  }
}

}  // namespace
