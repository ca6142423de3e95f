/*
 * Makes changes to data files through the journalled record functions or the door, takes them back
 * by change number, and compares the files byte for byte with what stood there before. Where a
 * file is rewritten directly after the change, the undo must refuse and leave that newer content
 * alone. The number has to be read before the undo runs, since an undo is journalled too and
 * becomes the last change itself. A separate test covers reading and writing the IDs.
 */
#include "data/undo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/config.h"
#include "data/history.h"
#include "data/journal.h"
#include "data/record_changes.h"
#include "tests/support/control_test_support.h"

namespace {

// The door and the configuration keep state outside the fixture; an undo, for one, starts a new
// run and sets the actor "undo". Both are therefore reset before a test, and the door again before
// the base class tears down.
class Undo : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    door_reset();
    config_reset();
  }
  void TearDown() override {
    door_reset();
    TempDirTest::TearDown();
  }
};

// The number of the last change journalled.
std::uint64_t last_change() {
  FileError failure;
  return journal_last_change(&failure);
}

// One number is enough for a change that spans files: the undo widens it to the transaction. If
// change 12 is part 3 of 3, the first is 12 - 2 = 10, and 10 to 12 are taken back.
UndoResult undo_change(std::uint64_t change) { return undo_changes(UndoTarget{false, change}); }

// Each operation, taken back as one change (its whole transaction), gives
// back every file it touched byte for byte: removed records where they
// were, a deleted file made again, a created one removed again.
TEST_F(Undo, EveryKindOfOperationIsTakenBackToTheByte) {
  struct Case {
    const char* operation;
    std::function<void()> change;
    bool with_config = true;
  } cases[] = {
      {"Pack", [] { ASSERT_TRUE(pack_system_records().written()); }},
      {"area Del", [] { ASSERT_TRUE(delete_area_records(3).written()); }},
      {"System Add of a new system",
       [] {
         bool linked = false;
         ASSERT_TRUE(add_system_record(make_system(9, 9, 9), 4, &linked).written());
       }},
      {"configuration save",
       [] {
         // Loads the file written for this row first, so that the save starts from its contents
         // and not from settings left in memory.
         load_config();
         larkmesh_config().point_net = 4321;
         ASSERT_EQ(save_config(), 0);
       }},
      {"a first configuration",
       [] {
         // The row before left its loaded configuration in memory; a first configuration must
         // start without it.
         config_reset();
         larkmesh_config().send_direct = 1;
         ASSERT_EQ(save_config(), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // Systems 1 and 3 list area 3, which is also the number of area A, so deleting that area has
    // something to change in both files.
    write_bytes("systems.dat", encode_systems({make_system(1, 1, 1, {3}), make_system(1, 1, 2),
                                               make_system(1, 1, 3, {3, 4}), make_system(1, 1, 4)}));
    write_bytes("area.dat", encode_areas({make_area("A", "A", 3), make_area("B", "B", 4)}));
    // Removed even when it is written again next, because a row without a configuration must not
    // find the one of the row before.
    std::filesystem::remove("Larkmesh.cfg");
    if (c.with_config) write_bytes("Larkmesh.cfg", Bytes(336, 7));
    // The names are compared as well as the bytes, to catch a created file that the undo leaves
    // behind.
    const std::vector<std::string> names = names_besides_lock_file();
    const Bytes systems = read_bytes("systems.dat");
    const Bytes areas = read_bytes("area.dat");
    const Bytes config = read_bytes("Larkmesh.cfg");
    c.change();
    const std::uint64_t change = last_change();
    ASSERT_GT(change, 0u);
    const UndoResult result = undo_change(change);
    ASSERT_TRUE(result.done) << result.message;
    EXPECT_EQ(read_bytes("systems.dat"), systems);
    EXPECT_EQ(read_bytes("area.dat"), areas);
    EXPECT_EQ(read_bytes("Larkmesh.cfg"), config);
    EXPECT_EQ(names_besides_lock_file(), names);
    // The next row writes its files directly, past the journal, so these lines would no longer
    // describe what is on disk.
    std::filesystem::remove(kJournalName);
  }
}

// The undo takes out the only record of a file this change created; being left with none, the file
// must go too, not stay behind empty.
TEST_F(Undo, AFileCreatedByTheChangeIsRemovedAgain) {
  bool linked = false;
  ASSERT_TRUE(add_system_record(make_system(2, 2, 2), 1, &linked).written());
  ASSERT_TRUE(std::filesystem::exists("systems.dat"));
  const UndoResult result = undo_change(last_change());
  ASSERT_TRUE(result.done) << result.message;
  EXPECT_FALSE(std::filesystem::exists("systems.dat"));
}

// A program that keeps no journal (the tosser, an editor) changed the record
// since: the undo refuses rather than write over that.
TEST_F(Undo, ARecordChangedOutsideTheJournalIsNotWrittenOver) {
  write_bytes("systems.dat", encode_systems({make_system(1, 1, 1), make_system(1, 1, 2)}));
  bool found = false;
  ASSERT_TRUE(link_system_to_area(1, 1, 2, 5, &found).written());
  const std::uint64_t change = last_change();
  // Written past the door, so the journal has no later step to blame. Only comparing the record
  // with the bytes the change wrote can reveal the edit. Records count from 0, so record 1 in the
  // message is the second system.
  const Bytes outside = encode_systems({make_system(1, 1, 1), make_system(1, 1, 2, {5, 6})});
  write_bytes("systems.dat", outside);
  const UndoResult result = undo_change(change);
  EXPECT_FALSE(result.done);
  EXPECT_EQ(result.message,
            "change " + std::to_string(change) +
                " cannot be taken back: systems.dat record 1: system 1:1/2 no longer holds what "
                "the change wrote: another program changed it");
  EXPECT_EQ(read_bytes("systems.dat"), outside);
}

// A report replaced through the door: its old bytes come back while the
// journal keeps them; a report too large for the journal's share is told,
// not guessed at; and one changed since by another program is not written
// over, though the journal kept only the length and checksum of its bytes.
TEST_F(Undo, AReplacedReportComesBackOnlyWhereTheJournalKeptItsBytes) {
  constexpr DoorFile kReport{"Traffic.dat", 0, true};
  // Hex takes two characters a byte, so an eighth of the share in bytes fills a quarter of it.
  // Sizes of one and three quarters use up the whole share and leave no room for the rest of the
  // line, so both cannot be kept; five quarters cannot fit even alone.
  const std::size_t quarter_share = kJournalLineShareBytes / 8;  // hex of it: a quarter of the share
  struct Case {
    const char* name;
    std::size_t before_size;
    std::size_t after_size;
    bool changed_outside;
    const char* refusal;  // nullptr: taken back
    std::string listed;   // as lmx --history says it
  } cases[] = {
      {"a small report", 900, 1000, false, nullptr, "replaced"},
      {"only the report before it kept", quarter_share, 3 * quarter_share, false, nullptr, "replaced"},
      {"changed by another program since", quarter_share, 3 * quarter_share, true,
       "no longer holds what the change wrote: another program changed it", "replaced"},
      {"the report before it too large to keep", 5 * quarter_share, 10, false,
       "cannot be put back: the journal keeps only the length and checksum of its 81920 bytes before the "
       "change",
       "replaced, its 81920 bytes before not kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting without a journal makes the file size checked below that of this one change.
    std::filesystem::remove(kJournalName);
    const Bytes last_week(c.before_size, 'L');
    write_bytes("Traffic.dat", last_week);
    const Bytes this_week(c.after_size, 'T');
    ASSERT_TRUE(door_change(kReport, [&this_week](std::span<DoorFileState> files) {
                  files[0].records[0].bytes = this_week;
                  return DoorVerdict::kWrite;
                }).written());
    EXPECT_LE(std::filesystem::file_size(kJournalName), kJournalLineShareBytes);
    FileError failure;
    // Read before the undo, whose own entry would otherwise be the last.
    EXPECT_EQ(change_words(journal_read(&failure).back()), c.listed);
    Bytes now = this_week;
    if (c.changed_outside) {
      // One byte changes and the length stays the same, so where the journal holds only length and
      // checksum, the checksum has to tell.
      now[now.size() / 2] = 'X';
      write_bytes("Traffic.dat", now);
    }
    const UndoResult result = undo_change(last_change());
    if (c.refusal == nullptr) {
      EXPECT_TRUE(result.done) << result.message;
      EXPECT_EQ(read_bytes("Traffic.dat"), last_week);
    } else {
      EXPECT_FALSE(result.done);
      EXPECT_NE(result.message.find(c.refusal), std::string::npos) << result.message;
      EXPECT_EQ(read_bytes("Traffic.dat"), now);
    }
  }
}

// The statistics that a reset deleted come back as they were.
TEST_F(Undo, ADeletedFileIsMadeAgain) {
  constexpr DoorFile kStatistics{"echostat.dat", 3022};
  Bytes statistics(2 * 3022);
  // The pattern repeats every 256 bytes, which does not divide 3022: the first record starts with
  // 0, the second with 162. Records put back in the wrong order would therefore show.
  for (std::size_t i = 0; i < statistics.size(); ++i) statistics[i] = static_cast<std::uint8_t>(i * 7);
  write_bytes("echostat.dat", statistics);
  ASSERT_TRUE(door_change(kStatistics, [](std::span<DoorFileState> files) {
                files[0].records.clear();
                files[0].delete_file = true;
                return DoorVerdict::kWrite;
              }).written());
  ASSERT_FALSE(std::filesystem::exists("echostat.dat"));
  const UndoResult result = undo_change(last_change());
  ASSERT_TRUE(result.done) << result.message;
  EXPECT_EQ(read_bytes("echostat.dat"), statistics);
}

// The whole text must be a number above 0 that fits 64 bits, after an optional R in either case;
// "r7" is written back as "R7".
TEST(UndoIds, ChangesAndRunsAreReadAndWritten) {
  struct Case {
    const char* text;
    bool valid;
    bool whole_run;
    std::uint64_t number;
  } cases[] = {
      {"59", true, false, 59}, {"R57", true, true, 57}, {"r7", true, true, 7},
      {"0", false, false, 0},  {"R", false, false, 0},  {"5x", false, false, 0},
      {"-5", false, false, 0}, {"", false, false, 0},   {"99999999999999999999999", false, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UndoTarget target;
    EXPECT_EQ(parse_undo_id(c.text, &target), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(target.whole_run, c.whole_run);
    EXPECT_EQ(target.number, c.number);
    EXPECT_EQ(undo_id_text(target), c.whole_run ? "R" + std::to_string(c.number) : std::string(c.text));
  }
}

}  // namespace
