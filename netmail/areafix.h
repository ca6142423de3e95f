// The Areafix robot: answers subscription requests stored as netmail.
//
// One run reads Larkmesh.cfg, systems.dat and area.dat in the current
// directory and the messages 1 to N present in netmail_dir when it starts. A
// message addressed to "Areafix" at matrix address 1 to 10 is a request: the
// sender's system record must exist and its password must equal the subject
// (an empty stored password accepts any subject). The commands of an accepted
// request are answered with a reply message numbered above every message
// present; the sender's record is written back in place; the request is
// deleted, accepted or not. Other messages are left alone.
//
// Files a run may touch: the requests (read, then deleted), the replies it
// creates (exclusively, never over an existing file), the scratch file
// "reply" (removed at the start, since a leftover holds another system's
// answers), systems.dat (one record in place per answered request) and
// area.dat (read). Nothing in a request names any other file.
#pragma once

#include <cstdio>

// While zero, "Remove" requests are not carried out (the -N switch clears it).
extern int allow_remove;

// Processes every request in the netmail directory; prints plain log lines on
// standard output, after clearing the screen when it is a terminal.
void run_areafix();

// The same run with the log lines written to console. When the console is a
// terminal the screen is cleared first (and left as it is afterwards, so the
// lines stay visible); otherwise only plain lines are written.
void run_areafix_on(std::FILE* console, bool console_is_terminal);
