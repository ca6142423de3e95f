#include "robot/areafix_pause.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "base/bytes.h"
#include "base/shown_path.h"
#include "data/dos_names.h"
#include "data/file_services.h"
#include "netmail/message.h"

namespace {

constexpr std::string_view kScratchPrefix = ".lmx-pause-";
constexpr std::string_view kScratchSuffix = ".tmp";

struct OverlayState {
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
    if (got == 0) return true;
    bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
  }
}

SystemAddress address_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  ByteReader reader{std::span<const std::uint8_t>(bytes.data() + offset, 6)};
  SystemAddress address;
  address.zone = reader.u16();
  address.net = reader.u16();
  address.node = reader.u16();
  return address;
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
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Removes scratch files of ended runs from the folder (one whose process no
// longer runs can never be finished).
void remove_stale_scratch(const std::string& folder) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name.size() <= kScratchPrefix.size() + kScratchSuffix.size() ||
        name.substr(0, kScratchPrefix.size()) != kScratchPrefix ||
        name.substr(name.size() - kScratchSuffix.size()) != kScratchSuffix)
      continue;
    std::string digits(
        name.substr(kScratchPrefix.size(), name.size() - kScratchPrefix.size() - kScratchSuffix.size()));
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    pid_t owner = static_cast<pid_t>(std::stol(digits));
    if (owner != getpid() && kill(owner, 0) != 0 && errno == ESRCH)
      stale.push_back(folder + "/" + entry->d_name);
  }
  closedir(listing);
  for (const std::string& path : stale) static_cast<void>(unlink(path.c_str()));  // best effort
}

void sync_folder(const std::string& folder) {
  int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  static_cast<void>(fsync(descriptor));  // best effort: the rename itself is atomic
  close(descriptor);
}

// Writes bytes whole over the target (see the header); false with *failure
// set, and the target as it was, when that fails.
bool replace_file(const std::string& target, bool exists, const struct stat& facts,
                  const std::vector<std::uint8_t>& bytes, std::string* failure) {
  if (exists && access(target.c_str(), W_OK) != 0) {
    *failure = errno_failure(errno);
    return false;
  }
  const std::string folder = folder_of(target);
  remove_stale_scratch(folder);
  const std::string scratch =
      folder + "/" + std::string(kScratchPrefix) + std::to_string(getpid()) + std::string(kScratchSuffix);
  static_cast<void>(unlink(scratch.c_str()));  // an earlier attempt of this process, or none
  int handle = kInvalidHandle;
  errno = 0;
  int result = file_create_new(scratch.c_str(), &handle);
  if (result != 0) {
    *failure = failure_of(result, errno);
    return false;
  }
  ScopedFile file(handle);
  int saved_errno = 0;
  if (exists) {
    // The owner and group only root (or a member of the group) may give;
    // the mode always stays.
    static_cast<void>(fchown(handle, facts.st_uid, facts.st_gid));
    if (fchmod(handle, facts.st_mode & 07777) != 0) saved_errno = errno;
  }
  std::size_t written = 0;
  if (saved_errno == 0) {
    errno = 0;
    result = bytes.empty() ? 0 : file_write(handle, bytes.size(), bytes.data(), &written);
    if (result == 0 && written != bytes.size()) result = kErrNoNumber;
    if (result == 0) result = file_flush(handle);
    saved_errno = errno;
  }
  if (result == 0 && saved_errno == 0) result = file.close();
  if (result != 0 || saved_errno != 0) {
    static_cast<void>(unlink(scratch.c_str()));  // ours alone; the pause file was not touched
    *failure = result != 0 ? failure_of(result, saved_errno) : errno_failure(saved_errno);
    return false;
  }
  if (std::rename(scratch.c_str(), target.c_str()) != 0) {
    saved_errno = errno;
    static_cast<void>(unlink(scratch.c_str()));
    *failure = errno_failure(saved_errno);
    return false;
  }
  sync_folder(folder);
  return true;
}

}  // namespace

PauseRecord decode_pause_record(std::span<const std::uint8_t, kPauseRecordSize> bytes) {
  PauseRecord record;
  ByteReader reader{bytes};
  record.address.zone = reader.u16();
  record.address.net = reader.u16();
  record.address.node = reader.u16();
  reader.raw(record.area_flags);
  assert(!reader.overrun && reader.offset == kPauseRecordSize);
  return record;
}

void encode_pause_record(const PauseRecord& record, std::span<std::uint8_t, kPauseRecordSize> bytes) {
  ByteWriter writer{bytes};
  writer.put_u16(record.address.zone);
  writer.put_u16(record.address.net);
  writer.put_u16(record.address.node);
  writer.put_raw(record.area_flags);
  assert(!writer.overrun && writer.offset == kPauseRecordSize);
}

bool pause_find(const SystemAddress& address, PauseRecord* record, std::string* failure) {
  if (auto changed = overlay().changed.find(address); changed != overlay().changed.end()) {
    if (!changed->second) return false;
    *record = *changed->second;
    return true;
  }
  std::vector<std::uint8_t> bytes;
  if (!read_pause_file(&bytes, failure)) return false;
  for (std::size_t offset = 0; offset + kPauseRecordSize <= bytes.size(); offset += kPauseRecordSize) {
    if (address_at(bytes, offset) != address) continue;
    *record = decode_pause_record(
        std::span<const std::uint8_t, kPauseRecordSize>(bytes.data() + offset, kPauseRecordSize));
    return true;
  }
  return false;
}

bool pause_store(const SystemAddress& address, const std::optional<PauseRecord>& record,
                 std::string* failure) {
  std::vector<std::uint8_t> old_bytes;
  if (!read_pause_file(&old_bytes, failure)) return false;
  std::vector<std::uint8_t> new_bytes;
  new_bytes.reserve(old_bytes.size() + kPauseRecordSize);
  std::array<std::uint8_t, kPauseRecordSize> encoded{};
  if (record) encode_pause_record(*record, encoded);
  bool placed = false;
  for (std::size_t offset = 0; offset + kPauseRecordSize <= old_bytes.size(); offset += kPauseRecordSize) {
    if (address_at(old_bytes, offset) != address) {
      new_bytes.insert(new_bytes.end(), old_bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                       old_bytes.begin() + static_cast<std::ptrdiff_t>(offset + kPauseRecordSize));
    } else if (record && !placed) {
      new_bytes.insert(new_bytes.end(), encoded.begin(), encoded.end());  // in the first one's place
      placed = true;
    }
  }
  if (record && !placed) new_bytes.insert(new_bytes.end(), encoded.begin(), encoded.end());
  if (new_bytes == old_bytes) return true;

  bool exists = false;
  struct stat facts {};
  const std::string target = target_path(&exists, &facts, failure);
  if (target.empty()) return false;
  return replace_file(target, exists, facts, new_bytes, failure);
}

std::string pause_store_obstacle() {
  bool exists = false;
  struct stat facts {};
  std::string failure;
  const std::string target = target_path(&exists, &facts, &failure);
  if (target.empty()) return failure;
  if (exists && access(target.c_str(), W_OK) != 0) return errno_failure(errno);
  if (access(folder_of(target).c_str(), W_OK | X_OK) != 0) return errno_failure(errno);
  return "";
}

void pause_overlay_put(const SystemAddress& address, const std::optional<PauseRecord>& record) {
  overlay().changed[address] = record;
}

void pause_overlay_clear() { overlay().changed.clear(); }
