#include "robot/areafix_log.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "base/shown_path.h"
#include "netmail/message.h"

bool areafix_log_open(AreafixLog* log, const std::string& name, std::string* failure) {
  areafix_log_close(log);
  errno = 0;
  log->file = std::fopen(name.c_str(), "ab");
  log->name = name;
  if (log->file == nullptr) {
    *failure = shown_path(name) + ": " + std::strerror(errno);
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
