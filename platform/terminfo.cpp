/*
 * Loads the terminal's terminfo entry and hands out its capabilities as strings, numbers and
 * flags. terminfo_setup has to return kLoaded before the lookups are used, since they read the
 * entry setupterm made current. Strings pass through tputs, which resolves padding marks.
 */
#include "platform/terminfo.h"

#include <term.h>

#include <cstdlib>

namespace {

// tigetstr returns null for an absent capability and -1 for a name that is not a string
// capability.
bool usable(const char* value) { return value != nullptr && value != reinterpret_cast<const char*>(-1); }

struct TerminfoState {
  // tputs writes through a function that takes one character and no context:
  // the collected output goes to the string this points at while it runs.
  std::string* tputs_output = nullptr;
};
TerminfoState& state() {
  static TerminfoState the_state;
  return the_state;
}

int collect_character(int character) {
  state().tputs_output->push_back(static_cast<char>(character));
  return character;
}

std::string through_tputs(const char* text) {
  std::string out;
  state().tputs_output = &out;
  tputs(text, 1, collect_character);
  state().tputs_output = nullptr;
  return out;
}

}  // namespace

TerminfoStatus terminfo_setup(int output_fd) {
  const char* type = std::getenv("TERM");
  if (type == nullptr || type[0] == '\0') return TerminfoStatus::kNoTermVariable;
  int error = 0;
  // Passing &error makes setupterm return on failure; with a null pointer it would print a message
  // and exit the program.
  if (setupterm(nullptr, output_fd, &error) == 0) {  // OK
    if (hard_copy) return TerminfoStatus::kHardcopy;
    if (!usable(tigetstr("cup"))) return TerminfoStatus::kNoCursorMotion;
    return TerminfoStatus::kLoaded;
  }
  if (error == 1) return TerminfoStatus::kHardcopy;
  return error == -1 ? TerminfoStatus::kNoDatabase : TerminfoStatus::kNoEntry;
}

std::string terminfo_string(const char* name, const std::string& fallback) {
  const char* value = tigetstr(name);
  if (!usable(value)) return fallback;
  return through_tputs(value);
}

int terminfo_number(const char* name) { return tigetnum(name); }

// tigetflag gives -1 for a name that is not a boolean, hence > 0.
bool terminfo_flag(const char* name) { return tigetflag(name) > 0; }

std::string terminfo_format(const char* name, int first, int second) {
  const char* value = tigetstr(name);
  if (!usable(value)) return std::string();
  const char* filled = tiparm(value, first, second);
  return filled == nullptr ? std::string() : through_tputs(filled);
}
