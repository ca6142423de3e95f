/*
 * Builds the traffic report as one string in memory and puts it in place of the old file only
 * after the statistics have been read. write_traffic_file adds each record to the totals in the
 * caller's TrafficState and has node_report_text format a section when the record's message total
 * is not zero; traffic_summary_text then formats the totals. The sections must come first, because
 * they find the longest period, by which the summary divides its counts. Deleting the statistics
 * is a separate call.
 */
#include "report/traffic_file.h"

#include <array>
#include <cstdio>
#include <vector>

#include "data/calendar.h"
#include "data/dos_names.h"
#include "data/file_services.h"
#include "data/records.h"

namespace {

constexpr int kPageLineLimit = 60;
// Pages are counted from these two, so they must match the lines the header functions add: title,
// node, number, dates, rule, three headings and rule make 9; the summary lacks node, number and
// dates and makes 6.
constexpr int kSectionHeaderLines = 9;
constexpr int kSummaryHeaderLines = 6;
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kFormFeed = "\f";

const std::string kRule(78, '=');
constexpr const char* kColumnHeadings[] = {
    "Area   Area                        Total     Avg.    Percentage     Bytes     ",
    "No.    Name                       Inported   Per     of             Imported",
    "                                             Day.    Traffic.",
};

// Measures with a first snprintf, then writes into a buffer with one extra byte for the
// terminating NUL, which the resize drops again. The values pass through C varargs, so each must
// have exactly the type its conversion names; hence the casts to long and unsigned long in the
// callers.
std::string formatted(const char* format, auto... values) {
  int length = std::snprintf(nullptr, 0, format, values...);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, values...);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

void add_line(std::string* text, const std::string& line) {
  *text += line;
  *text += kLineEnd;
}

void add_column_headings(std::string* text) {
  for (const char* heading : kColumnHeadings) add_line(text, heading);
}

// Board n of the walk exists and has statistics entries.
int reported_board_count(std::span<const std::string> board_names) {
  return board_names.size() < static_cast<std::size_t>(kStatAreaCount) ? static_cast<int>(board_names.size())
                                                                       : kStatAreaCount;
}

// The report replaces the whole file in one step: a reader (a printer
// spooler, the operator's viewer) never sees half of it.
constexpr DoorFile kTrafficDoorFile{kTrafficFileName, 0, true};
constexpr DoorFile kEchoStatDoorFile{kEchoStatFileName, kEchoStatRecordSize};

}  // namespace

// days must not be 0; both callers turn 0 into 1 beforehand. The widths put the count at column
// 35, the average at 45 and the percentage at 53, counted from 0. They are minimum widths, so a
// name longer than 30 characters is not cut but pushes the rest of the line to the right.
std::string traffic_area_line(int area_number, const std::string& board_name, long count, int days,
                              float total, std::uint32_t bytes) {
  std::string line = formatted("%-5d%-30s", area_number, board_name.c_str());
  line += formatted("%-5ld     ", count);
  // Division in long: the one 16-bit quotient that does not fit (-32768 / -1)
  // is printed as its true value instead of trapping.
  line += formatted("%-5ld   ", count / static_cast<long>(days));
  float percentage = total != 0.0f ? static_cast<float>(count) / total * 100.0f : 0.0f;
  // kept on purpose: values below 10 get a leading 0 (5.25 shows as 05.25),
  // which lines up the decimal points of the usual two-digit percentages.
  line += formatted(percentage < 10.0f ? "0%-2.2f   " : "%-2.2f   ", static_cast<double>(percentage));
  line += formatted("       %-8lu", static_cast<unsigned long>(bytes));
  line += kLineEnd;
  return line;
}

std::string traffic_section_header(int page, const EchoStatRecord& stat) {
  std::string text = kFormFeed;
  add_line(&text,
           formatted("                         Echomail Traffic Report                      Page %2d", page));
  add_line(&text, "                                   Node");
  add_line(&text, formatted("                                %5d/%-5d", stat.net, stat.node));
  // The year is printed as stored, with at least two digits: 97 stays 97 and 1997 appears in full.
  add_line(&text, formatted("                           %02d/%02d/%02d - %02d/%02d/%02d", stat.start_month,
                            stat.start_day, stat.start_year, stat.end_month, stat.end_day, stat.end_year));
  add_line(&text, kRule);
  add_column_headings(&text);
  add_line(&text, kRule);
  return text;
}

std::string traffic_summary_header(int page) {
  std::string text = kFormFeed;
  add_line(&text,
           formatted("                         Echomail Traffic Summary                     Page %2d", page));
  add_line(&text, kRule);
  add_column_headings(&text);
  add_line(&text, kRule);
  return text;
}

std::string traffic_closing_lines(float msg_total, std::uint32_t byte_sum) {
  std::string text;
  add_line(&text, kRule);
  add_line(&text, formatted("Total Msgs Imported    %-7ld", static_cast<long>(msg_total)));
  add_line(&text, formatted("Total Bytes Imported   %-8lu", static_cast<unsigned long>(byte_sum)));
  add_line(&text, "");
  return text;
}

// The float sum is exact: 500 counts of at most 32,768 in size reach 16,384,000, below the
// 16,777,216 up to which a float holds every whole number. Counts of opposite signs can cancel to
// 0.
float record_message_total(const EchoStatRecord& stat) {
  float total = 0.0f;
  for (int area = 1; area <= kStatAreaCount; ++area) total += static_cast<float>(stat.msg_counts[area]);
  return total;
}

std::string node_report_text(const EchoStatRecord& stat, float msg_total,
                             std::span<const std::string> board_names, std::int16_t* longest_period) {
  int page = 1;
  std::uint32_t byte_sum = 0;
  std::string text = traffic_section_header(page, stat);
  int lines = kSectionHeaderLines;
  int board_count = reported_board_count(board_names);
  for (int area = 1; area <= board_count; ++area) {
    std::int16_t count = stat.msg_counts[area];
    if (count == 0) continue;
    // Worked out only once an area has a line to print, so a record none of whose areas is listed
    // leaves *longest_period alone. A negative period never raises it either.
    std::int16_t days = days_between(stat.start_year, stat.start_month, stat.start_day, stat.end_year,
                                     stat.end_month, stat.end_day);
    if (days == 0) days = 1;
    if (days > *longest_period) *longest_period = days;
    text += traffic_area_line(area, board_names[area - 1], count, days, msg_total, stat.byte_counts[area]);
    byte_sum += stat.byte_counts[area];
    // The line just added is counted first: after the header's 9, the 52nd area line gives 61 and
    // starts a new page.
    if (++lines > kPageLineLimit) {
      text += traffic_section_header(++page, stat);
      lines = kSectionHeaderLines;
    }
  }
  text += traffic_closing_lines(msg_total, byte_sum);
  return text;
}

std::string traffic_summary_text(const TrafficTotals& totals, std::span<const std::string> board_names,
                                 std::int16_t longest_period) {
  int page = 1;
  std::uint32_t byte_sum = 0;
  std::string text = traffic_summary_header(page);
  int lines = kSummaryHeaderLines;
  float msg_total = 0.0f;
  for (int area = 1; area <= kStatAreaCount; ++area) msg_total += static_cast<float>(totals.msg_counts[area]);
  // The value is still 0 when no section printed an area line or when every period was negative;
  // the division in the area line needs something else.
  int days = longest_period == 0 ? 1 : longest_period;
  int board_count = reported_board_count(board_names);
  for (int area = 1; area <= board_count; ++area) {
    std::int64_t count = totals.msg_counts[area];
    if (count == 0) continue;
    text += traffic_area_line(area, board_names[area - 1], count, days, msg_total, totals.byte_counts[area]);
    byte_sum += totals.byte_counts[area];
    if (++lines > kPageLineLimit) {
      text += traffic_summary_header(++page);
      lines = kSummaryHeaderLines;
    }
  }
  text += traffic_closing_lines(msg_total, byte_sum);
  return text;
}

namespace {

// Every whole record of echostat.dat, read before anything is written, so a
// file that cannot be read to its end changes nothing. Reading stops at the
// first short read.
FileError read_statistics(std::vector<EchoStatRecord>* records) {
  ScopedFile file;  // only read: its close changes nothing
  static_cast<void>(file_take_errno());
  int result = file_open(kEchoStatFileName, kAccessRead, &file.handle);
  if (result != 0) return file_error_of(kEchoStatFileName, FileCall::kOpen, result);
  std::array<std::uint8_t, kEchoStatRecordSize> bytes{};
  std::size_t count_read = 0;
  for (;;) {
    static_cast<void>(file_take_errno());
    result = file_read(file.handle, bytes.size(), bytes.data(), &count_read);
    if (result != 0) return file_error_of(kEchoStatFileName, FileCall::kRead, result);
    // A read of 0 bytes at the end and a short tail both count as success: 6,044 bytes give two
    // records, and 7,000 bytes give the same two with the last 956 dropped. An empty file gives
    // none.
    if (count_read != bytes.size()) return {};
    records->push_back(decode_echostat_record(bytes));
  }
}

}  // namespace

// Only stat_totals is cleared here. longest_period carries over from the state passed in, so a new
// run needs a fresh or reset TrafficState.
TrafficResult write_traffic_file(TrafficState* state) {
  TrafficResult result;
  std::vector<EchoStatRecord> records;
  if ((result.failure = read_statistics(&records))) {
    result.run = TrafficRun::kStatisticsUnreadable;
    return result;
  }
  std::vector<std::string> board_names = read_board_names();
  state->stat_totals = TrafficTotals{};
  std::string report;
  for (const EchoStatRecord& record : records) {
    state->current_stat = record;
    state->msg_total = record_message_total(state->current_stat);
    for (int area = 1; area <= kStatAreaCount; ++area) {
      // Added before the test for traffic, so a record whose counts cancel to 0 gets no section
      // but still counts in the summary.
      state->stat_totals.msg_counts[area] += state->current_stat.msg_counts[area];
      state->stat_totals.byte_counts[area] += state->current_stat.byte_counts[area];
    }
    if (state->msg_total != 0.0f)
      report += node_report_text(state->current_stat, state->msg_total, board_names, &state->longest_period);
  }
  state->msg_total = 0.0f;
  for (int area = 1; area <= kStatAreaCount; ++area)
    state->msg_total += static_cast<float>(state->stat_totals.msg_counts[area]);
  report += traffic_summary_text(state->stat_totals, board_names, state->longest_period);

  const DoorResult written = door_change(kTrafficDoorFile, [&report](std::span<DoorFileState> files) {
    std::vector<std::uint8_t> bytes(report.begin(), report.end());
    // The report is a single record. Overwriting record 0 instead of appending keeps the old text
    // from staying beside the new.
    if (files[0].records.empty()) {
      files[0].records.push_back(DoorRecord{std::move(bytes), std::nullopt});
    } else {
      files[0].records[0].bytes = std::move(bytes);
    }
    return DoorVerdict::kWrite;
  });
  if (!written.written()) {
    result.run = TrafficRun::kReportNotWritten;
    // A busy file is reported as a lock error made up here, so the caller finds the reason in
    // failure in both cases.
    result.failure =
        written.busy ? FileError{kTrafficFileName, FileCall::kLock, kErrAccessDenied, 0} : written.failure;
    return result;
  }
  result.journal_failure = written.journal_failure;
  return result;
}

DoorResult reset_traffic_statistics() {
  return door_change(kEchoStatDoorFile, [](std::span<DoorFileState> files) {
    files[0].records.clear();
    files[0].delete_file = true;
    return DoorVerdict::kWrite;
  });
}
