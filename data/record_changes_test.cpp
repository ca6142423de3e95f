#include "data/record_changes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/file_services.h"
#include "data/journal.h"
#include "tests/support/control_test_support.h"
#include "tests/support/record_files.h"

namespace {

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

std::vector<JournalEntry> journal() {
  FileError failure;
  return journal_read(&failure);
}

TEST_F(RecordChanges, ChangesOfMissingFilesCreateNothingButWhatTheyAdd) {
  bool found = true;
  EXPECT_TRUE(link_system_to_area(1, 2, 3, 4, &found).written());
  EXPECT_FALSE(found);
  EXPECT_TRUE(unlink_system_from_area(1, 2, 3, 4).written());
  EXPECT_TRUE(delete_area_records(3).written());
  EXPECT_TRUE(remove_system_records(1, 2, 3).written());
  EXPECT_TRUE(pack_system_records().written());
  EXPECT_EQ(save_system_edit(make_system(1, 2, 3), make_system(1, 2, 4)).found, false);
  EXPECT_EQ(names_besides_lock_file(), std::vector<std::string>{});
}

TEST_F(RecordChanges, AppendCreatesTheFileThenAddsAtTheEndWhateverItsCase) {
  EXPECT_EQ(append_area_record(make_area("ONE", "One", 1)), 0);
  EXPECT_EQ(append_area_record(make_area("TWO", "Two", 2)), 0);
  EXPECT_EQ(read_bytes("area.dat"), encode_areas({make_area("ONE", "One", 1), make_area("TWO", "Two", 2)}));
  std::filesystem::rename("area.dat", "Area.Dat");
  ASSERT_EQ(append_area_record(make_area("SIX", "Six", 6)), 0);
  EXPECT_FALSE(std::filesystem::exists("area.dat"));
  EXPECT_EQ(read_bytes("Area.Dat").size(), 3 * kAreaRecordSize);
}

TEST_F(RecordChanges, LinkSetsOneFlagInPlaceOfTheFirstMatchAndLeavesEverythingElse) {
  const Bytes before = concat(
      {encode_systems({make_system(1, 1, 1), make_system(2, 5, 7), make_system(2, 5, 7)}), Bytes{1, 2, 3}});
  write_bytes("Systems.dat", before);
  bool found = false;
  ASSERT_TRUE(link_system_to_area(2, 5, 7, 12, &found).written());
  EXPECT_TRUE(found);
  Bytes expected = before;
  expected[kSystemRecordSize + 8 + 12] = 1;
  EXPECT_EQ(read_bytes("Systems.dat"), expected);
  ASSERT_TRUE(unlink_system_from_area(2, 5, 7, 12).written());
  EXPECT_EQ(read_bytes("Systems.dat"), before);
  // An area number outside the flags finds the system and writes nothing.
  ASSERT_TRUE(link_system_to_area(2, 5, 7, 1002, &found).written());
  EXPECT_TRUE(found);
  ASSERT_TRUE(link_system_to_area(2, 5, 8, 12, &found).written());
  EXPECT_FALSE(found);
  EXPECT_EQ(read_bytes("Systems.dat"), before);
  EXPECT_EQ(journal().size(), 2u) << "the link and the unlink";
}

TEST_F(RecordChanges, DeletingAnAreaRemovesItsRecordsAndClearsOnlyItsFlag) {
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
  expected[15] = 0;
  expected[2 * kSystemRecordSize + 15] = 0;
  EXPECT_EQ(read_bytes("systems.dat"), expected);
}

// A deletion that removes a record drops a trailing partial one; one that
// matches nothing writes nothing.
TEST_F(RecordChanges, TheRewriteDropsAPartialRecord) {
  const Bytes two = encode_areas({make_area("A", "A", 1), make_area("B", "B", 2)});
  write_bytes("area.dat", concat({two, Bytes{0x42}}));
  ASSERT_TRUE(delete_area_records(99).written());
  EXPECT_EQ(read_bytes("area.dat"), concat({two, Bytes{0x42}}));
  ASSERT_TRUE(delete_area_records(2).written());
  EXPECT_EQ(read_bytes("area.dat"), encode_areas({make_area("A", "A", 1)}));
}

TEST_F(RecordChanges, RemovingASystemDropsEveryRecordWithItsAddressAndPackKeepsAreas1To1000) {
  const SystemRecord keep = make_system(1, 1, 1, {1});
  const SystemRecord gone = make_system(2, 3, 4, {1});
  write_bytes("systems.dat", encode_systems({gone, keep, gone}));
  ASSERT_TRUE(remove_system_records(2, 3, 4).written());
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({keep}));

  const SystemRecord area_zero = make_system(1, 1, 1, {0});
  const SystemRecord area_1001 = make_system(1, 1, 2, {1001});
  const SystemRecord none = make_system(1, 1, 3);
  const SystemRecord first = make_system(1, 1, 4, {1});
  const SystemRecord last = make_system(1, 1, 5, {1000});
  write_bytes("systems.dat", encode_systems({area_zero, first, none, area_1001, last}));
  ASSERT_TRUE(pack_system_records().written());
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({first, last}));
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
  write_bytes("systems.dat", encode_systems({make_system(1, 1, 1), robot}));

  SystemRecord edited = base;
  edited.archive_code = 'A';
  edited.access_level = 77;
  const EditResult result = save_system_edit(base, edited);
  ASSERT_TRUE(result.door.written());
  EXPECT_TRUE(result.found);
  EXPECT_FALSE(result.conflict);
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
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({make_system(2, 5, 7, {4, 12})}));
  ASSERT_TRUE(add_system_record(make_system(2, 5, 8), 12, &linked).written());
  EXPECT_FALSE(linked);
  EXPECT_EQ(read_bytes("systems.dat"),
            encode_systems({make_system(2, 5, 7, {4, 12}), make_system(2, 5, 8, {12})}));
}

TEST_F(RecordChanges, AnAreaIsAddedOnlyWhenItsNumberAndTagAreFreeNow) {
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
    ASSERT_TRUE(add_area_record(c.area, &refusal).written());
    EXPECT_EQ(refusal, c.refusal);
  }
  EXPECT_EQ(read_bytes("area.dat"),
            encode_areas({make_area("RETRO", "Retro", 3), make_area("NET_DEV", "Fifth", 5)}));
}

TEST_F(RecordChanges, AnAreaEditKeepsTagsUniqueAsTheyAreNow) {
  const AreaRecord base = make_area("RETRO", "Retro", 3);
  write_bytes("area.dat", encode_areas({base, make_area("NET_DEV", "Dev", 4, 10)}));
  struct Case {
    const char* tag;
    bool taken;
  } cases[] = {{"NET_DEV", true}, {"net_dev", true}, {"retro", false}, {"RETRO.NEW", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    AreaRecord edited = base;
    set_text_keep_tail(edited.echo_tag, c.tag);
    bool taken = false;
    write_bytes("area.dat", encode_areas({base, make_area("NET_DEV", "Dev", 4, 10)}));
    const EditResult result = save_area_edit(base, edited, &taken);
    ASSERT_TRUE(result.door.written());
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(read_bytes("area.dat"),
              encode_areas({c.taken ? base : edited, make_area("NET_DEV", "Dev", 4, 10)}));
  }
}

}  // namespace
