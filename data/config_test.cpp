/*
 * Checks the record's byte layout, loading, both kinds of save and the stored form of directories.
 * The file tests mostly write a random but repeatable record, load it, change a field or two,
 * save, and compare the file's raw bytes with what they expect. They share the module-level
 * instance, so the fixture clears it before each test. The layout and directory tests work in
 * memory and need no file.
 */
#include "data/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/file_services.h"
#include "data/text_routines.h"
#include "tests/support/control_test_support.h"
#include "tests/support/temp_dir_test.h"
#include "tests/support/unprivileged.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Larkmesh.cfg lives in the current directory: each test gets a fresh one.
class ConfigFile : public TempDirTest {
 protected:
  void SetUp() override {
    // The instance outlives a test, so without this one test's values would leak into the next.
    config_reset();
    TempDirTest::SetUp();
  }
};

Bytes random_config_bytes(unsigned seed) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 generator(seed);
  Bytes bytes(kConfigRecordSize);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
  // Keep the cache invariant true so that a save changes nothing.
  bytes[328] = static_cast<std::uint8_t>(1 + generator() % 200);
  // With a zero high byte the little-endian size lies between 1 and 200. A random high byte of
  // 0x80 or more would make it negative, and a save would then change bytes 326, 328 and 329.
  bytes[329] = 0;
  return bytes;
}

Bytes encoded(const LarkmeshConfig& config) {
  Bytes bytes(kConfigRecordSize);
  encode_config(config, std::span<std::uint8_t, kConfigRecordSize>(bytes.data(), kConfigRecordSize));
  return bytes;
}

// Comparing the encoded form covers every field at once, including the bytes of the texts behind
// their NUL.
bool is_all_zero(const LarkmeshConfig& config) { return encoded(config) == Bytes(kConfigRecordSize, 0); }

TEST(ConfigLayout, FieldsLieAtTheirOffsets) {
  LarkmeshConfig config;
  // The two bytes of these numbers differ, so the checks catch a swapped byte order as well as a
  // wrong offset: 0x0100 must appear as 00 01.
  config.matrix_zone[0] = 0x0100;
  config.matrix_zone[10] = 0x0302;
  config.matrix_net[1] = 0x0504;
  config.matrix_node[10] = 0x0706;
  store_directory(config.archive_dir, "A");
  store_directory(config.netmail_dir, "N");
  store_directory(config.inbound_dir, "I");
  store_directory(config.pkt_temp_dir, "P");
  store_directory(config.dup_dat_dir, "D");
  config.use_ems_cache = 1;
  config.reserved = 0xAB;
  config.max_cache_size = -2;
  config.max_systems = 0x1234;
  config.send_direct = 1;
  config.kestrel_echo_id = 1;
  config.point_net = -1;
  Bytes bytes = encoded(config);

  // Offsets follow from the array starts: matrix_net[1] lies at 22 + 2 = 24 and matrix_node[10] at
  // 44 + 20 = 64. The size -2 is FE FF in two's complement.
  struct Check {
    std::size_t offset;
    std::uint8_t value;
  } checks[] = {{0, 0x00},   {1, 0x01}, {20, 0x02}, {21, 0x03},  {24, 0x04},  {25, 0x05},  {64, 0x06},
                {65, 0x07},  {66, 'A'}, {67, '\\'}, {118, 'N'},  {170, 'I'},  {222, 'P'},  {274, 'D'},
                {275, '\\'}, {276, 0},  {326, 1},   {327, 0xAB}, {328, 0xFE}, {329, 0xFF}, {330, 0x34},
                {331, 0x12}, {332, 1},  {333, 1},   {334, 0xFF}, {335, 0xFF}};
  for (const Check& check : checks) {
    SCOPED_TRACE(check.offset);
    EXPECT_EQ(bytes[check.offset], check.value);
  }
}

TEST_F(ConfigFile, SavedFileReadsBackToIdenticalBytes) {
  for (unsigned seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    Bytes original = random_config_bytes(seed);
    write_bytes("Larkmesh.cfg", original);
    load_config();
    ASSERT_EQ(save_config(), 0);
    EXPECT_EQ(read_bytes("Larkmesh.cfg"), original);  // entry 0 and byte 327 included
    // Cleared first, so that the second comparison can only succeed with values read from the
    // saved file.
    config_reset();
    load_config();
    EXPECT_EQ(encoded(larkmesh_config()), original);
  }
  // No scratch file may be left next to the configuration after five saves.
  EXPECT_EQ(names_besides_lock_file(), std::vector<std::string>{"Larkmesh.cfg"});
}

TEST_F(ConfigFile, MissingFileLoadsZerosAndTheRobotDoesNothing) {
  // A nonzero value beforehand shows that loading a missing file really clears the instance.
  larkmesh_config().max_systems = 55;
  load_config();
  EXPECT_TRUE(is_all_zero(larkmesh_config()));

  larkmesh_config().max_systems = 55;
  EXPECT_FALSE(load_config_for_robot());
  // The robot's refusal must keep the 55, where load_config would have zeroed it.
  EXPECT_EQ(larkmesh_config().max_systems, 55);
  EXPECT_TRUE(file_names().empty());
}

TEST_F(ConfigFile, ShortEmptyAndOversizedFiles) {
  Bytes full = random_config_bytes(9);

  // An empty file still exists, so the robot goes ahead with zeros instead of refusing.
  write_bytes("Larkmesh.cfg", {});
  larkmesh_config().point_net = 3;
  EXPECT_TRUE(load_config_for_robot());
  EXPECT_TRUE(is_all_zero(larkmesh_config()));

  // Byte 100 falls inside archive_dir, which starts at 66: the first 34 bytes of that text are
  // kept and the rest are zero.
  write_bytes("Larkmesh.cfg", Bytes(full.begin(), full.begin() + 100));
  load_config();
  Bytes expected(kConfigRecordSize, 0);
  std::copy(full.begin(), full.begin() + 100, expected.begin());
  EXPECT_EQ(encoded(larkmesh_config()), expected);

  Bytes longer = full;
  // The 50 extra bytes must not reach the record.
  longer.resize(kConfigRecordSize + 50, 0x77);
  write_bytes("Larkmesh.cfg", longer);
  load_config();
  EXPECT_EQ(encoded(larkmesh_config()), full);
}

TEST_F(ConfigFile, FileIsFoundWhateverItsCaseAndKeepsItsSpellingOnSave) {
  Bytes original = random_config_bytes(3);
  write_bytes("LARKMESH.CFG", original);
  EXPECT_TRUE(load_config_for_robot());
  EXPECT_EQ(encoded(larkmesh_config()), original);
  larkmesh_config().point_net = 321;
  ASSERT_EQ(save_config(), 0);
  EXPECT_EQ(names_besides_lock_file(), std::vector<std::string>{"LARKMESH.CFG"});
  // 321 is 0x0141, so the low byte at offset 334 is 65.
  EXPECT_EQ(read_bytes("LARKMESH.CFG")[334], 321 % 256);
}

TEST_F(ConfigFile, SaveSwitchesTheCacheOffWhenItsSizeIsBelowOne) {
  // Zero is the largest size that switches the cache off, and -32768 is the smallest a signed
  // 16-bit field can hold.
  for (std::int16_t size : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{-32768}}) {
    SCOPED_TRACE(size);
    larkmesh_config().use_ems_cache = 1;
    larkmesh_config().max_cache_size = size;
    ASSERT_EQ(save_config(), 0);
    Bytes bytes = read_bytes("Larkmesh.cfg");
    ASSERT_EQ(bytes.size(), kConfigRecordSize);
    EXPECT_EQ(bytes[326], 0);
    EXPECT_EQ(bytes[328], 0);
    EXPECT_EQ(bytes[329], 0);
    // The save corrects the instance too, not just the bytes it writes.
    EXPECT_EQ(larkmesh_config().use_ems_cache, 0);
  }
  larkmesh_config().use_ems_cache = 1;
  // One is the smallest size that leaves the cache on.
  larkmesh_config().max_cache_size = 1;
  ASSERT_EQ(save_config(), 0);
  EXPECT_EQ(read_bytes("Larkmesh.cfg")[326], 1);
  EXPECT_EQ(read_bytes("Larkmesh.cfg")[328], 1);
}

TEST_F(ConfigFile, FailedSaveIsReportedAndLeavesTheOldFile) {
  Bytes original = random_config_bytes(4);
  write_bytes("Larkmesh.cfg", original);
  load_config();
  larkmesh_config().max_systems = 1;
  // A full disk at the write of the new file makes the save fail.
  file_services_set_write_hook([](int) { return ENOSPC; });
  // EXPECT rather than ASSERT: an ASSERT would return from the test on failure and leave the hook
  // installed for later tests.
  EXPECT_NE(save_config(), 0);
  file_services_set_write_hook(nullptr);
  EXPECT_EQ(read_bytes("Larkmesh.cfg"), original);
}

TEST_F(ConfigFile, ReadOnlyConfigurationIsNotReplaced) {
  Bytes original = random_config_bytes(5);
  write_bytes("Larkmesh.cfg", original);
  ASSERT_EQ(chmod("Larkmesh.cfg", 0444), 0);
  // Root may write any file, so the save runs as a user who may not.
  EXPECT_TRUE(run_unprivileged([] {
    load_config();
    larkmesh_config().max_systems = 1;
    // Error 5 is access denied, the number save_config also gives when the lock is busy.
    return save_config() == 5;
  }));
  EXPECT_EQ(read_bytes("Larkmesh.cfg"), original);
  EXPECT_EQ(names_besides_lock_file(), std::vector<std::string>{"Larkmesh.cfg"});
}

// The file stays itself: its mode and owner, and a link at the old scratch
// name "Larkmesh.$$$" is neither written through nor put in its place.
TEST_F(ConfigFile, ASaveKeepsTheFileAndFollowsNoLink) {
  // Two different modes, so that a fixed default mode for the new file could not pass both rounds.
  for (mode_t mode : {mode_t{0640}, mode_t{0600}}) {
    SCOPED_TRACE(mode);
    write_bytes("Larkmesh.cfg", random_config_bytes(6));
    ASSERT_EQ(chmod("Larkmesh.cfg", mode), 0);
    write_text("victim", "keep");
    // The second round finds the link made by the first, and create_symlink fails when the name is
    // taken. Removing it deletes the link, not its target.
    std::filesystem::remove("Larkmesh.$$$");
    std::filesystem::create_symlink("victim", "Larkmesh.$$$");
    load_config();
    larkmesh_config().point_net = 99;
    ASSERT_EQ(save_config(), 0);
    struct stat facts;
    // lstat looks at the entry itself, so a link put in the file's place would be noticed; stat
    // would follow it.
    ASSERT_EQ(lstat("Larkmesh.cfg", &facts), 0);
    EXPECT_TRUE(S_ISREG(facts.st_mode));
    EXPECT_EQ(facts.st_mode & 07777, mode);
    EXPECT_EQ(read_bytes("Larkmesh.cfg")[334], 99);
    EXPECT_EQ(read_text("victim"), "keep");
  }
}

// Two editors: the second one's save applies only what it changed to what
// the first one saved meanwhile; the same field changed otherwise by both
// leaves the file as the first one left it.
TEST_F(ConfigFile, AnEditorsSaveKeepsWhatAnotherSavedMeanwhile) {
  write_bytes("Larkmesh.cfg", random_config_bytes(7));
  load_config();
  const LarkmeshConfig base = larkmesh_config();
  LarkmeshConfig other = base;  // the other editor: a new netmail folder and Send Direct off
  store_directory(other.netmail_dir, "C:\\OTHER");
  other.send_direct = 0;
  const Bytes others = encoded(other);
  // Written directly, this stands for the other editor's save between our load and our save.
  write_bytes("Larkmesh.cfg", others);

  larkmesh_config().point_net = 1234;
  larkmesh_config().send_direct = 0;  // the same value: no conflict
  ConfigSave save = save_config_edit(base);
  ASSERT_TRUE(save.door.written());
  EXPECT_FALSE(save.conflict);
  // The result must hold the other editor's directory and flag together with our point_net.
  LarkmeshConfig expected = other;
  expected.point_net = 1234;
  EXPECT_EQ(read_bytes("Larkmesh.cfg"), encoded(expected));

  const Bytes before = read_bytes("Larkmesh.cfg");
  load_config();
  const LarkmeshConfig second_base = larkmesh_config();
  write_bytes("Larkmesh.cfg", encoded([&] {
                LarkmeshConfig meanwhile = second_base;
                meanwhile.point_net = 7;
                return meanwhile;
              }()));
  // The base holds 1234, the file 7 and the instance 8: both sides changed the same field to
  // different values, so the save must refuse.
  larkmesh_config().point_net = 8;
  save = save_config_edit(second_base);
  EXPECT_TRUE(save.conflict);
  EXPECT_EQ(read_bytes("Larkmesh.cfg")[334], 7);
  // Differing from the earlier content confirms that the other editor's 7 was kept, not rolled
  // back to 1234.
  EXPECT_NE(read_bytes("Larkmesh.cfg"), before);
}

TEST(StoreDirectory, EndsWithExactlyOneBackslash) {
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"C:\\MAIL", "C:\\MAIL\\"},
      {"C:\\MAIL\\", "C:\\MAIL\\"},
      {"\\", "\\\\"},
      {"C:\\", "C:\\"},
      {"X", "X\\"},
      {"C:\\MAIL\\\\", "C:\\MAIL\\\\"},
  };
  // Only one trailing backslash is removed before one is added, so text typed with two of them is
  // stored with two. "C:\" comes out unchanged for the same reason.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::array<char, kDirectoryFieldSize> field{};
    store_directory(field, c.typed);
    EXPECT_EQ(field_text(field), c.stored);
  }
}

TEST(StoreDirectory, LongestTextFitsWithItsNulAndLongerTextIsCut) {
  std::array<char, kDirectoryFieldSize> field;
  // The filler shows that the terminating NUL is written by store_directory and was not there
  // already.
  field.fill('~');
  store_directory(field, std::string(50, 'D'));
  EXPECT_EQ(field_text(field), std::string(50, 'D') + "\\");
  EXPECT_EQ(field[51], '\0');

  store_directory(field, std::string(80, 'E'));
  EXPECT_EQ(field_text(field), std::string(50, 'E') + "\\");

  // A shorter value leaves the tail of the longer one behind its NUL.
  store_directory(field, "C:\\A");
  EXPECT_EQ(field_text(field), "C:\\A\\");
  // "C:\A\" takes indexes 0 to 4 and its NUL index 5, so index 6 still belongs to the earlier
  // text.
  EXPECT_EQ(field[6], 'E');
}

}  // namespace
