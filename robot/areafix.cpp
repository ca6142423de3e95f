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
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/shown_path.h"
#include "base/thread_sleep.h"
#include "data/config.h"
#include "data/dos_names.h"
#include "data/file_error.h"
#include "data/file_services.h"
#include "data/record_door.h"
#include "data/records_lock.h"
#include "data/text_routines.h"
#include "netmail/message.h"
#include "robot/areafix_commands.h"
#include "robot/areafix_pause.h"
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

// Its own reply, come back (a loop through a misnamed system, or a tosser
// that returns it): from one of this system's addresses, with the reply's
// subject and this system's PID kludge. Such a message is never a request.
bool own_reply(const StoredMessageHeader& message, const RequestTextScan& scan,
               const LarkmeshConfig& config) {
  if (!scan.has_own_pid || field_text(message.subject) != kReplySubject) return false;
  for (std::size_t entry = 0; entry <= kLastMatrixEntry; ++entry) {
    if (message.origZone == config.matrix_zone[entry] && message.origNet == config.matrix_net[entry] &&
        message.origNode == config.matrix_node[entry]) {
      return true;
    }
  }
  return false;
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
  // Systems with a request kept in this run: their later requests are kept
  // too, so that the next run carries them out in their order.
  std::set<SystemAddress> kept_systems;
  // Numbers of the replies this run wrote (below the highest request when
  // the top number is taken): never read as requests.
  std::set<int> written_numbers;
  bool told_top_taken = false;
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
  bool has_sender = false;  // the sender's address is known
  SystemAddress address;
};

// The request stays for the next run: said on the console, in the log and
// on standard error (the reason is a file that could not be read or written,
// or an earlier kept request of the same system). Later requests of its
// sender in this run stay too. A dry run says the same of what it would keep.
Outcome keep(Run& run, const Handled& message, const std::string& reason) {
  const std::string said = console_safe(reason);
  if (run.dry_run) {
    std::fprintf(run.console, "%sDry Run: %s Would Be Kept, %s\n", kIndent10.c_str(), message.path.c_str(),
                 said.c_str());
    diagnose(run, shown_path(message.path) + ": would be kept: " + said);
  } else {
    std::fprintf(run.console, "%sRequest Kept, %s\n", kIndent10.c_str(), said.c_str());
    diagnose(run, shown_path(message.path) + ": kept: " + said);
  }
  log_line(run, '!', (message.sender.empty() ? "" : message.sender + " ") + message.name + ": kept: " + said);
  if (message.has_sender) run.kept_systems.insert(message.address);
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

// ---- What the answered request changes ----

// The files an answered request changes, worked out from what its commands
// left in memory. While a system is paused its record in systems.dat holds no
// area flag and the pause file holds the flags the commands acted on; a
// resume puts those back into the record.
struct Delivery {
  SystemRecord record;  // what systems.dat gets
  bool record_changed = false;
  std::optional<PauseRecord> pause;  // the system's pause record after the request
  bool pause_changed = false;
};

Delivery plan_delivery(const SystemRecord& original, const std::optional<PauseRecord>& pause_before,
                       const AreafixRequest& work) {
  Delivery plan;
  plan.record = work.requester;
  const SystemAddress address{work.requester.zone, work.requester.net, work.requester.node};
  if (work.paused) {
    plan.pause = PauseRecord{address, work.requester.area_flags};
    plan.record.area_flags.fill(0);
  }
  plan.record_changed = encoded(original) != encoded(plan.record);
  plan.pause_changed = pause_before.has_value() != plan.pause.has_value() ||
                       (plan.pause && plan.pause->area_flags != pause_before->area_flags);
  return plan;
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

// What would keep a real run from carrying out the request, seen without
// changing anything: the same checks the real run makes before its first
// write, and a free number for the reply. "" when nothing is seen.
std::string dry_obstacle(const Run& run, bool has_reply, const Delivery* plan) {
  // The request's deletion needs the folder writable, whatever else happens.
  if (std::string reason = message_folder_obstacle(run.netmail_dir); !reason.empty())
    return shown_path(run.netmail_dir) + ": " + reason;
  if (has_reply) {
    bool below = false;
    if (message_free_number(run.netmail_dir, run.reply_number, &below) == 0)
      return shown_path(run.netmail_dir) + ": no free message number";
  }
  if (plan != nullptr && plan->record_changed) {
    ScopedFile probe;  // opened only to see that it may be written, as the real run does
    errno = 0;
    int result = file_open(kSystemsFileName, kAccessReadWrite, &probe.handle);
    if (result != 0) return shown_path(kSystemsFileName) + ": " + failure_reason(result, errno);
  }
  if (plan != nullptr && plan->pause_changed) return pause_file_obstacle();
  return "";
}

// The dry run's end of a request: what the real run would write, or why it
// would keep the request.
Outcome dry_deliver(Run& run, const Handled& message, const SystemRecord& original,
                    const AreafixRequest& work, const Delivery& plan) {
  const bool has_reply = !work.reply.empty();
  std::string reason = dry_obstacle(run, has_reply, has_reply ? &plan : nullptr);
  if (!reason.empty()) return keep(run, message, reason);
  if (has_reply) {
    bool below = false;
    int number = message_free_number(run.netmail_dir, run.reply_number, &below);
    run.reply_number = number + 1;
    dry_line(run, "Reply " + new_message_file_name(run.netmail_dir, number) + ", " +
                      std::to_string(work.reply.size()) + " Bytes Of Answers");
    show_reply(run, work);
    const std::string address = address_text(original.zone, original.net, original.node);
    if (plan.record_changed) {
      dry_line(run,
               std::string(kSystemsFileName) + " " + address + ": " + record_changes(original, plan.record));
      records_overlay_put(plan.record);
    }
    if (plan.pause_changed) {
      dry_line(run, std::string(kPauseFileName) + " " + address + ": " +
                        (!plan.pause            ? "resumed"
                         : work.paused_at_start ? "kept areas changed"
                                                : "paused"));
      pause_overlay_put(
          plan.pause ? plan.pause->address : SystemAddress{original.zone, original.net, original.node},
          plan.pause);
    }
  }
  dry_line(run, message.path + " Would Be Deleted");
  return Outcome::kAnswered;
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

// One write of an answered request and the write that takes it back.
struct Step {
  std::function<bool(std::string* failure)> make;
  std::function<bool(std::string* failure)> take_back;
};

// The answered request's reply, record, pause file and deletion, in the order
// that keeps it whole (see areafix.h): the record and the pause file are one
// change through the door, the file that gains the system's flags written
// first, so a kill between the two never leaves the flags in neither file
// and the journal holds the pause or resume as one change. The request
// and the record always agree: when a step after the record write fails, the
// old record is written back and the request kept; when the old record cannot
// be written back, the new one stands and the reply is sent, saying so.
Outcome deliver(Run& run, const Handled& message, const SystemRecord& original,
                const std::optional<PauseRecord>& pause_before, const AreafixRequest& work,
                const Delivery& plan) {
  if (plan.record_changed) {
    // A systems.dat that cannot be written is found before any reply exists.
    ScopedFile probe;
    static_cast<void>(file_take_errno());
    int result = file_open(kSystemsFileName, kAccessReadWrite, &probe.handle);
    if (result != 0)
      return keep(run, message, file_error_text(file_error_of(kSystemsFileName, FileCall::kOpen, result)));
  }
  if (plan.pause_changed) {
    if (std::string obstacle = pause_file_obstacle(); !obstacle.empty()) return keep(run, message, obstacle);
  }
  PendingMessage reply;
  if (message_prepare(run.netmail_dir, work.reply_header, work.reply, &reply) != 0 ||
      message_place(&reply, run.reply_number) != 0) {
    return keep(run, message, reply.failure);
  }

  // Set when the new record may stand and could not be taken back.
  bool record_stands = false;
  std::string stands_because;
  std::vector<Step> steps;
  // The record and the pause file change together, as one change.
  auto save_forward = [&] {
    return plan.pause_changed ? save_requester_with_pause(original, plan.record, pause_before, plan.pause)
                              : save_requester(original, plan.record);
  };
  auto save_back = [&] {
    return plan.pause_changed ? save_requester_with_pause(plan.record, original, plan.pause, pause_before)
                              : save_requester(plan.record, original);
  };
  if (plan.record_changed || plan.pause_changed) {
    steps.push_back({[&](std::string* failure) {
                       const RequesterSave saved = save_forward();
                       if (saved.saved) return true;
                       if (!saved.may_stand) {
                         *failure = saved.failure;
                         return false;
                       }
                       record_stands = true;  // answered as it stands
                       stands_because = saved.failure +
                                        "; the old record could not be written back, so the reply was sent";
                       return true;
                     },
                     [&](std::string* failure) {
                       const RequesterSave back = save_back();
                       if (back.saved) return true;
                       *failure = back.failure;
                       record_stands = true;
                       return false;
                     }});
  }
  steps.push_back({[&](std::string* failure) { return delete_request(message, failure); }, nullptr});

  auto finish_reply = [&] {
    run.reply_number = reply.number + 1;
    run.written_numbers.insert(reply.number);
    if (reply.below_first_number && !run.told_top_taken) {
      run.told_top_taken = true;
      std::fprintf(run.console, "%sReply Numbered %d: The Numbers Above Are Taken Up To %d\n",
                   kIndent10.c_str(), reply.number, kMaxMessageNumber);
      log_line(run, '!',
               "netmail numbers up to " + std::to_string(kMaxMessageNumber) + " are taken: reply " +
                   std::to_string(reply.number) + ".msg numbered below them; renumber the netmail folder");
    }
    message_finish(&reply);
  };
  for (std::size_t done = 0; done < steps.size(); ++done) {
    std::string reason;
    if (steps[done].make(&reason)) continue;
    while (done-- > 0) {
      std::string undo_failure;
      if (!steps[done].take_back(&undo_failure)) reason += "; " + undo_failure;
    }
    if (record_stands) {
      // The request stays (it could not be deleted), but the new record
      // stands: the downlink is told what now stands.
      finish_reply();
      answered_with_trouble(run, message,
                            reason + "; the new record stands, so the reply was sent and the request kept");
      return Outcome::kAnswered;
    }
    message_withdraw(&reply);
    return keep(run, message, reason);
  }
  finish_reply();
  if (record_stands) answered_with_trouble(run, message, stands_because);
  return Outcome::kAnswered;
}

Outcome handle_message(Run& run, const FolderMessage& present) {
  Handled message;
  message.path = run.netmail_dir + present.name;
  message.name = present.name;
  if (!present.is_regular) return Outcome::kNotRequest;  // a FIFO or device named like a message
  ScopedFile file;
  errno = 0;
  int result = file_open(message.path.c_str(), kAccessRead, &file.handle);
  if (result == kErrFileNotFound) return Outcome::kNotRequest;  // the mailer took it meanwhile
  // Perhaps a request: what cannot be read stays, and the operator is told.
  if (result != 0) return keep(run, message, shown_path(message.path) + ": " + failure_reason(result, errno));
  std::array<std::uint8_t, kStoredMessageHeaderSize> header_bytes{};
  std::size_t count_read = 0;
  errno = 0;
  result = file_read(file.handle, header_bytes.size(), header_bytes.data(), &count_read);
  if (result != 0) return keep(run, message, shown_path(message.path) + ": " + failure_reason(result, errno));
  if (count_read != header_bytes.size()) {
    return Outcome::kNotRequest;  // shorter than a header: not a request, so not ours to delete
  }
  StoredMessageHeader request = decode_stored_message_header(header_bytes);
  if (!to_areafix(request)) return Outcome::kNotRequest;
  RequestTextScan scan;
  result = scan_request_text(file.handle, &scan);
  if (result != 0) return keep(run, message, shown_path(message.path) + ": " + failure_reason(result, errno));
  apply_kludge_address(scan.address, &request);
  if (own_reply(request, scan, *run.config)) return Outcome::kNotRequest;
  if (!addressed_to_us(request, *run.config)) return Outcome::kNotRequest;

  std::fprintf(run.console, "          Areafix Request From %u:%u/%u.%u\n", unsigned{request.origZone},
               unsigned{request.origNet}, unsigned{request.origNode}, unsigned{request.origPoint});
  message.sender = address_text(request.origZone, request.origNet, request.origNode) + "." +
                   std::to_string(request.origPoint);
  message.address = SystemAddress{request.origZone, request.origNet, request.origNode};
  message.has_sender = true;
  if (run.kept_systems.count(message.address) != 0) {
    return keep(run, message,
                "an earlier request of " + address_text(request.origZone, request.origNet, request.origNode) +
                    " was kept in this run");
  }

  AreafixRequest work;
  std::string failure;
  bool found = find_requester(request.origZone, request.origNet, request.origNode, &work.requester, &failure);
  if (!failure.empty()) return keep(run, message, failure);
  std::string switches;
  if (!found || !password_accepted(work.requester, field_text(request.subject), &switches)) {
    std::fputs("          Password Failure\n", run.console);
    if (run.dry_run) {
      if (std::string reason = dry_obstacle(run, false, nullptr); !reason.empty())
        return keep(run, message, reason);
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
  std::optional<PauseRecord> pause_before;
  PauseRecord paused;
  if (pause_find(message.address, &paused, &failure)) {
    pause_before = paused;
    // The commands act on the flags kept in the pause file, and on any the
    // record holds: a link made while paused, or the flags of a pause cut
    // short between its two writes. They all stay in the pause file.
    work.paused_at_start = work.paused = true;
    for (std::size_t area = 0; area < kAreaFlagCount; ++area) {
      if (paused.area_flags[area] == 0) paused.area_flags[area] = work.requester.area_flags[area];
    }
    work.requester.area_flags = paused.area_flags;
  } else if (!failure.empty()) {
    return keep(run, message, failure);
  }
  work.reply_header = build_reply_header(request, *run.config);
  work.name = shown_path(message.path);
  work.console = run.console;
  work.allow_remove = allow_remove != 0;
  std::uint32_t position = 0;
  if (file_seek(file.handle, kSeekStart, static_cast<std::int32_t>(kStoredMessageHeaderSize), &position) !=
      0) {
    return keep(run, message, shown_path(message.path) + ": cannot be read");
  }
  process_request_body(file.handle, work, !scan.has_carriage_return);
  execute_subject_switches(switches, work);
  static_cast<void>(file.close());  // nothing was written through it
  if (!work.failure.empty()) return keep(run, message, work.failure);

  const Delivery plan = plan_delivery(original, pause_before, work);
  Outcome outcome = Outcome::kAnswered;
  if (run.dry_run) {
    outcome = dry_deliver(run, message, original, work, plan);
    if (outcome == Outcome::kKept) return outcome;
  } else if (work.reply.empty()) {
    // No line answered: nothing to send and nothing changed.
    std::string reason;
    if (!delete_request(message, &reason)) return keep(run, message, reason);
  } else {
    outcome = deliver(run, message, original, pause_before, work, plan);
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
  LockOutcome outcome = records_lock_take(
      kRecordsLockWaitSeconds, options.sleep_ms != nullptr ? options.sleep_ms : thread_sleep_ms, &lock_error);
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
  door_set_sleep(options.sleep_ms != nullptr ? options.sleep_ms : thread_sleep_ms);
  load_config();
  run.config = &larkmesh_config();
  run.netmail_dir = field_text(run.config->netmail_dir);
  records_overlay_clear();
  pause_overlay_clear();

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

  MessageFolder folder;
  if (read_message_folder(run.netmail_dir, &folder, &reason) != 0) {
    // A folder that hides its messages is not an empty one.
    reason = "netmail folder " + shown_path(run.netmail_dir) + ": " + reason;
    diagnose(run, reason);
    log_line(run, '!', reason + ": nothing done");
    areafix_log_close(&run.log);
    std::fflush(console);
    return kAreafixExitKept;
  }
  int last_number = folder.next_number - 1;
  run.reply_number = folder.next_number;  // message_place keeps new messages off number 1

  for (int number = 1; number <= last_number; ++number) {
    MessageLines lines(run);
    std::fprintf(run.console, "     %s\n", message_file_name(run.netmail_dir, number).c_str());
    auto found = folder.messages.find(number);
    if (found == folder.messages.end() || run.written_numbers.count(number) != 0) continue;
    // The journal names the robot and the request behind each change.
    door_set_actor("robot", std::to_string(number));
    lines.show_when(handle_message(run, found->second));
  }
  std::fflush(console);
  if (!run.dry_run) sync_folder(run.netmail_dir);
  log_line(run, '+',
           "run done: " + std::to_string(run.answered) + " answered, " + std::to_string(run.refused) +
               " refused, " + std::to_string(run.kept) + " kept");
  areafix_log_close(&run.log);
  records_overlay_clear();
  pause_overlay_clear();
  return run.kept > 0 || run.troubled > 0 ? kAreafixExitKept : kAreafixExitDone;
}

int run_areafix(const AreafixOptions& options) {
  // The console may be a pipe whose reader has gone (a scheduler's logger that
  // died): a line that cannot be written must not end the run half way, so a
  // broken pipe only fails the write.
  static_cast<void>(signal(SIGPIPE, SIG_IGN));
  return run_areafix_on(stdout, isatty(STDOUT_FILENO) == 1, options);
}
