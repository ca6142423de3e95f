// The Areafix request language: reads the text of one accepted request line
// by line and carries out its commands on the requester's system record (in
// memory; the caller writes it back) and collects the answers, which become
// the reply's body.
//
// Line rules: bytes 10, 141 and 161 are dropped; a line ends with byte 13
// (a text that holds no byte 13 at all ends its lines with byte 10 instead);
// a line that reaches 80 stored bytes before its end ends the whole request
// (the rest is ignored); a NUL ends a line's text; a line that starts with
// byte 1 is a kludge and ignored; ";" starts a comment; blanks are
// normalised; the first word is the command, the second its argument.
//
// Commands: ADD, Remove, List, Archive, Password and Help (or a word starting
// with "?"), each matched by its first letters without regard to case. Lines
// that match none of them may use the forms other robots accept
// (areafix_forms.h). What the commands do, and the bounds of one request's
// work, are in areafix_actions.h.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "data/records.h"
#include "netmail/message.h"

// Answers stop once the reply's body passes this many bytes.
constexpr std::size_t kReplyLimit = 64 * 1024;

// One accepted request.
struct AreafixRequest {
  SystemRecord requester;            // changed by the commands
  StoredMessageHeader reply_header;  // destZone is the requester's zone
  std::FILE* console = nullptr;      // console lines
  std::string name;                  // the request's file, for failure texts
  bool allow_remove = true;

  std::string reply;              // the answers so far, every line ended by 13
  bool reply_full = false;        // the answers passed kReplyLimit: nothing more is carried out
  bool work_full = false;         // the command limit was reached: nothing more is carried out
  std::size_t commands = 0;       // commands carried out so far
  std::size_t console_lines = 0;  // console lines written so far
  std::size_t log_bytes = 0;      // bytes of log entries so far
  bool rescan_answered = false;   // the line that this node does not rescan was sent
  // Set when a file the commands need could not be read ("<file>: <reason>"):
  // the request must then be kept unanswered, so nothing more is carried out.
  std::string failure;
  // Each command carried out and its result ("add ECHO1: added"), for the log.
  std::vector<std::string> log;
  // Password texts the answers quote; a reply shown on the console (dry run)
  // hides them.
  std::vector<std::string> secrets;

  // The zone rule answers from systems.dat as it was before the request,
  // so one read per request serves every area.
  bool zone_rule_loaded = false;
  std::bitset<kAreaFlagCount> zone_areas;

  AreaRecord current_area;

  // The echo tags of area.dat in upper case, read once when a one-word line
  // first asks whether it is a tag: lines of plain text then cost no look-up.
  bool tags_loaded = false;
  std::unordered_set<std::string> area_tags;

  // The system's pause. While it is paused, requester's area flags are the
  // ones kept in the pause file, joined by any flag its record in systems.dat
  // holds (a link made meanwhile, or a pause that was cut short before the
  // record was cleared); the commands act on those.
  bool paused_at_start = false;
  bool paused = false;
};

// Reads the request text from the handle's current position to the end of
// the file and executes its lines; with line_feeds_end_lines (a text without
// any carriage return) byte 10 ends a line as byte 13 does. A read error sets
// request.failure.
void process_request_body(int handle, AreafixRequest& request, bool line_feeds_end_lines = false);

// Executes one line (with or without its carriage return).
void execute_areafix_line(std::string_view line, AreafixRequest& request);

// The subject of a request: the password alone, or the password, a blank and
// switches -L (list), -Q (linked areas only) and -H (help), any case, each a
// word of its own. switches holds their letters in order ("LH"); it is empty
// when the subject has no such form (password is then the whole subject).
struct RequestSubject {
  std::string password;
  std::string switches;
};
RequestSubject parse_request_subject(const std::string& subject);

// Carries out the subject's switches after the text's commands: a list, a
// list of the linked areas or the help, in the order given.
void execute_subject_switches(const std::string& switches, AreafixRequest& request);

// The addresses that kludge lines of the request text give. Tossers that keep
// date stamps in the header's zone and point words write them here.
struct KludgeAddress {
  bool has_intl = false;  // ^AINTL <dest zone:net/node> <orig zone:net/node>
  std::uint16_t dest_zone = 0;
  std::uint16_t orig_zone = 0;
  bool has_fmpt = false;  // ^AFMPT <orig point>
  std::uint16_t orig_point = 0;
  bool has_topt = false;  // ^ATOPT <dest point>
  std::uint16_t dest_point = 0;
};
// What one pass over the request text finds before its lines are carried out.
struct RequestTextScan {
  KludgeAddress address;
  bool has_own_pid = false;          // a ^APID kludge as this system writes it
  bool has_carriage_return = false;  // false: byte 10 ends the text's lines
};
// Reads the text from the handle's position to its end. A kludge line ends
// at byte 13 or byte 10; malformed kludges are ignored. 0, or the error number
// of a read that failed (errno left as it set it).
int scan_request_text(int handle, RequestTextScan* scan);
// Puts the kludges' zones and points into the header: zones from INTL when
// it is there; points from FMPT and TOPT, and 0 for a missing one when the
// message has any of the three kludges (its header words may then hold
// something else). Without kludges the header stays as it is.
void apply_kludge_address(const KludgeAddress& address, StoredMessageHeader* request);

// Bytes of request text safe to show on a console: control codes (below 32
// and 127) become "?", so a request cannot send terminal control sequences.
std::string console_safe(std::string_view text);
