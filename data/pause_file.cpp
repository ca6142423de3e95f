/*
 * Converts pause records between their bytes and PauseRecord, and replaces or removes one
 * address's record in the list the door hands to a change. Decoding and encoding go through the
 * fields in the same order, which is the file's layout, so a change to one must be made in the
 * other.
 */
#include "data/pause_file.h"

#include <cassert>
#include <utility>
#include <vector>

#include "base/bytes.h"

PauseRecord decode_pause_record(std::span<const std::uint8_t, kPauseRecordSize> bytes) {
  PauseRecord record;
  ByteReader reader{bytes};
  record.address.zone = reader.u16();
  record.address.net = reader.u16();
  record.address.node = reader.u16();
  reader.raw(record.area_flags);
  // Three 2-byte numbers and 1002 flags fill the 1008 bytes exactly.
  assert(!reader.overrun && reader.offset == kPauseRecordSize);
  return record;
}

void encode_pause_record(const PauseRecord& record, std::span<std::uint8_t, kPauseRecordSize> bytes) {
  ByteWriter writer{bytes};
  writer.put_u16(record.address.zone);
  writer.put_u16(record.address.net);
  writer.put_u16(record.address.node);
  writer.put_raw(record.area_flags);
  assert(!writer.overrun && writer.offset == kPauseRecordSize);
}

SystemAddress encoded_pause_address(std::span<const std::uint8_t> bytes) {
  assert(bytes.size() >= kPauseRecordSize);
  // Only the 6 address bytes are read, so a search does not copy the flags.
  ByteReader reader{bytes.first(6)};
  SystemAddress address;
  address.zone = reader.u16();
  address.net = reader.u16();
  address.node = reader.u16();
  return address;
}

// Records are matched by address, but the bytes written carry the record's own address, so the
// caller must pass the two alike.
void set_pause_record(DoorFileState& file, const SystemAddress& address,
                      const std::optional<PauseRecord>& record) {
  std::vector<std::uint8_t> encoded(kPauseRecordSize);
  if (record)
    encode_pause_record(*record, std::span<std::uint8_t, kPauseRecordSize>(encoded.data(), kPauseRecordSize));
  std::vector<DoorRecord> kept;
  bool placed = false;
  for (DoorRecord& one : file.records) {
    if (encoded_pause_address(one.bytes) != address) {
      kept.push_back(std::move(one));
    } else if (record && !placed) {
      // Only the bytes change; the record keeps its origin.
      one.bytes = encoded;  // in the first one's place
      kept.push_back(std::move(one));
      placed = true;
    }
  }
  // Without an origin, the record counts as added.
  if (record && !placed) kept.push_back(DoorRecord{encoded, std::nullopt});
  file.records = std::move(kept);
}
