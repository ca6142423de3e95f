// The one door for every change of the node's files (systems.dat, area.dat,
// Larkmesh.cfg, echostat.dat, Traffic.dat, and any record file of the same
// kind beside them): the robot, the screens, the configuration editor, the
// traffic report and the undo describe a change; the door makes it.
//
// Every change, in this order:
//   1. takes the records lock shared by the robot and the screens
//      (data/records_lock.h), waiting up to kRecordsLockWaitSeconds;
//   2. writes back what a killed in-place rewrite left half done
//      (rewrite_recover, data/safe_rewrite.h);
//   3. reads the files as they are now, under the lock, and lets the change
//      work on their records (so it applies to what is there now, not to
//      what some screen read minutes ago);
//   4. writes whole: one changed record in place, records added at the end
//      appended (cut back to the old length when that fails), anything
//      else through the safe rewrite, which keeps the file's owner, group,
//      mode and links and writes a symbolic link through to its target;
//      the files of one change in the order given;
//   5. journals every record that changed (data/journal.h), once its file
//      has reached the disk.
//
// A change is data: the change function gets each file's records (with the
// position each had) and changes, removes or adds records; the door compares
// what it returns with what it read. Changes keep the records' order: a kept
// record never moves before another kept one.
//
// Other programs: issue their changes through door_change (several files at
// once, such as moving a system's flags into a file of their own) or
// door_update_first (one record found by a test, changed in place). The
// records lock is depth-counted, so a program that holds it for a whole run
// (the robot) calls the door as often as it likes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/file_error.h"

// A file the door changes: a bare name in the working folder, the size of
// its records (0 for a file that is one record as a whole, such as a
// report), and whether even a change of one record must replace the whole
// file (a settings file or a report read by other programs at any moment).
struct DoorFile {
  const char* name = nullptr;
  std::size_t record_size = 0;
  bool replace_whole = false;
};

// One record of a file in a change: its bytes and its 0-based position when
// it was read (none for a record the change adds).
struct DoorRecord {
  std::vector<std::uint8_t> bytes;
  std::optional<std::size_t> origin;
};

// A file as the door read it for a change. A trailing partial record is not
// shown; an append writes over it and a rewrite drops it.
struct DoorFileState {
  DoorFile file;
  bool exists = false;
  std::vector<DoorRecord> records;
  // Set by a change that removes the file; it must then leave no record.
  bool delete_file = false;
};

// What the change function decides: write what it left, or leave every file
// as it is (a refusal, a conflict, nothing to do).
enum class DoorVerdict { kWrite, kLeave };

using DoorChange = std::function<DoorVerdict(std::span<DoorFileState> files)>;

struct DoorResult {
  // The change did not reach the disk, or only in part: the file named and
  // the ones after it are as they were (a file before it in the list may be
  // changed, and is journalled).
  FileError failure;
  // A write failed after it was made and putting the old bytes back failed
  // too: the file may hold the change (which is journalled).
  bool may_stand = false;
  // Made but not journalled: the change stands and cannot be taken back.
  FileError journal_failure;
  // Another process held the records lock for the whole wait: nothing done.
  bool busy = false;
  // The records that changed, and the number of the first journal line.
  int records_changed = 0;
  std::uint64_t first_change = 0;

  bool written() const { return !failure && !busy; }
};

// Who makes the changes of this process, journalled with each: program
// "screen", "robot" or "undo", detail the screen's operation, the robot's
// request number or the change taken back.
void door_set_actor(const std::string& program, const std::string& detail);
// How the lock's wait sleeps (the platform's sleep, so a test's clock makes
// it instant); null: a plain sleep.
void door_set_sleep(void (*sleep_ms)(int milliseconds));
// The clock of the journal's times, in seconds since 1970; null: the
// calendar's (data/calendar.h: the system's local time, or a test's fixed one).
void door_set_clock(std::int64_t (*now)());
// Forgets the actor, the run, the sleep and the clock (tests call it in SetUp).
void door_reset();
// Begins a new run: the next change numbers one (a robot run in a process
// that made one before, as tests do).
void door_new_run();

// Writes back what a killed in-place rewrite left half done (rewrite_recover)
// under the records lock, without waiting for it: lmx calls it as it starts,
// so that nothing reads a file such a kill left torn. Nothing is done when
// another process holds the lock (it recovers first itself). Success, or the
// copy that could not be written back.
FileError door_recover();

// The number of this process's run in the journal: the number of its first
// change, 0 before it made one.
std::uint64_t door_run();

// Reads the files (a missing one has exists false and no records), gives
// them to change, and writes and journals what it left (see above).
DoorResult door_change(std::span<const DoorFile> files, const DoorChange& change);
inline DoorResult door_change(const DoorFile& file, const DoorChange& change) {
  return door_change(std::span<const DoorFile>(&file, 1), change);
}

// The first record for which match holds is given to edit, which may change
// its bytes in place; the file is read record by record and the record
// written in place (or, for a file that is replaced whole, by the rewrite).
// *found (when given) says whether a record matched; a missing file matches
// nothing. A record edit leaves unchanged writes nothing.
using DoorMatch = std::function<bool(std::span<const std::uint8_t> record)>;
using DoorEdit = std::function<DoorVerdict(std::span<std::uint8_t> record)>;
DoorResult door_update_first(const DoorFile& file, const DoorMatch& match, const DoorEdit& edit,
                             bool* found = nullptr);
