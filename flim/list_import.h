// The two passes over a file list. Pass 1 copies the list into the scratch
// file, joining every continuation line (one that begins with "|") onto the
// line of its file; pass 2 reads the scratch file back and splits each line
// into name, size, date and description (flim_run.h drives both). ListRules
// (options.h) widen what counts as a continuation and as a line that parses;
// without them every rule below is the importer's own.
//
// Lines are read at most kLineReadLength characters at a time; the rest of a
// longer line comes back as a line of its own. A line ends at LF, at CR, or at
// CR LF (lists written on old Macs end their lines in CR alone). Blanks are
// spaces only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "flim/file_records.h"
#include "flim/options.h"

constexpr std::size_t kLineBufferSize = 1000;
constexpr std::size_t kLineReadLength = kLineBufferSize - 1;
constexpr std::size_t kMaxFileNameLength = kFileNameFieldSize - 1;
constexpr std::size_t kMaxDescriptionLength = 77;

// Leading blanks and tabs, an optional sign, then decimal digits up to the
// first other character, in 16-bit arithmetic; no digits give 0.
std::int16_t parse_area_number(const char* text);

// Reads one line of at most kLineReadLength characters into line (NUL-ended,
// the line end cut off). false at the end of the file when nothing was read.
bool read_list_line(std::FILE* file, char (&line)[kLineBufferSize]);

// Pass 1: reads the list and writes the joined lines to scratch (the last
// line without a line end). With indented_continuations a line that begins
// with a blank or a tab is joined like a "|" line (a line of blanks and tabs
// only is then dropped); the first line of the list never is a continuation.
void join_continuation_lines(std::FILE* list, std::FILE* scratch, const ListRules& rules = {});

// Pass 2's split of one scratch line (CR and LF already cut): a name of 1 to
// kMaxFileNameLength characters up to the first blank, a size and a date field
// each ended by a blank, and the rest as the description cut to
// kMaxDescriptionLength characters. false when the line does not parse (the
// caller prints the parse-error line); a longer first field is such a line,
// and so is a name that holds a path (a "\\", "/" or ":"), which would be
// looked up outside the area's file directory.
// With empty_descriptions the date field may also end the line; with
// numeric_sizes a size field that is not a number (digits, in groups parted
// by "," or "." as in 1,234,567) makes the line one that does not parse.
bool parse_entry_line(const char* line, FileRecord* entry, const ListRules& rules = {});
