/*
 * Sets up and clears flim's module state around each test, and packs index pages and numbers as
 * bytes, low byte first. A header is made from a finished root page, so make_index_page comes
 * before make_index_header.
 */
#include "flim/test_support.h"

#include <cstdlib>
#include <filesystem>

#include "data/calendar.h"
#include "flim/console.h"
#include "flim/file_base.h"
#include "flim/file_lookup.h"
#include "flim/index_engine.h"

void FlimDirectoryTest::SetUp() {
  TempDirTest::SetUp();
  index_reset();
  file_base_reset();
  file_lookup_reset();
  calendar_set_fixed_time(2026, 12, 30, 10, 20, 30, 0);
  console_start_captured(false, 25, 0);
}

// The modules are reset before the base class takes down the directory.
void FlimDirectoryTest::TearDown() {
  file_base_reset();
  index_reset();
  calendar_reset();
  TempDirTest::TearDown();
}

void put_u16_at(Bytes* bytes, std::size_t offset, std::uint16_t value) {
  (*bytes)[offset] = static_cast<std::uint8_t>(value);
  (*bytes)[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// 0x12345678 is stored as 78 56 34 12; the four bytes must already exist.
void put_u32_at(Bytes* bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Widened before shifting, so a high top byte can't reach an int's sign bit.
std::uint32_t u32_at(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t u16_at(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

Bytes make_index_page(std::uint32_t own_offset, std::uint32_t leftmost_child, const std::vector<PageEntry>& entries) {
  Bytes page(1024, 0);
  put_u32_at(&page, 0, own_offset);
  put_u32_at(&page, 6, leftmost_child);
  std::size_t at = 10;
  for (const PageEntry& entry : entries) {
    put_u32_at(&page, at, entry.right_child);
    put_u32_at(&page, at + 4, entry.record_reference);
    std::copy(entry.key.begin(), entry.key.end(), page.begin() + static_cast<std::ptrdiff_t>(at + 8));
    // Eight bytes of numbers, the key and one zero left after it: a 12-character key takes 21.
    // Entries must fit the page.
    at += 9 + entry.key.size();
  }
  // Counts entry bytes only: two such entries end at 52 and store 42.
  put_u16_at(&page, 4, static_cast<std::uint16_t>(at - 10));
  return page;
}

Bytes make_index_header(const Bytes& root_page, std::uint32_t free_head, std::uint16_t height) {
  Bytes header = root_page;
  header.resize(1030, 0);
  put_u32_at(&header, 1024, free_head);
  put_u16_at(&header, 1028, height);
  return header;
}
