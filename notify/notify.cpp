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
#include "tui/colours.h"
#include "tui/dialog.h"
#include "tui/field_editor.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

constexpr int kEntryRow = 1;
constexpr int kEntryColumn = 5;
constexpr ScreenCell kStandByAt = {8, 20};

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
constexpr int kCountFg = colour::kWhite;
constexpr int kCountBg = colour::kRed;

// The box that reports messages that could not be written, and its parts.
constexpr int kFailedRow = 8;
constexpr int kFailedColumn = 19;
constexpr int kCountRow = 10;
constexpr int kWrittenColumn = 31;
constexpr int kFailedCountColumn = 51;
constexpr DialogButton kFailedOk[] = {{.rect = {11, 37, 13, 42}, .letter = 'O'}};
constexpr ButtonWait kFailedWait = {
    .buttons = kFailedOk, .enter = 0, .escape = 0, .place_pointer = true, .pointer = {12, 39}};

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

// Shows one of the boxes at (8, 19) and waits for its OK button
// (tui/dialog.h); other clicks are ignored. With counts, the box says how
// many messages were written and how many failed.
void show_box(const StoredImage& image, const NotifyResult* counts) {
  ms_hide();
  ms_push_pos();
  WindowHandle box = win_show_image(kFailedRow, kFailedColumn, image);
  if (counts != nullptr) {
    vid_goto(kCountRow, kWrittenColumn);
    vid_printf(kCountFg, kCountBg, "%d", static_cast<int>(counts->written.size()));
    vid_goto(kCountRow, kFailedCountColumn);
    vid_printf(kCountFg, kCountBg, "%d", counts->failed);
  }
  static_cast<void>(dlg_wait(kFailedWait));
  static_cast<void>(win_close(box));
  ms_pop_pos();
}

}  // namespace

void send_echo_notifications() {
  if (!file_exists(kConfigFileName) || !file_exists(kSystemsFileName)) return;

  WindowHandle entry_window = win_show_image(kEntryRow, kEntryColumn, img_your_address);
  vid_set_cursor(CursorShape::kBlock);  // while typing
  NotifyEntries entries;
  entries.name = edit_name();
  entries.zone = edit_address_number(kZoneRow);
  entries.net = edit_address_number(kNetRow);
  entries.node = edit_address_number(kNodeRow);
  static_cast<void>(win_close(entry_window));

  NotifyResult result;
  dlg_while_working(img_stand_by, kStandByAt, [&entries, &result] {
    load_config();
    result = write_echo_notifications(entries, larkmesh_config());
  });
  if (result.unread) {
    // Nothing was sent: a message would have told a system less than it receives.
    const std::string_view unread = result.unread.file;
    show_box(unread == kSystemsFileName ? img_notify_systems_not_read
             : unread == kAreaFileName  ? img_notify_area_not_read
                                        : img_notify_paused_not_read,
             nullptr);
  } else if (result.failed > 0) {
    show_box(img_notify_failed, &result);
  }
}
