/*
 * Carries out the single commands of one request on the requester's record held in memory, and
 * collects the reply, the log entries and the console lines that go with them. The functions share
 * one AreafixRequest: a command changes requester or paused and tells the outcome through answer
 * and log_entry. Reaching the reply or command limit, or a text in failure, makes request_stopped
 * true, after which answer adds nothing and take_command refuses. Area commands look the area up
 * in area.dat first, then test access. systems.dat is not written here; the changed record is left
 * for the caller to save.
 */
#include "robot/areafix_actions.h"

#include <cerrno>

#include "data/file_services.h"
#include "robot/areafix_records.h"

namespace {

// Lines of the reply end in this character alone, without a line feed, while console lines end in
// a newline.
constexpr char kCarriageReturn = 13;

const std::string kIndent15(15, ' ');
const std::string kIndent19(19, ' ');

constexpr const char* kReplyFullNotice =
    "\rReply Limit Reached, The Rest Of Your Request Was Not Carried Out.\r";
constexpr const char* kCommandLimitNotice =
    "\rCommand Limit Reached, The Rest Of Your Request Was Not Carried Out.\r";
const std::string kPausedLine = "Your Areas Are Paused: No Echomail Is Sent Until %RESUME.\r";

// Folds the ASCII letters a to z only and leaves other bytes as they are, so the result does not
// depend on the locale.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Gives entries of the form "add NAME: denied", the command first and its outcome after the colon.
void log_result(AreafixRequest& request, const std::string& command, const std::string& result) {
  log_entry(request, command + ": " + result);
}

// Both ends of the range count as in use. A record numbered outside it is passed over by the list
// and refused by add and remove.
bool area_number_in_use(int area_number) {
  return area_number >= kFirstAreaNumber && area_number <= kLastAreaNumber;
}

}  // namespace

// Compares the first count characters without regard to case; whatever follows them in word is
// ignored. count must not exceed the length of keyword, because only the length of word is checked
// before indexing.
bool begins_with_keyword(std::string_view word, std::string_view keyword, std::size_t count) {
  if (word.size() < count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (upper(word[i]) != upper(keyword[i])) return false;
  }
  return true;
}

// The two limits leave a notice in the reply, whereas failure holds the text of an error. Callers
// that must tell an error from a limit look at failure itself.
bool request_stopped(const AreafixRequest& request) {
  return request.reply_full || request.work_full || !request.failure.empty();
}

// Counts a command before it is carried out. With a limit of 3, commands one to three pass and the
// fourth brings the notice.
bool take_command(AreafixRequest& request) {
  if (request_stopped(request)) return false;
  if (request.commands >= kCommandLimit) {
    // Past the reply's bound on purpose: the notice must arrive.
    request.reply += kCommandLimitNotice;
    // From now on request_stopped is true, so a later call returns at the top and the notice is
    // added only once.
    request.work_full = true;
    request.log.push_back("command limit reached: the rest not carried out");
    return false;
  }
  ++request.commands;
  return true;
}

// The bound is tested after appending, so the text that crosses it stays whole and a change it
// reports is still told. The reply can therefore exceed kReplyLimit by one text and the notice.
void answer(AreafixRequest& request, std::string_view text) {
  if (request_stopped(request)) return;
  request.reply += text;
  if (request.reply.size() > kReplyLimit) {
    request.reply += kReplyFullNotice;
    request.reply_full = true;
    request.log.push_back("reply limit reached: the rest not carried out");
  }
}

void console_line(AreafixRequest& request, const std::string& text) {
  if (request.console_lines > kConsoleLineLimit) return;
  // The counter goes one past the limit to mark the notice as printed. With a limit of 3, lines
  // one to three are shown at counts 0 to 2, the fourth call prints the notice and leaves 4, and
  // later calls return above.
  if (request.console_lines++ == kConsoleLineLimit) {
    std::fputs((kIndent15 + "(Further Lines Of This Request Not Shown)\n").c_str(), request.console);
    return;
  }
  std::fputs(text.c_str(), request.console);
  std::fputc('\n', request.console);
}

// Bounds the log text of one request. The entry that crosses the limit is replaced by "..." and
// later ones are dropped; the limit messages of take_command and answer go straight into the log,
// so they appear even then.
void log_entry(AreafixRequest& request, const std::string& text) {
  if (request.log_bytes > kLogTextLimit) return;
  request.log_bytes += text.size() + 2;
  request.log.push_back(request.log_bytes > kLogTextLimit ? std::string("...") : text);
}

// Keeps "no such area" apart from "area.dat could not be read": both may return false, but only
// the second writes to failure.
bool find_area(const std::string& name, AreaRecord* area, std::string* failure) {
  int error = 0;
  bool found = find_area_by_echo_tag(name.c_str(), area, &error);
  if (error != 0) *failure = record_file_failure(kAreaFileName, error, errno);
  return found;
}

// False has two meanings: when failure is set the lookup broke down, otherwise the area is
// unknown, its number is out of use or the access level is too low. Callers must test failure
// first, or a read error would be reported as a denial. On success the record stays in
// current_area for the caller.
bool find_area_with_access(const std::string& name, AreafixRequest& request) {
  if (!find_area(name, &request.current_area, &request.failure)) return false;
  if (!area_number_in_use(request.current_area.area_number)) return false;
  return request.requester.access_level >= request.current_area.access_level;
}

// The set for the reply's destination zone is read at the first call and kept in the request, so
// listing many areas reads it once. An error shows only in failure, which the caller has to test
// before relying on the result.
bool area_carried_in_zone(int area_number, AreafixRequest& request) {
  if (!request.zone_rule_loaded) {
    request.zone_areas = areas_carried_in_zone(request.reply_header.destZone, &request.failure);
    request.zone_rule_loaded = true;
  }
  // The range test comes first so that a number outside the flags is never used as an index.
  return area_number >= 0 && area_number < static_cast<int>(kAreaFlagCount) &&
         request.zone_areas.test(area_number);
}

void add_area(const std::string& argument, AreafixRequest& request) {
  const std::string logged = "add " + console_safe(argument);
  if (!find_area_with_access(argument, request)) {
    if (!request.failure.empty()) return;
    // Unknown and forbidden areas get the same console line and log entry, and nothing is put in
    // the reply.
    console_line(request, kIndent19 + "Access Denied.");
    log_result(request, logged, "denied");
    return;
  }
  int area_number = request.current_area.area_number;
  bool carried = area_carried_in_zone(area_number, request);
  // The zone lookup may have failed just now; without this test the error would be answered as "No
  // Zone".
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

// Unlike adding, this does not ask whether the zone carries the area, so an area that is no longer
// carried can still be dropped. The answer is "Removed" whether or not the flag was set before.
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

void list_areas(AreafixRequest& request, ListKind kind, bool says_paused) {
  // Indexed by the value of ListKind, so the order of these texts must follow the order of its
  // enumerators.
  static constexpr const char* kLogged[] = {"list", "list linked", "list unlinked"};
  console_line(request, kIndent15 + "List Areas");
  if (says_paused && request.paused) answer(request, kPausedLine + kCarriageReturn);
  answer(request, std::string("---- Available Areas, * = Selected") + kCarriageReturn + kCarriageReturn);
  // Each area is answered while the file is being scanned. Selected areas are listed without
  // regard to access level or zone; the others need both. The cheap access test comes before the
  // zone test, which may have to load the zone's set.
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
        // Returning false ends the scan early once the reply is full or the zone lookup has
        // failed.
        return !request_stopped(request);
      },
      &request.failure);
  if (!read) return;
  answer(request,
         std::string(1, kCarriageReturn) + "----End Of Area List" + kCarriageReturn + kCarriageReturn);
  // The closing line above adds nothing to a stopped request, but the log entry needs its own
  // test, or a list cut short by an error would be logged as given.
  if (request.failure.empty()) log_entry(request, kLogged[static_cast<int>(kind)]);
}

void switch_archive(const std::string& argument, ArchiveCode code, AreafixRequest& request) {
  request.requester.archive_code = static_cast<char>(code);
  // The parentheses matter: without them the character 13 would be added to the literal's pointer,
  // skipping 13 characters of text, instead of being joined to a string.
  answer(request, kCarriageReturn + ("Archive Type Switched To \"" + argument + "\"") + kCarriageReturn);
  log_result(request, "archive " + console_safe(argument),
             std::string("switched to ") + archive_name(static_cast<char>(code)));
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
  // Only the leading letters decide, so "pkzip2" selects Pkzip and "ARCHIVE" selects Arc, while
  // "Pkz" has fewer than the 5 characters needed and is answered as unknown.
  for (const Archiver& archiver : kArchivers) {
    if (begins_with_keyword(argument, archiver.name, archiver.count)) {
      switch_archive(argument, archiver.code, request);
      return;
    }
  }
  answer(request, kCarriageReturn + ("Unknown Archive Type \"" + argument + "\"") + kCarriageReturn);
  log_result(request, "archive " + console_safe(argument), "unknown");
}

void change_password(const std::string& argument, AreafixRequest& request) {
  // The log and the console never show a password, old or new.
  if (!argument.empty()) request.secrets.push_back(argument);
  // A password of exactly the maximum length is accepted, and an empty one clears the stored
  // password. The figure 8 in the refusal and in the help text is written out by hand, so it has
  // to change together with the constant.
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
  // robots accept.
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
      "+<Area> <Area> ...        Add Several Areas; -<Area> <Area> ... Removes\r",
      "+COMP.* or -NET_*         Add Or Remove Every Area Whose Name Matches:\r",
      "                          * Stands For Any Text, ? For One Character\r",
      "+<Area_Name>,R=<n>        Add <Area_Name>; This Node Does Not Rescan\r",
      "%LIST                     List Areas You have Selected\r",
      "                          And Areas You have Access To.\r",
      "%QUERY or %LINKED         List Only The Areas You have Selected\r",
      "%UNLINKED                 List Only The Areas You May Add\r",
      "%INFO                     Your Address, Archive Type, Access Level\r",
      "                          And Selected Areas\r",
      "%PAUSE                    Stop Your Echomail, Keeping Your Areas\r",
      "%RESUME                   Send Your Echomail Again\r",
      "%HELP                     This Help\r",
      "%PASSWORD <Password>      Same As Password <Password>\r",
      "%PWD <Password>           Same As Password <Password>\r",
      "%COMPRESS <Type>          Same As Archive <Type>; Zip, Lha, Lzh Too\r",
      "%COMPRESS ?               List The Archive Types\r\r",
      "Subject: <Password> -L    After The Answers, -L Adds The List,\r",
      "                          -Q The Selected Areas, -H This Help.\r\r",
  };
  // Each text is a separate answer, so a reply that fills up is cut between two help lines and not
  // inside one.
  for (const char* text : kHelpTexts) answer(request, text);
  log_entry(request, "help");
}

// Only the paused mark changes here. A pause followed by a resume in the same request leaves the
// mark as it was at the start, with both answers in the reply.
void pause_areas(AreafixRequest& request) {
  if (request.paused) {
    answer(request, "\rYour Areas Are Paused Already.\r");
    log_entry(request, "pause: paused already");
    return;
  }
  // The flags stay where the commands see them; the caller moves them into
  // the pause file and clears them in systems.dat.
  request.paused = true;
  answer(request, kCarriageReturn + kPausedLine);
  log_entry(request, "pause: paused");
}

void resume_areas(AreafixRequest& request) {
  if (!request.paused) {
    answer(request, "\rYour Areas Are Not Paused.\r");
    log_entry(request, "resume: not paused");
    return;
  }
  request.paused = false;
  answer(request, "\rYour Areas Are Resumed: Echomail Is Sent Again.\r");
  log_entry(request, "resume: resumed");
}
