// The Areafix robot: answers subscription requests stored as netmail.
#pragma once

// While zero, "Remove" requests are not carried out (the -N switch clears it).
extern int allow_remove;

// Processes every request in the netmail directory; prints plain log lines.
void run_areafix();
