/*
 * Turns the fixed-size binary records of the system, area and board files into structs and back,
 * and answers lookups by scanning a file from its start. A scan hands its lambda to
 * for_each_record, which passes it through visit_record_file, where the file is opened, to
 * visit_records, which reads in blocks. The lambda returns true to go on and false to stop. Reads
 * by position instead seek to one record through read_record_at. Nothing read from a file is kept
 * between calls, so each query sees the file as it is then.
 */
#include "data/records.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>

#include "base/bytes.h"
#include "data/file_services.h"
#include "data/text_routines.h"

namespace {

// Records per read: 2,000 systems take a few dozen reads, and the buffer
// stays a fixed, modest size.
constexpr std::size_t kRecordsPerRead = 64;

// visit_record_file for one record type: records shown as fixed-size spans.
// 0, or the error number of a file that exists but could not be read.
template <std::size_t Size>
int for_each_record(const char* name, const std::function<bool(std::span<const std::uint8_t, Size>)>& visit) {
  // The index is dropped, and first<Size>() only turns the run-time length into a compile-time
  // one: each span shown is already Size bytes long.
  return visit_record_file(name, Size, [&](std::size_t, std::span<const std::uint8_t> bytes) {
    return visit(bytes.first<Size>());
  });
}

// True when a whole record was read; a short read ends every reading loop.
bool read_record(int handle, std::span<std::uint8_t> record) {
  std::size_t count_read = 0;
  int error = file_read(handle, record.size(), record.data(), &count_read);
  return error == 0 && count_read == record.size();
}

// Reads the record at a 0-based position; false when there is no whole one.
bool read_record_at(const char* name, int index, std::span<std::uint8_t> record) {
  if (index < 0) return false;
  // The product is taken in 64 bits because the seek accepts only a signed 32-bit offset. For
  // 62-byte records index 34,636,833 gives 2,147,483,646 and still fits; the next index would not,
  // and counts as no record.
  std::int64_t offset = static_cast<std::int64_t>(index) * static_cast<std::int64_t>(record.size());
  if (offset > std::numeric_limits<std::int32_t>::max()) return false;
  if (!file_exists(name)) return false;
  ScopedFile file;
  if (file_open(name, kAccessRead, &file.handle) != 0) return false;
  std::uint32_t position = 0;
  if (file_seek(file.handle, kSeekStart, static_cast<std::int32_t>(offset), &position) != 0) return false;
  return read_record(file.handle, record);
}

bool valid_flag_index(int area_number) {
  return area_number >= 0 && area_number < static_cast<int>(kAreaFlagCount);
}

}  // namespace

int visit_records(int handle, std::size_t record_size, const RecordVisit& visit) {
  // The buffer holds a whole number of records, so no record is split between two full reads. With
  // 62-byte records it is 3,968 bytes: a file of 100 records gives 64 from the first read and 36
  // from the second, which is short and ends the loop. record_size must not be zero, as it is a
  // divisor below.
  std::vector<std::uint8_t> buffer(record_size * kRecordsPerRead);
  std::size_t index = 0;
  for (;;) {
    std::size_t count_read = 0;
    errno = 0;
    int result = file_read(handle, buffer.size(), buffer.data(), &count_read);
    if (result != 0) return result;
    const std::size_t whole_records = count_read / record_size;
    for (std::size_t i = 0; i < whole_records; ++i, ++index) {
      // The span points into the buffer that the next read overwrites, so a visitor must copy what
      // it wants to keep. The index runs on across reads: the second block starts at 64.
      if (!visit(index, std::span<const std::uint8_t>(buffer).subspan(i * record_size, record_size)))
        return 0;
    }
    if (count_read < buffer.size()) return 0;  // the end, or a partial record that readers ignore
  }
}

int visit_record_file(const char* name, std::size_t record_size, const RecordVisit& visit) {
  ScopedFile file;
  errno = 0;
  int result = file_open(name, kAccessRead, &file.handle);
  if (result == kErrFileNotFound) return 0;  // a missing file reads as empty
  if (result == 0) result = visit_records(file.handle, record_size, visit);
  if (result != 0) {
    const int saved_errno = errno;  // the close of a file only read must not hide the cause
    static_cast<void>(file.close());
    errno = saved_errno;
  }
  return result;
}

// The list is built once, on the first call, and lives until the program ends, so the returned
// span stays valid. Positions in it are what merge_record_fields reports as conflicts: five fields
// come before the flags, so the flag of area n is entry 5 + n, and entry 12 is area 7.
std::span<const FieldSpan> system_record_fields() {
  static const std::vector<FieldSpan> fields = [] {
    std::vector<FieldSpan> list = {{0, 2}, {2, 2}, {4, 2}, {6, 1}, {7, 1}};
    for (std::size_t flag = 0; flag < kAreaFlagCount; ++flag)
      list.push_back({kSystemAreaFlagsOffset + flag, 1});
    // The flags end at 8 + 1002 = 1010, where access_level lies; the password follows at 1012 and
    // ends at 1022, the record size asserted below.
    list.push_back({kSystemAreaFlagsOffset + kAreaFlagCount, 2});
    list.push_back({kSystemAreaFlagsOffset + kAreaFlagCount + 2, kAreafixPasswordSize});
    assert(list.back().offset + list.back().width == kSystemRecordSize);
    return list;
  }();
  return fields;
}

std::span<const FieldSpan> area_record_fields() {
  // 58 is the sum of the two text widths, 36 + 22, and the last field ends at 62, so the fields
  // cover the whole record without gaps.
  static const FieldSpan fields[] = {{0, kEchoTagSize}, {kEchoTagSize, kAreaNameSize}, {58, 2}, {60, 2}};
  return fields;
}

const char* archive_name(char archive_code) {
  switch (static_cast<ArchiveCode>(archive_code)) {
    case ArchiveCode::Arj:
      return "Arj";
    case ArchiveCode::Pkzip:
      return "Pkzip";
    case ArchiveCode::Lharc:
      return "Lharc";
    case ArchiveCode::Sqz:
      return "Sqz";
    case ArchiveCode::Zoo:
      return "Zoo";
    case ArchiveCode::Arc:
      return "Arc";
  }
  // A byte from a file may match no enumerator; it falls through the switch to here, so callers
  // get an empty string and not a null pointer.
  return "";
}

const char* attach_name(char attach_code) {
  switch (static_cast<AttachCode>(attach_code)) {
    case AttachCode::Crash:
      return "Crash";
    case AttachCode::Hold:
      return "Hold";
    case AttachCode::Normal:
      return "Normal";
  }
  return "";
}

// The reader moves on with each call, so the order of these calls is the record layout;
// encode_system_record must keep the same order.
SystemRecord decode_system_record(std::span<const std::uint8_t, kSystemRecordSize> bytes) {
  ByteReader reader{bytes};
  SystemRecord record;
  record.zone = reader.u16();
  record.net = reader.u16();
  record.node = reader.u16();
  record.archive_code = static_cast<char>(reader.u8());
  record.attach_code = static_cast<char>(reader.u8());
  assert(reader.offset == kSystemAreaFlagsOffset);
  // Flags are copied as they are, so a nonzero value other than 1 survives decoding and encoding.
  reader.raw(record.area_flags);
  record.access_level = reader.u16();
  reader.fixed_text(record.areafix_password);
  assert(reader.offset == kSystemRecordSize && !reader.overrun);
  return record;
}

void encode_system_record(const SystemRecord& record, std::span<std::uint8_t, kSystemRecordSize> bytes) {
  ByteWriter writer{bytes};
  writer.put_u16(record.zone);
  writer.put_u16(record.net);
  writer.put_u16(record.node);
  writer.put_u8(static_cast<std::uint8_t>(record.archive_code));
  writer.put_u8(static_cast<std::uint8_t>(record.attach_code));
  writer.put_raw(record.area_flags);
  writer.put_u16(record.access_level);
  writer.put_fixed_text(record.areafix_password);
  assert(writer.offset == kSystemRecordSize && !writer.overrun);
}

AreaRecord decode_area_record(std::span<const std::uint8_t, kAreaRecordSize> bytes) {
  ByteReader reader{bytes};
  AreaRecord record;
  reader.fixed_text(record.echo_tag);
  reader.fixed_text(record.area_name);
  record.area_number = reader.u16();
  record.access_level = reader.u16();
  assert(reader.offset == kAreaRecordSize && !reader.overrun);
  return record;
}

void encode_area_record(const AreaRecord& record, std::span<std::uint8_t, kAreaRecordSize> bytes) {
  ByteWriter writer{bytes};
  writer.put_fixed_text(record.echo_tag);
  writer.put_fixed_text(record.area_name);
  writer.put_u16(record.area_number);
  writer.put_u16(record.access_level);
  assert(writer.offset == kAreaRecordSize && !writer.overrun);
}

// Relies on the address being the first three fields, in the order decode_system_record reads
// them.
SystemAddress encoded_system_address(std::span<const std::uint8_t, kSystemRecordSize> bytes) {
  ByteReader reader{bytes};
  SystemAddress address;
  address.zone = reader.u16();
  address.net = reader.u16();
  address.node = reader.u16();
  return address;
}

// Returns a view into the caller's bytes, not a copy, so it is valid only as long as they are.
// Element n is the flag of area n.
std::span<const std::uint8_t, kAreaFlagCount> encoded_area_flags(
    std::span<const std::uint8_t, kSystemRecordSize> bytes) {
  return bytes.subspan<kSystemAreaFlagsOffset, kAreaFlagCount>();
}

std::string board_name(const BoardRecord& board) {
  const auto* text = reinterpret_cast<const char*>(board.bytes.data());
  return field_text(std::span<const char>(text, board.bytes.size()));
}

// 21 characters leave room for the NUL in the 22-byte field. A shorter name comes back whole, and
// an empty one stays empty.
std::string area_name_from_board(const std::string& name) { return name.substr(0, kAreaNameMaxLength); }

bool same_address(const SystemRecord& record, std::uint16_t zone, std::uint16_t net, std::uint16_t node) {
  return record.zone == zone && record.net == net && record.node == node;
}

bool receives_area(const SystemRecord& record, int area_number) {
  // The range check must come first: a negative number cast to size_t would index far beyond the
  // array.
  return valid_flag_index(area_number) && record.area_flags[static_cast<std::size_t>(area_number)] != 0;
}

void set_area_flag(SystemRecord& record, int area_number, bool receives) {
  if (!valid_flag_index(area_number)) return;
  record.area_flags[static_cast<std::size_t>(area_number)] = receives ? 1 : 0;
}

// Flags 0 and 1001 exist in the array but are not looked at, so a system with only those set gives
// false.
bool receives_any_area(const SystemRecord& record) {
  for (int area_number = kFirstAreaNumber; area_number <= kLastAreaNumber; ++area_number)
    if (receives_area(record, area_number)) return true;
  return false;
}

// An area file that cannot be read also gives 0, because find_area_record drops the error number.
int board_has_area(int board_number) {
  AreaRecord found;
  return find_area_record(board_number, &found) ? 1 : 0;
}

int echo_tag_in_use(const char* echo_tag) {
  AreaRecord found;
  return find_area_by_echo_tag(echo_tag, &found) ? 1 : 0;
}

bool find_system_record(std::uint16_t zone, std::uint16_t net, std::uint16_t node, SystemRecord* record) {
  bool found = false;
  for_each_record<kSystemRecordSize>(kSystemsFileName,
                                     [&](std::span<const std::uint8_t, kSystemRecordSize> bytes) {
                                       SystemRecord candidate = decode_system_record(bytes);
                                       // The caller's record is written only after a match, which
                                       // keeps it untouched when nothing is found. Returning false
                                       // then ends the scan, so the first of several equal
                                       // addresses wins.
                                       if (!same_address(candidate, zone, net, node)) return true;
                                       *record = candidate;
                                       found = true;
                                       return false;
                                     });
  return found;
}

bool find_area_record(int area_number, AreaRecord* record) {
  bool found = false;
  for_each_record<kAreaRecordSize>(kAreaFileName, [&](std::span<const std::uint8_t, kAreaRecordSize> bytes) {
    AreaRecord candidate = decode_area_record(bytes);
    // The stored u16 is compared as an int, so a negative number or one above 65,535 matches
    // nothing.
    if (candidate.area_number != area_number) return true;
    *record = candidate;
    found = true;
    return false;
  });
  return found;
}

bool find_area_by_echo_tag(const char* echo_tag, AreaRecord* record, int* error) {
  bool found = false;
  int read_error = for_each_record<kAreaRecordSize>(
      kAreaFileName, [&](std::span<const std::uint8_t, kAreaRecordSize> bytes) {
        AreaRecord candidate = decode_area_record(bytes);
        // same_text_nocase gives 0 for different texts, the reverse of strcmp, so 0 here means go
        // on to the next record.
        if (same_text_nocase(field_text(candidate.echo_tag).c_str(), echo_tag) == 0) return true;
        *record = candidate;
        found = true;
        return false;
      });
  // A match ends the scan with 0, so an error is reported only when reading failed before a match
  // was found.
  if (error != nullptr) *error = read_error;
  return found;
}

bool zone_has_system_with_area(std::uint16_t zone, int area_number) {
  bool found = false;
  for_each_record<kSystemRecordSize>(
      kSystemsFileName, [&](std::span<const std::uint8_t, kSystemRecordSize> bytes) {
        SystemRecord candidate = decode_system_record(bytes);
        // found is set anew for each record, but the scan stops at the first true, so a later
        // record cannot clear it.
        found = candidate.zone == zone && receives_area(candidate, area_number);
        return !found;
      });
  return found;
}

// The error number is dropped: when a read fails midway, the records from the blocks before it are
// returned.
std::vector<SystemRecord> read_system_records() {
  std::vector<SystemRecord> records;
  for_each_record<kSystemRecordSize>(kSystemsFileName,
                                     [&](std::span<const std::uint8_t, kSystemRecordSize> bytes) {
                                       records.push_back(decode_system_record(bytes));
                                       return true;
                                     });
  return records;
}

std::vector<AreaRecord> read_area_records() {
  std::vector<AreaRecord> records;
  for_each_record<kAreaRecordSize>(kAreaFileName, [&](std::span<const std::uint8_t, kAreaRecordSize> bytes) {
    records.push_back(decode_area_record(bytes));
    return true;
  });
  return records;
}

std::vector<std::string> read_board_names() {
  std::vector<std::string> names;
  for_each_record<kBoardRecordSize>(kBoardFileName,
                                    [&](std::span<const std::uint8_t, kBoardRecordSize> bytes) {
                                      BoardRecord board;
                                      std::memcpy(board.bytes.data(), bytes.data(), kBoardRecordSize);
                                      // A board with an empty name is added too, which keeps
                                      // positions in step: names[0] is board 1 and names[41] is
                                      // board 42.
                                      names.push_back(board_name(board));
                                      // Boards past the last area number could not carry a flag: not offered.
                                      return names.size() < static_cast<std::size_t>(kLastAreaNumber);
                                    });
  return names;
}

bool read_area_record_at(int index, AreaRecord* record) {
  std::array<std::uint8_t, kAreaRecordSize> bytes{};
  // The bytes go to a local array first, so a failed or short read leaves the caller's record as
  // it was.
  if (!read_record_at(kAreaFileName, index, bytes)) return false;
  *record = decode_area_record(bytes);
  return true;
}

// The index is 0-based while board numbers start at 1, so board 42 is read with index 41.
bool read_board_record(int index, BoardRecord* board) {
  std::array<std::uint8_t, kBoardRecordSize> bytes{};
  if (!read_record_at(kBoardFileName, index, bytes)) return false;
  board->bytes = bytes;
  return true;
}
