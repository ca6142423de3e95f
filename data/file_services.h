// File services: the one door through which both programs open, read, write,
// position, rename and delete their binary files, plus the directory search.
//
// Every service returns 0 on success, a DOS-style error number on failure
// (2 file not found, 3 path not found, 4 too many open files, 5 access denied,
// 6 invalid handle, 12 invalid access mode, 99 failure without a number), or -1
// when the service refuses an argument itself without touching the file system.
// No service prints, retries or ends the program. errno becomes one of these
// numbers in exactly one place (file_services.cpp, dos_error_from_errno).
//
// Names are DOS names: a backslash is a directory separator, a leading drive
// letter ("C:") is dropped, and each component is matched without regard to
// case whenever its exact spelling does not exist (dos_names.h).
//
// Handles: a handle is valid only from a successful file_open/file_create until
// its file_close. A failed open or create stores kInvalidHandle; every later
// read, write, seek or close on it (or on any number that is not a handle the
// services gave out, such as 0, 1 or 2) fails with 6 and touches nothing.
//
// Attributes on Linux (create mask and search results):
//   bit 0 read-only  the entry is not writable by this process (access W_OK)
//   bit 1 hidden     the name starts with "."
//   bit 2 system     the entry is neither a regular file nor a directory
//                    (device, FIFO, socket); such entries can be found but never
//                    opened or created through these services (error 5)
//   bit 4 directory  a directory
//   bit 5 archive    set on every regular file
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <vector>

constexpr int kInvalidHandle = -1;

constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrTooManyOpenFiles = 4;
constexpr int kErrAccessDenied = 5;
constexpr int kErrInvalidHandle = 6;
constexpr int kErrInvalidAccessMode = 12;
constexpr int kErrNoMoreFiles = 18;
constexpr int kErrNoNumber = 99;
constexpr int kErrArgumentRefused = -1;

constexpr int kAttrReadOnly = 0x01;
constexpr int kAttrHidden = 0x02;
constexpr int kAttrSystem = 0x04;
constexpr int kAttrDirectory = 0x10;
constexpr int kAttrArchive = 0x20;

constexpr int kAccessRead = 0;
constexpr int kAccessWrite = 1;
constexpr int kAccessReadWrite = 2;

constexpr int kSeekStart = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

// Opens an existing regular file. Access mode 0 read, 1 write, 2 read and write;
// 3 is passed on and refused (12); anything else gives -1. Position starts at 0.
int file_open(const char* name, int access_mode, int* handle);

// file_open for a file that must be the named entry itself: a symbolic link
// at the name is refused (3) instead of followed. For the journal and other
// files of this system's own that nothing else should point elsewhere.
int file_open_no_link(const char* name, int access_mode, int* handle);

// Creates the file, or empties it when it exists (an existing entry in another
// case is reused under its own spelling), and opens it for reading and writing.
// Attributes are accepted for the record; files are created rw for the user.
int file_create(const char* name, int attributes, int* handle);

// Like file_create but fails with 5 when the name already exists in any case;
// never follows or replaces an existing entry. Used for new netmail messages.
int file_create_new(const char* name, int* handle);

int file_close(int handle);

// Owns a handle and closes it when it goes out of scope, so that every path
// out of a function closes the file. Not copyable (two owners would close one
// handle twice); a move hands the handle over and leaves kInvalidHandle behind.
// The destructor ignores the result of its close: it serves files that were
// only read, or whose writes were checked and flushed already. Code that must
// know whether the close succeeded calls close() and looks at its result.
struct ScopedFile {
  int handle = kInvalidHandle;

  ScopedFile() = default;
  explicit ScopedFile(int open_handle) : handle(open_handle) {}
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  ScopedFile(ScopedFile&& other) noexcept : handle(other.handle) { other.handle = kInvalidHandle; }
  ScopedFile& operator=(ScopedFile&& other) noexcept {
    if (this != &other) {
      static_cast<void>(close());
      handle = other.handle;
      other.handle = kInvalidHandle;
    }
    return *this;
  }
  ~ScopedFile() { static_cast<void>(close()); }

  // Closes the handle now: file_close's result, or 0 when none is held. The
  // handle is kInvalidHandle afterwards either way.
  int close() {
    if (handle == kInvalidHandle) return 0;
    int result = file_close(handle);
    handle = kInvalidHandle;
    return result;
  }
};

// Reads up to count bytes; *count_read is fewer at the end of the file, 0 at it.
int file_read(int handle, std::size_t count, void* buffer, std::size_t* count_read);

// Writes all bytes at the current position. On failure *count_written says how
// many bytes reached the file before it.
int file_write(int handle, std::size_t count, const void* buffer, std::size_t* count_written);

// Reads or writes at an absolute offset in one step, as file_seek to the offset
// followed by file_read or file_write would, except that the handle's own
// position is left where it was. Not DOS services: they halve the system calls
// of code that positions every transfer (the index engine, record chains).
int file_read_at(int handle, std::uint32_t offset, std::size_t count, void* buffer, std::size_t* count_read);
int file_write_at(int handle, std::uint32_t offset, std::size_t count, const void* buffer,
                  std::size_t* count_written);

// Writes each region at its offset, as file_write_at would one after the
// other (the write hook sees each region as one write), without a system
// call for each: a region that lies inside the file is copied into a shared
// mapping of it, which the services keep until the file is closed or cut;
// other programs read what was copied at once, as they read a written one,
// and file_flush pushes it to the disk. A region that reaches past the end of
// the file is written with pwrite. Meant for many small changes in place in a
// file that is written densely (the index engine's pages): a mapped page of a
// file with holes may need disk space when it is first written. Unlike a
// write, a copy into the mapping can be cut short by a kill at any
// instruction: a caller that must never leave a region half written uses it
// only for bytes nothing reaches yet, or for regions of one, two, four or
// eight bytes (each copied by stores of the whole region). 0, or the error number of the first region that
// failed (those before it are written).
struct FileRegion {
  std::uint32_t offset = 0;
  const void* bytes = nullptr;
  std::size_t count = 0;
};
int file_write_regions(int handle, std::span<const FileRegion> regions);

// Moves the position. Origin 0 start, 1 current, 2 end; 3 is passed on and
// refused (1, invalid function); anything else gives -1. A position before the
// start of the file is refused (99) and leaves the position unchanged.
int file_seek(int handle, int origin, std::int32_t offset, std::uint32_t* new_position);

// Takes an advisory write lock over the whole file, however long it grows,
// without waiting: an open-file-description lock (fcntl F_OFD_SETLK, F_WRLCK),
// which conflicts with such locks and with classic fcntl locks held through
// any other open of the file. It lasts until file_close. 0 when taken, 5 when
// another open holds a conflicting lock, 6 for a bad handle.
int file_lock(int handle);
// The same lock in shared form (F_RDLCK): it conflicts only with write locks,
// so readers that check a file do not keep each other out. Works on a handle
// opened for reading.
int file_lock_shared(int handle);
// Drops the lock that file_lock or file_lock_shared took; the handle stays open.
int file_unlock(int handle);

// Cuts the file to length bytes (ftruncate): how a partial append is taken
// back after a failed write.
int file_truncate(int handle, std::uint32_t length);

// 1 when the DOS name still names the file open as handle (same device and
// inode), 0 when it names another entry or nothing, or the handle is bad. A
// program that keeps a file open across a long run asks this to notice that
// the file was replaced under it (copy and rename).
int file_is_named(int handle, const char* name);

// The errno behind the most recent error number a service derived from one,
// forgotten as it is read; 0 when none was derived since the last call. For
// messages that name the reason ("No space left on device"): read it once
// before the call to forget an older one, and again after the call failed.
int file_take_errno();

// The services' number for an errno, by the one mapping above; for code that
// makes a system call of its own and reports it like a service's failure.
int dos_error_number(int system_errno);

// Pushes the file's written bytes to the disk (fsync). Not a DOS service: the
// loss-free rewrite needs it before its rename.
int file_flush(int handle);

// Renames within the file system; fails with 5 when the new name exists in any
// case. The new name keeps the spelling given.
int file_rename(const char* old_name, const char* new_name);

// Gives the file name the owner, group and mode of the file model, as far as
// this process may (root: all of them; the owner of name: a group he is a
// member of, and the mode). 0, or the first error number met.
int file_take_owner(const char* name, const char* model);

// Puts the file source in the place of target in one atomic step (target
// may exist; it keeps the spelling, the owner, the group and the mode it has,
// as far as this process may give them to the new file), then pushes
// the change of the directory to the disk. For a file written anew beside its
// old version and flushed: a crash leaves either the old or the new one. Both
// names must lie in one directory.
int file_replace(const char* source, const char* target);

// Deletes a file (not a directory). Callers ignore the result.
int file_delete(const char* name);

// Makes one directory; its parent must exist (3 otherwise, 5 when it exists).
int make_directory(const char* name);

// Directory search. Pattern: a DOS path whose last component may hold ? and *
// (matched without regard to case, DOS style: "*.MSG" matches "5.msg").
// Regular files always match; hidden, system and directory entries only when
// the mask holds those bits. The public fields follow the DOS search record.
struct SearchEntry {
  std::string name;
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
};
struct SearchRecord {
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;  // FAT format: hour << 11 | minute << 5 | second / 2
  std::uint16_t date = 0;  // FAT format: (year - 1980) << 9 | month << 5 | day
  std::uint32_t size = 0;  // saturated at 0xFFFFFFFF
  char name[13] = {};      // the entry's name, cut to 12 characters
  std::string full_name;   // the entry's whole name as on disk: use this one on Linux
  // Search state: the matching entries, sorted by name, and the next to report.
  std::vector<SearchEntry> found;
  std::size_t next = 0;
};
// Both give 0 for an entry found and 18 (no more files) when none is left;
// find_first gives 3 when the directory does not exist.
int find_first(const char* pattern, int attribute_mask, SearchRecord* record);
int find_next(SearchRecord* record);

// 1 when find_first with mask 0x27 finds the name (directories do not count).
int file_exists(const char* name);

void mem_copy(std::size_t count, const void* source, void* destination);

// Size and FAT date/time of an open file (for records that copy them).
struct FileFacts {
  std::uint32_t size = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  // The modification and status-change times in nanoseconds, for a program
  // that keeps a file open and must notice that another one wrote to it.
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
};
int file_facts(int handle, FileFacts* facts);

// A time as the FAT directory keeps it, in local time (years held to 1980-2107).
std::uint16_t fat_date(std::time_t when);
std::uint16_t fat_time(std::time_t when);

// Test seams. Each hook is called with a running count from 0 (restarted when
// the hook is set); a nonzero result is taken as that errno and the operation
// fails, so a test can fail the n-th one or end the process there. Null
// removes the hook.
// Before every write that file_write and file_write_at make.
void file_services_set_write_hook(std::function<int(int write_index)> hook);
// Before every read that file_read and file_read_at make.
void file_services_set_read_hook(std::function<int(int read_index)> hook);
// Before every flush (file_flush) and every close (file_close; the handle is
// closed all the same, as Linux does when close reports an error).
void file_services_set_flush_hook(std::function<int(int flush_index)> hook);
void file_services_set_close_hook(std::function<int(int close_index)> hook);
