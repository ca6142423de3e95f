// flim --check: every rule of the file base, checked without writing anything.
//
// files.bbs holds whole records; areas.idx whole entries, one per area (a
// later entry for an area already listed is damage: the first one wins, so
// the later chain is lost to the BBS). From each area's entry its chain is
// walked: every link lies on a record boundary inside the file and leads to a
// record of the area that no other chain holds, each record's previous link
// names the record before it, the last record's next link is 0 and the first
// record's previous link names the last. files.idx must pass every rule of
// index_check.h, and every key must name a record of some chain that carries
// that name.
//
// Sound, but told as notes, are what a run that was killed or met a full disk
// leaves behind, and what flim itself does on purpose: records in no chain (a
// batch appended but not yet linked), a first record whose previous link
// names an earlier record of its own chain (a kill between the two links of a
// batch; the next import into the area writes it anew), records whose names
// files.idx does not hold (a batch linked but not yet indexed; a name the
// index held already gets no second key either, so only names without any
// key are told), and index pages in neither tree nor free list (freed by the
// next import).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One area's chain as the walk found it.
struct AreaChain {
  std::int16_t area_number = 0;
  std::uint32_t first_offset = 0;      // as areas.idx gives it
  std::vector<std::uint32_t> records;  // the records in chain order, as far as the chain is sound
  bool is_sound = true;                // every link of the chain kept the rules
};

struct BaseCheckResult {
  std::vector<std::string> problems;  // empty when the base is sound
  std::vector<std::string> notes;
  std::vector<AreaChain> chains;  // one for each area's first entry, in areas.idx order
  std::size_t record_count = 0;   // whole records in files.bbs
  std::size_t linked_count = 0;   // of them in a chain
  std::size_t key_count = 0;
};

// Checks the three files' contents.
BaseCheckResult check_base_bytes(std::span<const std::uint8_t> files_bbs,
                                 std::span<const std::uint8_t> areas_idx,
                                 std::span<const std::uint8_t> files_idx);

// Only the chains of files.bbs and areas.idx (for the rebuild); problems and
// notes about them are added to the lists given.
std::vector<AreaChain> walk_chains(std::span<const std::uint8_t> files_bbs,
                                   std::span<const std::uint8_t> areas_idx,
                                   std::vector<std::string>* problems, std::vector<std::string>* notes);

// What flim --check prints of the problems: at most kProblemLinesPerKind of
// each kind (lines that differ only in their numbers and quoted names), in
// the order found, then for each kind with more a count of the rest.
constexpr std::size_t kProblemLinesPerKind = 3;
std::string problem_kind(const std::string& problem);
std::vector<std::string> problem_lines(const std::vector<std::string>& problems);

// The whole of flim --check: takes the shared locks of files.idx, files.bbs
// and areas.idx in the BBS data directory (waiting up to 60 seconds while a
// writer holds them), reads the files, prints the problems (problem_lines), every note and a
// closing line to standard output. Returns 0 when the base is sound, 1 when
// it is damaged; a file that cannot be read ends the run with "Error opening
// file %s", status 251.
int check_base();
