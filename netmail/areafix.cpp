#include "netmail/areafix.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "data/config.h"
#include "data/dos_names.h"
#include "data/file_services.h"
#include "data/text_routines.h"
#include "netmail/areafix_commands.h"
#include "netmail/areafix_records.h"
#include "netmail/message.h"

int allow_remove = 1;

namespace {

constexpr const char* kBanner = "LMX Areafix, v1.0";
constexpr const char* kRobotName = "AreaFix";
constexpr const char* kReplySubject = "RE: Areafix Request";
constexpr std::string_view kAreafixName = "Areafix";
constexpr std::uint16_t kReplyCost = 25;
constexpr std::size_t kFirstMatrixEntry = 1;
constexpr std::size_t kLastMatrixEntry = 10;
constexpr std::size_t kCopyChunkSize = 65536;
// Plain attributes, clear screen, cursor home: the light grey on black screen
// the log starts on. No alternate screen, so the lines stay after the run.
constexpr const char* kClearScreen = "\x1b[0m\x1b[2J\x1b[H";

struct ScopedFile {
  int handle = kInvalidHandle;
  ~ScopedFile() { close(); }
  void close() {
    if (handle != kInvalidHandle) static_cast<void>(file_close(handle));  // nothing was written through it
    handle = kInvalidHandle;
  }
};

// The on-disk spelling of every message "<n>.MSG" (any case) with n from 1 to
// last_number, found in one directory search. Looking each number up on its
// own would search the directory once per number.
std::map<int, std::string> present_messages(const std::string& netmail_dir, int last_number) {
  std::map<int, std::string> present;
  std::string pattern = netmail_dir + "*.MSG";
  SearchRecord record;
  constexpr int kFileMask = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
  for (int result = find_first(pattern.c_str(), kFileMask, &record); result == 0; result = find_next(&record)) {
    int number = message_number_of_name(record.full_name);
    if (number < 1 || number > last_number) continue;
    if (!dos_same_name(record.full_name, std::to_string(number) + ".MSG")) continue;
    present.emplace(number, record.full_name);  // of two spellings, the first in name order
  }
  return present;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first seven characters of toUserName are "Areafix" in any case, so
// AREAFIX and AreaFixer qualify while "Area fix" does not.
bool to_areafix(const StoredMessageHeader& header) {
  std::string to = fixed_text(header.toUserName);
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

// The sender's record, when it exists and the subject carries its password.
bool check_request_password(const StoredMessageHeader& request, SystemRecord* requester) {
  if (!find_requester(request.origZone, request.origNet, request.origNode, requester)) return false;
  std::string password = field_text(requester->areafix_password);
  if (password.empty()) return true;
  return same_text_nocase(password.c_str(), fixed_text(request.subject).c_str()) == 1;
}

StoredMessageHeader build_reply_header(const StoredMessageHeader& request, const LarkmeshConfig& config) {
  StoredMessageHeader reply;
  set_fixed_text(reply.fromUserName, kRobotName);
  set_fixed_text(reply.toUserName, fixed_text(request.fromUserName));
  set_fixed_text(reply.subject, kReplySubject);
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

// Writes the reply message from the scratch file; returns the number used,
// or 0 when no message could be created.
int write_reply(const std::string& netmail_dir, int reply_number, const StoredMessageHeader& header) {
  NewMessage message;
  if (message_create(netmail_dir, reply_number, header, &message) != 0) return 0;
  ScopedFile scratch;
  if (file_open(kReplyScratchName, kAccessRead, &scratch.handle) == 0) {
    std::vector<std::uint8_t> chunk(kCopyChunkSize);
    for (;;) {
      std::size_t count_read = 0;
      if (file_read(scratch.handle, chunk.size(), chunk.data(), &count_read) != 0 || count_read == 0) break;
      message_append(&message, std::span<const std::uint8_t>(chunk.data(), count_read));
    }
  }
  static_cast<void>(message_close(&message));  // a failed write leaves the run going with the next message
  return message.number;
}

struct Run {
  std::FILE* console = nullptr;
  const LarkmeshConfig* config = nullptr;
  std::string netmail_dir;
  int reply_number = 0;
};

void handle_message(Run& run, const std::string& path) {
  ScopedFile file;
  if (file_open(path.c_str(), kAccessRead, &file.handle) != 0) return;  // a directory, device or unreadable file
  std::array<std::uint8_t, kStoredMessageHeaderSize> header_bytes{};
  std::size_t count_read = 0;
  if (file_read(file.handle, header_bytes.size(), header_bytes.data(), &count_read) != 0 ||
      count_read != header_bytes.size()) {
    return;  // shorter than a header: not a request, so not ours to delete
  }
  StoredMessageHeader request = decode_stored_message_header(header_bytes);
  if (!to_areafix(request) || !addressed_to_us(request, *run.config)) return;

  std::fprintf(run.console, "          Areafix Request From %u:%u/%u.%u\n", unsigned{request.origZone},
               unsigned{request.origNet}, unsigned{request.origNode}, unsigned{request.origPoint});
  AreafixRequest work;
  if (!check_request_password(request, &work.requester)) {
    std::fputs("          Password Failure\n", run.console);
  } else {
    work.reply_header = build_reply_header(request, *run.config);
    work.console = run.console;
    work.allow_remove = allow_remove != 0;
    process_request_body(file.handle, work);
    file.close();
    if (finish_reply_scratch(work)) {
      int used = write_reply(run.netmail_dir, run.reply_number, work.reply_header);
      if (used != 0) run.reply_number = used + 1;
      static_cast<void>(file_delete(kReplyScratchName));  // the next request starts without it
      static_cast<void>(save_requester(work.requester));  // no matching record: nothing to write
    }
  }
  file.close();
  static_cast<void>(file_delete(path.c_str()));  // a request is deleted whether accepted or not
}

}  // namespace

void run_areafix_on(std::FILE* console, bool console_is_terminal) {
  if (!load_config_for_robot()) return;
  Run run;
  run.console = console;
  run.config = &larkmesh_config();
  run.netmail_dir = config_text(run.config->netmail_dir);

  // A "reply" left by an interrupted run holds another system's answers
  // (perhaps its new password): it must never become the next reply's body.
  static_cast<void>(file_delete(kReplyScratchName));  // usually there is none

  int first_free = next_message_number(run.netmail_dir);
  int last_number = first_free - 1;
  run.reply_number = first_free;  // message_create keeps new messages off number 1

  if (console_is_terminal) std::fputs(kClearScreen, console);
  std::fprintf(console, "%s\n\n", kBanner);

  std::map<int, std::string> present = present_messages(run.netmail_dir, last_number);
  for (int number = 1; number <= last_number; ++number) {
    std::fprintf(console, "     %s\n", message_file_name(run.netmail_dir, number).c_str());
    auto found = present.find(number);
    if (found != present.end()) handle_message(run, run.netmail_dir + found->second);
  }
  std::fflush(console);
}

void run_areafix() {
  // The log may go to a pipe whose reader has gone (a scheduler's logger that
  // died): a log line that cannot be written must not end the run half way
  // or change its exit status, so a broken pipe only fails the write.
  static_cast<void>(signal(SIGPIPE, SIG_IGN));
  run_areafix_on(stdout, isatty(STDOUT_FILENO) == 1);
}
