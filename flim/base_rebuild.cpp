/*
 * Repairs the file base by working out anew everything that can be derived from the records of
 * files.bbs. rebuild_chains does this in memory: it groups the whole records by area, keeps the
 * order of the chains that walk_chains found sound, writes both links of each record and builds
 * areas.idx. rebuild_base reads the old files, calls it and writes back files.bbs and areas.idx
 * where they differ, then files.idx in any case. The helpers hand back the first FileError they
 * meet, and a failed write ends the run before the next file is touched.
 */
#include "flim/base_rebuild.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "base/bytes.h"
#include "data/dos_names.h"
#include "data/file_services.h"
#include "data/safe_rewrite.h"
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

// One area's chain as it will be written. A chain is made together with its first offset, so
// records is never empty when the sort and the area entry call front().
struct NewChain {
  std::int16_t area_number = 0;
  std::vector<std::uint32_t> records;
};

// Overwrites four bytes in place without a check of the bounds: at + 4 must not pass the end of
// the buffer.
void put_link(std::vector<std::uint8_t>* files_bbs, std::size_t at, std::uint32_t link) {
  ByteWriter writer{std::span<std::uint8_t>(files_bbs->data() + at, 4)};
  writer.put_u32(link);
}

// offset must be the start of a whole record, as kFileRecordSize bytes are decoded from there
// unchecked.
std::int16_t area_of(std::span<const std::uint8_t> files_bbs, std::uint32_t offset) {
  return decode_file_record(
             std::span<const std::uint8_t, kFileRecordSize>(files_bbs.data() + offset, kFileRecordSize))
      .area_number;
}

// Puts new content in the place of an existing file through the door that
// keeps the file's owner, group, mode and links (data/safe_rewrite.h).
FileError rewrite_existing(const std::string& name, std::span<const std::uint8_t> content) {
  PreparedRewrite prepared;
  FileError failure = rewrite_prepare_content(name.c_str(), content, &prepared);
  if (!failure) failure = rewrite_commit_content(&prepared);
  return failure;
}

// Puts the finished file new_name in the place of name: an existing file gets
// its content through the door above; where none was, the new file takes the
// owner, group and mode of model (files.bbs), so that the BBS's user can use
// it whoever runs the rebuild, and is renamed into place.
FileError put_in_place(const std::string& new_name, const std::string& name, const std::string& model) {
  if (file_exists(name.c_str())) {
    std::vector<std::uint8_t> content;
    // The finished file is read back into memory before the old one is touched: if this read
    // fails, name keeps its old content.
    FileError failure = read_whole_file(new_name, dos_resolve(new_name), &content);
    static_cast<void>(file_delete(new_name.c_str()));  // read: the door writes the file itself
    return failure ? failure : rewrite_existing(name, content);
  }
  // Set before the rename, so that the file does not first appear under its final name with the
  // wrong owner. If it fails, the rename goes on all the same.
  static_cast<void>(file_take_owner(new_name.c_str(), model.c_str()));  // best effort
  forget_file_error();
  return file_failure(name, FileCall::kRename, file_replace(new_name.c_str(), name.c_str()));
}

// A file written whole and flushed as new_name, from bytes or by the write
// function given the open handle. Success, or the failure (nothing left).
FileError write_new_file(const std::string& new_name, const std::function<int(int)>& write) {
  static_cast<void>(file_delete(new_name.c_str()));  // a leftover of a rebuild that was stopped
  ScopedFile file;
  forget_file_error();
  FileError failure =
      file_failure(new_name, FileCall::kCreate, file_create_new(new_name.c_str(), &file.handle));
  if (!failure) failure = file_failure(new_name, FileCall::kWrite, write(file.handle));
  if (!failure) failure = file_failure(new_name, FileCall::kFlush, file_flush(file.handle));
  // The handle is closed even after a failure, and before the delete below; the result of the
  // close counts only if nothing failed earlier.
  int closed = file.close();
  if (!failure) failure = file_failure(new_name, FileCall::kClose, closed);
  if (failure) static_cast<void>(file_delete(new_name.c_str()));
  return failure;
}

// A new content for the file name: through the door when it exists, else
// written beside and put in place.
FileError replace_file(const std::string& name, const std::vector<std::uint8_t>& bytes,
                       const std::string& model) {
  if (file_exists(name.c_str())) return rewrite_existing(name, bytes);
  const std::string new_name = name + ".new";
  FileError failure = write_new_file(new_name, [&](int handle) {
    std::size_t count_written = 0;
    // An empty content succeeds without a write, as the file just created is already empty.
    // areas.idx comes out so when files.bbs holds no whole record.
    return bytes.empty() ? 0 : file_write(handle, bytes.size(), bytes.data(), &count_written);
  });
  if (!failure) failure = put_in_place(new_name, name, model);
  if (failure) static_cast<void>(file_delete(new_name.c_str()));
  return failure;
}

// files.idx anew, written through the engine into "<name>.new" and put in
// place.
FileError replace_index(const std::string& name, std::span<const std::uint8_t> files_bbs,
                        const std::string& model, std::vector<std::string>* changes, std::size_t* key_count) {
  const std::string new_name = name + ".new";
  FileError failure = write_new_file(new_name, [&](int handle) {
    IndexFile index;
    index_attach(&index, handle, new_name, false, true);
    // Inserting in file order is what lets the first record of a name win over later ones. The
    // bound leaves out a partial record at the end.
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
      // Only a result of 1 counts as a new key. A result of 0 is neither counted nor told.
      if (inserted == 1) ++*key_count;
      if (inserted < 0)
        changes->push_back("the record at " + std::to_string(offset) + " could not be indexed");
    }
    // A failed commit becomes an error number, so that write_new_file deletes the new file and the
    // old files.idx stays. The discard runs either way, while the handle is still open.
    bool is_written = index_commit(&index);
    index_discard(&index);
    return is_written ? 0 : kErrNoNumber;
  });
  if (!failure) failure = put_in_place(new_name, name, model);
  if (failure) static_cast<void>(file_delete(new_name.c_str()));
  return failure;
}

}  // namespace

// Writes no file. The links are set only after every chain has its final order, because a first
// record's previous link needs the chain's last record.
RebuiltBase rebuild_chains(std::span<const std::uint8_t> files_bbs, std::span<const std::uint8_t> areas_idx) {
  RebuiltBase rebuilt;
  // Rounds down to whole records: with records of 186 bytes, 11758 bytes leave a remainder of 40,
  // so whole is 11718.
  const std::size_t whole = files_bbs.size() - files_bbs.size() % kFileRecordSize;
  if (whole != files_bbs.size()) {
    rebuilt.changes.push_back("files.bbs: cut off the " + std::to_string(files_bbs.size() - whole) +
                              " bytes of a partial record at offset " + std::to_string(whole));
  }
  std::span<const std::uint8_t> records = files_bbs.first(whole);
  rebuilt.files_bbs.assign(records.begin(), records.end());

  std::vector<std::string> found;
  // Problems and notes share one list, so they are reported in the order found. Only whole entries
  // of areas.idx are passed on.
  std::vector<AreaChain> chains = walk_chains(
      records, areas_idx.first(areas_idx.size() - areas_idx.size() % kAreaIndexEntrySize), &found, &found);
  for (const std::string& line : found) rebuilt.changes.push_back("found: " + line);

  // Every area's records in file order, areas in the order of their first record.
  std::vector<NewChain> new_chains;
  // Holds positions in new_chains, as pointers would not survive the vector's growth. The
  // positions hold only until the sort below.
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
    // An area listed without records gets no entry in the new areas.idx, which is made from
    // new_chains alone.
    if (place == chain_of_area.end()) continue;
    NewChain& chain = new_chains[place->second];
    const std::string area = "area " + std::to_string(old.area_number) + ": ";
    if (!old.is_sound) {
      rebuilt.changes.push_back(area + "the broken chain is made anew from the area's " +
                                std::to_string(chain.records.size()) + " record(s) in file order");
      continue;
    }
    std::vector<std::uint32_t> ordered = old.records;
    // One flag per record, at offset / kFileRecordSize, saves searching the chain for each record.
    // If the chain holds 11160 and 11346 and the area has another record at 11718, flag 63 is
    // unset and 11718 goes to the end.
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

  // The chains were made in the order of each area's lowest offset, but a sound chain may begin at
  // a later record, so they are sorted by the record they really start with.
  std::sort(new_chains.begin(), new_chains.end(),
            [](const NewChain& a, const NewChain& b) { return a.records.front() < b.records.front(); });
  for (const NewChain& chain : new_chains) {
    const std::size_t count = chain.records.size();
    for (std::size_t number = 0; number < count; ++number) {
      std::uint32_t offset = chain.records[number];
      // For a chain of 11160 and 11346, the first record gets 11346 as both links; the second gets
      // previous 11160 and next 0. A lone record names itself as previous.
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
  FileError failure;
  if (rebuilt.files_bbs != contents[kWholeFiles])
    failure = replace_file(files_file.name, rebuilt.files_bbs, files_file.name);
  if (failure) fail_with_error("Error writing file " + files_file.name, kExitWriteError, failure);
  for (int file : {kWholeIndex, kWholeAreas}) {
    if (base.is_missing[file]) rebuilt.changes.push_back(base.files[file].name + ": missing, made anew");
  }
  // Without records the new areas.idx is empty and may equal what was held for a missing file, so
  // a missing one is asked for separately or it would not be created.
  if (rebuilt.areas_idx != contents[kWholeAreas] || base.is_missing[kWholeAreas])
    failure = replace_file(areas_file.name, rebuilt.areas_idx, files_file.name);
  if (failure) fail_with_error("Error writing file " + areas_file.name, kExitWriteError, failure);
  // Runs even when nothing else changed, and before the printing, because it adds its own lines to
  // changes and sets key_count.
  failure = replace_index(index_file.name, rebuilt.files_bbs, files_file.name, &rebuilt.changes, &key_count);
  if (failure) fail_with_error("Error writing file " + index_file.name, kExitWriteError, failure);

  for (const std::string& change : rebuilt.changes) console_write(console_safe_text(change) + "\n");
  console_write("Rebuilt: " + std::to_string(rebuilt.areas_idx.size() / kAreaIndexEntrySize) + " area(s), " +
                std::to_string(rebuilt.files_bbs.size() / kFileRecordSize) + " record(s), " +
                std::to_string(key_count) + " name(s) in files.idx.\n");
  return kExitOk;
}
