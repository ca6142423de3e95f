/*
 * Checks DOS-style file services, and the record-file rewrite built on them, against real files in
 * a temporary directory. The services return 0 or an error code and hand handles, counts and
 * positions back through out parameters, so the tests often preload those with odd values to see
 * whether a refused call changed them. Names are relative to the directory that TempDir sets up,
 * which is why it comes before any file is made. Write and rename hooks are state shared by the
 * whole process: a test sets one to count, fail or kill at a chosen operation, and must reset it
 * to nullptr before ordinary file work goes on. The rewrite tests then compare both the record
 * file and the full directory listing, so a leftover scratch file shows up as well as damaged
 * data.
 */
#include "data/file_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "data/safe_rewrite.h"
#include "tests/support/kill_at_write.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

// Fills each record with one repeated value, so a single byte tells which record it came from:
// records_of(3, 62) is 62 ones, 62 twos and 62 threes, and byte 124 is a 3. The value is cut to
// eight bits, so it would wrap past 255, and a count of 0 gives an empty vector.
std::vector<std::uint8_t> records_of(int count, std::size_t size, int first_value = 1) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), size, static_cast<std::uint8_t>(first_value + i));
  return bytes;
}

TEST(FileOpen, AccessModeOutsideZeroToThreeIsRefusedWithoutTouchingAnything) {
  TempDir dir;
  // Any value other than kInvalidHandle will do here; it shows that a refused open overwrites the
  // handle instead of leaving a stale number behind.
  int handle = 1234;
  EXPECT_EQ(file_open("missing.dat", 4, &handle), -1);
  EXPECT_EQ(file_open("missing.dat", -1, &handle), -1);
  EXPECT_EQ(handle, kInvalidHandle);
  // Mode 3 passes the range check but is still no valid access mode, so it gets an error number
  // instead of -1. The file is missing as well, which shows that the mode is judged before the
  // name is looked up.
  EXPECT_EQ(file_open("missing.dat", 3, &handle), kErrInvalidAccessMode);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(FileOpen, ErrorsMapToDosNumbers) {
  TempDir dir;
  std::filesystem::create_directory("sub");
  int handle;
  EXPECT_EQ(file_open("missing.dat", 0, &handle), kErrFileNotFound);
  // Only the last component may be missing for "file not found"; a missing directory in front of
  // it is a different error.
  EXPECT_EQ(file_open("nodir\\file.dat", 0, &handle), kErrPathNotFound);
  EXPECT_EQ(file_open("sub", 0, &handle), kErrAccessDenied);
  write_bytes("locked.dat", {1});
  // Mode 0 takes away read permission even from the owner, which is what makes the open below fail
  // for an ordinary user.
  chmod("locked.dat", 0);
  if (geteuid() != 0) {  // root reads whatever the mode says
    EXPECT_EQ(file_open("locked.dat", 0, &handle), kErrAccessDenied);
  }
}

TEST(FileOpen, DevicesAndFifosAreNeverOpened) {
  TempDir dir;
  ASSERT_EQ(mkfifo("5.msg", 0600), 0);
  int handle;
  // Opening a FIFO for reading would block; the services refuse it first.
  EXPECT_EQ(file_open("5.msg", 0, &handle), kErrAccessDenied);
  // Creating has to refuse as well, since an existing name is otherwise opened and emptied.
  EXPECT_EQ(file_create("5.msg", 0, &handle), kErrAccessDenied);
  EXPECT_EQ(handle, kInvalidHandle);
  EXPECT_EQ(file_open("/dev/null", 2, &handle), kErrAccessDenied);
}

TEST(FileHandles, FailedOpenLeavesAHandleOnWhichEverythingFails) {
  TempDir dir;
  // Zero is a real descriptor number, so a failed open that left the variable alone would let the
  // calls below act on standard input.
  int handle = 0;
  ASSERT_NE(file_open("missing.dat", 2, &handle), 0);
  std::uint8_t buffer[4] = {1, 2, 3, 4};
  std::size_t count = 99;
  std::uint32_t position = 0;
  EXPECT_EQ(file_read(handle, 4, buffer, &count), kErrInvalidHandle);
  // The failed read sets the count to 0, so a caller that looks only at the count does not use the
  // buffer as if 99 bytes had arrived.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(file_write(handle, 4, buffer, &count), kErrInvalidHandle);
  EXPECT_EQ(file_seek(handle, 0, 0, &position), kErrInvalidHandle);
  EXPECT_EQ(file_close(handle), kErrInvalidHandle);
  // Standard descriptors are not handles of these services either.
  for (int standard : {0, 1, 2}) EXPECT_EQ(file_write(standard, 4, buffer, &count), kErrInvalidHandle);
}

TEST(FileHandles, ClosedHandleIsRefused) {
  TempDir dir;
  int handle;
  ASSERT_EQ(file_create("a.dat", 0, &handle), 0);
  ASSERT_EQ(file_close(handle), 0);
  // Closing takes the number out of use as a handle, so a second close is reported and not passed
  // on.
  EXPECT_EQ(file_close(handle), kErrInvalidHandle);
}

TEST(FileReadWriteSeek, SeekBackOneRecordReachesItsStart) {
  TempDir dir;
  write_bytes("systems.dat", records_of(3, 1022));
  int handle;
  ASSERT_EQ(file_open("systems.dat", 2, &handle), 0);
  std::vector<std::uint8_t> record(1022);
  std::size_t count;
  ASSERT_EQ(file_read(handle, 1022, record.data(), &count), 0);
  ASSERT_EQ(file_read(handle, 1022, record.data(), &count), 0);
  std::uint32_t position = 0;
  // Two reads leave the position at 2044, and going back 1022 gives 1022, the start of the record
  // just read. This is the read, step back, overwrite pattern for changing a record in place.
  ASSERT_EQ(file_seek(handle, kSeekCurrent, -1022, &position), 0);
  EXPECT_EQ(position, 1022u);
  std::vector<std::uint8_t> changed(1022, 0xEE);
  ASSERT_EQ(file_write(handle, 1022, changed.data(), &count), 0);
  EXPECT_EQ(count, 1022u);
  ASSERT_EQ(file_seek(handle, kSeekEnd, 0, &position), 0);
  EXPECT_EQ(position, 3u * 1022);
  ASSERT_EQ(file_close(handle), 0);
  auto bytes = read_bytes("systems.dat");
  ASSERT_EQ(bytes.size(), 3u * 1022);
  // The neighbours prove that exactly one record was replaced: byte 0 still belongs to record 1
  // and byte 2044 to record 3.
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1022], 0xEE);
  EXPECT_EQ(bytes[2 * 1022], 3);
}

TEST(FileReadWriteSeek, ShortReadAtEndAndRefusedOrigins) {
  TempDir dir;
  auto bytes = records_of(2, 62);
  // One stray byte after two records makes the file 125 bytes long, so a read at 124 cannot be
  // filled.
  bytes.push_back(7);
  write_bytes("area.dat", bytes);
  int handle;
  ASSERT_EQ(file_open("area.dat", 0, &handle), 0);
  std::vector<std::uint8_t> record(62);
  std::size_t count;
  std::uint32_t position = 77;
  // Origins are refused in two ways: 4 is out of range and gives -1, while 3 is in range but names
  // no origin and gives error 1.
  EXPECT_EQ(file_seek(handle, 4, 0, &position), -1);
  EXPECT_EQ(file_seek(handle, 3, 0, &position), 1);
  EXPECT_EQ(file_seek(handle, kSeekStart, -1, &position), kErrNoNumber);
  // None of the three refused seeks wrote to the out parameter, so it still holds its starting
  // value.
  EXPECT_EQ(position, 77u);
  ASSERT_EQ(file_seek(handle, kSeekStart, 124, &position), 0);
  ASSERT_EQ(file_read(handle, 62, record.data(), &count), 0);
  EXPECT_EQ(count, 1u);
  // Reaching the end is not an error: the result stays 0 and only the count tells, first 1 and
  // then 0. A loop that tests the result alone would never stop.
  ASSERT_EQ(file_read(handle, 62, record.data(), &count), 0);
  EXPECT_EQ(count, 0u);
  file_close(handle);
}

TEST(FileReadWriteSeek, PositionedTransfersLeaveThePositionAlone) {
  TempDir dir;
  write_bytes("files.idx", records_of(3, 1024));
  int handle;
  ASSERT_EQ(file_open("files.idx", 2, &handle), 0);
  std::uint32_t position = 0;
  // Parks the position at 10, a place none of the positioned transfers below use, so any movement
  // would be noticed at the end.
  ASSERT_EQ(file_seek(handle, kSeekStart, 10, &position), 0);
  std::vector<std::uint8_t> page(1024);
  std::size_t count = 0;
  ASSERT_EQ(file_read_at(handle, 2048, 1024, page.data(), &count), 0);
  EXPECT_EQ(count, 1024u);
  EXPECT_EQ(page[0], 3);
  // The file is 3 * 1024 = 3072 bytes long, so from 3000 only 72 remain.
  ASSERT_EQ(file_read_at(handle, 3000, 1024, page.data(), &count), 0);
  EXPECT_EQ(count, 72u);  // short at the end, like file_read
  std::vector<std::uint8_t> changed(4, 0xAB);
  ASSERT_EQ(file_write_at(handle, 1024, 4, changed.data(), &count), 0);
  // A seek from the current position that would pass the start is refused and
  // leaves the position as it was.
  EXPECT_EQ(file_seek(handle, kSeekCurrent, -11, &position), kErrNoNumber);
  // A seek by 0 from the current position moves nothing and serves to ask where the handle stands.
  ASSERT_EQ(file_seek(handle, kSeekCurrent, 0, &position), 0);
  EXPECT_EQ(position, 10u);
  file_close(handle);
  auto bytes = read_bytes("files.idx");
  // Four bytes were written at 1024 to 1027, so 1028 is the first byte that must keep the second
  // page's value.
  EXPECT_EQ(bytes[1024], 0xAB);
  EXPECT_EQ(bytes[1028], 2);
  EXPECT_EQ(file_read_at(kInvalidHandle, 0, 4, page.data(), &count), kErrInvalidHandle);
  EXPECT_EQ(file_write_at(kInvalidHandle, 0, 4, page.data(), &count), kErrInvalidHandle);
}

TEST(FileLock, SecondOpenIsRefusedUntilTheFirstCloses) {
  TempDir dir;
  write_bytes("files.idx", records_of(1, 1030));
  int first, second;
  ASSERT_EQ(file_open("files.idx", 2, &first), 0);
  // Both handles are opened in this one process and reach the same file through different
  // spellings. The lock therefore has to belong to the open and not to the process, or the second
  // request would be granted.
  ASSERT_EQ(file_open("FILES.IDX", 2, &second), 0);
  EXPECT_EQ(file_lock(first), 0);
  // A lock held elsewhere is refused at once; the call does not wait, as waiting here would hang
  // the test.
  EXPECT_EQ(file_lock(second), kErrAccessDenied);
  // Closing without an unlock has to release the lock, which the next call relies on.
  file_close(first);
  EXPECT_EQ(file_lock(second), 0);
  file_close(second);
  EXPECT_EQ(file_lock(kInvalidHandle), kErrInvalidHandle);
}

TEST(FileLock, UnlockLetsAnotherOpenInAndSharedLocksOnlyKeepWritersOut) {
  TempDir dir;
  write_bytes("files.idx", records_of(1, 1030));
  int writer, reader_one, reader_two;
  ASSERT_EQ(file_open("files.idx", 2, &writer), 0);
  ASSERT_EQ(file_open("files.idx", 0, &reader_one), 0);
  ASSERT_EQ(file_open("files.idx", 0, &reader_two), 0);
  EXPECT_EQ(file_lock(writer), 0);
  // An exclusive lock keeps readers out too, so a reader cannot look at a half-written file while
  // the writer holds it.
  EXPECT_EQ(file_lock_shared(reader_one), kErrAccessDenied);
  EXPECT_EQ(file_unlock(writer), 0);
  EXPECT_EQ(file_lock_shared(reader_one), 0);
  EXPECT_EQ(file_lock_shared(reader_two), 0);
  // Two shared locks live side by side, but while they are held the exclusive one is refused. The
  // writer gets in below once both readers have unlocked.
  EXPECT_EQ(file_lock(writer), kErrAccessDenied);
  EXPECT_EQ(file_unlock(reader_one), 0);
  EXPECT_EQ(file_unlock(reader_two), 0);
  EXPECT_EQ(file_lock(writer), 0);
  for (int handle : {writer, reader_one, reader_two}) file_close(handle);
  EXPECT_EQ(file_unlock(writer), kErrInvalidHandle);
}

TEST(FileTruncate, CutsAPartialAppendOffAgain) {
  TempDir dir;
  write_bytes("files.bbs", records_of(2, 186));
  int handle;
  ASSERT_EQ(file_open("files.bbs", 2, &handle), 0);
  std::size_t count;
  // Two records of 186 bytes end at 372, so this write starts exactly at the end and grows the
  // file to 472. The temporary vector lives until the end of the full statement, which is long
  // enough for its data pointer.
  ASSERT_EQ(file_write_at(handle, 372, 100, records_of(1, 100).data(), &count), 0);
  FileFacts appended, cut;
  ASSERT_EQ(file_facts(handle, &appended), 0);
  EXPECT_EQ(file_truncate(handle, 372), 0);
  ASSERT_EQ(file_facts(handle, &cut), 0);
  EXPECT_EQ(appended.size, 472u);
  EXPECT_EQ(cut.size, 372u);
  EXPECT_GT(cut.changed_ns, 0);
  // The two changes can fall within one tick of the file system's clock, so equal times must pass;
  // demanding a later time would make the test fail now and then.
  EXPECT_GE(cut.changed_ns, appended.changed_ns);
  file_close(handle);
  EXPECT_EQ(read_bytes("files.bbs"), records_of(2, 186));
  EXPECT_EQ(file_truncate(handle, 0), kErrInvalidHandle);
}

TEST(FileIsNamed, TellsWhetherTheNameStillNamesTheOpenFile) {
  TempDir dir;
  write_bytes("files.bbs", records_of(1, 186));
  int handle;
  ASSERT_EQ(file_open("FILES.BBS", 2, &handle), 0);
  EXPECT_EQ(file_is_named(handle, "files.bbs"), 1);
  EXPECT_EQ(file_is_named(handle, "Files.Bbs"), 1);
  // Replaced by copy and rename, as a program that rewrites it does.
  write_bytes("files.new", records_of(1, 186));
  // The rename gives the name to another file of equal size and content, while the handle keeps
  // referring to the old one. Comparing size or bytes could not tell them apart, so the answer
  // must rest on the identity of the file.
  ASSERT_EQ(std::rename("files.new", "files.bbs"), 0);
  EXPECT_EQ(file_is_named(handle, "files.bbs"), 0);
  std::remove("files.bbs");
  EXPECT_EQ(file_is_named(handle, "files.bbs"), 0);
  file_close(handle);
  // A closed handle gives a plain 0 here and no error number, so 0 does not say whether the name
  // or the handle is at fault.
  EXPECT_EQ(file_is_named(handle, "files.bbs"), 0);
}

TEST(FileReplace, PutsTheNewFileInTheOldOnesPlaceUnderItsSpelling) {
  TempDir dir;
  write_bytes("Files.Bbs", records_of(1, 186));
  // Filling from 7 upwards makes the new records 7 and 8, which cannot be confused with the old
  // record's 1.
  write_bytes("files.new", records_of(2, 186, 7));
  // The target is found in any case and its spelling on disk wins: the result is "Files.Bbs",
  // neither the name passed in nor that of the new file.
  EXPECT_EQ(file_replace("files.new", "FILES.BBS"), 0);
  EXPECT_EQ(read_bytes("Files.Bbs"), records_of(2, 186, 7));
  EXPECT_FALSE(std::filesystem::exists("files.new"));
  EXPECT_EQ(file_replace("files.new", "FILES.BBS"), kErrFileNotFound);
}

TEST(FileTakeOwner, GivesTheFileTheOwnerGroupAndModeOfTheModel) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
  TempDir dir;
  write_bytes("files.bbs", records_of(1, 186));
  ASSERT_EQ(chown("files.bbs", kUnprivilegedId, kUnprivilegedId), 0);
  ASSERT_EQ(chmod("files.bbs", 0640), 0);
  write_bytes("areas.new", records_of(2, 6));  // made by root, as a rebuild run by root makes it
  // The second argument is the model and is only read from; like other names it is found in any
  // case.
  ASSERT_EQ(file_take_owner("areas.new", "FILES.BBS"), 0);
  struct stat facts {};
  ASSERT_EQ(stat("areas.new", &facts), 0);
  EXPECT_EQ(facts.st_uid, kUnprivilegedId);
  EXPECT_EQ(facts.st_gid, kUnprivilegedId);
  // The mask drops the file type bits that st_mode also carries, leaving the permission bits to
  // compare.
  EXPECT_EQ(facts.st_mode & 07777, 0640u);
  EXPECT_EQ(file_take_owner("areas.new", "missing.bbs"), kErrFileNotFound);
}

TEST(FileWriteRegions, WritesEachRegionInPlaceOrPastTheEndAsSeparateWrites) {
  TempDir dir;
  write_bytes("pages.dat", std::vector<std::uint8_t>(3000, 1));
  int handle = kInvalidHandle;
  ASSERT_EQ(file_open("pages.dat", kAccessReadWrite, &handle), 0);
  const std::vector<std::uint8_t> two(10, 2), three(10, 3), four(20, 4);
  int writes = 0;
  // Returning 0 lets the write go ahead, so this hook only counts.
  file_services_set_write_hook([&](int) {
    ++writes;
    return 0;
  });
  // The regions cover the three positions that matter: inside the file, ending on its last byte
  // (2990 + 10 = 3000), and starting at its end, which grows it to 3020.
  std::vector<FileRegion> regions = {
      {100, two.data(), 10}, {2990, three.data(), 10}, {3000, four.data(), 20}};
  EXPECT_EQ(file_write_regions(handle, regions), 0);
  // The second and third regions touch at 3000 and are still written separately, so there is one
  // hook call for each region.
  EXPECT_EQ(writes, 3);
  // Another reader sees them at once, before any flush or close.
  std::vector<std::uint8_t> expected(3000, 1);
  std::fill(expected.begin() + 100, expected.begin() + 110, 2);
  std::fill(expected.begin() + 2990, expected.end(), 3);
  expected.insert(expected.end(), four.begin(), four.end());
  EXPECT_EQ(read_bytes("pages.dat"), expected);
  // The file grew: the next call writes into the new part in place too, and a
  // failing region stops the call with its error.
  file_services_set_write_hook([](int write) { return write == 1 ? ENOSPC : 0; });
  regions = {{3010, two.data(), 10}, {0, four.data(), 20}};
  // Throws away any earlier reason, so the ENOSPC read below can only come from this call.
  static_cast<void>(file_take_errno());
  EXPECT_EQ(file_write_regions(handle, regions), kErrNoNumber);
  EXPECT_EQ(file_take_errno(), ENOSPC);
  file_services_set_write_hook(nullptr);
  // The first region, bytes 3010 to 3019, stays written although the call failed, and byte 0 keeps
  // its old value. Nothing is rolled back, so a caller that needs all or nothing has to arrange
  // that itself.
  std::fill(expected.begin() + 3010, expected.end(), 2);
  EXPECT_EQ(read_bytes("pages.dat"), expected);
  EXPECT_EQ(file_close(handle), 0);
  EXPECT_EQ(file_write_regions(handle, regions), kErrInvalidHandle);
}

TEST(FileTakeErrno, GivesTheReasonOfTheLastFailureOnce) {
  TempDir dir;
  static_cast<void>(file_take_errno());
  int handle;
  EXPECT_EQ(file_open("missing.dat", 0, &handle), kErrFileNotFound);
  EXPECT_EQ(file_take_errno(), ENOENT);
  // Taking the reason also clears it, so an old failure is not mistaken for a new one.
  EXPECT_EQ(file_take_errno(), 0);
  file_services_set_write_hook([](int) { return ENOSPC; });
  ASSERT_EQ(file_create("full.dat", 0, &handle), 0);
  std::size_t count;
  // A full disk has no DOS number here and comes back as kErrNoNumber; the saved errno is then the
  // way to learn the cause.
  EXPECT_EQ(file_write(handle, 3, "abc", &count), kErrNoNumber);
  file_services_set_write_hook(nullptr);
  EXPECT_EQ(file_take_errno(), ENOSPC);
  file_close(handle);
}

TEST(FileNames, OneFileWhateverTheCase) {
  TempDir dir;
  int handle;
  ASSERT_EQ(file_create("Area.Dat", 0, &handle), 0);
  std::size_t count;
  file_write(handle, 3, "abc", &count);
  file_close(handle);
  for (const char* spelling : {"area.dat", "AREA.DAT", "Area.dat"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(file_exists(spelling), 1);
    ASSERT_EQ(file_open(spelling, 0, &handle), 0);
    file_close(handle);
  }
  // Creating under another case empties and reuses the one entry.
  ASSERT_EQ(file_create("AREA.DAT", 0, &handle), 0);
  file_close(handle);
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
  // One entry under the first spelling shows that the second create neither added "AREA.DAT"
  // beside it nor renamed it.
  EXPECT_EQ(names, std::vector<std::string>{"Area.Dat"});
  EXPECT_TRUE(read_bytes("Area.Dat").empty());
}

TEST(FileNames, BackslashSeparatesDirectoriesInAnyCase) {
  TempDir dir;
  std::filesystem::create_directories("Mail/NetMail");
  write_bytes("Mail/NetMail/12.MSG", {1, 2});
  EXPECT_EQ(file_exists("mail\\netmail\\12.msg"), 1);
  // The drive prefix is dropped, so the rest is looked up from the current directory like the name
  // without it.
  EXPECT_EQ(file_exists("C:mail\\netmail\\12.msg"), 1);
  // Mixes the forward slashes of the real directory with backslashes, so both have to work as
  // separators within one name.
  std::string absolute = dir.path() + "\\MAIL\\netmail\\12.msg";
  EXPECT_EQ(file_exists(absolute.c_str()), 1);
  EXPECT_EQ(file_delete("MAIL\\NETMAIL\\12.msg"), 0);
  EXPECT_FALSE(std::filesystem::exists("Mail/NetMail/12.MSG"));
}

TEST(FileExists, DirectoriesDoNotCountHiddenFilesDo) {
  TempDir dir;
  std::filesystem::create_directory("netmail");
  write_bytes(".hidden", {1});
  EXPECT_EQ(file_exists("netmail"), 0);
  EXPECT_EQ(file_exists(".hidden"), 1);
  EXPECT_EQ(file_exists("nothing"), 0);
}

TEST(FindFirst, WildcardsMatchWithoutRegardToCaseAndMaskFiltersSpecials) {
  TempDir dir;
  for (const char* name : {"5.msg", "7.Msg", "12.MSG", "notes.txt", ".3.msg"}) write_bytes(name, {1});
  std::filesystem::create_directory("9.msg");
  mkfifo("11.msg", 0600);
  SearchRecord record;
  std::vector<std::string> found;
  // The search keeps its place in the record, so find_next must be given the same record that
  // find_first filled.
  for (int result = find_first("*.MSG", 0, &record); result == 0; result = find_next(&record)) {
    found.push_back(record.full_name);
  }
  // Names come in byte order, not by number, which puts 12 before 5. With a mask of 0 the dot
  // file, the directory and the FIFO are left out.
  EXPECT_EQ(found, (std::vector<std::string>{"12.MSG", "5.msg", "7.Msg"}));
  EXPECT_EQ(find_next(&record), kErrNoMoreFiles);

  found.clear();
  // The mask adds kinds of entries to the ordinary files and does not narrow the search to them,
  // so plain files are still found.
  for (int result = find_first("*.msg", kAttrHidden | kAttrSystem | kAttrDirectory, &record); result == 0;
       result = find_next(&record)) {
    found.push_back(record.full_name + ":" + std::to_string(record.attributes));
  }
  // Attributes are sums of bits: the dot file has 32 for an ordinary file plus 2 for hidden,
  // making 34. The FIFO counts as a system entry with 4 and the directory has 16.
  EXPECT_EQ(found, (std::vector<std::string>{".3.msg:34", "11.msg:4", "12.MSG:32", "5.msg:32", "7.Msg:32",
                                             "9.msg:16"}));
  // A question mark stands for one character here, so "12.MSG" is passed over and "5.msg" comes
  // first.
  EXPECT_EQ(find_first("?.MSG", 0, &record), 0);
  EXPECT_STREQ(record.name, "5.msg");
  EXPECT_EQ(record.size, 1u);
  // A missing directory is told apart from a directory in which nothing matches.
  EXPECT_EQ(find_first("nodir\\*.*", 0, &record), kErrPathNotFound);
  EXPECT_EQ(find_first("*.zzz", 0, &record), kErrNoMoreFiles);
}

TEST(FileRename, RefusesAnExistingTargetInAnyCase) {
  TempDir dir;
  write_bytes("a.dat", {1});
  write_bytes("B.DAT", {2});
  // On a case-sensitive file system "b.dat" does not exist, and a plain rename would put it beside
  // "B.DAT". The target must therefore be looked up without regard to case first.
  EXPECT_EQ(file_rename("a.dat", "b.dat"), kErrAccessDenied);
  EXPECT_EQ(file_rename("missing", "c.dat"), kErrFileNotFound);
  EXPECT_EQ(file_rename("A.DAT", "c.dat"), 0);
  EXPECT_EQ(read_bytes("c.dat"), std::vector<std::uint8_t>{1});
}

TEST(FileCreateNew, NeverReplacesAnExistingEntry) {
  TempDir dir;
  write_bytes("5.MSG", {9});
  int handle;
  // The existing entry differs only in case, so an exclusive create on the exact name alone would
  // not notice it.
  EXPECT_EQ(file_create_new("5.msg", &handle), kErrAccessDenied);
  EXPECT_EQ(handle, kInvalidHandle);
  EXPECT_EQ(read_bytes("5.MSG"), std::vector<std::uint8_t>{9});
  ASSERT_EQ(file_create_new("6.msg", &handle), 0);
  file_close(handle);
  EXPECT_TRUE(std::filesystem::exists("6.msg"));
}

TEST(MakeDirectory, OnlyTheLastComponentIsMade) {
  TempDir dir;
  EXPECT_EQ(make_directory("a\\b"), kErrPathNotFound);
  EXPECT_EQ(make_directory("a"), 0);
  // The parent is found as "a" although it is written "A", so no second directory appears.
  EXPECT_EQ(make_directory("A\\b"), 0);
  EXPECT_TRUE(std::filesystem::is_directory("a/b"));
  EXPECT_EQ(make_directory("a"), kErrAccessDenied);
}

// Chooses by the first byte, which records_of sets to the record's number. The record must not be
// empty.
bool keep_second(std::span<const std::uint8_t> record) { return record[0] == 2; }

// A process id that no process has any more: a child that has ended.
pid_t id_of_an_ended_process() {
  pid_t child = fork();
  // _exit skips the exit handlers and output buffers copied from the test program, which would
  // otherwise run or be printed twice.
  if (child == 0) _exit(0);
  int status = 0;
  // Until it is waited for, an ended child still occupies its process id and would look as if it
  // existed.
  waitpid(child, &status, 0);
  return child;
}

// Builds the name a rewrite in process owner would use, such as "-tmp4242-0.!!!" for 4242 and 0.
// The process id in the name is what lets a later rewrite tell a leftover from a scratch file
// still in use.
std::string scratch_name_of(pid_t owner, int number) {
  return kRewriteScratchPrefix + std::to_string(owner) + "-" + std::to_string(number) + kRewriteScratchSuffix;
}

TEST(RewriteFiltered, KeepsChosenRecordsInOrderAndLeavesNoScratch) {
  TempDir dir;
  write_bytes("Area.dat", records_of(3, 62));
  ASSERT_EQ(rewrite_filtered("area.dat", 62, keep_second), 0);
  EXPECT_EQ(read_bytes("Area.dat"), records_of(1, 62, 2));
  // The file keeps its on-disk spelling and is the only entry.
  EXPECT_EQ(file_names(), std::vector<std::string>{"Area.dat"});
}

TEST(RewriteFiltered, DropsAPartialRecord) {
  TempDir dir;
  auto bytes = records_of(2, 62);
  bytes.push_back(0x55);  // 125 bytes: two areas and one stray byte
  write_bytes("area.dat", bytes);
  // Even a filter that keeps everything loses the stray byte, because only whole records are
  // copied: 125 bytes hold two of 62.
  ASSERT_EQ(rewrite_filtered("area.dat", 62, [](auto) { return true; }), 0);
  EXPECT_EQ(read_bytes("area.dat"), records_of(2, 62));
}

TEST(RewriteFiltered, DeletesOnlyLeftoversOfProcessesThatEnded) {
  TempDir dir;
  write_bytes("area.dat", records_of(2, 62));
  const std::string ended = scratch_name_of(id_of_an_ended_process(), 0);
  const std::string running = scratch_name_of(getppid(), 3);  // the process that started the test
  for (const std::string& name :
       {ended, running, std::string("-TMP.!!!"), std::string("-tmp.!!!"), std::string("-tmpx-1.!!!")})
    write_bytes(name, {1, 2, 3});
  // Any rewrite in the folder does the clearing up, whichever file the leftover belonged to.
  ASSERT_EQ(rewrite_filtered("area.dat", 62, keep_second), 0);
  // flim's scratch file and names of other forms are not the rewrite's.
  std::vector<std::string> expected = {"-TMP.!!!", "-tmp.!!!", "-tmpx-1.!!!", running, "area.dat"};
  // The lists are compared position by position, so this one is put into the byte order in which
  // file_names gives its names.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(file_names(), expected);
  EXPECT_EQ(read_bytes(running), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(RewriteFiltered, ScratchNamesAreRecognised) {
  // A scratch name needs the lower-case prefix, a process id, a dash, a number and the suffix,
  // with nothing missing or added. The last case has eleven digits, more than a 32-bit process id
  // can hold. A name wrongly recognised here could get another program's file deleted.
  struct Case {
    const char* name;
    bool is_scratch;
  } cases[] = {{"-tmp4242-0.!!!", true},  {"-tmp1-17.!!!", true},
               {"-tmp.!!!", false},       {"-TMP.!!!", false},
               {"-tmp4242.!!!", false},   {"-tmp-1.!!!", false},
               {"-tmp1-.!!!", false},     {"-tmp1-2-3.!!!", false},
               {"-TMP4242-0.!!!", false}, {"-tmp12345678901-0.!!!", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_rewrite_scratch_name(c.name), c.is_scratch);
  }
}

// flim works in the same folder with its own scratch file "-TMP.!!!": it
// deletes a leftover one and creates it again. Doing that in the middle of a
// rewrite must neither stop the rewrite nor put flim's file in place.
TEST(RewriteFiltered, FlimScratchFileMadeMeanwhileIsNotTaken) {
  TempDir dir;
  write_bytes("systems.dat", records_of(3, 1022));
  bool flim_ran = false;
  int result = rewrite_filtered("systems.dat", 1022, [&flim_ran](std::span<const std::uint8_t> record) {
    // The filter is called while the rewrite is under way, which makes it a handy place to act as
    // the other program. The flag limits this to the first record.
    if (!flim_ran) {
      flim_ran = true;
      static_cast<void>(file_delete("-TMP.!!!"));
      write_bytes("-TMP.!!!", {'l', 'i', 's', 't'});
    }
    return record[0] != 1;
  });
  EXPECT_EQ(result, 0);
  std::vector<std::uint8_t> expected = records_of(2, 1022, 2);
  EXPECT_EQ(read_bytes("systems.dat"), expected);
  EXPECT_EQ(read_bytes("-TMP.!!!"), (std::vector<std::uint8_t>{'l', 'i', 's', 't'}));
  EXPECT_EQ(file_names(), (std::vector<std::string>{"-TMP.!!!", "systems.dat"}));
}

TEST(RewriteFiltered, MissingFileIsReported) {
  TempDir dir;
  EXPECT_EQ(rewrite_filtered("systems.dat", 1022, keep_second), kErrFileNotFound);
  // The rewrite must find the source before it leaves a scratch file behind, so a failed call
  // leaves the directory empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A read-only record file is protected: renaming over it would replace it.
TEST(RewriteFiltered, AReadOnlyRecordFileIsNotReplaced) {
  TempDir dir;
  const auto original = records_of(3, 62);
  write_bytes("area.dat", original);
  ASSERT_EQ(chmod("area.dat", 0444), 0);
  // Root passes permission checks whatever the mode says, so the refusal can only be seen from an
  // unprivileged process. A rename needs write permission on the directory and not on the file, so
  // the rewrite has to check the file itself.
  EXPECT_TRUE(run_unprivileged([] {
    PreparedRewrite prepared;
    return rewrite_filtered("area.dat", 62, keep_second) == kErrAccessDenied &&
           rewrite_prepare(
               "area.dat", 62, [](auto) { return true; }, &prepared) == kErrAccessDenied &&
           prepared.scratch_path.empty();
  }));
  EXPECT_EQ(read_bytes("area.dat"), original);
  EXPECT_EQ(file_names(), std::vector<std::string>{"area.dat"});
}

TEST(RewriteFiltered, PreparedRewriteChangesRecordsAndCanBeDiscarded) {
  TempDir dir;
  write_bytes("area.dat", records_of(3, 62));
  // The callback may edit the record before it decides, and the edited bytes are what gets
  // written. First bytes 1, 2 and 3 become 2, 4 and 6, and the record that now starts with 4 is
  // dropped.
  auto double_the_first_byte = [](std::span<std::uint8_t> record) {
    record[0] = static_cast<std::uint8_t>(record[0] * 2);
    return record[0] != 4;
  };
  PreparedRewrite prepared;
  ASSERT_EQ(rewrite_prepare("area.dat", 62, double_the_first_byte, &prepared), 0);
  EXPECT_EQ(read_bytes("area.dat"), records_of(3, 62));  // untouched until the commit
  EXPECT_TRUE(is_rewrite_scratch_name(std::filesystem::path(prepared.scratch_path).filename()));
  // Discarding removes the scratch file and leaves the structure ready to be prepared again, as
  // happens next.
  rewrite_discard(&prepared);
  EXPECT_EQ(file_names(), std::vector<std::string>{"area.dat"});

  ASSERT_EQ(rewrite_prepare("area.dat", 62, double_the_first_byte, &prepared), 0);
  ASSERT_EQ(rewrite_commit(&prepared), 0);
  std::vector<std::uint8_t> expected = records_of(1, 62, 1);  // records 1 and 3, first bytes doubled
  expected.insert(expected.end(), 62, 3);
  expected[0] = 2;
  expected[62] = 6;
  EXPECT_EQ(read_bytes("area.dat"), expected);
  EXPECT_EQ(file_names(), std::vector<std::string>{"area.dat"});
  // The first commit used up the prepared state, so a repeated one is refused and cannot rename
  // anything a second time.
  EXPECT_EQ(rewrite_commit(&prepared), kErrArgumentRefused);  // nothing prepared any more
}

TEST(RewriteFiltered, AFailedRenameLeavesTheOriginalUntouched) {
  TempDir dir;
  const auto original = records_of(3, 62);
  write_bytes("area.dat", original);
  // By now the new contents are complete in the scratch file, so this tests the last step: it must
  // fail without harming the original and still clear up.
  file_services_set_rename_hook([](int) { return EIO; });
  EXPECT_EQ(rewrite_filtered("area.dat", 62, keep_second), kErrNoNumber);
  file_services_set_rename_hook(nullptr);
  EXPECT_EQ(read_bytes("area.dat"), original);
  EXPECT_EQ(file_names(), std::vector<std::string>{"area.dat"});
}

// Fails the n-th write of the rewrite, for every n the rewrite makes: the record
// file must come out byte-identical and no scratch file may stay behind.
TEST(RewriteFiltered, AFailedWriteAtAnyPointLeavesTheOriginalUntouched) {
  TempDir dir;
  const auto original = records_of(6, 1022);
  auto drop_third = [] {
    return rewrite_filtered("systems.dat", 1022, [](auto record) { return record[0] != 3; });
  };
  write_bytes("systems.dat", original);
  // A first run without failures finds out how many writes there are, so the loop adapts if the
  // buffering changes. It really does rewrite the file, which is why the original is put back on
  // every pass.
  const int writes = writes_made_by([&] { ASSERT_EQ(drop_third(), 0); });
  // With no writes counted the loop below would be skipped and the test would pass without
  // checking anything.
  ASSERT_GE(writes, 1);
  for (int failing_write = 0; failing_write < writes; ++failing_write) {
    SCOPED_TRACE(failing_write);
    write_bytes("systems.dat", original);
    file_services_set_write_hook([failing_write](int index) { return index == failing_write ? ENOSPC : 0; });
    int result = drop_third();
    file_services_set_write_hook(nullptr);
    EXPECT_EQ(result, kErrNoNumber);
    EXPECT_EQ(read_bytes("systems.dat"), original);
    EXPECT_EQ(file_names(), std::vector<std::string>{"systems.dat"});
  }
}

// Kills a child process in the middle of the rewrite, at every write and at
// its rename: the record file is always either the whole old file or the
// whole new one, and the next rewrite deletes the killed one's scratch file.
TEST(RewriteFiltered, AKillAtAnyPointLosesAndDuplicatesNothing) {
  TempDir dir;
  const auto original = records_of(5, 1022);
  // Records 1, 3, 4 and 5 remain, 4 * 1022 = 4088 bytes.
  std::vector<std::uint8_t> expected;
  for (int i = 1; i <= 5; ++i) {
    if (i != 2) expected.insert(expected.end(), 1022, static_cast<std::uint8_t>(i));
  }
  auto drop_second = [] {
    return rewrite_filtered("systems.dat", 1022, [](auto record) { return record[0] != 2; });
  };
  write_bytes("systems.dat", original);
  const int writes = writes_made_by([&] { ASSERT_EQ(drop_second(), 0); });
  // Write indexes run from 0 to writes - 1, so when kill_at equals writes no write matches and the
  // child gets as far as its rename.
  for (int kill_at = 0; kill_at <= writes; ++kill_at) {  // every write, then the rename
    SCOPED_TRACE(kill_at);
    write_bytes("systems.dat", original);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Set after the fork, the hooks exist only in the child; the parent's rewrite further down
      // runs without them.
      file_services_set_write_hook([kill_at](int index) {
        if (index == kill_at) _exit(0);
        return 0;
      });
      file_services_set_rename_hook([kill_at, writes](int) {
        if (kill_at == writes) _exit(0);
        return 0;
      });
      drop_second();
      // Reached only if the rewrite finished without being killed; status 1 then fails the check
      // in the parent.
      _exit(1);
    }
    int status = 0;
    // Besides giving the status, this frees the child's process id, so the next rewrite sees the
    // owner of the scratch file as ended.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child was not ended at that point";
    // The hooks act before their operation, so even the kill at the rename leaves the old file
    // under the name.
    EXPECT_EQ(read_bytes("systems.dat"), original);
    EXPECT_EQ(file_names().size(), 2u) << "the killed rewrite's scratch file stays until the next rewrite";
    // A single call has to do both jobs: finish the rewrite from the untouched original and delete
    // what the killed child left.
    ASSERT_EQ(drop_second(), 0);
    EXPECT_EQ(read_bytes("systems.dat"), expected);
    EXPECT_EQ(file_names(), std::vector<std::string>{"systems.dat"});
  }
}

}  // namespace
