/*
 * Translates the fixed-size records of the file base between their raw bytes and plain structs.
 * Each decode function pulls fields one after another through a ByteReader, and its encode twin
 * pushes them in the same sequence through a ByteWriter. No offsets appear there, so the order of
 * the statements is the disk layout, and a change to one twin needs the same change in the other.
 * Board records are the exception: they stay as bytes, and two accessors pick fields out by
 * offset.
 */
#include "flim/file_records.h"

#include <cassert>
#include <cstring>

#include "base/bytes.h"

std::string board_file_directory(const FileBoardRecord& board) {
  const auto* text = reinterpret_cast<const char*>(board.bytes.data() + kFileDirectoryOffset);
  // The directory field is taken to run up to the area value: 198 - 24 = 174 bytes. strnlen stops
  // there, so a field without a NUL yields 174 characters instead of running into the next field.
  std::size_t width = kAreaValueOffset - kFileDirectoryOffset;
  return std::string(text, strnlen(text, width));
}

std::uint16_t board_area_value(const FileBoardRecord& board) {
  ByteReader reader{std::span<const std::uint8_t>(board.bytes).subspan(kAreaValueOffset, 2)};
  return reader.u16();
}

// The span's fixed extent makes the caller supply exactly 186 bytes. Unused fields are kept too,
// so decoding a record and encoding it again does not blank them.
FileRecord decode_file_record(std::span<const std::uint8_t, kFileRecordSize> bytes) {
  ByteReader reader{bytes};
  FileRecord record;
  record.present_flag = reader.u8();
  record.unused_1 = reader.u8();
  record.area_number = reader.s16();
  record.previous_link = reader.u32();
  record.next_link = reader.u32();
  reader.fixed_text(record.name);
  reader.fixed_text(record.description);
  reader.raw(record.unused_103);
  // Takes two runs of three u16, bytes 116 to 121 and then 122 to 127. The list order decides
  // which date gets which run.
  for (FileDate* date : {&record.first_date, &record.second_date}) {
    date->year = reader.u16();
    date->month = reader.u16();
    date->day = reader.u16();
  }
  record.unused_128 = reader.u16();
  record.area_value = reader.u16();
  record.size = reader.u32();
  reader.raw(record.unused_136);
  record.flag_byte = reader.u8();
  record.unused_181 = reader.u8();
  record.file_date = reader.u16();
  record.file_time = reader.u16();
  // Catches a field that was added, dropped or resized without the layout following; with NDEBUG
  // defined the check disappears.
  assert(reader.offset == kFileRecordSize && !reader.overrun);
  return record;
}

void encode_file_record(const FileRecord& record, std::span<std::uint8_t, kFileRecordSize> bytes) {
  ByteWriter writer{bytes};
  writer.put_u8(record.present_flag);
  writer.put_u8(record.unused_1);
  writer.put_s16(record.area_number);
  writer.put_u32(record.previous_link);
  writer.put_u32(record.next_link);
  writer.put_fixed_text(record.name);
  writer.put_fixed_text(record.description);
  writer.put_raw(record.unused_103);
  for (const FileDate* date : {&record.first_date, &record.second_date}) {
    writer.put_u16(date->year);
    writer.put_u16(date->month);
    writer.put_u16(date->day);
  }
  writer.put_u16(record.unused_128);
  writer.put_u16(record.area_value);
  writer.put_u32(record.size);
  writer.put_raw(record.unused_136);
  writer.put_u8(record.flag_byte);
  writer.put_u8(record.unused_181);
  writer.put_u16(record.file_date);
  writer.put_u16(record.file_time);
  assert(writer.offset == kFileRecordSize && !writer.overrun);
}

AreaIndexEntry decode_area_index_entry(std::span<const std::uint8_t, kAreaIndexEntrySize> bytes) {
  ByteReader reader{bytes};
  AreaIndexEntry entry;
  entry.area_number = reader.s16();
  entry.first_offset = reader.u32();
  return entry;
}

void encode_area_index_entry(const AreaIndexEntry& entry,
                             std::span<std::uint8_t, kAreaIndexEntrySize> bytes) {
  ByteWriter writer{bytes};
  writer.put_s16(entry.area_number);
  writer.put_u32(entry.first_offset);
  // The entry is packed as 2 + 4 = 6 bytes, while the struct may carry padding, so it cannot
  // simply be copied as memory.
  assert(writer.offset == kAreaIndexEntrySize);
}

std::string record_file_name(const FileRecord& record) {
  return std::string(record.name.data(), strnlen(record.name.data(), record.name.size()));
}
