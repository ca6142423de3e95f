/*
 * Maps file_lock's result to a LockResult and records success in is_held.
 */
#include "flim/index_lock.h"

#include "data/file_services.h"

LockResult index_lock_acquire(int handle, IndexLock* lock) {
  lock->is_held = false;
  int result = file_lock(handle);
  if (result == kErrAccessDenied) return LockResult::kConflict;
  if (result != 0) return LockResult::kNoFile;
  lock->is_held = true;
  return LockResult::kLocked;
}

// Clears only the flag; nothing is unlocked here.
void index_lock_release(IndexLock* lock) { lock->is_held = false; }
