/*
 * Turns the linked systems of one zone into netmail messages that list their echo areas. A run
 * first loads the area, system and pause records whole into memory, and stops before touching the
 * netmail directory if one of these reads fails. It then walks the systems in file order, building
 * a header and the text lines for each match and handing both to write_message. The message number
 * is carried from one system to the next, while the result collects the numbers used and the
 * failures.
 */
#include "notify/notify_messages.h"

#include <cerrno>
#include <map>
#include <unordered_map>

#include "data/file_services.h"
#include "data/text_routines.h"

namespace {

constexpr const char* kToUserName = "SysOp";
constexpr const char* kSubject = "Echo Areas";
constexpr const char* kLinkedSentence = "You Are Linked To This System For The Echo Areas Listed Below.";
// The robot's words for a paused system (robot/areafix_actions.cpp).
constexpr const char* kPausedLine = "Your Areas Are Paused: No Echomail Is Sent Until %RESUME.";

// Every whole record of a record file (none when it is missing); false with
// *unread set when it exists but cannot be read to its end.
template <typename Record, std::size_t kSize, Record (*decode)(std::span<const std::uint8_t, kSize>)>
bool read_whole(const char* name, std::vector<Record>* records, FileError* unread) {
  static_cast<void>(file_take_errno());
  // Cleared first, so that the errno stored in *unread below cannot be left over from an earlier
  // call.
  errno = 0;
  const int result =
      visit_record_file(name, kSize, [records](std::size_t, std::span<const std::uint8_t> bytes) {
        records->push_back(decode(bytes.first<kSize>()));
        return true;
      });
  if (result == 0) return true;
  *unread = FileError{name, FileCall::kRead, result, errno};
  return false;
}

}  // namespace

StoredMessageHeader notification_header(const NotifyEntries& entries, const SystemRecord& system,
                                        bool send_direct) {
  StoredMessageHeader header;
  set_text_padded(header.fromUserName, entries.name);
  set_text_padded(header.toUserName, kToUserName);
  set_text_padded(header.subject, kSubject);
  format_message_date(header.dateTime);
  header.origZone = entries.zone;
  header.origNet = entries.net;
  header.origNode = entries.node;
  header.destZone = system.zone;
  header.destNet = system.net;
  header.destNode = system.node;
  header.attribute = kWrittenMessageAttributes;
  // The send-direct mark travels in replyTo as 1 or 0, so the field holds no link to another
  // message.
  header.replyTo = send_direct ? 1 : 0;
  header.cost = 0;
  return header;
}

std::vector<std::string> notification_lines(const SystemRecord& system, std::span<const AreaRecord> areas,
                                            const PauseRecord* paused) {
  // Lookups take the first record with a number, as a read from the start of
  // area.dat would.
  std::unordered_map<int, const AreaRecord*> first_area_of_number;
  // try_emplace keeps the entry already there, so of two records numbered 3 the earlier one wins.
  // The map points into areas, which must outlive it.
  for (const AreaRecord& area : areas) first_area_of_number.try_emplace(area.area_number, &area);

  std::vector<std::string> lines = {kLinkedSentence, ""};
  SystemRecord linked = system;
  if (paused != nullptr) {
    lines.insert(lines.end(), {kPausedLine, ""});
    // Only set flags are copied: a zero in the pause record must not clear a flag the system's
    // record holds. With 7 in the record and 3 and 1000 kept, the list covers 3, 7 and 1000.
    for (std::size_t area = 0; area < kAreaFlagCount; ++area)
      if (paused->area_flags[area] != 0) linked.area_flags[area] = paused->area_flags[area];
  }
  for (int area_number = kFirstAreaNumber; area_number <= kLastAreaNumber; ++area_number) {
    if (!receives_area(linked, area_number)) continue;
    auto found = first_area_of_number.find(area_number);
    if (found == first_area_of_number.end()) continue;
    lines.push_back(field_text(found->second->echo_tag));
  }
  return lines;
}

NotifyResult write_echo_notifications(const NotifyEntries& entries, const LarkmeshConfig& config) {
  NotifyResult result;
  std::vector<AreaRecord> areas;
  std::vector<SystemRecord> systems;
  std::vector<PauseRecord> pauses;
  // The || stops at the first file that fails, so unread names that one and the later files are
  // not tried.
  if (!read_whole<AreaRecord, kAreaRecordSize, decode_area_record>(kAreaFileName, &areas, &result.unread) ||
      !read_whole<SystemRecord, kSystemRecordSize, decode_system_record>(kSystemsFileName, &systems,
                                                                         &result.unread) ||
      !read_whole<PauseRecord, kPauseRecordSize, decode_pause_record>(kPauseFileName, &pauses,
                                                                      &result.unread))
    return result;
  // The first pause record of an address counts.
  std::map<SystemAddress, const PauseRecord*> paused;
  // The map points into pauses, so that vector must not change from here on.
  for (const PauseRecord& pause : pauses) paused.try_emplace(pause.address, &pause);
  const std::string netmail_dir = field_text(config.netmail_dir);
  message_remove_stale_scratch(netmail_dir);
  int message_number = next_message_number(netmail_dir);
  for (const SystemRecord& system : systems) {
    if (system.zone != entries.zone) continue;
    StoredMessageHeader header = notification_header(entries, system, config.send_direct != 0);
    const auto pause = paused.find(SystemAddress{system.zone, system.net, system.node});
    std::vector<std::string> lines =
        notification_lines(system, areas, pause != paused.end() ? pause->second : nullptr);
    int number_used = 0;
    std::string failure;
    if (write_message(netmail_dir, message_number, header, lines, &number_used, &failure) == 0) {
      result.written.push_back(number_used);
      // Counts on from the number really used, which can be higher than the one asked for: if 6 is
      // asked for but taken and 7 is used, the next system starts at 8.
      message_number = number_used + 1;
    } else {
      // Nothing was named, so the number stays free for the next system.
      if (result.failed++ == 0) result.first_failure = failure;
    }
  }
  return result;
}
