#include "data/undo.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "data/journal.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The changes an ID names, oldest first: a run's, or the transaction of one
// change. Empty when the journal holds none of them.
std::vector<const JournalEntry*> selected(const std::vector<JournalEntry>& entries,
                                          const UndoTarget& target) {
  std::vector<const JournalEntry*> chosen;
  if (target.whole_run) {
    for (const JournalEntry& entry : entries)
      if (entry.run == target.number) chosen.push_back(&entry);
    return chosen;
  }
  const JournalEntry* named = nullptr;
  for (const JournalEntry& entry : entries)
    if (entry.change == target.number) named = &entry;
  if (named == nullptr) return chosen;
  const std::uint64_t first = named->change - static_cast<std::uint64_t>(named->part - 1);
  for (const JournalEntry& entry : entries)
    if (entry.change >= first && entry.change < first + static_cast<std::uint64_t>(named->parts))
      chosen.push_back(&entry);
  return chosen;
}

// One step of the history after a change, as the undo sees it: a journal
// line, or one of the steps this undo takes back.
struct Step {
  const JournalEntry* entry;
  bool taken_back;           // in the selection, or a step of this undo
  std::uint64_t undoes = 0;  // a step of this undo: the change it takes back
};

// Where a change's record lies now. present: the record is there at index;
// otherwise index is the place it is to go back to (a record the change
// removed, or that a change taken back in this undo removed meanwhile).
struct Place {
  bool present = true;
  std::size_t index = 0;
  std::uint64_t removed_by = 0;  // a change taken back here that removed it
};

// Follows a change's record through the steps after it. Returns the step
// that changed or removed the record and is not taken back, if any.
const Step* follow(const JournalEntry& change, const std::vector<Step>& later, Place* place) {
  place->present = journal_has_after(change);
  place->index = change.index;
  for (const Step& step : later) {
    const JournalEntry& other = *step.entry;
    if (other.file != change.file) continue;
    const std::size_t at = other.index;
    if (journal_has_before(other) && journal_has_after(other)) {
      if (place->present && at == place->index && !step.taken_back) return &step;
    } else if (journal_has_before(other)) {  // removed at
      if (place->present && at == place->index) {
        if (!step.taken_back) return &step;
        place->present = false;
        place->removed_by = other.change;
      } else if (at < place->index) {
        --place->index;
      }
    } else {  // added at
      if (!place->present && place->removed_by != 0 && step.undoes == place->removed_by) {
        place->present = true;
        place->index = at;
        place->removed_by = 0;
      } else if (at <= place->index) {
        ++place->index;
      }
    }
  }
  return nullptr;
}

// The DoorFile a journal line's file stands for.
DoorFile door_file_of(const JournalEntry& entry) {
  return DoorFile{entry.file.c_str(), entry.record_size, entry.record_size == 0};
}

std::string refusal(const JournalEntry& change, const std::string& why) {
  return "change " + std::to_string(change.change) + " cannot be taken back: " + record_words(change) + " " +
         why;
}

}  // namespace

UndoResult undo_changes(const UndoTarget& target) {
  UndoResult result;
  const std::string id = undo_id_text(target);
  FileError failure;
  const std::vector<JournalEntry> outside = journal_read(&failure);
  if (failure) {
    result.message = file_error_text(failure);
    return result;
  }
  std::vector<const JournalEntry*> chosen = selected(outside, target);
  if (chosen.empty()) {
    result.message =
        (target.whole_run ? "no run " : "no change ") + std::to_string(target.number) + " in the journal";
    return result;
  }
  // The files, the one changed last first: undone in the reverse order of
  // the changes, a half-done undo leaves what a half-done change would have
  // (an area deleted from area.dat but still flagged is never the result).
  std::vector<std::string> names;
  std::map<std::string, DoorFile> files_by_name;
  for (auto entry = chosen.rbegin(); entry != chosen.rend(); ++entry) {
    if (files_by_name.count((*entry)->file) != 0) continue;
    names.push_back((*entry)->file);
    files_by_name.emplace((*entry)->file, door_file_of(**entry));
  }
  std::vector<DoorFile> files;
  for (const std::string& name : names) files.push_back(files_by_name.at(name));

  int taken_back = 0;
  // An undo is a run of its own, so it can be taken back as one.
  door_new_run();
  door_set_actor("undo", id);
  result.door = door_change(files, [&](std::span<DoorFileState> states) {
    // Under the lock: the journal as it is now.
    FileError read_failure;
    const std::vector<JournalEntry> entries = journal_read(&read_failure);
    if (read_failure) {
      result.message = file_error_text(read_failure);
      return DoorVerdict::kLeave;
    }
    std::vector<const JournalEntry*> now_chosen = selected(entries, target);
    std::set<std::uint64_t> selection;
    for (const JournalEntry* entry : now_chosen) {
      selection.insert(entry->change);
      if (files_by_name.count(entry->file) == 0) {
        result.message = "the journal changed meanwhile; try again";
        return DoorVerdict::kLeave;
      }
    }
    std::map<std::string, DoorFileState*> state_of;
    for (DoorFileState& state : states) state_of[state.file.name] = &state;

    std::vector<JournalEntry> undo_steps;  // the steps of this undo, as journal lines would say them
    undo_steps.reserve(now_chosen.size());
    std::set<std::string> created_back;  // files a taken-back change had created
    for (auto change = now_chosen.rbegin(); change != now_chosen.rend(); ++change) {
      const JournalEntry& one = **change;
      std::vector<Step> later;
      for (const JournalEntry& entry : entries)
        if (entry.change > one.change) later.push_back(Step{&entry, selection.count(entry.change) != 0});
      for (const JournalEntry& step : undo_steps) later.push_back(Step{&step, true, step.change});
      Place place;
      if (const Step* blocking = follow(one, later, &place)) {
        result.message =
            refusal(one, "was changed since by change " + std::to_string(blocking->entry->change) + " (" +
                             program_words(*blocking->entry) + ")");
        return DoorVerdict::kLeave;
      }
      DoorFileState& file = *state_of.at(one.file);
      std::vector<DoorRecord>& records = file.records;
      if (place.present) {
        if (place.index >= records.size() || !journal_after_matches(one, records[place.index].bytes)) {
          result.message = refusal(one, "no longer holds what the change wrote: another program changed it");
          return DoorVerdict::kLeave;
        }
      } else if (place.index > records.size()) {
        result.message = refusal(one, "cannot be put back: the file is shorter than the journal says");
        return DoorVerdict::kLeave;
      }
      if (journal_has_before(one) && !one.before) {
        result.message = refusal(one,
                                 "cannot be put back: the journal keeps only the length and checksum of "
                                 "its " +
                                     std::to_string(one.before_digest->length) + " bytes before the change");
        return DoorVerdict::kLeave;
      }
      JournalEntry step = one;
      step.index = place.index;
      step.before = one.after;
      step.after = one.before;
      step.before_digest = one.after_digest;
      step.after_digest = one.before_digest;
      step.change = one.change;  // the change it takes back, for follow()
      if (one.before && journal_has_after(one)) {
        records[place.index].bytes = *one.before;
      } else if (journal_has_after(one)) {
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(place.index));
      } else {
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(place.index),
                       DoorRecord{*one.before, std::nullopt});
      }
      if (one.created_file) created_back.insert(one.file);
      undo_steps.push_back(std::move(step));
      ++taken_back;
    }
    for (const std::string& name : created_back) {
      DoorFileState& file = *state_of.at(name);
      if (file.records.empty()) file.delete_file = true;
    }
    return DoorVerdict::kWrite;
  });
  if (!result.message.empty()) return result;
  if (result.door.busy) {
    result.message = "another program held the records lock for the whole wait: nothing taken back";
    return result;
  }
  if (result.door.failure) {
    result.message = file_error_text(result.door.failure) + ": nothing taken back";
    if (result.door.may_stand)
      result.message = file_error_text(result.door.failure) + ": taken back only in part";
    return result;
  }
  result.done = true;
  result.message = (target.whole_run ? "run " : "change ") + std::to_string(target.number) + ": " +
                   std::to_string(taken_back) + (taken_back == 1 ? " change" : " changes") + " taken back";
  if (result.door.first_change != 0)
    result.message += ", journalled as change " + std::to_string(result.door.first_change);
  if (result.door.journal_failure)
    result.message +=
        "; the undo itself could not be journalled: " + file_error_text(result.door.journal_failure);
  return result;
}
