#include "data/safe_rewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "base/crc32.h"
#include "data/dos_names.h"
#include "data/file_services.h"

namespace {

struct RewriteState {
  // Scratch files and rollback copies of this process that are in use: the
  // leftover sweep and the recovery must not take them.
  std::unordered_set<std::string> live;
  unsigned counter = 0;
  std::function<int(int)> rename_hook;
  int rename_count = 0;
};
RewriteState& state() {
  static RewriteState instance;
  return instance;
}

// How many taken names a private file passes over before it gives up.
constexpr int kNameAttempts = 64;
// Transfers of this size keep the memory of a transfer small and let the
// write hook see more than one write of a large file.
constexpr std::size_t kChunkBytes = 64 * 1024;

constexpr const char* kRollbackMagic = "LMXBAK 1\n";

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

void sync_directory(const std::string& directory) {
  int descriptor = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  static_cast<void>(fsync(descriptor));  // best effort: the rename itself is already atomic
  close(descriptor);
}

// The process id in a name "<prefix><pid>-<n>.!!!", or 0 when it is not one.
pid_t owner_of(const std::string& name, const std::string& prefix) {
  const std::string suffix = kRewriteScratchSuffix;
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const std::size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size()) return 0;
  if (middle.find_first_not_of("0123456789-") != std::string::npos ||
      middle.find('-', dash + 1) != std::string::npos)
    return 0;
  if (dash > 9) return 0;  // more digits than any process id has
  return static_cast<pid_t>(std::stol(middle.substr(0, dash)));
}

// True when the file of that path belongs to a process that has ended (or to
// this one, which holds no such file any more).
bool left_over(const std::string& path, pid_t owner) {
  if (owner == getpid()) return state().live.count(path) == 0;
  return kill(owner, 0) != 0 && errno == ESRCH;
}

// Entries of a folder whose names have the prefix's form and whose process
// has ended.
std::vector<std::string> leftovers(const std::string& directory, const std::string& prefix) {
  std::vector<std::string> found;
  DIR* folder = opendir(directory.empty() ? "." : directory.c_str());
  if (folder == nullptr) return found;
  while (dirent* item = readdir(folder)) {
    const std::string name = item->d_name;
    const pid_t owner = owner_of(name, prefix);
    if (owner <= 0) continue;
    const std::string path = directory + name;
    if (left_over(path, owner)) found.push_back(path);
  }
  closedir(folder);
  return found;
}

// A scratch file whose process no longer runs can never be finished: it is
// deleted. Scratch files of running processes stay; a process id taken over
// by another program keeps its leftover until that program ends, which loses
// nothing.
void delete_leftover_scratch_files(const std::string& directory) {
  // Best effort: a leftover that cannot be deleted harms nothing.
  for (const std::string& path : leftovers(directory, kRewriteScratchPrefix))
    static_cast<void>(unlink(path.c_str()));
}

// The failure of the service just called, under the caller's name for the file.
FileError failed(const std::string& name, FileCall call, int error) {
  return file_error_of(name, call, error);
}

// Creates a new private file "<directory><prefix><pid>-<n>.!!!" exclusively:
// a name that is taken (perhaps by a planted link) is passed over.
FileError create_private(const std::string& name, const std::string& directory, const char* prefix,
                         std::string* path, int* handle) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    *path = directory + prefix + std::to_string(getpid()) + "-" + std::to_string(state().counter++) +
            kRewriteScratchSuffix;
    static_cast<void>(file_take_errno());
    int result = file_create_new(path->c_str(), handle);
    if (result == 0) {
      state().live.insert(*path);
      return {};
    }
    struct stat facts;
    if (result == kErrAccessDenied && lstat(path->c_str(), &facts) == 0) continue;  // taken
    return failed(name, FileCall::kCreate, result);
  }
  return FileError{name, FileCall::kCreate, kErrAccessDenied, EEXIST};
}

void forget_private(const std::string& path) {
  if (path.empty()) return;
  static_cast<void>(unlink(path.c_str()));  // ours alone: nothing else refers to it
  state().live.erase(path);
}

FileError write_whole(const std::string& name, int handle, std::span<const std::uint8_t> content) {
  for (std::size_t offset = 0; offset < content.size(); offset += kChunkBytes) {
    const std::size_t count = std::min(kChunkBytes, content.size() - offset);
    std::size_t written = 0;
    static_cast<void>(file_take_errno());
    int result =
        file_write_at(handle, static_cast<std::uint32_t>(offset), count, content.data() + offset, &written);
    if (result != 0) return failed(name, FileCall::kWrite, result);
  }
  return {};
}

// Writes content over the file at path from its start, cuts it to that
// length and flushes it.
FileError overwrite(const std::string& name, const std::string& path, std::span<const std::uint8_t> content) {
  ScopedFile file;
  static_cast<void>(file_take_errno());
  int result = file_open(path.c_str(), kAccessReadWrite, &file.handle);
  if (result != 0) return failed(name, FileCall::kOpen, result);
  if (FileError written = write_whole(name, file.handle, content)) return written;
  static_cast<void>(file_take_errno());
  result = file_truncate(file.handle, static_cast<std::uint32_t>(content.size()));
  if (result != 0) return failed(name, FileCall::kTruncate, result);
  static_cast<void>(file_take_errno());
  result = file_flush(file.handle);
  if (result != 0) return failed(name, FileCall::kFlush, result);
  static_cast<void>(file_take_errno());
  result = file.close();
  if (result != 0) return failed(name, FileCall::kClose, result);
  return {};
}

std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The rollback copy: a header naming the file and the old content's length
// and checksum, then the old content.
std::vector<std::uint8_t> rollback_copy(const std::string& name, std::span<const std::uint8_t> old_content) {
  const std::string header = std::string(kRollbackMagic) + name + "\n" + std::to_string(old_content.size()) +
                             " " + hex8(crc32_of(old_content)) + "\n";
  std::vector<std::uint8_t> copy(header.begin(), header.end());
  copy.insert(copy.end(), old_content.begin(), old_content.end());
  return copy;
}

// The name and old content a whole rollback copy holds; false for one that
// a kill or a full disk cut short (or that is not one).
bool read_rollback_copy(std::span<const std::uint8_t> copy, std::string* name,
                        std::vector<std::uint8_t>* old) {
  const std::string_view text(reinterpret_cast<const char*>(copy.data()), copy.size());
  const std::string_view magic = kRollbackMagic;
  if (text.substr(0, magic.size()) != magic) return false;
  const std::size_t name_end = text.find('\n', magic.size());
  if (name_end == std::string_view::npos) return false;
  const std::size_t facts_end = text.find('\n', name_end + 1);
  if (facts_end == std::string_view::npos) return false;
  *name = std::string(text.substr(magic.size(), name_end - magic.size()));
  const std::string facts(text.substr(name_end + 1, facts_end - name_end - 1));
  char* end = nullptr;
  const unsigned long long length = std::strtoull(facts.c_str(), &end, 10);
  if (end == facts.c_str() || *end != ' ') return false;
  const std::uint32_t crc = static_cast<std::uint32_t>(std::strtoul(end + 1, nullptr, 16));
  if (copy.size() - (facts_end + 1) != length) return false;
  old->assign(copy.begin() + static_cast<std::ptrdiff_t>(facts_end + 1), copy.end());
  return crc32_of(*old) == crc;
}

// The file a path names once symbolic links at its last component are
// followed, kept relative where they are: no folder above the working one
// needs to be searchable. Empty (errno set) for a link that leads nowhere
// or round in a loop.
std::string follow_links(std::string path) {
  constexpr int kMostLinks = 40;  // as the kernel allows
  for (int link = 0; link < kMostLinks; ++link) {
    struct stat facts;
    if (lstat(path.c_str(), &facts) != 0) return {};
    if (!S_ISLNK(facts.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return {};
    target.resize(static_cast<std::size_t>(length));
    path = !target.empty() && target[0] == '/' ? target : directory_of(path) + target;
  }
  errno = ELOOP;
  return {};
}

bool is_bare_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

enum class RenameWay { kReady, kFailed, kUseInPlace };

// The scratch file with the file's owner, group and mode, then the content,
// flushed. kUseInPlace when the scratch file cannot carry the attributes or
// the folder takes no new entry, so the in-place way must serve.
RenameWay prepare_by_rename(PreparedRewrite* prepared, const struct stat& old_facts,
                            std::span<const std::uint8_t> content, FileError* failure) {
  const std::string directory = directory_of(prepared->target_path);
  delete_leftover_scratch_files(directory);
  int handle = kInvalidHandle;
  *failure =
      create_private(prepared->name, directory, kRewriteScratchPrefix, &prepared->scratch_path, &handle);
  if (*failure) {
    prepared->scratch_path.clear();
    return !prepared->creates && file_error_is_denied(*failure) ? RenameWay::kUseInPlace : RenameWay::kFailed;
  }
  ScopedFile scratch(handle);
  if (!prepared->creates) {
    // The owner and group first: a change of owner may clear the set-id bits
    // that the mode then puts back.
    struct stat made;
    const bool owner_differs =
        fstat(handle, &made) != 0 || made.st_uid != old_facts.st_uid || made.st_gid != old_facts.st_gid;
    if (owner_differs &&
        fchown(handle, geteuid() == 0 ? old_facts.st_uid : static_cast<uid_t>(-1), old_facts.st_gid) != 0) {
      static_cast<void>(scratch.close());
      forget_private(prepared->scratch_path);
      prepared->scratch_path.clear();
      return RenameWay::kUseInPlace;  // not a member of the file's group
    }
    if (fchmod(handle, old_facts.st_mode & 07777) != 0) {
      *failure = file_error_from_errno(prepared->name, FileCall::kMode, errno);
      static_cast<void>(scratch.close());
      forget_private(prepared->scratch_path);
      prepared->scratch_path.clear();
      return RenameWay::kFailed;
    }
    if (fstat(handle, &made) != 0 || made.st_uid != old_facts.st_uid || made.st_gid != old_facts.st_gid ||
        (made.st_mode & 07777) != (old_facts.st_mode & 07777)) {
      static_cast<void>(scratch.close());
      forget_private(prepared->scratch_path);
      prepared->scratch_path.clear();
      return RenameWay::kUseInPlace;
    }
  }
  *failure = write_whole(prepared->name, handle, content);
  if (!*failure) {
    static_cast<void>(file_take_errno());
    *failure = failed(prepared->name, FileCall::kFlush, file_flush(handle));
  }
  if (!*failure) {
    static_cast<void>(file_take_errno());
    *failure = failed(prepared->name, FileCall::kClose, scratch.close());
  }
  if (*failure) {
    static_cast<void>(scratch.close());
    forget_private(prepared->scratch_path);
    prepared->scratch_path.clear();
    return RenameWay::kFailed;
  }
  return RenameWay::kReady;
}

// The rollback copy of the old content beside the name, flushed.
FileError prepare_in_place(PreparedRewrite* prepared, const std::string& name_path,
                           std::span<const std::uint8_t> content) {
  prepared->in_place = true;
  if (FileError read = read_whole_file(prepared->name, prepared->target_path, &prepared->old_content))
    return read;
  prepared->new_content.assign(content.begin(), content.end());
  const std::string directory = directory_of(name_path);
  int handle = kInvalidHandle;
  FileError failure =
      create_private(prepared->name, directory, kRollbackPrefix, &prepared->backup_path, &handle);
  if (failure) {
    prepared->backup_path.clear();
    return failure;
  }
  ScopedFile copy(handle);
  // It holds what the file held (passwords, perhaps): this user's alone.
  if (fchmod(handle, 0600) != 0) failure = file_error_from_errno(prepared->name, FileCall::kMode, errno);
  if (!failure)
    failure = write_whole(prepared->name, handle, rollback_copy(prepared->name, prepared->old_content));
  if (!failure) {
    static_cast<void>(file_take_errno());
    failure = failed(prepared->name, FileCall::kFlush, file_flush(handle));
  }
  if (!failure) {
    static_cast<void>(file_take_errno());
    failure = failed(prepared->name, FileCall::kClose, copy.close());
  }
  if (failure) {
    static_cast<void>(copy.close());
    forget_private(prepared->backup_path);
    prepared->backup_path.clear();
    return failure;
  }
  sync_directory(directory);  // the copy must be found after a crash
  return {};
}

int injected_rename_error() {
  RewriteState& rewrite = state();
  if (!rewrite.rename_hook) return 0;
  return rewrite.rename_hook(rewrite.rename_count++);
}

// Gives the scratch file the name of a file that does not exist, never
// replacing an entry that appeared meanwhile.
int link_new(const std::string& scratch, const std::string& target) {
  if (renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that rename: a hard link, then the scratch name goes.
  if (link(scratch.c_str(), target.c_str()) != 0) return errno;
  static_cast<void>(unlink(scratch.c_str()));
  return 0;
}

FileError commit_by_rename(PreparedRewrite* prepared) {
  FileError failure;
  if (!prepared->creates && access(prepared->target_path.c_str(), W_OK) != 0)
    failure = FileError{prepared->name, FileCall::kRename, kErrAccessDenied, errno};
  if (!failure) {
    if (int injected = injected_rename_error(); injected != 0)
      failure = file_error_from_errno(prepared->name, FileCall::kRename, injected);
  }
  if (!failure) {
    int result = 0;
    if (prepared->creates) {
      result = link_new(prepared->scratch_path, prepared->target_path);
    } else if (rename(prepared->scratch_path.c_str(), prepared->target_path.c_str()) != 0) {
      result = errno;
    }
    if (result != 0) failure = file_error_from_errno(prepared->name, FileCall::kRename, result);
  }
  if (failure) {
    rewrite_discard(prepared);
    return failure;
  }
  state().live.erase(prepared->scratch_path);
  sync_directory(directory_of(prepared->target_path));
  *prepared = PreparedRewrite{};
  return {};
}

FileError commit_in_place(PreparedRewrite* prepared) {
  FileError failure;
  if (access(prepared->target_path.c_str(), W_OK) != 0)
    failure = FileError{prepared->name, FileCall::kOpen, kErrAccessDenied, errno};
  if (!failure) failure = overwrite(prepared->name, prepared->target_path, prepared->new_content);
  if (failure) {
    // Whatever part of the new content reached the file goes; only when even
    // that fails does the rollback copy stay for rewrite_recover.
    if (!overwrite(prepared->name, prepared->target_path, prepared->old_content)) {
      forget_private(prepared->backup_path);
    } else {
      state().live.erase(prepared->backup_path);
    }
    *prepared = PreparedRewrite{};
    return failure;
  }
  const std::string directory = directory_of(prepared->backup_path);
  forget_private(prepared->backup_path);
  sync_directory(directory);
  *prepared = PreparedRewrite{};
  return {};
}

}  // namespace

bool is_rewrite_scratch_name(const std::string& name) { return owner_of(name, kRewriteScratchPrefix) > 0; }

FileError rewrite_prepare_content(const char* name, std::span<const std::uint8_t> content,
                                  PreparedRewrite* prepared) {
  rewrite_discard(prepared);
  prepared->name = name;
  struct stat facts;
  bool exists = false;
  const std::string path = dos_resolve(name, &facts, &exists);
  if (path.empty()) return FileError{name, FileCall::kOpen, kErrPathNotFound, ENOENT};
  struct stat entry;
  if (lstat(path.c_str(), &entry) != 0) {
    prepared->creates = true;
    prepared->target_path = path;
  } else {
    if (!exists) return file_error_from_errno(name, FileCall::kLink, ENOENT);  // a link to nothing
    if (!S_ISREG(facts.st_mode)) return FileError{name, FileCall::kOpen, kErrAccessDenied, 0};
    prepared->target_path = follow_links(path);
    if (prepared->target_path.empty()) return file_error_from_errno(name, FileCall::kLink, errno);
    // A file the user may not write keeps its protection: renaming over it
    // would get round it.
    if (access(prepared->target_path.c_str(), W_OK) != 0)
      return FileError{name, FileCall::kOpen, kErrAccessDenied, errno};
  }
  const bool foreign_owner = !prepared->creates && geteuid() != 0 && geteuid() != facts.st_uid;
  const bool linked = !prepared->creates && facts.st_nlink > 1;
  if (!foreign_owner && !linked) {
    FileError failure;
    switch (prepare_by_rename(prepared, facts, content, &failure)) {
      case RenameWay::kReady:
        return {};
      case RenameWay::kFailed:
        *prepared = PreparedRewrite{};
        return failure;
      case RenameWay::kUseInPlace:
        break;
    }
  }
  FileError failure = prepare_in_place(prepared, path, content);
  if (failure) *prepared = PreparedRewrite{};
  return failure;
}

FileError rewrite_commit_content(PreparedRewrite* prepared) {
  if (!prepared->scratch_path.empty()) return commit_by_rename(prepared);
  if (!prepared->backup_path.empty()) return commit_in_place(prepared);
  return FileError{prepared->name, FileCall::kRename, kErrArgumentRefused, 0};
}

void rewrite_discard(PreparedRewrite* prepared) {
  forget_private(prepared->scratch_path);
  forget_private(prepared->backup_path);
  *prepared = PreparedRewrite{};
}

FileError rewrite_recover() {
  FileError first_failure;
  for (const std::string& path : leftovers("", kRollbackPrefix)) {
    struct stat facts;
    if (lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_uid != geteuid()) continue;
    std::vector<std::uint8_t> copy;
    if (read_whole_file(path, path, &copy)) continue;
    std::string name;
    std::vector<std::uint8_t> old_content;
    if (!read_rollback_copy(copy, &name, &old_content)) {
      static_cast<void>(unlink(path.c_str()));  // cut short before its file was touched
      continue;
    }
    if (!is_bare_name(name)) continue;
    const std::string file_path = dos_resolve(name);
    const std::string resolved = file_path.empty() ? std::string() : follow_links(file_path);
    if (resolved.empty()) continue;
    if (FileError failure = overwrite(name, resolved, old_content)) {
      if (!first_failure) first_failure = failure;
      continue;
    }
    static_cast<void>(unlink(path.c_str()));
    sync_directory("");
  }
  return first_failure;
}

FileError read_whole_file(const std::string& name, const std::string& path,
                          std::vector<std::uint8_t>* content, bool* exists) {
  content->clear();
  if (exists != nullptr) *exists = false;
  ScopedFile file;
  static_cast<void>(file_take_errno());
  int result = file_open(path.c_str(), kAccessRead, &file.handle);
  if (result == kErrFileNotFound && exists != nullptr) {
    static_cast<void>(file_take_errno());
    return {};
  }
  if (result != 0) return failed(name, FileCall::kOpen, result);
  if (exists != nullptr) *exists = true;
  std::vector<std::uint8_t> chunk(kChunkBytes);
  for (;;) {
    std::size_t got = 0;
    static_cast<void>(file_take_errno());
    result = file_read(file.handle, chunk.size(), chunk.data(), &got);
    if (result != 0) return failed(name, FileCall::kRead, result);
    if (got == 0) return {};
    content->insert(content->end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
  }
}

bool rewrite_recovery_pending() { return !leftovers("", kRollbackPrefix).empty(); }

int rewrite_prepare(const char* name, std::size_t record_size, const RecordRewrite& rewrite_record,
                    PreparedRewrite* prepared) {
  *prepared = PreparedRewrite{};
  if (record_size == 0) return kErrArgumentRefused;
  std::vector<std::uint8_t> old_content;
  const std::string path = dos_resolve(name);
  if (path.empty()) return kErrPathNotFound;
  if (FileError read = read_whole_file(name, path, &old_content)) return read.error;
  std::vector<std::uint8_t> content;
  content.reserve(old_content.size());
  std::vector<std::uint8_t> record(record_size);
  for (std::size_t offset = 0; offset + record_size <= old_content.size(); offset += record_size) {
    std::copy_n(old_content.begin() + static_cast<std::ptrdiff_t>(offset), record_size, record.begin());
    if (rewrite_record(record)) content.insert(content.end(), record.begin(), record.end());
  }
  return rewrite_prepare_content(name, content, prepared).error;
}

int rewrite_commit(PreparedRewrite* prepared) { return rewrite_commit_content(prepared).error; }

int rewrite_filtered(const char* name, std::size_t record_size,
                     const std::function<bool(std::span<const std::uint8_t>)>& keep_record) {
  PreparedRewrite prepared;
  int result = rewrite_prepare(
      name, record_size, [&keep_record](std::span<std::uint8_t> record) { return keep_record(record); },
      &prepared);
  if (result != 0) return result;
  return rewrite_commit(&prepared);
}

void file_services_set_rename_hook(std::function<int(int rename_index)> hook) {
  state().rename_hook = std::move(hook);
  state().rename_count = 0;
}
