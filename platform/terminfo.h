// The few terminfo look-ups the terminal backend needs, kept apart because
// <term.h> defines macros named like ordinary words (tone, bell, lines).
//
// Every string handed out has been through tputs, so padding ("$<5>" in the
// vt100 entry) becomes the delay characters the terminal wants, or nothing
// where it wants none, and never reaches the terminal as text.
#pragma once

#include <string>

enum class TerminfoStatus {
  kLoaded,
  kNoTermVariable,  // TERM unset or empty
  kNoEntry,         // the database has no entry for $TERM
  kNoDatabase,      // no terminfo database was found at all
  kHardcopy,        // the entry is a printing terminal
  kNoCursorMotion,  // the entry cannot move the cursor (cup), as "dumb"
};

// Loads the entry of $TERM for the output descriptor. A terminal that
// cannot place the cursor cannot show a screen: it is refused as a printing
// terminal is.
TerminfoStatus terminfo_setup(int output_fd);
// A string capability, or fallback when the terminal has none.
std::string terminfo_string(const char* name, const std::string& fallback);
// A numeric capability, or -1.
int terminfo_number(const char* name);
// A boolean capability (true when the entry has it).
bool terminfo_flag(const char* name);
// A parameterised string capability (as tigetstr gives it, before tputs)
// filled in with up to two numbers, then through tputs.
std::string terminfo_format(const char* name, int first, int second = 0);
