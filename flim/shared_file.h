// The BBS files that flim keeps open for a whole run while the BBS and other
// flim runs may use them too (files.idx, files.bbs, areas.idx).
//
// Sharing on Linux: DOS opened files.idx for update with "deny write"; here
// every file of the base is guarded by an advisory open-file-description lock
// over the whole file (file_lock, fcntl F_OFD_SETLK): a write lock to change
// it, a shared lock to read it. A run takes the locks of all its files, always
// in the order given, for one batch of work and drops them after it, so
// another program waits at most one batch. Such locks conflict with each
// other and with classic fcntl locks held through any other open of the file.
//
// States of a SharedFile:
//   closed    handle kInvalidHandle
//   open      handle open, no lock: another program may change the file, so
//             nothing read before may be trusted
//   locked    shared_lock_all took the lock and checked that the name still
//             names the open file (when it had come to name another file, a
//             copy put in its place, the file was opened again by name and
//             was_reopened is set); shared_unlock_all goes back to open
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/file_services.h"

// Sixty seconds of lock retries, counted in hundredths on a monotonic clock (a
// change of the time of day neither shortens nor stretches them), with a pause
// between attempts so that waiting costs no processor time.
constexpr std::int64_t kLockWaitHundredths = 6000;
constexpr int kLockRetryPauseHundredths = 1;

struct SharedFile {
  std::string name;  // DOS name, as messages show it and as it is opened again
  int handle = kInvalidHandle;
  bool for_update = false;
  bool is_locked = false;
  bool was_reopened = false;
};

// The clock and pause of the retries; tests replace them so that the sixty
// seconds take no time. now gives hundredths of a second. Null members
// restore the real ones.
struct LockClock {
  std::int64_t (*now_hundredths)() = nullptr;
  void (*pause_hundredths)(int hundredths) = nullptr;
};
void lock_set_clock(const LockClock& clock);

// Opens the file by name, read-write for update, read-only otherwise. 0 or
// the file services' error number.
int shared_open(SharedFile* file, const std::string& name, bool for_update);
void shared_close(SharedFile* file);

struct LockOutcome {
  enum class Kind { kLocked, kTimedOut, kOpenFailed } kind = Kind::kLocked;
  std::size_t file = 0;  // which file timed out or could not be opened again
  int error = 0;         // kOpenFailed: the file services' error number
};

// Locks every file, in the order given; a conflict on any of them gives back
// the locks taken so far and tries again after a pause, for up to sixty
// seconds from the first attempt. Each file whose name has come to name
// another file is opened again (and marked was_reopened) before it counts as
// locked. On failure no lock is held.
LockOutcome shared_lock_all(std::span<SharedFile* const> files);

// Reads the whole file through its handle into bytes. 0 or the file
// services' error number.
int shared_read_whole(const SharedFile& file, std::vector<std::uint8_t>* bytes);

// Drops every lock; the files stay open.
void shared_unlock_all(std::span<SharedFile* const> files);
