/*
 * Checks FileError from the service call to the finished message. Real calls on files cover
 * success, a missing file and a refused name; errnos passed in directly cover conditions that are
 * hard to bring about, such as a full disk. The last test sends an errno through the write hook,
 * so it takes the whole path through the services' remembered errno.
 */
#include "data/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "data/file_services.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(FileError, ACallThatSucceedsGivesNoError) {
  TempDir dir;
  write_text("here.dat", "x");
  int handle = kInvalidHandle;
  // The nested file_open runs before file_error_of's body, so the result and the errno belong to
  // the same call.
  FileError result = file_error_of("here.dat", FileCall::kOpen, file_open("here.dat", kAccessRead, &handle));
  EXPECT_FALSE(result);
  // Success drops even the file name that was passed in.
  EXPECT_TRUE(result.file.empty());
  EXPECT_EQ(file_close(handle), 0);
}

TEST(FileError, FailuresOfTheServicesAreNamedByFileCallAndReason) {
  TempDir dir;
  write_text("taken.msg", "x");
  int handle = kInvalidHandle;
  // The failures are made while the table is initialized, from top to bottom. That order matters:
  // the missing file leaves an ENOENT that the taken name must not inherit.
  struct Case {
    const char* what;
    FileError failure;
    int error;
    int system_errno;
    const char* text;
    const char* detail;
    bool denied;
    bool no_space;
  } cases[] = {
      {"a missing file", file_error_of("missing.dat", FileCall::kOpen, file_open("missing.dat", 0, &handle)),
       kErrFileNotFound, ENOENT, "missing.dat: No such file or directory",
       "missing.dat: open: No such file or directory", false, false},
      // The services refuse an existing name themselves: no errno, and the
      // ENOENT of the case above is not carried over to it.
      {"a name that is taken",
       file_error_of("taken.msg", FileCall::kCreate, file_create_new("taken.msg", &handle)), kErrAccessDenied,
       0, "taken.msg: access denied", "taken.msg: create: access denied", true, false},
      {"a full disk", file_error_from_errno("systems.dat", FileCall::kWrite, ENOSPC), kErrNoNumber, ENOSPC,
       "systems.dat: No space left on device", "systems.dat: write: No space left on device", false, true},
      {"a read-only file system", file_error_from_errno("area.dat", FileCall::kRename, EROFS),
       kErrAccessDenied, EROFS, "area.dat: Read-only file system", "area.dat: rename: Read-only file system",
       true, false},
      {"a failure without a reason", file_error_from_errno("Traffic.dat", FileCall::kFlush, 0), kErrNoNumber,
       EIO, "Traffic.dat: Input/output error", "Traffic.dat: flush: Input/output error", false, false},
  };
  // Every case is a failure, so the loop expects each value to convert to true.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.failure);
    EXPECT_EQ(c.failure.error, c.error);
    EXPECT_EQ(c.failure.system_errno, c.system_errno);
    EXPECT_EQ(file_error_text(c.failure), c.text);
    EXPECT_EQ(file_error_detail(c.failure), c.detail);
    EXPECT_EQ(file_error_is_denied(c.failure), c.denied);
    EXPECT_EQ(file_error_is_no_space(c.failure), c.no_space);
  }
}

TEST(FileError, AnInjectedWriteFailureCarriesItsErrno) {
  TempDir dir;
  int handle = kInvalidHandle;
  ASSERT_EQ(file_create("systems.dat", 0, &handle), 0);
  // Answers every write with ENOSPC. The services remember it and return 99 before any byte is
  // written, so only the errno can show that the disk is full.
  file_services_set_write_hook([](int) { return ENOSPC; });
  std::size_t written = 0;
  const char byte = 1;
  FileError failure = file_error_of("systems.dat", FileCall::kWrite, file_write(handle, 1, &byte, &written));
  // The hook lives in state shared by the whole process; left set, it would fail the writes of
  // later tests too.
  file_services_set_write_hook(nullptr);
  EXPECT_TRUE(file_error_is_no_space(failure));
  EXPECT_EQ(file_error_reason(failure), "No space left on device");
  // A failed write leaves the handle open, so it still has to be closed.
  EXPECT_EQ(file_close(handle), 0);
}

}  // namespace
