/*
 * Turns the text of one accepted request into changes of the requester's record and a growing
 * reply. Bytes are gathered into lines, each line is cut down to a command and one argument, and
 * the matching handler edits the record in memory or queues answers. The handlers share one
 * AreafixRequest, so a List shows what an Add before it has changed. finish_reply_scratch has to
 * come last, because answers may still wait in memory.
 */
#include "netmail/areafix_commands.h"

#include <array>
#include <cstdint>
#include <vector>

#include "data/file_services.h"
#include "netmail/areafix_records.h"

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kKludgeStart = 1;
constexpr std::uint8_t kSoftCarriageReturn = 0x8D;
constexpr std::uint8_t kDroppedA1 = 0xA1;

// A line may hold 79 characters and its carriage return; one more byte ends
// the request.
constexpr std::size_t kLineBufferSize = 80;
constexpr std::size_t kTextChunkSize = 4096;
// Answers are collected in memory up to this size, then written out.
constexpr std::size_t kReplyFlushSize = 4096;

constexpr int kFirstArea = 1;
constexpr int kLastArea = 1000;

const std::string kIndent15(15, ' ');
const std::string kIndent19(19, ' ');

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when word begins with the first count characters of keyword, letters
// A-Z compared without regard to case.
bool begins_with_keyword(std::string_view word, std::string_view keyword, std::size_t count) {
  // Longer words match too: with a count of 3, "Adding" passes for "ADD", while "Ad" is too short.
  if (word.size() < count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (upper(word[i]) != upper(keyword[i])) return false;
  }
  return true;
}

void flush_reply(AreafixRequest& request) {
  if (request.reply_pending.empty()) return;
  if (!request.reply_attempted) {
    // Set before the outcome is known, so creation is tried once per request; a second create
    // would truncate the answers already written.
    request.reply_attempted = true;
    // A leftover "reply" was removed when the run started; create truncates
    // whatever might still stand there, so no stale answers are sent. When it
    // cannot be created the answers are lost and no reply is written.
    request.reply_created = file_create(kReplyScratchName, 0, &request.reply_handle) == 0;
  }
  std::size_t written = 0;
  static_cast<void>(file_write(request.reply_handle, request.reply_pending.size(), request.reply_pending.data(),
                               &written));  // not examined: a failed write leaves the run going
  request.reply_pending.clear();
}

// Queues text for the reply. The first call flushes at once because reply_attempted is still
// false; later ones wait until 4096 bytes have gathered. Appending comes before the test, so the
// pending text can pass that limit.
void answer(AreafixRequest& request, std::string_view text) {
  request.reply_pending += text;
  // The scratch file exists from the first answer on, even before a flush.
  if (!request.reply_attempted || request.reply_pending.size() >= kReplyFlushSize) flush_reply(request);
}

void console_line(AreafixRequest& request, const std::string& text) {
  std::fputs(text.c_str(), request.console);
  std::fputc('\n', request.console);
}

bool area_number_in_use(int area_number) { return area_number >= kFirstArea && area_number <= kLastArea; }

// Finds the area and checks the requester's access; the area becomes current.
bool find_area_with_access(const std::string& name, AreafixRequest& request) {
  // The lookup comes first because both checks below read the record it fills in.
  if (!find_area_by_tag(name, &request.current_area)) return false;
  if (!area_number_in_use(request.current_area.area_number)) return false;
  return request.requester.access_level >= request.current_area.access_level;
}

// Is some system of the requester's zone linked to the area, in systems.dat as
// it was before this request?
bool area_carried_in_zone(int area_number, AreafixRequest& request) {
  // Loaded on first need, so a request that never asks spares the pass over systems.dat.
  if (!request.zone_rule_loaded) {
    request.zone_areas = areas_carried_in_zone(request.reply_header.destZone);
    request.zone_rule_loaded = true;
  }
  // The range is tested first because bitset::test throws for a position beyond its size.
  return area_number >= 0 && area_number < static_cast<int>(kAreaFlagCount) && request.zone_areas.test(area_number);
}

// Links the requester to an area that some system of the zone already receives. Without access the
// refusal goes to the console only and the reply says nothing. Adding a selected area again gives
// the same answer.
void add_area(const std::string& argument, AreafixRequest& request) {
  if (!find_area_with_access(argument, request)) {
    console_line(request, kIndent19 + "Access Denied.");
    return;
  }
  int area_number = request.current_area.area_number;
  if (area_carried_in_zone(area_number, request)) {
    set_area_flag(request.requester, area_number, true);
    answer(request, "Added " + argument + kCarriageReturn);
  } else {
    answer(request, "No Zone " + std::to_string(request.requester.zone) + " Defined For " + argument +
                        ", Ask Sysop About ADDING" + kCarriageReturn);
  }
}

void remove_area(const std::string& argument, AreafixRequest& request) {
  if (!find_area_with_access(argument, request)) {
    console_line(request, kIndent19 + "Access Denied.");
    return;
  }
  set_area_flag(request.requester, request.current_area.area_number, false);
  answer(request, "Removed " + argument + kCarriageReturn);
}

void list_areas(AreafixRequest& request) {
  answer(request, std::string("---- Available Areas, * = Selected") + kCarriageReturn + kCarriageReturn);
  scan_record_file(kAreaFileName, kAreaRecordSize, [&](std::size_t, std::span<const std::uint8_t> bytes) {
    AreaRecord area = decode_area_record(bytes.first<kAreaRecordSize>());
    if (!area_number_in_use(area.area_number)) return true;
    std::string tag = field_text(area.echo_tag);
    // Selection is tested before access, so an area the requester already receives stays listed
    // even when its level is above the requester's. An unselected one must pass the access and
    // zone tests that Add applies.
    if (receives_area(request.requester, area.area_number)) {
      answer(request, "* " + tag + kCarriageReturn);
    } else if (request.requester.access_level >= area.access_level &&
               area_carried_in_zone(area.area_number, request)) {
      answer(request, "  " + tag + kCarriageReturn);
    }
    return true;
  });
  answer(request, std::string(1, kCarriageReturn) + "----End Of Area List" + kCarriageReturn + kCarriageReturn +
                      kCarriageReturn);
}

// Compares leading letters only, so "pkzip2" selects Pkzip. A missing argument is empty, fits no
// entry and gets the unknown-type answer, leaving archive_code as it was.
void change_archive(const std::string& argument, AreafixRequest& request) {
  struct Archiver { const char* name; std::size_t count; ArchiveCode code; };
  static constexpr Archiver kArchivers[] = {{"Lharc", 5, ArchiveCode::Lharc}, {"Pkzip", 5, ArchiveCode::Pkzip},
                                            {"Arj", 3, ArchiveCode::Arj},     {"Sqz", 3, ArchiveCode::Sqz},
                                            {"Zoo", 3, ArchiveCode::Zoo},     {"Arc", 3, ArchiveCode::Arc}};
  for (const Archiver& archiver : kArchivers) {
    if (begins_with_keyword(argument, archiver.name, archiver.count)) {
      request.requester.archive_code = static_cast<char>(archiver.code);
      answer(request, kCarriageReturn + ("Archive Type Switched To \"" + argument + "\"") + kCarriageReturn);
      return;
    }
  }
  answer(request, kCarriageReturn + ("Unknown Archive Type \"" + argument + "\"") + kCarriageReturn);
}

void change_password(const std::string& argument, AreafixRequest& request) {
  if (argument.size() <= kAreafixPasswordMaxLength) {
    answer(request, kCarriageReturn + ("Areafix Password Switched To \"" + argument + "\"") + kCarriageReturn);
    set_field_text(request.requester.areafix_password, argument);
  } else {
    // The old password stays in force. The limit is spelled out here and in the help text, so both
    // need editing if kAreafixPasswordMaxLength changes.
    answer(request, kCarriageReturn +
                        ("Areafix Password Not Changed, \"" + argument +
                         "\" To Long. Maximum Length is 8 characters.") +
                        kCarriageReturn);
  }
}

void send_help(AreafixRequest& request) {
  // "\r" stands for each carriage return of the help text.
  static constexpr const char* kHelpTexts[] = {
      "\r\r---Areafix Help---\r\r",
      "LIST                      List Areas You have Selected\r",
      "                          And Areas You have Access To.\r\r",
      "Add <Area_Name>           Add <Area_Name> To Your List\r\r",
      "Remove <Area_Name>        Remove <Area_Name> From Your List\r\r",
      "Archive <Type>            Change The Archive Used To Compress Your\r",
      "                          Echomail To <Type>. Valid <TYPES> Are \r",
      "                          Pkzip\r",
      "                          Lharc\r",
      "                          Arj\r",
      "                          Sqz\r",
      "                          Zoo\r",
      "                          Arc\r\r",
      "Password <Password>       Change your Areafix password to <Password>\r",
      "                          <Password> must be 8 characters or less.\r\r",
  };
  for (const char* text : kHelpTexts) answer(request, text);
}

// Removes leading and trailing blanks and squeezes inner runs to one blank.
std::string normalise_blanks(std::string_view text) {
  // A blank is only remembered, and written once another character follows, so trailing ones
  // vanish; at the start result is empty and nothing is remembered. "  add   ECHO2 " becomes "add
  // ECHO2". Tabs count as ordinary characters.
  std::string result;
  bool pending_blank = false;
  for (char c : text) {
    if (c == ' ') {
      pending_blank = !result.empty();
      continue;
    }
    if (pending_blank) result += ' ';
    pending_blank = false;
    result += c;
  }
  return result;
}

}  // namespace

std::string console_safe(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    // Without the cast, bytes above 127 would be negative where char is signed and would be
    // replaced like control codes.
    auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = '?';
  }
  return safe;
}

void execute_areafix_line(std::string_view line, AreafixRequest& request) {
  if (!line.empty() && line.front() == kKludgeStart) return;
  // The explicit length 4 keeps the NUL in the set; built from the pointer alone, the view would
  // end before it.
  std::size_t end = line.find_first_of(std::string_view(";\n\r\0", 4));
  std::string text = normalise_blanks(line.substr(0, end));

  std::size_t blank = text.find(' ');
  std::string command = text.substr(0, blank);
  std::string argument;
  if (blank != std::string::npos) {
    // For "add ECHO2 please" blank is 3 and next is 9, so the argument is the 9 - 3 - 1 = 5
    // characters "ECHO2" and the third word is ignored.
    std::size_t next = text.find(' ', blank + 1);
    argument = text.substr(blank + 1, next == std::string::npos ? std::string::npos : next - blank - 1);
  }

  // No keyword is the beginning of another, so the order of these tests does not matter. An
  // unknown word, an Add or Remove without an argument, and a Remove while allow_remove is false
  // get no answer.
  if (begins_with_keyword(command, "ADD", 3) && !argument.empty()) {
    console_line(request, kIndent15 + "Add " + console_safe(argument));
    add_area(argument, request);
  } else if (begins_with_keyword(command, "Remove", 6) && !argument.empty() && request.allow_remove) {
    console_line(request, kIndent15 + "Remove " + console_safe(argument));
    remove_area(argument, request);
  } else if (begins_with_keyword(command, "List", 4)) {
    console_line(request, kIndent15 + "List Areas");
    list_areas(request);
  } else if (begins_with_keyword(command, "Archive", 7)) {
    change_archive(argument, request);
  } else if (begins_with_keyword(command, "Password", 8)) {
    change_password(argument, request);
  } else if (begins_with_keyword(command, "Help", 4) || (!command.empty() && command.front() == '?')) {
    send_help(request);
  }
}

// Keeps line outside the read loop, so a line split between two chunks is joined again. A read
// error is treated like the end of the file.
void process_request_body(int handle, AreafixRequest& request) {
  std::array<std::uint8_t, kTextChunkSize> chunk{};
  std::string line;
  line.reserve(kLineBufferSize + 1);
  for (;;) {
    std::size_t count_read = 0;
    if (file_read(handle, chunk.size(), chunk.data(), &count_read) != 0 || count_read == 0) break;
    for (std::size_t i = 0; i < count_read; ++i) {
      std::uint8_t byte = chunk[i];
      if (byte == kLineFeed || byte == kSoftCarriageReturn || byte == kDroppedA1) continue;
      line += static_cast<char>(byte);
      // The carriage return is stored and counted: 79 characters plus it make 80 and pass, an 81st
      // byte stops here. Earlier commands keep their effect; the unfinished line is not executed.
      if (line.size() > kLineBufferSize) return;  // an overlong line ends the request
      if (byte == kCarriageReturn) {
        execute_areafix_line(line, request);
        line.clear();
      }
    }
  }
  if (!line.empty()) execute_areafix_line(line, request);
}

// Must follow the last command, since answers below the flush limit are still in memory. The
// handle is reset after closing, so a second call does not close it again.
bool finish_reply_scratch(AreafixRequest& request) {
  flush_reply(request);
  if (request.reply_handle != kInvalidHandle) {
    static_cast<void>(file_close(request.reply_handle));  // the writes' results were not examined either
    request.reply_handle = kInvalidHandle;
  }
  return request.reply_created;
}
