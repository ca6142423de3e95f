#include "flim/diagnostics.h"

#include <cerrno>

#include "data/dos_names.h"
#include "data/file_error.h"
#include "data/file_services.h"
#include "flim/console.h"

void forget_file_error() { static_cast<void>(file_take_errno()); }

std::string file_error_reason(int error) {
  // The one value of a failing file call (data/file_error.h), worded as
  // everywhere; the numbers the services give without asking the system are
  // named by the errno they stand for, as flim always named them.
  FileError failure = file_error_of({}, FileCall::kNone, error);
  if (failure.system_errno == 0) {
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
      case kErrAccessDenied:
        return "not a regular file, or access denied";
      default:
        break;
    }
  }
  return ::file_error_reason(failure);
}

void report_file_problem(const std::string& dos_name, const std::string& reason) {
  std::string shown = dos_resolve(dos_name);
  console_diagnostic(console_safe_text(shown.empty() ? dos_name : shown) + ": " + reason);
}

void fail_with_file(const std::string& console_text, int status, const std::string& dos_name,
                    const std::string& reason) {
  report_file_problem(dos_name, reason);
  console_fatal(console_text, status);
}
