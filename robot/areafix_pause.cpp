/*
 * Finds a system's pause record and checks whether the pause file could be replaced, without
 * writing to disk itself. A lookup asks the in-memory changes of a dry run first and reads the
 * file, whole and from its start, only when they say nothing about the address. The write check
 * follows a link to the real file and tests that file and its folder. The in-memory changes are
 * one state for the whole process and last until pause_overlay_clear.
 */
#include "robot/areafix_pause.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "base/shown_path.h"
#include "data/dos_names.h"
#include "data/file_error.h"
#include "data/file_services.h"
#include "netmail/message.h"

namespace {

struct OverlayState {
  // An address with std::nullopt counts as not paused even if the file still holds its record; for
  // an address that is absent here the file decides.
  std::map<SystemAddress, std::optional<PauseRecord>> changed;
};
OverlayState& overlay() {
  static OverlayState instance;
  return instance;
}

std::string failure_of(int error, int saved_errno) {
  return shown_path(kPauseFileName) + ": " + failure_reason(error, saved_errno);
}

std::string errno_failure(int saved_errno) {
  return shown_path(kPauseFileName) + ": " + std::strerror(saved_errno);
}

// The whole pause file; a missing one is empty. False with *failure set when
// it exists but cannot be read.
bool read_pause_file(std::vector<std::uint8_t>* bytes, std::string* failure) {
  bytes->clear();
  ScopedFile file;  // only read
  // Cleared so that a failure that sets no errno is not reported with one left by an earlier call.
  errno = 0;
  int result = file_open(kPauseFileName, kAccessRead, &file.handle);
  if (result == kErrFileNotFound) return true;
  if (result != 0) {
    *failure = failure_of(result, errno);
    return false;
  }
  std::array<std::uint8_t, 16 * 1024> chunk{};
  for (;;) {
    std::size_t got = 0;
    errno = 0;
    result = file_read(file.handle, chunk.size(), chunk.data(), &got);
    if (result != 0) {
      *failure = failure_of(result, errno);
      return false;
    }
    // Zero bytes mean the end of the file; a short read is just appended and the loop goes on.
    if (got == 0) return true;
    bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
  }
}

// The file a write replaces: the pause file, or the file its link names.
// Empty with *failure set when it cannot be found.
std::string target_path(bool* exists, struct stat* facts, std::string* failure) {
  std::string path = dos_resolve(kPauseFileName);
  if (path.empty()) {
    *failure = errno_failure(ENOENT);
    return "";
  }
  struct stat link_facts;
  *exists = false;
  // lstat sees the link itself: a link to a file that does not exist goes on to realpath and fails
  // there, while a missing pause file is no failure.
  if (lstat(path.c_str(), &link_facts) != 0) {
    if (errno == ENOENT) return path;
    *failure = errno_failure(errno);
    return "";
  }
  if (S_ISLNK(link_facts.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
      *failure = errno_failure(errno);
      return "";
    }
    path = resolved;
  }
  if (stat(path.c_str(), facts) != 0) {
    *failure = errno_failure(errno);
    return "";
  }
  if (!S_ISREG(facts->st_mode)) {
    *failure = shown_path(kPauseFileName) + ": not a regular file";
    return "";
  }
  *exists = true;
  return path;
}

std::string folder_of(const std::string& path) {
  // "paused.dat" gives ".", "/paused.dat" gives "/" and "/a/b" gives "/a".
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool pause_find(const SystemAddress& address, PauseRecord* record, std::string* failure) {
  if (auto changed = overlay().changed.find(address); changed != overlay().changed.end()) {
    if (!changed->second) return false;
    *record = *changed->second;
    return true;
  }
  std::vector<std::uint8_t> bytes;
  if (!read_pause_file(&bytes, failure)) return false;
  // The bound leaves out a tail shorter than one record, so decoding never reads past the bytes.
  for (std::size_t offset = 0; offset + kPauseRecordSize <= bytes.size(); offset += kPauseRecordSize) {
    if (encoded_pause_address(std::span<const std::uint8_t>(bytes).subspan(offset)) != address) continue;
    *record = decode_pause_record(
        std::span<const std::uint8_t, kPauseRecordSize>(bytes.data() + offset, kPauseRecordSize));
    return true;
  }
  return false;
}

std::string pause_file_obstacle() {
  bool exists = false;
  struct stat facts {};
  std::string failure;
  const std::string target = target_path(&exists, &facts, &failure);
  if (target.empty()) return failure;
  if (exists && access(target.c_str(), W_OK) != 0) return errno_failure(errno);
  // A new file and a rename need write and search permission on the folder that holds the real
  // file, which for a link is not the link's own.
  if (access(folder_of(target).c_str(), W_OK | X_OK) != 0) return errno_failure(errno);
  return "";
}

void pause_overlay_put(const SystemAddress& address, const std::optional<PauseRecord>& record) {
  overlay().changed[address] = record;
}

void pause_overlay_clear() { overlay().changed.clear(); }
