// Messages about files for the operator: the console texts of the importer
// stay as they are on standard output; what went wrong with which file, and
// the reason the system gives, goes to standard error as
// "flim: <file>: <reason>" (console.h holds it back while the screen is in
// use), made from the system's one error value (data/file_error.h).
#pragma once

#include <string>

#include "data/file_error.h"

// Forgets the reason of an earlier failure; call it before a file service
// whose failure will be reported.
void forget_file_error();

// The failure of a file service just now (file_error_of), for a file named
// as flim names it.
FileError file_failure(const std::string& dos_name, FileCall call, int error);

// "flim: <file>: <reason>" on standard error, the file named as it was given
// (control bytes shown as "?").
void report_file_problem(const std::string& dos_name, const std::string& reason);

// Why a file that the file services did not find usable cannot be used, as
// the system says it: "No such file or directory", "Is a directory",
// "Permission denied" (a folder on the way that may not be searched, or a
// file that may not be read).
std::string unusable_file_reason(const std::string& dos_name);

// The diagnostic, then console_fatal with the console text and the status.
[[noreturn]] void fail_with_file(const std::string& console_text, int status, const std::string& dos_name,
                                 const std::string& reason);
[[noreturn]] void fail_with_error(const std::string& console_text, int status, const FileError& failure);
