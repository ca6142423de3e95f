// lmx --history and lmx --undo ID: the journal of changes (data/journal.h)
// listed and taken back from the command line, in the working folder.
#pragma once

#include <cstdio>
#include <string>

// Writes the listing of data/history.h to out. Returns kLmxExitDone, or
// kLmxExitNotStarted with the reason on err when the journal cannot be read
// or the listing not written. An empty journal prints nothing.
int run_history(std::FILE* out, std::FILE* err);

// Takes back the change or run the ID names (data/undo.h) and says so on
// out. An ID that is neither "N" nor "RN" is a usage error (kLmxExitUsage);
// an undo that is refused or fails says why on err (kLmxExitNotStarted).
int run_undo(const std::string& id, std::FILE* out, std::FILE* err);
