/*
 * Exercises the door on files of four-byte records and holds three things against each other: the
 * bytes left on disk, the DoorResult and the journal's lines. Most tests write a file, run one
 * change through door_change or door_update_first, and read both file and journal back. Faults
 * come from hooks in the file services, set inside the change function because the door has
 * finished reading by then, or from a kill at a chosen write. The door's actor, run, clock and
 * sleep belong to the whole process, as the hooks do, so the fixture resets them around each test.
 */
#include "data/record_door.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/file_services.h"
#include "data/journal.h"
#include "data/records.h"
#include "data/records_lock.h"
#include "tests/support/kill_at_write.h"
#include "tests/support/temp_dir_test.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Small records keep the cases readable: four bytes, the first names it.
constexpr DoorFile kSmall{"small.dat", 4};
// Same record size as kSmall; it serves as the file that does not exist yet and as the second file
// of a two-file change.
constexpr DoorFile kOther{"other.dat", 4};

// One record of four equal bytes for each value: {1, 2} gives 1 1 1 1 2 2 2 2, so record n starts
// at offset 4 * n.
Bytes records(std::initializer_list<int> values) {
  Bytes bytes;
  for (int value : values) bytes.insert(bytes.end(), 4, static_cast<std::uint8_t>(value));
  return bytes;
}

// The parentheses matter: they mean four bytes of this value, where braces would make a vector of
// the two bytes 4 and value.
Bytes record(int value) { return Bytes(4, static_cast<std::uint8_t>(value)); }

// A journal that cannot be read fails the test here but does not end it. The kill test also calls
// this when no line was written, and counts on getting an empty list without a failure.
std::vector<JournalEntry> journal() {
  FileError failure;
  std::vector<JournalEntry> entries = journal_read(&failure);
  EXPECT_FALSE(failure) << file_error_text(failure);
  return entries;
}

// The journal's lines for one file played over its old content, one after
// the other: what the door wrote must come out.
Bytes replay(Bytes content, std::size_t record_size, const std::vector<JournalEntry>& entries,
             const std::string& file) {
  std::vector<Bytes> list;
  // Bytes after the last whole record are left out, as the door leaves them out of the records it
  // shows: 9 bytes give records at 0 and 4, and the loop stops because 8 + 4 is past the end.
  for (std::size_t offset = 0; offset + record_size <= content.size(); offset += record_size)
    list.emplace_back(content.begin() + static_cast<std::ptrdiff_t>(offset),
                      content.begin() + static_cast<std::ptrdiff_t>(offset + record_size));
  for (const JournalEntry& entry : entries) {
    if (entry.file != file) continue;
    const auto at = static_cast<std::ptrdiff_t>(entry.index);
    // Which sides a line has tells its kind: both for a record changed in place, only before for a
    // removal, only after for an addition. The index counts in the list as the earlier lines left
    // it, so lines must be applied in journal order.
    if (entry.before && entry.after) {
      EXPECT_EQ(list.at(entry.index), *entry.before);
      list[entry.index] = *entry.after;
    } else if (entry.before) {
      // Comparing the old bytes as well catches a wrong index that would otherwise remove some
      // other record; at() throws when the index is past the end.
      EXPECT_EQ(list.at(entry.index), *entry.before);
      list.erase(list.begin() + at);
    } else {
      // An index equal to the size is valid and adds the record at the end.
      EXPECT_LE(entry.index, list.size());
      list.insert(list.begin() + at, *entry.after);
    }
  }
  Bytes result;
  for (const Bytes& one : list) result.insert(result.end(), one.begin(), one.end());
  return result;
}

class Door : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The reset has to come before the clock is set, since it forgets the clock too.
    door_reset();
    door_set_clock([]() -> std::int64_t { return 1700000000; });
  }
  void TearDown() override {
    // Cleared here as well as in the tests, because a failed ASSERT leaves a test before its own
    // clearing lines.
    file_services_set_write_hook(nullptr);
    file_services_set_read_hook(nullptr);
    file_services_set_flush_hook(nullptr);
    file_services_set_close_hook(nullptr);
    door_reset();
    TempDirTest::TearDown();
  }
};

TEST_F(Door, AChangeOfOneRecordIsWrittenInPlaceAndJournalled) {
  write_bytes("small.dat", records({1, 2, 3}));
  // A second name for the same file. If small.dat were replaced by a new file, this name would
  // still show the old bytes.
  ASSERT_EQ(link("small.dat", "small.link"), 0);
  door_set_actor("robot", "12");
  bool found = false;
  const DoorResult result = door_update_first(
      kSmall, [](std::span<const std::uint8_t> bytes) { return bytes[0] == 2; },
      [](std::span<std::uint8_t> bytes) {
        bytes[1] = 9;
        return DoorVerdict::kWrite;
      },
      &found);
  EXPECT_TRUE(found);
  ASSERT_TRUE(result.written()) << file_error_text(result.failure);
  Bytes expected = records({1, 2, 3});
  // Record 1 starts at offset 4, so its second byte is at offset 5.
  expected[5] = 9;
  EXPECT_EQ(read_bytes("small.link"), expected) << "the same file, so its links stay";
  const std::vector<JournalEntry> entries = journal();
  ASSERT_EQ(entries.size(), 1u);
  // With no journal yet the last change is 0, so the first line gets number 1, and the run takes
  // that same number.
  EXPECT_EQ(entries[0].change, 1u);
  EXPECT_EQ(entries[0].run, 1u);
  EXPECT_EQ(entries[0].program, "robot");
  EXPECT_EQ(entries[0].detail, "12");
  EXPECT_EQ(entries[0].file, "small.dat");
  EXPECT_EQ(entries[0].index, 1u);
  EXPECT_EQ(entries[0].before, record(2));
  // The line holds the whole record, not just the byte that changed.
  EXPECT_EQ(entries[0].after, (Bytes{2, 9, 2, 2}));
  EXPECT_EQ(entries[0].time, 1700000000);
  EXPECT_EQ(door_run(), 1u);
}

TEST_F(Door, NothingChangedWritesAndJournalsNothing) {
  write_bytes("small.dat", records({1, 2}));
  const DoorResult left = door_change(kSmall, [](std::span<DoorFileState> files) {
    // These edits are made on a copy of the state that is dropped on kLeave, so emptying the list
    // must not touch the file.
    files[0].records.clear();
    return DoorVerdict::kLeave;
  });
  // Here the verdict is to write, but plan_file finds each record equal to what was read and plans
  // no work.
  const DoorResult same = door_change(kSmall, [](std::span<DoorFileState>) { return DoorVerdict::kWrite; });
  EXPECT_TRUE(left.written());
  EXPECT_TRUE(same.written());
  EXPECT_EQ(left.records_changed + same.records_changed, 0);
  EXPECT_EQ(read_bytes("small.dat"), records({1, 2}));
  // An empty list of lines returns before the journal is numbered or opened for appending, so the
  // journal file is not even created.
  EXPECT_FALSE(std::filesystem::exists(kJournalName));
}

// Records added at the end are appended, over a partial record that ends
// the file, and a file that does not exist is created.
TEST_F(Door, AddedRecordsAreAppendedAndANewFileIsCreated) {
  Bytes with_tail = records({1, 2});
  // This ninth byte is the partial record: 9 / 4 gives two whole records, and the append starts at
  // offset 8, right over it.
  with_tail.push_back(0x77);
  write_bytes("small.dat", with_tail);
  auto add = [](int value) {
    return [value](std::span<DoorFileState> files) {
      // No origin marks the record as added; one with an origin would be taken for a record that
      // was read.
      files[0].records.push_back(DoorRecord{record(value), std::nullopt});
      return DoorVerdict::kWrite;
    };
  };
  ASSERT_TRUE(door_change(kSmall, add(3)).written());
  // A missing file goes through the rewrite although its record is added at the end, since there
  // is nothing to append to.
  ASSERT_TRUE(door_change(kOther, add(5)).written());
  EXPECT_EQ(read_bytes("small.dat"), records({1, 2, 3}));
  EXPECT_EQ(read_bytes("other.dat"), records({5}));
  const std::vector<JournalEntry> entries = journal();
  ASSERT_EQ(entries.size(), 2u);
  // The position in the new list, after the two whole old records.
  EXPECT_EQ(entries[0].index, 2u);
  EXPECT_FALSE(entries[0].before);
  EXPECT_FALSE(entries[0].created_file);
  EXPECT_TRUE(entries[1].created_file);
}

// A failed append (a full disk) cuts the file back to its old length,
// partial record and all; nothing is journalled.
TEST_F(Door, AFailedAppendIsCutBackToTheOldLength) {
  Bytes with_tail = records({1, 2});
  with_tail.push_back(0x77);
  struct Case {
    const char* what;
    // Each hook fails only the first call it counts, so the calls that put the file back
    // afterwards go through.
    std::function<void()> fault;
  } cases[] = {
      {"write", [] { file_services_set_write_hook([](int index) { return index == 0 ? ENOSPC : 0; }); }},
      {"flush", [] { file_services_set_flush_hook([](int index) { return index == 0 ? EIO : 0; }); }},
      {"read-back", [] { file_services_set_read_hook([](int index) { return index == 0 ? EIO : 0; }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes("small.dat", with_tail);
    // The door reads the file before the append: the fault is set once
    // that read is done.
    const DoorResult result = door_change(kSmall, [&](std::span<DoorFileState> files) {
      files[0].records.push_back(DoorRecord{record(3), std::nullopt});
      c.fault();
      return DoorVerdict::kWrite;
    });
    file_services_set_write_hook(nullptr);
    file_services_set_flush_hook(nullptr);
    file_services_set_read_hook(nullptr);
    EXPECT_TRUE(result.failure);
    EXPECT_FALSE(result.may_stand);
    EXPECT_EQ(result.failure.file, "small.dat");
    // In the flush and read-back cases the file had grown to 12 bytes; the undo cuts it to 9 and
    // writes 0x77 back at offset 8.
    EXPECT_EQ(read_bytes("small.dat"), with_tail);
    EXPECT_FALSE(std::filesystem::exists(kJournalName));
  }
}

// A record written in place whose flush, read-back or close fails is
// written back as it was.
TEST_F(Door, AFailureAfterAnInPlaceWritePutsTheOldRecordBack) {
  struct Case {
    const char* what;
    std::function<void()> fault;
    FileCall call;
  } cases[] = {
      {"flush", [] { file_services_set_flush_hook([](int index) { return index == 0 ? EIO : 0; }); },
       FileCall::kFlush},
      {"read-back", [] { file_services_set_read_hook([](int index) { return index == 0 ? EIO : 0; }); },
       FileCall::kReadBack},
      {"close", [] { file_services_set_close_hook([](int index) { return index == 0 ? EIO : 0; }); },
       FileCall::kClose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes("small.dat", records({1, 2, 3}));
    const DoorResult result = door_change(kSmall, [&](std::span<DoorFileState> files) {
      // Only the bytes are replaced and the origin stays, so this is one change in place, written
      // over offsets 4 to 7. The change function runs once, because only a failure with ESTALE is
      // tried again.
      files[0].records[1].bytes = record(8);
      c.fault();
      return DoorVerdict::kWrite;
    });
    file_services_set_flush_hook(nullptr);
    file_services_set_read_hook(nullptr);
    file_services_set_close_hook(nullptr);
    EXPECT_EQ(result.failure.call, c.call);
    EXPECT_EQ(result.failure.system_errno, EIO);
    EXPECT_FALSE(result.may_stand);
    // After a failed close the handle is gone, so the door opens the name again and compares
    // device and inode before it writes the old record back.
    EXPECT_EQ(read_bytes("small.dat"), records({1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(kJournalName));
  }
}

TEST_F(Door, WhenEvenTheOldRecordCannotBePutBackTheChangeMayStandAndIsJournalled) {
  write_bytes("small.dat", records({1, 2, 3}));
  const DoorResult result = door_change(kSmall, [](std::span<DoorFileState> files) {
    files[0].records[1].bytes = record(8);
    // The write's flush and the flush of the old record written back.
    file_services_set_flush_hook([](int index) { return index < 2 ? EIO : 0; });
    return DoorVerdict::kWrite;
  });
  file_services_set_flush_hook(nullptr);
  EXPECT_TRUE(result.failure);
  // The old bytes are written back, but without a successful flush put_back reports failure, so
  // the door has to assume that the change may be there.
  EXPECT_TRUE(result.may_stand);
  ASSERT_EQ(journal().size(), 1u);
  EXPECT_EQ(journal()[0].after, record(8));
}

// Removals and insertions anywhere go through the rewrite; the journal's
// lines replayed over the old file give the new one.
TEST_F(Door, TheJournalReplaysEveryKindOfChangeExactly) {
  // The fixed seed gives the same rounds on every run, so a failing round can be repeated.
  std::mt19937 random(20);
  Bytes content = records({1, 2, 3, 4, 5, 6});
  write_bytes("small.dat", content);
  int next_value = 10;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const Bytes old_content = read_bytes("small.dat");
    const DoorResult result = door_change(kSmall, [&](std::span<DoorFileState> files) {
      std::vector<DoorRecord> changed;
      for (DoorRecord& one : files[0].records) {
        // One in five records is removed, one changed, one gets a new record before it, and two in
        // five stay. Kept records stay in their old order, as plan_file refuses origins that do
        // not rise.
        switch (random() % 5) {
          case 0:
            break;  // removed
          case 1:
            one.bytes = record(next_value++);
            changed.push_back(one);
            break;
          case 2:
            changed.push_back(DoorRecord{record(next_value++), std::nullopt});
            changed.push_back(one);
            break;
          default:
            changed.push_back(one);
        }
      }
      if (random() % 2 == 0) changed.push_back(DoorRecord{record(next_value++), std::nullopt});
      files[0].records = changed;
      return DoorVerdict::kWrite;
    });
    ASSERT_TRUE(result.written()) << file_error_text(result.failure);
    std::vector<JournalEntry> round_entries;
    for (const JournalEntry& entry : journal())
      if (entry.change >= result.first_change) round_entries.push_back(entry);
    EXPECT_EQ(replay(old_content, 4, round_entries, "small.dat"), read_bytes("small.dat"));
  }
  std::vector<std::uint64_t> changes;
  for (const JournalEntry& entry : journal()) changes.push_back(entry.change);
  // Each change numbers its lines from the last number plus one, so the numbers run on from 1
  // without a gap over all the rounds.
  for (std::size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i], i + 1);
}

TEST_F(Door, ARunGetsTheNumberOfItsFirstChange) {
  write_bytes("small.dat", records({1}));
  auto bump = [](std::span<DoorFileState> files) {
    files[0].records[0].bytes[0]++;
    return DoorVerdict::kWrite;
  };
  ASSERT_TRUE(door_change(kSmall, bump).written());
  // Sets the run back to 0, so the next change starts run 2, its own number. The third change
  // stays in run 2 although its line is number 3.
  door_reset();  // another program's run
  ASSERT_TRUE(door_change(kSmall, bump).written());
  ASSERT_TRUE(door_change(kSmall, bump).written());
  const std::vector<JournalEntry> entries = journal();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].run, 1u);
  EXPECT_EQ(entries[1].run, 2u);
  EXPECT_EQ(entries[2].run, 2u);
}

TEST_F(Door, DeletingAFileJournalsEveryRecordItHeld) {
  write_bytes("small.dat", records({1, 2}));
  ASSERT_TRUE(door_change(kSmall, [](std::span<DoorFileState> files) {
                // The list must be emptied as well: delete_file with records left is refused as a
                // bad argument.
                files[0].records.clear();
                files[0].delete_file = true;
                return DoorVerdict::kWrite;
              }).written());
  EXPECT_FALSE(std::filesystem::exists("small.dat"));
  const std::vector<JournalEntry> entries = journal();
  ASSERT_EQ(entries.size(), 2u);
  // Removals are journalled last first, so index 1 comes before index 0 and each index still holds
  // on replay. The mark for the deleted file sits on the last line.
  EXPECT_EQ(entries[0].before, record(2));
  EXPECT_EQ(entries[1].before, record(1));
  EXPECT_TRUE(entries[1].deleted_file);
}

// Two files in one change: a failure of the second leaves it as it was, and
// the first, already changed, is journalled.
TEST_F(Door, FilesOfOneChangeAreWrittenInOrder) {
  write_bytes("small.dat", records({1, 2}));
  write_bytes("other.dat", records({3}));
  const DoorFile files[] = {kSmall, kOther};
  const DoorResult result = door_change(files, [](std::span<DoorFileState> states) {
    states[0].records[0].bytes = record(7);
    states[1].records[0].bytes = record(8);
    // Write 0 is the record in small.dat and write 1 the one in other.dat. Later writes succeed,
    // so the old record is put back and the journal line for small.dat can be written.
    file_services_set_write_hook([](int index) { return index == 1 ? ENOSPC : 0; });
    return DoorVerdict::kWrite;
  });
  EXPECT_EQ(result.failure.file, "other.dat");
  EXPECT_EQ(read_bytes("small.dat"), records({7, 2}));
  EXPECT_EQ(read_bytes("other.dat"), records({3}));
  ASSERT_EQ(journal().size(), 1u);
  EXPECT_EQ(journal()[0].file, "small.dat");
}

TEST_F(Door, ALockHeldByAnotherProcessKeepsEveryFileAsItIs) {
  write_bytes("small.dat", records({1}));
  const int other = open(kRecordsLockName, O_RDWR | O_CREAT, 0644);
  ASSERT_GE(other, 0);
  // Zeroing sets l_len to 0, which locks to the end of the file however long it is, and l_pid to
  // 0, which F_OFD_SETLK requires.
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // A lock of this kind belongs to the open file description, not to the process, so it conflicts
  // with a lock taken through another open even in this same process. That lets the test play the
  // other process itself.
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &whole), 0);
  int waits = 0;
  // door_set_sleep takes a plain function pointer, so the lambda cannot capture; it reaches the
  // local count through this static pointer. Returning at once also makes the whole wait instant.
  static int* counted = nullptr;
  counted = &waits;
  door_set_sleep([](int) { ++*counted; });
  const DoorResult result = door_change(kSmall, [](std::span<DoorFileState> files) {
    files[0].records.clear();
    return DoorVerdict::kWrite;
  });
  close(other);
  EXPECT_TRUE(result.busy);
  // There is no failure to report here, so written() has to look at busy as well.
  EXPECT_FALSE(result.written());
  EXPECT_GT(waits, 0);
  EXPECT_EQ(read_bytes("small.dat"), records({1}));
}

// A kill at every write of a journalled change: the file is old with no
// line, or new (with its line, or without when the kill came before the
// journal's write); never a line for a change that is not there.
TEST_F(Door, AKillAtAnyWriteNeverLeavesALineWithoutItsChange) {
  const Bytes original = records({1, 2, 3, 4});
  auto change = [] {
    return door_change(kSmall, [](std::span<DoorFileState> files) {
      // A removal together with a change in place needs the rewrite. The file goes from 1 2 3 4 to
      // 9 3 4, with two lines: record 0 changed, then record 1 removed.
      files[0].records.erase(files[0].records.begin() + 1);
      files[0].records[0].bytes = record(9);
      return DoorVerdict::kWrite;
    });
  };
  write_bytes("small.dat", original);
  // A full run counts the writes, so the loop below can kill at each one, those of the journal
  // included.
  const int writes = writes_made_by([&] { ASSERT_TRUE(change().written()); });
  const Bytes changed = read_bytes("small.dat");
  for (int kill_at = 0; kill_at < writes; ++kill_at) {
    SCOPED_TRACE(kill_at);
    write_bytes("small.dat", original);
    // The full run and the earlier rounds may have left lines, which would be taken for lines of
    // this round.
    std::filesystem::remove(kJournalName);
    ASSERT_TRUE(killed_at_write(kill_at, [&] { static_cast<void>(change()); }));
    const Bytes now = read_bytes("small.dat");
    const bool journalled = !journal().empty();
    EXPECT_TRUE(now == original || now == changed);
    if (journalled) {
      // The file is written before the journal, so a line proves that the change is there. The
      // reverse does not hold: a kill between the two leaves the new file without a line.
      EXPECT_EQ(now, changed);
    }
    EXPECT_EQ(replay(original, 4, journal(), "small.dat"), journalled ? changed : original);
  }
}

// lmx's start: a rewrite in place that a kill left half done is put back,
// and where there is none nothing is touched (not even the lock file made).
TEST_F(Door, RecoveryAtTheStartPutsBackAHalfDoneRewrite) {
  EXPECT_FALSE(door_recover());
  // With no rewrite pending, door_recover returns before it takes the lock, so no lock file
  // appears.
  EXPECT_TRUE(file_names().empty());
  const Bytes original(70 * 1024, 1);
  write_bytes("small.dat", original);
  ASSERT_EQ(link("small.dat", "small.link"), 0);  // written in place, behind a rollback copy
  // The copy takes two writes; the kill comes in the middle of the new content.
  ASSERT_TRUE(killed_at_write(3, [] {
    static_cast<void>(door_change(kSmall, [](std::span<DoorFileState> files) {
      // The removal rules out a write of one record or an append, so the whole file is rewritten.
      // Setting the first byte of each remaining record to 2 makes the new content differ from the
      // old from its very first byte.
      files[0].records.erase(files[0].records.begin());
      for (DoorRecord& record : files[0].records) record.bytes[0] = 2;
      return DoorVerdict::kWrite;
    }));
  }));
  // Without this check the test could pass on a file that was never torn, where recovery had
  // nothing to put back.
  ASSERT_NE(read_bytes("small.dat"), original) << "the kill came after the first piece of the new content";
  // A FileError that tests false means success.
  EXPECT_FALSE(door_recover());
  EXPECT_EQ(read_bytes("small.dat"), original);
  EXPECT_EQ(read_bytes("small.link"), original);
}

}  // namespace
