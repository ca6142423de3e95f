#include "robot/areafix_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/shown_path.h"
#include "netmail/message.h"

namespace {

constexpr const char* kNotRegularFile = "not a regular file, no log is written";

}  // namespace

bool areafix_log_open(AreafixLog* log, const std::string& name, std::string* failure) {
  areafix_log_close(log);
  log->name = name;
  // Only a regular file may be the log: a FIFO without a reader would block
  // the open (and a FIFO's reader every write) while the run holds the lock,
  // and a device is no log. The name is looked at before the open, so no
  // device is ever opened, and the opened file again, in case the name was
  // replaced in between; the open itself never waits.
  struct stat facts;
  if (stat(name.c_str(), &facts) == 0 && !S_ISREG(facts.st_mode)) {
    *failure = shown_path(name) + ": " + (S_ISDIR(facts.st_mode) ? std::strerror(EISDIR) : kNotRegularFile);
    return false;
  }
  errno = 0;
  int descriptor =
      open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    *failure = shown_path(name) + ": " + (errno == ENXIO ? kNotRegularFile : std::strerror(errno));
    return false;
  }
  if (fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    close(descriptor);
    *failure = shown_path(name) + ": " + kNotRegularFile;
    return false;
  }
  // Back to blocking writes: a regular file's writes never wait anyway.
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0) static_cast<void>(fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK));
  log->file = fdopen(descriptor, "ab");
  if (log->file == nullptr) {
    *failure = shown_path(name) + ": " + std::strerror(errno);
    close(descriptor);
    return false;
  }
  return true;
}

bool areafix_log_line(AreafixLog* log, char severity, const std::string& text, std::string* failure) {
  if (log->file == nullptr) return true;
  std::array<char, kDateTimeSize> date{};
  format_message_date(date);
  std::string line(1, severity);
  line += ' ';
  line += date.data();
  line += "  ";
  if (text.size() > kAreafixLogLineLimit) {
    line.append(text, 0, kAreafixLogLineLimit);
    line += " ...";
  } else {
    line += text;
  }
  line += '\n';
  errno = 0;
  bool written = std::fputs(line.c_str(), log->file) >= 0 && std::fflush(log->file) == 0;
  if (!written) {
    *failure = shown_path(log->name) + ": " + std::strerror(errno != 0 ? errno : EIO);
    areafix_log_close(log);
  }
  return written;
}

void areafix_log_close(AreafixLog* log) {
  if (log->file != nullptr) static_cast<void>(std::fclose(log->file));  // every line was flushed already
  log->file = nullptr;
}
