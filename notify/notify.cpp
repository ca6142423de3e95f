#include "notify/notify.h"

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/config.h"
#include "data/file_services.h"
#include "data/records.h"
#include "images/notify_images.h"
#include "images/tui_images.h"
#include "notify/notify_messages.h"
#include "tui/field_editor.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

constexpr int kEntryRow = 1;
constexpr int kEntryColumn = 5;
constexpr int kStandByRow = 8;
constexpr int kStandByColumn = 20;

constexpr int kNameRow = 3;
constexpr int kNameColumn = 18;
constexpr int kNameLength = 35;
constexpr int kNumberColumn = 26;
constexpr int kZoneRow = 6;
constexpr int kNetRow = 9;
constexpr int kNodeRow = 12;
constexpr int kNumberLength = 5;
constexpr const char* kNumberPicture = "99999";
constexpr long kLargestAddressNumber = 65535;

// Counts are written bright white on red, as the box's text.
constexpr int kWhite = 15;
constexpr int kRed = 4;

// The box that reports messages that could not be written, and its parts.
constexpr int kFailedRow = 8;
constexpr int kFailedColumn = 19;
constexpr int kCountRow = 10;
constexpr int kWrittenColumn = 31;
constexpr int kFailedCountColumn = 51;
constexpr int kOkTop = 11, kOkLeft = 37, kOkBottom = 13, kOkRight = 42;

std::string edit_name() {
  std::array<char, kNameLength + 1> name{};
  do {
    vid_goto(kNameRow, kNameColumn);
    static_cast<void>(fld_edit(kNameLength, name, kFieldKeepText, kFieldBeep, kFieldNoAutoExit,
                               kFieldKeepCase, kKeyEnter, kPictureNone));
  } while (name[0] == '\0');
  return std::string(name.data());
}

// The key that ended the field is not looked at: every ending key moves on.
std::uint16_t edit_address_number(int row) {
  std::array<char, kNumberLength + 1> digits{};
  long value = 0;
  do {
    vid_goto(row, kNumberColumn);
    static_cast<void>(fld_edit(kNumberLength, digits, kFieldKeepText, kFieldBeep, kFieldNoAutoExit,
                               kFieldKeepCase, kKeyEnter, kPictureFixed, kNumberPicture));
    value = std::strtol(digits.data(), nullptr, 10);
    // Five digits reach 99999; a number that does not fit the 16-bit address
    // field would silently become another address, so the field is asked again.
  } while (value > kLargestAddressNumber);
  return static_cast<std::uint16_t>(value);
}

// Shows one of the boxes at (8, 19) and waits for a left click on its OK
// button; other clicks are ignored. With counts, the box says how many
// messages were written and how many failed.
void show_box(const StoredImage& image, const NotifyResult* counts) {
  ms_hide();
  WindowHandle box = win_show_image(kFailedRow, kFailedColumn, image);
  if (counts != nullptr) {
    vid_goto(kCountRow, kWrittenColumn);
    vid_printf(kWhite, kRed, "%d", static_cast<int>(counts->written.size()));
    vid_goto(kCountRow, kFailedCountColumn);
    vid_printf(kWhite, kRed, "%d", counts->failed);
  }
  ms_goto(kOkTop + 1, kOkLeft + 2);  // on the OK button
  ms_show();
  for (;;) {
    int row = 0;
    int column = 0;
    // ms_click waits for input, so this loop sleeps rather than spins.
    if (ms_click(row, column) == 1 && row >= kOkTop && row <= kOkBottom && column >= kOkLeft &&
        column <= kOkRight) {
      break;
    }
  }
  ms_hide();
  static_cast<void>(win_close(box));
  ms_show();
}

}  // namespace

void send_echo_notifications() {
  if (!file_exists(kConfigFileName) || !file_exists(kSystemsFileName)) return;

  WindowHandle entry_window = win_show_image(kEntryRow, kEntryColumn, img_your_address);
  static_cast<void>(vid_cursor_shape(0, 1, 7));  // block cursor while typing
  NotifyEntries entries;
  entries.name = edit_name();
  entries.zone = edit_address_number(kZoneRow);
  entries.net = edit_address_number(kNetRow);
  entries.node = edit_address_number(kNodeRow);
  static_cast<void>(win_close(entry_window));

  WindowHandle working = win_show_image(kStandByRow, kStandByColumn, img_stand_by);
  // Nothing waits for input while the messages are written, so the notice is
  // put on the terminal now rather than at the next wait, after the work.
  vid_show_now();
  load_config();
  NotifyResult result = write_echo_notifications(entries, larkmesh_config());
  static_cast<void>(win_close(working));
  if (result.unread) {
    // Nothing was sent: a message would have told a system less than it receives.
    show_box(std::string_view(result.unread.file) == kSystemsFileName ? img_notify_systems_not_read
                                                                      : img_notify_area_not_read,
             nullptr);
  } else if (result.failed > 0) {
    show_box(img_notify_failed, &result);
  }
}
