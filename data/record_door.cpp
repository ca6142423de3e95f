#include "data/record_door.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <ctime>

#include "base/thread_sleep.h"
#include "data/calendar.h"
#include "data/file_services.h"
#include "data/journal.h"
#include "data/records.h"
#include "data/records_lock.h"
#include "data/safe_rewrite.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct DoorState {
  std::string program = "screen";
  std::string detail;
  void (*sleep_ms)(int) = nullptr;
  std::int64_t (*now)() = nullptr;
  std::uint64_t run = 0;
};
DoorState& state() {
  static DoorState instance;
  return instance;
}

// Now, by the calendar routines (data/calendar.h), whose fixed time tests set.
std::int64_t calendar_now() {
  std::tm local{};
  int hundredths = 0;
  get_date(&local.tm_year, &local.tm_mon, &local.tm_mday);
  get_time(&local.tm_hour, &local.tm_min, &local.tm_sec, &hundredths);
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

// The records lock for one change. When the lock file cannot be opened at
// all (a folder this user may not write) the change goes ahead unlocked,
// since no robot can run there either; only a lock that another process
// still holds after the wait stops it.
class DoorLock {
 public:
  DoorLock() {
    DoorState& door = state();
    const LockOutcome outcome = records_lock_take(kRecordsLockWaitSeconds,
                                                  door.sleep_ms != nullptr ? door.sleep_ms : thread_sleep_ms);
    held_ = outcome == LockOutcome::kHeld;
    busy_ = outcome == LockOutcome::kBusy;
  }
  ~DoorLock() {
    if (held_) records_lock_release();
  }
  DoorLock(const DoorLock&) = delete;
  DoorLock& operator=(const DoorLock&) = delete;
  bool busy() const { return busy_; }

 private:
  bool held_ = false;
  bool busy_ = false;
};

FileError service(const char* name, FileCall call, int result) { return file_error_of(name, call, result); }

// A file as read for a change: its records, and what lies after the last
// whole record.
struct ReadFile {
  DoorFileState state;
  std::vector<Bytes> old_records;
  Bytes tail;
  std::size_t length = 0;
};

FileError read_file(const DoorFile& file, ReadFile* read) {
  read->state = DoorFileState{};
  read->state.file = file;
  Bytes content;
  if (FileError failure = read_whole_file(file.name, file.name, &content, &read->state.exists))
    return failure;
  read->length = content.size();
  if (!read->state.exists) return {};
  if (file.record_size == 0) {
    read->old_records.push_back(content);
  } else {
    const std::size_t whole = content.size() / file.record_size;
    for (std::size_t i = 0; i < whole; ++i) {
      const auto start = content.begin() + static_cast<std::ptrdiff_t>(i * file.record_size);
      read->old_records.emplace_back(start, start + static_cast<std::ptrdiff_t>(file.record_size));
    }
    read->tail.assign(content.begin() + static_cast<std::ptrdiff_t>(whole * file.record_size), content.end());
  }
  for (std::size_t i = 0; i < read->old_records.size(); ++i)
    read->state.records.push_back(DoorRecord{read->old_records[i], i});
  return {};
}

// How one file's change reaches the disk.
enum class Way { kNone, kDelete, kInPlace, kAppend, kRewrite };

struct FilePlan {
  const ReadFile* read = nullptr;
  Way way = Way::kNone;
  std::vector<JournalEntry> entries;  // numbered later
  // kInPlace: the record and its bytes before and after.
  std::size_t index = 0;
  Bytes before;
  Bytes after;
  // kAppend: the records added, in order.
  Bytes appended;
  // kRewrite: the new content, prepared before any file is written.
  Bytes content;
  PreparedRewrite prepared;
};

JournalEntry entry_for(const DoorFile& file, std::size_t index, std::optional<Bytes> before,
                       std::optional<Bytes> after) {
  JournalEntry entry;
  entry.file = file.name;
  entry.record_size = file.record_size;
  entry.index = index;
  entry.before = std::move(before);
  entry.after = std::move(after);
  return entry;
}

// The journal lines of a file's change, in the order that keeps every index
// exact when they are replayed one after the other: records changed in
// place, then those removed (last first), then those added (first first).
FileError plan_file(const ReadFile& read, FilePlan* plan) {
  plan->read = &read;
  const DoorFileState& after = read.state;
  const DoorFile& file = after.file;
  const std::size_t old_count = read.old_records.size();
  std::vector<bool> kept(old_count, false);
  std::optional<std::size_t> previous;
  for (const DoorRecord& record : after.records) {
    if (file.record_size != 0 && record.bytes.size() != file.record_size)
      return FileError{file.name, FileCall::kWrite, kErrArgumentRefused, 0};
    if (!record.origin) continue;
    if (*record.origin >= old_count || (previous && *record.origin <= *previous))
      return FileError{file.name, FileCall::kWrite, kErrArgumentRefused, 0};  // moved or invented
    previous = record.origin;
    kept[*record.origin] = true;
  }
  if (after.delete_file && !after.records.empty())
    return FileError{file.name, FileCall::kDelete, kErrArgumentRefused, 0};

  std::size_t in_place_changes = 0;
  for (const DoorRecord& record : after.records) {
    if (!record.origin || record.bytes == read.old_records[*record.origin]) continue;
    ++in_place_changes;
    plan->index = *record.origin;
    plan->before = read.old_records[*record.origin];
    plan->after = record.bytes;
    plan->entries.push_back(entry_for(file, *record.origin, read.old_records[*record.origin], record.bytes));
  }
  std::size_t removals = 0;
  for (std::size_t k = old_count; k-- > 0;) {
    if (kept[k]) continue;
    ++removals;
    plan->entries.push_back(entry_for(file, k, read.old_records[k], std::nullopt));
  }
  std::size_t additions = 0;
  bool only_at_end = true;
  for (std::size_t position = 0; position < after.records.size(); ++position) {
    const DoorRecord& record = after.records[position];
    if (record.origin) continue;
    ++additions;
    if (position < old_count) only_at_end = false;
    plan->appended.insert(plan->appended.end(), record.bytes.begin(), record.bytes.end());
    plan->entries.push_back(entry_for(file, position, std::nullopt, record.bytes));
  }
  if (!read.state.exists && !plan->entries.empty()) plan->entries.front().created_file = true;
  if (after.delete_file && read.state.exists) {
    if (!plan->entries.empty()) plan->entries.back().deleted_file = true;
    plan->way = Way::kDelete;
    return {};
  }
  if (plan->entries.empty()) {
    plan->way = Way::kNone;
  } else if (!read.state.exists || file.replace_whole || file.record_size == 0) {
    plan->way = Way::kRewrite;
  } else if (in_place_changes == 1 && removals == 0 && additions == 0) {
    plan->way = Way::kInPlace;
  } else if (in_place_changes == 0 && removals == 0 && only_at_end) {
    plan->way = Way::kAppend;
  } else {
    plan->way = Way::kRewrite;
  }
  if (plan->way == Way::kRewrite) {
    for (const DoorRecord& record : after.records)
      plan->content.insert(plan->content.end(), record.bytes.begin(), record.bytes.end());
  }
  return {};
}

// What puts a file back when a write into it fails: its old length (for an
// append, which may have made it longer) and the bytes that were at offset.
struct Undo {
  std::size_t offset = 0;
  std::span<const std::uint8_t> bytes;
  std::optional<std::size_t> length;
};

// Writes undo's bytes back through the handle and flushes; true when done.
bool put_back(int handle, const Undo& undo) {
  std::size_t count = 0;
  if (undo.length && file_truncate(handle, static_cast<std::uint32_t>(*undo.length)) != 0) return false;
  if (!undo.bytes.empty() && file_write_at(handle, static_cast<std::uint32_t>(undo.offset), undo.bytes.size(),
                                           undo.bytes.data(), &count) != 0)
    return false;
  return file_flush(handle) == 0;
}

// Writes bytes at offset, flushes them, reads them back and closes the
// file, all through one open (a symbolic link is written through to its
// target). When any step after the open fails, undo is written back into
// that same file (after a failed close, through a new open of it, when the
// name still names it); *may_stand when that fails too.
FileError write_checked(const char* name, std::size_t offset, std::span<const std::uint8_t> bytes,
                        const Undo& undo, bool* may_stand) {
  ScopedFile file;
  static_cast<void>(file_take_errno());
  int result = file_open(name, kAccessReadWrite, &file.handle);
  if (result != 0) return service(name, FileCall::kOpen, result);
  struct stat written_file {};
  const bool identified = fstat(file.handle, &written_file) == 0;
  std::size_t count = 0;
  FileError failure;
  static_cast<void>(file_take_errno());
  result = file_write_at(file.handle, static_cast<std::uint32_t>(offset), bytes.size(), bytes.data(), &count);
  if (result != 0) failure = service(name, FileCall::kWrite, result);
  if (!failure) {
    static_cast<void>(file_take_errno());
    result = file_flush(file.handle);
    if (result != 0) failure = service(name, FileCall::kFlush, result);
  }
  if (!failure) {
    Bytes back(bytes.size());
    static_cast<void>(file_take_errno());
    result = file_read_at(file.handle, static_cast<std::uint32_t>(offset), back.size(), back.data(), &count);
    if (result != 0) {
      failure = service(name, FileCall::kReadBack, result);
    } else if (count != back.size() || !std::equal(back.begin(), back.end(), bytes.begin())) {
      failure = FileError{name, FileCall::kReadBack, kErrNoNumber, 0};
    } else if (file_is_named(file.handle, name) != 1) {
      // A program that does not take the lock renamed a new file over this
      // one meanwhile: the bytes went to the old file, and the change is to
      // be made anew on the new one.
      failure = FileError{name, FileCall::kReadBack, kErrNoNumber, ESTALE};
    }
  }
  if (!failure) {
    static_cast<void>(file_take_errno());
    result = file.close();
    if (result == 0) return {};
    failure = service(name, FileCall::kClose, result);
    // Closed all the same: the file is opened again, if it is still the one.
    static_cast<void>(file_open(name, kAccessReadWrite, &file.handle));
    struct stat reopened {};
    if (file.handle != kInvalidHandle &&
        (!identified || fstat(file.handle, &reopened) != 0 || reopened.st_ino != written_file.st_ino ||
         reopened.st_dev != written_file.st_dev)) {
      static_cast<void>(file.close());  // another file now: the one written is nobody's
      return failure;
    }
  }
  if (file.handle == kInvalidHandle || !put_back(file.handle, undo)) *may_stand = true;
  return failure;
}

// One record written over itself; a failure puts the old bytes back.
FileError write_in_place(const DoorFile& file, std::size_t index, std::span<const std::uint8_t> before,
                         std::span<const std::uint8_t> after, bool* may_stand) {
  const std::size_t offset = index * file.record_size;
  return write_checked(file.name, offset, after, Undo{offset, before, std::nullopt}, may_stand);
}

// Records added after the last whole one (over a partial record that ends
// the file); a failure cuts the file back to its old length and bytes.
FileError append(const FilePlan& plan, bool* may_stand) {
  const ReadFile& read = *plan.read;
  const DoorFile& file = read.state.file;
  const std::size_t whole_end = read.old_records.size() * file.record_size;
  return write_checked(file.name, whole_end, plan.appended, Undo{whole_end, read.tail, read.length},
                       may_stand);
}

FileError delete_file(const DoorFile& file) {
  static_cast<void>(file_take_errno());
  int result = file_delete(file.name);
  if (result == kErrFileNotFound) return {};
  return service(file.name, FileCall::kDelete, result);
}

// Numbers the lines of one transaction and appends them.
FileError journal(std::vector<JournalEntry>* entries, std::uint64_t* first_change) {
  if (entries->empty()) return {};
  DoorState& door = state();
  FileError failure;
  const std::uint64_t last = journal_last_change(&failure);
  if (failure) return failure;
  if (door.run == 0) door.run = last + 1;
  const std::int64_t now = door.now != nullptr ? door.now() : calendar_now();
  const int parts = static_cast<int>(entries->size());
  for (int part = 0; part < parts; ++part) {
    JournalEntry& entry = (*entries)[static_cast<std::size_t>(part)];
    entry.change = last + 1 + static_cast<std::uint64_t>(part);
    entry.run = door.run;
    entry.part = part + 1;
    entry.parts = parts;
    entry.time = now;
    entry.program = door.program;
    entry.detail = door.detail;
  }
  *first_change = last + 1;
  return journal_append(*entries);
}

void finish(std::vector<JournalEntry>* done, DoorResult* result) {
  result->records_changed = static_cast<int>(done->size());
  result->journal_failure = journal(done, &result->first_change);
}

}  // namespace

void door_set_actor(const std::string& program, const std::string& detail) {
  state().program = program;
  state().detail = detail;
}

void door_set_sleep(void (*sleep_ms)(int milliseconds)) { state().sleep_ms = sleep_ms; }

void door_set_clock(std::int64_t (*now)()) { state().now = now; }

void door_reset() { state() = DoorState{}; }

void door_new_run() { state().run = 0; }

std::uint64_t door_run() { return state().run; }

FileError door_recover() {
  if (!rewrite_recovery_pending()) return {};  // the usual case: no lock file is made for nothing
  const LockOutcome outcome = records_lock_take(0, thread_sleep_ms);
  if (outcome == LockOutcome::kBusy) return {};
  FileError failure = rewrite_recover();
  if (outcome == LockOutcome::kHeld) records_lock_release();
  return failure;
}

namespace {

// A failure that a second try, on the file as it is now, may not meet.
bool replaced_meanwhile(const DoorResult& result) {
  return result.failure && result.failure.system_errno == ESTALE && !result.may_stand;
}

// Steps 1 and 2 of every change: false (with *result saying why) when the
// change cannot go on.
bool enter(const DoorLock& lock, DoorResult* result) {
  if (lock.busy()) {
    result->busy = true;
    return false;
  }
  result->failure = rewrite_recover();
  return !result->failure;
}

DoorResult change_once(std::span<const DoorFile> files, const DoorChange& change) {
  DoorResult result;
  DoorLock lock;
  if (!enter(lock, &result)) return result;

  std::vector<ReadFile> read(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if ((result.failure = read_file(files[i], &read[i]))) return result;
  }
  std::vector<DoorFileState> states;
  for (const ReadFile& one : read) states.push_back(one.state);
  if (change(states) == DoorVerdict::kLeave) return result;
  for (std::size_t i = 0; i < files.size(); ++i) {
    read[i].state.records = std::move(states[i].records);
    read[i].state.delete_file = states[i].delete_file;
  }

  std::vector<FilePlan> plans(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if ((result.failure = plan_file(read[i], &plans[i]))) return result;
  }
  // Every new file is made ready before the first one is put in place, so a
  // full disk on the way changes none of them.
  for (FilePlan& plan : plans) {
    if (plan.way != Way::kRewrite) continue;
    if ((result.failure =
             rewrite_prepare_content(plan.read->state.file.name, plan.content, &plan.prepared))) {
      for (FilePlan& other : plans) rewrite_discard(&other.prepared);
      return result;
    }
  }
  std::vector<JournalEntry> done;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    FilePlan& plan = plans[i];
    const DoorFile& file = plan.read->state.file;
    FileError failure;
    bool may_stand = false;
    switch (plan.way) {
      case Way::kNone:
        break;
      case Way::kDelete:
        failure = delete_file(file);
        break;
      case Way::kInPlace:
        failure = write_in_place(file, plan.index, plan.before, plan.after, &may_stand);
        break;
      case Way::kAppend:
        failure = append(plan, &may_stand);
        break;
      case Way::kRewrite:
        failure = rewrite_commit_content(&plan.prepared);
        break;
    }
    if (!failure || may_stand) done.insert(done.end(), plan.entries.begin(), plan.entries.end());
    if (failure) {
      for (std::size_t later = i + 1; later < plans.size(); ++later) rewrite_discard(&plans[later].prepared);
      result.failure = failure;
      result.may_stand = may_stand;
      break;
    }
  }
  finish(&done, &result);
  return result;
}

DoorResult update_first_once(const DoorFile& file, const DoorMatch& match, const DoorEdit& edit,
                             bool* found) {
  if (found != nullptr) *found = false;
  if (file.replace_whole || file.record_size == 0) {
    // Read whole and written whole: the general change serves.
    return door_change(file, [&](std::span<DoorFileState> files) {
      for (DoorRecord& record : files[0].records) {
        if (!match(record.bytes)) continue;
        if (found != nullptr) *found = true;
        return edit(record.bytes);
      }
      return DoorVerdict::kLeave;
    });
  }
  DoorResult result;
  DoorLock lock;
  if (!enter(lock, &result)) return result;
  std::optional<std::size_t> index;
  Bytes before;
  static_cast<void>(file_take_errno());
  int read = visit_record_file(file.name, file.record_size,
                               [&](std::size_t position, std::span<const std::uint8_t> bytes) {
                                 if (!match(bytes)) return true;
                                 index = position;
                                 before.assign(bytes.begin(), bytes.end());
                                 return false;
                               });
  if (read != 0) {
    result.failure = FileError{file.name, FileCall::kRead, read, errno};
    return result;
  }
  if (!index) return result;
  if (found != nullptr) *found = true;
  Bytes after = before;
  if (edit(after) == DoorVerdict::kLeave || after == before) return result;
  assert(after.size() == file.record_size);
  bool may_stand = false;
  result.failure = write_in_place(file, *index, before, after, &may_stand);
  result.may_stand = may_stand;
  std::vector<JournalEntry> done;
  if (!result.failure || may_stand) done.push_back(entry_for(file, *index, before, after));
  finish(&done, &result);
  return result;
}

}  // namespace

DoorResult door_change(std::span<const DoorFile> files, const DoorChange& change) {
  DoorResult result = change_once(files, change);
  if (replaced_meanwhile(result)) result = change_once(files, change);
  return result;
}

DoorResult door_update_first(const DoorFile& file, const DoorMatch& match, const DoorEdit& edit,
                             bool* found) {
  DoorResult result = update_first_once(file, match, edit, found);
  if (replaced_meanwhile(result)) result = update_first_once(file, match, edit, found);
  return result;
}
