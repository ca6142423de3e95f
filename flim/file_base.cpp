#include "flim/file_base.h"

#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include "base/bytes.h"
#include "data/calendar.h"
#include "data/file_services.h"
#include "flim/console.h"
#include "flim/diagnostics.h"
#include "flim/file_lookup.h"
#include "flim/index_engine.h"
#include "flim/program_exit.h"
#include "flim/run_clock.h"
#include "flim/shared_file.h"

namespace {

constexpr std::size_t kPreviousLinkOffset = 4;
constexpr std::size_t kNextLinkOffset = 8;
constexpr std::uint32_t kLargestOffset = 0x7FFFFFFF;
// A chain walk reads files.bbs this many whole records at a time.
constexpr std::size_t kWalkWindowRecords = 352;

// A file of the base and what this run last saw of it under its lock.
struct TrackedFile {
  SharedFile file;
  FileFacts seen;
  bool is_seen = false;
};

// The end of the chain this run appends to, as it stood after its last batch.
struct ChainEnd {
  bool is_known = false;
  int area_number = 0;
  std::uint32_t first_offset = 0;
  std::uint32_t last_offset = 0;
};

struct FileBaseState {
  std::string bbs_directory;
  FileBoardRecord board;
  bool is_open = false;
  TrackedFile index_file;  // locked first: the lock the BBS itself knows of
  TrackedFile files_file;
  TrackedFile areas_file;
  IndexFile index;
  bool is_index_loaded = false;
  std::vector<AreaIndexEntry> areas;  // areas.idx as last read
  std::uint32_t files_length = 0;     // files.bbs under the current lock
  std::uint32_t areas_length = 0;
  ChainEnd chain;
  std::size_t records_walked = 0;
  std::time_t date_asked_at = -1;
  FileDate today;
  std::string file_directory;                 // the board's, as load_file_board found it
  std::unordered_set<std::string> previewed;  // names a preview would add, folded
  bool has_files_moved = false;               // files.bbs changed since the last lock (refresh_after_lock)
};
FileBaseState state;

[[noreturn]] void broken_chain(const std::string& reason) {
  report_file_problem(file_base_name("files.bbs"),
                      reason + "; flim --check tells more, flim --rebuild mends it");
  console_fatal("DLL Error, Rebuild FILES.BBS!", kExitBrokenChain);
}

[[noreturn]] void fail_open(const std::string& name, const std::string& reason) {
  fail_with_file("Error opening file " + name, kExitOpenError, name, reason);
}

[[noreturn]] void fail_write(const std::string& name, const std::string& reason) {
  fail_with_file("Error writing file " + name, kExitWriteError, name, reason);
}

[[noreturn]] void fail_open(const FileError& failure) {
  fail_with_error("Error opening file " + failure.file, kExitOpenError, failure);
}

[[noreturn]] void fail_write(const FileError& failure) {
  fail_with_error("Error writing file " + failure.file, kExitWriteError, failure);
}

// Unlocks the base on every way out of a batch.
struct BatchLock {
  std::span<SharedFile* const> files;
  ~BatchLock() { shared_unlock_all(files); }
};

std::array<SharedFile*, 3> base_files() {
  return {&state.index_file.file, &state.files_file.file, &state.areas_file.file};
}

void open_base(bool for_update) {
  if (state.is_open) return;
  TrackedFile* tracked[] = {&state.index_file, &state.files_file, &state.areas_file};
  const char* names[] = {"files.idx", "files.bbs", "areas.idx"};
  for (int number = 0; number < 3; ++number) {
    std::string name = file_base_name(names[number]);
    forget_file_error();
    int error = shared_open(&tracked[number]->file, name, for_update);
    if (error != 0) {
      FileError failure = file_failure(name, FileCall::kOpen, error);
      for (TrackedFile* opened : tracked) shared_close(&opened->file);
      fail_open(failure);
    }
    tracked[number]->is_seen = false;
  }
  state.is_open = true;
}

void lock_base() {
  std::array<SharedFile*, 3> files = base_files();
  forget_file_error();
  LockOutcome outcome = shared_lock_all(files);
  if (outcome.kind == LockOutcome::Kind::kLocked) return;
  const std::string& name = files[outcome.file]->name;
  if (outcome.kind == LockOutcome::Kind::kTimedOut)
    fail_open(name, "still locked by another program after 60 seconds");
  fail_open(file_failure(name, FileCall::kLock, outcome.error));
}

FileFacts facts_of(TrackedFile* tracked) {
  FileFacts facts;
  forget_file_error();
  int error = file_facts(tracked->file.handle, &facts);
  if (error != 0) fail_open(file_failure(tracked->file.name, FileCall::kStat, error));
  return facts;
}

bool has_moved(TrackedFile* tracked, const FileFacts& now) {
  return tracked->file.was_reopened || !tracked->is_seen || now.size != tracked->seen.size ||
         now.modified_ns != tracked->seen.modified_ns || now.changed_ns != tracked->seen.changed_ns;
}

void remember(TrackedFile* tracked) {
  tracked->seen = facts_of(tracked);
  tracked->is_seen = true;
}

// Ends the run for an index found damaged or unreadable, before anything of
// the batch is written.
[[noreturn]] void fail_index(const IndexFile* index) {
  const std::string& name = state.index_file.file.name;
  if (index->failure == IndexFailure::kDamaged) {
    fail_with_file("Damaged index file " + name, kExitDamagedIndex, name,
                   "not a sound index; flim --check tells more, flim --rebuild makes it anew");
  }
  fail_open(file_failure(name, FileCall::kRead, kErrNoNumber));
}

void refresh_index() {
  IndexFile& index = state.index;
  int sound = 0;
  forget_file_error();
  if (!state.is_index_loaded || state.index_file.file.was_reopened) {
    index_discard(&index);  // attached: the handle stays the base's
    sound = index_attach(&index, state.index_file.file.handle, state.index_file.file.name, false,
                         state.index_file.file.for_update);
    state.is_index_loaded = true;
  } else {
    sound = index_refresh(&index);
  }
  if (sound == 1) return;
  fail_index(&index);
}

void read_areas() {
  std::vector<std::uint8_t> bytes(state.areas_length);
  std::size_t count_read = 0;
  forget_file_error();
  int error = file_read_at(state.areas_file.file.handle, 0, bytes.size(), bytes.data(), &count_read);
  if (error != 0) fail_open(file_failure(state.areas_file.file.name, FileCall::kRead, error));
  if (count_read != bytes.size()) fail_open(state.areas_file.file.name, "shorter than a moment ago");
  state.areas.clear();
  for (std::size_t at = 0; at + kAreaIndexEntrySize <= bytes.size(); at += kAreaIndexEntrySize) {
    state.areas.push_back(decode_area_index_entry(
        std::span<const std::uint8_t, kAreaIndexEntrySize>(bytes.data() + at, kAreaIndexEntrySize)));
  }
}

// What another program may have changed since the last batch.
void refresh_after_lock() {
  refresh_index();

  FileFacts files_now = facts_of(&state.files_file);
  state.has_files_moved = has_moved(&state.files_file, files_now);
  if (state.has_files_moved) state.chain.is_known = false;
  state.files_length = files_now.size;
  if (files_now.size % kFileRecordSize != 0 || files_now.size > kLargestOffset) {
    broken_chain("ends " + std::to_string(files_now.size % kFileRecordSize) +
                 " bytes into a record at offset " +
                 std::to_string(files_now.size - files_now.size % kFileRecordSize));
  }
  state.files_file.seen = files_now;
  state.files_file.is_seen = true;
  // An empty files.idx goes with an empty files.bbs alone: beside records it
  // has lost their names, and an import would make a new index of it.
  if (state.index.disk_length == 0 && files_now.size > 0) {
    const std::string& name = state.index_file.file.name;
    fail_with_file(
        "Damaged index file " + name, kExitDamagedIndex, name,
        "empty beside the records of " + state.files_file.file.name + "; flim --rebuild makes it anew");
  }
  // A new index is made an index before the first record goes in, so that a
  // run stopped after its records never leaves the empty file beside them.
  forget_file_error();
  if (!index_set_up_new(&state.index))
    fail_write(file_failure(state.index_file.file.name, FileCall::kWrite, kErrNoNumber));

  FileFacts areas_now = facts_of(&state.areas_file);
  state.areas_length = areas_now.size;
  if (areas_now.size % kAreaIndexEntrySize != 0) {
    report_file_problem(state.areas_file.file.name, "ends " +
                                                        std::to_string(areas_now.size % kAreaIndexEntrySize) +
                                                        " bytes into an entry; flim --rebuild makes it anew");
    console_fatal("DLL Error, Rebuild FILES.BBS!", kExitBrokenChain);
  }
  if (has_moved(&state.areas_file, areas_now)) read_areas();
  state.areas_file.seen = areas_now;
  state.areas_file.is_seen = true;
}

// Reads records of files.bbs through a window of whole records, so that a
// walk along a chain of records laid out one after the other reads the file
// in large pieces.
struct RecordWindow {
  std::vector<std::uint8_t> bytes;
  std::uint32_t start = 0;

  bool read(std::uint32_t offset, FileRecord* record) {
    if (offset % kFileRecordSize != 0 || offset >= state.files_length) return false;
    if (bytes.empty() || offset < start || offset + kFileRecordSize > start + bytes.size()) {
      std::size_t count =
          std::min<std::size_t>(kWalkWindowRecords * kFileRecordSize, state.files_length - offset);
      bytes.resize(count);
      std::size_t count_read = 0;
      if (file_read_at(state.files_file.file.handle, offset, count, bytes.data(), &count_read) != 0 ||
          count_read < kFileRecordSize) {
        bytes.clear();
        return false;
      }
      bytes.resize(count_read - count_read % kFileRecordSize);
      start = offset;
    }
    *record = decode_file_record(
        std::span<const std::uint8_t, kFileRecordSize>(bytes.data() + (offset - start), kFileRecordSize));
    return true;
  }
};

// Walks the area's chain from its first record to the record whose next link
// is 0 and returns that record's offset. Every record on the way must lie on
// a record boundary inside files.bbs and carry the area's number, and the walk
// must end within as many steps as the file holds records.
std::uint32_t walk_to_chain_end(std::uint32_t first_offset, int area_number) {
  const std::int16_t area = static_cast<std::int16_t>(area_number);
  RecordWindow window;
  FileRecord record;
  std::uint32_t offset = first_offset;
  std::size_t steps_left = state.files_length / kFileRecordSize;
  while (true) {
    if (!window.read(offset, &record)) {
      broken_chain("area " + std::to_string(area_number) + ": a link leads to offset " +
                   std::to_string(offset) + ", which is no record of the file");
    }
    ++state.records_walked;
    if (record.area_number != area) {
      broken_chain("area " + std::to_string(area_number) + ": the chain meets the record at " +
                   std::to_string(offset) + ", which belongs to area " + std::to_string(record.area_number));
    }
    if (record.next_link == 0) return offset;
    if (steps_left-- == 0)
      broken_chain("area " + std::to_string(area_number) + ": the chain runs in a circle");
    offset = record.next_link;
  }
}

// The chain's end by the first record's previous link, when that names a
// record of the area whose next link is 0 (so that finding the end of an
// area of any size, and after another run's appends, costs two reads under
// the lock, not a walk); otherwise by a walk, which checks every link.
std::uint32_t find_chain_end(std::uint32_t first_offset, int area_number) {
  {
    RecordWindow window;
    FileRecord first;
    FileRecord last;
    if (window.read(first_offset, &first) && first.area_number == static_cast<std::int16_t>(area_number)) {
      RecordWindow other;
      if (other.read(first.previous_link, &last) && last.area_number == first.area_number &&
          last.next_link == 0) {
        return first.previous_link;
      }
    }
  }
  return walk_to_chain_end(first_offset, area_number);
}

std::optional<std::uint32_t> find_area(int area_number) {
  for (const AreaIndexEntry& entry : state.areas) {
    if (entry.area_number == static_cast<std::int16_t>(area_number)) return entry.first_offset;
  }
  return std::nullopt;
}

void write_or_fail(TrackedFile* tracked, std::uint32_t offset, const void* bytes, std::size_t count,
                   const std::function<void()>& take_back) {
  std::size_t count_written = 0;
  forget_file_error();
  int error = file_write_at(tracked->file.handle, offset, count, bytes, &count_written);
  if (error == 0) return;
  FileError failure = file_failure(tracked->file.name, FileCall::kWrite, error);
  take_back();
  fail_write(failure);
}

void write_link(TrackedFile* tracked, std::uint32_t offset, std::uint32_t link,
                const std::function<void()>& take_back) {
  std::array<std::uint8_t, 4> bytes{};
  ByteWriter writer{bytes};
  writer.put_u32(link);
  write_or_fail(tracked, offset, bytes.data(), bytes.size(), take_back);
}

// The record at offset of files.bbs (which the caller knows is a whole
// record inside it); a failed read ends the run.
FileRecord read_record(std::uint32_t offset) {
  std::array<std::uint8_t, kFileRecordSize> bytes{};
  std::size_t count_read = 0;
  forget_file_error();
  int error = file_read_at(state.files_file.file.handle, offset, bytes.size(), bytes.data(), &count_read);
  if (error != 0) fail_open(file_failure(state.files_file.file.name, FileCall::kRead, error));
  if (count_read != bytes.size()) fail_open(state.files_file.file.name, "shorter than a moment ago");
  return decode_file_record(bytes);
}

// Whether the record that an index key names is the area's record of the
// listed file's name (a key may name a record of another area that has a
// file of that name).
bool is_area_record(std::uint32_t reference, int area_number, const FileRecord& listed) {
  if (reference % kFileRecordSize != 0 || reference >= state.files_length) return false;
  FileRecord record = read_record(reference);
  return record.area_number == static_cast<std::int16_t>(area_number) &&
         index_compare_keys(record_file_name(record).c_str(), record_file_name(listed).c_str()) == 0;
}

std::string record_folded_name(const FileRecord& record) {
  std::string name = record_file_name(record);
  for (char& character : name) {
    if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
  }
  return name;
}

}  // namespace

void file_base_set_directory(const std::string& bbs_directory) { state.bbs_directory = bbs_directory; }

// A "/" joins them: the services take it as a separator as they take "\\", and
// it is what a message about the file shows on Linux.
std::string file_base_name(const char* file) { return state.bbs_directory + "/" + file; }

void load_file_board(int area_number) {
  state.board = FileBoardRecord{};
  std::string name = file_base_name("filboard.bbs");
  ScopedFile file;  // read only: its close loses nothing
  forget_file_error();
  int error = file_open(name.c_str(), kAccessRead, &file.handle);
  if (error != 0) fail_open(file_failure(name, FileCall::kOpen, error));
  std::int32_t offset =
      static_cast<std::int32_t>(area_number - 1) * static_cast<std::int32_t>(kFileBoardRecordSize);
  std::uint32_t position = 0;
  std::size_t count_read = 0;
  // An area outside the file reads nothing: the record stays all zero.
  if (area_number >= 1 && file_seek(file.handle, kSeekStart, offset, &position) == 0) {
    std::array<std::uint8_t, kFileBoardRecordSize> bytes{};
    if (file_read(file.handle, bytes.size(), bytes.data(), &count_read) == 0 && count_read == bytes.size()) {
      state.board.bytes = bytes;
    }
  }
  state.file_directory = board_file_directory(state.board);
}

const FileBoardRecord& file_base_board() { return state.board; }

namespace {

// The fields of a listed file's record that are not the file's own facts.
void fill_record(int area_number, FileRecord* record) {
  record->present_flag = 1;
  record->area_number = static_cast<std::int16_t>(area_number);
  record->flag_byte = 0;
  record->next_link = 0;
  record->area_value = board_area_value(state.board);
  // Today's date, asked for again when the clock's second has moved on.
  if (std::time_t now = std::time(nullptr); now != state.date_asked_at) {
    int year = 0, month = 0, day = 0;
    get_date(&year, &month, &day);
    state.today = {static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                   static_cast<std::uint16_t>(day)};
    state.date_asked_at = now;
  }
  record->first_date = state.today;
  record->second_date = record->first_date;
}

void put_facts(bool is_found, const ListedFile& found, FileRecord* record) {
  if (is_found) {
    record->size = found.size;
    record->file_date = found.date;
    record->file_time = found.time;
  } else {
    record->present_flag = 0;
  }
}

}  // namespace

void complete_file_record(int area_number, FileRecord* record) {
  complete_file_records(area_number, std::span<FileRecord>(record, 1));
}

void complete_file_records(int area_number, std::span<FileRecord> records) {
  std::vector<std::string_view> names;
  for (FileRecord& record : records) {
    fill_record(area_number, &record);
    names.emplace_back(record.name.data(), strnlen(record.name.data(), record.name.size()));
  }
  std::vector<ListedFile> found(records.size());
  std::unique_ptr<bool[]> is_found(new bool[records.size()]);
  find_listed_files(state.file_directory, names, found, std::span<bool>(is_found.get(), records.size()));
  for (std::size_t number = 0; number < records.size(); ++number)
    put_facts(is_found[number], found[number], &records[number]);
}

std::vector<IndexOutcome> file_base_add_batch(int area_number, std::span<const FileRecord> records) {
  std::vector<ImportOutcome> done = file_base_import_batch(area_number, records, {});
  std::vector<IndexOutcome> outcomes;
  for (const ImportOutcome& outcome : done) outcomes.push_back(outcome.index);
  return outcomes;
}

namespace {

bool same_bytes(const FileRecord& a, const FileRecord& b) {
  std::array<std::uint8_t, kFileRecordSize> left{};
  std::array<std::uint8_t, kFileRecordSize> right{};
  encode_file_record(a, left);
  encode_file_record(b, right);
  return left == right;
}

bool same_name(const FileRecord& a, const FileRecord& b) {
  return index_compare_keys(record_file_name(a).c_str(), record_file_name(b).c_str()) == 0;
}

// A listed file's facts put into the record the area has of it: size, date,
// time and present flag, and the description when the list gives one.
FileRecord updated_record(FileRecord record, const FileRecord& listed) {
  record.present_flag = listed.present_flag;
  record.size = listed.size;
  record.file_date = listed.file_date;
  record.file_time = listed.file_time;
  if (listed.description[0] != '\0') record.description = listed.description;
  return record;
}

}  // namespace

std::vector<ImportOutcome> file_base_import_batch(int area_number, std::span<const FileRecord> records,
                                                  const BatchRules& rules) {
  if (records.empty()) return {};
  open_base(!rules.is_preview);
  lock_base();
  std::array<SharedFile*, 3> locked = base_files();
  BatchLock unlock_at_end{locked};
  const std::int64_t locked_at = run_clock_microseconds();
  refresh_after_lock();

  // Where the batch goes: after the area's last record, or as a new area.
  const std::uint32_t append_at = state.files_length;
  std::optional<std::uint32_t> first_offset = find_area(area_number);
  std::uint32_t last_offset = 0;
  if (first_offset && !rules.is_preview) {
    const ChainEnd& chain = state.chain;
    if (chain.is_known && chain.area_number == area_number && chain.first_offset == *first_offset) {
      last_offset = chain.last_offset;
    } else {
      last_offset = find_chain_end(*first_offset, area_number);
    }
  }

  // Each listed file: an update of the area's record of its name, or a new
  // record whose name goes into the index in memory; as many as the batch's
  // time allows.
  std::vector<ImportOutcome> outcomes;
  std::vector<FileRecord> appended;
  // The area's records this batch updates, as on disk and as they become (a
  // name listed twice is updated twice, the second time over the first).
  struct Update {
    std::uint32_t offset = 0;
    FileRecord before;
    FileRecord after;
  };
  std::vector<Update> updates;
  std::vector<std::pair<std::size_t, std::size_t>> update_of_outcome;  // outcome, update
  std::size_t count = std::min(records.size(), kBatchFiles);
  for (std::size_t number = 0; number < count; ++number) {
    // The clock is read every 16 names: one insertion takes about a microsecond.
    if (number % 16 == 0 && number > 0 && run_clock_microseconds() - locked_at > kLockHoldMicroseconds) {
      count = number;
      break;
    }
    const FileRecord& listed = records[number];
    const std::uint32_t offset = append_at + static_cast<std::uint32_t>(appended.size() * kFileRecordSize);
    ImportOutcome outcome;
    std::uint32_t reference = 0;
    const std::string name = record_file_name(listed);
    int found = rules.updates_names ? index_find(&state.index, name.c_str(), &reference) : 0;
    if (state.index.failure != IndexFailure::kNone) fail_index(&state.index);
    if (rules.is_preview) {
      // Names earlier in this run count as the area's (a preview adds nothing).
      bool is_earlier = state.previewed.count(record_folded_name(listed)) != 0;
      outcome.is_update = rules.updates_names &&
                          (is_earlier || (found == 1 && is_area_record(reference, area_number, listed)));
      if (!outcome.is_update) state.previewed.insert(record_folded_name(listed));
      outcomes.push_back(outcome);
      continue;
    }
    if (found == 1 && reference >= append_at && (reference - append_at) % kFileRecordSize == 0 &&
        (reference - append_at) / kFileRecordSize < appended.size() &&
        same_name(appended[(reference - append_at) / kFileRecordSize], listed)) {
      // Listed twice in one batch: the first one's new record takes the second.
      FileRecord& earlier = appended[(reference - append_at) / kFileRecordSize];
      earlier = updated_record(earlier, listed);
      outcome.is_update = true;
    } else if (found == 1 && is_area_record(reference, area_number, listed)) {
      auto earlier = std::find_if(updates.begin(), updates.end(),
                                  [&](const Update& update) { return update.offset == reference; });
      if (earlier == updates.end()) {
        FileRecord now = read_record(reference);
        earlier = updates.insert(updates.end(), Update{reference, now, now});
      }
      earlier->after = updated_record(earlier->after, listed);
      outcome.is_update = true;
      update_of_outcome.emplace_back(outcomes.size(), static_cast<std::size_t>(earlier - updates.begin()));
    } else {
      IndexEntry entry;
      entry.record_reference = offset;
      std::memcpy(entry.key.data(), listed.name.data(), listed.name.size());
      int inserted = index_insert(&state.index, entry);
      // Damage met on the way down (pages are checked as they are first read)
      // ends the run before the batch writes anything.
      if (state.index.failure != IndexFailure::kNone) fail_index(&state.index);
      outcome.index = inserted == 1   ? IndexOutcome::kIndexed
                      : inserted == 0 ? IndexOutcome::kAlreadyIndexed
                                      : IndexOutcome::kNotIndexed;
      appended.push_back(listed);
    }
    outcomes.push_back(outcome);
  }
  if (rules.is_preview) return outcomes;
  // An update changed the record when the batch leaves it other than it was,
  // told once for a name listed twice.
  std::vector<bool> is_told(updates.size(), false);
  for (auto [outcome, update] : update_of_outcome) {
    outcomes[outcome].is_changed =
        !is_told[update] && !same_bytes(updates[update].before, updates[update].after);
    is_told[update] = true;
  }

  // 0. The records updated in place, each a whole change of its own.
  TrackedFile* files = &state.files_file;
  TrackedFile* areas = &state.areas_file;
  // Each by one write of the whole record, which a kill cannot cut in two.
  for (const Update& update : updates) {
    if (same_bytes(update.before, update.after)) continue;  // as it was: no write
    std::array<std::uint8_t, kFileRecordSize> bytes{};
    encode_file_record(update.after, bytes);
    write_or_fail(files, update.offset, bytes.data(), bytes.size(), [] {});
  }
  if (appended.empty()) {
    remember(files);
    return outcomes;
  }

  const std::size_t appends = appended.size();
  const std::uint32_t new_last = append_at + static_cast<std::uint32_t>((appends - 1) * kFileRecordSize);
  if (static_cast<std::uint64_t>(new_last) + kFileRecordSize > kLargestOffset) {
    fail_write(state.files_file.file.name, "the file would pass 2 GiB");
  }

  // 1. The records, linked among themselves.
  std::vector<std::uint8_t> bytes(appends * kFileRecordSize);
  for (std::size_t number = 0; number < appends; ++number) {
    FileRecord record = appended[number];
    const std::uint32_t offset = append_at + static_cast<std::uint32_t>(number * kFileRecordSize);
    record.area_number = static_cast<std::int16_t>(area_number);
    record.next_link = number + 1 < appends ? offset + static_cast<std::uint32_t>(kFileRecordSize) : 0;
    if (number > 0) {
      record.previous_link = offset - static_cast<std::uint32_t>(kFileRecordSize);
    } else {
      record.previous_link = first_offset ? last_offset : new_last;  // a new area's first names its last
    }
    encode_file_record(record, std::span<std::uint8_t, kFileRecordSize>(
                                   bytes.data() + number * kFileRecordSize, kFileRecordSize));
  }
  auto cut_records = [&] { static_cast<void>(file_truncate(files->file.handle, append_at)); };  // best effort
  auto cut_appends = [&] {
    index_take_back_new_pages(&state.index);
    cut_records();
  };
  write_or_fail(files, append_at, bytes.data(), bytes.size(), cut_records);

  // 2. The index's new pages.
  forget_file_error();
  if (!index_write_new_pages(&state.index)) {
    FileError failure = file_failure(state.index_file.file.name, FileCall::kWrite, kErrNoNumber);
    cut_records();
    fail_write(failure);
  }

  // 3. The link to the batch.
  if (!first_offset) {
    std::array<std::uint8_t, kAreaIndexEntrySize> entry{};
    encode_area_index_entry({static_cast<std::int16_t>(area_number), append_at}, entry);
    write_or_fail(areas, state.areas_length, entry.data(), entry.size(), [&] {
      static_cast<void>(file_truncate(areas->file.handle, state.areas_length));
      cut_appends();
    });
    state.areas.push_back({static_cast<std::int16_t>(area_number), append_at});
    first_offset = append_at;
  } else if (*first_offset == last_offset) {
    // A chain of one record: its previous and next links lie side by side.
    std::array<std::uint8_t, 8> links{};
    ByteWriter writer{links};
    writer.put_u32(new_last);
    writer.put_u32(append_at);
    write_or_fail(files, last_offset + kPreviousLinkOffset, links.data(), links.size(), cut_appends);
  } else {
    write_link(files, last_offset + kNextLinkOffset, append_at, cut_appends);
    write_link(files, *first_offset + kPreviousLinkOffset, new_last, [&] {
      write_link(files, last_offset + kNextLinkOffset, 0, [] {});
      cut_appends();
    });
  }

  // 4. The names.
  forget_file_error();
  if (!index_link_new_pages(&state.index))
    fail_write(file_failure(state.index_file.file.name, FileCall::kWrite, kErrNoNumber));

  state.files_length = new_last + static_cast<std::uint32_t>(kFileRecordSize);
  state.chain = ChainEnd{true, area_number, *first_offset, new_last};
  remember(files);
  remember(areas);
  return outcomes;
}

std::vector<std::string> file_base_sync_presence(int area_number, bool is_preview) {
  open_base(!is_preview);
  std::array<SharedFile*, 3> locked = base_files();
  // The area's records, walked a piece at a time under the lock, and again
  // from the start when another program changed files.bbs between pieces.
  struct Held {
    std::uint32_t offset = 0;
    std::array<char, kFileNameFieldSize> name{};
    std::uint8_t present_flag = 0;
  };
  std::vector<Held> held;
  std::optional<std::uint32_t> next;
  bool is_walked = false;
  while (!is_walked) {
    lock_base();
    BatchLock unlock_at_end{locked};
    const std::int64_t locked_at = run_clock_microseconds();
    refresh_after_lock();
    if (state.has_files_moved || !next) {
      held.clear();
      next = find_area(area_number);
      if (!next) return {};  // an area without records
    }
    RecordWindow window;
    FileRecord record;
    std::size_t steps_left = state.files_length / kFileRecordSize;
    while (run_clock_microseconds() - locked_at < kLockHoldMicroseconds || held.empty()) {
      if (!window.read(*next, &record) || record.area_number != static_cast<std::int16_t>(area_number) ||
          held.size() > steps_left) {
        broken_chain("area " + std::to_string(area_number) + ": the chain breaks at offset " +
                     std::to_string(*next));
      }
      held.push_back({*next, record.name, record.present_flag});
      if (record.next_link == 0) {
        is_walked = true;
        break;
      }
      next = record.next_link;
    }
    // The walk so far holds while files.bbs stays as this piece left it: a
    // piece that finds it changed starts again.
    remember(&state.files_file);
  }

  // Which files are gone, looked up outside the lock.
  std::vector<std::string_view> names;
  for (const Held& record : held)
    names.emplace_back(record.name.data(), strnlen(record.name.data(), record.name.size()));
  std::vector<ListedFile> found(held.size());
  std::unique_ptr<bool[]> is_found(new bool[held.size()]);
  find_listed_files(state.file_directory, names, found, std::span<bool>(is_found.get(), held.size()));
  std::vector<std::size_t> gone;
  for (std::size_t number = 0; number < held.size(); ++number) {
    if (!is_found[number] && held[number].present_flag != 0) gone.push_back(number);
  }
  std::vector<std::string> marked;
  for (std::size_t number : gone) marked.emplace_back(names[number]);
  if (is_preview || gone.empty()) return marked;

  // The flags cleared, a batch at a time, each record checked under the lock
  // to be the one that was walked.
  static const std::uint8_t kAbsent = 0;
  for (std::size_t start = 0; start < gone.size();) {
    lock_base();
    BatchLock unlock_at_end{locked};
    const std::int64_t locked_at = run_clock_microseconds();
    refresh_after_lock();
    std::vector<FileRegion> regions;
    for (; start < gone.size() &&
           (regions.size() % 16 != 0 || run_clock_microseconds() - locked_at < kLockHoldMicroseconds);
         ++start) {
      const Held& expected = held[gone[start]];
      if (expected.offset >= state.files_length) continue;
      FileRecord now = read_record(expected.offset);
      if (now.area_number != static_cast<std::int16_t>(area_number) || now.name != expected.name ||
          now.present_flag == 0)
        continue;
      regions.push_back({expected.offset, &kAbsent, 1});
    }
    forget_file_error();
    int error = file_write_regions(state.files_file.file.handle, regions);
    if (error != 0) fail_write(file_failure(state.files_file.file.name, FileCall::kWrite, error));
    remember(&state.files_file);
  }
  return marked;
}

void add_file_to_area(int area_number, FileRecord record) {
  complete_file_record(area_number, &record);
  static_cast<void>(file_base_add_batch(area_number, std::span<const FileRecord>(&record, 1)));
}

WholeBase::~WholeBase() {
  for (SharedFile& file : files) shared_close(&file);
}

void read_whole_base(WholeBase* base, bool for_update, bool may_lack_indexes) {
  const char* names[] = {"files.idx", "files.bbs", "areas.idx"};
  std::vector<SharedFile*> files;
  for (int number = 0; number < 3; ++number) {
    std::string name = file_base_name(names[number]);
    forget_file_error();
    int error = shared_open(&base->files[number], name, for_update);
    base->files[number].name = name;
    if (error == kErrFileNotFound && may_lack_indexes && number != kWholeFiles) {
      base->is_missing[number] = true;
      continue;
    }
    if (error != 0) fail_open(file_failure(name, FileCall::kOpen, error));
    files.push_back(&base->files[number]);
  }
  forget_file_error();
  LockOutcome outcome = shared_lock_all(files);
  if (outcome.kind != LockOutcome::Kind::kLocked) {
    const std::string& name = files[outcome.file]->name;
    if (outcome.kind == LockOutcome::Kind::kTimedOut)
      fail_open(name, "still locked by another program after 60 seconds");
    fail_open(file_failure(name, FileCall::kLock, outcome.error));
  }
  for (SharedFile* file : files) {
    forget_file_error();
    int error =
        shared_read_whole(*file, &base->contents[static_cast<std::size_t>(file - base->files.data())]);
    if (error != 0) fail_open(file_failure(file->name, FileCall::kRead, error));
  }
}

void file_base_flush() {
  if (!state.is_open) return;
  // What points is flushed after what it points at, as it was written.
  for (TrackedFile* tracked : {&state.files_file, &state.areas_file, &state.index_file}) {
    forget_file_error();
    int error = file_flush(tracked->file.handle);
    if (error != 0) fail_write(file_failure(tracked->file.name, FileCall::kFlush, error));
  }
}

void file_base_close() {
  // Every batch has committed or been taken back: what memory still holds of
  // a batch that ended the run is never written.
  if (state.is_index_loaded) index_discard(&state.index);
  state.is_index_loaded = false;
  for (TrackedFile* tracked : {&state.index_file, &state.files_file, &state.areas_file}) {
    shared_close(&tracked->file);  // every write has landed already
    tracked->is_seen = false;
  }
  state.is_open = false;
  state.chain = ChainEnd{};
  state.areas.clear();
}

void file_base_reset() {
  file_base_close();
  state = FileBaseState{};
}

std::size_t file_base_records_walked() { return state.records_walked; }
