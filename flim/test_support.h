// Helpers shared by flim's tests: a fresh temporary directory per test, whole
// files as bytes, and index pages built by hand (independently of the engine)
// so that expected files can be written down entry by entry.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir_test.h"

using Bytes = std::vector<std::uint8_t>;

// Makes and enters a temporary directory; resets flim's module state, fixes
// the clock at 2026-12-30 10:20:30 and captures the console as a plain stream.
class FlimDirectoryTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

void put_u16_at(Bytes* bytes, std::size_t offset, std::uint16_t value);
void put_u32_at(Bytes* bytes, std::size_t offset, std::uint32_t value);
std::uint32_t u32_at(const Bytes& bytes, std::size_t offset);
std::uint16_t u16_at(const Bytes& bytes, std::size_t offset);

struct PageEntry {
  std::uint32_t right_child;
  std::uint32_t record_reference;
  std::string key;
};
// A 1,024-byte index page with the entries packed and zeros after them.
Bytes make_index_page(std::uint32_t own_offset, std::uint32_t leftmost_child, const std::vector<PageEntry>& entries);
// Root page, free-list head and height: the 1,030-byte header.
Bytes make_index_header(const Bytes& root_page, std::uint32_t free_head, std::uint16_t height);
