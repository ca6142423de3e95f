#include "flim/file_base.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "data/calendar.h"
#include "data/file_services.h"
#include "flim/console.h"
#include "flim/file_lookup.h"
#include "flim/index_engine.h"
#include "flim/program_exit.h"

namespace {

constexpr std::uint32_t kNotLinked = 0xFFFFFFFF;  // link_to_chain_end's -1
constexpr std::size_t kAreaReadChunk = 1000 * kAreaIndexEntrySize;  // room for every area in use
constexpr std::size_t kPreviousLinkOffset = 4;

// The chain end the run appended to last.
struct ChainTail {
  bool is_known = false;
  int area_number = 0;
  std::uint32_t first_offset = 0;
  std::uint32_t record_offset = 0;
  std::uint32_t files_length = 0;  // where files.bbs ended after that append
};

struct FileBaseState {
  std::string bbs_directory;
  FileBoardRecord board;
  int files_handle = kInvalidHandle;  // files.bbs
  int areas_handle = kInvalidHandle;  // areas.idx
  ChainTail tail;
  IndexFile index;
  std::size_t records_walked = 0;
  std::vector<std::uint8_t> area_entries;  // read buffer of areas.idx, kept between files
};
FileBaseState state;

[[noreturn]] void fail_open(const std::string& name) { console_fatal("Error opening file " + name, kExitOpenError); }
[[noreturn]] void fail_write(const std::string& name) { console_fatal("Error writing file " + name, kExitWriteError); }
[[noreturn]] void broken_chain() { console_fatal("DLL Error, Rebuild FILES.BBS!", kExitBrokenChain); }

void open_for_run(const char* file, int* handle) {
  if (*handle != kInvalidHandle) return;
  std::string name = file_base_name(file);
  if (file_open(name.c_str(), kAccessReadWrite, handle) != 0) fail_open(name);
}

std::uint32_t files_bbs_length() {
  FileFacts facts;
  if (file_facts(state.files_handle, &facts) != 0) fail_open(file_base_name("files.bbs"));
  return facts.size;
}

// Reads a whole record at offset; false when fewer bytes are there.
bool read_record(std::uint32_t offset, FileRecord* record) {
  std::array<std::uint8_t, kFileRecordSize> bytes{};
  std::size_t count_read = 0;
  if (offset > 0x7FFFFFFF) return false;
  if (file_read_at(state.files_handle, offset, bytes.size(), bytes.data(), &count_read) != 0 ||
      count_read != bytes.size())
    return false;
  *record = decode_file_record(bytes);
  return true;
}

void write_record_at(std::uint32_t offset, const FileRecord& record) {
  std::array<std::uint8_t, kFileRecordSize> bytes{};
  encode_file_record(record, bytes);
  std::size_t count_written = 0;
  if (offset > 0x7FFFFFFF || file_write_at(state.files_handle, offset, bytes.size(), bytes.data(), &count_written) != 0) {
    fail_write(file_base_name("files.bbs"));
  }
}

// The tail's new next link and the appended record. When the tail is the
// record just before the end (a run that imports into one area), both go out
// in one write of the two adjacent records; the bytes are the same.
void write_tail_and_new_record(std::uint32_t tail_offset, const FileRecord& tail_record, std::uint32_t new_offset,
                               const FileRecord& record) {
  if (tail_offset + kFileRecordSize != new_offset) {
    write_record_at(tail_offset, tail_record);
    write_record_at(new_offset, record);
    return;
  }
  std::array<std::uint8_t, 2 * kFileRecordSize> bytes{};
  encode_file_record(tail_record, std::span<std::uint8_t, kFileRecordSize>(bytes.data(), kFileRecordSize));
  encode_file_record(record, std::span<std::uint8_t, kFileRecordSize>(bytes.data() + kFileRecordSize, kFileRecordSize));
  std::size_t count_written = 0;
  if (tail_offset > 0x7FFFFFFF ||
      file_write_at(state.files_handle, tail_offset, bytes.size(), bytes.data(), &count_written) != 0) {
    fail_write(file_base_name("files.bbs"));
  }
}

void write_previous_link(std::uint32_t record_offset, std::uint32_t previous_link) {
  std::array<std::uint8_t, 4> bytes{};
  ByteWriter writer{bytes};
  writer.put_u32(previous_link);
  std::size_t count_written = 0;
  const std::uint32_t offset = record_offset + kPreviousLinkOffset;
  if (offset > 0x7FFFFFFF || file_write_at(state.files_handle, offset, bytes.size(), bytes.data(), &count_written) != 0) {
    fail_write(file_base_name("files.bbs"));
  }
}

// The offset of the area's first record from areas.idx; false when the area
// has none. The first entry with the number wins.
bool find_area(int area_number, std::uint32_t* first_offset) {
  // The whole file in as few reads as it takes: one for every usual size.
  std::vector<std::uint8_t>& entries = state.area_entries;
  std::size_t count_read = 0;
  while (true) {
    if (entries.size() < count_read + kAreaReadChunk) entries.resize(count_read + kAreaReadChunk);
    std::size_t got = 0;
    if (count_read > 0x7FFFFFFF ||
        file_read_at(state.areas_handle, static_cast<std::uint32_t>(count_read), kAreaReadChunk,
                     entries.data() + count_read, &got) != 0)
      return false;
    count_read += got;
    if (got < kAreaReadChunk) break;
  }
  for (std::size_t at = 0; at + kAreaIndexEntrySize <= count_read; at += kAreaIndexEntrySize) {
    AreaIndexEntry entry = decode_area_index_entry(
        std::span<const std::uint8_t, kAreaIndexEntrySize>(entries.data() + at, kAreaIndexEntrySize));
    if (entry.area_number == static_cast<std::int16_t>(area_number)) {
      *first_offset = entry.first_offset;
      return true;
    }
  }
  return false;
}

void append_area(int area_number, std::uint32_t first_offset) {
  std::array<std::uint8_t, kAreaIndexEntrySize> bytes{};
  encode_area_index_entry({static_cast<std::int16_t>(area_number), first_offset}, bytes);
  std::uint32_t position = 0;
  std::size_t count_written = 0;
  if (file_seek(state.areas_handle, kSeekEnd, 0, &position) != 0 ||
      file_write(state.areas_handle, bytes.size(), bytes.data(), &count_written) != 0) {
    fail_write(file_base_name("areas.idx"));
  }
}

// Whether the record the run appended last for this area is still the area's
// last (next link 0, its area number) and still ends files.bbs. One read does
// both: asking for a byte more than a record gives exactly a record only when
// the file ends with it. Then areas.idx, which only this run has added to,
// need not be read again, nor the length of files.bbs asked for.
bool tail_is_still_last(int area_number, FileRecord* tail_record) {
  const ChainTail& tail = state.tail;
  if (!tail.is_known || tail.area_number != area_number || tail.record_offset > 0x7FFFFFFF) return false;
  std::array<std::uint8_t, kFileRecordSize + 1> bytes{};
  std::size_t count_read = 0;
  if (file_read_at(state.files_handle, tail.record_offset, bytes.size(), bytes.data(), &count_read) != 0 ||
      count_read != kFileRecordSize) {
    return false;
  }
  *tail_record = decode_file_record(std::span<const std::uint8_t, kFileRecordSize>(bytes.data(), kFileRecordSize));
  return tail_record->next_link == 0 && tail_record->area_number == static_cast<std::int16_t>(area_number);
}

// Links the record that will lie at new_offset after the area's last record
// and returns that record's offset, or kNotLinked when the chain begins at the
// end of files.bbs (a new area). A chain that meets a record of another area,
// leaves the file or runs in a circle ends the run with the DLL error before
// anything of this file is written.
std::uint32_t link_to_chain_end(std::uint32_t first_offset, int area_number, std::uint32_t new_offset) {
  const std::int16_t area = static_cast<std::int16_t>(area_number);
  FileRecord record;
  std::uint32_t offset = first_offset;
  // More steps than records can only mean a circle.
  std::size_t steps_left = new_offset / kFileRecordSize + 1;
  bool is_first = true;
  while (true) {
    if (!read_record(offset, &record)) {
      if (is_first && offset == new_offset) return kNotLinked;
      broken_chain();
    }
    ++state.records_walked;
    if (record.area_number != area) broken_chain();
    if (record.next_link == 0) {
      record.next_link = new_offset;
      write_record_at(offset, record);
      return offset;
    }
    if (steps_left-- == 0) broken_chain();
    offset = record.next_link;
    is_first = false;
  }
}

void enter_in_index(const std::array<char, kFileNameFieldSize>& name, std::uint32_t record_offset) {
  std::string index_name = file_base_name("files.idx");
  IndexFile& index = state.index;
  if (index_open(index_name.c_str(), &index, false, true) != 1) {
    index_close(&index);
    console_fatal("Damaged index file " + index_name, kExitDamagedIndex);
  }
  IndexEntry entry;
  entry.record_reference = record_offset;
  std::memcpy(entry.key.data(), name.data(), name.size());
  int inserted = index_insert(&index, entry);
  index_close(&index);
  if (index.failure == IndexFailure::kDamaged) console_fatal("Damaged index file " + index_name, kExitDamagedIndex);
  if (index.failure == IndexFailure::kIoError) fail_write(index_name);
  // kept on purpose: a name the index holds already (0) leaves the record in
  // files.bbs without a second key, as the BBS expects. -1 without a failure is
  // a tree at its depth limit: the record stays unindexed and the run goes on.
  if (inserted < 0) console_write("Index Full, Entry Not Indexed.\n");
}

}  // namespace

std::string board_file_directory(const FileBoardRecord& board) {
  const auto* text = reinterpret_cast<const char*>(board.bytes.data() + kFileDirectoryOffset);
  std::size_t width = kAreaValueOffset - kFileDirectoryOffset;
  return std::string(text, strnlen(text, width));
}

std::uint16_t board_area_value(const FileBoardRecord& board) {
  ByteReader reader{std::span<const std::uint8_t>(board.bytes).subspan(kAreaValueOffset, 2)};
  return reader.u16();
}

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

void encode_area_index_entry(const AreaIndexEntry& entry, std::span<std::uint8_t, kAreaIndexEntrySize> bytes) {
  ByteWriter writer{bytes};
  writer.put_s16(entry.area_number);
  writer.put_u32(entry.first_offset);
  assert(writer.offset == kAreaIndexEntrySize);
}

void file_base_set_directory(const std::string& bbs_directory) { state.bbs_directory = bbs_directory; }

std::string file_base_name(const char* file) { return state.bbs_directory + "\\" + file; }

void load_file_board(int area_number) {
  state.board = FileBoardRecord{};
  std::string name = file_base_name("filboard.bbs");
  int handle = kInvalidHandle;
  if (file_open(name.c_str(), kAccessRead, &handle) != 0) fail_open(name);
  std::int32_t offset = static_cast<std::int32_t>(area_number - 1) * static_cast<std::int32_t>(kFileBoardRecordSize);
  std::uint32_t position = 0;
  std::size_t count_read = 0;
  // An area outside the file reads nothing: the record stays all zero.
  if (area_number >= 1 && file_seek(handle, kSeekStart, offset, &position) == 0) {
    std::array<std::uint8_t, kFileBoardRecordSize> bytes{};
    if (file_read(handle, bytes.size(), bytes.data(), &count_read) == 0 && count_read == bytes.size()) {
      state.board.bytes = bytes;
    }
  }
  static_cast<void>(file_close(handle));  // read only: nothing to lose
}

const FileBoardRecord& file_base_board() { return state.board; }

void add_file_to_area(int area_number, FileRecord record) {
  const std::array<char, kFileNameFieldSize> name = record.name;
  open_for_run("files.bbs", &state.files_handle);
  open_for_run("areas.idx", &state.areas_handle);

  std::uint32_t first_offset = 0;
  std::uint32_t new_offset = 0;
  FileRecord tail_record;
  const bool is_at_known_tail = tail_is_still_last(area_number, &tail_record);
  if (is_at_known_tail) {
    first_offset = state.tail.first_offset;
    new_offset = state.tail.files_length;
  } else {
    if (!find_area(area_number, &first_offset)) {
      first_offset = files_bbs_length();
      append_area(area_number, first_offset);
    }
    new_offset = files_bbs_length();
  }

  record.present_flag = 1;
  record.area_number = static_cast<std::int16_t>(area_number);
  record.flag_byte = 0;
  record.next_link = 0;
  record.area_value = board_area_value(state.board);
  int year = 0, month = 0, day = 0;
  get_date(&year, &month, &day);
  record.first_date = {static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                       static_cast<std::uint16_t>(day)};
  record.second_date = record.first_date;

  std::string pattern = board_file_directory(state.board) + std::string(name.data(), strnlen(name.data(), name.size()));
  ListedFile found;
  if (find_listed_file(pattern, &found)) {
    record.size = found.size;
    record.file_date = found.date;
    record.file_time = found.time;
  } else {
    record.present_flag = 0;
  }

  // new_offset is the end of files.bbs: the record is appended.
  if (is_at_known_tail) {
    tail_record.next_link = new_offset;
    record.previous_link = state.tail.record_offset;
    write_tail_and_new_record(state.tail.record_offset, tail_record, new_offset, record);
  } else {
    record.previous_link = link_to_chain_end(first_offset, area_number, new_offset);
    write_record_at(new_offset, record);
  }
  state.tail = ChainTail{true, area_number, first_offset, new_offset,
                         static_cast<std::uint32_t>(new_offset + kFileRecordSize)};

  // The first record's previous link names the new last record. The record
  // lies wholly inside files.bbs (the chain walk read it, or it is the record
  // just written), so only its link field needs writing: the other bytes on
  // disk are the ones a read-modify-write would put back.
  write_previous_link(first_offset, new_offset);

  enter_in_index(name, new_offset);
}

void file_base_close() {
  for (int* handle : {&state.files_handle, &state.areas_handle}) {
    if (*handle != kInvalidHandle) static_cast<void>(file_close(*handle));  // every write has landed already
    *handle = kInvalidHandle;
  }
  if (state.index.handle != kInvalidHandle) index_close(&state.index);
  state.tail = ChainTail{};
}

void file_base_reset() {
  file_base_close();
  state = FileBaseState{};
}

std::size_t file_base_records_walked() { return state.records_walked; }
