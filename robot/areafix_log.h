// The robot's log file, in the form of other FTN tools' logs: one line per
// entry, a severity character, the date and time as in a message header, and
// the text:
//
//   + 15 Jun 95  12:34:56  1:100/5.0 5.MSG: add ECHO2: added; list
//
// Severities: '+' a request answered and the run's summary, '?' a request
// refused (password failure), '!' a request kept because of an error, or a
// run that could not start. No line ever holds a password; request text in a
// line has its control bytes shown as "?" and a line is cut after
// kAreafixLogLineLimit characters.
#pragma once

#include <cstdio>
#include <string>

inline constexpr const char* kDefaultAreafixLogName = "areafix.log";
constexpr std::size_t kAreafixLogLineLimit = 2000;

// States: closed (file null) -> open (areafix_log_open) -> closed again.
// A write failure is reported once through the failure text and the log is
// then left alone for the rest of the run.
struct AreafixLog {
  std::FILE* file = nullptr;
  std::string name;
};

// Opens the log for appending, creating it when missing. Anything but a
// regular file (a FIFO, a device, a socket, a folder) is refused at once,
// without waiting for a FIFO's reader. False with *failure "<name>: <reason>"
// when it cannot be opened or is refused.
bool areafix_log_open(AreafixLog* log, const std::string& name, std::string* failure);
// Appends one line and flushes it. False with *failure set when the line
// could not be written; the log is closed then. Does nothing when closed.
bool areafix_log_line(AreafixLog* log, char severity, const std::string& text, std::string* failure);
void areafix_log_close(AreafixLog* log);
