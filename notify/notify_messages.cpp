#include "notify/notify_messages.h"

#include <cerrno>
#include <type_traits>
#include <unordered_map>

#include "data/file_services.h"
#include "data/text_routines.h"

namespace {

constexpr const char* kToUserName = "SysOp";
constexpr const char* kSubject = "Echo Areas";
constexpr const char* kLinkedSentence = "You Are Linked To This System For The Echo Areas Listed Below.";

// Every whole record of a record file (none when it is missing); false with
// *unread set when it exists but cannot be read to its end.
template <typename Record>
bool read_whole(const char* name, std::vector<Record>* records, FileError* unread) {
  constexpr std::size_t kSize = std::is_same_v<Record, SystemRecord> ? kSystemRecordSize : kAreaRecordSize;
  static_cast<void>(file_take_errno());
  errno = 0;
  const int result =
      visit_record_file(name, kSize, [records](std::size_t, std::span<const std::uint8_t> bytes) {
        if constexpr (std::is_same_v<Record, SystemRecord>) {
          records->push_back(decode_system_record(bytes.first<kSystemRecordSize>()));
        } else {
          records->push_back(decode_area_record(bytes.first<kAreaRecordSize>()));
        }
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
  header.replyTo = send_direct ? 1 : 0;
  header.cost = 0;
  return header;
}

std::vector<std::string> notification_lines(const SystemRecord& system, std::span<const AreaRecord> areas) {
  // Lookups take the first record with a number, as a read from the start of
  // area.dat would.
  std::unordered_map<int, const AreaRecord*> first_area_of_number;
  for (const AreaRecord& area : areas) first_area_of_number.try_emplace(area.area_number, &area);

  std::vector<std::string> lines = {kLinkedSentence, ""};
  for (int area_number = kFirstAreaNumber; area_number <= kLastAreaNumber; ++area_number) {
    if (!receives_area(system, area_number)) continue;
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
  if (!read_whole(kAreaFileName, &areas, &result.unread) ||
      !read_whole(kSystemsFileName, &systems, &result.unread))
    return result;
  const std::string netmail_dir = field_text(config.netmail_dir);
  message_remove_stale_scratch(netmail_dir);
  int message_number = next_message_number(netmail_dir);
  for (const SystemRecord& system : systems) {
    if (system.zone != entries.zone) continue;
    StoredMessageHeader header = notification_header(entries, system, config.send_direct != 0);
    std::vector<std::string> lines = notification_lines(system, areas);
    int number_used = 0;
    std::string failure;
    if (write_message(netmail_dir, message_number, header, lines, &number_used, &failure) == 0) {
      result.written.push_back(number_used);
      message_number = number_used + 1;
    } else {
      // Nothing was named, so the number stays free for the next system.
      if (result.failed++ == 0) result.first_failure = failure;
    }
  }
  return result;
}
