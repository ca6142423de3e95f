/*
 * Checks how system, area and board records are laid out in bytes and how the lookups behave on
 * whole, partial and missing files. The layout tests compare encoded records with literal offsets
 * and values. The file tests then use the same encoders to build their input, write it to the
 * current directory and call the readers, so a layout failure can make later tests fail too. Board
 * records have no encoder here and are put together byte by byte.
 */
#include "data/records.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "data/file_services.h"
#include "tests/support/temp_dir_test.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test runs in a fresh temporary directory, because the record files
// live in the current directory.
class RecordFiles : public TempDirTest {
 protected:
  static bool exists(const std::string& name) { return std::filesystem::exists(name); }
};

// Access level and password follow from the node number: node 7 gets level 70 and password "PW7".
// Two systems with the same address therefore differ only in the areas passed in.
SystemRecord make_system(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                         std::initializer_list<int> areas = {}) {
  SystemRecord record;
  record.zone = zone;
  record.net = net;
  record.node = node;
  record.archive_code = 'Z';
  record.attach_code = 'H';
  record.access_level = static_cast<std::uint16_t>(node * 10);
  set_text_keep_tail(record.areafix_password, "PW" + std::to_string(node));
  for (int area : areas) set_area_flag(record, area, true);
  return record;
}

AreaRecord make_area(const std::string& tag, int number, std::uint16_t access_level = 0) {
  AreaRecord record;
  set_text_keep_tail(record.echo_tag, tag);
  set_text_keep_tail(record.area_name, "Board " + std::to_string(number));
  record.area_number = static_cast<std::uint16_t>(number);
  record.access_level = access_level;
  return record;
}

// The fixed-size span does not check the vector's length, so the vector must be made exactly one
// record long first.
Bytes system_bytes(const SystemRecord& record) {
  Bytes bytes(kSystemRecordSize);
  encode_system_record(record, std::span<std::uint8_t, kSystemRecordSize>(bytes.data(), kSystemRecordSize));
  return bytes;
}

Bytes area_bytes(const AreaRecord& record) {
  Bytes bytes(kAreaRecordSize);
  encode_area_record(record, std::span<std::uint8_t, kAreaRecordSize>(bytes.data(), kAreaRecordSize));
  return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The generator's sequence is fixed by the C++ standard, so a seed that fails gives the same bytes
// again on the next run.
Bytes random_bytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  Bytes bytes(count);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
  return bytes;
}

// Builds one full-size record for each name. A name as long as the record gets no NUL, and a
// longer one must not be passed, because the copy is not bounded.
Bytes board_file(std::initializer_list<std::string> names) {
  Bytes bytes;
  for (const std::string& name : names) {
    Bytes board(kBoardRecordSize, 0xEE);  // the BBS's own bytes after the name
    std::copy(name.begin(), name.end(), board.begin());
    if (name.size() < kBoardRecordSize) board[name.size()] = 0;
    bytes.insert(bytes.end(), board.begin(), board.end());
  }
  return bytes;
}

// ---- Layout ----

TEST(RecordLayout, SystemFieldsLieAtTheirOffsetsLittleEndian) {
  SystemRecord record;
  // The two bytes of each number differ, so a swapped byte order cannot pass unnoticed.
  record.zone = 0x0102;
  record.net = 0x0304;
  record.node = 0xFFFE;
  record.archive_code = 'J';
  record.attach_code = 'C';
  record.area_flags[0] = 7;
  // The flags start at byte 8, so entry 1001, the last one, lies at 8 + 1001 = 1009, directly
  // before the access level.
  record.area_flags[1001] = 9;
  record.access_level = 0xA1B2;
  set_text_keep_tail(record.areafix_password, "SECRET12");
  Bytes bytes = system_bytes(record);
  EXPECT_EQ(bytes[0], 0x02);
  EXPECT_EQ(bytes[1], 0x01);
  EXPECT_EQ(bytes[2], 0x04);
  EXPECT_EQ(bytes[3], 0x03);
  EXPECT_EQ(bytes[4], 0xFE);
  EXPECT_EQ(bytes[5], 0xFF);
  EXPECT_EQ(bytes[6], 'J');
  EXPECT_EQ(bytes[7], 'C');
  EXPECT_EQ(bytes[8], 7);
  EXPECT_EQ(bytes[1009], 9);
  EXPECT_EQ(bytes[1010], 0xB2);
  EXPECT_EQ(bytes[1011], 0xA1);
  // The explicit length of 9 brings the closing NUL into the comparison; without it the string
  // would end at the 2.
  EXPECT_EQ(std::string(bytes.begin() + 1012, bytes.begin() + 1021), std::string("SECRET12\0", 9));
}

TEST(RecordLayout, AreaFieldsLieAtTheirOffsetsLittleEndian) {
  // 0x0203 is 515, which is why the area name expected below is "Board 515".
  AreaRecord record = make_area("FIDO.SYSOP", 0x0203, 0x0405);
  Bytes bytes = area_bytes(record);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "FIDO.SYSOP");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 36)), "Board 515");
  EXPECT_EQ(bytes[58], 0x03);
  EXPECT_EQ(bytes[59], 0x02);
  EXPECT_EQ(bytes[60], 0x05);
  EXPECT_EQ(bytes[61], 0x04);
}

// Random bytes put data behind the NUL of text fields and values other than 0 and 1 into the
// flags. The round trip passes only if decoding keeps these as they are instead of tidying them,
// so rewriting a record does not alter bytes nobody changed.
TEST(RecordLayout, DecodeThenEncodeGivesBackEveryByte) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    Bytes system = random_bytes(kSystemRecordSize, seed);
    EXPECT_EQ(system_bytes(decode_system_record(
                  std::span<const std::uint8_t, kSystemRecordSize>(system.data(), kSystemRecordSize))),
              system);
    Bytes area = random_bytes(kAreaRecordSize, seed);
    EXPECT_EQ(area_bytes(decode_area_record(
                  std::span<const std::uint8_t, kAreaRecordSize>(area.data(), kAreaRecordSize))),
              area);
  }
}

// A field filled to its last byte has no terminator, so reading must stop at the field's width and
// not run on into the next field.
TEST(RecordFields, TextWithoutNulIsReadWithinItsWidth) {
  Bytes bytes(kAreaRecordSize, 'X');  // no NUL anywhere
  AreaRecord record =
      decode_area_record(std::span<const std::uint8_t, kAreaRecordSize>(bytes.data(), kAreaRecordSize));
  EXPECT_EQ(field_text(record.echo_tag), std::string(kEchoTagSize, 'X'));
  EXPECT_EQ(field_text(record.area_name), std::string(kAreaNameSize, 'X'));

  BoardRecord board;
  board.bytes.fill('B');
  EXPECT_EQ(board_name(board).size(), kBoardRecordSize);
}

TEST(RecordFields, SetTextCutsToWidthAndKeepsTheTailAfterTheNul) {
  std::array<char, 10> field;
  field.fill('T');
  set_text_keep_tail(field, "abc");
  EXPECT_EQ(field_text(field), "abc");
  // "abc" and its NUL take up indexes 0 to 3, so index 4 is the first byte that must keep its old
  // value.
  EXPECT_EQ(field[4], 'T');
  set_text_keep_tail(field, "0123456789ABC");
  // Ten bytes hold nine characters and the NUL, so the text is cut after the 8.
  EXPECT_EQ(field_text(field), "012345678");
  EXPECT_EQ(field[9], '\0');
}

TEST(RecordFields, BoardNamesAreCutTo21ForTheAreaName) {
  // The 21 characters kept end in the middle of "thirty"; the cut pays no heed to words.
  EXPECT_EQ(area_name_from_board("A board name of thirty chars!!"), "A board name of thirt");
  EXPECT_EQ(area_name_from_board("Short"), "Short");
  AreaRecord record;
  set_text_keep_tail(record.area_name, area_name_from_board(std::string(40, 'n')));
  EXPECT_EQ(field_text(record.area_name), std::string(kAreaNameMaxLength, 'n'));
}

// The array has entries 0 to 1001. Indexes -1 and 1002 lie just outside it and must be ignored on
// writing and read as false.
TEST(RecordFields, AreaFlagsOutsideTheArrayAreNeitherReadNorWritten) {
  SystemRecord record;
  set_area_flag(record, 1002, true);
  set_area_flag(record, -1, true);
  EXPECT_EQ(record.area_flags, SystemRecord{}.area_flags);
  EXPECT_FALSE(receives_area(record, 1002));
  EXPECT_FALSE(receives_area(record, -1));
  set_area_flag(record, 1001, true);
  EXPECT_TRUE(receives_area(record, 1001));
  // Entry 1001 can be set and read on its own, yet it must not make a system count as receiving an
  // area.
  EXPECT_FALSE(receives_any_area(record));  // 1001 is no area in use
  set_area_flag(record, 1000, true);
  EXPECT_TRUE(receives_any_area(record));
}

TEST(RecordFields, ArchiveAndAttachNames) {
  EXPECT_STREQ(archive_name('J'), "Arj");
  EXPECT_STREQ(archive_name('Z'), "Pkzip");
  EXPECT_STREQ(archive_name('O'), "Zoo");
  // Codes are case-sensitive, and an unknown one gives an empty string, not a null pointer.
  EXPECT_STREQ(archive_name('z'), "");
  EXPECT_STREQ(attach_name('H'), "Hold");
  EXPECT_STREQ(attach_name('\0'), "");
}

// ---- Operations on files ----

TEST_F(RecordFiles, MissingFilesReadAsEmptyAndAreNotCreated) {
  SystemRecord system;
  AreaRecord area;
  BoardRecord board;
  EXPECT_EQ(board_has_area(1), 0);
  EXPECT_EQ(echo_tag_in_use("FIDO"), 0);
  EXPECT_FALSE(find_system_record(1, 2, 3, &system));
  EXPECT_FALSE(find_area_record(1, &area));
  EXPECT_FALSE(zone_has_system_with_area(1, 1));
  EXPECT_TRUE(read_system_records().empty());
  EXPECT_TRUE(read_area_records().empty());
  EXPECT_TRUE(read_board_names().empty());
  EXPECT_FALSE(read_area_record_at(0, &area));
  EXPECT_FALSE(read_board_record(0, &board));
  // The directory must still be empty, which shows that no lookup created the file it failed to
  // find.
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST_F(RecordFiles, BoardHasAreaFindsTheNumberAnywhereInTheFile) {
  // The numbers are neither sorted nor equal to their positions, so only a search through all the
  // records finds 17 and rules out 5.
  write_bytes("area.dat", concat({area_bytes(make_area("A", 9)), area_bytes(make_area("B", 4)),
                                  area_bytes(make_area("C", 17))}));
  EXPECT_EQ(board_has_area(9), 1);
  EXPECT_EQ(board_has_area(17), 1);
  EXPECT_EQ(board_has_area(5), 0);
}

TEST_F(RecordFiles, EchoTagInUseIgnoresCaseButNotLength) {
  write_bytes("area.dat",
              concat({area_bytes(make_area("FIDO.SYSOP", 1)), area_bytes(make_area("NET_DEV", 2))}));
  EXPECT_EQ(echo_tag_in_use("fido.sysop"), 1);
  EXPECT_EQ(echo_tag_in_use("Net_Dev"), 1);
  // One character too few and one too many must both miss, so neither a prefix of a tag nor a tag
  // extended by a letter counts as a match.
  EXPECT_EQ(echo_tag_in_use("fido.syso"), 0);
  EXPECT_EQ(echo_tag_in_use("fido.sysops"), 0);
  AreaRecord found;
  ASSERT_TRUE(find_area_by_echo_tag("net_dev", &found));
  EXPECT_EQ(found.area_number, 2);
}

TEST_F(RecordFiles, EchoTagFieldWithoutNulMatchesItsFullWidth) {
  Bytes record = area_bytes(make_area("", 3));
  // The bytes are filled in after encoding because set_text_keep_tail always leaves room for a NUL
  // and could not produce this field.
  std::fill(record.begin(), record.begin() + kEchoTagSize, 'Q');
  write_bytes("area.dat", record);
  EXPECT_EQ(echo_tag_in_use(std::string(kEchoTagSize, 'q').c_str()), 1);
  EXPECT_EQ(echo_tag_in_use(std::string(kEchoTagSize - 1, 'q').c_str()), 0);
}

TEST_F(RecordFiles, TrailingPartialAreaIsIgnored) {
  Bytes two = concat({area_bytes(make_area("A", 1)), area_bytes(make_area("B", 2))});
  // Two records of 62 bytes make 124, and the extra byte stands where a third would start. Index 2
  // must therefore fail even though the file has data at that offset.
  write_bytes("area.dat", concat({two, Bytes{0x42}}));  // 125 bytes
  EXPECT_EQ(read_area_records().size(), 2u);
  AreaRecord area;
  EXPECT_FALSE(read_area_record_at(2, &area));
}

TEST_F(RecordFiles, FindTakesTheFirstMatch) {
  // Both systems have the address 2:5/7 and differ only in their area flags, so comparing the
  // encoded bytes shows which one was returned.
  SystemRecord first = make_system(2, 5, 7, {1});
  SystemRecord second = make_system(2, 5, 7, {2});
  write_bytes("systems.dat",
              concat({system_bytes(make_system(1, 1, 1)), system_bytes(first), system_bytes(second)}));
  SystemRecord found;
  ASSERT_TRUE(find_system_record(2, 5, 7, &found));
  EXPECT_EQ(system_bytes(found), system_bytes(first));

  // The same rule for areas: both have number 3, and the tag tells them apart.
  write_bytes("area.dat", concat({area_bytes(make_area("X", 3)), area_bytes(make_area("Y", 3))}));
  AreaRecord area;
  ASSERT_TRUE(find_area_record(3, &area));
  EXPECT_EQ(field_text(area.echo_tag), "X");
}

TEST_F(RecordFiles, ZoneRuleLooksForASystemOfTheZoneWithTheFlag) {
  write_bytes("systems.dat",
              concat({system_bytes(make_system(1, 1, 1, {5})), system_bytes(make_system(2, 1, 1, {6}))}));
  EXPECT_TRUE(zone_has_system_with_area(1, 5));
  EXPECT_TRUE(zone_has_system_with_area(2, 6));
  // Area 5 is flagged only in zone 1, and zone 3 has no system at all. The zone and the flag must
  // match in the same record.
  EXPECT_FALSE(zone_has_system_with_area(2, 5));
  EXPECT_FALSE(zone_has_system_with_area(3, 5));
}

TEST_F(RecordFiles, ReadersListWholeRecordsInFileOrder) {
  write_bytes("area.dat", concat({area_bytes(make_area("C", 3)), area_bytes(make_area("A", 1))}));
  std::vector<AreaRecord> areas = read_area_records();
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].area_number, 3);
  EXPECT_EQ(areas[1].area_number, 1);
  AreaRecord second;
  ASSERT_TRUE(read_area_record_at(1, &second));
  EXPECT_EQ(second.area_number, 1);
  EXPECT_FALSE(read_area_record_at(-1, &second));
  // INT_MAX times the record size does not fit in 32 bits; such an index must still be answered
  // with false.
  EXPECT_FALSE(read_area_record_at(INT_MAX, &second));

  // The zero bytes at the end are one short of a record and must not be listed as a third system.
  write_bytes("systems.dat", concat({system_bytes(make_system(1, 1, 1)), system_bytes(make_system(2, 2, 2)),
                                     Bytes(kSystemRecordSize - 1, 0)}));
  EXPECT_EQ(read_system_records().size(), 2u);
}

TEST_F(RecordFiles, BoardNamesComeFromMsgboardWithTheirBytesKept) {
  // The third board has an empty name and stays in the list, so a name's position still matches
  // its record's position. The 100 bytes after it are no whole record.
  Bytes boards = concat({board_file({"Local Chat", std::string(30, 'L'), ""}), Bytes(100, 'x')});
  // The name is written in capitals here and in small letters in the next test; the readers must
  // find both.
  write_bytes("MSGBOARD.BBS", boards);
  EXPECT_EQ(read_board_names(), (std::vector<std::string>{"Local Chat", std::string(30, 'L'), ""}));
  BoardRecord board;
  ASSERT_TRUE(read_board_record(1, &board));
  EXPECT_EQ(board_name(board), std::string(30, 'L'));
  // Byte 275 lies well past the 30-character name and its NUL, so it must still hold the filler
  // from board_file.
  EXPECT_EQ(board.bytes[275], 0xEE);
  EXPECT_FALSE(read_board_record(3, &board));  // only the partial tail is there
}

TEST_F(RecordFiles, BoardsPastTheLastAreaNumberAreNotOffered) {
  Bytes boards;
  // Writes 1002 boards. The list must stop at 1000, and its last name shows that the surplus was
  // dropped from the end and not from the start.
  for (int number = 1; number <= kLastAreaNumber + 2; ++number) {
    Bytes one = board_file({"Board " + std::to_string(number)});
    boards.insert(boards.end(), one.begin(), one.end());
  }
  write_bytes("msgboard.bbs", boards);
  std::vector<std::string> names = read_board_names();
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kLastAreaNumber));
  EXPECT_EQ(names.back(), "Board 1000");
}

}  // namespace
