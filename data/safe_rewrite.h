// Replacing the whole content of a file so that it is either the old file or
// the new one after a full disk, a kill or a crash, and stays itself: the
// same owner, group, mode and links, also when a member of the files' group
// makes the change, and a symbolic link keeps pointing at the file it names.
//
// Two ways, chosen per file:
//   by rename  a private scratch file beside the file that is written
//              (beside the link's target for a symbolic link), given the
//              file's owner, group and mode, flushed, and renamed over it.
//              Used when the scratch file can carry all three and the file
//              has no other hard link.
//   in place   for a file of another owner (a member of its group changes
//              it), one with hard links, or one whose folder takes no new
//              entry: the old content goes first into a rollback copy beside
//              the name ("-bak<pid>-<n>.!!!", mode 0600), flushed; then the
//              new content is written over the file, cut to its length and
//              flushed, and the copy is removed. A kill in between leaves the
//              copy, and rewrite_recover (called under the records lock
//              before any change) writes the old content back.
// Scratch files and rollback copies are created exclusively, so a name
// planted there (a symbolic link to another file) is never followed or
// written through; it is passed over for the next number.
//
// States of a PreparedRewrite:
//   empty     nothing on disk (scratch_path and backup_path empty);
//   prepared  by rename: the scratch file holds the whole new content,
//             flushed, with the file's attributes; in place: the rollback
//             copy holds the whole old content, flushed; the file itself is
//             untouched;
//   done      rewrite_commit put the new content in place (back to empty).
// rewrite_prepare_content moves empty -> prepared; rewrite_commit prepared ->
// empty (done, or on failure the old file and nothing left behind);
// rewrite_discard prepared -> empty with the file untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "data/file_error.h"

// The filtered rewrite's scratch files lie beside the record file, each under
// a name that belongs to this process alone: the prefix, the process id, "-",
// a running number and the suffix ("-tmp4242-0.!!!"). They are created
// exclusively, so no other program can open, reuse or delete one by its name
// (flim's "-TMP.!!!" is another file, also where names are matched without
// regard to case). A leftover of a process that no longer runs is deleted by
// the next rewrite in the same folder.
inline constexpr const char* kRewriteScratchPrefix = "-tmp";
inline constexpr const char* kRewriteScratchSuffix = ".!!!";
// Rollback copies of in-place rewrites: "-bak<pid>-<n>.!!!" beside the name.
inline constexpr const char* kRollbackPrefix = "-bak";

// True for a name of the form the rewrite gives its scratch files.
bool is_rewrite_scratch_name(const std::string& name);

struct PreparedRewrite {
  std::string name;          // the file as the caller named it
  std::string target_path;   // the file written: the name's, or the one its symbolic link leads to
  std::string scratch_path;  // by rename: the new file, until it is renamed
  std::string backup_path;   // in place: the rollback copy, until the change is done
  bool creates = false;      // the file did not exist: the new one is linked in, never over an entry
  bool in_place = false;
  std::vector<std::uint8_t> old_content;  // in place: what the file held
  std::vector<std::uint8_t> new_content;  // in place: what it will hold
};

// Makes the new content of the named file (a DOS name) ready without touching
// the file. A missing file is created by the commit (with the mode a new file
// gets from the umask); an existing one must be a regular file this user may
// write (else 5: its read-only mode protects it). Leftover scratch files of
// dead processes in the folder are deleted first. Success, or the first
// failure with nothing prepared and nothing left behind.
FileError rewrite_prepare_content(const char* name, std::span<const std::uint8_t> content,
                                  PreparedRewrite* prepared);
// Puts the prepared content in place (see the states above) and flushes the
// folder. A file that became read-only meanwhile is refused with 5. On
// failure the file holds its old content and nothing is left behind, except a
// rollback copy when even the old content could not be written back (the
// next rewrite_recover retries it). Leaves *prepared empty.
FileError rewrite_commit_content(PreparedRewrite* prepared);
// Removes what a prepared rewrite left on disk; the file is untouched.
void rewrite_discard(PreparedRewrite* prepared);

// Writes back the old content of every in-place rewrite in the current folder
// that a process which has ended left half done (a rollback copy whose
// process no longer runs), then removes the copies. A copy that is not whole
// was cut short before its file was touched, and is only removed. A copy is
// taken only when it is a plain file of this user naming a file of the folder
// by a bare name. Success, or the first copy that could not be written back
// (it stays).
FileError rewrite_recover();
// True when the current folder holds a rollback copy that rewrite_recover
// would take: a quick look, for callers that would otherwise take a lock for
// nothing.
bool rewrite_recovery_pending();

// The whole content of the file at host path `path` (named `name` in a
// failure). A missing file is not a failure when exists is given: *exists
// is then false and the content empty.
FileError read_whole_file(const std::string& name, const std::string& path,
                          std::vector<std::uint8_t>* content, bool* exists = nullptr);

// What a rewrite does with one whole record: it may change the bytes in place,
// and false leaves the record out of the new file.
using RecordRewrite = std::function<bool(std::span<std::uint8_t>)>;

// rewrite_prepare_content with every whole record of the file in order, as
// rewrite_record leaves it, without those it drops (a trailing partial record
// is dropped too). Returns 0 or the error number met (2 for a missing file).
int rewrite_prepare(const char* name, std::size_t record_size, const RecordRewrite& rewrite_record,
                    PreparedRewrite* prepared);
// rewrite_commit_content: 0 or the error number; -1 when nothing is prepared.
int rewrite_commit(PreparedRewrite* prepared);

// Removes records from a record file without risking them: rewrite_prepare
// with the records that keep_record accepts, then rewrite_commit. When
// anything fails the record file is left exactly as it was and no scratch
// file stays. Returns 0 or the first error number met. A missing record file
// gives 2, a read-only one 5.
int rewrite_filtered(const char* name, std::size_t record_size,
                     const std::function<bool(std::span<const std::uint8_t>)>& keep_record);

// Test seams, as the write and read hooks of file_services.h: called with a
// running count from 0; a nonzero result is taken as that errno.
// Before every rename or link that puts a scratch file in place. (The writes
// of both ways go through file_write_at and take the write hook.)
void file_services_set_rename_hook(std::function<int(int rename_index)> hook);
