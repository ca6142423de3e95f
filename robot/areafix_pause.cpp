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
#include "data/file_error.h"
#include "data/file_services.h"
#include "data/record_door.h"
#include "netmail/message.h"

namespace {

// A pause file is a record file like systems.dat: written through the door.
constexpr DoorFile kPauseDoorFile{kPauseFileName, kPauseRecordSize};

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
  std::vector<std::uint8_t> encoded(kPauseRecordSize);
  if (record)
    encode_pause_record(*record, std::span<std::uint8_t, kPauseRecordSize>(encoded.data(), kPauseRecordSize));
  const DoorResult result = door_change(kPauseDoorFile, [&](std::span<DoorFileState> files) {
    std::vector<DoorRecord> kept;
    bool placed = false;
    for (DoorRecord& one : files[0].records) {
      if (address_at(one.bytes, 0) != address) {
        kept.push_back(std::move(one));
      } else if (record && !placed) {
        one.bytes = encoded;  // in the first one's place
        kept.push_back(std::move(one));
        placed = true;
      }
    }
    if (record && !placed) kept.push_back(DoorRecord{encoded, std::nullopt});
    files[0].records = std::move(kept);
    return DoorVerdict::kWrite;
  });
  if (result.busy) {
    *failure = shown_path(kPauseFileName) + ": held by another program";
    return false;
  }
  if (result.failure) {
    *failure = file_error_text(result.failure);
    return false;
  }
  return true;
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
