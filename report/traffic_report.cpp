#include "report/traffic_report.h"

#include "data/file_services.h"
#include "data/record_door.h"
#include "images/report_images.h"
#include "tui/dialog.h"

namespace {

// The report's working state: kept between the menu's reset and the end of a
// run, so the summary can use what every section found.
struct ReportModule {
  TrafficState state;
};
ReportModule report;

constexpr ScreenCell kCreatingAt = {3, 13};
constexpr ScreenCell kResetAt = {1, 12};
constexpr int kYes = 0;
constexpr int kNo = 1;
constexpr DialogButton kResetButtons[] = {{.rect = {4, 15, 6, 20}, .letter = 'Y'},
                                          {.rect = {4, 28, 6, 33}, .letter = 'N'}};
// The pointer, Enter and Escape take "No": the statistics stay.
constexpr ButtonWait kResetWait = {
    .buttons = kResetButtons, .enter = kNo, .escape = kNo, .place_pointer = true, .pointer = {5, 30}};
constexpr ScreenCell kMessageAt = {3, 17};
constexpr DialogButton kOkButton[] = {{.rect = {6, 33, 8, 38}, .letter = 'O'}};
constexpr ButtonWait kOkWait = {
    .buttons = kOkButton, .enter = 0, .escape = 0, .place_pointer = true, .pointer = {7, 35}};

// One of the report's message boxes at (3, 17), until its OK.
void tell(const StoredImage& box_image) { static_cast<void>(dlg_box(box_image, kMessageAt, kOkWait)); }

}  // namespace

void traffic_report_reset_state() { report.state = TrafficState{}; }

const TrafficState& traffic_report_state() { return report.state; }

int ask_reset_traffic() { return dlg_box(img_reset_traffic, kResetAt, kResetWait) == kYes ? 1 : 0; }

void traffic_report() {
  if (!file_exists(kEchoStatFileName)) return;
  door_set_actor("screen", "Traffic Report");
  TrafficResult result;
  dlg_while_working(img_creating_traffic, kCreatingAt,
                    [&result] { result = write_traffic_file(&report.state); });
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
