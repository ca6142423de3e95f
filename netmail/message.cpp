#include "netmail/message.h"

#include <cassert>
#include <cstdio>

#include "data/bytes.h"
#include "data/calendar.h"
#include "data/file_services.h"

namespace {

constexpr char kLineEnd = 13;
constexpr char kKludgeStart = 1;

// Every kind of entry counts when deciding whether a name is taken: a
// directory or device named like a message must not be replaced either.
constexpr int kAnyEntryMask = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive;
// The mask of the numbering search: files of every kind, directories not.
constexpr int kMessageSearchMask = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

bool name_taken(const std::string& name) {
  SearchRecord record;
  return find_first(name.c_str(), kAnyEntryMask, &record) == 0;
}

void write_bytes(NewMessage* message, const void* bytes, std::size_t count) {
  if (count == 0 || message->error != 0) return;
  std::size_t written = 0;
  int result = file_write(message->handle, count, bytes, &written);
  if (result == 0 && written != count) result = kErrNoNumber;
  if (result != 0) message->error = result;
}

}  // namespace

StoredMessageHeader decode_stored_message_header(std::span<const std::uint8_t, kStoredMessageHeaderSize> bytes) {
  StoredMessageHeader header;
  ByteReader reader{bytes};
  reader.fixed_text(header.fromUserName);
  reader.fixed_text(header.toUserName);
  reader.fixed_text(header.subject);
  reader.fixed_text(header.dateTime);
  header.timesRead = reader.u16();
  header.destNode = reader.u16();
  header.origNode = reader.u16();
  header.cost = reader.u16();
  header.origNet = reader.u16();
  header.destNet = reader.u16();
  header.destZone = reader.u16();
  header.origZone = reader.u16();
  header.destPoint = reader.u16();
  header.origPoint = reader.u16();
  header.replyTo = reader.u16();
  header.attribute = reader.u16();
  header.nextReply = reader.u16();
  return header;
}

void encode_stored_message_header(const StoredMessageHeader& header,
                                  std::span<std::uint8_t, kStoredMessageHeaderSize> bytes) {
  ByteWriter writer{bytes};
  writer.put_fixed_text(header.fromUserName);
  writer.put_fixed_text(header.toUserName);
  writer.put_fixed_text(header.subject);
  writer.put_fixed_text(header.dateTime);
  writer.put_u16(header.timesRead);
  writer.put_u16(header.destNode);
  writer.put_u16(header.origNode);
  writer.put_u16(header.cost);
  writer.put_u16(header.origNet);
  writer.put_u16(header.destNet);
  writer.put_u16(header.destZone);
  writer.put_u16(header.origZone);
  writer.put_u16(header.destPoint);
  writer.put_u16(header.origPoint);
  writer.put_u16(header.replyTo);
  writer.put_u16(header.attribute);
  writer.put_u16(header.nextReply);
  assert(!writer.overrun && writer.offset == kStoredMessageHeaderSize);
}

void set_fixed_text(std::span<char> field, std::string_view text) {
  if (field.empty()) return;
  std::size_t length = text.size() < field.size() - 1 ? text.size() : field.size() - 1;
  for (std::size_t i = 0; i < field.size(); ++i) field[i] = i < length ? text[i] : '\0';
}

std::string fixed_text(std::span<const char> field) {
  std::size_t length = 0;
  while (length < field.size() && field[length] != '\0') ++length;
  return std::string(field.data(), length);
}

int message_number_of_name(std::string_view name) {
  int number = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    if (number > kMaxMessageNumber) return -1;
  }
  return number;
}

int next_message_number(const std::string& netmail_dir) {
  std::string pattern = netmail_dir + "*.MSG";
  SearchRecord record;
  int highest = 0;
  bool found_any = false;
  for (int result = find_first(pattern.c_str(), kMessageSearchMask, &record); result == 0;
       result = find_next(&record)) {
    int number = message_number_of_name(record.full_name);
    if (number < 0) continue;
    found_any = true;
    if (number > highest) highest = number;
  }
  return found_any ? highest + 1 : 1;
}

std::string message_file_name(const std::string& netmail_dir, int number) {
  return netmail_dir + std::to_string(number) + ".MSG";
}

std::string new_message_file_name(const std::string& netmail_dir, int number) {
  return netmail_dir + std::to_string(number) + ".msg";
}

void format_message_date(std::span<char, kDateTimeSize> dateTime) {
  static constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
  get_date(&year, &month, &day);
  get_time(&hour, &minute, &second, &hundredths);
  if (month < 1 || month > 12) month = 1;
  char text[64];
  std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", day % 100, kMonthNames[month - 1],
                ((year % 100) + 100) % 100, hour % 100, minute % 100, second % 100);
  set_fixed_text(dateTime, text);
}

std::string netmail_kludges(const StoredMessageHeader& header) {
  char line[96];
  std::string kludges;
  std::snprintf(line, sizeof line, "%cINTL %u:%u/%u %u:%u/%u%c", kKludgeStart, unsigned{header.destZone},
                unsigned{header.destNet}, unsigned{header.destNode}, unsigned{header.origZone},
                unsigned{header.origNet}, unsigned{header.origNode}, kLineEnd);
  kludges += line;
  if (header.origPoint != 0) {
    std::snprintf(line, sizeof line, "%cFMPT %u%c", kKludgeStart, unsigned{header.origPoint}, kLineEnd);
    kludges += line;
  }
  if (header.destPoint != 0) {
    std::snprintf(line, sizeof line, "%cTOPT %u%c", kKludgeStart, unsigned{header.destPoint}, kLineEnd);
    kludges += line;
  }
  std::snprintf(line, sizeof line, "%cPID: Larkmesh v5.0%c", kKludgeStart, kLineEnd);
  kludges += line;
  return kludges;
}

int append_netmail_kludges(int handle, const StoredMessageHeader& header) {
  std::string kludges = netmail_kludges(header);
  std::size_t written = 0;
  int result = file_write(handle, kludges.size(), kludges.data(), &written);
  if (result == 0 && written != kludges.size()) result = kErrNoNumber;
  return result;
}

int message_create(const std::string& netmail_dir, int first_number, const StoredMessageHeader& header,
                   NewMessage* message) {
  *message = NewMessage{};
  int number = first_number < kFirstNewMessageNumber ? kFirstNewMessageNumber : first_number;
  int result = kErrAccessDenied;
  for (; number <= kMaxMessageNumber; ++number) {
    std::string name = new_message_file_name(netmail_dir, number);
    int handle = kInvalidHandle;
    result = file_create_new(name.c_str(), &handle);
    if (result == 0) {
      message->handle = handle;
      message->number = number;
      break;
    }
    // Only a taken name moves on to the next number; any other failure (no
    // directory, no permission) would fail for every number alike.
    if (!name_taken(name)) return result;
  }
  if (message->handle == kInvalidHandle) return result;

  std::array<std::uint8_t, kStoredMessageHeaderSize> bytes{};
  encode_stored_message_header(header, bytes);
  write_bytes(message, bytes.data(), bytes.size());
  if (message->error == 0) {
    int kludge_result = append_netmail_kludges(message->handle, header);
    if (kludge_result != 0) message->error = kludge_result;
  }
  return 0;
}

void message_append(NewMessage* message, std::span<const std::uint8_t> bytes) {
  write_bytes(message, bytes.data(), bytes.size());
}

void message_append_line(NewMessage* message, std::string_view line) {
  write_bytes(message, line.data(), line.size());
  write_bytes(message, &kLineEnd, 1);
}

int message_close(NewMessage* message) {
  int result = file_close(message->handle);
  message->handle = kInvalidHandle;
  return message->error != 0 ? message->error : result;
}

int write_message(const std::string& netmail_dir, int first_number, const StoredMessageHeader& header,
                  std::span<const std::string> lines, int* number_used) {
  *number_used = 0;
  NewMessage message;
  int result = message_create(netmail_dir, first_number, header, &message);
  if (result != 0) return result;
  for (const std::string& line : lines) message_append_line(&message, line);
  *number_used = message.number;
  return message_close(&message);
}
