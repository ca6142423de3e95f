// The records of the BBS file base: the area descriptions (filboard.bbs), the
// per-area chains of file records (files.bbs) and where each chain begins
// (areas.idx); the file-name index is index_engine.h. Each record is encoded
// and decoded field by field, little-endian.
//
// FileBoardRecord, 204 bytes; the record of area n lies at (n - 1) * 204:
//   24   text   file directory, NUL-terminated, ready for a file name to be
//               appended (ends with a backslash, or empty: current directory)
//   198  u16    area value, copied into every new FileRecord
// FileRecord, 186 bytes:
//   0    u8     present flag (1 when the file was found in the file directory)
//   1    u8     unused
//   2    s16    area number
//   4    u32    previous link (in the area's first record: its last record)
//   8    u32    next link (0 in the area's last record)
//   12   13     file name, NUL-terminated
//   25   78     description, NUL-terminated
//   103  13     unused
//   116  3 u16  first date: year, month, day (today)
//   122  3 u16  second date: year, month, day (today)
//   128  u16    unused
//   130  u16    area value
//   132  u32    file size
//   136  44     unused
//   180  u8     flag byte
//   181  u8     unused
//   182  u16    file date, FAT format
//   184  u16    file time, FAT format
// AreaIndexEntry, 6 bytes: s16 area number, u32 offset of the area's first
// record in files.bbs; one per area, in the order areas got their first file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

constexpr std::size_t kFileBoardRecordSize = 204;
constexpr std::size_t kFileRecordSize = 186;
constexpr std::size_t kAreaIndexEntrySize = 6;
constexpr std::size_t kFileNameFieldSize = 13;
constexpr std::size_t kDescriptionFieldSize = 78;
constexpr std::size_t kFileDirectoryOffset = 24;
constexpr std::size_t kAreaValueOffset = 198;

struct FileBoardRecord {
  std::array<std::uint8_t, kFileBoardRecordSize> bytes{};  // kept whole: flim reads two fields
};
std::string board_file_directory(const FileBoardRecord& board);
std::uint16_t board_area_value(const FileBoardRecord& board);

struct FileDate {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
};

struct FileRecord {
  std::uint8_t present_flag = 0;
  std::uint8_t unused_1 = 0;
  std::int16_t area_number = 0;
  std::uint32_t previous_link = 0;
  std::uint32_t next_link = 0;
  std::array<char, kFileNameFieldSize> name{};
  std::array<char, kDescriptionFieldSize> description{};
  std::array<std::uint8_t, 13> unused_103{};
  FileDate first_date;
  FileDate second_date;
  std::uint16_t unused_128 = 0;
  std::uint16_t area_value = 0;
  std::uint32_t size = 0;
  std::array<std::uint8_t, 44> unused_136{};
  std::uint8_t flag_byte = 0;
  std::uint8_t unused_181 = 0;
  std::uint16_t file_date = 0;
  std::uint16_t file_time = 0;
};
FileRecord decode_file_record(std::span<const std::uint8_t, kFileRecordSize> bytes);
void encode_file_record(const FileRecord& record, std::span<std::uint8_t, kFileRecordSize> bytes);

struct AreaIndexEntry {
  std::int16_t area_number = 0;
  std::uint32_t first_offset = 0;
};
AreaIndexEntry decode_area_index_entry(std::span<const std::uint8_t, kAreaIndexEntrySize> bytes);
void encode_area_index_entry(const AreaIndexEntry& entry, std::span<std::uint8_t, kAreaIndexEntrySize> bytes);

// The file name as text: the bytes up to the NUL (all 13 when there is none).
std::string record_file_name(const FileRecord& record);
