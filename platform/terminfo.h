// The few terminfo look-ups the terminal backend needs, kept apart because
// <term.h> defines macros named like ordinary words (tone, bell, lines).
#pragma once

#include <string>

// Loads the entry of $TERM for the output descriptor; false when unknown.
bool terminfo_setup(int output_fd);
// A string capability, or fallback when the terminal has none.
std::string terminfo_string(const char* name, const std::string& fallback);
// A numeric capability, or -1.
int terminfo_number(const char* name);
// A parameterised string capability filled in with up to two numbers.
std::string terminfo_format(const std::string& capability, int first, int second = 0);
