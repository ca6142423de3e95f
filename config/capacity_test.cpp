#include "config/capacity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/file_services.h"
#include "tests/support/temp_dir_test.h"

namespace {

// A page source with a scripted answer per attempt, recording what was done.
struct FakePages {
  bool present = true;
  std::vector<bool> attempt_succeeds;  // past the end: fails
  int attempts = 0;
  int live = 0;
  std::vector<std::string> log;  // "a3", "m3", "r3": allocate, map, release of page 3
};
FakePages fake;

// Each page is its number, so the log shows which page each step touched.
void* page_of(int number) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(number + 1)); }
int number_of(void* page) { return static_cast<int>(reinterpret_cast<std::intptr_t>(page)) - 1; }

CachePageSource fake_source() {
  return CachePageSource{
      [] { return fake.present; },
      [](void** page) {
        const int attempt = fake.attempts++;
        const bool succeeds =
            attempt < static_cast<int>(fake.attempt_succeeds.size()) && fake.attempt_succeeds[attempt];
        if (!succeeds) return 0x88;
        *page = page_of(attempt);
        ++fake.live;
        fake.log.push_back("a" + std::to_string(attempt));
        return 0;
      },
      [](void* page) { fake.log.push_back("m" + std::to_string(number_of(page))); },
      [](void* page) {
        --fake.live;
        fake.log.push_back("r" + std::to_string(number_of(page)));
      },
  };
}

void reset_fake(int obtainable) {
  fake = FakePages{};
  fake.attempt_succeeds.assign(static_cast<std::size_t>(obtainable), true);
}

}  // namespace

TEST(CachePages, NoExpandedMemoryGivesMinus28WithoutAnyAttempt) {
  reset_fake(60);
  fake.present = false;
  EXPECT_EQ(count_cache_pages(fake_source()), -28);
  EXPECT_EQ(fake.attempts, 0);
}

TEST(CachePages, ObtainablePagesLess28) {
  struct Case {
    int obtainable;
    int result;
  } cases[] = {{60, 32}, {28, 0}, {0, -28}, {199, 171}, {500, 171}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.obtainable);
    reset_fake(c.obtainable);
    EXPECT_EQ(count_cache_pages(fake_source()), c.result);
    EXPECT_EQ(fake.attempts, kCachePageAttempts);  // always all 199 attempts
    EXPECT_EQ(fake.live, 0);                       // every page given back
  }
}

TEST(CachePages, FailedAttemptsKeepNothingAndPagesAreReleasedInTheOrderObtained) {
  reset_fake(0);
  fake.attempt_succeeds = {true, false, true, false, false, true};
  EXPECT_EQ(count_cache_pages(fake_source()), 3 - 28);
  const std::vector<std::string> expected = {"a0", "m0", "a2", "m2", "a5", "m5",
                                             "m0", "r0", "m2", "r2", "m5", "r5"};
  EXPECT_EQ(fake.log, expected);
}

namespace {
std::vector<void*> linux_pages_seen;
CachePageSource real = linux_cache_pages();
}  // namespace

TEST(CachePages, LinuxStandInObtainsEveryPageAndUnmapsThemAll) {
  linux_pages_seen.clear();
  CachePageSource watched = real;
  watched.allocate = [](void** page) {
    const int status = real.allocate(page);
    if (status == 0) linux_pages_seen.push_back(*page);
    return status;
  };
  // A machine with memory to spare gives all 199 pages.
  EXPECT_EQ(count_cache_pages(watched), kCachePageAttempts - kCachePagesLeftToOthers);
  ASSERT_EQ(linux_pages_seen.size(), static_cast<std::size_t>(kCachePageAttempts));
  for (void* page : linux_pages_seen) {
    // msync answers ENOMEM for an address range that is no longer mapped.
    EXPECT_EQ(msync(page, kCachePageBytes, MS_ASYNC), -1);
    EXPECT_EQ(errno, ENOMEM);
  }
}

namespace {

class OpenFiles : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_limit_), 0);
  }
  void TearDown() override {
    setrlimit(RLIMIT_NOFILE, &old_limit_);
    TempDirTest::TearDown();
  }

  // Lowers the soft open-file limit so that exactly `free` more descriptors
  // can be opened (descriptors are taken lowest first, gaps included).
  void leave_free_descriptors(int free) {
    std::vector<int> open_descriptors;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      open_descriptors.push_back(std::stoi(entry.path().filename().string()));
    }
    // The iterator's own descriptor is closed again by now.
    std::vector<int> still_open;
    for (int descriptor : open_descriptors) {
      if (fcntl(descriptor, F_GETFD) != -1) still_open.push_back(descriptor);
    }
    for (rlim_t limit = 0;; ++limit) {
      int used = 0;
      for (int descriptor : still_open) used += static_cast<rlim_t>(descriptor) < limit ? 1 : 0;
      if (static_cast<int>(limit) - used == free) {
        rlimit lowered = old_limit_;
        lowered.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        return;
      }
    }
  }

  int scratch_files_left() {
    SearchRecord record;
    int count = 0;
    for (int found = find_first("KQWTMP.*", 0x37, &record); found == 0; found = find_next(&record)) ++count;
    return count;
  }

  rlimit old_limit_{};
};

}  // namespace

TEST_F(OpenFiles, TwentyFilesHeldOpenGive15AndLeaveNoScratchFile) {
  leave_free_descriptors(20);
  EXPECT_EQ(count_open_files(), 15);
  setrlimit(RLIMIT_NOFILE, &old_limit_);
  EXPECT_EQ(scratch_files_left(), 0);
}

TEST_F(OpenFiles, NotOneFileGivesMinus5) {
  leave_free_descriptors(0);
  EXPECT_EQ(count_open_files(), -5);
  setrlimit(RLIMIT_NOFILE, &old_limit_);
  EXPECT_EQ(scratch_files_left(), 0);
}

// Names that are taken (a file of another program, a link planted there)
// are passed over: they are never opened, emptied, followed or removed.
TEST_F(OpenFiles, AmpleHandlesGive99AndTakenNamesAreLeftAlone) {
  write_text("KQWTMP.007", "someone's");
  write_text("victim", "keep");
  std::filesystem::create_symlink("victim", "KQWTMP.003");
  // The handle-count request lifts a low limit far enough for all 231 files.
  leave_free_descriptors(10);
  if (old_limit_.rlim_max != RLIM_INFINITY && old_limit_.rlim_max < 300) GTEST_SKIP() << "hard limit too low";
  linux_set_handle_count(kHandleCountRequest);
  EXPECT_EQ(count_open_files(), kMaxSystemsCap);
  setrlimit(RLIMIT_NOFILE, &old_limit_);
  EXPECT_EQ(read_text("KQWTMP.007"), "someone's");
  EXPECT_EQ(read_text("victim"), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink("KQWTMP.003"));
  EXPECT_EQ(scratch_files_left(), 2) << "the two that were there before";
}

TEST_F(OpenFiles, HandleCountRequestRaisesALowLimitAndNeverLowersIt) {
  if (old_limit_.rlim_max != RLIM_INFINITY && old_limit_.rlim_max < 600) GTEST_SKIP() << "hard limit too low";
  struct Case {
    rlim_t before;
    rlim_t after;
  } cases[] = {{100, 230}, {230, 230}, {500, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    rlimit limit = old_limit_;
    limit.rlim_cur = c.before;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    linux_set_handle_count(kHandleCountRequest);
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, c.after);
  }
}
