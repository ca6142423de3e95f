/*
 * Runs the record changes against real files and compares the whole file, byte for byte, with what
 * the change should leave. A typical test lays out systems.dat, area.dat or the pause file with
 * the encode helpers, calls one change and then reads the files back, often together with the
 * journal. The files are named without a folder, so everything depends on the working directory
 * the fixture sets up. Later tests add what plain files cannot show: a full disk, files with
 * another owner or with links, and a second process that changes area.dat while a deletion is
 * under way.
 */
#include "data/record_changes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/config.h"
#include "data/file_services.h"
#include "data/journal.h"
#include "data/pause_file.h"
#include "data/records_lock.h"
#include "tests/support/control_test_support.h"
#include "tests/support/record_files.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/unprivileged.h"

namespace {

// The door's state belongs to the process and not to the test's folder, so it is reset on both
// sides of each test. The reset follows the base SetUp and precedes the base TearDown, so both
// resets run while the test's folder is in use.
class RecordChanges : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    door_reset();
  }
  void TearDown() override {
    door_reset();
    TempDirTest::TearDown();
  }
};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The read error is dropped: a test that expects no entries does not learn from this helper
// whether the journal was empty or could not be read.
std::vector<JournalEntry> journal() {
  FileError failure;
  return journal_read(&failure);
}

TEST_F(RecordChanges, ChangesOfMissingFilesCreateNothingButWhatTheyAdd) {
  // Starts as true, the opposite of the expected answer, so the check below passes only if the
  // call really stores false.
  bool found = true;
  // written() is also true for a change that had nothing to do; a missing file is no failure.
  // Whether the system was there has to be taken from found.
  EXPECT_TRUE(link_system_to_area(1, 2, 3, 4, &found).written());
  EXPECT_FALSE(found);
  EXPECT_TRUE(unlink_system_from_area(1, 2, 3, 4).written());
  EXPECT_TRUE(delete_area_records(3).written());
  EXPECT_TRUE(remove_system_records(1, 2, 3).written());
  EXPECT_TRUE(pack_system_records().written());
  EXPECT_EQ(save_system_edit(make_system(1, 2, 3), make_system(1, 2, 4)).found, false);
  // The list is empty, so neither a data file nor a journal was made by changes that changed
  // nothing.
  EXPECT_EQ(names_besides_lock_file(), std::vector<std::string>{});
}

TEST_F(RecordChanges, AppendCreatesTheFileThenAddsAtTheEndWhateverItsCase) {
  EXPECT_EQ(append_area_record(make_area("ONE", "One", 1)), 0);
  EXPECT_EQ(append_area_record(make_area("TWO", "Two", 2)), 0);
  EXPECT_EQ(read_bytes("area.dat"), encode_areas({make_area("ONE", "One", 1), make_area("TWO", "Two", 2)}));
  // The new name differs only in case. The next append has to find this file: a second area.dat
  // beside it would split the records over two files, which the two checks after the append rule
  // out.
  std::filesystem::rename("area.dat", "Area.Dat");
  ASSERT_EQ(append_area_record(make_area("SIX", "Six", 6)), 0);
  EXPECT_FALSE(std::filesystem::exists("area.dat"));
  EXPECT_EQ(read_bytes("Area.Dat").size(), 3 * kAreaRecordSize);
}

TEST_F(RecordChanges, LinkSetsOneFlagInPlaceOfTheFirstMatchAndLeavesEverythingElse) {
  // The address 2:5/7 stands twice, so a change that went on past the first match would show in
  // the third record. The three bytes at the end are too few for a record and must survive,
  // because a flag is written in place without rewriting the file.
  const Bytes before = concat(
      {encode_systems({make_system(1, 1, 1), make_system(2, 5, 7), make_system(2, 5, 7)}), Bytes{1, 2, 3}});
  write_bytes("Systems.dat", before);
  bool found = false;
  ASSERT_TRUE(link_system_to_area(2, 5, 7, 12, &found).written());
  EXPECT_TRUE(found);
  Bytes expected = before;
  // Flags start at byte 8 of a record, one byte for each area number. The first match is the
  // second record, so with records of 1,022 bytes the flag of area 12 is at 1022 + 8 + 12 = 1042.
  expected[kSystemRecordSize + 8 + 12] = 1;
  EXPECT_EQ(read_bytes("Systems.dat"), expected);
  ASSERT_TRUE(unlink_system_from_area(2, 5, 7, 12).written());
  EXPECT_EQ(read_bytes("Systems.dat"), before);
  // An area number outside the flags finds the system and writes nothing.
  ASSERT_TRUE(link_system_to_area(2, 5, 7, 1002, &found).written());
  EXPECT_TRUE(found);
  // No record has node 8, so found must go from true back to false; the call stores its answer in
  // both cases.
  ASSERT_TRUE(link_system_to_area(2, 5, 8, 12, &found).written());
  EXPECT_FALSE(found);
  EXPECT_EQ(read_bytes("Systems.dat"), before);
  // The two calls that changed no byte, one for an area outside the flags and one for an unknown
  // address, leave no line in the journal.
  EXPECT_EQ(journal().size(), 2u) << "the link and the unlink";
}

TEST_F(RecordChanges, DeletingAnAreaRemovesItsRecordsAndClearsOnlyItsFlag) {
  // Two records carry number 7 under different tags, and both must go: the deletion matches by
  // number, not by tag. The upper-case file name has to survive the rewrite as well.
  write_bytes("AREA.DAT", encode_areas({make_area("SEVEN", "Seven", 7), make_area("ONE", "One", 1),
                                        make_area("SEVEN.DUP", "Seven", 7), make_area("TWO", "Two", 2)}));
  const SystemRecord with_seven = make_system(1, 1, 1, {1, 7, 1000});
  const SystemRecord without = make_system(1, 1, 2, {2});
  const SystemRecord also_seven = make_system(2, 1, 3, {7});
  write_bytes("systems.dat", encode_systems({with_seven, without, also_seven}));
  ASSERT_TRUE(delete_area_records(7).written());
  EXPECT_EQ(read_bytes("AREA.DAT"), encode_areas({make_area("ONE", "One", 1), make_area("TWO", "Two", 2)}));
  EXPECT_FALSE(std::filesystem::exists("area.dat"));
  Bytes expected = encode_systems({with_seven, without, also_seven});
  // Byte 15 is the flag of area 7 in the first record: 8 bytes before the flags, plus 7. The flags
  // of areas 1 and 1000 in the same record stay set.
  expected[15] = 0;
  expected[2 * kSystemRecordSize + 15] = 0;
  EXPECT_EQ(read_bytes("systems.dat"), expected);
}

// A deletion that removes a record drops a trailing partial one; one that
// matches nothing writes nothing.
TEST_F(RecordChanges, TheRewriteDropsAPartialRecord) {
  const Bytes two = encode_areas({make_area("A", "A", 1), make_area("B", "B", 2)});
  write_bytes("area.dat", concat({two, Bytes{0x42}}));
  // No area has number 99, so the file keeps its 2 * 62 + 1 = 125 bytes, the odd one included.
  // Deleting area 2 afterwards rewrites the file to 62 bytes.
  ASSERT_TRUE(delete_area_records(99).written());
  EXPECT_EQ(read_bytes("area.dat"), concat({two, Bytes{0x42}}));
  ASSERT_TRUE(delete_area_records(2).written());
  EXPECT_EQ(read_bytes("area.dat"), encode_areas({make_area("A", "A", 1)}));
}

TEST_F(RecordChanges, RemovingASystemDropsEveryRecordWithItsAddressAndPackKeepsAreas1To1000) {
  const SystemRecord keep = make_system(1, 1, 1, {1});
  const SystemRecord gone = make_system(2, 3, 4, {1});
  // The matching records stand before and after the one to keep, so stopping at the first match
  // would leave the last one behind.
  write_bytes("systems.dat", encode_systems({gone, keep, gone}));
  ASSERT_TRUE(remove_system_records(2, 3, 4).written());
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({keep}));

  // Areas 0 and 1001 have a flag byte but lie just outside the range Pack looks at, while 1 and
  // 1000 are its two ends. A system with a flag only at 0 or 1001 is therefore dropped like one
  // with no flag.
  const SystemRecord area_zero = make_system(1, 1, 1, {0});
  const SystemRecord area_1001 = make_system(1, 1, 2, {1001});
  const SystemRecord none = make_system(1, 1, 3);
  const SystemRecord first = make_system(1, 1, 4, {1});
  const SystemRecord last = make_system(1, 1, 5, {1000});
  write_bytes("systems.dat", encode_systems({area_zero, first, none, area_1001, last}));
  ASSERT_TRUE(pack_system_records().written());
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({first, last}));
}

// Builds the bytes of a pause file, one fixed-size record for each system in the order given. Only
// the address and the area flags are taken from a system record; its other fields have no place
// there.
Bytes pause_file(std::initializer_list<SystemRecord> systems) {
  Bytes bytes;
  for (const SystemRecord& system : systems) {
    Bytes one(kPauseRecordSize);
    encode_pause_record(PauseRecord{SystemAddress{system.zone, system.net, system.node}, system.area_flags},
                        std::span<std::uint8_t, kPauseRecordSize>(one.data(), kPauseRecordSize));
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

// A paused system holds no flag in systems.dat; its flags wait in the pause
// file. It is still a linked system: Pack keeps it, RMOV takes its pause
// record with it, and an area's deletion clears that area in its kept flags
// too, each in one change.
TEST_F(RecordChanges, APausedSystemIsKeptByPackRemovedWholeByRmovAndLosesADeletedAreaWhilePaused) {
  // This record never goes into systems.dat. It carries the address and flags for the pause file,
  // while `paused` is the same system as systems.dat holds it, with no flag set.
  SystemRecord kept_flags = make_system(1, 1, 1, {3, 7});
  kept_flags.area_flags[3] = 5;  // a flag byte other than 1 comes back as it was
  const SystemRecord paused = make_system(1, 1, 1);
  const SystemRecord linked = make_system(1, 1, 2, {7});
  const SystemRecord unlinked = make_system(1, 1, 3);
  // Each case names the bytes both files must hold afterwards. The number of journal lines follows
  // the files that change: Pack touches systems.dat alone (1), RMOV also the pause file (2), and
  // the deletion of area 7 area.dat as well (3).
  struct Case {
    const char* name;
    std::function<DoorResult()> change;
    Bytes systems;
    Bytes pause;
    std::size_t lines;  // journal lines of the change, all one transaction
  } cases[] = {
      {"Pack", pack_system_records, encode_systems({paused, linked}), pause_file({kept_flags}), 1},
      {"RMOV of the paused system", [] { return remove_system_records(1, 1, 1); },
       encode_systems({linked, unlinked}), Bytes{}, 2},
      {"Del of area 7", [] { return delete_area_records(7); },
       encode_systems({paused, make_system(1, 1, 2), unlinked}),
       [&] {
         SystemRecord without_seven = kept_flags;
         set_area_flag(without_seven, 7, false);
         return pause_file({without_seven});
       }(),
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the lines of the previous case would be counted too. The three data files are
    // laid out afresh for the same reason: each case starts from the same installation.
    std::filesystem::remove("lmx.journal");
    write_bytes("systems.dat", encode_systems({paused, linked, unlinked}));
    write_bytes("paused.dat", pause_file({kept_flags}));
    write_bytes("area.dat", encode_areas({make_area("THREE", "Three", 3), make_area("SEVEN", "Seven", 7)}));
    ASSERT_TRUE(c.change().written());
    EXPECT_EQ(read_bytes("systems.dat"), c.systems);
    EXPECT_EQ(read_bytes("paused.dat"), c.pause);
    const std::vector<JournalEntry> lines = journal();
    ASSERT_EQ(lines.size(), c.lines);
    // Each line states how many lines its transaction has. If the files had been journalled as
    // separate changes, the number of lines could still be right, but parts would be 1.
    for (const JournalEntry& line : lines) EXPECT_EQ(line.parts, static_cast<int>(c.lines));
  }
}

// A pause file that cannot be read could hide a paused system: Pack then
// removes nothing.
TEST_F(RecordChanges, PackRemovesNothingWhenThePauseFileCannotBeRead) {
  // The first system has no flag, so Pack would drop it if it took an unreadable pause file for an
  // empty one.
  const Bytes systems = encode_systems({make_system(1, 1, 1), make_system(1, 1, 2, {7})});
  write_bytes("systems.dat", systems);
  // A directory under that name exists but cannot be read as a file, even by root, whom a file
  // mode without read permission would not stop.
  std::filesystem::create_directory("paused.dat");
  const DoorResult result = pack_system_records();
  EXPECT_FALSE(result.written());
  EXPECT_EQ(result.failure.file, "paused.dat");
  EXPECT_EQ(read_bytes("systems.dat"), systems);
}

// The System Edit of an operator who began before the robot linked the
// system to another area: both changes stay.
TEST_F(RecordChanges, AnEditAppliesOnlyTheFieldsItChangedToTheRecordAsItIsNow) {
  const SystemRecord base = make_system(2, 5, 7, {3});
  write_bytes("systems.dat", encode_systems({make_system(1, 1, 1), base}));
  SystemRecord robot = base;
  set_area_flag(robot, 9, true);
  set_area_flag(robot, 3, false);
  set_text_keep_tail(robot.areafix_password, "ROBOTPW");
  // From here the file differs from `base`, as if another program had written it while the edit
  // was open. The edit below is still made from `base`, which no longer matches the disk.
  write_bytes("systems.dat", encode_systems({make_system(1, 1, 1), robot}));

  SystemRecord edited = base;
  edited.archive_code = 'A';
  edited.access_level = 77;
  const EditResult result = save_system_edit(base, edited);
  ASSERT_TRUE(result.door.written());
  EXPECT_TRUE(result.found);
  EXPECT_FALSE(result.conflict);
  // Built from the robot's record and not from `edited`: flag 9, the cleared flag 3 and the new
  // password must all survive. Writing `edited` whole would undo them.
  SystemRecord expected = robot;
  expected.archive_code = 'A';
  expected.access_level = 77;
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({make_system(1, 1, 1), expected}));
}

TEST_F(RecordChanges, AFieldChangedBothHereAndMeanwhileLeavesTheFileAsItIs) {
  const SystemRecord base = make_system(2, 5, 7, {3});
  SystemRecord robot = base;
  set_text_keep_tail(robot.areafix_password, "ROBOTPW");
  write_bytes("systems.dat", encode_systems({robot}));
  SystemRecord edited = base;
  set_text_keep_tail(edited.areafix_password, "MINE");
  edited.access_level = 5;
  const EditResult result = save_system_edit(base, edited);
  // A conflict is an answer, not a failure: the door reports success and conflict tells the caller
  // that nothing was stored. The access level, which nobody else had changed, is held back too, so
  // an edit goes in whole or not at all.
  EXPECT_TRUE(result.door.written());
  EXPECT_TRUE(result.conflict);
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({robot}));
  EXPECT_TRUE(journal().empty());
  // The same value on both sides is no conflict.
  SystemRecord same = base;
  set_text_keep_tail(same.areafix_password, "ROBOTPW");
  EXPECT_FALSE(save_system_edit(base, same).conflict);
}

TEST_F(RecordChanges, ASystemAddedMeanwhileIsLinkedInsteadOfAddedTwice) {
  const SystemRecord other = make_system(2, 5, 7, {4});
  write_bytes("systems.dat", encode_systems({other}));
  SystemRecord added = make_system(2, 5, 7);
  added.archive_code = 'O';
  bool linked = false;
  ASSERT_TRUE(add_system_record(added, 12, &linked).written());
  EXPECT_TRUE(linked);
  EXPECT_EQ(read_system_records().size(), 1u);
  // The record already there gains flag 12 and is otherwise compared unchanged, so the fields of
  // `added` are not merged into it.
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({make_system(2, 5, 7, {4, 12})}));
  ASSERT_TRUE(add_system_record(make_system(2, 5, 8), 12, &linked).written());
  // The same variable was true after the first call, so a plain append has to store false and not
  // leave the old value.
  EXPECT_FALSE(linked);
  EXPECT_EQ(read_bytes("systems.dat"),
            encode_systems({make_system(2, 5, 7, {4, 12}), make_system(2, 5, 8, {12})}));
}

TEST_F(RecordChanges, AnAreaIsAddedOnlyWhenItsNumberAndTagAreFreeNow) {
  // The file is not laid out again between the cases, so their order counts. Number 5 is first
  // refused for its tag, which differs from RETRO only in case, and then accepted with a free tag;
  // that works only if the refusal wrote nothing.
  write_bytes("area.dat", encode_areas({make_area("RETRO", "Retro", 3)}));
  struct Case {
    AreaRecord area;
    AreaRefusal refusal;
  } cases[] = {
      {make_area("OTHER", "Retro", 3), AreaRefusal::kAreaDefined},
      {make_area("retro", "Fifth", 5), AreaRefusal::kTagUsed},
      {make_area("NET_DEV", "Fifth", 5), AreaRefusal::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(field_text(c.area.echo_tag));
    AreaRefusal refusal = AreaRefusal::kNone;
    // A refusal also counts as written() here; the reason comes back only through `refusal`.
    ASSERT_TRUE(add_area_record(c.area, &refusal).written());
    EXPECT_EQ(refusal, c.refusal);
  }
  EXPECT_EQ(read_bytes("area.dat"),
            encode_areas({make_area("RETRO", "Retro", 3), make_area("NET_DEV", "Fifth", 5)}));
}

TEST_F(RecordChanges, AnAreaEditKeepsTagsUniqueAsTheyAreNow) {
  const AreaRecord base = make_area("RETRO", "Retro", 3);
  write_bytes("area.dat", encode_areas({base, make_area("NET_DEV", "Dev", 4, 10)}));
  // A tag is compared without regard to case with those of the other areas, so net_dev is taken.
  // The edited area's own tag is no obstacle: retro for RETRO is allowed, although the two compare
  // equal.
  struct Case {
    const char* tag;
    bool taken;
  } cases[] = {{"NET_DEV", true}, {"net_dev", true}, {"retro", false}, {"RETRO.NEW", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    AreaRecord edited = base;
    set_text_keep_tail(edited.echo_tag, c.tag);
    bool taken = false;
    // Laid out again for each case, since an accepted edit changes the tag that the next case
    // expects to find in `base`.
    write_bytes("area.dat", encode_areas({base, make_area("NET_DEV", "Dev", 4, 10)}));
    const EditResult result = save_area_edit(base, edited, &taken);
    ASSERT_TRUE(result.door.written());
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(read_bytes("area.dat"),
              encode_areas({c.taken ? base : edited, make_area("NET_DEV", "Dev", 4, 10)}));
  }
}

// On a disk that is really full the last page of systems.dat has room for a
// few bytes of the new record: the append that stops there is cut back to
// the old length, so no partial record stays at the end of the file.
TEST_F(RecordChanges, AnAppendThatTheDiskStopsPartWayIsCutBack) {
  SmallTmpfs disk("disk", 64);
  if (!disk.made()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  ASSERT_EQ(chdir("disk"), 0);
  std::vector<SystemRecord> systems;
  for (int node = 1; node <= 8; ++node)
    systems.push_back(make_system(1, 1, static_cast<std::uint16_t>(node)));
  const Bytes before = encode_systems(systems);  // 8,176 bytes: 16 left in the second page
  // A further record needs 1,022 bytes and the second page has 16 left, so on a full disk the
  // append can start but not finish.
  write_bytes("systems.dat", before);
  std::vector<AreaRecord> areas;
  // An area record has 62 bytes, so 66 of them take 4,092 of the page's 4,096, and the 67th cannot
  // fit.
  for (int number = 1; number <= 66; ++number)
    areas.push_back(make_area("A" + std::to_string(number), "A", number));
  write_bytes("area.dat", encode_areas(areas));  // 4,092 bytes: 4 left in the page
  // The journal and the lock file are made before the disk is filled, so the changes below find
  // them and need not create them on a full disk.
  write_bytes("lmx.journal", {});
  write_bytes("areafix.lck", {});
  disk.fill();
  bool linked = false;
  const DoorResult result = add_system_record(make_system(2, 2, 2), 1, &linked);
  AreaRefusal refusal = AreaRefusal::kNone;
  const DoorResult area = add_area_record(make_area("B", "B", 67), &refusal);
  // The working directory leaves the small disk before `disk` goes out of scope, because a file
  // system that is some process's working directory is busy and cannot be unmounted normally. The
  // results are kept in variables and checked afterwards.
  EXPECT_EQ(chdir(".."), 0);
  EXPECT_TRUE(file_error_is_no_space(result.failure)) << file_error_text(result.failure);
  EXPECT_TRUE(file_error_is_no_space(area.failure)) << file_error_text(area.failure);
  EXPECT_EQ(read_bytes(disk.folder() / "systems.dat"), before);
  EXPECT_EQ(read_bytes(disk.folder() / "area.dat"), encode_areas(areas));
}

// Pack, area Del and the configuration save by a member of the files' group
// who does not own them, of a file with a second hard link, and of a file
// that is a symbolic link: each file keeps its owner, group, mode and links.
TEST_F(RecordChanges, ReplacedFilesStayThemselves) {
  const SystemRecord unlinked = make_system(1, 1, 1);
  const SystemRecord linked = make_system(1, 1, 2, {3});
  struct Case {
    const char* how;
    bool member;
    bool hard_link;
    bool symbolic_link;
  } cases[] = {{"group member", true, false, false},
               {"hard link", false, true, false},
               {"symbolic link", false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    if (c.member && geteuid() != 0) continue;  // another owner needs root to lay out
    // Clears what the previous case left. Removing a symbolic link takes away the link and not its
    // target, and removing a name that does not exist is no error.
    std::filesystem::remove_all("real");
    std::filesystem::create_directory("real");
    for (const char* name : {"systems.dat", "area.dat", "Larkmesh.cfg", "systems.link"})
      std::filesystem::remove(name);
    const char* where = c.symbolic_link ? "real/" : "";
    write_bytes(std::string(where) + "systems.dat", encode_systems({unlinked, linked}));
    write_bytes(std::string(where) + "area.dat",
                encode_areas({make_area("A", "A", 3), make_area("B", "B", 4)}));
    write_bytes(std::string(where) + "Larkmesh.cfg", Bytes(336, 1));
    for (const char* name : {"systems.dat", "area.dat", "Larkmesh.cfg"}) {
      const std::string path = std::string(where) + name;
      if (c.member) {
        // The owner stays root and only the group becomes the unprivileged one. The later change
        // can then write through the group's rights in mode 0660, but its process does not own the
        // file.
        ASSERT_EQ(chown(path.c_str(), 0, kUnprivilegedId), 0);
      }
      ASSERT_EQ(chmod(path.c_str(), 0660), 0);
      // The link's target is a relative path, which is resolved from the folder that holds the
      // link: here real/systems.dat under the test's folder.
      if (c.symbolic_link) std::filesystem::create_symlink(path, name);
    }
    if (c.hard_link) {
      ASSERT_EQ(link("systems.dat", "systems.link"), 0);
    }
    // Reports through its return value, since it may run under another user. Pack drops the system
    // without flags, then area 4 goes; the remaining system has only flag 3, so that deletion does
    // not alter systems.dat.
    auto work = [] {
      door_reset();
      if (!pack_system_records().written() || !delete_area_records(4).written()) return false;
      load_config();
      larkmesh_config().point_net = 5;
      return save_config() == 0;
    };
    if (c.member) {
      ASSERT_TRUE(run_unprivileged(work));
    } else {
      ASSERT_TRUE(work());
    }
    EXPECT_EQ(read_bytes("systems.dat"), encode_systems({linked}));
    EXPECT_EQ(read_bytes("area.dat"), encode_areas({make_area("A", "A", 3)}));
    // The file was filled with 1 in all 336 bytes, so a 5 at byte 334 shows that the new point_net
    // was stored in this file.
    EXPECT_EQ(read_bytes("Larkmesh.cfg")[334], 5);
    for (const char* name : {"systems.dat", "area.dat", "Larkmesh.cfg"}) {
      SCOPED_TRACE(name);
      struct stat facts;
      ASSERT_EQ(stat(name, &facts), 0);
      EXPECT_EQ(facts.st_mode & 07777, 0660u);
      // In the member case the owner must still be root although another user did the work; a new
      // file renamed over the old one would belong to that user. In the other cases the owner is
      // the user running the test.
      EXPECT_EQ(facts.st_uid, 0u + (c.member ? 0 : geteuid()));
      if (c.member) {
        EXPECT_EQ(facts.st_gid, kUnprivilegedId);
      }
      // stat follows a symbolic link and lstat does not, so this second look tells whether the
      // name itself is still a link and was not replaced by a plain file.
      struct stat entry;
      ASSERT_EQ(lstat(name, &entry), 0);
      EXPECT_EQ(S_ISLNK(entry.st_mode), c.symbolic_link);
    }
    if (c.hard_link) {
      // Both names must show the new bytes. Had the change put a new file under systems.dat, this
      // name would still lead to the old contents.
      EXPECT_EQ(read_bytes("systems.link"), encode_systems({linked}));
    }
  }
}

// Two lmx at once: while one deletes an area (its new files made, not yet
// renamed in place), another adds one. The second waits for the first and
// adds to the file as the first left it, so the new area is there in the end.
TEST_F(RecordChanges, AnAreaAddedWhileAnotherLmxDeletesOneIsKept) {
  write_bytes("area.dat", encode_areas({make_area("A", "A", 3), make_area("B", "B", 4)}));
  write_bytes("systems.dat", encode_systems({make_system(1, 1, 1, {3, 4})}));
  pid_t other = -1;
  // The hook runs inside the deletion, with the lock held. It forks at index 0 and lets later
  // writes pass, so there is one second process. The pid is captured by reference because the test
  // waits for that process after the deletion has returned.
  file_services_set_write_hook([&other](int index) {
    if (index != 0) return 0;
    other = fork();
    // The child starts as a copy of the parent, hook and lock count included. The hook is removed
    // first, as the child's own write would otherwise fork again.
    if (other == 0) {
      // A process of its own: the lock this one holds is not the child's.
      file_services_set_write_hook(nullptr);
      while (records_lock_held()) records_lock_release();
      door_new_run();
      AreaRefusal refusal = AreaRefusal::kNone;
      const DoorResult added = add_area_record(make_area("NEW", "New", 9), &refusal);
      // _exit ends the child here, without returning into the copied deletion and the rest of the
      // test, and without running exit handlers or flushing buffers inherited from the parent. Its
      // status carries the result.
      _exit(added.written() && refusal == AreaRefusal::kNone ? 0 : 1);
    }
    // The pause makes the overlap likely but does not decide the result: a child that comes later
    // finds the deletion finished and leaves the same files.
    usleep(100 * 1000);  // the other lmx is at its write now, and waits for the lock
    return 0;
  });
  const DoorResult deleted = delete_area_records(4);
  file_services_set_write_hook(nullptr);
  // Shows that the hook ran and fork succeeded. With -1 left in it, the waitpid below would wait
  // for any child.
  ASSERT_GT(other, 0);
  int status = -1;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(deleted.written());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Area 4 is gone and NEW stands after A. A child that had worked from the file as it was before
  // the deletion could have brought B back, or lost its own record to the rename.
  EXPECT_EQ(read_bytes("area.dat"), encode_areas({make_area("A", "A", 3), make_area("NEW", "New", 9)}));
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({make_system(1, 1, 1, {3})}));
}

}  // namespace
