/*
 * Checks the grid's fill order and limit, what a refill clears, the order in which tags are
 * visited, the starting area and the 16-bit conversion. The grid outlives a single test, so the
 * fixture resets it before each one.
 */
#include "control/control_state.h"

#include <gtest/gtest.h>

#include "tests/support/control_test_support.h"

namespace {

class ControlState : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    control_reset();
  }
};

TEST_F(ControlState, ColumnsFillDownThenAcrossAndStopAfterSixtyThree) {
  std::vector<SystemRecord> systems;
  // Seventy matches are seven more than the grid holds, so the limit is really reached.
  for (int i = 1; i <= 70; ++i) systems.push_back(make_system(1, 100, static_cast<std::uint16_t>(i), {5}));
  // Lands between nodes 2 and 3; entry 2 must still hold node 3, which shows that a skipped system
  // uses up no slot.
  systems.insert(systems.begin() + 2, make_system(2, 200, 1, {6}));  // not on area 5
  fill_linked_systems(systems, 5);
  EXPECT_EQ(linked_entry(0, 0).node, 1);
  EXPECT_EQ(linked_entry(0, 2).node, 3);
  EXPECT_EQ(linked_entry(0, 20).node, 21);
  EXPECT_EQ(linked_entry(1, 0).node, 22);
  EXPECT_EQ(linked_entry(2, 20).node, 63);
  EXPECT_TRUE(linked_systems_full());
  // Node 64 is the first match past the last slot.
  EXPECT_FALSE(address_is_linked(1, 100, 64));
  EXPECT_FALSE(address_is_linked(2, 200, 1));
  EXPECT_TRUE(address_is_linked(1, 100, 63));
}

TEST_F(ControlState, RefillClearsTagsAndEmptiesUnusedEntries) {
  std::vector<SystemRecord> systems = {make_system(1, 1, 1, {2}), make_system(1, 1, 2, {2})};
  fill_linked_systems(systems, 2);
  linked_entry(0, 1).tagged = true;
  // The span covers the first system only, so the second slot must lose both its address and its
  // tag.
  fill_linked_systems(std::span<const SystemRecord>(systems.data(), 1), 2);
  EXPECT_FALSE(linked_entry(0, 0).tagged);
  EXPECT_EQ(linked_entry(0, 1).zone, 0);
  EXPECT_TRUE(tagged_entries().empty());
  EXPECT_FALSE(linked_systems_full());
}

TEST_F(ControlState, TaggedEntriesAreVisitedRowByRowAcrossColumns) {
  std::vector<SystemRecord> systems;
  // Two full columns take 42 systems, which puts node 43 at the top of the third.
  for (int i = 1; i <= 45; ++i) systems.push_back(make_system(1, 1, static_cast<std::uint16_t>(i), {1}));
  fill_linked_systems(systems, 1);
  // Tagged out of visiting order, so the expected sequence can only come from the scan.
  linked_entry(2, 0).tagged = true;  // node 43
  linked_entry(0, 1).tagged = true;  // node 2
  linked_entry(0, 0).tagged = true;  // node 1
  linked_entry(1, 0).tagged = true;  // node 22
  std::vector<int> nodes;
  for (const EntryPosition& at : tagged_entries()) nodes.push_back(linked_entry(at.column, at.entry).node);
  EXPECT_EQ(nodes, (std::vector<int>{1, 22, 43, 2}));
}

TEST_F(ControlState, FirstAreaNumberNeedsAWholeRecord) {
  EXPECT_EQ(first_area_number(), 0);  // no area.dat
  Bytes two = encode_areas({make_area("B", "Board b", 9), make_area("A", "Board a", 4)});
  // The file is cut to 61 bytes, short of one whole record.
  write_bytes("Area.dat", Bytes(two.begin(), two.begin() + 61));
  EXPECT_EQ(first_area_number(), 0);
  write_bytes("Area.dat", two);
  // Position in the file decides, not the lowest number: 9 comes first although 4 is also there.
  EXPECT_EQ(first_area_number(), 9);
}

TEST(NumberFromText, KeepsSixteenBits) {
  struct Case {
    const char* text;
    std::uint16_t value;
  } cases[] = {{"", 0},      {"0", 0},        {"00042", 42},   {"65535", 65535},
               {"65536", 0}, {"70000", 4464}, {"99999", 34463}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(number_from_text(c.text), c.value);
  }
}

}  // namespace
