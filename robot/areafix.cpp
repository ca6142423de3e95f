#include "robot/areafix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/shown_path.h"
#include "data/config.h"
#include "data/dos_names.h"
#include "data/file_error.h"
#include "data/file_services.h"
#include "data/record_door.h"
#include "data/records_lock.h"
#include "data/text_routines.h"
#include "netmail/message.h"
#include "platform/backend.h"
#include "robot/areafix_commands.h"
#include "robot/areafix_records.h"

int allow_remove = 1;

namespace {

constexpr const char* kBanner = "LMX Areafix, v1.0";
constexpr const char* kRobotName = "AreaFix";
constexpr const char* kReplySubject = "RE: Areafix Request";
constexpr std::string_view kAreafixName = "Areafix";
constexpr std::uint16_t kReplyCost = 25;
constexpr std::size_t kFirstMatrixEntry = 1;
constexpr std::size_t kLastMatrixEntry = 10;
// The scratch file of earlier versions, in the current directory.
constexpr const char* kOldReplyScratchName = "reply";
// Plain attributes, clear screen, cursor home: the light grey on black screen
// the log starts on. No alternate screen, so the lines stay after the run.
constexpr const char* kClearScreen = "\x1b[0m\x1b[2J\x1b[H";
const std::string kIndent10(10, ' ');
// What a dry run shows in place of a password an answer quotes.
constexpr const char* kHiddenPassword = "\"********\"";

// A message "<n>.MSG" (any case) present when the run starts.
struct PresentMessage {
  std::string name;        // the on-disk spelling
  bool is_regular = true;  // false for a FIFO, device or socket
};

// The on-disk spelling of every message "<n>.MSG" (any case) with n from 1 to
// last_number, found in one directory search. Looking each number up on its
// own would search the directory once per number.
std::map<int, PresentMessage> present_messages(const std::string& netmail_dir, int last_number) {
  std::map<int, PresentMessage> present;
  std::string pattern = netmail_dir + "*.MSG";
  SearchRecord record;
  constexpr int kFileMask = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
  for (int result = find_first(pattern.c_str(), kFileMask, &record); result == 0;
       result = find_next(&record)) {
    int number = message_number_of_name(record.full_name);
    if (number < 1 || number > last_number) continue;
    if (!dos_same_name(record.full_name, std::to_string(number) + ".MSG")) continue;
    // Of two spellings, the first in name order.
    present.emplace(number, PresentMessage{record.full_name, (record.attributes & kAttrSystem) == 0});
  }
  return present;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first seven characters of toUserName are "Areafix" in any case, so
// AREAFIX and AreaFixer qualify while "Area fix" does not.
bool to_areafix(const StoredMessageHeader& header) {
  std::string to = field_text(header.toUserName);
  if (to.size() < kAreafixName.size()) return false;
  for (std::size_t i = 0; i < kAreafixName.size(); ++i) {
    if (upper(to[i]) != upper(kAreafixName[i])) return false;
  }
  return true;
}

// Matrix entries 1 to 10; the point is not compared, entry 0 not consulted.
bool addressed_to_us(const StoredMessageHeader& header, const LarkmeshConfig& config) {
  for (std::size_t entry = kFirstMatrixEntry; entry <= kLastMatrixEntry; ++entry) {
    if (header.destZone == config.matrix_zone[entry] && header.destNet == config.matrix_net[entry] &&
        header.destNode == config.matrix_node[entry]) {
      return true;
    }
  }
  return false;
}

// The subject carries the stored password (compared as a whole, letters A-Z
// without regard to case), or the password and switches; an empty stored
// password accepts any subject. *switches gets the switches to carry out.
bool password_accepted(const SystemRecord& requester, const std::string& subject, std::string* switches) {
  std::string password = field_text(requester.areafix_password);
  RequestSubject parsed = parse_request_subject(subject);
  switches->clear();
  if (password.empty()) {
    *switches = parsed.switches;
    return true;
  }
  if (same_text_nocase(password.c_str(), subject.c_str()) == 1) return true;
  if (parsed.switches.empty() || same_text_nocase(password.c_str(), parsed.password.c_str()) != 1)
    return false;
  *switches = parsed.switches;
  return true;
}

StoredMessageHeader build_reply_header(const StoredMessageHeader& request, const LarkmeshConfig& config) {
  StoredMessageHeader reply;
  set_text_padded(reply.fromUserName, kRobotName);
  set_text_padded(reply.toUserName, field_text(request.fromUserName));
  set_text_padded(reply.subject, kReplySubject);
  format_message_date(reply.dateTime);
  reply.destZone = request.origZone;
  reply.destNet = request.origNet;
  reply.destNode = request.origNode;
  reply.destPoint = request.origPoint;
  reply.origZone = request.destZone;
  reply.origNet = request.destNet;
  reply.origNode = request.destNode;
  reply.origPoint = request.destPoint;
  reply.cost = kReplyCost;
  reply.replyTo = config.send_direct != 0 ? 1 : 0;
  reply.attribute = kWrittenMessageAttributes;
  return reply;
}

std::string address_text(std::uint16_t zone, std::uint16_t net, std::uint16_t node) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
}

std::array<std::uint8_t, kSystemRecordSize> encoded(const SystemRecord& record) {
  std::array<std::uint8_t, kSystemRecordSize> bytes{};
  encode_system_record(record, bytes);
  return bytes;
}

enum class Outcome { kNotRequest, kAnswered, kRefused, kKept };

struct Run {
  std::FILE* console = nullptr;  // where the current lines go: out, or a quiet run's buffer
  std::FILE* out = nullptr;      // standard output, or the console the caller gave
  bool quiet = false;
  std::FILE* diagnostics = nullptr;
  const LarkmeshConfig* config = nullptr;
  bool dry_run = false;
  std::string netmail_dir;
  int reply_number = 0;
  AreafixLog log;
  int answered = 0;
  int refused = 0;
  int kept = 0;
  int troubled = 0;  // answered, but a step after the record write failed
};

void diagnose(const Run& run, const std::string& text) {
  std::fprintf(run.diagnostics, "lmx: %s\n", text.c_str());
  std::fflush(run.diagnostics);
}

void log_line(Run& run, char severity, const std::string& text) {
  std::string failure;
  if (!areafix_log_line(&run.log, severity, text, &failure)) {
    diagnose(run, failure);  // said once: the log is closed now
  }
}

// One message being handled: where it is, and its name and sender as the log
// shows them.
struct Handled {
  std::string path;  // netmail_dir and the on-disk name
  std::string name;  // as the log shows it: the on-disk name
  std::string sender;
};

// The request stays for the next run: said on the console, in the log and,
// as every reason is a file that could not be read or written, on standard
// error.
Outcome keep(Run& run, const Handled& message, const std::string& reason) {
  std::fprintf(run.console, "%sRequest Kept, %s\n", kIndent10.c_str(), console_safe(reason).c_str());
  diagnose(run, console_safe(reason));
  log_line(run, '!',
           (message.sender.empty() ? "" : message.sender + " ") + message.name +
               ": kept: " + console_safe(reason));
  ++run.kept;
  return Outcome::kKept;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += "; ";
    text += item;
  }
  return text;
}

// ---- Dry run ----

void dry_line(const Run& run, const std::string& text) {
  std::fprintf(run.console, "%sDry Run: %s\n", kIndent10.c_str(), text.c_str());
}

// The reply's text as the console shows it: one line per carriage return,
// control bytes as "?", quoted passwords hidden.
void show_reply(const Run& run, const AreafixRequest& work) {
  std::string text = work.reply;
  for (const std::string& secret : work.secrets) {
    const std::string quoted = "\"" + secret + "\"";
    for (std::size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at + 1)) {
      text.replace(at, quoted.size(), kHiddenPassword);
    }
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    std::fprintf(run.console, "%s> %s\n", kIndent10.c_str(),
                 console_safe(text.substr(start, end - start)).c_str());
    start = end + 1;
  }
}

// The record changes between two states of a system's record, in words.
std::string record_changes(const SystemRecord& before, const SystemRecord& after) {
  std::map<int, std::string> tags;
  std::string ignored;
  scan_record_file(
      kAreaFileName, kAreaRecordSize,
      [&](std::size_t, std::span<const std::uint8_t> bytes) {
        AreaRecord area = decode_area_record(bytes.first<kAreaRecordSize>());
        tags.try_emplace(area.area_number, field_text(area.echo_tag));
        return true;
      },
      &ignored);
  std::vector<std::string> changes;
  for (int area = 0; area < static_cast<int>(kAreaFlagCount); ++area) {
    if (receives_area(before, area) == receives_area(after, area)) continue;
    auto tag = tags.find(area);
    changes.push_back("area " + std::to_string(area) +
                      (tag != tags.end() ? " " + console_safe(tag->second) : "") +
                      (receives_area(after, area) ? " linked" : " unlinked"));
  }
  if (before.archive_code != after.archive_code) {
    changes.push_back(std::string("archive ") + archive_name(before.archive_code) + " to " +
                      archive_name(after.archive_code));
  }
  if (field_text(before.areafix_password) != field_text(after.areafix_password)) {
    changes.push_back("password changed");
  }
  return joined(changes);
}

void dry_deliver(Run& run, const Handled& message, const SystemRecord& original, const AreafixRequest& work) {
  int number = run.reply_number < kFirstNewMessageNumber ? kFirstNewMessageNumber : run.reply_number;
  while (number < kMaxMessageNumber && message_name_taken(run.netmail_dir, number)) ++number;
  run.reply_number = number + 1;
  dry_line(run, "Reply " + new_message_file_name(run.netmail_dir, number) + ", " +
                    std::to_string(work.reply.size()) + " Bytes Of Answers");
  show_reply(run, work);
  if (encoded(original) != encoded(work.requester)) {
    dry_line(run, std::string(kSystemsFileName) + " " +
                      address_text(original.zone, original.net, original.node) + ": " +
                      record_changes(original, work.requester));
    records_overlay_put(work.requester);
  }
  dry_line(run, message.path + " Would Be Deleted");
}

// ---- The steps of one request ----

// Deletes the request; false with *reason set when it stays.
bool delete_request(const Handled& message, std::string* reason) {
  errno = 0;
  int result = file_delete(message.path.c_str());
  if (result == 0) return true;
  *reason = shown_path(message.path) + ": cannot be deleted: " + failure_reason(result, errno);
  return false;
}

// The request was answered but a step after its record write failed and the
// record could not be put back: the reply went out so that the downlink is
// told what now stands, and the operator is told too (console, standard
// error, log; the run ends with kAreafixExitKept).
void answered_with_trouble(Run& run, const Handled& message, const std::string& reason) {
  std::fprintf(run.console, "%sRequest Answered, %s\n", kIndent10.c_str(), console_safe(reason).c_str());
  diagnose(run, console_safe(reason));
  log_line(run, '!', message.sender + " " + message.name + ": answered, but " + console_safe(reason));
  ++run.troubled;
}

// The answered request's reply, record and deletion, in the order that keeps
// it whole (see areafix.h). The request and the record always agree: when a
// step after the record write fails, the old record is written back and the
// request kept; when that fails too, the reply is sent.
Outcome deliver(Run& run, const Handled& message, const SystemRecord& original, const AreafixRequest& work) {
  const bool record_changed = encoded(original) != encoded(work.requester);
  if (record_changed) {
    // A systems.dat that cannot be written is found before any reply exists.
    ScopedFile probe;
    static_cast<void>(file_take_errno());
    int result = file_open(kSystemsFileName, kAccessReadWrite, &probe.handle);
    if (result != 0)
      return keep(run, message, file_error_text(file_error_of(kSystemsFileName, FileCall::kOpen, result)));
  }
  PendingMessage reply;
  if (message_prepare(run.netmail_dir, work.reply_header, work.reply, &reply) != 0 ||
      message_place(&reply, run.reply_number) != 0) {
    return keep(run, message, reply.failure);
  }
  if (record_changed) {
    const RequesterSave saved = save_requester(original, work.requester);
    if (!saved.saved && !saved.may_stand) {
      message_withdraw(&reply);
      return keep(run, message, saved.failure);
    }
    if (!saved.saved) {
      // The new record may stand and the old one could not be put back.
      run.reply_number = reply.number + 1;
      message_finish(&reply);
      std::string reason =
          saved.failure + "; the old record could not be written back, so the reply was sent";
      std::string not_deleted;
      if (!delete_request(message, &not_deleted)) reason += "; " + not_deleted;
      answered_with_trouble(run, message, reason);
      return Outcome::kAnswered;
    }
  }
  std::string reason;
  if (!delete_request(message, &reason)) {
    if (record_changed) {
      const RequesterSave taken_back = save_requester(work.requester, original);
      if (!taken_back.saved) {
        run.reply_number = reply.number + 1;
        message_finish(&reply);
        answered_with_trouble(run, message,
                              reason + "; " + taken_back.failure +
                                  "; the new record stands, so the reply was sent and the request kept");
        return Outcome::kAnswered;
      }
    }
    message_withdraw(&reply);
    return keep(run, message, reason);
  }
  run.reply_number = reply.number + 1;
  message_finish(&reply);
  return Outcome::kAnswered;
}

Outcome handle_message(Run& run, const std::string& name, const PresentMessage& present) {
  Handled message;
  message.path = run.netmail_dir + name;
  message.name = name;
  if (!present.is_regular) return Outcome::kNotRequest;  // a FIFO or device named like a message
  ScopedFile file;
  errno = 0;
  int result = file_open(message.path.c_str(), kAccessRead, &file.handle);
  if (result == kErrFileNotFound) return Outcome::kNotRequest;  // the mailer took it meanwhile
  if (result != 0) {
    // Perhaps a request: it stays, and the operator is told.
    std::string reason = shown_path(message.path) + ": " + failure_reason(result, errno);
    diagnose(run, reason);
    log_line(run, '!', message.name + ": kept: " + reason);
    ++run.kept;
    return Outcome::kKept;
  }
  std::array<std::uint8_t, kStoredMessageHeaderSize> header_bytes{};
  std::size_t count_read = 0;
  if (file_read(file.handle, header_bytes.size(), header_bytes.data(), &count_read) != 0 ||
      count_read != header_bytes.size()) {
    return Outcome::kNotRequest;  // shorter than a header: not a request, so not ours to delete
  }
  StoredMessageHeader request = decode_stored_message_header(header_bytes);
  if (!to_areafix(request)) return Outcome::kNotRequest;
  KludgeAddress kludges;
  if (!read_request_kludges(file.handle, &kludges)) {
    diagnose(run, shown_path(message.path) + ": cannot be read");
    log_line(run, '!', message.name + ": kept: cannot be read");
    ++run.kept;
    return Outcome::kKept;
  }
  apply_kludge_address(kludges, &request);
  if (!addressed_to_us(request, *run.config)) return Outcome::kNotRequest;

  std::fprintf(run.console, "          Areafix Request From %u:%u/%u.%u\n", unsigned{request.origZone},
               unsigned{request.origNet}, unsigned{request.origNode}, unsigned{request.origPoint});
  message.sender = address_text(request.origZone, request.origNet, request.origNode) + "." +
                   std::to_string(request.origPoint);

  AreafixRequest work;
  std::string failure;
  bool found = find_requester(request.origZone, request.origNet, request.origNode, &work.requester, &failure);
  if (!failure.empty()) return keep(run, message, failure);
  std::string switches;
  if (!found || !password_accepted(work.requester, field_text(request.subject), &switches)) {
    std::fputs("          Password Failure\n", run.console);
    if (run.dry_run) {
      dry_line(run, message.path + " Would Be Deleted");
    } else {
      static_cast<void>(file.close());  // nothing was written through it
      std::string reason;
      if (!delete_request(message, &reason)) return keep(run, message, reason);
    }
    log_line(run, '?', message.sender + " " + message.name + ": password failure");
    ++run.refused;
    return Outcome::kRefused;
  }

  const SystemRecord original = work.requester;
  work.reply_header = build_reply_header(request, *run.config);
  work.name = shown_path(message.path);
  work.console = run.console;
  work.allow_remove = allow_remove != 0;
  std::uint32_t position = 0;
  if (file_seek(file.handle, kSeekStart, static_cast<std::int32_t>(kStoredMessageHeaderSize), &position) !=
      0) {
    return keep(run, message, shown_path(message.path) + ": cannot be read");
  }
  process_request_body(file.handle, work);
  execute_subject_switches(switches, work);
  static_cast<void>(file.close());  // nothing was written through it
  if (!work.failure.empty()) return keep(run, message, work.failure);

  Outcome outcome = Outcome::kAnswered;
  if (run.dry_run) {
    if (work.reply.empty()) {
      dry_line(run, message.path + " Would Be Deleted");
    } else {
      dry_deliver(run, message, original, work);
    }
  } else if (work.reply.empty()) {
    // No line answered: nothing to send and nothing changed.
    std::string reason;
    if (!delete_request(message, &reason)) return keep(run, message, reason);
  } else {
    outcome = deliver(run, message, original, work);
    if (outcome == Outcome::kKept) return outcome;
  }
  log_line(run, '+',
           message.sender + " " + message.name + ": " +
               (work.log.empty() ? std::string("nothing to answer") : joined(work.log)));
  ++run.answered;
  return outcome;
}

// 0 when Larkmesh.cfg can be opened; else the error, with *reason set.
int open_config_problem(std::string* reason) {
  ScopedFile probe;  // only probed: closed on return
  errno = 0;
  int result = file_open(kConfigFileName, kAccessRead, &probe.handle);
  int saved_errno = errno;
  if (result == 0) return 0;
  struct stat facts;
  if (saved_errno == 0 && stat(dos_resolve(kConfigFileName).c_str(), &facts) == 0 && S_ISDIR(facts.st_mode)) {
    saved_errno = EISDIR;  // the file services refuse a directory without asking the system
  }
  *reason = shown_path(kConfigFileName) + ": " + failure_reason(result, saved_errno);
  return result;
}

// True when the netmail folder exists as a directory; else *reason says why.
bool netmail_folder_usable(const std::string& netmail_dir, std::string* reason) {
  std::string directory, last;
  dos_split(netmail_dir + "x", &directory, &last);
  std::string host = directory.empty() ? "." : dos_resolve(directory);
  int error = 0;
  struct stat facts;
  if (host.empty()) {
    error = ENOENT;
  } else if (stat(host.c_str(), &facts) != 0) {
    error = errno;
  } else if (!S_ISDIR(facts.st_mode)) {
    error = ENOTDIR;
  }
  if (error == 0) return true;
  *reason = "netmail folder " + shown_path(netmail_dir) + ": " + std::strerror(error);
  return false;
}

void sync_folder(const std::string& netmail_dir) {
  std::string directory, last;
  dos_split(netmail_dir + "x", &directory, &last);
  std::string host = directory.empty() ? "." : dos_resolve(directory);
  int descriptor = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  static_cast<void>(fsync(descriptor));  // best effort: every reply was flushed before it was named
  close(descriptor);
}

// Opens the log unless the run is a dry run or was given none; a log that
// cannot be opened is said on standard error and the run goes on.
void open_log(Run& run, const AreafixOptions& options) {
  if (run.dry_run || options.log_file.empty()) return;
  std::string failure;
  if (!areafix_log_open(&run.log, options.log_file, &failure)) diagnose(run, failure);
}

// The console lines of one message. A quiet run collects them in memory and
// shows them only for a request answered or kept, so that a run from cron
// prints nothing when nothing was asked; otherwise they go out as written.
class MessageLines {
 public:
  explicit MessageLines(Run& run) : run_(run) {
    if (run.quiet) buffer_ = open_memstream(&text_, &size_);
    if (buffer_ != nullptr) run.console = buffer_;  // without memory the lines go out as written
  }
  ~MessageLines() {
    if (buffer_ == nullptr) return;
    static_cast<void>(std::fclose(buffer_));  // a memory stream: closing only sets text_ and size_
    if (is_shown_ && text_ != nullptr) static_cast<void>(std::fwrite(text_, 1, size_, run_.out));
    std::free(text_);
    run_.console = run_.out;
  }
  MessageLines(const MessageLines&) = delete;
  MessageLines& operator=(const MessageLines&) = delete;
  void show_when(Outcome outcome) { is_shown_ = outcome == Outcome::kAnswered || outcome == Outcome::kKept; }

 private:
  Run& run_;
  std::FILE* buffer_ = nullptr;
  char* text_ = nullptr;
  std::size_t size_ = 0;
  bool is_shown_ = false;
};

// Releases the lock on every way out of a run.
struct HeldLock {
  bool held = false;
  ~HeldLock() {
    if (held) records_lock_release();
  }
};

}  // namespace

int run_areafix_on(std::FILE* console, bool console_is_terminal, const AreafixOptions& options) {
  Run run;
  run.console = console;
  run.out = console;
  run.quiet = options.quiet;
  run.diagnostics = options.diagnostics != nullptr ? options.diagnostics : stderr;
  run.dry_run = options.dry_run;

  std::string reason;
  int config_error = open_config_problem(&reason);
  if (config_error == kErrFileNotFound) {
    // Without a configuration there is no installation here: nothing is
    // printed on the console and nothing is created.
    diagnose(run, reason);
    return kAreafixExitDone;
  }
  if (config_error != 0) {
    // Like the other runs that do not start, this one leaves its line in the log.
    diagnose(run, reason);
    open_log(run, options);
    log_line(run, '!', reason + ": nothing done");
    areafix_log_close(&run.log);
    return kAreafixExitKept;
  }

  HeldLock lock;
  int lock_error = 0;
  LockOutcome outcome =
      records_lock_take(kRecordsLockWaitSeconds,
                        options.sleep_ms != nullptr ? options.sleep_ms : platform_sleep_ms, &lock_error);
  lock.held = outcome == LockOutcome::kHeld;
  open_log(run, options);
  if (outcome == LockOutcome::kBusy) {
    std::fprintf(console, "%sAreafix Busy, Another Run Held %s For %d Seconds: Nothing Done\n",
                 kIndent10.c_str(), kRecordsLockName, kRecordsLockWaitSeconds);
    std::fflush(console);
    log_line(run, '!', std::string("another run held ") + kRecordsLockName + ": nothing done");
    areafix_log_close(&run.log);
    return kAreafixExitBusy;
  }
  if (outcome == LockOutcome::kUnavailable && !run.dry_run) {
    // Without the lock a second run could answer the same requests.
    diagnose(run, shown_path(kRecordsLockName) + ": " + failure_reason(lock_error, errno));
    log_line(run, '!', std::string(kRecordsLockName) + " cannot be used: nothing done");
    areafix_log_close(&run.log);
    return kAreafixExitKept;
  }

  door_new_run();
  door_set_sleep(options.sleep_ms != nullptr ? options.sleep_ms : platform_sleep_ms);
  load_config();
  run.config = &larkmesh_config();
  run.netmail_dir = field_text(run.config->netmail_dir);
  records_overlay_clear();

  if (!run.quiet) {
    if (console_is_terminal) std::fputs(kClearScreen, console);
    std::fprintf(console, "%s\n\n", kBanner);
  }

  if (!netmail_folder_usable(run.netmail_dir, &reason)) {
    diagnose(run, reason);
    log_line(run, '!', reason + ": nothing done");
    areafix_log_close(&run.log);
    std::fflush(console);
    return kAreafixExitKept;
  }
  if (!run.dry_run) {
    // A "reply" left by an earlier version holds another system's answers
    // (perhaps its new password): it is never sent and not kept.
    static_cast<void>(file_delete(kOldReplyScratchName));  // usually there is none
    message_remove_stale_scratch(run.netmail_dir);
  }

  int first_free = next_message_number(run.netmail_dir);
  int last_number = first_free - 1;
  run.reply_number = first_free;  // message_place keeps new messages off number 1

  std::map<int, PresentMessage> present = present_messages(run.netmail_dir, last_number);
  for (int number = 1; number <= last_number; ++number) {
    MessageLines lines(run);
    std::fprintf(run.console, "     %s\n", message_file_name(run.netmail_dir, number).c_str());
    auto found = present.find(number);
    if (found == present.end()) continue;
    // The journal names the robot and the request behind each change.
    door_set_actor("robot", std::to_string(number));
    lines.show_when(handle_message(run, found->second.name, found->second));
  }
  std::fflush(console);
  if (!run.dry_run) sync_folder(run.netmail_dir);
  log_line(run, '+',
           "run done: " + std::to_string(run.answered) + " answered, " + std::to_string(run.refused) +
               " refused, " + std::to_string(run.kept) + " kept");
  areafix_log_close(&run.log);
  records_overlay_clear();
  return run.kept > 0 || run.troubled > 0 ? kAreafixExitKept : kAreafixExitDone;
}

int run_areafix(const AreafixOptions& options) {
  // The console may be a pipe whose reader has gone (a scheduler's logger that
  // died): a line that cannot be written must not end the run half way, so a
  // broken pipe only fails the write.
  static_cast<void>(signal(SIGPIPE, SIG_IGN));
  return run_areafix_on(stdout, isatty(STDOUT_FILENO) == 1, options);
}
