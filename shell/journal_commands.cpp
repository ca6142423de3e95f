/*
 * Carries out --history and --undo and turns the outcome into an exit status. Results go to out
 * and reasons for failure to err, so a caller reading out gets no diagnostics mixed in.
 */
#include "shell/journal_commands.h"

#include "data/file_error.h"
#include "data/history.h"
#include "data/journal.h"
#include "data/undo.h"
#include "shell/arguments.h"

int run_history(std::FILE* out, std::FILE* err) {
  FileError failure;
  const std::vector<JournalEntry> entries = journal_read(&failure);
  if (failure) {
    std::fprintf(err, "lmx: %s\n", file_error_text(failure).c_str());
    return kLmxExitNotStarted;
  }
  const std::string text = history_text(entries);
  std::fputs(text.c_str(), out);
  // A listing that could not be written (a closed pipe) is not a success.
  return std::fflush(out) == 0 && !std::ferror(out) ? kLmxExitDone : kLmxExitNotStarted;
}

int run_undo(const std::string& id, std::FILE* out, std::FILE* err) {
  UndoTarget target;
  // Parsed before the journal is touched: "x12" ends here with status 2, while "999" is well
  // formed and fails in undo_changes with status 1.
  if (!parse_undo_id(id, &target)) {
    std::fprintf(err, "lmx: --undo %s: not a change (N) or a run (RN) of lmx --history\n%s", id.c_str(),
                 lmx_synopsis());
    return kLmxExitUsage;
  }
  const UndoResult result = undo_changes(target);
  if (!result.done) {
    std::fprintf(err, "lmx: %s\n", result.message.c_str());
    return kLmxExitNotStarted;
  }
  std::fprintf(out, "%s\n", result.message.c_str());
  std::fflush(out);
  return kLmxExitDone;
}
