/*
 * Checks the traffic report's dialogs and then the whole operation on a headless screen. The image
 * tests draw each expected box from its layout and compare it with the stored image. The screen
 * tests call traffic_report() itself on fixture input. That call returns only after its dialogs
 * are answered, so an idle hook works from inside it, looking at the screen and pushing the next
 * click or key. What the hook sees is kept in flags, which the test judges after the call together
 * with the files on disk and the restored screen.
 */
#include "report/traffic_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/file_services.h"
#include "images/report_images.h"
#include "platform/headless.h"
#include "tests/support/dialog_image_check.h"
#include "tests/support/headless_toolkit.h"
#include "tests/support/temp_dir_test.h"
#include "tests/support/unprivileged.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kText = 0x4F;
constexpr std::uint8_t kLight = 0x4C;
constexpr std::uint8_t kDark = 0x40;

// An empty string from image_differences means that nothing differs, and a failure prints the
// differences themselves. Positions in the drawings count from 0 inside the image.
TEST(TrafficImages, CreatingAndResetImagesMatchTheirLayout) {
  DialogDescription creating(3, 30, kText);
  creating.box(0, 1, 2, 28, kLight, kDark, false);
  creating.text(1, 2, "Creating Traffic.Dat . . .", kText);
  EXPECT_EQ(image_differences(img_creating_traffic, creating), "");
  EXPECT_EQ(image_header_word(img_creating_traffic, 0), 1);
  EXPECT_EQ(image_header_word(img_creating_traffic, 1), 7);

  DialogDescription reset(7, 27, kText);
  reset.box(0, 1, 6, 25, kLight, kDark, false);
  reset.text(1, 2, "Reset Traffic Database?", kText);
  reset.box(3, 3, 5, 8, kLight, kDark, true);
  reset.text(4, 4, "Yes ", kText);
  // With the image placed at row 1, column 12, this box covers screen rows 4-6 and columns 28-33,
  // the area the click tests below aim at.
  reset.box(3, 16, 5, 21, kLight, kDark, true);
  reset.text(4, 17, " No ", kText);
  EXPECT_EQ(image_differences(img_reset_traffic, reset), "");
  EXPECT_EQ(image_header_word(img_reset_traffic, 0), 1);
  EXPECT_EQ(image_header_word(img_reset_traffic, 3), 38);

  // This system's own box for a report that could not be written, laid out
  // like the other message boxes (7 x 39, sunken frame, raised " OK ").
  DialogDescription not_written(7, 39, kText);
  not_written.box(0, 1, 6, 37, kLight, kDark, false);
  not_written.text(1, 2, "Error, Could NOT Write Traffic.Dat.", kText);
  // Placed at row 3, column 17, this button covers screen rows 6-8 and columns 33-38. The tests
  // press it at row 7, column 35.
  not_written.box(3, 16, 5, 21, kLight, kDark, true);
  not_written.text(4, 17, " OK ", kText);
  EXPECT_EQ(image_differences(img_traffic_not_written, not_written), "");

  DialogDescription not_read(7, 39, kText);
  not_read.box(0, 1, 6, 37, kLight, kDark, false);
  not_read.text(1, 2, "Error, Could NOT Read Echostat.Dat.", kText);
  not_read.box(3, 16, 5, 21, kLight, kDark, true);
  not_read.text(4, 17, " OK ", kText);
  EXPECT_EQ(image_differences(img_echostat_not_read, not_read), "");

  struct Box {
    const StoredImage* image;
    const char* message;
    int column;
  } boxes[] = {{&img_echostat_not_reset, "Error, Could NOT Reset Statistics.", 2},
               {&img_report_not_journalled, "Error, Could NOT Write Lmx.Journal.", 2}};
  // Both boxes differ from the two above only in their message, so one drawing serves them, and
  // the trace names the message that failed.
  for (const Box& box : boxes) {
    SCOPED_TRACE(box.message);
    DialogDescription expected(7, 39, kText);
    expected.box(0, 1, 6, 37, kLight, kDark, false);
    expected.text(1, box.column, box.message, kText);
    expected.box(3, 16, 5, 21, kLight, kDark, true);
    expected.text(4, 17, " OK ", kText);
    EXPECT_EQ(image_differences(*box.image, expected), "");
  }
}

// A fixture installation in a fresh directory with the toolkit started as
// lmx starts it, on the headless backend.
class TrafficReportScreen : public TempDirTest {
 protected:
  // The state is zeroed here because the menu, which does it before every report, takes no part in
  // these tests.
  void SetUp() override {
    TempDirTest::SetUp();
    start_headless_toolkit(MouseKind::kReal);
    traffic_report_reset_state();
  }
  // Hooks set by the tests hold references to their local variables, and some tests leave theirs
  // set, so it is dropped here before anything else is torn down.
  void TearDown() override {
    headless_set_idle_hook({});
    TempDirTest::TearDown();
  }
  // Copies only the report's inputs, never the expected Traffic.dat, so a matching report must
  // come from the run. The name is kept for the comparison made during the first wait.
  void copy_fixture(const char* name) {
    fixture_ = name;
    for (const char* input : {"echostat.dat", "msgboard.bbs"})
      write_text(input, read_text(fs::path(LMX_REPORT_FIXTURES) / name / input));
  }
  static std::string expected_report(const char* name) {
    return read_text(fs::path(LMX_REPORT_FIXTURES) / name / "Traffic.dat");
  }
  // Runs the report; each time it waits with an empty script the next step
  // pushes more input. The first step checks the reset question on screen.
  void run_answering(std::vector<std::function<void()>> steps) {
    std::size_t next = 0;
    // Each wait uses one step and returns true after it has pushed input. Once the steps are used
    // up it returns false and pushes nothing.
    headless_set_idle_hook([&]() {
      if (next == steps.size()) return false;
      if (next == 0) {
        question_shown_ =
            screen_differences(img_reset_traffic, 1, 12, headless_cell_char, headless_cell_attr) == "";
        // The " No " text starts at screen column 12 + 17 = 29 in row 1 + 4 = 5, so column 30 is
        // its letter N.
        pointer_on_no_ =
            headless_pointer_shown() && headless_pointer_row() == 5 && headless_pointer_column() == 30;
        // Compared while the question is still open, which proves that the report is complete on
        // disk before the statistics can be deleted.
        report_written_ = read_text(kTrafficFileName) == expected_report(fixture_);
      }
      operator_looks_at_the_screen();
      steps[next++]();
      return true;
    });
    traffic_report();
    // Fails when the report returned before using every step, for example because a click that
    // should be ignored was taken as an answer.
    EXPECT_EQ(next, steps.size());
    headless_set_idle_hook({});
  }
  void expect_screen_restored() {
    EXPECT_EQ(win_open_count(), 0);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(headless_row_text(row), std::string(80, ' ')) << row;
    // Blank text alone would not reveal leftover colours. This cell lies under the reset question,
    // which covers rows 1-7 and columns 12-38.
    EXPECT_EQ(headless_cell_attr(2, 20), 0x07);
  }

  const char* fixture_ = "";
  // These three are set only at the first wait of run_answering, so they stay false when no
  // question ever appears.
  bool question_shown_ = false;
  bool pointer_on_no_ = false;
  bool report_written_ = false;
};

TEST_F(TrafficReportScreen, WithoutStatisticsNothingIsShownAndTheOldReportStays) {
  write_text(kTrafficFileName, "last month's report");
  traffic_report();
  EXPECT_EQ(read_text(kTrafficFileName), "last month's report");
  EXPECT_EQ(headless_frame_count(), 0);
  EXPECT_EQ(headless_pending(), 0);
}

TEST_F(TrafficReportScreen, YesWritesTheReportAndDeletesTheStatistics) {
  copy_fixture("one_node_two_areas");
  // Row 5, column 17 lies inside the "Yes " button, rows 4-6 and columns 15-20.
  run_answering({[] { headless_push_click(5, 17); }});
  EXPECT_TRUE(question_shown_);
  EXPECT_TRUE(pointer_on_no_);
  EXPECT_TRUE(report_written_);
  EXPECT_FALSE(fs::exists("echostat.dat"));
  EXPECT_EQ(read_text(kTrafficFileName), expected_report("one_node_two_areas"));
  EXPECT_EQ(traffic_report_state().longest_period, 10);
  expect_screen_restored();
}

TEST_F(TrafficReportScreen, NoKeepsTheStatisticsAndOtherClicksAreIgnored) {
  copy_fixture("one_node_two_areas");
  // All four steps must be used, so each of the first three clicks has to leave the question
  // waiting. Column 24 falls between the buttons, which end at 20 and begin at 28, and row 3 is
  // just above their top row 4.
  run_answering({[] { headless_push_click(5, 24); },     // between the buttons
                 [] { headless_push_click(5, 17, 2); },  // right button on "Yes"
                 [] { headless_push_click(3, 17); },     // above "Yes"
                 [] { headless_push_click(6, 33); }});   // the last cell of " No "
  EXPECT_TRUE(question_shown_);
  EXPECT_EQ(headless_pending(), 0);
  EXPECT_EQ(read_text("echostat.dat"),
            read_text(fs::path(LMX_REPORT_FIXTURES) / "one_node_two_areas" / "echostat.dat"));
  expect_screen_restored();
}

TEST_F(TrafficReportScreen, KeyboardPointerAnswersTheQuestion) {
  // Starts the toolkit again, in place of the real mouse chosen by SetUp, so that arrow keys move
  // the pointer and Enter clicks.
  start_headless_toolkit(MouseKind::kKeyboard);
  copy_fixture("one_node_two_areas");
  run_answering({[] {
    for (int step = 0; step < 12; ++step) headless_push_key(kKeyLeft);  // from column 30 to 18, on "Yes"
    headless_push_key(kKeyEnter);
  }});
  EXPECT_TRUE(question_shown_);
  EXPECT_FALSE(fs::exists("echostat.dat"));
  expect_screen_restored();
}

TEST_F(TrafficReportScreen, ReportThatCannotBeWrittenIsToldAndTheStatisticsStay) {
  copy_fixture("one_node_two_areas");
  // A directory under the report's name makes the write fail even for root, which file permissions
  // would not do.
  fs::create_directory(kTrafficFileName);
  bool box_shown = false;
  headless_set_idle_hook([&box_shown]() {
    // Once the right box has been seen, a further wait, such as a reset question, gets no answer
    // from here.
    if (box_shown) return false;
    box_shown =
        screen_differences(img_traffic_not_written, 3, 17, headless_cell_char, headless_cell_attr) == "";
    headless_push_click(7, 35);
    return true;
  });
  traffic_report();
  EXPECT_TRUE(box_shown);
  EXPECT_TRUE(fs::exists("echostat.dat"));
  expect_screen_restored();
}

// A folder whose entries this user may not remove (sticky, the files of
// another owner): "Yes" cannot delete echostat.dat, and a box says so. The
// report itself is written in place there, as last week's file is another
// owner's.
TEST_F(TrafficReportScreen, AResetThatCannotDeleteTheStatisticsSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "laying out another owner's files needs root";
  fs::create_directory("node");
  for (const char* input : {"echostat.dat", "msgboard.bbs"})
    write_text(fs::path("node") / input,
               read_text(fs::path(LMX_REPORT_FIXTURES) / "one_node_two_areas" / input));
  write_text("node/Traffic.dat", "last week's report\r\n");
  // Any user may read and overwrite these files, so the report can succeed and only the deletion
  // fails.
  for (const char* name : {"node/echostat.dat", "node/msgboard.bbs", "node/Traffic.dat"})
    ASSERT_EQ(chmod(name, 0666), 0);
  // In a sticky folder open to all, a user may create files but may remove or rename only their
  // own. Root owns these, so the unprivileged run cannot delete echostat.dat.
  ASSERT_EQ(chmod("node", 01777), 0);
  // Set by hand because copy_fixture would put the inputs in the current directory instead of
  // node.
  fixture_ = "one_node_two_areas";
  EXPECT_TRUE(run_unprivileged([this] {
    if (chdir("node") != 0) return false;
    bool told = false;
    run_answering({[] { headless_push_click(5, 17); },  // Yes
                   [&told] {
                     told = screen_differences(img_echostat_not_reset, 3, 17, headless_cell_char,
                                               headless_cell_attr) == "";
                     headless_push_click(7, 35);  // OK
                   }});
    // Everything seen during the run is folded into this one result, while the file contents are
    // compared afterwards from outside the folder.
    return told && question_shown_ && report_written_ && fs::exists("echostat.dat");
  }));
  EXPECT_EQ(read_text("node/Traffic.dat"), expected_report("one_node_two_areas"));
  EXPECT_EQ(read_text("node/echostat.dat"),
            read_text(fs::path(LMX_REPORT_FIXTURES) / "one_node_two_areas" / "echostat.dat"));
}

TEST_F(TrafficReportScreen, ResetStateStartsEveryRunFromZero) {
  copy_fixture("two_records");
  run_answering({[] { headless_push_click(5, 30); }});
  EXPECT_TRUE(report_written_);
  // A value other than zero first shows that the run filled the state. Without it the zero checks
  // below would pass even if the reset did nothing.
  EXPECT_EQ(traffic_report_state().longest_period, 30);
  traffic_report_reset_state();
  EXPECT_EQ(traffic_report_state().longest_period, 0);
  EXPECT_EQ(traffic_report_state().msg_total, 0.0f);
  EXPECT_EQ(traffic_report_state().stat_totals.msg_counts[2], 0);
}

// echostat.dat is there but cannot be read to its end (a read error in the
// middle, or no way to open it): the box says so, the previous report stays,
// and the statistics are never offered for deletion.
TEST_F(TrafficReportScreen, StatisticsThatCannotBeReadAreToldAndNeverOfferedForReset) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
  } cases[] = {
      {"second read fails",
       [] { file_services_set_read_hook([](int index) { return index == 1 ? EIO : 0; }); }},
      {"a FIFO, never opened",
       [] {
         // The regular file has to go first, since mkfifo fails on a name that exists. Opening a
         // FIFO for reading normally blocks until a writer comes, so a report that did so would
         // hang here.
         fs::remove("echostat.dat");
         ASSERT_EQ(mkfifo("echostat.dat", 0644), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    copy_fixture("two_records");
    write_text(kTrafficFileName, "last month's report");
    // Read before the file is spoiled, as the FIFO that replaces it has no contents to compare.
    const std::string statistics = read_text("echostat.dat");
    c.spoil();
    bool box_shown = false;
    int waits = 0;
    headless_set_idle_hook([&box_shown, &waits]() {
      // Only the first wait is answered. A second one would raise the count to 2 and fail the
      // check below.
      if (waits++ > 0) return false;
      operator_looks_at_the_screen();
      box_shown =
          screen_differences(img_echostat_not_read, 3, 17, headless_cell_char, headless_cell_attr) == "";
      EXPECT_EQ(headless_pointer_row(), 7);
      EXPECT_EQ(headless_pointer_column(), 35);
      headless_push_click(7, 35);
      return true;
    });
    traffic_report();
    // TearDown clears only the idle hook, so the read hook must be removed here or it would also
    // fail reads in the next case.
    file_services_set_read_hook(nullptr);
    EXPECT_TRUE(box_shown);
    EXPECT_EQ(waits, 1) << "only the box waited: no reset question";
    EXPECT_EQ(read_text(kTrafficFileName), "last month's report");
    EXPECT_TRUE(fs::exists("echostat.dat"));
    // Reading the FIFO would block, so contents are compared only when the statistics are still a
    // regular file.
    if (fs::is_regular_file("echostat.dat")) {
      EXPECT_EQ(read_text("echostat.dat"), statistics);
    }
    expect_screen_restored();
    // Clears the name so that copy_fixture in a following case creates a fresh file and does not
    // write into a FIFO.
    fs::remove("echostat.dat");
  }
}

}  // namespace
