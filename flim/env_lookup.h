// Finds flim's setting in the process environment. An entry matches when the
// name occurs in the part before its first "=" (letters compared without
// regard to case), so "vantor=..." and "MYVANTOR=..." match too; the first
// matching entry wins. Each entry is examined in its first
// kEnvExaminedLength characters only.
//
// Every entry is looked at: an entry of kEnvExaminedLength characters or more
// (PATH, LS_COLORS) is cut to that length and the search goes on, since on
// Linux such entries come before the setting for most users.
#pragma once

#include <cstddef>
#include <string>

constexpr std::size_t kEnvExaminedLength = 128;

// environment: a NULL-terminated array of "NAME=value" texts (environ).
// true and the text after the first "=" (within the examined part) when an
// entry matches; false leaves value unchanged.
bool env_lookup(const char* name, const char* const* environment, std::string* value);
