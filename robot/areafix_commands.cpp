/*
 * Turns the bytes of one request into commands. scan_request_text gathers the address kludges, the
 * PID mark and whether any carriage return occurs; process_request_body cuts the text into lines
 * and gives each to execute_areafix_line, which runs one of the robot's own commands or passes the
 * line on to the common forms. Both passes read from the handle's current position to the end, so
 * the position must be set back between them. The commands share one AreafixRequest, whose stop
 * conditions are checked before each piece of work, and the subject's switches draw on the same
 * command count.
 */
#include "robot/areafix_commands.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "data/file_services.h"
#include "netmail/message.h"
#include "robot/areafix_actions.h"
#include "robot/areafix_forms.h"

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

// Changes only a-z and ignores the locale, so bytes above 127 come through unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Removes leading and trailing blanks and squeezes inner runs to one blank.
std::string normalise_blanks(std::string_view text) {
  // A blank is held back until the next other character arrives, so leading and trailing ones are
  // never written: "  add   ECHO1 " becomes "add ECHO1". Only the space counts as a blank; a tab
  // stays part of its word.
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
  // Keeps a line such as "ADD" without a tag, or "Remove X" while removing is not allowed, from
  // being tried as one of the common forms after its own branch has turned it down.
  return begins_with_keyword(command, "ADD", 3) || begins_with_keyword(command, "Remove", 6) ||
         begins_with_keyword(command, "List", 4) || begins_with_keyword(command, "Archive", 7) ||
         begins_with_keyword(command, "Password", 8) || begins_with_keyword(command, "Help", 4) ||
         (!command.empty() && command.front() == '?');
}

// Reads a decimal 16-bit number at text[*at]; false when none is there.
bool read_number(std::string_view text, std::size_t* at, std::uint16_t* value) {
  std::uint32_t number = 0;
  std::size_t start = *at;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
    number = number * 10 + static_cast<std::uint32_t>(text[*at] - '0');
    // number is at most 65535 before each step, so 65535 * 10 + 9 still fits in 32 bits and the
    // check sees the true value.
    if (number > 0xFFFF) return false;
    ++*at;
  }
  *value = static_cast<std::uint16_t>(number);
  return *at > start;
}

// "zone:net/node", optionally followed by ".point"; only the zone is kept.
bool read_zone_of_address(std::string_view text, std::size_t* at, std::uint16_t* zone) {
  std::uint16_t net = 0, node = 0, point = 0;
  // The zone must be followed by ':' and the net by '/'. On success *at stands just after the
  // address, where the caller looks for the blank between two addresses; after a failure its
  // position means nothing.
  if (!read_number(text, at, zone) || *at >= text.size() || text[(*at)++] != ':') return false;
  if (!read_number(text, at, &net) || *at >= text.size() || text[(*at)++] != '/') return false;
  if (!read_number(text, at, &node)) return false;
  if (*at < text.size() && text[*at] == '.') {
    ++*at;
    if (!read_number(text, at, &point)) return false;
  }
  return true;
}

void parse_kludge(std::string_view line, RequestTextScan* scan) {
  // line: the text after byte 1, without its line end.
  KludgeAddress* address = &scan->address;
  std::size_t at = 0;
  if (line == kOwnPidKludge) {
    scan->has_own_pid = true;
  } else if (line.substr(0, 5) == "INTL ") {
    at = 5;
    std::uint16_t dest = 0, orig = 0;
    // Both addresses must parse before any field is set, so a half-valid INTL leaves the earlier
    // state alone. "INTL 1:100/1 2:300/7" gives destination zone 1 and origin zone 2.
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
    // Without the unsigned cast, bytes above 127 could be negative where char is signed and would
    // turn into "?" too.
    auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = '?';
  }
  return safe;
}

void execute_areafix_line(std::string_view line, AreafixRequest& request) {
  if (request_stopped(request)) return;
  if (!line.empty() && line.front() == kKludgeStart) return;
  // The explicit length 4 is needed because the set ends with a NUL, at which a plain literal
  // would be cut. With no match, end is npos and substr keeps the whole line.
  std::size_t end = line.find_first_of(std::string_view(";\n\r\0", 4));
  const std::string_view uncommented = line.substr(0, end);
  std::string text = normalise_blanks(uncommented);

  std::size_t blank = text.find(' ');
  std::string command = text.substr(0, blank);
  std::string argument;
  if (blank != std::string::npos) {
    // A third word and anything after it is dropped: "add ECHO1 ECHO2" adds ECHO1 only.
    std::size_t next = text.find(' ', blank + 1);
    argument = text.substr(blank + 1, next == std::string::npos ? std::string::npos : next - blank - 1);
  }

  if (begins_with_keyword(command, "ADD", 3) && !argument.empty()) {
    if (!take_command(request)) return;
    console_line(request, kIndent15 + "Add " + console_safe(argument));
    add_area(argument, request);
  } else if (begins_with_keyword(command, "Remove", 6) && !argument.empty() && request.allow_remove) {
    if (!take_command(request)) return;
    console_line(request, kIndent15 + "Remove " + console_safe(argument));
    remove_area(argument, request);
  } else if (begins_with_keyword(command, "List", 4)) {
    if (take_command(request)) list_areas(request, ListKind::kAll, false);
  } else if (begins_with_keyword(command, "Archive", 7)) {
    if (take_command(request)) change_archive(argument, request);
  } else if (begins_with_keyword(command, "Password", 8)) {
    if (take_command(request)) change_password(argument, request);
  } else if (begins_with_keyword(command, "Help", 4) || (!command.empty() && command.front() == '?')) {
    if (take_command(request)) send_help(request);
  } else if (!is_own_keyword(command)) {
    // The common forms get the text before blanks were squeezed, with just the comment and line
    // end cut off.
    execute_common_form(uncommented, request);
  }
}

void process_request_body(int handle, AreafixRequest& request, bool line_feeds_end_lines) {
  std::array<std::uint8_t, kTextChunkSize> chunk{};
  std::string line;
  line.reserve(kLineBufferSize + 1);
  for (;;) {
    std::size_t count_read = 0;
    // Cleared so that failure_reason does not see a value left by an earlier call.
    errno = 0;
    int result = file_read(handle, chunk.size(), chunk.data(), &count_read);
    if (result != 0) {
      if (request.failure.empty()) request.failure = request.name + ": " + failure_reason(result, errno);
      return;
    }
    if (count_read == 0) break;
    for (std::size_t i = 0; i < count_read; ++i) {
      std::uint8_t byte = chunk[i];
      // Must come before the next test, which would otherwise drop the line feed and join the
      // lines.
      if (byte == kLineFeed && line_feeds_end_lines) byte = kCarriageReturn;
      if (byte == kLineFeed || byte == kSoftCarriageReturn || byte == kDroppedA1) continue;
      line += static_cast<char>(byte);
      // Dropped bytes do not count. 79 characters and the carriage return make 80 and pass; an
      // 81st byte returns before the line is carried out, while earlier lines stay carried out.
      if (line.size() > kLineBufferSize) return;  // an overlong line ends the request
      if (byte == kCarriageReturn) {
        execute_areafix_line(line, request);
        line.clear();
        if (request_stopped(request)) return;
      }
    }
  }
  // The last line may lack a line end and is still carried out.
  if (!line.empty()) execute_areafix_line(line, request);
}

RequestSubject parse_request_subject(const std::string& subject) {
  RequestSubject parsed;
  parsed.password = subject;
  std::size_t blank = subject.find(' ');
  // A subject that starts with a blank has no first word to be the password, so it is taken whole.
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
    // One word that is not a switch makes the whole subject the password: "secret -L" gives
    // "secret" and "L", but "my secret -L" stays as it is, with no switches.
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
    // Each switch costs one command, and a repeated letter is carried out again.
    if (!take_command(request)) return;
    if (letter == 'L') list_areas(request, ListKind::kAll, true);
    if (letter == 'Q') list_areas(request, ListKind::kLinked, true);
    if (letter == 'H') send_help(request);
  }
}

int scan_request_text(int handle, RequestTextScan* scan) {
  *scan = RequestTextScan{};
  std::array<std::uint8_t, kTextChunkSize> chunk{};
  std::string line;
  bool skipping = false;  // inside a line too long to be an address kludge
  // Runs at each line end and once more at the end of the text. It must clear skipping, or
  // everything after one overlong line would be ignored.
  auto end_line = [&] {
    if (!skipping && !line.empty() && line.front() == kKludgeStart)
      parse_kludge(std::string_view(line).substr(1), scan);
    line.clear();
    skipping = false;
  };
  for (;;) {
    std::size_t count_read = 0;
    errno = 0;
    // An early return leaves in *scan whatever was found up to then.
    if (int result = file_read(handle, chunk.size(), chunk.data(), &count_read); result != 0) return result;
    if (count_read == 0) break;
    for (std::size_t i = 0; i < count_read; ++i) {
      char byte = static_cast<char>(chunk[i]);
      if (byte == kCarriageReturn) scan->has_carriage_return = true;
      if (byte == kCarriageReturn || byte == kLineFeed) {
        end_line();
        continue;
      }
      if (skipping) continue;
      line += byte;
      // Byte 1 counts towards the limit. The line is emptied here so that a long body line costs
      // no more memory than this.
      if (line.size() > kKludgeLineLimit) {
        line.clear();
        skipping = true;
      }
    }
  }
  end_line();
  return 0;
}

void apply_kludge_address(const KludgeAddress& address, StoredMessageHeader* request) {
  if (!address.has_intl && !address.has_fmpt && !address.has_topt) return;
  if (address.has_intl) {
    request->destZone = address.dest_zone;
    request->origZone = address.orig_zone;
  }
  // A point word is overwritten even without its own kludge: INTL alone sets both points to 0.
  request->origPoint = address.has_fmpt ? address.orig_point : 0;
  request->destPoint = address.has_topt ? address.dest_point : 0;
}
