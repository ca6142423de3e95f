// The journal of every change the door (data/record_door.h) makes to the
// node's files: "lmx.journal" in the working folder, beside systems.dat, one
// text line per changed record, and one older generation "lmx.journal.1".
// It is both the history (lmx --history) and what an undo writes back
// (data/undo.h).
//
// A line, fields separated by one blank, ended by a line feed:
//   J1 <change> <run> <part>/<parts> <time> <program> <detail> <file>
//      <size> <index> <flags> <before> <after> <crc>
//   change   the change's number, one more than the journal's last
//   run      the number of the first change of the program run it belongs to
//   part     the lines of one transaction (changes made and written
//            together) carry consecutive numbers and part 1 to parts
//   time     seconds since 1970 (UTC)
//   program  "screen", "robot" or "undo"; detail: the screen's operation,
//            the robot's request number, the change or run an undo took back
//            ("-" when none); both with %XX for blanks, '%' and bytes
//            outside 33-126
//   file     the file's name as the door knows it ("systems.dat"); size:
//            its record size (0 for a file that is one record as a whole)
//   index    the record's 0-based position in the file just before this
//            line's change (the whole file, a report, is record 0)
//   flags    "-", or letters: c the change created the file, d it deleted it
//   before   the record's bytes before the change in hexadecimal, "-" for a
//            record that was added, or "#<length>:<crc>" (see Share); after:
//            its bytes afterwards, "-" for one that was removed
//   crc      CRC-32 of the line up to the blank before it, 8 hex digits
// Lines are read in order, and each index holds in the file as the lines
// before it left it, so replaying or undoing them in order is exact.
//
// Whole or nothing: a transaction's lines are appended with one write and
// flushed, after its change reached the disk. A line cut short (a kill, a
// full disk) fails its checksum and is never read as a change; it is cut
// off before the next append. A transaction whose lines are not all there
// is not read either. A failed append is cut back to the old length.
//
// Share: a file that is one record as a whole (a report, size 0) whose line
// would pass kJournalLineShareBytes keeps, instead of its image after the
// change, only that image's length and CRC-32, written "#<length>:<crc>";
// when the line would still pass the share, its image before the change is
// kept the same way. Such a change is listed; the undo compares the file
// with the kept length and CRC-32, and refuses a change whose image before
// is not kept. So one large report takes at most a share of the journal and
// never pushes the history of the record files out of it.
//
// Bound: when an append would take the journal past kJournalLimitBytes, it
// becomes lmx.journal.1 (replacing the older one) and a new journal starts.
// The journal is created readable and writable by its owner, readable by
// its group (0640), with the group of systems.dat where this user may give
// it, and is never opened through a symbolic link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/file_error.h"

inline constexpr const char* kJournalName = "lmx.journal";
inline constexpr const char* kJournalOldName = "lmx.journal.1";
constexpr std::size_t kJournalLimitBytes = 4 * 1024 * 1024;
constexpr std::size_t kJournalLineShareBytes = kJournalLimitBytes / 32;  // 128 KiB

// An image the journal does not keep: its length and CRC-32 (base/crc32.h).
struct JournalDigest {
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  bool operator==(const JournalDigest&) const = default;
};
JournalDigest journal_digest_of(std::span<const std::uint8_t> bytes);

struct JournalEntry {
  std::uint64_t change = 0;
  std::uint64_t run = 0;
  int part = 1;
  int parts = 1;
  std::int64_t time = 0;
  std::string program;
  std::string detail;
  std::string file;
  std::size_t record_size = 0;
  std::uint64_t index = 0;
  bool created_file = false;
  bool deleted_file = false;
  std::optional<std::vector<std::uint8_t>> before;  // none: the record was added (or see before_digest)
  std::optional<std::vector<std::uint8_t>> after;   // none: the record was removed (or see after_digest)
  // Read back from a line that kept only the length and CRC-32 of an image
  // (see Share above): the record was there, its bytes are not in before or
  // after. Set on a line to write, they stand for an image given no bytes.
  std::optional<JournalDigest> before_digest;
  std::optional<JournalDigest> after_digest;
};

// Whether the record was there before the change, and after it (its bytes
// kept, or only their digest).
bool journal_has_before(const JournalEntry& entry);
bool journal_has_after(const JournalEntry& entry);
// Whether the bytes are the record as the change left it: its kept bytes,
// or bytes of the kept length and CRC-32.
bool journal_after_matches(const JournalEntry& entry, std::span<const std::uint8_t> bytes);

// The line of an entry, line feed included; a whole file's images that
// would make it pass the share are written as their digests.
std::string journal_line(const JournalEntry& entry);
// The entry of a line (without its line feed); false for a line that is cut
// short, damaged or not a journal line.
bool parse_journal_line(std::string_view line, JournalEntry* entry);

// The number of the last change in the journal (its last whole line, or the
// older generation's when the journal is empty); 0 when there is none.
// Reads only the end of the files. *failure is set when a journal that exists
// cannot be read; 0 is then returned.
std::uint64_t journal_last_change(FileError* failure);

// Appends the lines of one transaction (the caller holds the records lock
// and numbered them from journal_last_change() + 1), rotating first when
// the bound is reached. Success, or the failure with the journal as it was.
FileError journal_append(std::span<const JournalEntry> entries);

// Every entry of both generations, oldest first: whole lines of whole
// transactions only. A missing journal gives none; *failure is set when one
// exists but cannot be read.
std::vector<JournalEntry> journal_read(FileError* failure);
