/*
 * Checks the traffic report at three levels: single area lines and sections called directly, whole
 * runs compared with stored golden files, and runs broken off by a failed write or a kill. The
 * file tests work in the current directory, copying echostat.dat and msgboard.bbs there from a
 * fixture before calling write_traffic_file. The last test goes on to the reset and compares what
 * the journal holds with the statistics deleted.
 */
#include "report/traffic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "data/file_services.h"
#include "data/journal.h"
#include "tests/support/kill_at_write.h"
#include "tests/support/temp_dir_test.h"

namespace {

namespace fs = std::filesystem;

// Line-by-line difference, so a failing golden comparison says where it parts.
std::string first_difference(const std::string& expected, const std::string& actual) {
  std::istringstream want(expected), got(actual);
  std::string want_line, got_line;
  // The loop needs no end condition: each pass takes one line from both texts, so it returns at
  // the first difference or when both have run out.
  for (int line = 1;; ++line) {
    bool has_want = static_cast<bool>(std::getline(want, want_line));
    bool has_got = static_cast<bool>(std::getline(got, got_line));
    // Every line matched, yet the caller found the texts unequal. That happens when only one ends
    // with a newline, which getline strips, so the sizes are given instead.
    if (!has_want && !has_got)
      return "sizes differ: " + std::to_string(expected.size()) + " vs " + std::to_string(actual.size());
    // Comparing the lines alone is not enough: an empty line on one side and the end of the text
    // on the other can both leave an empty string.
    if (want_line != got_line || has_want != has_got) {
      return "line " + std::to_string(line) + "\n  expected: [" + (has_want ? want_line : "<end>") +
             "]\n  actual:   [" + (has_got ? got_line : "<end>") + "]";
    }
  }
}

using TrafficFileTest = TempDirTest;

TEST_F(TrafficFileTest, ReportsMatchTheirGoldenFilesByteForByte) {
  const fs::path fixtures = LMX_REPORT_FIXTURES;
  for (const char* name :
       {"one_node_two_areas", "two_records", "two_pages", "three_summary_pages", "bad_input", "no_traffic"}) {
    SCOPED_TRACE(name);
    for (const char* input : {"echostat.dat", "msgboard.bbs"})
      write_text(input, read_text(fixtures / name / input));
    // A report of an earlier run, in another case, is replaced, not appended to.
    write_text("TRAFFIC.DAT", "old report\r\n");
    TrafficState state;
    ASSERT_EQ(write_traffic_file(&state).run, TrafficRun::kWritten);
    // Either spelling of the name is accepted, but only one file may exist; two would mean the old
    // report was left beside the new one.
    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(".")) {
      std::string file = entry.path().filename().string();
      if (file == "Traffic.dat" || file == "TRAFFIC.DAT") reports.push_back(entry.path());
    }
    ASSERT_EQ(reports.size(), 1u);
    std::string expected = read_text(fixtures / name / "Traffic.dat");
    std::string actual = read_text(reports[0]);
    // A plain comparison keeps a failure from printing both reports in full; first_difference runs
    // only when it fails.
    EXPECT_TRUE(expected == actual) << first_difference(expected, actual);
    // All fixtures share one directory, so the report must go before the next round writes its own
    // old one.
    fs::remove(reports[0]);
  }
}

TEST_F(TrafficFileTest, SummaryAddsCountsOfEveryRecordAndKeepsTheLongestPeriod) {
  for (const char* input : {"echostat.dat", "msgboard.bbs"})
    write_text(input, read_text(fs::path(LMX_REPORT_FIXTURES) / "two_records" / input));
  TrafficState state;
  ASSERT_EQ(write_traffic_file(&state).run, TrafficRun::kWritten);
  EXPECT_EQ(state.stat_totals.msg_counts[1], 1);
  EXPECT_EQ(state.stat_totals.msg_counts[2], 249);
  EXPECT_EQ(state.stat_totals.byte_counts[2], 24900u);
  EXPECT_EQ(state.longest_period, 30);
  // After the run msg_total belongs to all records, not the last one: 1 + 249 = 250. Whole numbers
  // this small are exact in a float, so equality is a fair test.
  EXPECT_EQ(state.msg_total, 250.0f);
}

TEST(TrafficAreaLine, PercentagesBelowTenGetALeadingZero) {
  struct Case {
    long count;
    float total;
    const char* percentage;
  } cases[] = {{21, 400.0f, "05.25   "},
               {1, 200.0f, "00.50   "},
               {200, 200.0f, "100.00   "},
               {30, 40.0f, "75.00   "},
               {5, 0.0f, "00.00   "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percentage);
    std::string line = traffic_area_line(3, "Chat", c.count, 1, c.total, 7);
    // The percentage starts at column 53: 5 for the number, 30 for the name, 10 for the count and
    // 8 for the average. The length comes from the case because 100.00 is one character longer
    // than the others.
    EXPECT_EQ(line.substr(53, std::string(c.percentage).size()), c.percentage) << line;
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  }
}

TEST(TrafficAreaLine, AverageTruncatesTowardZeroAndNeverTraps) {
  EXPECT_EQ(traffic_area_line(1, "A", 7, 2, 7.0f, 0).substr(45, 8), "3       ");
  EXPECT_EQ(traffic_area_line(1, "A", -7, 2, 7.0f, 0).substr(45, 8), "-3      ");
  std::string line = traffic_area_line(1, "A", -32768, -1, 1.0f, 0);
  // Searched for instead of cut out by column, because -32768 takes six characters in a field of
  // five and shifts the rest by one.
  EXPECT_NE(line.find("-32768     32768   "), std::string::npos) << line;
}

TEST(NodeReport, BoardsPastTheFiveHundredthAreNotListed) {
  std::vector<std::string> names;
  for (int board = 1; board <= 502; ++board) names.push_back("Board " + std::to_string(board));
  EchoStatRecord stat;
  stat.msg_counts[500] = 4;
  stat.byte_counts[500] = 400;
  std::int16_t longest_period = 0;
  std::string text = node_report_text(stat, 4.0f, names, &longest_period);
  // The leading CR LF ties the match to the start of a line, and the two spaces are the padding of
  // the area number to five characters.
  EXPECT_NE(text.find("\r\n500  Board 500 "), std::string::npos);
  EXPECT_EQ(text.find("Board 501"), std::string::npos);
  EXPECT_NE(text.find("Total Bytes Imported   400 "), std::string::npos);
  // An invalid period counts as one day.
  EXPECT_EQ(longest_period, 1);
}

TEST_F(TrafficFileTest, UnwritableReportIsToldToTheCaller) {
  write_text("echostat.dat",
             read_text(fs::path(LMX_REPORT_FIXTURES) / "one_node_two_areas" / "echostat.dat"));
  // A directory of that name cannot be replaced by a file, which makes the write fail even for a
  // user whom permission bits would not stop.
  fs::create_directory("Traffic.dat");
  TrafficState state;
  const TrafficResult result = write_traffic_file(&state);
  EXPECT_EQ(result.run, TrafficRun::kReportNotWritten);
  EXPECT_EQ(result.failure.file, kTrafficFileName);
  EXPECT_TRUE(fs::is_directory("Traffic.dat"));
}

// The new report goes under a scratch name and replaces last week's only
// when whole: a full disk or a kill at any write leaves last week's report
// as it was, never a torn or empty one, and never the two run together.
TEST_F(TrafficFileTest, LastWeeksReportStaysUntilTheNewOneIsWhole) {
  const fs::path fixture = fs::path(LMX_REPORT_FIXTURES) / "three_summary_pages";
  for (const char* input : {"echostat.dat", "msgboard.bbs"}) write_text(input, read_text(fixture / input));
  const std::string last_week = "last week's report\r\n";
  const std::string expected = read_text(fixture / "Traffic.dat");
  write_text(kTrafficFileName, last_week);
  // An undisturbed run counts the writes, so the loop below can break each one in turn, the
  // journal's included.
  const int writes = writes_made_by([] {
    TrafficState counted;
    ASSERT_EQ(write_traffic_file(&counted).run, TrafficRun::kWritten);
  });
  ASSERT_EQ(read_text(kTrafficFileName), expected);
  for (int at = 0; at < writes; ++at) {
    SCOPED_TRACE(at);
    // Put back before each attempt, since an earlier one may have finished the report, and the old
    // text must be told apart from the new.
    write_text(kTrafficFileName, last_week);
    file_services_set_write_hook([at](int index) { return index == at ? ENOSPC : 0; });
    TrafficState state;
    const TrafficResult result = write_traffic_file(&state);
    // Taken out at once, so that the write_text below and the kill test do not meet the simulated
    // full disk.
    file_services_set_write_hook(nullptr);
    const std::string now = read_text(kTrafficFileName);
    if (result.run == TrafficRun::kWritten) {
      EXPECT_EQ(now, expected);  // only the journal's write failed
      EXPECT_TRUE(result.journal_failure);
    } else {
      EXPECT_EQ(now, last_week);
    }

    write_text(kTrafficFileName, last_week);
    ASSERT_TRUE(killed_at_write(at, [] {
      TrafficState killed;
      static_cast<void>(write_traffic_file(&killed));
    }));
    const std::string after_kill = read_text(kTrafficFileName);
    // Both are right: a kill before the replacement leaves the old report, and one at a later
    // write, such as the journal's, leaves the new one.
    EXPECT_TRUE(after_kill == last_week || after_kill == expected);
  }
}

TEST_F(TrafficFileTest, TheReportKeepsItsModeAndTheResetJournalsTheStatistics) {
  const fs::path fixture = fs::path(LMX_REPORT_FIXTURES) / "two_records";
  for (const char* input : {"echostat.dat", "msgboard.bbs"}) write_text(input, read_text(fixture / input));
  write_text(kTrafficFileName, "old");
  ASSERT_EQ(chmod(kTrafficFileName, 0640), 0);
  TrafficState state;
  ASSERT_EQ(write_traffic_file(&state).run, TrafficRun::kWritten);
  struct stat facts;
  ASSERT_EQ(stat(kTrafficFileName, &facts), 0);
  // The mask drops the file type bits that st_mode also carries and keeps the permissions with the
  // set-ID and sticky bits.
  EXPECT_EQ(facts.st_mode & 07777, 0640u);
  // Read before the reset, which deletes the only other copy to compare with.
  const std::string statistics = read_text("echostat.dat");
  ASSERT_TRUE(reset_traffic_statistics().written());
  EXPECT_FALSE(fs::exists("echostat.dat"));
  FileError failure;
  std::string journalled;
  for (const JournalEntry& entry : journal_read(&failure)) {
    // Each record goes in front of those already gathered, so the comparison below also relies on
    // the journal giving the file's last record first. Entries for Traffic.dat are passed over.
    if (entry.file == kEchoStatFileName && entry.before)
      journalled.insert(journalled.begin(), entry.before->begin(), entry.before->end());
  }
  // The integer division rounds down to whole records, because a partial record at the end is not
  // journalled as one.
  EXPECT_EQ(journalled, statistics.substr(0, statistics.size() / kEchoStatRecordSize * kEchoStatRecordSize));
}

}  // namespace
