// The request forms other robots accept, read for a line that matches none
// of the robot's own keywords (areafix_commands.h). Such a line is read with
// tabs counted as blanks; a tear line ("---...") and an origin line
// (" * Origin:") are never commands. Answers use the robot's own texts.
//
//   +TAG            adds TAG, as Add TAG does
//   -TAG            removes TAG, as Remove TAG does (not while removing is off)
//   +A B -C         several areas on one line: each further word takes the
//                   line's sign unless it carries its own
//   +COMP.* -NET_?  a word with * (any text) or ? (one character) is a
//                   pattern over the echo tags, letters A-Z in any case: +
//                   links every matching area the system may add (access level
//                   and zone rule as for one tag) that it does not receive, -
//                   unlinks every matching area it receives and has the access
//                   level for; one answer per area changed, one line when
//                   nothing changed
//   +TAG,R=50       a rescan asked for (",R", "/R", ",R=n", "/R=n" on the tag,
//   +TAG /R=50      or "R=n", "/R", "/R=n", ",R=n" as the next word): the area
//   +TAG R=50       is added as for +TAG and one line of the reply says that
//                   this node does not rescan by robot
//   TAG             a line that is exactly an existing echo tag adds it
//   %LIST, %QUERY (or %LINKED), %UNLINKED   the lists; a paused system's say so
//   %INFO           address, archive type, access level, paused or not and the
//                   linked areas (never the password)
//   %PAUSE, %RESUME the area flags move out of systems.dat into the pause file
//                   (nothing is sent) and back, exactly as they were
//   %HELP, %PASSWORD x, %PWD x
//   %COMPRESS x     as Archive x; ZIP, LHA and LZH (any case) name Pkzip and
//                   Lharc; %COMPRESS ? lists the archive types
//
// Each tag, pattern, % word and one-word line that names an echo tag takes one
// command of the request's bound (areafix_actions.h); a one-word line that is
// no tag costs only a look-up in a set read once per request.
#pragma once

#include <string_view>

#include "robot/areafix_commands.h"

// Carries out one line (cut at its comment, not yet normalised).
void execute_common_form(std::string_view line, AreafixRequest& request);
