#include "robot/areafix_records.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "base/bytes.h"
#include "data/file_services.h"
#include "data/text_routines.h"
#include "netmail/message.h"

namespace {

// Records per read: big enough that 2,000 systems take a few dozen reads,
// small enough to stay a fixed, modest buffer.
constexpr std::size_t kRecordsPerRead = 64;

using Address = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>;

Address address_of(std::span<const std::uint8_t> bytes) {
  ByteReader reader{bytes};
  std::uint16_t zone = reader.u16();
  std::uint16_t net = reader.u16();
  std::uint16_t node = reader.u16();
  return {zone, net, node};
}

struct OverlayState {
  std::map<Address, SystemRecord> changed;
};
OverlayState& overlay() {
  static OverlayState instance;
  return instance;
}

std::string describe(const char* name, int error, int saved_errno) {
  return std::string(name) + ": " + failure_reason(error, saved_errno);
}

// scan_record_file over systems.dat with the overlay applied: the first
// record of an address in the overlay is shown as the overlay holds it.
bool scan_systems(const std::function<bool(std::size_t, std::span<const std::uint8_t>)>& visit,
                  std::string* failure) {
  const auto& changed = overlay().changed;
  if (changed.empty()) return scan_record_file(kSystemsFileName, kSystemRecordSize, visit, failure);
  std::set<Address> seen;
  std::array<std::uint8_t, kSystemRecordSize> replaced{};
  return scan_record_file(
      kSystemsFileName, kSystemRecordSize,
      [&](std::size_t index, std::span<const std::uint8_t> bytes) {
        Address address = address_of(bytes);
        auto found = changed.find(address);
        if (found == changed.end() || !seen.insert(address).second) return visit(index, bytes);
        encode_system_record(found->second, replaced);
        return visit(index, replaced);
      },
      failure);
}

// any |= more, eight flags at a time (the byte-wise loop is most of a List's
// cost against thousands of systems).
void or_flags(std::array<std::uint8_t, kAreaFlagCount>& any, const std::array<std::uint8_t, kAreaFlagCount>& more) {
  std::size_t area = 0;
  for (; area + sizeof(std::uint64_t) <= kAreaFlagCount; area += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::uint64_t more_word = 0;
    std::memcpy(&word, any.data() + area, sizeof word);
    std::memcpy(&more_word, more.data() + area, sizeof more_word);
    word |= more_word;
    std::memcpy(any.data() + area, &word, sizeof word);
  }
  for (; area < kAreaFlagCount; ++area) any[area] |= more[area];
}

}  // namespace

bool scan_record_file(
    const char* name, std::size_t record_size,
    const std::function<bool(std::size_t index, std::span<const std::uint8_t> bytes)>& visit,
    std::string* failure) {
  ScopedFile file;
  errno = 0;
  int result = file_open(name, kAccessRead, &file.handle);
  if (result == kErrFileNotFound) return true;  // a missing file reads as empty
  if (result != 0) {
    *failure = describe(name, result, errno);
    return false;
  }
  std::vector<std::uint8_t> buffer(record_size * kRecordsPerRead);
  std::size_t index = 0;
  for (;;) {
    std::size_t count_read = 0;
    errno = 0;
    result = file_read(file.handle, buffer.size(), buffer.data(), &count_read);
    if (result != 0) {
      *failure = describe(name, result, errno);
      return false;
    }
    std::size_t whole_records = count_read / record_size;
    for (std::size_t i = 0; i < whole_records; ++i, ++index) {
      if (!visit(index, std::span<const std::uint8_t>(buffer).subspan(i * record_size, record_size)))
        return true;
    }
    if (count_read < buffer.size()) return true;  // the end, or a partial record that readers ignore
  }
}

bool find_requester(std::uint16_t zone, std::uint16_t net, std::uint16_t node, SystemRecord* record,
                    std::string* failure) {
  bool found = false;
  const Address wanted{zone, net, node};
  bool read = scan_systems(
      [&](std::size_t, std::span<const std::uint8_t> bytes) {
        if (address_of(bytes) != wanted) return true;
        *record = decode_system_record(bytes.first<kSystemRecordSize>());
        found = true;
        return false;
      },
      failure);
  return read && found;
}

bool save_requester(const SystemRecord& record, std::string* failure) {
  std::array<std::uint8_t, kSystemRecordSize> wanted{};
  encode_system_record(record, wanted);
  // Two tries: a file renamed over systems.dat during the first write makes
  // that write go to the replaced file; the second finds the new file.
  for (int attempt = 0; attempt < 2; ++attempt) {
    errno = 0;
    int result = save_system_record_checked(record);
    if (result == kErrFileNotFound) {
      *failure = std::string(kSystemsFileName) + ": the system's record is no longer there";
      return false;
    }
    if (result != 0) {
      *failure = describe(kSystemsFileName, result, errno);
      return false;
    }
    SystemRecord stored;
    if (!find_requester(record.zone, record.net, record.node, &stored, failure)) {
      if (failure->empty())
        *failure = std::string(kSystemsFileName) + ": the system's record is no longer there";
      return false;
    }
    std::array<std::uint8_t, kSystemRecordSize> read_back{};
    encode_system_record(stored, read_back);
    if (read_back == wanted) return true;
  }
  *failure = std::string(kSystemsFileName) + ": rewritten by another program while the record was saved";
  return false;
}

std::bitset<kAreaFlagCount> areas_carried_in_zone(std::uint16_t zone, std::string* failure) {
  // Flags are or-ed byte by byte and turned into bits once at the end: this
  // loop runs over every record of the file for every request.
  std::array<std::uint8_t, kAreaFlagCount> any_flag{};
  std::array<std::uint8_t, kAreaFlagCount> flags{};
  scan_systems(
      [&](std::size_t, std::span<const std::uint8_t> bytes) {
        ByteReader reader{bytes};
        if (reader.u16() != zone) return true;
        static_cast<void>(reader.u16());  // net
        static_cast<void>(reader.u16());  // node
        static_cast<void>(reader.u8());   // archive_code
        static_cast<void>(reader.u8());   // attach_code
        reader.raw(flags);
        or_flags(any_flag, flags);
        return true;
      },
      failure);
  std::bitset<kAreaFlagCount> carried;
  for (std::size_t area = 0; area < kAreaFlagCount; ++area) carried[area] = any_flag[area] != 0;
  return carried;
}

bool find_area_by_tag(const std::string& name, AreaRecord* area, std::string* failure) {
  bool found = false;
  scan_record_file(
      kAreaFileName, kAreaRecordSize,
      [&](std::size_t, std::span<const std::uint8_t> bytes) {
        AreaRecord candidate = decode_area_record(bytes.first<kAreaRecordSize>());
        if (same_text_nocase(field_text(candidate.echo_tag).c_str(), name.c_str()) == 0) return true;
        *area = candidate;
        found = true;
        return false;
      },
      failure);
  return found;
}

void records_overlay_put(const SystemRecord& record) {
  overlay().changed[Address{record.zone, record.net, record.node}] = record;
}

void records_overlay_clear() { overlay().changed.clear(); }
