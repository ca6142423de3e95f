// Sharing of files.idx on Linux. DOS opened the index for update with "deny
// write" so the BBS and flim never wrote it at the same time; the Linux form is
// an advisory write lock over the whole file, taken as an open-file-description
// lock (fcntl F_OFD_SETLK, F_WRLCK). Such a lock belongs to the descriptor the
// helper opens, so closing the file-services handle of the same file does not
// drop it, and it conflicts with both OFD and classic POSIX (F_SETLK) locks of
// other processes. Readers that take no lock are admitted, as "deny write"
// admitted readers. The helper never waits: the caller retries.
#pragma once

#include <string>

struct IndexLock {
  int descriptor = -1;  // -1 while no lock is held
};

enum class LockResult {
  kLocked,    // the lock is held until index_lock_release
  kConflict,  // another process holds a conflicting lock: try again later
  kNoFile,    // the file could not be opened for locking (gone or refused)
};

// Takes the write lock on the existing file named by the DOS name.
LockResult index_lock_acquire(const std::string& dos_name, IndexLock* lock);

// Drops the lock; harmless when none is held.
void index_lock_release(IndexLock* lock);
