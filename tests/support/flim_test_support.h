// Helpers shared by flim's tests: a fresh temporary directory per test, whole
// files as bytes, and index pages built by hand from the layout in
// index_engine.h (not through the engine)
// so that expected files can be written down entry by entry.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/byte_fields.h"
#include "tests/support/temp_dir_test.h"

// Makes and enters a temporary directory; resets flim's module state, fixes
// the clock at 2026-12-30 10:20:30 and captures the console as a plain stream.
class FlimDirectoryTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The folders "bbs" (the BBS data) and "cd", filboard.bbs with two areas of
  // which area 2 lies in "cd\", and an empty file base: files.bbs and
  // areas.idx empty, files.idx an index without keys.
  void lay_out_empty_base_with_area_two_on_cd();
};

struct PageEntry {
  std::uint32_t right_child;
  std::uint32_t record_reference;
  std::string key;
};
// A 1,024-byte index page with the entries packed and zeros after them.
Bytes make_index_page(std::uint32_t own_offset, std::uint32_t leftmost_child,
                      const std::vector<PageEntry>& entries);
// Root page, free-list head and height: the 1,030-byte header.
Bytes make_index_header(const Bytes& root_page, std::uint32_t free_head, std::uint16_t height);
// The 1,030 bytes of an index without keys.
Bytes empty_index_bytes();

// A files.bbs record written down byte by byte, as the BBS lays it out: the
// fields the chains and the index use, every other byte zero.
Bytes file_record_bytes(std::int16_t area, std::uint32_t previous, std::uint32_t next,
                        const std::string& name);
// One areas.idx entry.
Bytes area_entry_bytes(std::int16_t area, std::uint32_t first);
Bytes joined(std::initializer_list<Bytes> parts);

// flim_run with the arguments (the program name is added) and environment,
// giving the status also when a fatal condition ends the run.
int run_flim(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

// The names the console showed as imported ("     NAME" lines), in order.
std::vector<std::string> printed_names(const std::string& console_text);

// A list file of the names, one line each with size, date and description.
void write_list(const std::string& path, const std::vector<std::string>& names);

// What the base in the directory holds: check_base_bytes of its three files,
// and the names of the area's chain and of files.idx.
struct BaseContents {
  std::vector<std::string> problems;
  std::vector<std::string> notes;
  std::vector<std::string> chain_names;  // the area's chain, in order
  std::vector<std::string> index_keys;   // files.idx, in key order
  std::size_t record_count = 0;
};
BaseContents read_base(const std::string& directory, std::int16_t area);
