#include "platform/terminfo.h"

#include <term.h>

bool terminfo_setup(int output_fd) {
  int error = 0;
  return setupterm(nullptr, output_fd, &error) == 0;  // OK
}

std::string terminfo_string(const char* name, const std::string& fallback) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return fallback;
  return value;
}

int terminfo_number(const char* name) { return tigetnum(name); }

std::string terminfo_format(const std::string& capability, int first, int second) {
  const char* result = tiparm(capability.c_str(), first, second);
  return result == nullptr ? std::string() : std::string(result);
}
