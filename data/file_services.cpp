#include "data/file_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "data/dos_names.h"

namespace {

struct FileServicesState {
  // Descriptors given out as handles and not yet closed. Anything else handed
  // to a service (a failed open's kInvalidHandle, 0, 1, 2, a closed handle) is
  // refused with 6 before the kernel sees it.
  std::unordered_set<int> open_handles;
  std::function<int(int)> write_hook;
  int write_count = 0;
  int last_errno = 0;  // for file_take_errno
  std::function<int(int)> read_hook;
  int read_count = 0;
  std::function<int(int)> flush_hook;
  int flush_count = 0;
  std::function<int(int)> close_hook;
  int close_count = 0;
  // Shared mappings that file_write_regions keeps of files open for writing,
  // by handle, until the file is closed or cut.
  struct Mapping {
    void* address = nullptr;
    std::size_t length = 0;
  };
  std::unordered_map<int, Mapping> mappings;
};
FileServicesState& state() {
  static FileServicesState instance;
  return instance;
}

// The one place where errno becomes a DOS error number.
int dos_error_from_errno(int error) {
  state().last_errno = error;
  switch (error) {
    case 0:
      return kErrNoNumber;
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
    case ENOTEMPTY:
    case EXDEV:
      return kErrAccessDenied;
    case EBADF:
      return kErrInvalidHandle;
    default:
      return kErrNoNumber;
  }
}

bool is_handle(int handle) { return state().open_handles.count(handle) != 0; }

std::uint8_t attributes_of(const std::string& path, const std::string& name, const struct stat& facts) {
  std::uint8_t attributes = 0;
  if (S_ISDIR(facts.st_mode)) {
    attributes |= kAttrDirectory;
  } else if (S_ISREG(facts.st_mode)) {
    attributes |= kAttrArchive;
  } else {
    attributes |= kAttrSystem;
  }
  if (!name.empty() && name[0] == '.') attributes |= kAttrHidden;
  if (access(path.c_str(), W_OK) != 0) attributes |= kAttrReadOnly;
  return attributes;
}

// Opens path with flags, refusing anything that is not a regular file both
// before the open (by the facts the name's lookup found, so a FIFO or device
// is never opened at all) and after it (in case the entry was swapped).
int open_regular(const std::string& path, bool exists, const struct stat& before, int flags, int* handle) {
  if (exists && !S_ISREG(before.st_mode)) return kErrAccessDenied;
  int descriptor = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (descriptor < 0) return dos_error_from_errno(errno);
  struct stat after;
  if (fstat(descriptor, &after) != 0 || !S_ISREG(after.st_mode)) {
    close(descriptor);
    return kErrAccessDenied;
  }
  // O_NONBLOCK only kept a FIFO's open from waiting; it has no effect on a
  // regular file, so it stays set.
  state().open_handles.insert(descriptor);
  *handle = descriptor;
  return 0;
}

bool entry_exists(const std::string& path) {
  struct stat facts;
  return lstat(path.c_str(), &facts) == 0;
}

// The directory part of a resolved path, for a scratch file beside it.
std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

// The read hook's answer for the next read, as an error number (0: none).
int injected_read_error() {
  FileServicesState& services = state();
  if (!services.read_hook) return 0;
  int injected = services.read_hook(services.read_count++);
  return injected != 0 ? dos_error_from_errno(injected) : 0;
}

void sync_directory(const std::string& directory) {
  int descriptor = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  static_cast<void>(fsync(descriptor));  // best effort: the rename itself is already atomic
  close(descriptor);
}

}  // namespace

std::uint16_t fat_date(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  int year = std::clamp(local.tm_year + 1900, 1980, 2107);
  return static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

std::uint16_t fat_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

int file_open(const char* name, int access_mode, int* handle) {
  *handle = kInvalidHandle;
  if (access_mode < 0 || access_mode > 3) return kErrArgumentRefused;
  if (access_mode == 3) return kErrInvalidAccessMode;
  struct stat facts;
  bool exists = false;
  std::string path = dos_resolve(name, &facts, &exists);
  if (path.empty()) return kErrPathNotFound;
  static const int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  return open_regular(path, exists, facts, kFlags[access_mode], handle);
}

int file_open_no_link(const char* name, int access_mode, int* handle) {
  *handle = kInvalidHandle;
  if (access_mode < 0 || access_mode > 2) return kErrArgumentRefused;
  struct stat facts;
  bool exists = false;
  std::string path = dos_resolve(name, &facts, &exists);
  if (path.empty()) return kErrPathNotFound;
  static const int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  return open_regular(path, exists, facts, kFlags[access_mode] | O_NOFOLLOW, handle);
}

int file_create(const char* name, int /*attributes*/, int* handle) {
  *handle = kInvalidHandle;
  struct stat facts;
  bool exists = false;
  std::string path = dos_resolve(name, &facts, &exists);
  if (path.empty()) return kErrPathNotFound;
  return open_regular(path, exists, facts, O_RDWR | O_CREAT | O_TRUNC, handle);
}

int file_create_new(const char* name, int* handle) {
  *handle = kInvalidHandle;
  std::string path = dos_resolve(name);
  if (path.empty()) return kErrPathNotFound;
  if (entry_exists(path)) return kErrAccessDenied;  // taken, perhaps in another case
  return open_regular(path, false, {}, O_RDWR | O_CREAT | O_EXCL, handle);
}

// Forgets the mapping of the handle's file, if it has one.
void drop_mapping(int handle) {
  auto found = state().mappings.find(handle);
  if (found == state().mappings.end()) return;
  static_cast<void>(munmap(found->second.address, found->second.length));  // fails only for a bad range
  state().mappings.erase(found);
}

int file_close(int handle) {
  if (!is_handle(handle)) return kErrInvalidHandle;
  drop_mapping(handle);
  FileServicesState& services = state();
  services.open_handles.erase(handle);
  const int injected = services.close_hook ? services.close_hook(services.close_count++) : 0;
  // Linux releases the descriptor even when close reports an error.
  if (close(handle) != 0 && errno != EINTR) return dos_error_from_errno(errno);
  if (injected != 0) return dos_error_from_errno(injected);
  return 0;
}

int file_read(int handle, std::size_t count, void* buffer, std::size_t* count_read) {
  *count_read = 0;
  if (!is_handle(handle)) return kErrInvalidHandle;
  if (int injected = injected_read_error(); injected != 0) return injected;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (*count_read < count) {
    ssize_t got = read(handle, bytes + *count_read, count - *count_read);
    if (got < 0) {
      if (errno == EINTR) continue;
      return dos_error_from_errno(errno);
    }
    *count_read += static_cast<std::size_t>(got);
    break;  // the services open only regular files: a short read is the end
  }
  return 0;
}

int file_read_at(int handle, std::uint32_t offset, std::size_t count, void* buffer, std::size_t* count_read) {
  *count_read = 0;
  if (!is_handle(handle)) return kErrInvalidHandle;
  if (int injected = injected_read_error(); injected != 0) return injected;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (*count_read < count) {
    ssize_t got =
        pread(handle, bytes + *count_read, count - *count_read, static_cast<off_t>(offset) + *count_read);
    if (got < 0) {
      if (errno == EINTR) continue;
      return dos_error_from_errno(errno);
    }
    *count_read += static_cast<std::size_t>(got);
    break;  // as in file_read
  }
  return 0;
}

namespace {

// The write hook, then every byte: at the current position when offset is
// negative, else at that offset.
// Writes all bytes at the offset (the current position for -1).
int write_to_file(int handle, off_t offset, std::size_t count, const void* buffer,
                  std::size_t* count_written) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  while (*count_written < count) {
    const std::size_t left = count - *count_written;
    ssize_t put = offset < 0 ? write(handle, bytes + *count_written, left)
                             : pwrite(handle, bytes + *count_written, left, offset + *count_written);
    if (put < 0) {
      if (errno == EINTR) continue;
      return dos_error_from_errno(errno);
    }
    *count_written += static_cast<std::size_t>(put);
  }
  return 0;
}

int write_all(int handle, off_t offset, std::size_t count, const void* buffer, std::size_t* count_written) {
  *count_written = 0;
  if (!is_handle(handle)) return kErrInvalidHandle;
  FileServicesState& services = state();
  if (services.write_hook) {
    int injected = services.write_hook(services.write_count++);
    if (injected != 0) return dos_error_from_errno(injected);
  }
  return write_to_file(handle, offset, count, buffer, count_written);
}

}  // namespace

int file_write(int handle, std::size_t count, const void* buffer, std::size_t* count_written) {
  return write_all(handle, -1, count, buffer, count_written);
}

int file_write_at(int handle, std::uint32_t offset, std::size_t count, const void* buffer,
                  std::size_t* count_written) {
  return write_all(handle, static_cast<off_t>(offset), count, buffer, count_written);
}

int file_write_regions(int handle, std::span<const FileRegion> regions) {
  if (!is_handle(handle)) return kErrInvalidHandle;
  FileServicesState& services = state();
  struct stat facts;
  if (fstat(handle, &facts) != 0) return dos_error_from_errno(errno);
  const auto file_length = static_cast<std::size_t>(facts.st_size);
  FileServicesState::Mapping* mapping = nullptr;
  if (auto found = services.mappings.find(handle); found != services.mappings.end()) {
    if (found->second.length >= file_length) mapping = &found->second;
    if (mapping == nullptr) drop_mapping(handle);  // the file grew past it
  }
  if (mapping == nullptr && file_length > 0) {
    // Room for the file to grow to twice its length: a file that grows by
    // appends is not mapped anew each time. Only what lies inside the file
    // is ever touched.
    const std::size_t length = std::max<std::size_t>(2 * file_length, 1 << 20);
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
    // Without a mapping (a handle opened for reading, a file system that
    // has none) every region goes through pwrite.
    if (address != MAP_FAILED) mapping = &(services.mappings[handle] = {address, length});
  }
  for (const FileRegion& region : regions) {
    if (services.write_hook) {
      int injected = services.write_hook(services.write_count++);
      if (injected != 0) return dos_error_from_errno(injected);
    }
    const std::size_t end = static_cast<std::size_t>(region.offset) + region.count;
    if (mapping != nullptr && end <= file_length) {
      std::memcpy(static_cast<std::uint8_t*>(mapping->address) + region.offset, region.bytes, region.count);
      continue;
    }
    std::size_t count_written = 0;
    int error =
        write_to_file(handle, static_cast<off_t>(region.offset), region.count, region.bytes, &count_written);
    if (error != 0) return error;
  }
  return 0;
}

int file_seek(int handle, int origin, std::int32_t offset, std::uint32_t* new_position) {
  if (origin < 0 || origin > 3) return kErrArgumentRefused;
  if (origin == 3) return 1;  // invalid function, as the platform answers it
  if (!is_handle(handle)) return kErrInvalidHandle;
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // One call: Linux refuses (EINVAL) a target before the start and then leaves
  // the position unchanged, which is the answer wanted here.
  off_t target = lseek(handle, offset, kWhence[origin]);
  if (target < 0) return errno == EINVAL ? kErrNoNumber : dos_error_from_errno(errno);
  if (target > static_cast<off_t>(0xFFFFFFFFu)) {
    // Beyond what a 32-bit position can report (a file past 2 GiB): a move from
    // the current position is undone; one from the end stays where it went.
    static_cast<void>(lseek(handle, -static_cast<off_t>(offset), SEEK_CUR));
    return kErrNoNumber;
  }
  *new_position = static_cast<std::uint32_t>(target);
  return 0;
}

int file_lock(int handle) {
  if (!is_handle(handle)) return kErrInvalidHandle;
  struct flock region {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = 0;
  region.l_len = 0;  // to the end, wherever it moves
  region.l_pid = 0;  // must be 0 for an open-file-description lock
  if (fcntl(handle, F_OFD_SETLK, &region) != 0) {
    return errno == EAGAIN || errno == EACCES ? kErrAccessDenied : dos_error_from_errno(errno);
  }
  return 0;
}

int file_lock_shared(int handle) {
  if (!is_handle(handle)) return kErrInvalidHandle;
  struct flock region {};
  region.l_type = F_RDLCK;
  region.l_whence = SEEK_SET;
  if (fcntl(handle, F_OFD_SETLK, &region) != 0) {
    return errno == EAGAIN || errno == EACCES ? kErrAccessDenied : dos_error_from_errno(errno);
  }
  return 0;
}

int file_unlock(int handle) {
  if (!is_handle(handle)) return kErrInvalidHandle;
  struct flock region {};
  region.l_type = F_UNLCK;
  region.l_whence = SEEK_SET;
  if (fcntl(handle, F_OFD_SETLK, &region) != 0) return dos_error_from_errno(errno);
  return 0;
}

int file_truncate(int handle, std::uint32_t length) {
  if (!is_handle(handle)) return kErrInvalidHandle;
  drop_mapping(handle);  // a mapping past the new end would fault when touched
  while (ftruncate(handle, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return dos_error_from_errno(errno);
  }
  return 0;
}

int file_is_named(int handle, const char* name) {
  if (!is_handle(handle)) return 0;
  struct stat named;
  bool exists = false;
  std::string path = dos_resolve(name, &named, &exists);
  struct stat open_file;
  if (path.empty() || !exists || fstat(handle, &open_file) != 0) return 0;
  return named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino ? 1 : 0;
}

int file_take_errno() {
  int error = state().last_errno;
  state().last_errno = 0;
  return error;
}

int dos_error_number(int system_errno) {
  const int saved = state().last_errno;  // a caller's own call is not one of the services'
  const int number = dos_error_from_errno(system_errno);
  state().last_errno = saved;
  return number;
}

int file_flush(int handle) {
  if (!is_handle(handle)) return kErrInvalidHandle;
  FileServicesState& services = state();
  if (services.flush_hook) {
    const int injected = services.flush_hook(services.flush_count++);
    if (injected != 0) return dos_error_from_errno(injected);
  }
  if (fsync(handle) != 0) return dos_error_from_errno(errno);
  return 0;
}

int file_rename(const char* old_name, const char* new_name) {
  std::string old_path = dos_resolve(old_name);
  if (old_path.empty()) return kErrPathNotFound;
  if (!entry_exists(old_path)) return kErrFileNotFound;
  std::string new_path = dos_resolve(new_name);
  if (new_path.empty()) return kErrPathNotFound;
  if (entry_exists(new_path)) return kErrAccessDenied;
  if (rename(old_path.c_str(), new_path.c_str()) != 0) return dos_error_from_errno(errno);
  return 0;
}

int file_take_owner(const char* name, const char* model) {
  std::string path = dos_resolve(name);
  std::string model_path = dos_resolve(model);
  if (path.empty() || model_path.empty()) return kErrPathNotFound;
  struct stat facts;
  if (stat(model_path.c_str(), &facts) != 0) return dos_error_from_errno(errno);
  // Owner and group first (root may give any, a member of the model's group
  // that group); a change of owner clears set-id bits, which the mode then
  // puts back.
  int result = 0;
  if (chown(path.c_str(), facts.st_uid, facts.st_gid) != 0) result = dos_error_from_errno(errno);
  if (chmod(path.c_str(), facts.st_mode & 07777) != 0 && result == 0) result = dos_error_from_errno(errno);
  return result;
}

int file_replace(const char* source, const char* target) {
  std::string source_path = dos_resolve(source);
  std::string target_path = dos_resolve(target);
  if (source_path.empty() || target_path.empty()) return kErrPathNotFound;
  if (!entry_exists(source_path)) return kErrFileNotFound;
  struct stat old_version;
  if (stat(target_path.c_str(), &old_version) == 0) {
    static_cast<void>(chmod(source_path.c_str(), old_version.st_mode & 07777));  // best effort
  }
  if (rename(source_path.c_str(), target_path.c_str()) != 0) return dos_error_from_errno(errno);
  sync_directory(directory_of(target_path));
  return 0;
}

int file_delete(const char* name) {
  std::string path = dos_resolve(name);
  if (path.empty()) return kErrPathNotFound;
  struct stat facts;
  if (lstat(path.c_str(), &facts) != 0) return dos_error_from_errno(errno);
  if (S_ISDIR(facts.st_mode)) return kErrAccessDenied;
  if (unlink(path.c_str()) != 0) return dos_error_from_errno(errno);
  return 0;
}

int make_directory(const char* name) {
  std::string path = dos_resolve(name);
  if (path.empty()) return kErrPathNotFound;
  if (entry_exists(path)) return kErrAccessDenied;
  if (mkdir(path.c_str(), 0777) != 0) return dos_error_from_errno(errno);
  return 0;
}

namespace {

void report_entry(SearchRecord* record) {
  const SearchEntry& entry = record->found[record->next++];
  record->attributes = entry.attributes;
  record->time = entry.time;
  record->date = entry.date;
  record->size = entry.size;
  record->full_name = entry.name;
  std::memset(record->name, 0, sizeof record->name);
  std::memcpy(record->name, entry.name.data(), std::min<std::size_t>(entry.name.size(), 12));
}

}  // namespace

int find_first(const char* pattern, int attribute_mask, SearchRecord* record) {
  record->found.clear();
  record->next = 0;
  std::string directory, wildcard;
  dos_split(pattern, &directory, &wildcard);
  std::string host_directory = directory.empty() ? "." : dos_resolve(directory);
  if (host_directory.empty()) return kErrPathNotFound;
  DIR* folder = opendir(host_directory.c_str());
  if (folder == nullptr) return kErrPathNotFound;
  const int special = kAttrHidden | kAttrSystem | kAttrDirectory;
  while (dirent* item = readdir(folder)) {
    std::string name = item->d_name;
    if (name == "." || name == ".." || !dos_wildcard_match(wildcard, name)) continue;
    std::string path = host_directory == "/" ? "/" + name : host_directory + "/" + name;
    struct stat facts;
    if (stat(path.c_str(), &facts) != 0) continue;  // a dangling link names nothing
    SearchEntry entry;
    entry.name = name;
    entry.attributes = attributes_of(path, name, facts);
    if ((entry.attributes & special & ~attribute_mask) != 0) continue;
    entry.size = facts.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(facts.st_size);
    entry.date = fat_date(facts.st_mtime);
    entry.time = fat_time(facts.st_mtime);
    record->found.push_back(std::move(entry));
  }
  closedir(folder);
  std::sort(record->found.begin(), record->found.end(),
            [](const SearchEntry& a, const SearchEntry& b) { return a.name < b.name; });
  if (record->found.empty()) return kErrNoMoreFiles;
  report_entry(record);
  return 0;
}

int find_next(SearchRecord* record) {
  if (record->next >= record->found.size()) return kErrNoMoreFiles;
  report_entry(record);
  return 0;
}

int file_exists(const char* name) {
  SearchRecord record;
  return find_first(name, kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive, &record) == 0 ? 1 : 0;
}

void mem_copy(std::size_t count, const void* source, void* destination) {
  if (count != 0) std::memmove(destination, source, count);
}

int file_facts(int handle, FileFacts* facts) {
  if (!is_handle(handle)) return kErrInvalidHandle;
  struct stat status;
  if (fstat(handle, &status) != 0) return dos_error_from_errno(errno);
  facts->size = status.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(status.st_size);
  facts->date = fat_date(status.st_mtime);
  facts->time = fat_time(status.st_mtime);
  facts->modified_ns =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
  facts->changed_ns =
      static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
  return 0;
}

void file_services_set_write_hook(std::function<int(int write_index)> hook) {
  state().write_hook = std::move(hook);
  state().write_count = 0;
}

void file_services_set_read_hook(std::function<int(int read_index)> hook) {
  state().read_hook = std::move(hook);
  state().read_count = 0;
}

void file_services_set_flush_hook(std::function<int(int flush_index)> hook) {
  state().flush_hook = std::move(hook);
  state().flush_count = 0;
}

void file_services_set_close_hook(std::function<int(int close_index)> hook) {
  state().close_hook = std::move(hook);
  state().close_count = 0;
}
