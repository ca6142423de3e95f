// The flim program: its command line (options.h), the environment, and the
// work it is asked for: importing a file list in two passes (list_import.h)
// into the base (file_base.h), or checking or rebuilding the base
// (base_check.h, base_rebuild.h).
//
// Pass 1 writes the joined lines to the scratch file "-TMP.!!!" in the current
// directory; the file is this run's own: it is made anew under that name
// (never an existing file emptied, which may be another run's), kept open from
// pass 1 to pass 2, and deleted at the end only while the name still names it.
// Pass 2 hands the entries to the base in batches and prints each entry's name
// once its batch is in the base, so that every name on the console is in the
// base even when the run is killed.
#pragma once

#include <cstddef>

constexpr std::size_t kMaxBbsDirectoryLength = 91;
inline constexpr const char* kScratchName = "-TMP.!!!";

// The whole program. Returns the exit status; fatal conditions throw
// ProgramExit (program_exit.h) after the files are closed and the console is
// restored, for main to return.
int flim_run(int argc, const char* const* argv, const char* const* environment);
