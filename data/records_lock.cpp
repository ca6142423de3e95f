#include "data/records_lock.h"

#include "data/file_services.h"

namespace {

struct LockState {
  int handle = kInvalidHandle;
  int depth = 0;
};
LockState& state() {
  static LockState instance;
  return instance;
}

// Opens the lock file, creating it empty when it is missing. Two processes
// may create it at once: the one that loses the exclusive create opens the
// other's file.
int open_lock_file(int* handle) {
  int result = file_open(kRecordsLockName, kAccessReadWrite, handle);
  if (result != kErrFileNotFound) return result;
  result = file_create_new(kRecordsLockName, handle);
  if (result == kErrAccessDenied && file_exists(kRecordsLockName)) {
    result = file_open(kRecordsLockName, kAccessReadWrite, handle);
  }
  return result;
}

}  // namespace

LockOutcome records_lock_take(int wait_seconds, void (*sleep_ms)(int milliseconds), int* error) {
  LockState& lock = state();
  if (lock.depth > 0) {
    ++lock.depth;
    return LockOutcome::kHeld;
  }
  int handle = kInvalidHandle;
  int result = open_lock_file(&handle);
  if (result != 0) {
    if (error != nullptr) *error = result;
    return LockOutcome::kUnavailable;
  }
  const int attempts = 1 + wait_seconds * 1000 / kRecordsLockRetryMs;
  for (int attempt = 1;; ++attempt) {
    result = file_lock(handle);
    if (result != kErrAccessDenied || attempt >= attempts) break;
    sleep_ms(kRecordsLockRetryMs);
  }
  if (result != 0) {
    static_cast<void>(file_close(handle));  // nothing was written through it
    if (result != kErrAccessDenied) {
      if (error != nullptr) *error = result;
      return LockOutcome::kUnavailable;
    }
    return LockOutcome::kBusy;
  }
  lock.handle = handle;
  lock.depth = 1;
  return LockOutcome::kHeld;
}

void records_lock_release() {
  LockState& lock = state();
  if (lock.depth == 0) return;
  if (--lock.depth > 0) return;
  static_cast<void>(file_close(lock.handle));  // closing frees the lock; nothing was written
  lock.handle = kInvalidHandle;
}

bool records_lock_held() { return state().depth > 0; }

RecordsWriteLock::RecordsWriteLock(void (*sleep_ms)(int milliseconds)) {
  LockOutcome outcome = records_lock_take(kRecordsLockWaitSeconds, sleep_ms);
  held_ = outcome == LockOutcome::kHeld;
  proceed_ = outcome != LockOutcome::kBusy;
}

RecordsWriteLock::~RecordsWriteLock() {
  if (held_) records_lock_release();
}
