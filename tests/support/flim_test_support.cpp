/*
 * Prepares a repeatable world for flim's tests, writes its data files byte by byte and reads the
 * results back for comparison. The fixture resets the module state and fixes the time before a
 * test, and undoes this before the directory is left. Index files are assembled from the bottom
 * up: entries into a page, the root page into a header. A test then usually runs the program in
 * this process and checks the base it left behind.
 */
#include "tests/support/flim_test_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "data/calendar.h"
#include "flim/base_check.h"
#include "flim/console.h"
#include "flim/file_base.h"
#include "flim/file_lookup.h"
#include "flim/file_records.h"
#include "flim/flim_run.h"
#include "flim/index_check.h"
#include "flim/index_engine.h"
#include "flim/program_exit.h"
#include "flim/run_clock.h"

void FlimDirectoryTest::SetUp() {
  TempDirTest::SetUp();
  index_reset();
  file_base_reset();
  file_lookup_reset();
  calendar_set_fixed_time(2026, 12, 30, 10, 20, 30, 0);
  // A clock that stands still: batches are cut by their size alone, so a run
  // makes the same writes however loaded the machine is.
  run_clock_set([]() -> std::int64_t { return 0; });
  console_start_captured(false, 25, 0);
}

void FlimDirectoryTest::lay_out_empty_base_with_area_two_on_cd() {
  ASSERT_EQ(mkdir("bbs", 0755), 0);
  ASSERT_EQ(mkdir("cd", 0755), 0);
  // Two area records of 204 bytes. The second starts at 204 and has its path at byte 24; the four
  // bytes copied are the three characters and their NUL. Area 1 stays all zero.
  Bytes boards(2 * 204, 0);
  std::memcpy(boards.data() + 204 + 24, "cd\\", 4);
  write_bytes("bbs/filboard.bbs", boards);
  write_bytes("bbs/files.bbs", {});
  write_bytes("bbs/areas.idx", {});
  write_bytes("bbs/files.idx", empty_index_bytes());
}

void FlimDirectoryTest::TearDown() {
  run_clock_set(nullptr);
  file_base_reset();
  index_reset();
  calendar_reset();
  TempDirTest::TearDown();
}

Bytes make_index_page(std::uint32_t own_offset, std::uint32_t leftmost_child,
                      const std::vector<PageEntry>& entries) {
  Bytes page(kIndexPageSize, 0);
  put_u32_at(&page, kIndexPageOwnOffset, own_offset);
  put_u32_at(&page, kIndexPageLeftmostOffset, leftmost_child);
  // Entries follow one another without gaps, each taking the fixed part plus the length of its
  // key. The used field therefore counts bytes, not entries: keys of 5 and 8 characters give twice
  // the fixed size plus 13. All entries together must fit in the page.
  std::size_t at = kIndexEntryAreaOffset;
  for (const PageEntry& entry : entries) {
    put_u32_at(&page, at + kIndexEntryRightChildOffset, entry.right_child);
    put_u32_at(&page, at + kIndexEntryReferenceOffset, entry.record_reference);
    std::copy(entry.key.begin(), entry.key.end(),
              page.begin() + static_cast<std::ptrdiff_t>(at + kIndexEntryKeyOffset));
    at += kIndexEntryFixedSize + entry.key.size();
  }
  put_u16_at(&page, kIndexPageUsedOffset, static_cast<std::uint16_t>(at - kIndexEntryAreaOffset));
  return page;
}

Bytes make_index_header(const Bytes& root_page, std::uint32_t free_head, std::uint16_t height) {
  Bytes header = root_page;
  // The root page stays at the front and the new bytes at the end start as zero. Going from 1,024
  // to 1,030 bytes adds six, the size of a 32-bit and a 16-bit field.
  header.resize(kIndexHeaderSize, 0);
  put_u32_at(&header, kIndexFreeHeadOffset, free_head);
  put_u16_at(&header, kIndexHeightOffset, height);
  return header;
}

// The root is the only page, hence offset 0 and height 1, with no child to the left and nothing on
// the free list.
Bytes empty_index_bytes() { return make_index_header(make_index_page(0, 0xFFFFFFFF, {}), 0xFFFFFFFF, 1); }

Bytes file_record_bytes(std::int16_t area, std::uint32_t previous, std::uint32_t next,
                        const std::string& name) {
  Bytes record(186, 0);
  // The cast keeps the bit pattern of a negative area number, so -1 is stored as FF FF.
  put_u16_at(&record, 2, static_cast<std::uint16_t>(area));
  put_u32_at(&record, 4, previous);
  put_u32_at(&record, 8, next);
  std::copy(name.begin(), name.end(), record.begin() + 12);
  return record;
}

// Area 2 with its first record at 186 becomes 02 00 BA 00 00 00.
Bytes area_entry_bytes(std::int16_t area, std::uint32_t first) {
  Bytes entry(6, 0);
  put_u16_at(&entry, 0, static_cast<std::uint16_t>(area));
  put_u32_at(&entry, 2, first);
  return entry;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

int run_flim(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  // The pointers refer to the caller's strings, which outlive the run. The environment has no
  // count, so a null pointer ends it.
  std::vector<const char*> argv{"flim"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::vector<const char*> envp;
  for (const std::string& entry : environment) envp.push_back(entry.c_str());
  envp.push_back(nullptr);
  try {
    return flim_run(static_cast<int>(argv.size()), argv.data(), envp.data());
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
}

std::vector<std::string> printed_names(const std::string& console_text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < console_text.size()) {
    std::size_t end = console_text.find('\n', start);
    // A last line without a newline still counts.
    if (end == std::string::npos) end = console_text.size();
    std::string line = console_text.substr(start, end - start);
    // The five spaces must open the line; exactly those are cut off, and lines without them are
    // skipped.
    if (line.rfind("     ", 0) == 0) names.push_back(line.substr(5));
    start = end + 1;
  }
  return names;
}

void write_list(const std::string& path, const std::vector<std::string>& names) {
  std::string text;
  // The name A.ZIP gives the line "A.ZIP 100 01-02-93 The file A.ZIP".
  for (const std::string& name : names) text += name + " 100 01-02-93 The file " + name + "\n";
  write_text(path, text);
}

BaseContents read_base(const std::string& directory, std::int16_t area) {
  Bytes files = read_bytes(directory + "/files.bbs");
  Bytes areas = read_bytes(directory + "/areas.idx");
  Bytes index = read_bytes(directory + "/files.idx");
  BaseCheckResult check = check_base_bytes(files, areas, index);
  BaseContents contents;
  contents.problems = check.problems;
  contents.notes = check.notes;
  contents.record_count = check.record_count;
  for (const AreaChain& chain : check.chains) {
    // The check lists the chains of all areas. Names are taken only from the requested one, in
    // chain order, by decoding the record at each offset in files.bbs.
    if (chain.area_number != area) continue;
    for (std::uint32_t offset : chain.records) {
      contents.chain_names.push_back(record_file_name(decode_file_record(
          std::span<const std::uint8_t, kFileRecordSize>(files.data() + offset, kFileRecordSize))));
    }
  }
  // With no index bytes there is nothing to walk, so the key list stays empty while the problems
  // found above are still reported.
  if (!index.empty()) {
    for (const IndexCheckEntry& entry : index_check_bytes(index).entries)
      contents.index_keys.push_back(entry.key);
  }
  return contents;
}
