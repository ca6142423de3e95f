/*
 * Checks the byte layout of a pause record, then what set_pause_record does to a list that already
 * holds two records of one address. The lists are built in memory, so no file is touched.
 */
#include "data/pause_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PauseRecord, EachFieldSitsAtItsOffsetLittleEndian) {
  PauseRecord record;
  // The two bytes of each number differ, and so do the three numbers, so a swapped byte order or
  // field shows up.
  record.address = SystemAddress{0x0102, 0x0304, 0x0506};
  record.area_flags[0] = 0xA0;
  // The last flag lands on byte 1007, the record's last.
  record.area_flags[1001] = 0xA1;
  std::array<std::uint8_t, kPauseRecordSize> bytes{};
  encode_pause_record(record, bytes);
  EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]}),
            (std::vector<int>{0x02, 0x01, 0x04, 0x03, 0x06, 0x05}));
  EXPECT_EQ(bytes[6], 0xA0);
  EXPECT_EQ(bytes[6 + 1001], 0xA1);
  const PauseRecord again = decode_pause_record(bytes);
  EXPECT_EQ(again.address, record.address);
  EXPECT_EQ(again.area_flags, record.area_flags);
  EXPECT_EQ(encoded_pause_address(bytes), record.address);
}

// Builds a record that differs from the others only in its node and the flag of area 3.
std::vector<std::uint8_t> encoded(std::uint16_t node, std::uint8_t flag) {
  PauseRecord record;
  record.address = SystemAddress{1, 1, node};
  record.area_flags[3] = flag;
  std::vector<std::uint8_t> bytes(kPauseRecordSize);
  encode_pause_record(record, std::span<std::uint8_t, kPauseRecordSize>(bytes.data(), kPauseRecordSize));
  return bytes;
}

// The file keeps one record per address, in the place of its first one.
TEST(SetPauseRecord, ReplacesTheFirstRecordDropsLaterOnesOrAddsAtTheEnd) {
  // The four cases cross a node that is present twice with one that is absent, each set and
  // removed.
  struct Case {
    const char* name;
    std::uint16_t node;
    bool remove;
    std::vector<std::vector<std::uint8_t>> after;
    std::vector<bool> from_file;  // each record kept its origin
  } cases[] = {
      {"replaced in place, its later copy dropped",
       2,
       false,
       {encoded(1, 1), encoded(2, 9), encoded(3, 1)},
       {true, true, true}},
      {"removed with its copy", 2, true, {encoded(1, 1), encoded(3, 1)}, {true, true}},
      {"added at the end",
       4,
       false,
       {encoded(1, 1), encoded(2, 1), encoded(3, 1), encoded(2, 2), encoded(4, 9)},
       {true, true, true, true, false}},
      {"an address without a record removed: nothing changes",
       4,
       true,
       {encoded(1, 1), encoded(2, 1), encoded(3, 1), encoded(2, 2)},
       {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nodes 1, 2, 3 and 2 again; the second record of node 2 carries flag 2, so it can be told
    // from the first.
    DoorFileState file;
    std::size_t origin = 0;
    for (const auto& bytes : {encoded(1, 1), encoded(2, 1), encoded(3, 1), encoded(2, 2)})
      file.records.push_back(DoorRecord{bytes, origin++});
    // Left empty for a removal, which is how set_pause_record is told to remove.
    std::optional<PauseRecord> record;
    if (!c.remove) {
      record = PauseRecord{SystemAddress{1, 1, c.node}, {}};
      record->area_flags[3] = 9;
    }
    set_pause_record(file, SystemAddress{1, 1, c.node}, record);
    // Stops here on a wrong count, since the loop below would read past the end.
    ASSERT_EQ(file.records.size(), c.after.size());
    for (std::size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_EQ(file.records[i].bytes, c.after[i]) << i;
      // A replaced record keeps its origin, while one added at the end has none.
      EXPECT_EQ(file.records[i].origin.has_value(), c.from_file[i]) << i;
    }
  }
}

}  // namespace
