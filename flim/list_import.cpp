#include "flim/list_import.h"

#include <cstring>
#include <memory>
#include <string>

#include "data/dos_names.h"
#include "data/file_services.h"
#include "data/text_routines.h"
#include "flim/console.h"
#include "flim/env_lookup.h"
#include "flim/program_exit.h"

namespace {

constexpr int kTrimAndSqueeze = kFilterTrimStart | kFilterTrimEnd | kFilterSqueezeBlanks;

struct FileCloser {
  void operator()(std::FILE* file) const { static_cast<void>(std::fclose(file)); }
};
using TextFile = std::unique_ptr<std::FILE, FileCloser>;

// Closes what the run holds and puts the terminal back, on every way out.
struct RunGuard {
  ~RunGuard() {
    file_base_close();
    console_stop();
  }
};

void cut_at_line_end(char* line) { line[std::strcspn(line, "\r\n")] = '\0'; }

void print_syntax() {
  console_write("File Not Found or Not Specified.\n");
  console_write("Syntax: FLIM <AREA#> <INFILE>\n\n");
}

TextFile open_text(const char* dos_name, const char* mode) {
  std::string host_path = dos_resolve(dos_name);
  if (host_path.empty()) return nullptr;
  return TextFile(std::fopen(host_path.c_str(), mode));
}

// Skips the rest of a field: at least one character, then up to the next
// blank. Returns the blank, or nullptr when the line ends first.
const char* end_of_field(const char* field) {
  if (*field == '\0') return nullptr;
  const char* blank = std::strchr(field + 1, ' ');
  return blank;
}

}  // namespace

std::int16_t parse_area_number(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool is_negative = false;
  if (*text == '-' || *text == '+') is_negative = *text++ == '-';
  std::uint16_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = static_cast<std::uint16_t>(value * 10 + (*text - '0'));
  if (is_negative) value = static_cast<std::uint16_t>(0u - value);
  return static_cast<std::int16_t>(value);
}

void join_continuation_lines(std::FILE* list, std::FILE* scratch) {
  char line[kLineBufferSize];
  char work[kLineBufferSize];
  bool is_first_line = true;
  // kept on purpose: the rest of a line longer than kLineReadLength is read as
  // a line of its own: that is the importer's line rule, on which the pass-2
  // split of such a line depends.
  while (std::fgets(line, sizeof line, list) != nullptr) {
    cut_at_line_end(line);
    filter_text(work, line, kTrimAndSqueeze);
    if (is_first_line) {
      // The first line is never a continuation, even when it begins with "|".
      std::fputs(work, scratch);
      is_first_line = false;
    } else if (work[0] == '|') {
      work[0] = ' ';
      filter_text(line, work, kFilterTrimStart);
      std::fprintf(scratch, " %s", line);
    } else {
      std::fprintf(scratch, "\n%s", work);
    }
  }
}

bool parse_entry_line(const char* line, FileRecord* entry) {
  const char* name_end = std::strchr(line, ' ');
  if (name_end == nullptr) return false;
  std::size_t name_length = static_cast<std::size_t>(name_end - line);
  // A first field that cannot be a file name of the record is skipped rather
  // than cut: a cut name would stand for another file.
  if (name_length == 0 || name_length > kMaxFileNameLength) return false;
  const char* size_end = end_of_field(name_end + 1);
  if (size_end == nullptr) return false;
  const char* date_end = end_of_field(size_end + 1);
  if (date_end == nullptr) return false;
  const char* description = date_end + 1;

  entry->name = {};
  entry->description = {};
  std::memcpy(entry->name.data(), line, name_length);
  std::memcpy(entry->description.data(), description, strnlen(description, kMaxDescriptionLength));
  return true;
}

int flim_run(int argc, const char* const* argv, const char* const* environment) {
  RunGuard guard;
  std::string bbs_directory;
  static_cast<void>(env_lookup("VANTOR", environment, &bbs_directory));  // absent: the root directory
  if (bbs_directory.size() > kMaxBbsDirectoryLength) {
    console_write("VANTOR Directory Longer Than 91 Characters.\n");
    return kExitDirectoryTooLong;
  }
  static_cast<void>(file_delete(kScratchName));  // a leftover of an interrupted run, if any

  if (argc < 3) {
    print_syntax();
    return kExitOk;
  }
  const int area_number = parse_area_number(argv[1]);
  file_base_set_directory(bbs_directory);
  // The list is looked for before the board record is read: reading it changes
  // nothing, but a filboard.bbs that cannot be opened ends the run, and a list
  // that is not there must still get the syntax lines with status 0.
  if (file_exists(argv[2]) == 0) {
    print_syntax();
    return kExitOk;
  }
  load_file_board(area_number);
  console_write("FLIM, File List Importer for Vantor DKV file areas\n");
  console_write("Copyright (C) Larkmesh developers\n");
  console_write("\n");

  {
    TextFile list = open_text(argv[2], "r");
    if (!list) console_fatal("Error opening file " + std::string(argv[2]), kExitOpenError);
    TextFile scratch = open_text(kScratchName, "w");
    if (!scratch) console_fatal("Error opening file " + std::string(kScratchName), kExitOpenError);
    console_write("Pass #1, Converting Multiple Description Lines.\n");
    join_continuation_lines(list.get(), scratch.get());
    // A scratch file that did not reach the disk whole would import a cut list.
    bool is_written = std::ferror(scratch.get()) == 0 && std::fclose(scratch.release()) == 0;
    if (!is_written) console_fatal("Error writing file " + std::string(kScratchName), kExitWriteError);
  }

  console_write("Pass #2, Importing Files\n");
  console_set_region(console_cursor_row(), console_rows() - 2);
  {
    TextFile scratch = open_text(kScratchName, "r");
    if (!scratch) console_fatal("Error opening file " + std::string(kScratchName), kExitOpenError);
    char line[kLineBufferSize];
    while (std::fgets(line, sizeof line, scratch.get()) != nullptr) {
      FileRecord entry;
      cut_at_line_end(line);
      if (!parse_entry_line(line, &entry)) {
        console_write("Parsering Error, Skipping Entry.\n");
        continue;
      }
      console_write("     " + std::string(entry.name.data()) + "\n");
      add_file_to_area(area_number, entry);
    }
  }
  static_cast<void>(file_delete(kScratchName));  // the import is complete; nothing reads it again
  return kExitOk;
}
