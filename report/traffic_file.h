// Traffic.dat, the printable Incoming Echo Traffic Report: one section per
// statistics record of echostat.dat that shows traffic, then a summary over
// all records. Areas are named after the boards of msgboard.bbs (board n is
// area n); area.dat is not consulted. Lines end with CR LF; every section and
// the summary begin on a new page with a form feed.
//
// A section page holds a 9-line header and at most 52 area lines, a summary
// page a 6-line header and at most 55: once a page's line count passes 60 the
// next page's header is written at once, even when no area line follows.
//
// Choices made here:
//   - Boards past the 500th have no statistics entries; they end the walk over
//     msgboard.bbs (no line, no count).
//   - The summary keeps its per-area message sums in 64 bits, so areas whose
//     counts over several records pass 32,767 are not shown negative.
//   - An area's average is count / days in integer division truncating toward
//     zero; days of 0 count as 1, negative days (a period that ends before it
//     starts) are used as they are.
//   - The percentage is count / total x 100 in single precision; with a total
//     of 0 (counts of opposite signs cancelling out in the summary) it is 0
//     instead of a division by zero.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "data/file_error.h"
#include "data/record_door.h"
#include "report/echostat.h"

inline constexpr const char* kTrafficFileName = "Traffic.dat";

// Per-area sums over every record of a run (entry 0 unused).
struct TrafficTotals {
  std::array<std::int64_t, kStatEntryCount> msg_counts{};
  std::array<std::uint32_t, kStatEntryCount> byte_counts{};
};

// The working state of one run; all zero before it starts.
struct TrafficState {
  EchoStatRecord current_stat;
  TrafficTotals stat_totals;
  float msg_total = 0.0f;           // message count of one record, then of the totals
  std::int16_t longest_period = 0;  // largest day count of any section's area line
};

// One area line, CR LF included: number and board name, count, average per
// day, percentage of total, bytes.
std::string traffic_area_line(int area_number, const std::string& board_name, long count, int days,
                              float total, std::uint32_t bytes);
// The 9 header lines of a section page (form feed first).
std::string traffic_section_header(int page, const EchoStatRecord& stat);
// The 6 header lines of a summary page (form feed first).
std::string traffic_summary_header(int page);
// Rule, message total (truncated to a whole number), byte sum, empty line.
std::string traffic_closing_lines(float msg_total, std::uint32_t byte_sum);

// Sum of a record's message counts of areas 1 to 500.
float record_message_total(const EchoStatRecord& stat);
// The section of one record with msg_total messages in all; raises
// *longest_period to the day count when that is larger.
std::string node_report_text(const EchoStatRecord& stat, float msg_total,
                             std::span<const std::string> board_names, std::int16_t* longest_period);
// The summary over the totals, every area's days taken as longest_period (1 when 0).
std::string traffic_summary_text(const TrafficTotals& totals, std::span<const std::string> board_names,
                                 std::int16_t longest_period);

enum class TrafficRun {
  kWritten,               // Traffic.dat holds the whole report
  kStatisticsUnreadable,  // echostat.dat could not be opened or read to its end; nothing was written
  kReportNotWritten,      // the new report could not be written: Traffic.dat is last week's
};

// What a run did, and the journal's failure when the report was written but
// not journalled.
struct TrafficResult {
  TrafficRun run = TrafficRun::kWritten;
  FileError failure;          // why echostat.dat was not read or the report not written
  FileError journal_failure;  // written, but not journalled
};

// The run in the current directory: reads every whole record of echostat.dat
// first (a file that cannot be opened, or a read that fails, ends the run
// before Traffic.dat is touched), then makes the whole report in memory (a
// section for each record with traffic, accumulating into
// state->stat_totals, then the summary) and puts it in place of Traffic.dat
// in one step through the door (data/record_door.h): written under a scratch
// name and renamed when whole, keeping the file's owner, group, mode and
// links, journalled. A report that cannot be written leaves last week's as
// it was. The caller tests that echostat.dat exists first.
TrafficResult write_traffic_file(TrafficState* state);

// The reset after "Yes": deletes echostat.dat through the door, journalling
// every statistics record it held (so lmx --undo can give them back).
// Success, or why it could not be deleted (the file then stays).
DoorResult reset_traffic_statistics();
