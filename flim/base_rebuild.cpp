#include "flim/base_rebuild.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "base/bytes.h"
#include "data/file_services.h"
#include "flim/base_check.h"
#include "flim/console.h"
#include "flim/diagnostics.h"
#include "flim/file_base.h"
#include "flim/file_records.h"
#include "flim/index_engine.h"
#include "flim/program_exit.h"

namespace {

constexpr std::size_t kPreviousLinkOffset = 4;
constexpr std::size_t kNextLinkOffset = 8;

struct NewChain {
  std::int16_t area_number = 0;
  std::vector<std::uint32_t> records;
};

void put_link(std::vector<std::uint8_t>* files_bbs, std::size_t at, std::uint32_t link) {
  ByteWriter writer{std::span<std::uint8_t>(files_bbs->data() + at, 4)};
  writer.put_u32(link);
}

std::int16_t area_of(std::span<const std::uint8_t> files_bbs, std::uint32_t offset) {
  return decode_file_record(
             std::span<const std::uint8_t, kFileRecordSize>(files_bbs.data() + offset, kFileRecordSize))
      .area_number;
}

// Puts the new file in the old one's place, with the old one's owner, group
// and mode; a file made where none was takes those of model (files.bbs), so
// that the BBS's user can use it whoever runs the rebuild. The error number,
// or 0.
int put_in_place(const std::string& new_name, const std::string& name, const std::string& model) {
  // Best effort: a user who may not give them leaves his own.
  static_cast<void>(
      file_take_owner(new_name.c_str(), file_exists(name.c_str()) ? name.c_str() : model.c_str()));
  return file_replace(new_name.c_str(), name.c_str());
}

// A new file beside the old one, written whole and flushed, then put in its
// place. The error number, or 0.
int replace_file(const std::string& name, const std::vector<std::uint8_t>& bytes, const std::string& model) {
  std::string new_name = name + ".new";
  static_cast<void>(file_delete(new_name.c_str()));  // a leftover of a rebuild that was stopped
  ScopedFile file;
  int error = file_create_new(new_name.c_str(), &file.handle);
  std::size_t count_written = 0;
  if (error == 0 && !bytes.empty())
    error = file_write(file.handle, bytes.size(), bytes.data(), &count_written);
  if (error == 0) error = file_flush(file.handle);
  int closed = file.close();
  if (error == 0) error = closed;
  if (error == 0) error = put_in_place(new_name, name, model);
  if (error != 0) static_cast<void>(file_delete(new_name.c_str()));  // the old file stays as it was
  return error;
}

// files.idx anew, written through the engine into "<name>.new" and put in
// place. The error number, or 0.
int replace_index(const std::string& name, std::span<const std::uint8_t> files_bbs, const std::string& model,
                  std::vector<std::string>* changes, std::size_t* key_count) {
  std::string new_name = name + ".new";
  static_cast<void>(file_delete(new_name.c_str()));  // a leftover of a rebuild that was stopped
  ScopedFile file;
  int error = file_create_new(new_name.c_str(), &file.handle);
  if (error != 0) return error;
  IndexFile index;
  index_attach(&index, file.handle, new_name, false, true);
  for (std::uint32_t offset = 0; offset + kFileRecordSize <= files_bbs.size(); offset += kFileRecordSize) {
    FileRecord record = decode_file_record(
        std::span<const std::uint8_t, kFileRecordSize>(files_bbs.data() + offset, kFileRecordSize));
    IndexEntry entry;
    entry.record_reference = offset;
    std::string file_name = record_file_name(record);
    if (file_name.empty()) {
      changes->push_back("the record at " + std::to_string(offset) + " has no name: not indexed");
      continue;
    }
    std::memcpy(entry.key.data(), file_name.c_str(), file_name.size() + 1);
    int inserted = index_insert(&index, entry);
    if (inserted == 1) ++*key_count;
    if (inserted < 0) changes->push_back("the record at " + std::to_string(offset) + " could not be indexed");
  }
  bool is_written = index_commit(&index);
  index_discard(&index);
  if (!is_written) error = kErrNoNumber;
  if (error == 0) error = file_flush(file.handle);
  int closed = file.close();
  if (error == 0) error = closed;
  if (error == 0) error = put_in_place(new_name, name, model);
  if (error != 0) static_cast<void>(file_delete(new_name.c_str()));
  return error;
}

}  // namespace

RebuiltBase rebuild_chains(std::span<const std::uint8_t> files_bbs, std::span<const std::uint8_t> areas_idx) {
  RebuiltBase rebuilt;
  const std::size_t whole = files_bbs.size() - files_bbs.size() % kFileRecordSize;
  if (whole != files_bbs.size()) {
    rebuilt.changes.push_back("files.bbs: cut off the " + std::to_string(files_bbs.size() - whole) +
                              " bytes of a partial record at offset " + std::to_string(whole));
  }
  std::span<const std::uint8_t> records = files_bbs.first(whole);
  rebuilt.files_bbs.assign(records.begin(), records.end());

  std::vector<std::string> found;
  std::vector<AreaChain> chains = walk_chains(
      records, areas_idx.first(areas_idx.size() - areas_idx.size() % kAreaIndexEntrySize), &found, &found);
  for (const std::string& line : found) rebuilt.changes.push_back("found: " + line);

  // Every area's records in file order, areas in the order of their first record.
  std::vector<NewChain> new_chains;
  std::map<std::int16_t, std::size_t> chain_of_area;
  for (std::uint32_t offset = 0; offset < whole; offset += kFileRecordSize) {
    std::int16_t area = area_of(records, offset);
    auto [place, is_new] = chain_of_area.emplace(area, new_chains.size());
    if (is_new) new_chains.push_back({area, {}});
    new_chains[place->second].records.push_back(offset);
  }
  // A sound chain keeps its order; the area's other records follow it.
  for (const AreaChain& old : chains) {
    auto place = chain_of_area.find(old.area_number);
    if (place == chain_of_area.end()) continue;
    NewChain& chain = new_chains[place->second];
    const std::string area = "area " + std::to_string(old.area_number) + ": ";
    if (!old.is_sound) {
      rebuilt.changes.push_back(area + "the broken chain is made anew from the area's " +
                                std::to_string(chain.records.size()) + " record(s) in file order");
      continue;
    }
    std::vector<std::uint32_t> ordered = old.records;
    std::vector<bool> is_held(whole / kFileRecordSize, false);
    for (std::uint32_t offset : old.records) is_held[offset / kFileRecordSize] = true;
    for (std::uint32_t offset : chain.records) {
      if (!is_held[offset / kFileRecordSize]) ordered.push_back(offset);
    }
    if (ordered.size() > old.records.size()) {
      rebuilt.changes.push_back(area + std::to_string(ordered.size() - old.records.size()) +
                                " record(s) in no chain linked at its end");
    }
    chain.records = std::move(ordered);
  }
  for (const NewChain& chain : new_chains) {
    bool was_listed = std::any_of(chains.begin(), chains.end(),
                                  [&](const AreaChain& old) { return old.area_number == chain.area_number; });
    if (!was_listed) {
      rebuilt.changes.push_back("area " + std::to_string(chain.area_number) + ": not in areas.idx; its " +
                                std::to_string(chain.records.size()) + " record(s) chained in file order");
    }
  }

  std::sort(new_chains.begin(), new_chains.end(),
            [](const NewChain& a, const NewChain& b) { return a.records.front() < b.records.front(); });
  for (const NewChain& chain : new_chains) {
    const std::size_t count = chain.records.size();
    for (std::size_t number = 0; number < count; ++number) {
      std::uint32_t offset = chain.records[number];
      put_link(&rebuilt.files_bbs, offset + kPreviousLinkOffset,
               number == 0 ? chain.records.back() : chain.records[number - 1]);
      put_link(&rebuilt.files_bbs, offset + kNextLinkOffset,
               number + 1 < count ? chain.records[number + 1] : 0);
    }
    std::array<std::uint8_t, kAreaIndexEntrySize> entry{};
    encode_area_index_entry({chain.area_number, chain.records.front()}, entry);
    rebuilt.areas_idx.insert(rebuilt.areas_idx.end(), entry.begin(), entry.end());
  }
  if (areas_idx.size() % kAreaIndexEntrySize != 0) {
    rebuilt.changes.push_back("areas.idx: the " + std::to_string(areas_idx.size() % kAreaIndexEntrySize) +
                              " bytes of a partial entry at its end are not kept");
  }
  return rebuilt;
}

int rebuild_base() {
  WholeBase base;
  read_whole_base(&base, true, true);  // a missing files.idx or areas.idx is made anew
  const auto& contents = base.contents;
  const SharedFile& index_file = base.files[kWholeIndex];
  const SharedFile& files_file = base.files[kWholeFiles];
  const SharedFile& areas_file = base.files[kWholeAreas];
  RebuiltBase rebuilt = rebuild_chains(contents[kWholeFiles], contents[kWholeAreas]);
  std::size_t key_count = 0;
  // What is pointed at goes first: files.bbs, then areas.idx, then files.idx.
  forget_file_error();
  int error = rebuilt.files_bbs == contents[kWholeFiles]
                  ? 0
                  : replace_file(files_file.name, rebuilt.files_bbs, files_file.name);
  if (error != 0)
    fail_with_error("Error writing file " + files_file.name, kExitWriteError,
                    file_failure(files_file.name, FileCall::kWrite, error));
  for (int file : {kWholeIndex, kWholeAreas}) {
    if (base.is_missing[file]) rebuilt.changes.push_back(base.files[file].name + ": missing, made anew");
  }
  error = rebuilt.areas_idx == contents[kWholeAreas] && !base.is_missing[kWholeAreas]
              ? 0
              : replace_file(areas_file.name, rebuilt.areas_idx, files_file.name);
  if (error != 0)
    fail_with_error("Error writing file " + areas_file.name, kExitWriteError,
                    file_failure(areas_file.name, FileCall::kWrite, error));
  error = replace_index(index_file.name, rebuilt.files_bbs, files_file.name, &rebuilt.changes, &key_count);
  if (error != 0)
    fail_with_error("Error writing file " + index_file.name, kExitWriteError,
                    file_failure(index_file.name, FileCall::kWrite, error));

  for (const std::string& change : rebuilt.changes) console_write(console_safe_text(change) + "\n");
  console_write("Rebuilt: " + std::to_string(rebuilt.areas_idx.size() / kAreaIndexEntrySize) + " area(s), " +
                std::to_string(rebuilt.files_bbs.size() / kFileRecordSize) + " record(s), " +
                std::to_string(key_count) + " name(s) in files.idx.\n");
  return kExitOk;
}
