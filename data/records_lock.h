// The lock that keeps the Areafix robot and the control screen from writing
// systems.dat at the same time: an advisory open-file-description write lock
// (file_lock, fcntl F_OFD_SETLK) on the lock file "areafix.lck" in the current
// directory. The robot holds it for its whole run, so two robots (one from
// cron, one from the mailer's event) run one after the other; the control
// screen holds it for the moment of each write, so a Pack or RMOV never
// renames a new systems.dat under a running robot.
//
// The lock file is created empty when it is missing and is never deleted or
// written (deleting it would let a second process lock a new file while the
// first still holds the old one). A crashed holder loses the lock with its
// process, so a stale lock cannot block the next run.
//
// States: free -> held by records_lock_take (depth 1); a further take while
// held only counts up, because a second open of the file in the same process
// would conflict with the first; records_lock_release counts down and the
// last one closes the file, which frees the lock.
#pragma once

inline constexpr const char* kRecordsLockName = "areafix.lck";
// How long a robot waits for another holder before it gives up.
constexpr int kRecordsLockWaitSeconds = 60;
// Between two attempts the waiter sleeps this long.
constexpr int kRecordsLockRetryMs = 250;

enum class LockOutcome {
  kHeld,         // this process holds the lock
  kBusy,         // another process still held it when the wait ended
  kUnavailable,  // the lock file could not be opened or created
};

// Takes the lock, trying again every kRecordsLockRetryMs for up to
// wait_seconds (0: one attempt) while another process holds it; sleep_ms does
// the waiting (the platform's sleep, so a test's fake clock makes it
// instant). For kUnavailable, *error (when given) gets the error number of the
// open or create and errno is left as that call set it.
LockOutcome records_lock_take(int wait_seconds, void (*sleep_ms)(int milliseconds), int* error = nullptr);

// Gives back one take; the last one frees the lock. Harmless when not held.
void records_lock_release();

// True while this process holds the lock.
bool records_lock_held();

// Holds the lock for one write to systems.dat by an interactive screen:
// waits like records_lock_take. When the lock file cannot be opened at all (a
// folder the user may not write) the write goes ahead unlocked, since no robot
// can run there either; only a lock still held by another process after the
// wait makes proceed() false, and the caller then leaves the file alone.
class RecordsWriteLock {
 public:
  explicit RecordsWriteLock(void (*sleep_ms)(int milliseconds));
  ~RecordsWriteLock();
  RecordsWriteLock(const RecordsWriteLock&) = delete;
  RecordsWriteLock& operator=(const RecordsWriteLock&) = delete;
  bool proceed() const { return proceed_; }

 private:
  bool held_ = false;
  bool proceed_ = false;
};

// Runs write under a RecordsWriteLock: true when it ran, false (nothing
// written) when another process held the lock for the whole wait.
template <typename Write>
bool with_records_lock(void (*sleep_ms)(int milliseconds), Write write) {
  RecordsWriteLock lock(sleep_ms);
  if (!lock.proceed()) return false;
  write();
  return true;
}
