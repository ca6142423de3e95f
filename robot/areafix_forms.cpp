/*
 * Turns one line of a request into add, remove, list, settings or archive actions for the
 * requesting system. The line is split at blanks, and its first word picks the route: a signed
 * tag, a percent word, or an existing tag standing alone; other lines are ignored without an
 * answer. Once a command is recognised, take_command must agree before it runs. The request passes
 * through every route and carries the requester's area flags, the answer text, the tag set and the
 * failure text, which is checked before results are summed up.
 */
#include "robot/areafix_forms.h"

#include <set>
#include <string>
#include <vector>

#include "data/text_routines.h"
#include "robot/areafix_actions.h"
#include "robot/areafix_records.h"

namespace {

// A char rather than an int, so that adding it to a std::string appends one character. Answer
// lines end with it alone, without a line feed.
constexpr char kCarriageReturn = 13;
const std::string kIndent15(15, ' ');

constexpr const char* kNoRescanLine = "No Rescan: This Node Does Not Rescan Areas By Robot, Ask Sysop.\r";

// Changes a to z only; other bytes pass unchanged, whatever the locale.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_text(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upper(c);
  return result;
}

// The line's words, tabs counted as blanks.
std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    // A run of blanks closes at most one word, so no empty word is ever stored and callers can
    // take front() of a word unchecked.
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no blank after it to close it.
  if (!word.empty()) words.push_back(word);
  return words;
}

// Empty text counts as all digits, so a caller that needs at least one digit must test the size
// itself.
bool all_digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A rescan switch as a word of its own: "R=n", or "/R", ",R", "/R=n", ",R=n".
bool is_rescan_word(std::string_view word) {
  bool has_separator = !word.empty() && (word.front() == ',' || word.front() == '/');
  if (has_separator) word.remove_prefix(1);
  if (word.empty() || upper(word.front()) != 'R') return false;
  word.remove_prefix(1);
  // A bare R is a switch only after a separator; without one, "R" may be an area tag.
  if (word.empty()) return has_separator;
  // "/R=50" arrives here as "=50" and passes on its digits "50"; "R=" fails because nothing
  // follows the sign.
  return word.front() == '=' && word.size() > 1 && all_digits(word.substr(1));
}

// Cuts a rescan switch joined to the tag ("TAG,R=50", "TAG/R"); true when
// there was one.
bool cut_rescan_suffix(std::string* tag) {
  // Searching from the end lets a tag contain a separator itself: "A/B,R=50" is split at the comma
  // and leaves "A/B". A separator at position 0 is refused, since cutting there would leave no
  // tag.
  std::size_t at = tag->find_last_of(",/");
  if (at == std::string::npos || at == 0) return false;
  if (!is_rescan_word(std::string_view(*tag).substr(at))) return false;
  tag->resize(at);
  return true;
}

bool is_pattern(std::string_view tag) { return tag.find_first_of("*?") != std::string_view::npos; }

bool area_number_in_use(int area_number) {
  return area_number >= kFirstAreaNumber && area_number <= kLastAreaNumber;
}

// Every area of area.dat whose tag matches the pattern, each tag once (the
// first record with it, as a look-up by tag finds), in file order.
template <typename Visit>
void visit_matching_areas(const std::string& pattern, AreafixRequest& request, Visit visit) {
  // Keys are in upper case, so tags that differ only in case count as one.
  std::set<std::string> seen;
  scan_record_file(
      kAreaFileName, kAreaRecordSize,
      [&](std::size_t, std::span<const std::uint8_t> bytes) {
        AreaRecord area = decode_area_record(bytes.first<kAreaRecordSize>());
        std::string tag = field_text(area.echo_tag);
        // The tag is recorded before the number and pattern are tested, so a first record that
        // fails those tests still hides later ones with the same tag.
        if (!seen.insert(upper_text(tag)).second) return true;
        if (area_number_in_use(area.area_number) && wildcard_match_nocase(pattern, tag)) visit(area, tag);
        return !request_stopped(request);
      },
      &request.failure);
}

// True when area.dat has an area with the tag (letters without regard to
// case), from the request's set of tags.
bool is_echo_tag(const std::string& word, AreafixRequest& request) {
  // The flag is set before the scan, so area.dat is read for this set at most once per request,
  // even when the read fails.
  if (!request.tags_loaded) {
    request.tags_loaded = true;
    scan_record_file(
        kAreaFileName, kAreaRecordSize,
        [&](std::size_t, std::span<const std::uint8_t> bytes) {
          AreaRecord area = decode_area_record(bytes.first<kAreaRecordSize>());
          request.area_tags.insert(upper_text(field_text(area.echo_tag)));
          return true;
        },
        &request.failure);
  }
  // After a failure the set may be only partly filled, so no word is accepted as a tag.
  return request.failure.empty() && request.area_tags.count(upper_text(word)) != 0;
}

// Areas already linked, above the requester's access level or not carried in the zone are passed
// over without an answer line. If five areas match, two are linked and one is above the level, at
// most two are added and counted.
void add_matching_areas(const std::string& pattern, AreafixRequest& request) {
  int added = 0;
  visit_matching_areas(pattern, request, [&](const AreaRecord& area, const std::string& tag) {
    if (receives_area(request.requester, area.area_number)) return;
    if (request.requester.access_level < area.access_level) return;
    if (!area_carried_in_zone(area.area_number, request)) return;
    set_area_flag(request.requester, area.area_number, true);
    answer(request, "Added " + tag + kCarriageReturn);
    ++added;
  });
  // After a failed read the count covers only part of the file, so neither the "Nothing" answer
  // nor the log entry is written.
  if (!request.failure.empty()) return;
  if (added == 0) answer(request, "Nothing To Add For " + pattern + kCarriageReturn);
  log_entry(request, "add " + console_safe(pattern) + ": " + std::to_string(added) + " added");
}

// Mirrors the adding walk, with the same access level test but no zone test, so a linked area can
// be dropped whether or not its zone carries it.
void remove_matching_areas(const std::string& pattern, AreafixRequest& request) {
  int removed = 0;
  visit_matching_areas(pattern, request, [&](const AreaRecord& area, const std::string& tag) {
    if (!receives_area(request.requester, area.area_number)) return;
    if (request.requester.access_level < area.access_level) return;
    set_area_flag(request.requester, area.area_number, false);
    answer(request, "Removed " + tag + kCarriageReturn);
    ++removed;
  });
  if (!request.failure.empty()) return;
  if (removed == 0) answer(request, "Nothing To Remove For " + pattern + kCarriageReturn);
  log_entry(request, "remove " + console_safe(pattern) + ": " + std::to_string(removed) + " removed");
}

// One tag or pattern of a +/- line.
struct AreaWord {
  char sign = '+';
  // Held without its sign and without a joined rescan switch.
  std::string tag;
  bool rescan = false;
};

// The tags and patterns of a line whose first word is +TAG or -TAG.
std::vector<AreaWord> area_words(const std::vector<std::string>& words) {
  // For example "+A B,R=5 -C R=9" gives add A, add B with rescan, and remove C with rescan, the
  // last switch being a word of its own that applies to the tag before it.
  std::vector<AreaWord> items;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (i > 0 && is_rescan_word(word)) {
      if (!items.empty()) items.back().rescan = true;
      continue;
    }
    AreaWord item;
    // An unsigned word takes the sign of the line's first word, not of the word before it: in "+A
    // -B C", C is added.
    item.sign = words[0].front();
    item.tag = word;
    // The first word is stripped without a test because the caller has already checked that it has
    // a sign and something after it.
    if (i == 0 || (word.size() > 1 && (word.front() == '+' || word.front() == '-'))) {
      item.sign = word.front();
      item.tag = word.substr(1);
    }
    item.rescan = cut_rescan_suffix(&item.tag);
    if (!item.tag.empty()) items.push_back(item);
  }
  return items;
}

void execute_area_words(const std::vector<std::string>& words, AreafixRequest& request) {
  for (const AreaWord& item : area_words(words)) {
    // Skipped before take_command, so a removal that is not allowed has no effect, while additions
    // later on the line still run.
    if (item.sign == '-' && !request.allow_remove) continue;
    // A refusal drops the rest of the line, not just this tag.
    if (!take_command(request)) return;
    const bool adds = item.sign == '+';
    console_line(request, kIndent15 + (adds ? "Add " : "Remove ") + console_safe(item.tag));
    if (is_pattern(item.tag)) {
      if (adds) {
        add_matching_areas(item.tag, request);
      } else {
        remove_matching_areas(item.tag, request);
      }
    } else if (adds) {
      add_area(item.tag, request);
    } else {
      remove_area(item.tag, request);
    }
    // The notice is given once per request, however many added tags ask for a rescan.
    if (adds && item.rescan && !request.rescan_answered && request.failure.empty()) {
      answer(request, kNoRescanLine);
      request.rescan_answered = true;
    }
  }
}

void send_info(AreafixRequest& request) {
  const SystemRecord& system = request.requester;
  const std::string address =
      std::to_string(system.zone) + ":" + std::to_string(system.net) + "/" + std::to_string(system.node);
  const char* archiver = archive_name(system.archive_code);
  // Collected during the scan and sent later, because the count has to appear above the list.
  std::string linked;
  int linked_count = 0;
  std::set<std::string> seen;
  bool read = scan_record_file(
      kAreaFileName, kAreaRecordSize,
      [&](std::size_t, std::span<const std::uint8_t> bytes) {
        AreaRecord area = decode_area_record(bytes.first<kAreaRecordSize>());
        if (!area_number_in_use(area.area_number) || !receives_area(system, area.area_number)) return true;
        std::string tag = field_text(area.echo_tag);
        if (!seen.insert(upper_text(tag)).second) return true;
        linked += "  " + tag + kCarriageReturn;
        ++linked_count;
        return true;
      },
      &request.failure);
  // Nothing has been answered yet, so a failed read leaves no half-finished report.
  if (!read) return;
  answer(request, "---- Areafix Settings Of " + address + kCarriageReturn + kCarriageReturn);
  answer(request, "Archive Type:  " + std::string(*archiver != 0 ? archiver : "Unknown") + kCarriageReturn);
  answer(request, "Access Level:  " + std::to_string(system.access_level) + kCarriageReturn);
  answer(request, std::string("Paused:        ") + (request.paused ? "Yes" : "No") + kCarriageReturn);
  answer(request, "Linked Areas:  " + std::to_string(linked_count) + kCarriageReturn);
  answer(request, linked);
  // The string must come first: a char added directly to a literal would move the pointer 13
  // characters into the text instead of joining them.
  answer(request,
         std::string(1, kCarriageReturn) + "----End Of Settings" + kCarriageReturn + kCarriageReturn);
  log_entry(request, "info");
}

// A question mark only reports the choices and the current type. ZIP, LHA and LZH, in any case,
// are mapped to a code here; any other argument, including a missing one, goes to change_archive
// as typed.
void compress(const std::string& argument, AreafixRequest& request) {
  if (argument == "?") {
    const char* current = archive_name(request.requester.archive_code);
    answer(request, "\rArchive Types: Pkzip, Lharc, Arj, Sqz, Zoo, Arc. Yours: " +
                        std::string(*current != 0 ? current : "Unknown") + ".\r");
    log_entry(request, "archive types");
    return;
  }
  const std::string word = upper_text(argument);
  if (word == "ZIP") {
    switch_archive(argument, ArchiveCode::Pkzip, request);
  } else if (word == "LHA" || word == "LZH") {
    switch_archive(argument, ArchiveCode::Lharc, request);
  } else {
    change_archive(argument, request);
  }
}

void execute_percent_word(const std::vector<std::string>& words, AreafixRequest& request) {
  const std::string word = upper_text(words[0]);
  // Only the second word is used; further words on the line are ignored.
  const std::string argument = words.size() > 1 ? words[1] : "";
  struct Command {
    const char* word;
    void (*run)(const std::string& argument, AreafixRequest& request);
  };
  // The lambdas capture nothing, so they convert to plain function pointers and a new command
  // needs only a new row. Names must be in upper case, since the typed word is converted before
  // comparison.
  static constexpr Command kCommands[] = {
      {"%LIST", [](const std::string&, AreafixRequest& r) { list_areas(r, ListKind::kAll, true); }},
      {"%QUERY", [](const std::string&, AreafixRequest& r) { list_areas(r, ListKind::kLinked, true); }},
      {"%LINKED", [](const std::string&, AreafixRequest& r) { list_areas(r, ListKind::kLinked, true); }},
      {"%UNLINKED", [](const std::string&, AreafixRequest& r) { list_areas(r, ListKind::kUnlinked, true); }},
      {"%HELP", [](const std::string&, AreafixRequest& r) { send_help(r); }},
      {"%INFO", [](const std::string&, AreafixRequest& r) { send_info(r); }},
      {"%PAUSE", [](const std::string&, AreafixRequest& r) { pause_areas(r); }},
      {"%RESUME", [](const std::string&, AreafixRequest& r) { resume_areas(r); }},
      {"%PASSWORD", [](const std::string& a, AreafixRequest& r) { change_password(a, r); }},
      {"%PWD", [](const std::string& a, AreafixRequest& r) { change_password(a, r); }},
      {"%COMPRESS", [](const std::string& a, AreafixRequest& r) { compress(a, r); }},
  };
  for (const Command& command : kCommands) {
    if (word != command.word) continue;
    // Called only after a match, so an unknown percent word never reaches take_command.
    if (take_command(request)) command.run(argument, request);
    return;
  }
}

}  // namespace

void execute_common_form(std::string_view line, AreafixRequest& request) {
  // Leading blanks vanish here, so an indented command works like any other.
  const std::vector<std::string> words = words_of(line);
  if (words.empty()) return;
  const std::string& first = words[0];
  // Must precede the sign test, which would otherwise read "---" as a request to remove the tag
  // "--".
  if (first.compare(0, 3, "---") == 0) return;                                             // a tear line
  if (words.size() > 1 && first == "*" && words[1].compare(0, 7, "Origin:") == 0) return;  // an origin line
  if (first.size() > 1 && (first.front() == '+' || first.front() == '-')) {
    execute_area_words(words, request);
  } else if (first.front() == '%') {
    execute_percent_word(words, request);
  } else if (words.size() == 1) {
    // A line that is exactly an existing echo tag; any other word is ignored.
    if (!is_echo_tag(first, request) || !take_command(request)) return;
    // Reached only by a lone word found in area.dat, so ordinary text does not reach take_command.
    // The word is looked up whole, with no rescan switch cut from it.
    console_line(request, kIndent15 + "Add " + console_safe(first));
    add_area(first, request);
  }
}
