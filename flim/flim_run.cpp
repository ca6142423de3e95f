#include "flim/flim_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/dos_names.h"
#include "data/file_services.h"
#include "flim/base_check.h"
#include "flim/base_rebuild.h"
#include "flim/console.h"
#include "flim/diagnostics.h"
#include "flim/diz_reader.h"
#include "flim/env_lookup.h"
#include "flim/file_base.h"
#include "flim/file_records.h"
#include "flim/list_import.h"
#include "flim/options.h"
#include "flim/program_exit.h"
#include "flim/run_clock.h"

namespace {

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

[[noreturn]] void fail_text_file(const std::string& console_text, int status, const std::string& name,
                                 int error) {
  fail_with_file(console_text + name, status, name, std::strerror(error));
}

// A CD's list runs to megabytes: read and written in large pieces.
void give_large_buffer(std::FILE* file) { static_cast<void>(std::setvbuf(file, nullptr, _IOFBF, 1 << 16)); }

TextFile open_list(const char* dos_name) {
  std::string host_path = dos_resolve(dos_name);
  errno = ENOENT;
  TextFile list(host_path.empty() ? nullptr : std::fopen(host_path.c_str(), "r"));
  if (!list) fail_text_file("Error opening file ", kExitOpenError, dos_name, errno);
  give_large_buffer(list.get());
  return list;
}

TextFile create_scratch() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string host_path = dos_resolve(kScratchName);
    if (host_path.empty()) break;
    // "x": the name is made anew or not at all.
    if (std::FILE* scratch = std::fopen(host_path.c_str(), "w+x")) {
      give_large_buffer(scratch);
      return TextFile(scratch);
    }
    if (errno != EEXIST) fail_text_file("Error opening file ", kExitOpenError, kScratchName, errno);
    // Another run's scratch file: it reads its own open file, so this run may
    // take the name.
    static_cast<void>(std::remove(host_path.c_str()));
  }
  fail_text_file("Error opening file ", kExitOpenError, kScratchName, EEXIST);
}

void remove_scratch(TextFile scratch) {
  std::string host_path = dos_resolve(kScratchName);
  struct stat named {};
  struct stat open_file {};
  bool is_ours = !host_path.empty() && ::stat(host_path.c_str(), &named) == 0 &&
                 ::fstat(fileno(scratch.get()), &open_file) == 0 && named.st_dev == open_file.st_dev &&
                 named.st_ino == open_file.st_ino;
  // Nothing reads it again; a name another run has taken since stays its own.
  if (is_ours) static_cast<void>(std::remove(host_path.c_str()));
}

// The ZIPs among the batch that the list left without a description get the
// one in their FILE_ID.DIZ (--diz).
void take_diz_descriptions(std::span<FileRecord> records) {
  const std::string directory = board_file_directory(file_base_board());
  for (FileRecord& record : records) {
    const std::string name = record_file_name(record);
    if (record.present_flag == 0 || record.description[0] != '\0' || !diz_is_zip_name(name)) continue;
    std::string host_path = dos_resolve(directory + name);
    if (host_path.empty()) continue;
    std::string description = diz_description(host_path, kMaxDescriptionLength);
    std::copy(description.begin(), description.end(), record.description.begin());
  }
}

// Pass 2's entries on their way into the base, and the console lines that
// wait for them: a name is printed once its batch is in the base, and a
// parse-error line after the names read before it.
// The names of several batches are looked up on the CD together: one round
// of the lookup threads serves them all.
constexpr std::size_t kLookupGroupFiles = 4 * kBatchFiles;

struct Importer {
  int area_number = 0;
  ImportRules rules;
  std::vector<FileRecord> pending;  // the first `completed` of them looked up on the CD
  std::size_t completed = 0;
  std::deque<bool> lines;  // true: the next pending entry's name, false: a parse-error line
  std::int64_t first_pending_at = 0;
  std::size_t added = 0;
  std::size_t updated = 0;
  std::size_t changed = 0;

  void parse_error() {
    if (pending.empty()) {
      console_write("Parsering Error, Skipping Entry.\n");
    } else {
      lines.push_back(false);
    }
  }

  void add(const FileRecord& entry) {
    if (pending.empty()) first_pending_at = run_clock_microseconds();
    pending.push_back(entry);
    lines.push_back(true);
    // Names of a slow CD still show within a moment.
    if (pending.size() >= kLookupGroupFiles ||
        run_clock_microseconds() - first_pending_at > kBatchGatherMicroseconds)
      send(false);
  }

  void print_entry(const FileRecord& record, const ImportOutcome& outcome) {
    const std::string name = console_safe_text(record_file_name(record));
    if (rules.is_preview) {
      console_write((outcome.is_update ? "Would update " : "Would add ") + name + "\n");
      return;
    }
    console_write("     " + name + "\n");
    if (!outcome.is_update && outcome.index == IndexOutcome::kNotIndexed)
      console_write("Index Full, Entry Not Indexed.\n");
  }

  // Hands the pending entries to the base: full batches, or all of them.
  void send(bool everything) {
    while (!pending.empty() && (everything || pending.size() >= kBatchFiles ||
                                run_clock_microseconds() - first_pending_at > kBatchGatherMicroseconds)) {
      // Looked up on the CD together, before the base is locked.
      std::span<FileRecord> fresh = std::span<FileRecord>(pending).subspan(completed);
      complete_file_records(area_number, fresh);
      if (rules.takes_diz_descriptions) take_diz_descriptions(fresh);
      completed = pending.size();
      std::vector<ImportOutcome> outcomes =
          file_base_import_batch(area_number, pending, {rules.updates_names, rules.is_preview});
      std::size_t printed = 0;
      while (!lines.empty() && (!lines.front() || printed < outcomes.size())) {
        if (lines.front()) {
          print_entry(pending[printed], outcomes[printed]);
          const ImportOutcome& outcome = outcomes[printed];
          ++(outcome.is_update ? updated : added);
          if (outcome.is_update && outcome.is_changed) ++changed;
          ++printed;
        } else {
          console_write("Parsering Error, Skipping Entry.\n");
        }
        lines.pop_front();
      }
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(outcomes.size()));
      completed = pending.size();
      first_pending_at = run_clock_microseconds();
    }
  }
};

int import_list(const FlimOptions& options) {
  static_cast<void>(file_delete(kScratchName));  // a leftover of an interrupted run, if any
  console_start();
  if (options.arguments.size() < 2) {
    print_syntax();
    return kExitOk;
  }
  const char* list_name = options.arguments[1].c_str();
  const int area_number = parse_area_number(options.arguments[0].c_str());
  // The list is looked for before the board record is read: reading it changes
  // nothing, but a filboard.bbs that cannot be opened ends the run, and a list
  // that is not there must still get the syntax lines with status 0.
  if (file_exists(list_name) == 0) {
    report_file_problem(list_name, unusable_file_reason(list_name));
    print_syntax();
    return kExitOk;
  }
  if (options.import.takes_diz_descriptions && !diz_is_available()) {
    console_write("This flim was built without libzip: --diz cannot read ZIP archives.\n");
    return kExitUsage;
  }
  load_file_board(area_number);
  console_write("FLIM, File List Importer for Vantor DKV file areas\n");
  console_write("Copyright (C) Larkmesh developers\n");
  console_write("\n");

  const bool is_preview = options.import.is_preview;
  TextFile scratch;
  {
    TextFile list = open_list(list_name);
    // A preview writes nothing where anyone sees it: its scratch file has no name.
    scratch = is_preview ? TextFile(std::tmpfile()) : create_scratch();
    if (!scratch) fail_text_file("Error opening file ", kExitOpenError, kScratchName, errno);
    console_write("Pass #1, Converting Multiple Description Lines.\n");
    join_continuation_lines(list.get(), scratch.get(), options.rules);
    // A scratch file that did not reach the disk whole would import a cut list.
    if (std::fflush(scratch.get()) != 0 || std::ferror(scratch.get()) != 0) {
      fail_text_file("Error writing file ", kExitWriteError, kScratchName, errno);
    }
    if (std::ferror(list.get()) != 0) fail_text_file("Error opening file ", kExitOpenError, list_name, EIO);
  }

  console_write("Pass #2, Importing Files\n");
  console_set_region(console_cursor_row(), console_rows() - 2);
  std::rewind(scratch.get());
  Importer importer;
  importer.area_number = area_number;
  importer.rules = options.import;
  char line[kLineBufferSize];
  while (std::fgets(line, sizeof line, scratch.get()) != nullptr) {
    FileRecord entry;
    cut_at_line_end(line);
    if (parse_entry_line(line, &entry, options.rules)) {
      importer.add(entry);
    } else {
      importer.parse_error();
    }
  }
  if (std::ferror(scratch.get()) != 0)
    fail_text_file("Error opening file ", kExitOpenError, kScratchName, EIO);
  importer.send(true);
  std::size_t marked = 0;
  if (options.import.syncs_presence) {
    for (const std::string& name : file_base_sync_presence(area_number, is_preview)) {
      console_write((is_preview ? "Would mark absent " : "Marked absent ") + console_safe_text(name) + "\n");
      ++marked;
    }
  }
  if (!is_preview) file_base_flush();
  if (is_preview) {
    console_write("Preview: " + std::to_string(importer.added) + " to add, " +
                  std::to_string(importer.updated) + " to update, " + std::to_string(marked) +
                  " to mark absent; nothing written.\n");
  } else if (options.import.updates_names || options.import.syncs_presence) {
    console_write(std::to_string(importer.added) + " added, " + std::to_string(importer.updated) +
                  " updated (" + std::to_string(importer.changed) + " changed), " + std::to_string(marked) +
                  " marked absent.\n");
  }
  if (!is_preview) remove_scratch(std::move(scratch));
  return kExitOk;
}

}  // namespace

int flim_run(int argc, const char* const* argv, const char* const* environment) {
  FlimOptions options = parse_options(argc, argv);
  switch (options.mode) {
    case FlimOptions::Mode::kHelp:
      std::fputs(usage_text().c_str(), stdout);
      return kExitOk;
    case FlimOptions::Mode::kVersion:
      std::fputs(version_text().c_str(), stdout);
      return kExitOk;
    case FlimOptions::Mode::kWrong:
      std::fprintf(stderr, "flim: unknown option %s\n%s", console_safe_text(options.wrong_option).c_str(),
                   usage_text().c_str());
      return kExitUsage;
    default:
      break;
  }
  RunGuard guard;
  std::string bbs_directory;
  static_cast<void>(env_lookup("VANTOR", environment, &bbs_directory));  // absent: the root directory
  const bool is_import = options.mode == FlimOptions::Mode::kImport;
  if (bbs_directory.size() > kMaxBbsDirectoryLength) {
    if (is_import) console_start();
    console_write("VANTOR Directory Longer Than 91 Characters.\n");
    return kExitDirectoryTooLong;
  }
  file_base_set_directory(bbs_directory);
  if (options.mode == FlimOptions::Mode::kCheck) return check_base();
  if (options.mode == FlimOptions::Mode::kRebuild) return rebuild_base();
  return import_list(options);
}
