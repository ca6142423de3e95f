/*
 * Makes FileError values and puts them into words. A failure enters either as a service's result,
 * joined with the errno the services remembered, or as a bare errno that is mapped to a number.
 * The wording and the two predicates look at system_errno first, because several errnos share one
 * number; the number decides only where no errno is held.
 */
#include "data/file_error.h"

#include <cerrno>
#include <cstring>

#include "base/shown_path.h"
#include "data/file_services.h"

// The service call may stand as the last argument: it has finished before this body runs. Another
// service call in between could replace the errno taken here.
FileError file_error_of(const std::string& file, FileCall call, int error) {
  // Taken even on success, so a number derived by an earlier call is never
  // given to a later failure.
  const int system_errno = file_take_errno();
  if (error == 0) return {};
  return FileError{file, call, error, system_errno};
}

FileError file_error_from_errno(const std::string& file, FileCall call, int system_errno) {
  // Zero would map to 99 as well; EIO changes the reason, from "error 99" to strerror's words.
  if (system_errno == 0) system_errno = EIO;  // a failure that gives no reason is still a failure
  // dos_error_number puts the remembered errno back, so a later file_take_errno is not disturbed.
  return FileError{file, call, dos_error_number(system_errno), system_errno};
}

std::string file_error_reason(const FileError& failure) {
  if (failure.system_errno != 0) return std::strerror(failure.system_errno);
  switch (failure.error) {
    case 0:
      return "no error";
    case kErrFileNotFound:
      return "file not found";
    case kErrPathNotFound:
      return "path not found";
    case kErrTooManyOpenFiles:
      return "too many open files";
    case kErrAccessDenied:
      return "access denied";
    case kErrInvalidHandle:
      return "invalid handle";
    case kErrArgumentRefused:
      return "argument refused";
    default:
      // A refused access mode without an errno, for example, reads "error 12".
      return "error " + std::to_string(failure.error);
  }
}

std::string file_error_text(const FileError& failure) {
  // Messages name the file as base/shown_path.h says (the -d folder, Linux separators).
  return shown_path(failure.file) + ": " + file_error_reason(failure);
}

// Keeps the name exactly as stored, without shown_path.
std::string file_error_detail(const FileError& failure) {
  return failure.file + ": " + file_call_name(failure.call) + ": " + file_error_reason(failure);
}

const char* file_call_name(FileCall call) {
  switch (call) {
    case FileCall::kNone:
      return "file";
    case FileCall::kOpen:
      return "open";
    case FileCall::kCreate:
      return "create";
    case FileCall::kRead:
      return "read";
    case FileCall::kWrite:
      return "write";
    case FileCall::kSeek:
      return "seek";
    case FileCall::kFlush:
      return "flush";
    case FileCall::kClose:
      return "close";
    case FileCall::kTruncate:
      return "truncate";
    case FileCall::kRename:
      return "rename";
    case FileCall::kDelete:
      return "delete";
    case FileCall::kLock:
      return "lock";
    case FileCall::kLink:
      return "link";
    case FileCall::kStat:
      return "stat";
    case FileCall::kOwner:
      return "owner";
    case FileCall::kMode:
      return "mode";
    case FileCall::kList:
      return "list";
    case FileCall::kReadBack:
      return "read-back";
  }
  // Reached only by a value outside the enumerators.
  return "file";
}

// The number cannot tell: ENOSPC and EDQUOT become 99, as does any errno without a mapping.
bool file_error_is_no_space(const FileError& failure) {
  return failure.system_errno == ENOSPC || failure.system_errno == EDQUOT;
}

bool file_error_is_denied(const FileError& failure) {
  switch (failure.system_errno) {
    case EACCES:
    case EPERM:
    case EROFS:
      return true;
    // Number 5 counts only without an errno; EEXIST or EBUSY also map to 5 but give false here.
    case 0:
      return failure.error == kErrAccessDenied;
    default:
      return false;
  }
}
