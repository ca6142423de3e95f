// The Incoming Echo Traffic Report: echostat.dat turned into Traffic.dat.
#pragma once

// Zeroes the report's working state (the menu calls it before every report).
void traffic_report_reset_state();
// Writes Traffic.dat and offers to reset the statistics.
void traffic_report();
