// The flim command: imports a CD-ROM file list into one file area of the BBS.
// Pass 1 copies the list into the scratch file "-TMP.!!!" in the current
// directory, joining every continuation line (one that begins with "|") onto
// the line of its file; pass 2 reads the scratch file back, splits each line
// into name, size, date and description and adds the file (file_base.h).
//
// Lines are read at most kLineReadLength characters at a time; the rest of a
// longer line comes back as a line of its own. Blanks are spaces only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "flim/file_base.h"

constexpr std::size_t kLineBufferSize = 1000;
constexpr std::size_t kLineReadLength = kLineBufferSize - 1;
constexpr std::size_t kMaxFileNameLength = kFileNameFieldSize - 1;
constexpr std::size_t kMaxDescriptionLength = 77;
constexpr std::size_t kMaxBbsDirectoryLength = 91;
inline constexpr const char* kScratchName = "-TMP.!!!";

// Leading blanks and tabs, an optional sign, then decimal digits up to the
// first other character, in 16-bit arithmetic; no digits give 0.
std::int16_t parse_area_number(const char* text);

// Pass 1: reads the list and writes the joined lines to scratch (the last
// line without a line end).
void join_continuation_lines(std::FILE* list, std::FILE* scratch);

// Pass 2's split of one scratch line (CR and LF already cut): a name of 1 to
// kMaxFileNameLength characters up to the first blank, a size and a date field
// each ended by a blank, and the rest as the description cut to
// kMaxDescriptionLength characters. false when the line does not parse (the
// caller prints the parse-error line); a longer first field is such a line.
bool parse_entry_line(const char* line, FileRecord* entry);

// The whole program: arguments, environment, both passes. Returns the exit
// status; fatal conditions throw ProgramExit (program_exit.h) after the files
// are closed and the console is restored, for main to return.
int flim_run(int argc, const char* const* argv, const char* const* environment);
