// What the robot's commands do to one accepted request: link and unlink
// areas, list them, change the archive type and the password, send the help,
// pause and resume, and every answer they append to the reply. Both ways of
// asking (the robot's own keywords, areafix_commands.h, and the forms other
// robots accept, areafix_forms.h) end up here.
//
// The work of one request is bounded, whatever its text holds:
//   - answers: once the reply passes kReplyLimit bytes nothing more is
//     carried out and one line says so;
//   - commands: each line or word that makes the robot look something up or
//     change something takes one command; after kCommandLimit of them nothing
//     more is carried out and one line says so;
//   - console lines: after kConsoleLineLimit of them one line says that the
//     rest is not shown (the commands are still carried out);
//   - log entries: after kLogTextLimit bytes of them the rest is left out.
// The changes made before a limit was reached stay.
#pragma once

#include <string>
#include <string_view>

#include "robot/areafix_commands.h"

// Bounds of one request's work (see above).
constexpr std::size_t kCommandLimit = 2000;
constexpr std::size_t kConsoleLineLimit = 500;
constexpr std::size_t kLogTextLimit = 4096;

// True when word begins with the first count characters of keyword, letters
// A-Z compared without regard to case: how keywords and archive names match.
bool begins_with_keyword(std::string_view word, std::string_view keyword, std::size_t count);

// True once the request must not carry out anything more: a limit was
// reached or a file could not be read.
bool request_stopped(const AreafixRequest& request);

// Counts one command; false (nothing to carry out) once the request has
// stopped or the command limit is passed, which appends the limit's notice.
bool take_command(AreafixRequest& request);

// Appends text to the reply (nothing once stopped); past kReplyLimit the
// reply's notice is appended and the request stops.
void answer(AreafixRequest& request, std::string_view text);

// A console line of the request (the text is shown as it is: callers pass
// request text through console_safe first).
void console_line(AreafixRequest& request, const std::string& text);

// One entry of the request's log line ("add ECHO1: added").
void log_entry(AreafixRequest& request, const std::string& text);

// An area.dat that cannot be read sets request.failure through these.
// The first area with the echo tag (without regard to case).
bool find_area(const std::string& name, AreaRecord* area, std::string* failure);
// The area exists with a number in use and the requester's access level is
// at least the area's; the area becomes current.
bool find_area_with_access(const std::string& name, AreafixRequest& request);
// The zone rule: some system of the requester's zone receives the area in
// systems.dat as it was before this request.
bool area_carried_in_zone(int area_number, AreafixRequest& request);

// The robot's Add and Remove of one area, with their console lines and
// answers (the tag is echoed as typed).
void add_area(const std::string& tag, AreafixRequest& request);
void remove_area(const std::string& tag, AreafixRequest& request);

enum class ListKind { kAll, kLinked, kUnlinked };
// The area list; a paused system's list says so first when says_paused.
void list_areas(AreafixRequest& request, ListKind kind, bool says_paused);

// The robot's Archive with the argument as typed.
void change_archive(const std::string& argument, AreafixRequest& request);
// Sets the archive code named; the answer echoes the argument as typed.
void switch_archive(const std::string& argument, ArchiveCode code, AreafixRequest& request);
void change_password(const std::string& argument, AreafixRequest& request);
void send_help(AreafixRequest& request);

// %PAUSE and %RESUME: the system's area flags move out of systems.dat into
// the pause file and back (the caller writes both files).
void pause_areas(AreafixRequest& request);
void resume_areas(AreafixRequest& request);
