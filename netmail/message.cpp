#include "netmail/message.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/shown_path.h"
#include "data/calendar.h"
#include "data/dos_names.h"
#include "data/file_error.h"
#include "data/file_services.h"

namespace {

constexpr char kLineEnd = 13;
constexpr char kKludgeStart = 1;

// The mask of the numbering search: files of every kind, directories not.
constexpr int kMessageSearchMask = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

constexpr std::string_view kScratchPrefix = ".lmx-";
constexpr std::string_view kScratchSuffix = ".tmp";
// A fresh scratch name is tried this many times when a stale-file sweep of
// another process removed it between its creation and its lock.
constexpr int kScratchAttempts = 4;

// The host path of the netmail folder ("." for an empty setting), or empty
// when a folder on the way does not exist.
std::string host_directory(const std::string& netmail_dir) {
  std::string directory, last;
  dos_split(netmail_dir + "x", &directory, &last);
  if (directory.empty()) return ".";
  return dos_resolve(directory);
}

std::string path_in(const std::string& directory, std::string_view name) {
  return directory == "/" ? "/" + std::string(name) : directory + "/" + std::string(name);
}

// The eight spellings of "N.msg": every case of the letters m, s and g.
std::array<std::string, 8> spellings_of(int number) {
  std::array<std::string, 8> names;
  for (int variant = 0; variant < 8; ++variant) {
    std::string name = std::to_string(number) + ".";
    name += (variant & 1) ? 'M' : 'm';
    name += (variant & 2) ? 'S' : 's';
    name += (variant & 4) ? 'G' : 'g';
    names[variant] = name;
  }
  return names;
}

// 0 when no spelling of the number names an entry, 1 when one does, or -1
// with errno set when an entry cannot be looked up at all.
int taken_state(const std::string& directory, int number) {
  for (const std::string& name : spellings_of(number)) {
    struct stat facts;
    if (lstat(path_in(directory, name).c_str(), &facts) == 0) return 1;
    if (errno != ENOENT) return -1;
  }
  return 0;
}

// True when some spelling of the number other than final_path names an
// entry that is not final_path's own (on a file system that ignores case
// every spelling finds the same entry).
bool has_case_twin(const std::string& directory, int number, const std::string& final_path) {
  struct stat own;
  if (lstat(final_path.c_str(), &own) != 0) return false;
  for (const std::string& name : spellings_of(number)) {
    const std::string path = path_in(directory, name);
    if (path == final_path) continue;
    struct stat facts;
    if (lstat(path.c_str(), &facts) == 0 && (facts.st_ino != own.st_ino || facts.st_dev != own.st_dev))
      return true;
  }
  return false;
}

bool is_scratch_name(std::string_view name) {
  return name.size() > kScratchPrefix.size() + kScratchSuffix.size() &&
         name.substr(0, kScratchPrefix.size()) == kScratchPrefix &&
         name.substr(name.size() - kScratchSuffix.size()) == kScratchSuffix;
}

std::string next_scratch_name() {
  static int sequence = 0;
  return std::string(kScratchPrefix) + std::to_string(getpid()) + "-" + std::to_string(++sequence) +
         std::string(kScratchSuffix);
}

void fail(PendingMessage* message, int error, int saved_errno, const std::string& file) {
  if (message->error != 0) return;
  message->error = error != 0 ? error : kErrNoNumber;
  message->failure = shown_path(file) + ": " + failure_reason(error, saved_errno);
}

// Moves the placed message back to its scratch name (a name of this process
// alone, so nothing is replaced).
bool take_back(PendingMessage* message) {
  if (std::rename(message->final_path.c_str(), message->scratch_path.c_str()) != 0) return false;
  message->final_path.clear();
  message->number = 0;
  message->below_first_number = false;
  return true;
}

// Claims final_path for the scratch file without replacing any entry. 0
// placed; EEXIST when the name is taken; another errno on failure.
int claim(const std::string& scratch_path, const std::string& final_path, bool* scratch_left) {
  *scratch_left = false;
  if (renameat2(AT_FDCWD, scratch_path.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // No such rename on this file system: a hard link never replaces an entry
  // either. The scratch name is then removed; if that fails it stays as a
  // second name that the next sweep removes.
  if (link(scratch_path.c_str(), final_path.c_str()) != 0) return errno;
  if (unlink(scratch_path.c_str()) != 0) *scratch_left = true;
  return 0;
}

// The step-th number (from 0) of the search for a free number that starts at
// first: first up to kMaxMessageNumber, then kFirstNewMessageNumber upwards.
int number_in_search_order(int first, int step) {
  const int count = kMaxMessageNumber - kFirstNewMessageNumber + 1;
  return kFirstNewMessageNumber + (first - kFirstNewMessageNumber + step) % count;
}

}  // namespace

StoredMessageHeader decode_stored_message_header(
    std::span<const std::uint8_t, kStoredMessageHeaderSize> bytes) {
  StoredMessageHeader header;
  ByteReader reader{bytes};
  reader.fixed_text(header.fromUserName);
  reader.fixed_text(header.toUserName);
  reader.fixed_text(header.subject);
  reader.fixed_text(header.dateTime);
  header.timesRead = reader.u16();
  header.destNode = reader.u16();
  header.origNode = reader.u16();
  header.cost = reader.u16();
  header.origNet = reader.u16();
  header.destNet = reader.u16();
  header.destZone = reader.u16();
  header.origZone = reader.u16();
  header.destPoint = reader.u16();
  header.origPoint = reader.u16();
  header.replyTo = reader.u16();
  header.attribute = reader.u16();
  header.nextReply = reader.u16();
  return header;
}

void encode_stored_message_header(const StoredMessageHeader& header,
                                  std::span<std::uint8_t, kStoredMessageHeaderSize> bytes) {
  ByteWriter writer{bytes};
  writer.put_fixed_text(header.fromUserName);
  writer.put_fixed_text(header.toUserName);
  writer.put_fixed_text(header.subject);
  writer.put_fixed_text(header.dateTime);
  writer.put_u16(header.timesRead);
  writer.put_u16(header.destNode);
  writer.put_u16(header.origNode);
  writer.put_u16(header.cost);
  writer.put_u16(header.origNet);
  writer.put_u16(header.destNet);
  writer.put_u16(header.destZone);
  writer.put_u16(header.origZone);
  writer.put_u16(header.destPoint);
  writer.put_u16(header.origPoint);
  writer.put_u16(header.replyTo);
  writer.put_u16(header.attribute);
  writer.put_u16(header.nextReply);
  assert(!writer.overrun && writer.offset == kStoredMessageHeaderSize);
}

int message_number_of_name(std::string_view name) {
  int number = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    if (number > kMaxMessageNumber) return -1;
  }
  return number;
}

int read_message_folder(const std::string& netmail_dir, MessageFolder* folder, std::string* failure) {
  *folder = MessageFolder{};
  const std::string directory = host_directory(netmail_dir);
  if (directory.empty()) {
    *failure = std::strerror(ENOENT);
    return kErrPathNotFound;
  }
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) {
    const int saved_errno = errno;
    *failure = std::strerror(saved_errno);
    return saved_errno == ENOENT || saved_errno == ENOTDIR ? kErrPathNotFound : kErrAccessDenied;
  }
  int highest = 0;
  bool found_any = false;
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) {
        error = errno;
        *failure = std::strerror(error);
      }
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !dos_wildcard_match("*.MSG", name)) continue;
    struct stat facts;
    if (stat(path_in(directory, name).c_str(), &facts) != 0) {
      // A link to nothing, or a loop of links, names no message.
      if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;
      error = errno;
      *failure = name + ": " + std::strerror(error);
      break;
    }
    if (S_ISDIR(facts.st_mode)) continue;
    const int number = message_number_of_name(name);
    if (number < 0) continue;
    found_any = true;
    if (number > highest) highest = number;
    if (number < 1 || !dos_same_name(name, std::to_string(number) + ".MSG")) continue;
    auto [at, added] = folder->messages.try_emplace(number, FolderMessage{name, S_ISREG(facts.st_mode)});
    if (!added && name < at->second.name) at->second = FolderMessage{name, S_ISREG(facts.st_mode)};
  }
  closedir(listing);
  if (error != 0) {
    folder->messages.clear();
    return kErrAccessDenied;
  }
  folder->next_number = found_any ? highest + 1 : 1;
  return 0;
}

int next_message_number(const std::string& netmail_dir) {
  MessageFolder folder;
  std::string ignored;
  static_cast<void>(read_message_folder(netmail_dir, &folder, &ignored));  // 1 when it cannot be listed
  return folder.next_number;
}

std::string message_file_name(const std::string& netmail_dir, int number) {
  return netmail_dir + std::to_string(number) + ".MSG";
}

std::string new_message_file_name(const std::string& netmail_dir, int number) {
  return netmail_dir + std::to_string(number) + ".msg";
}

void format_message_date(std::span<char, kDateTimeSize> dateTime) {
  static constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
  get_date(&year, &month, &day);
  get_time(&hour, &minute, &second, &hundredths);
  if (month < 1 || month > 12) month = 1;
  char text[64];
  std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", day % 100, kMonthNames[month - 1],
                ((year % 100) + 100) % 100, hour % 100, minute % 100, second % 100);
  set_text_padded(dateTime, text);
}

std::string netmail_kludges(const StoredMessageHeader& header) {
  char line[96];
  std::string kludges;
  std::snprintf(line, sizeof line, "%cINTL %u:%u/%u %u:%u/%u%c", kKludgeStart, unsigned{header.destZone},
                unsigned{header.destNet}, unsigned{header.destNode}, unsigned{header.origZone},
                unsigned{header.origNet}, unsigned{header.origNode}, kLineEnd);
  kludges += line;
  if (header.origPoint != 0) {
    std::snprintf(line, sizeof line, "%cFMPT %u%c", kKludgeStart, unsigned{header.origPoint}, kLineEnd);
    kludges += line;
  }
  if (header.destPoint != 0) {
    std::snprintf(line, sizeof line, "%cTOPT %u%c", kKludgeStart, unsigned{header.destPoint}, kLineEnd);
    kludges += line;
  }
  kludges += kKludgeStart;
  kludges += kOwnPidKludge;
  kludges += kLineEnd;
  return kludges;
}

std::string failure_reason(int error, int saved_errno) {
  return file_error_reason(FileError{{}, FileCall::kNone, error, saved_errno});
}

PendingMessage::~PendingMessage() { message_withdraw(this); }

bool message_name_taken(const std::string& netmail_dir, int number) {
  std::string directory = host_directory(netmail_dir);
  return directory.empty() || taken_state(directory, number) != 0;
}

int message_prepare(const std::string& netmail_dir, const StoredMessageHeader& header, std::string_view text,
                    PendingMessage* message) {
  message_withdraw(message);
  message->error = 0;
  message->failure.clear();
  message->directory = host_directory(netmail_dir);
  if (message->directory.empty()) {
    fail(message, kErrPathNotFound, ENOENT, netmail_dir);
    return message->error;
  }

  std::array<std::uint8_t, kStoredMessageHeaderSize> header_bytes{};
  encode_stored_message_header(header, header_bytes);
  std::string bytes(header_bytes.begin(), header_bytes.end());
  bytes += netmail_kludges(header);
  bytes += text;

  for (int attempt = 0; attempt < kScratchAttempts && message->handle == kInvalidHandle; ++attempt) {
    const std::string path = path_in(message->directory, next_scratch_name());
    errno = 0;
    int handle = kInvalidHandle;
    int result = file_create_new(path.c_str(), &handle);
    if (result != 0) {
      fail(message, result, errno, path);
      return message->error;
    }
    // Locked from here on, a sweep leaves the file alone; one that came
    // before the lock removed the name, so a new name is tried.
    struct stat facts;
    if (file_lock(handle) != 0 || lstat(path.c_str(), &facts) != 0) {
      static_cast<void>(file_close(handle));    // nothing was written
      static_cast<void>(unlink(path.c_str()));  // gone already, or ours to remove
      continue;
    }
    message->handle = handle;
    message->scratch_path = path;
  }
  if (message->handle == kInvalidHandle) {
    fail(message, kErrAccessDenied, EBUSY, message->directory);
    return message->error;
  }

  errno = 0;
  std::size_t written = 0;
  int result = file_write(message->handle, bytes.size(), bytes.data(), &written);
  if (result == 0 && written != bytes.size()) result = kErrNoNumber;
  if (result == 0) result = file_flush(message->handle);
  if (result != 0) {
    int saved_errno = errno;
    std::string path = message->scratch_path;
    message_withdraw(message);
    fail(message, result, saved_errno, path);
    return message->error;
  }
  return 0;
}

std::string message_folder_obstacle(const std::string& netmail_dir) {
  const std::string directory = host_directory(netmail_dir);
  if (directory.empty()) return std::strerror(ENOENT);
  // The effective ids decide, as they do for the writes themselves; access
  // also sees a read-only mount and the immutable attribute.
  if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return std::strerror(errno);
  return "";
}

int message_free_number(const std::string& netmail_dir, int first_number, bool* below_first_number) {
  *below_first_number = false;
  const std::string directory = host_directory(netmail_dir);
  if (directory.empty()) return 0;
  const int first = std::clamp(first_number, kFirstNewMessageNumber, kMaxMessageNumber + 1);
  for (int step = 0; step <= kMaxMessageNumber - kFirstNewMessageNumber; ++step) {
    const int number = number_in_search_order(first, step);
    const int taken = taken_state(directory, number);
    if (taken < 0) return 0;
    if (taken == 0) {
      *below_first_number = number < first;
      return number;
    }
  }
  return 0;
}

int message_place(PendingMessage* message, int first_number) {
  if (message->handle == kInvalidHandle || !message->final_path.empty()) {
    fail(message, kErrInvalidHandle, 0, message->scratch_path);
    return message->error;
  }
  const int first = std::clamp(first_number, kFirstNewMessageNumber, kMaxMessageNumber + 1);
  for (int step = 0; step <= kMaxMessageNumber - kFirstNewMessageNumber; ++step) {
    const int number = number_in_search_order(first, step);
    int taken = taken_state(message->directory, number);
    if (taken < 0) {
      fail(message, kErrAccessDenied, errno, path_in(message->directory, std::to_string(number) + ".msg"));
      return message->error;
    }
    if (taken > 0) continue;
    const std::string final_path = path_in(message->directory, new_message_file_name("", number));
    bool scratch_left = false;
    int claim_errno = claim(message->scratch_path, final_path, &scratch_left);
    if (claim_errno == EEXIST) continue;  // created meanwhile
    if (claim_errno != 0) {
      fail(message, kErrAccessDenied, claim_errno, final_path);
      return message->error;
    }
    message->final_path = final_path;
    message->number = number;
    message->below_first_number = number < first;
    // A second name of the file would make take_back a no-op (a rename
    // between two names of one file does nothing): one more try to remove it.
    if (scratch_left)
      static_cast<void>(unlink(message->scratch_path.c_str()));  // else the next sweep removes it
    // Another program may have created the same name in another case in the
    // moment between the look-up and the claim: then this one is given back.
    if (has_case_twin(message->directory, number, final_path)) {
      if (!take_back(message)) {
        fail(message, kErrAccessDenied, errno, final_path);
        return message->error;
      }
      continue;
    }
    return 0;
  }
  if (message->error == 0) {
    message->error = kErrAccessDenied;
    message->failure = message->directory + ": no free message number, every number from " +
                       std::to_string(kFirstNewMessageNumber) + " to " + std::to_string(kMaxMessageNumber) +
                       " is taken";
  }
  return message->error;
}

void message_finish(PendingMessage* message) {
  if (message->final_path.empty()) {
    message_withdraw(message);
    return;
  }
  static_cast<void>(file_close(message->handle));  // the bytes were flushed before the message was placed
  message->handle = kInvalidHandle;
  message->final_path.clear();
  message->scratch_path.clear();
}

void message_withdraw(PendingMessage* message) {
  if (message->handle == kInvalidHandle) return;
  if (!message->final_path.empty())
    static_cast<void>(take_back(message));  // gone already when the mailer took it
  if (!message->scratch_path.empty()) static_cast<void>(unlink(message->scratch_path.c_str()));  // ours alone
  static_cast<void>(file_close(message->handle));  // the file has no name left
  message->handle = kInvalidHandle;
  message->scratch_path.clear();
  message->final_path.clear();
  message->number = 0;
  message->below_first_number = false;
}

void message_remove_stale_scratch(const std::string& netmail_dir) {
  const std::string directory = host_directory(netmail_dir);
  if (directory.empty()) return;
  DIR* folder = opendir(directory.c_str());
  if (folder == nullptr) return;
  std::vector<std::string> candidates;
  while (dirent* entry = readdir(folder)) {
    if (is_scratch_name(entry->d_name)) candidates.push_back(path_in(directory, entry->d_name));
  }
  closedir(folder);
  for (const std::string& path : candidates) {
    ScopedFile file;  // nothing is written through it
    if (file_open(path.c_str(), kAccessReadWrite, &file.handle) != 0) continue;  // not ours to touch
    // The lock is free only when no writer holds the file: its run has ended.
    if (file_lock(file.handle) == 0)
      static_cast<void>(unlink(path.c_str()));  // a leftover; removed at the next sweep if this fails
  }
}

int write_message(const std::string& netmail_dir, int first_number, const StoredMessageHeader& header,
                  std::span<const std::string> lines, int* number_used, std::string* failure) {
  *number_used = 0;
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += kLineEnd;
  }
  PendingMessage message;
  int result = message_prepare(netmail_dir, header, text, &message);
  if (result == 0) result = message_place(&message, first_number);
  if (result != 0) {
    if (failure != nullptr) *failure = message.failure;
    message_withdraw(&message);
    return result;
  }
  *number_used = message.number;
  message_finish(&message);
  return 0;
}
