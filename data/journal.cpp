/*
 * Keeps the journal as text, one entry to a line with a checksum at its end, in a current file and
 * one older generation. journal_append makes the lines, moves a full journal to the old name, cuts
 * off an unfinished last line, then writes and flushes. Reading goes the other way:
 * parse_journal_line refuses damaged lines and whole_transactions drops groups with a line
 * missing, so a transaction written only in part is not returned. journal_last_change reads back
 * from the end just far enough to find the last number used.
 */
#include "data/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "base/crc32.h"
#include "data/dos_names.h"
#include "data/file_services.h"
#include "data/records.h"

namespace {

// parse_journal_line refuses any other tag, so changing this makes the lines already written
// unreadable.
constexpr std::string_view kLineTag = "J1";
// In order: tag, change, run, part/parts, time, program, detail, file, record size, index, flags,
// before, after, checksum. parse_journal_line picks fields by these positions, so journal_line
// must write them in the same order.
constexpr std::size_t kFieldCount = 14;  // with the tag and the checksum
// The end of a journal is read in pieces of this size, back to its last line.
constexpr std::size_t kTailChunk = 64 * 1024;
// The owner writes, the group reads and others get nothing: images of system records include the
// areafix password.
constexpr mode_t kJournalMode = 0640;

const char kHexDigits[] = "0123456789abcdef";

// Two lower-case digits a byte, high half first. hex_value reads lower case only, so the two must
// stay in step.
std::string hex_of(std::span<const std::uint8_t> bytes) {
  std::string text(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kHexDigits[bytes[i] >> 4];
    text[2 * i + 1] = kHexDigits[bytes[i] & 0xF];
  }
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Padded with zeros, because both readers demand exactly eight digits: 0x1a2b is written 00001a2b.
std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// An image's token: its bytes in hexadecimal, "#<length>:<crc>" for a
// digest, "-" for none.
std::string image_text(const std::optional<std::vector<std::uint8_t>>& bytes,
                       const std::optional<JournalDigest>& digest) {
  // An image of zero bytes gives an empty token, not "-", so an empty file stays distinct from no
  // image. The line then has two blanks in a row.
  if (bytes) return hex_of(*bytes);
  if (!digest) return "-";
  return "#" + std::to_string(digest->length) + ":" + hex8(digest->crc);
}

// True only when the whole token is one number that fits the type. On failure *value may already
// be changed: "12x" leaves 12 in it. Callers therefore parse into a scratch value.
template <typename Number>
bool number_of(std::string_view text, Number* value, int base = 10) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// Reverses image_text. Both optionals are cleared first, so at most one is set on return.
// "#300:0000beef" gives a digest with length 300 and crc 0xbeef.
bool bytes_of(std::string_view text, std::optional<std::vector<std::uint8_t>>* bytes,
              std::optional<JournalDigest>* digest) {
  bytes->reset();
  digest->reset();
  if (text == "-") return true;
  if (!text.empty() && text[0] == '#') {
    const std::size_t colon = text.find(':');
    JournalDigest parsed;
    if (colon == std::string_view::npos || text.size() - colon - 1 != 8 ||
        !number_of(text.substr(1, colon - 1), &parsed.length) ||
        !number_of(text.substr(colon + 1), &parsed.crc, 16))
      return false;
    *digest = parsed;
    return true;
  }
  // An odd number of digits cannot be whole bytes. The empty token passes and gives a vector that
  // is present but empty, the image of an empty file.
  if (text.size() % 2 != 0) return false;
  std::vector<std::uint8_t> result(text.size() / 2);
  for (std::size_t i = 0; i < result.size(); ++i) {
    const int high = hex_value(text[2 * i]);
    const int low = hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    result[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  *bytes = std::move(result);
  return true;
}

// Blanks, line ends, '%' and bytes outside 33-126 become %XX, so a token never
// holds a separator; an empty text is "-".
std::string escaped(const std::string& text) {
  if (text.empty()) return "-";
  std::string result;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A text that is just "-" would read back as empty, so it becomes "%2D"; a dash within a
    // longer text stays. "System Edit" becomes "System%20Edit".
    if (byte <= 32 || byte >= 127 || c == '%' || (text == "-" && c == '-')) {
      result += '%';
      result += static_cast<char>(std::toupper(kHexDigits[byte >> 4]));
      result += static_cast<char>(std::toupper(kHexDigits[byte & 0xF]));
    } else {
      result += c;
    }
  }
  return result;
}

bool unescaped(std::string_view token, std::string* text) {
  text->clear();
  if (token == "-") return true;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '%') {
      *text += token[i];
      continue;
    }
    // Both digits must lie within the token: in "%20" the last is index 2 of 3 and passes, while
    // "%2" fails.
    if (i + 2 >= token.size()) return false;
    // escaped writes capital digits and hex_value knows only small ones, hence the tolower.
    const int high = hex_value(static_cast<char>(std::tolower(token[i + 1])));
    const int low = hex_value(static_cast<char>(std::tolower(token[i + 2])));
    if (high < 0 || low < 0) return false;
    *text += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return true;
}

// The entry as its line keeps it: a whole file's images past the share
// become digests, the one after the change first.
JournalEntry within_share(const JournalEntry& entry) {
  JournalEntry kept = entry;
  // A record's images stay whole whatever their size, since parse_journal_line refuses a digest on
  // a record entry.
  if (entry.record_size != 0) return kept;
  // The fixed fields take far less than a kilobyte.
  constexpr std::size_t kFieldsAllowance = 1024;
  auto hex_length = [](const std::optional<std::vector<std::uint8_t>>& bytes) {
    return bytes ? 2 * bytes->size() : 0;
  };
  // A file of 1,000 bytes before and after counts as 2,000 + 2,000 + 1,024 = 5,024 characters
  // against the share.
  auto too_long = [&] {
    return hex_length(kept.before) + hex_length(kept.after) + kFieldsAllowance > kJournalLineShareBytes;
  };
  // The image after goes first because journal_after_matches can still check a file against its
  // digest, while the old bytes cannot be got back from a digest. The test is then made again, so
  // the image before is kept if it now fits.
  if (too_long() && kept.after) {
    kept.after_digest = journal_digest_of(*kept.after);
    kept.after.reset();
  }
  if (too_long() && kept.before) {
    kept.before_digest = journal_digest_of(*kept.before);
    kept.before.reset();
  }
  return kept;
}

// The file's bytes from offset to its end.
FileError read_from(const char* name, int handle, std::uint32_t offset, std::uint32_t size,
                    std::string* text) {
  // size is the offset to stop at, not a count; callers reading backwards pass the start of the
  // piece they read before.
  text->assign(size - offset, '\0');
  std::size_t done = 0;
  while (done < text->size()) {
    std::size_t got = 0;
    static_cast<void>(file_take_errno());
    int result = file_read_at(handle, static_cast<std::uint32_t>(offset + done), text->size() - done,
                              text->data() + done, &got);
    if (result != 0) return file_error_of(name, FileCall::kRead, result);
    // The file ended sooner than size said. The text is cut to what was read, so no zero bytes are
    // taken for content.
    if (got == 0) {
      text->resize(done);
      break;
    }
    done += got;
  }
  return {};
}

FileError size_of(const char* name, int handle, std::uint32_t* size) {
  FileFacts facts;
  static_cast<void>(file_take_errno());
  int result = file_facts(handle, &facts);
  if (result != 0) return file_error_of(name, FileCall::kStat, result);
  *size = facts.size;
  return {};
}

// Where the journal's last whole line ends: its size when it ends with a line
// feed, else just after the last line feed (0 when there is none).
FileError end_of_last_line(const char* name, int handle, std::uint32_t size, std::uint32_t* end) {
  std::uint32_t from = size;
  while (from > 0) {
    // Pieces meet without gap or overlap. For 100,000 bytes the first covers 34,464 to 100,000 and
    // the second 0 to 34,464. A feed at position 120 of the first gives an end of 34,585.
    const std::uint32_t start = from > kTailChunk ? from - static_cast<std::uint32_t>(kTailChunk) : 0;
    std::string piece;
    if (FileError failure = read_from(name, handle, start, from, &piece)) return failure;
    const std::size_t feed = piece.rfind('\n');
    if (feed != std::string::npos) {
      *end = start + static_cast<std::uint32_t>(feed) + 1;
      return {};
    }
    from = start;
  }
  *end = 0;
  return {};
}

// Opens a journal to read it, never through a link: *present false (and no
// failure) when there is none.
FileError open_to_read(const char* name, ScopedFile* file, std::uint32_t* size, bool* present) {
  *present = false;
  static_cast<void>(file_take_errno());
  int result = file_open_no_link(name, kAccessRead, &file->handle);
  if (result == kErrFileNotFound) return {};
  if (result != 0) return file_error_of(name, FileCall::kOpen, result);
  *present = true;
  return size_of(name, file->handle, size);
}

// The last whole line's change number, reading back from the end; 0 when the
// file holds none. Lines that are damaged are passed over.
FileError last_change_in(const char* name, std::uint64_t* change) {
  *change = 0;
  ScopedFile file;
  std::uint32_t size = 0;
  bool present = false;
  if (FileError failure = open_to_read(name, &file, &size, &present); failure || !present) return failure;
  std::string tail;  // the bytes from tail_start to the end
  std::uint32_t tail_start = size;
  for (;;) {
    // Whole lines end with a line feed; the first piece of the tail is a
    // whole line only when the tail reaches the file's start.
    std::size_t line_end = tail.rfind('\n');
    // Goes from the last line feed backwards, so text after it, a line cut short, is never parsed.
    // A damaged line only moves line_end to the feed before it.
    while (line_end != std::string::npos) {
      const std::size_t feed = line_end == 0 ? std::string::npos : tail.rfind('\n', line_end - 1);
      if (feed == std::string::npos && tail_start != 0) break;
      const std::size_t line_start = feed == std::string::npos ? 0 : feed + 1;
      JournalEntry entry;
      if (parse_journal_line(std::string_view(tail).substr(line_start, line_end - line_start), &entry)) {
        *change = entry.change;
        return {};
      }
      line_end = feed;
    }
    if (tail_start == 0) return {};
    const std::uint32_t start =
        tail_start > kTailChunk ? tail_start - static_cast<std::uint32_t>(kTailChunk) : 0;
    std::string piece;
    if (FileError failure = read_from(name, file.handle, start, tail_start, &piece)) return failure;
    // The tail grows at the front until it holds a whole line, so a line longer than one piece is
    // still found. The scan then starts over from the end, parsing damaged lines again, which does
    // no harm.
    tail = piece + tail;
    tail_start = start;
  }
}

// The folder's or systems.dat's owner and group, which a new journal takes
// where this user may give them.
void give_group_of_the_files(int handle) {
  struct stat model;
  const std::string systems = dos_resolve(kSystemsFileName);
  if (systems.empty() || stat(systems.c_str(), &model) != 0) {
    if (stat(".", &model) != 0) return;
  }
  // Best effort: root gives owner and group; anyone else only a group he is in.
  if (geteuid() == 0) {
    static_cast<void>(fchown(handle, model.st_uid, model.st_gid));
  } else {
    // An owner of -1 tells fchown to leave the owner as it is.
    static_cast<void>(fchown(handle, static_cast<uid_t>(-1), model.st_gid));
  }
}

FileError open_for_append(int* handle) {
  static_cast<void>(file_take_errno());
  int result = file_open_no_link(kJournalName, kAccessReadWrite, handle);
  // Success leaves here too, as result 0 makes an empty FileError. Only a missing journal goes on
  // to be created.
  if (result != kErrFileNotFound) return file_error_of(kJournalName, FileCall::kOpen, result);
  static_cast<void>(file_take_errno());
  result = file_create_new(kJournalName, handle);
  if (result != 0) return file_error_of(kJournalName, FileCall::kCreate, result);
  give_group_of_the_files(*handle);
  if (fchmod(*handle, kJournalMode) != 0) {
    FileError failure = file_error_from_errno(kJournalName, FileCall::kMode, errno);
    // The caller gets no open handle along with a failure, so it is closed and marked invalid
    // here.
    static_cast<void>(file_close(*handle));
    *handle = kInvalidHandle;
    return failure;
  }
  return {};
}

// Adds to *entries without clearing it, which lets journal_read gather both generations in one
// list.
FileError read_lines(const char* name, std::vector<JournalEntry>* entries) {
  ScopedFile file;
  std::uint32_t size = 0;
  bool present = false;
  if (FileError failure = open_to_read(name, &file, &size, &present); failure || !present) return failure;
  std::string text;
  if (FileError failure = read_from(name, file.handle, 0, size, &text)) return failure;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string::npos) break;  // cut short: not a change
    JournalEntry entry;
    // A damaged line is skipped without an error; the gap it leaves makes whole_transactions drop
    // the rest of its transaction.
    if (parse_journal_line(std::string_view(text).substr(start, feed - start), &entry))
      entries->push_back(std::move(entry));
    start = feed + 1;
  }
  return {};
}

// Only transactions whose every line is there, in order.
std::vector<JournalEntry> whole_transactions(std::vector<JournalEntry> lines) {
  std::vector<JournalEntry> whole;
  std::size_t i = 0;
  while (i < lines.size()) {
    const JournalEntry& first = lines[i];
    const auto parts = static_cast<std::size_t>(first.parts);
    bool complete = first.part == 1 && i + parts <= lines.size();
    // If the first line is change 40, part 1/3, the next two must be change 41, part 2/3, and
    // change 42, part 3/3, all of the same run.
    for (std::size_t k = 1; complete && k < parts; ++k) {
      const JournalEntry& next = lines[i + k];
      complete = next.part == static_cast<int>(k + 1) && next.parts == first.parts &&
                 next.change == first.change + k && next.run == first.run;
    }
    if (!complete) {
      // Moves on by one line and not by parts, as a whole transaction may begin within that span.
      // Leftover lines fail the test for part 1 and drop out one at a time.
      ++i;
      continue;
    }
    for (std::size_t k = 0; k < parts; ++k) whole.push_back(std::move(lines[i + k]));
    i += parts;
  }
  return whole;
}

}  // namespace

JournalDigest journal_digest_of(std::span<const std::uint8_t> bytes) {
  return JournalDigest{bytes.size(), crc32_of(bytes)};
}

bool journal_has_before(const JournalEntry& entry) { return entry.before || entry.before_digest; }

bool journal_has_after(const JournalEntry& entry) { return entry.after || entry.after_digest; }

// Tells whether bytes are what the change left behind. The comparison covers the lengths too, so a
// mere beginning does not match. With a digest, equal length and checksum count as a match; an
// entry with no after side matches nothing.
bool journal_after_matches(const JournalEntry& entry, std::span<const std::uint8_t> bytes) {
  if (entry.after) return std::equal(bytes.begin(), bytes.end(), entry.after->begin(), entry.after->end());
  return entry.after_digest && journal_digest_of(bytes) == *entry.after_digest;
}

std::string journal_line(const JournalEntry& full) {
  // Large whole-file images may become digests here, so parsing the line need not give back
  // everything in full.
  const JournalEntry entry = within_share(full);
  std::string flags;
  if (entry.created_file) flags += 'c';
  if (entry.deleted_file) flags += 'd';
  if (flags.empty()) flags = "-";
  std::string line =
      std::string(kLineTag) + " " + std::to_string(entry.change) + " " + std::to_string(entry.run) + " " +
      std::to_string(entry.part) + "/" + std::to_string(entry.parts) + " " + std::to_string(entry.time) +
      " " + escaped(entry.program) + " " + escaped(entry.detail) + " " + escaped(entry.file) + " " +
      std::to_string(entry.record_size) + " " + std::to_string(entry.index) + " " + flags + " " +
      image_text(entry.before, entry.before_digest) + " " + image_text(entry.after, entry.after_digest);
  // The checksum is computed before anything is appended, so it covers the line up to but not
  // including the blank in front of it. parse_journal_line sums the same bytes.
  line += " " + hex8(crc32_of(line)) + "\n";
  return line;
}

// Takes the line without its line feed. Everything goes into a local entry first, so *entry is
// untouched when the line is refused.
bool parse_journal_line(std::string_view line, JournalEntry* entry) {
  const std::size_t last_blank = line.rfind(' ');
  if (last_blank == std::string_view::npos) return false;
  std::uint32_t crc = 0;
  const std::string_view crc_text = line.substr(last_blank + 1);
  if (crc_text.size() != 8) return false;
  auto [end, error] = std::from_chars(crc_text.data(), crc_text.data() + crc_text.size(), crc, 16);
  if (error != std::errc() || end != crc_text.data() + crc_text.size()) return false;
  if (crc32_of(line.substr(0, last_blank)) != crc) return false;

  std::vector<std::string_view> fields;
  std::size_t start = 0;
  // Empty fields are kept, which an image of zero bytes needs. The <= lets a blank at the very end
  // still yield a last empty field.
  while (start <= line.size()) {
    const std::size_t blank = line.find(' ', start);
    fields.push_back(
        line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  if (fields.size() != kFieldCount || fields[0] != kLineTag) return false;
  JournalEntry parsed;
  const std::size_t slash = fields[3].find('/');
  if (slash == std::string_view::npos) return false;
  if (!number_of(fields[1], &parsed.change) || !number_of(fields[2], &parsed.run) ||
      !number_of(fields[3].substr(0, slash), &parsed.part) ||
      !number_of(fields[3].substr(slash + 1), &parsed.parts) || !number_of(fields[4], &parsed.time) ||
      !unescaped(fields[5], &parsed.program) || !unescaped(fields[6], &parsed.detail) ||
      !unescaped(fields[7], &parsed.file) || !number_of(fields[8], &parsed.record_size) ||
      !number_of(fields[9], &parsed.index) || !bytes_of(fields[11], &parsed.before, &parsed.before_digest) ||
      !bytes_of(fields[12], &parsed.after, &parsed.after_digest))
    return false;
  // This also ensures parts is at least 1. whole_transactions moves on by parts, and with 0 it
  // would never get past the line.
  if (parsed.part < 1 || parsed.part > parsed.parts) return false;
  if (fields[10] != "-") {
    for (char flag : fields[10]) {
      if (flag == 'c') {
        parsed.created_file = true;
      } else if (flag == 'd') {
        parsed.deleted_file = true;
      } else {
        return false;
      }
    }
  }
  // change_words and record_words count on at least one side being there.
  if (!journal_has_before(parsed) && !journal_has_after(parsed)) return false;
  // Only a whole file keeps digests.
  if ((parsed.before_digest || parsed.after_digest) && parsed.record_size != 0) return false;
  *entry = std::move(parsed);
  return true;
}

// Returns 0 both for an empty journal and for a failure, so the caller must look at *failure.
// Single lines count even if their transaction is incomplete, so a number that was already written
// is not taken for free.
std::uint64_t journal_last_change(FileError* failure) {
  *failure = {};
  std::uint64_t change = 0;
  if ((*failure = last_change_in(kJournalName, &change))) return 0;
  if (change != 0) return change;
  // The current journal may be missing or hold no readable line, as when it was moved away and
  // nothing was written since; the last number is then in the old generation.
  if ((*failure = last_change_in(kJournalOldName, &change))) return 0;
  return change;
}

// Writes the entries as given: numbering them and setting part and parts is the caller's work, and
// whole_transactions later drops groups that do not fit. All lines of one call go into the same
// file.
FileError journal_append(std::span<const JournalEntry> entries) {
  if (entries.empty()) return {};
  std::string text;
  for (const JournalEntry& entry : entries) text += journal_line(entry);

  ScopedFile file;
  if (FileError failure = open_for_append(&file.handle)) return failure;
  std::uint32_t size = 0;
  if (FileError failure = size_of(kJournalName, file.handle, &size)) return failure;
  // An empty journal is never moved, so a text larger than the limit goes into it whole and the
  // old generation is not replaced by an empty file.
  if (size > 0 && size + text.size() > kJournalLimitBytes) {
    static_cast<void>(file.close());  // only read so far
    const std::string journal = dos_resolve(kJournalName);
    const std::string old_generation = dos_resolve(kJournalOldName);
    // rename replaces an earlier old generation, so the changes in that one are gone for good.
    if (journal.empty() || old_generation.empty() || rename(journal.c_str(), old_generation.c_str()) != 0)
      return file_error_from_errno(kJournalName, FileCall::kRename, errno);
    if (FileError failure = open_for_append(&file.handle)) return failure;
    size = 0;
  }
  // A line a kill or a full disk cut short is cut off, so the new lines do
  // not run on from it.
  std::uint32_t end = size;
  if (FileError failure = end_of_last_line(kJournalName, file.handle, size, &end)) return failure;
  std::size_t written = 0;
  static_cast<void>(file_take_errno());
  // Skipped when the file already ends with a line feed. Otherwise the broken rest would join the
  // first new line and spoil its checksum.
  int result = end != size ? file_truncate(file.handle, end) : 0;
  if (result != 0) return file_error_of(kJournalName, FileCall::kTruncate, result);
  static_cast<void>(file_take_errno());
  result = file_write_at(file.handle, end, text.size(), text.data(), &written);
  FileError failure = file_error_of(kJournalName, FileCall::kWrite, result);
  if (!failure) {
    static_cast<void>(file_take_errno());
    failure = file_error_of(kJournalName, FileCall::kFlush, file_flush(file.handle));
  }
  // Cutting back to end takes away whatever part of the new lines got in, leaving the earlier
  // whole lines as they were.
  if (failure) {
    static_cast<void>(file_truncate(file.handle, end));  // best effort: a cut line is never read anyway
    return failure;
  }
  static_cast<void>(file_take_errno());
  return file_error_of(kJournalName, FileCall::kClose, file.close());
}

// Entries come out oldest first, the order history_text builds on. On failure the list is empty,
// even if one generation could be read.
std::vector<JournalEntry> journal_read(FileError* failure) {
  *failure = {};
  std::vector<JournalEntry> lines;
  if ((*failure = read_lines(kJournalOldName, &lines))) return {};
  if ((*failure = read_lines(kJournalName, &lines))) return {};
  // Runs on the joined list, so a transaction is judged by its lines alone and not by which file
  // held them.
  return whole_transactions(std::move(lines));
}
