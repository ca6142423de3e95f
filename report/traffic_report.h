// The Incoming Echo Traffic Report: echostat.dat turned into Traffic.dat (the
// file itself: report/traffic_file.h), then the question whether to reset the
// statistics, which deletes echostat.dat.
//
// Screens: img_creating_traffic at row 3, column 13 while the file is written;
// img_reset_traffic at row 1, column 12 with "Yes " (screen rows 4-6, columns
// 15-20) and " No " (columns 28-33), the pointer put on "No". When Traffic.dat
// cannot be written, img_traffic_not_written (row 3, column 17) says so and
// waits for its " OK " (rows 6-8, columns 33-38); the statistics are then kept
// and the reset question is not asked. The same holds, with
// img_echostat_not_read at the same place, when echostat.dat exists but
// cannot be read to its end: then Traffic.dat is left as it was. After "Yes",
// an echostat.dat that cannot be deleted (a folder whose entries this user
// may not remove) is told by img_echostat_not_reset; a report or reset that
// was made but could not be journalled, by img_report_not_journalled.
#pragma once

#include "report/traffic_file.h"

// Zeroes the report's working state (the menu calls it before every report).
void traffic_report_reset_state();
// The working state, as the last run left it (for tests).
const TrafficState& traffic_report_state();
// The main-menu operation. Without echostat.dat it returns at once, showing
// nothing and leaving Traffic.dat as it is.
void traffic_report();
// Shows the reset question and waits for a left click on one of its buttons:
// 1 "Yes", 0 "No"; other clicks are ignored.
int ask_reset_traffic();
