#include "robot/areafix_commands.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "data/file_services.h"
#include "robot/areafix_records.h"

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
// Kludge lines longer than this are not address kludges; the rest of such a
// line is skipped.
constexpr std::size_t kKludgeLineLimit = 128;

const std::string kIndent15(15, ' ');
const std::string kIndent19(19, ' ');

constexpr const char* kReplyFullNotice =
    "\rReply Limit Reached, The Rest Of Your Request Was Not Carried Out.\r";

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_text(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upper(c);
  return result;
}

// True when word begins with the first count characters of keyword, letters
// A-Z compared without regard to case.
bool begins_with_keyword(std::string_view word, std::string_view keyword, std::size_t count) {
  if (word.size() < count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (upper(word[i]) != upper(keyword[i])) return false;
  }
  return true;
}

bool stopped(const AreafixRequest& request) { return request.reply_full || !request.failure.empty(); }

void answer(AreafixRequest& request, std::string_view text) {
  if (stopped(request)) return;
  request.reply += text;
  if (request.reply.size() > kReplyLimit) {
    request.reply += kReplyFullNotice;
    request.reply_full = true;
    request.log.push_back("reply limit reached: the rest not carried out");
  }
}

void console_line(AreafixRequest& request, const std::string& text) {
  std::fputs(text.c_str(), request.console);
  std::fputc('\n', request.console);
}

void log_result(AreafixRequest& request, const std::string& command, const std::string& result) {
  request.log.push_back(command + ": " + result);
}

bool area_number_in_use(int area_number) {
  return area_number >= kFirstAreaNumber && area_number <= kLastAreaNumber;
}

// The first area with the echo tag (without regard to case); an area.dat that
// cannot be read is told in *failure.
bool find_area(const std::string& name, AreaRecord* area, std::string* failure) {
  int error = 0;
  bool found = find_area_by_echo_tag(name.c_str(), area, &error);
  if (error != 0) *failure = record_file_failure(kAreaFileName, error, errno);
  return found;
}

// Finds the area and checks the requester's access; the area becomes current.
bool find_area_with_access(const std::string& name, AreafixRequest& request) {
  if (!find_area(name, &request.current_area, &request.failure)) return false;
  if (!area_number_in_use(request.current_area.area_number)) return false;
  return request.requester.access_level >= request.current_area.access_level;
}

// Is some system of the requester's zone linked to the area, in systems.dat as
// it was before this request?
bool area_carried_in_zone(int area_number, AreafixRequest& request) {
  if (!request.zone_rule_loaded) {
    request.zone_areas = areas_carried_in_zone(request.reply_header.destZone, &request.failure);
    request.zone_rule_loaded = true;
  }
  return area_number >= 0 && area_number < static_cast<int>(kAreaFlagCount) &&
         request.zone_areas.test(area_number);
}

void add_area(const std::string& argument, AreafixRequest& request) {
  const std::string logged = "add " + console_safe(argument);
  if (!find_area_with_access(argument, request)) {
    if (!request.failure.empty()) return;
    console_line(request, kIndent19 + "Access Denied.");
    log_result(request, logged, "denied");
    return;
  }
  int area_number = request.current_area.area_number;
  bool carried = area_carried_in_zone(area_number, request);
  if (!request.failure.empty()) return;
  if (carried) {
    set_area_flag(request.requester, area_number, true);
    answer(request, "Added " + argument + kCarriageReturn);
    log_result(request, logged, "added");
  } else {
    answer(request, "No Zone " + std::to_string(request.requester.zone) + " Defined For " + argument +
                        ", Ask Sysop About ADDING" + kCarriageReturn);
    log_result(request, logged, "no zone");
  }
}

void remove_area(const std::string& argument, AreafixRequest& request) {
  const std::string logged = "remove " + console_safe(argument);
  if (!find_area_with_access(argument, request)) {
    if (!request.failure.empty()) return;
    console_line(request, kIndent19 + "Access Denied.");
    log_result(request, logged, "denied");
    return;
  }
  set_area_flag(request.requester, request.current_area.area_number, false);
  answer(request, "Removed " + argument + kCarriageReturn);
  log_result(request, logged, "removed");
}

enum class ListKind { kAll, kLinked, kUnlinked };

void list_areas(AreafixRequest& request, ListKind kind) {
  static constexpr const char* kLogged[] = {"list", "list linked", "list unlinked"};
  answer(request, std::string("---- Available Areas, * = Selected") + kCarriageReturn + kCarriageReturn);
  bool read = scan_record_file(
      kAreaFileName, kAreaRecordSize,
      [&](std::size_t, std::span<const std::uint8_t> bytes) {
        AreaRecord area = decode_area_record(bytes.first<kAreaRecordSize>());
        if (!area_number_in_use(area.area_number)) return true;
        std::string tag = field_text(area.echo_tag);
        if (receives_area(request.requester, area.area_number)) {
          if (kind != ListKind::kUnlinked) answer(request, "* " + tag + kCarriageReturn);
        } else if (kind != ListKind::kLinked && request.requester.access_level >= area.access_level &&
                   area_carried_in_zone(area.area_number, request)) {
          answer(request, "  " + tag + kCarriageReturn);
        }
        return !stopped(request);
      },
      &request.failure);
  if (!read) return;
  answer(request,
         std::string(1, kCarriageReturn) + "----End Of Area List" + kCarriageReturn + kCarriageReturn);
  if (request.failure.empty()) request.log.push_back(kLogged[static_cast<int>(kind)]);
}

void change_archive(const std::string& argument, AreafixRequest& request) {
  struct Archiver {
    const char* name;
    std::size_t count;
    ArchiveCode code;
  };
  static constexpr Archiver kArchivers[] = {
      {"Lharc", 5, ArchiveCode::Lharc}, {"Pkzip", 5, ArchiveCode::Pkzip}, {"Arj", 3, ArchiveCode::Arj},
      {"Sqz", 3, ArchiveCode::Sqz},     {"Zoo", 3, ArchiveCode::Zoo},     {"Arc", 3, ArchiveCode::Arc}};
  for (const Archiver& archiver : kArchivers) {
    if (begins_with_keyword(argument, archiver.name, archiver.count)) {
      request.requester.archive_code = static_cast<char>(archiver.code);
      answer(request, kCarriageReturn + ("Archive Type Switched To \"" + argument + "\"") + kCarriageReturn);
      log_result(request, "archive " + console_safe(argument), std::string("switched to ") + archiver.name);
      return;
    }
  }
  answer(request, kCarriageReturn + ("Unknown Archive Type \"" + argument + "\"") + kCarriageReturn);
  log_result(request, "archive " + console_safe(argument), "unknown");
}

void change_password(const std::string& argument, AreafixRequest& request) {
  // The log and the console never show a password, old or new.
  if (!argument.empty()) request.secrets.push_back(argument);
  if (argument.size() <= kAreafixPasswordMaxLength) {
    answer(request,
           kCarriageReturn + ("Areafix Password Switched To \"" + argument + "\"") + kCarriageReturn);
    set_text_keep_tail(request.requester.areafix_password, argument);
    log_result(request, "password", argument.empty() ? "cleared" : "changed");
  } else {
    answer(request, kCarriageReturn +
                        ("Areafix Password Not Changed, \"" + argument +
                         "\" To Long. Maximum Length is 8 characters.") +
                        kCarriageReturn);
    log_result(request, "password", "too long, not changed");
  }
}

void send_help(AreafixRequest& request) {
  // "\r" stands for each carriage return of the help text. The first fifteen
  // texts are the robot's own commands; the rest name the forms other
  // tossers' robots accept.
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
      "Also Accepted:\r\r",
      "+<Area_Name>              Add <Area_Name> To Your List\r",
      "<Area_Name>               Add <Area_Name> To Your List\r",
      "-<Area_Name>              Remove <Area_Name> From Your List\r",
      "%LIST                     List Areas You have Selected\r",
      "                          And Areas You have Access To.\r",
      "%QUERY or %LINKED         List Only The Areas You have Selected\r",
      "%UNLINKED                 List Only The Areas You May Add\r",
      "%HELP                     This Help\r",
      "%PASSWORD <Password>      Same As Password <Password>\r",
      "%PWD <Password>           Same As Password <Password>\r",
      "%COMPRESS <Type>          Same As Archive <Type>\r\r",
      "Subject: <Password> -L    After The Answers, -L Adds The List,\r",
      "                          -Q The Selected Areas, -H This Help.\r\r",
  };
  for (const char* text : kHelpTexts) answer(request, text);
  request.log.push_back("help");
}

// Removes leading and trailing blanks and squeezes inner runs to one blank.
std::string normalise_blanks(std::string_view text) {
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

// True when the command word starts one of the robot's own keywords (or
// with "?"), whether or not that row's condition then holds.
bool is_own_keyword(const std::string& command) {
  return begins_with_keyword(command, "ADD", 3) || begins_with_keyword(command, "Remove", 6) ||
         begins_with_keyword(command, "List", 4) || begins_with_keyword(command, "Archive", 7) ||
         begins_with_keyword(command, "Password", 8) || begins_with_keyword(command, "Help", 4) ||
         (!command.empty() && command.front() == '?');
}

void list_line(AreafixRequest& request, ListKind kind) {
  console_line(request, kIndent15 + "List Areas");
  list_areas(request, kind);
}

// The forms of the common request conventions, for a line that is no
// command of the robot's own.
void execute_common_form(const std::string& text, const std::string& command, const std::string& argument,
                         AreafixRequest& request) {
  if (text.compare(0, 3, "---") == 0 || text.compare(0, 9, "* Origin:") == 0)
    return;  // tear and origin lines
  if (command.size() > 1 && command.front() == '+') {
    const std::string tag = command.substr(1);
    console_line(request, kIndent15 + "Add " + console_safe(tag));
    add_area(tag, request);
  } else if (command.size() > 1 && command.front() == '-') {
    if (!request.allow_remove) return;
    const std::string tag = command.substr(1);
    console_line(request, kIndent15 + "Remove " + console_safe(tag));
    remove_area(tag, request);
  } else if (!command.empty() && command.front() == '%') {
    const std::string word = upper_text(command);
    if (word == "%LIST") {
      list_line(request, ListKind::kAll);
    } else if (word == "%QUERY" || word == "%LINKED") {
      list_line(request, ListKind::kLinked);
    } else if (word == "%UNLINKED") {
      list_line(request, ListKind::kUnlinked);
    } else if (word == "%HELP") {
      send_help(request);
    } else if (word == "%PASSWORD" || word == "%PWD") {
      change_password(argument, request);
    } else if (word == "%COMPRESS") {
      change_archive(argument, request);
    }
  } else if (!command.empty() && argument.empty() && command == text) {
    // A line that is exactly an existing echo tag; any other word is ignored.
    AreaRecord area;
    if (!find_area(command, &area, &request.failure)) return;
    console_line(request, kIndent15 + "Add " + console_safe(command));
    add_area(command, request);
  }
}

// Reads a decimal 16-bit number at text[*at]; false when none is there.
bool read_number(std::string_view text, std::size_t* at, std::uint16_t* value) {
  std::uint32_t number = 0;
  std::size_t start = *at;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
    number = number * 10 + static_cast<std::uint32_t>(text[*at] - '0');
    if (number > 0xFFFF) return false;
    ++*at;
  }
  *value = static_cast<std::uint16_t>(number);
  return *at > start;
}

// "zone:net/node", optionally followed by ".point"; only the zone is kept.
bool read_zone_of_address(std::string_view text, std::size_t* at, std::uint16_t* zone) {
  std::uint16_t net = 0, node = 0, point = 0;
  if (!read_number(text, at, zone) || *at >= text.size() || text[(*at)++] != ':') return false;
  if (!read_number(text, at, &net) || *at >= text.size() || text[(*at)++] != '/') return false;
  if (!read_number(text, at, &node)) return false;
  if (*at < text.size() && text[*at] == '.') {
    ++*at;
    if (!read_number(text, at, &point)) return false;
  }
  return true;
}

void parse_kludge(std::string_view line, KludgeAddress* address) {
  // line: the text after byte 1, without its carriage return.
  std::size_t at = 0;
  if (line.substr(0, 5) == "INTL ") {
    at = 5;
    std::uint16_t dest = 0, orig = 0;
    if (!read_zone_of_address(line, &at, &dest) || at >= line.size() || line[at++] != ' ') return;
    if (!read_zone_of_address(line, &at, &orig)) return;
    address->has_intl = true;
    address->dest_zone = dest;
    address->orig_zone = orig;
  } else if (line.substr(0, 5) == "FMPT " || line.substr(0, 5) == "TOPT ") {
    at = 5;
    std::uint16_t point = 0;
    if (!read_number(line, &at, &point)) return;
    if (line[0] == 'F') {
      address->has_fmpt = true;
      address->orig_point = point;
    } else {
      address->has_topt = true;
      address->dest_point = point;
    }
  }
}

}  // namespace

std::string console_safe(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = '?';
  }
  return safe;
}

void execute_areafix_line(std::string_view line, AreafixRequest& request) {
  if (stopped(request)) return;
  if (!line.empty() && line.front() == kKludgeStart) return;
  std::size_t end = line.find_first_of(std::string_view(";\n\r\0", 4));
  std::string text = normalise_blanks(line.substr(0, end));

  std::size_t blank = text.find(' ');
  std::string command = text.substr(0, blank);
  std::string argument;
  if (blank != std::string::npos) {
    std::size_t next = text.find(' ', blank + 1);
    argument = text.substr(blank + 1, next == std::string::npos ? std::string::npos : next - blank - 1);
  }

  if (begins_with_keyword(command, "ADD", 3) && !argument.empty()) {
    console_line(request, kIndent15 + "Add " + console_safe(argument));
    add_area(argument, request);
  } else if (begins_with_keyword(command, "Remove", 6) && !argument.empty() && request.allow_remove) {
    console_line(request, kIndent15 + "Remove " + console_safe(argument));
    remove_area(argument, request);
  } else if (begins_with_keyword(command, "List", 4)) {
    list_line(request, ListKind::kAll);
  } else if (begins_with_keyword(command, "Archive", 7)) {
    change_archive(argument, request);
  } else if (begins_with_keyword(command, "Password", 8)) {
    change_password(argument, request);
  } else if (begins_with_keyword(command, "Help", 4) || (!command.empty() && command.front() == '?')) {
    send_help(request);
  } else if (!is_own_keyword(command)) {
    execute_common_form(text, command, argument, request);
  }
}

void process_request_body(int handle, AreafixRequest& request) {
  std::array<std::uint8_t, kTextChunkSize> chunk{};
  std::string line;
  line.reserve(kLineBufferSize + 1);
  for (;;) {
    std::size_t count_read = 0;
    errno = 0;
    int result = file_read(handle, chunk.size(), chunk.data(), &count_read);
    if (result != 0) {
      if (request.failure.empty()) request.failure = request.name + ": " + failure_reason(result, errno);
      return;
    }
    if (count_read == 0) break;
    for (std::size_t i = 0; i < count_read; ++i) {
      std::uint8_t byte = chunk[i];
      if (byte == kLineFeed || byte == kSoftCarriageReturn || byte == kDroppedA1) continue;
      line += static_cast<char>(byte);
      if (line.size() > kLineBufferSize) return;  // an overlong line ends the request
      if (byte == kCarriageReturn) {
        execute_areafix_line(line, request);
        line.clear();
        if (stopped(request)) return;
      }
    }
  }
  if (!line.empty()) execute_areafix_line(line, request);
}

RequestSubject parse_request_subject(const std::string& subject) {
  RequestSubject parsed;
  parsed.password = subject;
  std::size_t blank = subject.find(' ');
  if (blank == std::string::npos || blank == 0) return parsed;
  std::string switches;
  std::size_t at = blank;
  while (at < subject.size()) {
    if (subject[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = subject.find(' ', at);
    std::string_view word(subject.data() + at, (end == std::string::npos ? subject.size() : end) - at);
    char letter = word.size() == 2 && word[0] == '-' ? upper(word[1]) : 0;
    if (letter != 'L' && letter != 'Q' && letter != 'H') return parsed;
    switches += letter;
    at += word.size();
  }
  if (switches.empty()) return parsed;  // only blanks after the first word: no switch form
  parsed.password = subject.substr(0, blank);
  parsed.switches = switches;
  return parsed;
}

void execute_subject_switches(const std::string& switches, AreafixRequest& request) {
  for (char letter : switches) {
    if (stopped(request)) return;
    if (letter == 'L') list_line(request, ListKind::kAll);
    if (letter == 'Q') list_line(request, ListKind::kLinked);
    if (letter == 'H') send_help(request);
  }
}

bool read_request_kludges(int handle, KludgeAddress* address) {
  std::array<std::uint8_t, kTextChunkSize> chunk{};
  std::string line;
  bool skipping = false;  // inside a line too long to be an address kludge
  for (;;) {
    std::size_t count_read = 0;
    if (file_read(handle, chunk.size(), chunk.data(), &count_read) != 0) return false;
    if (count_read == 0) break;
    for (std::size_t i = 0; i < count_read; ++i) {
      char byte = static_cast<char>(chunk[i]);
      if (byte == kLineFeed) continue;
      if (byte == kCarriageReturn) {
        if (!skipping && !line.empty() && line.front() == kKludgeStart) {
          parse_kludge(std::string_view(line).substr(1), address);
        }
        line.clear();
        skipping = false;
        continue;
      }
      if (skipping) continue;
      line += byte;
      if (line.size() > kKludgeLineLimit) {
        line.clear();
        skipping = true;
      }
    }
  }
  if (!skipping && !line.empty() && line.front() == kKludgeStart)
    parse_kludge(std::string_view(line).substr(1), address);
  return true;
}

void apply_kludge_address(const KludgeAddress& address, StoredMessageHeader* request) {
  if (!address.has_intl && !address.has_fmpt && !address.has_topt) return;
  if (address.has_intl) {
    request->destZone = address.dest_zone;
    request->origZone = address.orig_zone;
  }
  request->origPoint = address.has_fmpt ? address.orig_point : 0;
  request->destPoint = address.has_topt ? address.dest_point : 0;
}
