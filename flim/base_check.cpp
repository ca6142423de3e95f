/*
 * Checks that the three files of a file base agree with each other and reports what does not fit.
 * check_base reads the base and hands its bytes to check_base_bytes, which first walks the record
 * chain of each area and then compares the name index with the records and those chains. Findings
 * gather in one BaseCheckResult: problems mean damage and decide the exit code, while notes are
 * only told. Before printing, problem_lines shortens long runs of similar problems.
 */
#include "flim/base_check.h"

#include <unordered_map>
#include <unordered_set>

#include "flim/console.h"
#include "flim/file_base.h"
#include "flim/file_records.h"
#include "flim/index_check.h"
#include "flim/index_engine.h"
#include "flim/program_exit.h"

namespace {

// Marks a record that no chain has claimed. Other owner values are positions in the vector of
// chains.
constexpr std::uint32_t kNoChain = 0xFFFFFFFF;

// Does no bounds check: the caller must have made sure that a whole record starts at the offset.
FileRecord record_at(std::span<const std::uint8_t> files_bbs, std::uint32_t offset) {
  return decode_file_record(
      std::span<const std::uint8_t, kFileRecordSize>(files_bbs.data() + offset, kFileRecordSize));
}

std::string area_text(std::int16_t area_number) { return "area " + std::to_string(area_number); }
std::string at_text(std::uint32_t offset) { return "the record at " + std::to_string(offset); }

// Lowers only A to Z and leaves other bytes alone. The set of index keys compares exact bytes, so
// both sides of a lookup must pass through here.
std::string folded(const std::string& name) {
  std::string result = name;
  for (char& character : result) {
    if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
  }
  return result;
}

// Which chain holds each record (kNoChain: none).
std::vector<std::uint32_t> chain_of_records(const std::vector<AreaChain>& chains, std::size_t record_count) {
  // The offsets need no check here, because walk_chains puts a record into a chain only after
  // testing its offset, and into one chain at most.
  std::vector<std::uint32_t> owner(record_count, kNoChain);
  for (std::size_t number = 0; number < chains.size(); ++number) {
    for (std::uint32_t offset : chains[number].records)
      owner[offset / kFileRecordSize] = static_cast<std::uint32_t>(number);
  }
  return owner;
}

// Works in two directions: first from each key to the record it names, then from each chained
// record back to the keys. The chains must come from the same files_bbs, as their offsets are used
// unchecked.
void check_index(std::span<const std::uint8_t> files_bbs, std::span<const std::uint8_t> files_idx,
                 const std::vector<AreaChain>& chains, BaseCheckResult* result) {
  // An empty index is a problem only when at least one whole record exists; with no records there
  // are no names to lose, so it is just a note.
  if (files_idx.empty() && files_bbs.size() >= kFileRecordSize) {
    result->problems.push_back("files.idx: empty beside the " +
                               std::to_string(files_bbs.size() / kFileRecordSize) +
                               " record(s) of files.bbs, whose names it has lost");
  } else if (files_idx.empty()) {
    result->notes.push_back("files.idx is empty (an import sets it up as an index without keys)");
  }
  IndexCheckResult index;
  if (!files_idx.empty()) index = index_check_bytes(files_idx);
  for (const std::string& problem : index.problems) result->problems.push_back("files.idx: " + problem);
  for (const std::string& note : index.notes) result->notes.push_back("files.idx: " + note);
  result->key_count = index.entries.size();

  const std::size_t record_count = files_bbs.size() / kFileRecordSize;
  std::vector<std::uint32_t> owner = chain_of_records(chains, record_count);
  std::unordered_set<std::string> keys;
  for (const IndexCheckEntry& entry : index.entries) {
    // The key is remembered before its reference is tested, so a name whose key points to a wrong
    // place is reported for that alone and not also counted as unindexed.
    keys.insert(folded(entry.key));
    const std::string key = "files.idx: key \"" + entry.key + "\" names ";
    std::uint32_t reference = entry.record_reference;
    // The remainder test refuses an offset inside a record, the quotient test one past the last
    // whole record. The entry must be left here, since record_at and owner would otherwise be read
    // out of range.
    if (reference % kFileRecordSize != 0 || reference / kFileRecordSize >= record_count) {
      result->problems.push_back(key + "offset " + std::to_string(reference) +
                                 ", which is no record of files.bbs");
      continue;
    }
    std::string name = record_file_name(record_at(files_bbs, reference));
    if (index_compare_keys(name.c_str(), entry.key.c_str()) != 0) {
      result->problems.push_back(key + at_text(reference) + ", which holds \"" + name + "\"");
    } else if (owner[reference / kFileRecordSize] == kNoChain) {
      result->problems.push_back(key + at_text(reference) + ", which belongs to no chain");
    }
  }

  std::size_t unindexed = 0;
  std::string first_unindexed;
  for (const AreaChain& chain : chains) {
    for (std::uint32_t offset : chain.records) {
      std::string name = record_file_name(record_at(files_bbs, offset));
      // A record without a name has nothing to look up, so it does not count as unindexed.
      if (name.empty() || keys.count(folded(name)) != 0) continue;
      if (unindexed++ == 0) first_unindexed = "\"" + name + "\" at " + std::to_string(offset);
    }
  }
  // index.problems holds only what index_check_bytes found, not the key mismatches added above.
  // When the index itself is broken its list of keys may be incomplete, and a count of unindexed
  // names would mean little.
  if (unindexed > 0 && index.problems.empty()) {
    result->notes.push_back(std::to_string(unindexed) +
                            " record(s) of the chains with a name that files.idx does not "
                            "hold, the first " +
                            first_unindexed + " (flim --rebuild indexes them)");
  }
}

}  // namespace

// Reduces a message to its pattern by emptying quoted text and turning each run of digits into one
// '#'. So 'key "A1.ZIP" names offset 130' and 'key "B.ZIP" names offset 7' both become 'key ""
// names offset #' and count as one kind.
std::string problem_kind(const std::string& problem) {
  std::string kind;
  bool is_quoted = false;
  for (char character : problem) {
    if (character == '"') {
      is_quoted = !is_quoted;
      kind += character;
    } else if (is_quoted) {
      continue;
    } else if (character >= '0' && character <= '9') {
      if (kind.empty() || kind.back() != '#') kind += '#';
    } else {
      kind += character;
    }
  }
  return kind;
}

// Passes on the first kProblemLinesPerKind messages of each kind in their old order, then adds one
// summary line for each kind that had more. Three messages beyond the limit give "3 more
// problem(s) like: " and the first of that kind.
std::vector<std::string> problem_lines(const std::vector<std::string>& problems) {
  struct Kind {
    std::size_t shown = 0;
    std::size_t more = 0;
    std::string first;
  };
  // Keeps the kinds in order of first appearance, which the unordered map does not, so the summary
  // lines come out in a stable order.
  std::vector<std::string> order;
  std::unordered_map<std::string, Kind> kinds;
  std::vector<std::string> lines;
  for (const std::string& problem : problems) {
    auto [place, is_new] = kinds.try_emplace(problem_kind(problem));
    if (is_new) {
      order.push_back(place->first);
      place->second.first = problem;
    }
    if (place->second.shown < kProblemLinesPerKind) {
      ++place->second.shown;
      lines.push_back(problem);
    } else {
      ++place->second.more;
    }
  }
  for (const std::string& kind : order) {
    const Kind& found = kinds[kind];
    if (found.more > 0) lines.push_back(std::to_string(found.more) + " more problem(s) like: " + found.first);
  }
  return lines;
}

// Follows each area's links from its areas.idx entry and claims the records on the way. The owner
// table is shared by all areas, which both exposes chains that meet and ends the walk: each step
// claims a free record or stops, so even circular links cannot loop forever.
std::vector<AreaChain> walk_chains(std::span<const std::uint8_t> files_bbs,
                                   std::span<const std::uint8_t> areas_idx,
                                   std::vector<std::string>* problems, std::vector<std::string>* notes) {
  const std::size_t record_count = files_bbs.size() / kFileRecordSize;
  std::vector<std::uint32_t> owner(record_count, kNoChain);
  std::unordered_map<std::int16_t, std::size_t> entry_of_area;
  std::vector<AreaChain> chains;
  // The bound skips an incomplete last entry, which check_base_bytes reports.
  for (std::size_t at = 0; at + kAreaIndexEntrySize <= areas_idx.size(); at += kAreaIndexEntrySize) {
    AreaIndexEntry entry = decode_area_index_entry(
        std::span<const std::uint8_t, kAreaIndexEntrySize>(areas_idx.data() + at, kAreaIndexEntrySize));
    // emplace fails when the area is already known. The repeated entry gets no chain, so records
    // reachable only through it end up among the unlinked ones.
    if (!entry_of_area.emplace(entry.area_number, at).second) {
      problems->push_back("areas.idx: the entry at " + std::to_string(at) + " lists " +
                          area_text(entry.area_number) +
                          " again (the first entry wins: this chain is lost to the BBS)");
      continue;
    }
    AreaChain chain;
    chain.area_number = entry.area_number;
    chain.first_offset = entry.first_offset;
    // The position this chain will take in chains. It holds because the chain is pushed below even
    // when unsound, and it makes chains[holder] valid for any earlier holder.
    const std::uint32_t number = static_cast<std::uint32_t>(chains.size());
    const std::string area = area_text(entry.area_number) + ": ";
    std::uint32_t offset = entry.first_offset;
    while (true) {
      if (offset % kFileRecordSize != 0 || offset / kFileRecordSize >= record_count) {
        problems->push_back(area + "a link leads to offset " + std::to_string(offset) +
                            ", which is no record of files.bbs");
        chain.is_sound = false;
        break;
      }
      std::uint32_t& holder = owner[offset / kFileRecordSize];
      if (holder != kNoChain) {
        problems->push_back(area + (holder == number
                                        ? "the chain runs in a circle at " + at_text(offset)
                                        : "the chain reaches " + at_text(offset) + ", which the chain of " +
                                              area_text(chains[holder].area_number) + " holds"));
        chain.is_sound = false;
        break;
      }
      FileRecord record = record_at(files_bbs, offset);
      // Tested before the record is claimed, so a stray link does not take a record away from the
      // area it belongs to.
      if (record.area_number != entry.area_number) {
        problems->push_back(area + "the chain meets " + at_text(offset) + ", which belongs to " +
                            area_text(record.area_number));
        chain.is_sound = false;
        break;
      }
      // The first record is exempt because its previous link has another use, tested after the
      // walk. A wrong link here makes the chain unsound, but the forward links can still be
      // followed, so the walk goes on.
      if (!chain.records.empty() && record.previous_link != chain.records.back()) {
        problems->push_back(area + at_text(offset) + " names " + std::to_string(record.previous_link) +
                            " as its previous record, not " + std::to_string(chain.records.back()));
        chain.is_sound = false;
      }
      holder = number;
      chain.records.push_back(offset);
      // A next link of 0 is the end mark, so the record at offset 0 can only be reached as an
      // area's first record.
      if (record.next_link == 0) break;
      offset = record.next_link;
    }
    // Each way out of the loop before the first record is claimed clears is_sound, so a sound
    // chain has at least one record and back() is valid.
    if (chain.is_sound) {
      std::uint32_t last = chain.records.back();
      std::uint32_t named = record_at(files_bbs, chain.first_offset).previous_link;
      // The first record's previous link should name the last record; in a chain of one it names
      // itself. With records A, B and C, a link to C is right, a link to B or A gives a note, and
      // anything else is a problem. The range test must come before owner is indexed.
      bool is_earlier = named % kFileRecordSize == 0 && named / kFileRecordSize < record_count &&
                        owner[named / kFileRecordSize] == number;
      if (named != last && is_earlier) {
        notes->push_back(area + "the first record's previous link names " + at_text(named) +
                         ", not the last one at " + std::to_string(last) +
                         " (an import was stopped between its two link writes; the next import "
                         "into the area writes it anew)");
      } else if (named != last) {
        problems->push_back(area + "the first record's previous link names offset " + std::to_string(named) +
                            ", not the last record at " + std::to_string(last));
        chain.is_sound = false;
      }
    }
    chains.push_back(std::move(chain));
  }
  // Also counts records that lie behind a broken link, since the walk did not get to them.
  std::size_t unlinked = 0;
  std::uint32_t first_unlinked = 0;
  for (std::size_t record = 0; record < record_count; ++record) {
    if (owner[record] != kNoChain) continue;
    if (unlinked++ == 0) first_unlinked = static_cast<std::uint32_t>(record * kFileRecordSize);
  }
  if (unlinked > 0) {
    notes->push_back(std::to_string(unlinked) + " record(s) of files.bbs in no chain, the first " +
                     at_text(first_unlinked) + " (flim --rebuild links them to their areas)");
  }
  return chains;
}

// The order matters: check_index needs the chains that walk_chains builds. Later steps count whole
// records only, so a torn end is reported here and then left out.
BaseCheckResult check_base_bytes(std::span<const std::uint8_t> files_bbs,
                                 std::span<const std::uint8_t> areas_idx,
                                 std::span<const std::uint8_t> files_idx) {
  BaseCheckResult result;
  // A file of two whole records and 10 more bytes gives torn 10, and the reported offset is where
  // the third record starts.
  if (std::size_t torn = files_bbs.size() % kFileRecordSize; torn != 0) {
    result.problems.push_back("files.bbs: ends " + std::to_string(torn) + " bytes into a record at offset " +
                              std::to_string(files_bbs.size() - torn));
  }
  if (std::size_t torn = areas_idx.size() % kAreaIndexEntrySize; torn != 0) {
    result.problems.push_back("areas.idx: ends " + std::to_string(torn) + " bytes into an entry at offset " +
                              std::to_string(areas_idx.size() - torn));
  }
  result.record_count = files_bbs.size() / kFileRecordSize;
  result.chains = walk_chains(files_bbs, areas_idx, &result.problems, &result.notes);
  for (const AreaChain& chain : result.chains) result.linked_count += chain.records.size();
  check_index(files_bbs, files_idx, result.chains, &result);
  return result;
}

// Notes are printed in full and do not affect the exit code. The total in the last line counts all
// problems, including those that problem_lines folded into a summary, so it can exceed the number
// of lines shown.
int check_base() {
  WholeBase base;
  read_whole_base(&base, false);
  const auto& contents = base.contents;
  BaseCheckResult result =
      check_base_bytes(contents[kWholeFiles], contents[kWholeAreas], contents[kWholeIndex]);
  for (const std::string& line : problem_lines(result.problems))
    console_write(console_safe_text(line) + "\n");
  for (const std::string& note : result.notes) console_write("note: " + console_safe_text(note) + "\n");
  std::string counts = std::to_string(result.chains.size()) + " area(s), " +
                       std::to_string(result.record_count) + " record(s) (" +
                       std::to_string(result.linked_count) + " in chains), " +
                       std::to_string(result.key_count) + " name(s) in files.idx";
  if (result.problems.empty()) {
    console_write("The file base is sound: " + counts + ".\n");
    return kExitOk;
  }
  console_write("The file base is damaged (" + std::to_string(result.problems.size()) +
                " problem(s)): " + counts + ". flim --rebuild makes areas.idx and files.idx anew.\n");
  return kExitDamagedBase;
}
