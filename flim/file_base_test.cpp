/*
 * Runs the adding side of the file base against small binary files and compares the results byte
 * for byte. The fixture writes a BBS directory whose index is empty and whose files.bbs holds one
 * record; a test loads a board, adds files one at a time, closes the base and reads the files
 * back. Expected images are built from literal offsets, not with the encoder the base uses, so a
 * layout mistake cannot cancel itself out. Failure tests catch the exit status and check the
 * console message, and most also check that files stayed as they were.
 */
#include "flim/file_base.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <fstream>

#include "data/file_services.h"
#include "flim/console.h"
#include "flim/index_check.h"
#include "flim/index_engine.h"
#include "flim/program_exit.h"
#include "tests/support/flim_test_support.h"

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;

// A files.bbs record written down byte by byte, as the BBS lays it out.
Bytes record_bytes(std::uint8_t present, std::int16_t area, std::uint32_t previous, std::uint32_t next,
                   const std::string& name, const std::string& description, std::uint16_t area_value,
                   std::uint32_t size, std::uint16_t fat_date, std::uint16_t fat_time) {
  // Lengths are not checked here: the name has the 13 bytes from 12 to 24 and the description
  // starts at 25, so a name of 13 or more characters would lose its closing zero or be partly
  // overwritten by the description.
  Bytes record(186, 0);
  record[0] = present;
  put_u16_at(&record, 2, static_cast<std::uint16_t>(area));
  put_u32_at(&record, 4, previous);
  put_u32_at(&record, 8, next);
  std::memcpy(record.data() + 12, name.data(), name.size());
  std::memcpy(record.data() + 25, description.data(), description.size());
  // Both dates are stored as year, month and day in two bytes each. Whole-record comparisons with
  // added files match only when the run takes this same day as today.
  for (std::size_t date_at : {116u, 122u}) {
    put_u16_at(&record, date_at, 2026);
    put_u16_at(&record, date_at + 2, 12);
    put_u16_at(&record, date_at + 4, 30);
  }
  put_u16_at(&record, 130, area_value);
  put_u32_at(&record, 132, size);
  put_u16_at(&record, 182, fat_date);
  put_u16_at(&record, 184, fat_time);
  return record;
}

FileRecord listed(const std::string& name, const std::string& description) {
  FileRecord record;
  // Neither copy brings a terminating zero; the bytes behind the text must already be zero in a
  // new FileRecord, as complete_file_record expects.
  std::memcpy(record.name.data(), name.c_str(), name.size());
  std::memcpy(record.description.data(), description.c_str(), description.size());
  return record;
}

// The area numbers are chosen for their state: area 3 has a board record but no chain, area 5 has
// a chain but no board record, and area 40 has neither. The record at offset 0 makes the first
// added one land at 186, so a real offset cannot be confused with a zero link.
class FileBase : public FlimDirectoryTest {
 protected:
  // BBS directory "bbs" with a board record for area 3 (files in "cd\") and
  // a files.bbs that holds one record of area 5.
  void SetUp() override {
    FlimDirectoryTest::SetUp();
    ASSERT_EQ(mkdir("bbs", 0755), 0);
    ASSERT_EQ(mkdir("cd", 0755), 0);
    // Board records are 204 bytes and area numbers start at 1, so area 3 begins at 2 * 204 = 408.
    // The file ends at 612, which puts areas 5 and 40 past its end.
    Bytes boards(3 * 204, 0);
    const char directory[] = "cd\\";
    std::memcpy(boards.data() + 2 * 204 + 24, directory, sizeof directory);
    put_u16_at(&boards, 2 * 204 + 198, 0x1234);
    write_bytes("bbs/filboard.bbs", boards);
    // At offset 0, a previous link of 0 means the record names itself as the last of its chain,
    // and the next link of 0 confirms it.
    other_area_record_ = record_bytes(1, 5, 0, 0, "OTHER.ZIP", "", 0, 10, 0, 0);
    write_bytes("bbs/files.bbs", other_area_record_);
    write_bytes("bbs/areas.idx", area_entry_bytes(5, 0));
    write_bytes("bbs/files.idx", make_index_header(make_index_page(0, kNone, {}), kNone, 1));
    file_base_set_directory("bbs");
  }

  // A file of the CD with a known size and modification time (local time).
  void make_listed_file(const std::string& name, std::size_t size) {
    // The temporary stream is closed at the end of this statement, so the contents are on disk
    // before the time is set and no late write can move it.
    std::ofstream("cd/" + name) << std::string(size, 'x');
    std::tm local{};
    local.tm_year = 2025 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 8;
    // A negative value lets mktime work out whether daylight saving applies, so the local hour
    // stays 5 in whatever time zone the test runs.
    local.tm_isdst = -1;
    timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, ("cd/" + name).c_str(), times, 0), 0);
  }

  // A plain function pointer is taken, so the lambdas passed in cannot capture and have to spell
  // out their area and name. The result is -1 when the action returns normally; exceptions other
  // than ProgramExit pass through.
  static int status_of(void (*action)()) {
    try {
      action();
    } catch (const ProgramExit& exit) {
      return exit.status;
    }
    return -1;
  }

  static constexpr std::uint16_t kFatDate = (2025 - 1980) << 9 | 3 << 5 | 4;
  // FAT time counts seconds in steps of two, so the 8 seconds set by make_listed_file appear here
  // as 4.
  static constexpr std::uint16_t kFatTime = 5 << 11 | 6 << 5 | 4;
  Bytes other_area_record_;
};

TEST_F(FileBase, FirstFileOfAnAreaIsRegisteredAndPointsToItself) {
  make_listed_file("GAME.ZIP", 1234);
  load_file_board(3);
  add_file_to_area(3, listed("GAME.ZIP", "A game"));
  file_base_close();
  // The new area's entry is appended behind that of area 5 and holds the offset of its first
  // record, 186.
  EXPECT_EQ(read_bytes("bbs/areas.idx"), joined({area_entry_bytes(5, 0), area_entry_bytes(3, 186)}));
  EXPECT_EQ(read_bytes("bbs/files.bbs"),
            joined({other_area_record_,
                    record_bytes(1, 3, 186, 0, "GAME.ZIP", "A game", 0x1234, 1234, kFatDate, kFatTime)}));
  EXPECT_EQ(read_bytes("bbs/files.idx"),
            make_index_header(make_index_page(0, kNone, {{kNone, 186, "GAME.ZIP"}}), kNone, 1));
}

TEST_F(FileBase, ThreeFilesOfOneAreaFormADoublyLinkedChain) {
  load_file_board(3);
  // None of these files exists in the area's directory, so the expected records have present flag
  // 0 and zero size, date and time.
  for (const char* name : {"ONE.ZIP", "TWO.ZIP", "THREE.ZIP"}) add_file_to_area(3, listed(name, ""));
  file_base_close();
  // R1 at 186, R2 at 372, R3 at 558; R1's previous link names the last record.
  EXPECT_EQ(read_bytes("bbs/files.bbs"),
            joined({other_area_record_, record_bytes(0, 3, 558, 372, "ONE.ZIP", "", 0x1234, 0, 0, 0),
                    record_bytes(0, 3, 186, 558, "TWO.ZIP", "", 0x1234, 0, 0, 0),
                    record_bytes(0, 3, 372, 0, "THREE.ZIP", "", 0x1234, 0, 0, 0)}));
  EXPECT_EQ(read_bytes("bbs/areas.idx"), joined({area_entry_bytes(5, 0), area_entry_bytes(3, 186)}));
  IndexCheckResult check = index_check_file("bbs\\files.idx");
  ASSERT_TRUE(check.problems.empty());
  ASSERT_EQ(check.entries.size(), 3u);
  EXPECT_EQ(check.entries[0].key, "ONE.ZIP");
  EXPECT_EQ(check.entries[0].record_reference, 186u);
}

TEST_F(FileBase, AreaWithoutBoardRecordLooksInTheCurrentDirectoryAndStoresAreaValueZero) {
  std::ofstream("HERE.TXT") << "12345";
  // Area 40 lies past the end of filboard.bbs, so the board is all zero: its empty directory leads
  // to the current one and its area value is 0.
  load_file_board(40);
  add_file_to_area(40, listed("here.txt", "found by case"));
  file_base_close();
  Bytes files = read_bytes("bbs/files.bbs");
  ASSERT_EQ(files.size(), 372u);
  EXPECT_EQ(files[186], 1);                 // present
  EXPECT_EQ(u16_at(files, 186 + 130), 0);   // area value
  EXPECT_EQ(u32_at(files, 186 + 132), 5u);  // size of HERE.TXT
}

TEST_F(FileBase, NameTheIndexHoldsKeepsTheRecordButAddsNoKey) {
  load_file_board(3);
  add_file_to_area(3, listed("SAME.ZIP", ""));
  Bytes index_before = read_bytes("bbs/files.idx");
  // The name differs only in case, which the index treats as the same key. The record is still
  // appended, giving three with the fixture's own, while the index must not change by a byte.
  add_file_to_area(3, listed("same.zip", ""));
  file_base_close();
  EXPECT_EQ(read_bytes("bbs/files.bbs").size(), 3 * 186u);
  EXPECT_EQ(read_bytes("bbs/files.idx"), index_before);
}

TEST_F(FileBase, LaterFilesAppendAtTheKnownTailWithoutWalkingAgain) {
  load_file_board(5);
  for (int i = 0; i < 4; ++i) add_file_to_area(5, listed("F" + std::to_string(i) + ".ZIP", ""));
  file_base_close();
  Bytes with_shortcut = read_bytes("bbs/files.bbs");
  EXPECT_EQ(file_base_records_walked(), 0u);  // the first record names the last: no walk

  // The same run with the tail forgotten before every file walks every time
  // and must give the same bytes.
  write_bytes("bbs/files.bbs", other_area_record_);
  // Only files.bbs and files.idx are put back. areas.idx already lists area 5 at offset 0, and
  // adding to a registered area leaves its entry alone.
  write_bytes("bbs/files.idx", make_index_header(make_index_page(0, kNone, {}), kNone, 1));
  for (int i = 0; i < 4; ++i) {
    add_file_to_area(5, listed("F" + std::to_string(i) + ".ZIP", ""));
    // Closing drops the run state, so each file has to find the chain's end from what is on disk.
    file_base_close();
  }
  EXPECT_EQ(read_bytes("bbs/files.bbs"), with_shortcut);
}

TEST_F(FileBase, RecordAppendedByAnotherProgramMakesTheRunWalkAgain) {
  load_file_board(5);
  add_file_to_area(5, listed("MINE.ZIP", ""));  // at 186, linked after the record at 0
  // Another program appends a record of area 5 at 372 and links it.
  Bytes files = read_bytes("bbs/files.bbs");
  // The other program's two links: the old last record at 186 leads to 372, and the first record
  // names 372 as the last. Missing this change would link the next file behind 186 and cut their
  // record out of the chain.
  put_u32_at(&files, 186 + 8, 372);
  put_u32_at(&files, 4, 372);
  Bytes theirs = record_bytes(1, 5, 186, 0, "THEIRS.ZIP", "", 0, 0, 0, 0);
  files.insert(files.end(), theirs.begin(), theirs.end());
  write_bytes("bbs/files.bbs", files);
  add_file_to_area(5, listed("NEXT.ZIP", ""));
  file_base_close();
  Bytes after = read_bytes("bbs/files.bbs");
  ASSERT_EQ(after.size(), 4 * 186u);
  EXPECT_EQ(u32_at(after, 372 + 8), 558u);  // their record got our next link
  EXPECT_EQ(u32_at(after, 558 + 4), 372u);
  EXPECT_EQ(u32_at(after, 4), 558u);  // the first record names the new last
}

TEST_F(FileBase, BrokenChainsEndTheRunWithTheDllErrorAndChangeNothing) {
  struct Case {
    const char* what;
    std::uint32_t next_of_first;  // where the area's only record leads
    std::int16_t stranger_area;   // area number of the record at 186
  } cases[] = {
      {"runs into a record of another area", 186, 7},
      {"leads past the end of files.bbs", 9000, 5},
      {"leads to the end of files.bbs", 372, 5},
      {"runs in a circle", 186, 5},
  };
  // In each case the first record names 186 as the last, but the record there has a next link of
  // 186 instead of 0. That rules out the shortcut to the end and forces the walk from the first
  // record, which then meets the damage. The file is 372 bytes long, so a link of 372 points just
  // behind its last record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reset forgets the directory and board too, so both are set again for each case; a new
    // capture keeps the previous case's message out of the comparison.
    file_base_reset();
    file_base_set_directory("bbs");
    console_start_captured(false, 25, 0);
    Bytes files = joined({record_bytes(1, 5, 186, c.next_of_first, "A.ZIP", "", 0, 0, 0, 0),
                          record_bytes(1, c.stranger_area, 0, 186, "B.ZIP", "", 0, 0, 0, 0)});
    write_bytes("bbs/files.bbs", files);
    Bytes index_before = read_bytes("bbs/files.idx");
    load_file_board(5);
    EXPECT_EQ(status_of([] { add_file_to_area(5, listed("NEW.ZIP", "")); }), kExitBrokenChain);
    file_base_close();
    EXPECT_EQ(console_captured(), "DLL Error, Rebuild FILES.BBS!\n");
    EXPECT_EQ(read_bytes("bbs/files.bbs"), files);
    EXPECT_EQ(read_bytes("bbs/areas.idx"), area_entry_bytes(5, 0));
    EXPECT_EQ(read_bytes("bbs/files.idx"), index_before);
  }
}

TEST_F(FileBase, UnusableBbsFilesEndTheRunWithAMessageAndTheirStatus) {
  load_file_board(3);
  std::remove("bbs/files.bbs");
  EXPECT_EQ(status_of([] { add_file_to_area(3, listed("X.ZIP", "")); }), kExitOpenError);
  EXPECT_EQ(console_captured(), "Error opening file bbs/files.bbs\n");

  write_bytes("bbs/files.bbs", {});
  // Here files.bbs is empty as well, so the index is refused for its own contents, and the 700
  // bytes must remain untouched.
  write_bytes("bbs/files.idx", Bytes(700, 0));
  console_start_captured(false, 25, 0);
  EXPECT_EQ(status_of([] { add_file_to_area(3, listed("X.ZIP", "")); }), kExitDamagedIndex);
  EXPECT_EQ(console_captured(), "Damaged index file bbs/files.idx\n");
  EXPECT_EQ(read_bytes("bbs/files.idx"), Bytes(700, 0));

  // An empty files.idx beside records has lost their names: it is no new index.
  const Bytes old_record = file_record_bytes(3, 0, 0, "OLD.ZIP");
  write_bytes("bbs/files.bbs", old_record);
  write_bytes("bbs/areas.idx", area_entry_bytes(3, 0));
  write_bytes("bbs/files.idx", {});
  file_base_close();
  console_start_captured(false, 25, 0);
  EXPECT_EQ(status_of([] { add_file_to_area(3, listed("X.ZIP", "")); }), kExitDamagedIndex);
  EXPECT_EQ(console_captured(), "Damaged index file bbs/files.idx\n");
  EXPECT_NE(console_captured_diagnostics().find("empty beside the records"), std::string::npos);
  EXPECT_EQ(read_bytes("bbs/files.bbs"), old_record);
  EXPECT_TRUE(read_bytes("bbs/files.idx").empty());

  std::remove("bbs/filboard.bbs");
  console_start_captured(false, 25, 0);
  EXPECT_EQ(status_of([] { load_file_board(3); }), kExitOpenError);
  EXPECT_EQ(console_captured(), "Error opening file bbs/filboard.bbs\n");
}

TEST_F(FileBase, FailedWriteEndsTheRunWithStatus253) {
  load_file_board(3);
  file_services_set_write_hook([](int) { return 28; });  // ENOSPC on every write
  EXPECT_EQ(status_of([] { add_file_to_area(3, listed("X.ZIP", "")); }), kExitWriteError);
  // The hook outlives the call it was set for and would make later writes fail too. The EXPECT
  // above does not leave the test on a mismatch, so this line is still reached.
  file_services_set_write_hook(nullptr);
  // The message names files.bbs because appending the records is the first write of a batch.
  EXPECT_EQ(console_captured(), "Error writing file bbs/files.bbs\n");
  EXPECT_NE(console_captured_diagnostics().find("files.bbs: No space left on device"), std::string::npos);
}

TEST_F(FileBase, RecordRoundTripKeepsEveryByte) {
  Bytes bytes(186);
  // Since 7 is odd and there are fewer than 256 bytes, no value occurs twice, so a swapped or
  // dropped byte shows up. Bytes 2 and 3, for example, are 17 and 24, making the area number 17 +
  // 24 * 256 = 6161. Bytes between the named fields are nonzero too and must survive.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  FileRecord record = decode_file_record(std::span<const std::uint8_t, kFileRecordSize>(bytes.data(), 186));
  EXPECT_EQ(record.area_number, static_cast<std::int16_t>(bytes[2] | bytes[3] << 8));
  EXPECT_EQ(record.size, u32_at(bytes, 132));
  EXPECT_EQ(record.file_time, u16_at(bytes, 184));
  Bytes again(186);
  encode_file_record(record, std::span<std::uint8_t, kFileRecordSize>(again.data(), 186));
  EXPECT_EQ(again, bytes);
}

}  // namespace
