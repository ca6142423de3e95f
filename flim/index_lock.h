// Sharing of files.idx on Linux. DOS opened the index for update with "deny
// write" so the BBS and flim never wrote it at the same time; the Linux form is
// an advisory write lock over the whole file, taken on the index's own handle
// as an open-file-description lock (file_lock: fcntl F_OFD_SETLK, F_WRLCK). It
// conflicts with both OFD and classic POSIX (F_SETLK) locks of other processes
// and ends with the handle's file_close. Readers that take no lock are
// admitted, as "deny write" admitted readers. The helper never waits: the
// caller retries.
#pragma once

struct IndexLock {
  bool is_held = false;
};

enum class LockResult {
  kLocked,    // the lock is held until the handle is closed
  kConflict,  // another process holds a conflicting lock: try again later
  kNoFile,    // the lock could not be asked for (a bad handle, a refusal)
};

// Takes the write lock through the open file-services handle of the index.
LockResult index_lock_acquire(int handle, IndexLock* lock);

// Notes that the lock is gone; call it when the handle has been closed.
void index_lock_release(IndexLock* lock);
