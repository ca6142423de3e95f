/*
 * Converts one statistics record between its raw bytes and an EchoStatRecord. Both functions visit
 * the fields in the same fixed order through a cursor that advances by each field's width, so the
 * sequence of calls is itself the file layout, and a change to one function needs the same change
 * in the other.
 */
#include "report/echostat.h"

#include <cassert>

#include "base/bytes.h"

EchoStatRecord decode_echostat_record(std::span<const std::uint8_t, kEchoStatRecordSize> bytes) {
  ByteReader reader{bytes};
  EchoStatRecord record;
  record.net = reader.s16();
  record.node = reader.s16();
  record.start_year = reader.s16();
  record.start_month = reader.s16();
  record.start_day = reader.s16();
  record.end_year = reader.s16();
  record.end_month = reader.s16();
  record.end_day = reader.s16();
  for (std::int16_t& count : record.msg_counts) count = reader.s16();
  for (std::uint32_t& count : record.byte_counts) count = reader.u32();
  // Eight s16, 501 s16 and 501 u32 make 16 + 1,002 + 2,004 = 3,022 bytes; a field added or dropped
  // above trips this where assertions are enabled.
  assert(!reader.overrun && reader.offset == kEchoStatRecordSize);
  return record;
}

void encode_echostat_record(const EchoStatRecord& record,
                            std::span<std::uint8_t, kEchoStatRecordSize> bytes) {
  ByteWriter writer{bytes};
  writer.put_s16(record.net);
  writer.put_s16(record.node);
  writer.put_s16(record.start_year);
  writer.put_s16(record.start_month);
  writer.put_s16(record.start_day);
  writer.put_s16(record.end_year);
  writer.put_s16(record.end_month);
  writer.put_s16(record.end_day);
  for (std::int16_t count : record.msg_counts) writer.put_s16(count);
  for (std::uint32_t count : record.byte_counts) writer.put_u32(count);
  assert(!writer.overrun && writer.offset == kEchoStatRecordSize);
}
