#include "report/traffic_report.h"

#include "data/file_services.h"
#include "data/record_door.h"
#include "images/report_images.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

// The report's working state: kept between the menu's reset and the end of a
// run, so the summary can use what every section found.
struct ReportModule {
  TrafficState state;
};
ReportModule report;

struct Button {
  int top, left, bottom, right;
  bool holds(int row, int column) const {
    return row >= top && row <= bottom && column >= left && column <= right;
  }
};

constexpr int kCreatingRow = 3;
constexpr int kCreatingColumn = 13;
constexpr int kResetRow = 1;
constexpr int kResetColumn = 12;
constexpr Button kYesButton = {4, 15, 6, 20};
constexpr Button kNoButton = {4, 28, 6, 33};
constexpr int kNoLabelRow = 5;
constexpr int kNoLabelColumn = 30;
constexpr int kMessageRow = 3;
constexpr int kMessageColumn = 17;
constexpr Button kOkButton = {6, 33, 8, 38};
constexpr int kLeftButton = 1;

// Waits for a left click inside one of the buttons; returns its index.
int wait_for_button(std::initializer_list<Button> buttons) {
  for (;;) {
    int row = 0;
    int column = 0;
    if (ms_click(row, column) != kLeftButton) continue;
    int index = 0;
    for (const Button& button : buttons) {
      if (button.holds(row, column)) {
        ms_drop_double_click();  // the box closes: its second click stays out of the menu
        return index;
      }
      ++index;
    }
  }
}

// One of the report's message boxes at (3, 17), until its OK is clicked.
void tell(const StoredImage& box_image) {
  WindowHandle box = win_show_image(kMessageRow, kMessageColumn, box_image);
  ms_goto(kOkButton.top + 1, kOkButton.left + 2);
  ms_show();
  static_cast<void>(wait_for_button({kOkButton}));
  ms_hide();
  static_cast<void>(win_close(box));
}

}  // namespace

void traffic_report_reset_state() { report.state = TrafficState{}; }

const TrafficState& traffic_report_state() { return report.state; }

int ask_reset_traffic() {
  WindowHandle question = win_show_image(kResetRow, kResetColumn, img_reset_traffic);
  ms_goto(kNoLabelRow, kNoLabelColumn);
  ms_show();
  int chosen = wait_for_button({kYesButton, kNoButton});
  ms_hide();
  static_cast<void>(win_close(question));
  return chosen == 0 ? 1 : 0;
}

void traffic_report() {
  if (!file_exists(kEchoStatFileName)) return;
  WindowHandle creating = win_show_image(kCreatingRow, kCreatingColumn, img_creating_traffic);
  // Nothing waits for input while the file is written, so the notice is put
  // on the terminal now rather than at the next wait, after the work.
  vid_show_now();
  door_set_actor("screen", "Traffic Report");
  const TrafficResult result = write_traffic_file(&report.state);
  static_cast<void>(win_close(creating));
  // The statistics are all there is to rebuild the report from, so they are
  // never offered for deletion when they were not read whole or the report
  // did not reach the disk.
  if (result.run == TrafficRun::kStatisticsUnreadable) {
    tell(img_echostat_not_read);
    return;
  }
  if (result.run == TrafficRun::kReportNotWritten) {
    tell(img_traffic_not_written);  // last week's report stays as it was
    return;
  }
  if (result.journal_failure) tell(img_report_not_journalled);
  if (ask_reset_traffic() != 1) return;
  const DoorResult reset = reset_traffic_statistics();
  if (!reset.written()) {
    tell(img_echostat_not_reset);  // the statistics stay, and go on counting
  } else if (reset.journal_failure) {
    tell(img_report_not_journalled);
  }
}
