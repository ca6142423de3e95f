/*
 * Turns a failed file service into a diagnostic for the operator and ends the run. A caller clears
 * the old errno, calls the service, makes a FileError with file_failure and hands it to
 * fail_with_error, which words the reason and goes on through fail_with_file.
 */
#include "flim/diagnostics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "data/dos_names.h"
#include "data/file_error.h"
#include "data/file_services.h"
#include "flim/console.h"

void forget_file_error() { static_cast<void>(file_take_errno()); }

FileError file_failure(const std::string& dos_name, FileCall call, int error) {
  FileError failure = file_error_of(dos_name, call, error);
  // The numbers the services give without asking the system are named by the
  // errno they stand for, as flim always named them.
  if (failure && failure.system_errno == 0) {
    // Reached only without an errno, so a reason the system gave is never replaced.
    switch (error) {
      case kErrFileNotFound:
      case kErrPathNotFound:
        failure.system_errno = ENOENT;
        break;
      case kErrTooManyOpenFiles:
        failure.system_errno = EMFILE;
        break;
      case kErrInvalidHandle:
        failure.system_errno = EBADF;
        break;
      default:
        break;
    }
  }
  return failure;
}

void report_file_problem(const std::string& dos_name, const std::string& reason) {
  console_diagnostic(console_safe_text(dos_name) + ": " + reason);
}

std::string unusable_file_reason(const std::string& dos_name) {
  std::string path = dos_resolve(dos_name);
  struct stat facts;
  // With no resolved path, stat on the name as given supplies the errno to report.
  if (::stat(path.empty() ? dos_name.c_str() : path.c_str(), &facts) != 0) return std::strerror(errno);
  if (S_ISDIR(facts.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(facts.st_mode)) return "not a regular file";
  if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  return std::strerror(ENOENT);
}

void fail_with_error(const std::string& console_text, int status, const FileError& failure) {
  // file_failure gives access denied no errno, so this case needs its own wording.
  const bool is_refused = failure.system_errno == 0 && failure.error == kErrAccessDenied;
  fail_with_file(console_text, status, failure.file,
                 is_refused ? "not a regular file, or access denied" : file_error_reason(failure));
}

void fail_with_file(const std::string& console_text, int status, const std::string& dos_name,
                    const std::string& reason) {
  // Must come first: console_fatal does not return.
  report_file_problem(dos_name, reason);
  console_fatal(console_text, status);
}
