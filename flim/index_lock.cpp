#include "flim/index_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "data/dos_names.h"

namespace {

// The host path found for the last name: flim locks the same index for every
// file, and resolving a DOS name costs a look-up per component.
struct LockState {
  std::string dos_name;
  std::string host_path;
};
LockState state;

int open_host_path(const std::string& dos_name) {
  if (state.dos_name == dos_name && !state.host_path.empty()) {
    int descriptor = ::open(state.host_path.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor >= 0 || errno != ENOENT) return descriptor;
  }
  // First use, or the entry went away (renamed, or now spelled otherwise).
  state.dos_name = dos_name;
  state.host_path = dos_resolve(dos_name);
  if (state.host_path.empty()) return -1;
  return ::open(state.host_path.c_str(), O_RDWR | O_CLOEXEC);
}

}  // namespace

LockResult index_lock_acquire(const std::string& dos_name, IndexLock* lock) {
  index_lock_release(lock);
  int descriptor = open_host_path(dos_name);
  if (descriptor < 0) return LockResult::kNoFile;
  struct flock region {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = 0;
  region.l_len = 0;  // the whole file, however long it grows
  region.l_pid = 0;  // required for OFD locks
  if (::fcntl(descriptor, F_OFD_SETLK, &region) != 0) {
    bool is_held_elsewhere = errno == EAGAIN || errno == EACCES;
    ::close(descriptor);
    return is_held_elsewhere ? LockResult::kConflict : LockResult::kNoFile;
  }
  lock->descriptor = descriptor;
  return LockResult::kLocked;
}

void index_lock_release(IndexLock* lock) {
  if (lock->descriptor < 0) return;
  ::close(lock->descriptor);  // closing the description drops its OFD lock
  lock->descriptor = -1;
}
