/*
 * Tests the records lock against a real second process, because takes within one process only
 * count up and cannot conflict. The rival is a forked child that reports over one pipe whether it
 * got the lock and waits on another to be let go. Waiting is faked by a sleep that only adds up
 * the milliseconds asked for, so a full minute's wait passes at once and can be checked exactly.
 */
#include "data/records_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "data/file_services.h"
#include "tests/support/temp_dir_test.h"

namespace {

namespace fs = std::filesystem;

int g_slept_ms = 0;
void counting_sleep(int milliseconds) { g_slept_ms += milliseconds; }

// Another process that holds the lock until the test lets it go.
class OtherHolder {
 public:
  OtherHolder() {
    if (pipe(ready_) != 0 || pipe(release_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      // Its own open of the lock file: a fork shares the parent's open, and
      // with it the parent's lock and nesting count.
      int handle = -1;
      // Creation is tried only when the open fails. While the test itself holds the lock, the open
      // succeeds and file_lock fails, so the child reports 'n'.
      bool held = (file_open(kRecordsLockName, kAccessReadWrite, &handle) == 0 ||
                   file_create_new(kRecordsLockName, &handle) == 0) &&
                  file_lock(handle) == 0;
      char byte = held ? 'y' : 'n';
      static_cast<void>(write(ready_[1], &byte, 1));
      // The child has its own copy of this pipe's write end, so the parent closing its end would
      // not wake it; the byte must be sent.
      static_cast<void>(read(release_[0], &byte, 1));
      _exit(0);  // ending the process frees the lock
    }
    char byte = 0;
    // Blocks until the child has made its attempt, so a test never races with it.
    held_ = read(ready_[0], &byte, 1) == 1 && byte == 'y';
  }
  ~OtherHolder() {
    if (child_ > 0) {
      static_cast<void>(write(release_[1], "x", 1));
      int status = 0;
      // Waiting for the exit ensures the child's lock is gone before the test goes on.
      waitpid(child_, &status, 0);
    }
    for (int end : {ready_[0], ready_[1], release_[0], release_[1]}) close(end);
  }
  bool held() const { return held_; }

 private:
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t child_ = -1;
  bool held_ = false;
};

class RecordsLock : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    g_slept_ms = 0;
  }
  // The depth is static: a take left open would make the next test's first take merely count up.
  void TearDown() override {
    while (records_lock_held()) records_lock_release();
    TempDirTest::TearDown();
  }
};

TEST_F(RecordsLock, TakingCreatesTheEmptyLockFileAndNestedTakesCountUp) {
  ASSERT_EQ(records_lock_take(60, counting_sleep), LockOutcome::kHeld);
  EXPECT_TRUE(fs::is_regular_file(kRecordsLockName));
  EXPECT_EQ(fs::file_size(kRecordsLockName), 0u);
  ASSERT_EQ(records_lock_take(60, counting_sleep), LockOutcome::kHeld);
  records_lock_release();
  EXPECT_TRUE(records_lock_held());
  {
    // Held here, so another process cannot have it.
    OtherHolder other;
    EXPECT_FALSE(other.held());
  }
  records_lock_release();
  EXPECT_FALSE(records_lock_held());
  EXPECT_EQ(g_slept_ms, 0);
  OtherHolder other;
  EXPECT_TRUE(other.held());
  EXPECT_TRUE(fs::exists(kRecordsLockName));  // never deleted
}

TEST_F(RecordsLock, AHolderElsewhereMakesATakeWaitSixtySecondsThenGiveUp) {
  {
    OtherHolder other;
    ASSERT_TRUE(other.held());
    EXPECT_EQ(records_lock_take(kRecordsLockWaitSeconds, counting_sleep), LockOutcome::kBusy);
    // 1 + 60 * 1000 / 250 gives 241 attempts with 240 sleeps between them, 60000 ms in all.
    EXPECT_EQ(g_slept_ms, kRecordsLockWaitSeconds * 1000);
    EXPECT_FALSE(records_lock_held());
    RecordsWriteLock screen_write(counting_sleep);
    EXPECT_FALSE(screen_write.proceed());
  }
  // The holder ended: its lock went with it.
  RecordsWriteLock screen_write(counting_sleep);
  EXPECT_TRUE(screen_write.proceed());
  EXPECT_TRUE(records_lock_held());
}

TEST_F(RecordsLock, AnUnusableLockFileStopsTheRobotButNotAScreenWrite) {
  fs::create_directory(kRecordsLockName);
  int error = 0;
  EXPECT_EQ(records_lock_take(60, counting_sleep, &error), LockOutcome::kUnavailable);
  EXPECT_NE(error, 0);
  RecordsWriteLock screen_write(counting_sleep);
  EXPECT_TRUE(screen_write.proceed());
  // Unavailable is not busy, so the write may proceed although nothing is held.
  EXPECT_FALSE(records_lock_held());
  EXPECT_EQ(g_slept_ms, 0);
}

}  // namespace
