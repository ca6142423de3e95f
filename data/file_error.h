// The one value a failing file call yields, for every program of the system:
// which file, which call, the file services' error number and the errno
// behind it. The robot's console and log lines, the screens' boxes and
// flim's diagnostics are all made from it, so a reason is worded the same
// way everywhere ("systems.dat: No space left on device").
//
// A FileError with error 0 stands for success; every other field is then
// empty. The value is captured right after the failing call (file_error_of),
// because the errno behind a number is kept only until the next failure.
#pragma once

#include <string>

// The file call that failed, named in logs and in the journal's history.
enum class FileCall {
  kNone,
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kSeek,
  kFlush,
  kClose,
  kTruncate,
  kRename,
  kDelete,
  kLock,
  kLink,      // a hard link, or the resolution of a symbolic one
  kStat,      // facts of a file: size, owner, mode
  kOwner,     // giving a new file the owner or group of the one it replaces
  kMode,      // giving a new file the mode of the one it replaces
  kList,      // searching a folder
  kReadBack,  // a read that checks what was just written
};

struct FileError {
  std::string file;  // as the program names it: a DOS name or a host path
  FileCall call = FileCall::kNone;
  int error = 0;         // the file services' number (file_services.h); 0: success
  int system_errno = 0;  // the errno behind it; 0 when the services refused on their own

  explicit operator bool() const { return error != 0; }
};

// The failure of a file service just now: error is its result, and the errno
// is the one the services derived that result from (file_take_errno), 0 when
// they refused without asking the system. A result of 0 gives success.
FileError file_error_of(const std::string& file, FileCall call, int error);

// The failure of a system call made directly (not through the services):
// system_errno becomes the services' number by their one mapping.
FileError file_error_from_errno(const std::string& file, FileCall call, int system_errno);

// The reason in the system's words: strerror of the errno when there is one
// ("No space left on device"), else words for the number ("access denied").
std::string file_error_reason(const FileError& failure);

// "<file>: <reason>": how the robot's lines and flim's diagnostics name it,
// the file as base/shown_path.h shows it (a DOS "\" as "/", lmx's -d folder
// before a relative name).
std::string file_error_text(const FileError& failure);
// "<file>: <call>: <reason>", for logs and the journal, where the step counts.
std::string file_error_detail(const FileError& failure);

// "open", "write", "flush", ... ("file" for kNone).
const char* file_call_name(FileCall call);

// True when the disk or the user's quota is full (ENOSPC, EDQUOT).
bool file_error_is_no_space(const FileError& failure);
// True when the file or its folder may not be written by this user, or lies
// on a read-only file system (EACCES, EPERM, EROFS, or 5 without an errno).
bool file_error_is_denied(const FileError& failure);
