/*
 * Searches and updates the two record files through one block-wise scan. Each query hands
 * scan_record_file a small function that looks at the raw bytes of a record and returns true to go
 * on or false to stop. Systems are matched on the address at the start of the record, so the full
 * decoding is left to the one that fits. Nothing is cached between calls: each query opens the
 * file and reads from the start.
 */
#include "netmail/areafix_records.h"

#include <cstring>
#include <vector>

#include "data/bytes.h"
#include "data/file_services.h"
#include "data/text_routines.h"

namespace {

// Records per read: big enough that 2,000 systems take a few dozen reads,
// small enough to stay a fixed, modest buffer.
constexpr std::size_t kRecordsPerRead = 64;

struct ScopedFile {
  int handle = kInvalidHandle;
  ~ScopedFile() {
    if (handle != kInvalidHandle) static_cast<void>(file_close(handle));  // read-only or already written
  }
};

struct Address {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
};

Address address_of(std::span<const std::uint8_t> bytes) {
  ByteReader reader{bytes};
  Address address;
  address.zone = reader.u16();
  address.net = reader.u16();
  address.node = reader.u16();
  return address;
}

bool has_address(std::span<const std::uint8_t> bytes, std::uint16_t zone, std::uint16_t net, std::uint16_t node) {
  Address address = address_of(bytes);
  return address.zone == zone && address.net == net && address.node == node;
}

// Index of the first system with the address, or -1.
long find_system_index(std::uint16_t zone, std::uint16_t net, std::uint16_t node, SystemRecord* record) {
  long found = -1;
  scan_record_file(kSystemsFileName, kSystemRecordSize, [&](std::size_t index, std::span<const std::uint8_t> bytes) {
    if (!has_address(bytes, zone, net, node)) return true;
    found = static_cast<long>(index);
    // Decoded only on a match, and only if the caller wants the record; save_requester passes null
    // because it needs just the index.
    if (record != nullptr) *record = decode_system_record(bytes.first<kSystemRecordSize>());
    return false;
  });
  return found;
}

// any |= more, eight flags at a time (the byte-wise loop is most of a List's
// cost against thousands of systems).
void or_flags(std::array<std::uint8_t, kAreaFlagCount>& any, const std::array<std::uint8_t, kAreaFlagCount>& more) {
  std::size_t area = 0;
  for (; area + sizeof(std::uint64_t) <= kAreaFlagCount; area += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::uint64_t more_word = 0;
    // memcpy avoids the alignment and aliasing trouble of reading the byte array through a 64-bit
    // pointer. Byte order is irrelevant, since OR never carries between bytes.
    std::memcpy(&word, any.data() + area, sizeof word);
    std::memcpy(&more_word, more.data() + area, sizeof more_word);
    word |= more_word;
    std::memcpy(any.data() + area, &word, sizeof word);
  }
  for (; area < kAreaFlagCount; ++area) any[area] |= more[area];
}

}  // namespace

void scan_record_file(const char* name, std::size_t record_size,
                      const std::function<bool(std::size_t index, std::span<const std::uint8_t> bytes)>& visit) {
  ScopedFile file;
  if (file_open(name, kAccessRead, &file.handle) != 0) return;
  // A whole number of records, so after a full read the next one starts at a record boundary. With
  // records of 100 bytes the buffer is 6400; a read of 250 yields two records and ends the scan.
  // The span given to visit is overwritten by the next read.
  std::vector<std::uint8_t> buffer(record_size * kRecordsPerRead);
  std::size_t index = 0;
  for (;;) {
    std::size_t count_read = 0;
    if (file_read(file.handle, buffer.size(), buffer.data(), &count_read) != 0) return;
    std::size_t whole_records = count_read / record_size;
    for (std::size_t i = 0; i < whole_records; ++i, ++index) {
      if (!visit(index, std::span<const std::uint8_t>(buffer).subspan(i * record_size, record_size))) return;
    }
    if (count_read < buffer.size()) return;  // the end, or a partial record that readers ignore
  }
}

bool find_requester(std::uint16_t zone, std::uint16_t net, std::uint16_t node, SystemRecord* record) {
  return find_system_index(zone, net, node, record) >= 0;
}

// Looks the record up again by its address, so zone, net and node must be unchanged since it was
// read. The third record has index 2 and is written at 2 * kSystemRecordSize. A short write counts
// as failure.
bool save_requester(const SystemRecord& record) {
  long index = find_system_index(record.zone, record.net, record.node, nullptr);
  if (index < 0) return false;
  ScopedFile file;
  if (file_open(kSystemsFileName, kAccessReadWrite, &file.handle) != 0) return false;
  std::uint32_t position = 0;
  if (file_seek(file.handle, kSeekStart, static_cast<std::int32_t>(index * static_cast<long>(kSystemRecordSize)),
                &position) != 0) {
    return false;
  }
  std::array<std::uint8_t, kSystemRecordSize> bytes{};
  encode_system_record(record, bytes);
  std::size_t written = 0;
  return file_write(file.handle, bytes.size(), bytes.data(), &written) == 0 && written == bytes.size();
}

std::bitset<kAreaFlagCount> areas_carried_in_zone(std::uint16_t zone) {
  // Flags are or-ed byte by byte and turned into bits once at the end: this
  // loop runs over every record of the file for every request.
  std::array<std::uint8_t, kAreaFlagCount> any_flag{};
  std::array<std::uint8_t, kAreaFlagCount> flags{};
  scan_record_file(kSystemsFileName, kSystemRecordSize, [&](std::size_t, std::span<const std::uint8_t> bytes) {
    ByteReader reader{bytes};
    // The fields are read in their stored order; those before the flags are read only to move the
    // reader forward.
    if (reader.u16() != zone) return true;
    static_cast<void>(reader.u16());  // net
    static_cast<void>(reader.u16());  // node
    static_cast<void>(reader.u8());   // archive_code
    static_cast<void>(reader.u8());   // attach_code
    reader.raw(flags);
    or_flags(any_flag, flags);
    return true;
  });
  std::bitset<kAreaFlagCount> carried;
  // Any nonzero byte counts as set: flags 1 and 4 from two systems combine to 5 and give one true
  // bit.
  for (std::size_t area = 0; area < kAreaFlagCount; ++area) carried[area] = any_flag[area] != 0;
  return carried;
}

bool find_area_by_tag(const std::string& name, AreaRecord* area) {
  bool found = false;
  scan_record_file(kAreaFileName, kAreaRecordSize, [&](std::size_t, std::span<const std::uint8_t> bytes) {
    AreaRecord candidate = decode_area_record(bytes.first<kAreaRecordSize>());
    // Zero means the texts differ here, the reverse of strcmp, so this goes on to the next record.
    if (same_text_nocase(field_text(candidate.echo_tag).c_str(), name.c_str()) == 0) return true;
    *area = candidate;
    found = true;
    return false;
  });
  return found;
}
