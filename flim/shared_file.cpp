/*
 * Locks a set of files as a whole or not at all, and opens, reads and closes single ones.
 * shared_lock_all takes the files in turn through lock_one, and on a conflict drops what it holds,
 * pauses and starts over from the first file. Time and pauses go through one replaceable clock
 * shared by the whole process.
 */
#include "flim/shared_file.h"

#include <time.h>

#include <algorithm>
#include <chrono>

namespace {

struct LockState {
  LockClock clock{};
};
LockState state;

std::int64_t real_now_hundredths() {
  auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() / 10;
}

void real_pause_hundredths(int hundredths) {
  timespec pause{hundredths / 100, static_cast<long>(hundredths % 100) * 10'000'000L};
  // A signal can cut the sleep short; nanosleep then leaves the remaining time in pause, and the
  // loop sleeps that.
  while (::nanosleep(&pause, &pause) != 0) {
  }
}

// Each clock member falls back to the real one separately, so a test may replace just one.
std::int64_t now_hundredths() {
  return state.clock.now_hundredths ? state.clock.now_hundredths() : real_now_hundredths();
}

void pause_hundredths(int hundredths) {
  if (state.clock.pause_hundredths) {
    state.clock.pause_hundredths(hundredths);
  } else {
    real_pause_hundredths(hundredths);
  }
}

// Does nothing for a file without a lock, so it can run over a set that was only partly locked.
void unlock(SharedFile* file) {
  if (file->is_locked) static_cast<void>(file_unlock(file->handle));  // a failed unlock ends with the close
  file->is_locked = false;
}

enum class Attempt { kLocked, kConflict, kOpenFailed };

// One attempt at one file: lock it, and when its name has come to name another
// file, open the name again and lock that.
Attempt lock_one(SharedFile* file, int* error) {
  // Comes round again only after a reopening: the new file needs its own lock and name check, as
  // the name may have moved once more.
  while (true) {
    int result = file->for_update ? file_lock(file->handle) : file_lock_shared(file->handle);
    if (result == kErrAccessDenied) return Attempt::kConflict;
    if (result != 0) {
      *error = result;
      return Attempt::kOpenFailed;
    }
    file->is_locked = true;
    // Checked under the lock, since an answer from before it could be out of date once the lock is
    // granted.
    if (file_is_named(file->handle, file->name.c_str()) == 1) return Attempt::kLocked;
    unlock(file);
    std::string name = file->name;
    bool for_update = file->for_update;
    shared_close(file);
    result = shared_open(file, name, for_update);
    if (result != 0) {
      *error = result;
      return Attempt::kOpenFailed;
    }
    file->was_reopened = true;
  }
}

}  // namespace

void lock_set_clock(const LockClock& clock) { state.clock = clock; }

int shared_open(SharedFile* file, const std::string& name, bool for_update) {
  file->name = name;
  file->for_update = for_update;
  file->is_locked = false;
  return file_open(name.c_str(), for_update ? kAccessReadWrite : kAccessRead, &file->handle);
}

void shared_close(SharedFile* file) {
  if (file->handle != kInvalidHandle) static_cast<void>(file_close(file->handle));  // the lock ends with it
  file->handle = kInvalidHandle;
  file->is_locked = false;
}

LockOutcome shared_lock_all(std::span<SharedFile* const> files) {
  // Cleared once per call, not per round: a file reopened in a round that ended in a conflict must
  // still be reported.
  for (SharedFile* file : files) file->was_reopened = false;
  const std::int64_t first_attempt = now_hundredths();
  while (true) {
    // files.size() stands for no conflict, so an empty set succeeds at once.
    std::size_t conflict = files.size();
    for (std::size_t number = 0; number < files.size(); ++number) {
      int error = 0;
      Attempt attempt = lock_one(files[number], &error);
      if (attempt == Attempt::kLocked) continue;
      // Dropped before the pause, so that two programs can't each keep a part and wait for the
      // other's.
      shared_unlock_all(files);
      if (attempt == Attempt::kOpenFailed) return {LockOutcome::Kind::kOpenFailed, number, error};
      conflict = number;
      break;
    }
    if (conflict == files.size()) return {};
    // Tested after a failed round, so at least one is made; starting at 500, the first failure at
    // 6500 or later gives up.
    if (now_hundredths() - first_attempt >= kLockWaitHundredths) {
      return {LockOutcome::Kind::kTimedOut, conflict, kErrAccessDenied};
    }
    pause_hundredths(kLockRetryPauseHundredths);
  }
}

int shared_read_whole(const SharedFile& file, std::vector<std::uint8_t>* bytes) {
  constexpr std::size_t kReadChunk = 1 << 20;
  FileFacts facts;
  int error = file_facts(file.handle, &facts);
  if (error != 0) return error;
  bytes->resize(facts.size);
  // With full reads, 2,500,000 bytes arrive as 1,048,576, 1,048,576 and 402,848. After an error
  // the unread rest isn't file data.
  for (std::size_t done = 0; done < bytes->size();) {
    std::size_t count_read = 0;
    std::size_t count = std::min(kReadChunk, bytes->size() - done);
    error =
        file_read_at(file.handle, static_cast<std::uint32_t>(done), count, bytes->data() + done, &count_read);
    if (error != 0) return error;
    if (count_read == 0) {
      bytes->resize(done);  // shorter than its length a moment ago: taken as it is
      break;
    }
    done += count_read;
  }
  return 0;
}

void shared_unlock_all(std::span<SharedFile* const> files) {
  for (SharedFile* file : files) unlock(file);
}
