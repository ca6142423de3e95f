// The byte tables of lmx-files(5) held against the code that reads and writes
// the files: every table covers its record from offset 0 to the record's size
// without a gap or an overlap, and every field a codec writes lands exactly on
// the offset and width the page gives. A table is found by the roff comment
// `.\" layout <Record>` before it; its rows are "offset;width;type;field;...".
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "data/config.h"
#include "data/records.h"
#include "flim/file_base.h"
#include "flim/index_engine.h"
#include "netmail/message.h"
#include "report/echostat.h"
#include "robot/areafix_pause.h"
#include "tests/support/temp_dir.h"

#ifndef LMX_FILES_PAGE
#error "LMX_FILES_PAGE must name man/lmx-files.5"
#endif

namespace {

// One data row of a page table. The type cell is not kept, so nothing in this test checks the
// types the page names.
struct Row {
  std::size_t offset = 0;
  std::size_t width = 0;  // a variable width ("n + 1") counts its NUL: 1
  // Set when the width cell is not plain digits. expect_table_covers accepts such a row only at
  // the end of a table, since no fixed offset could follow it.
  bool is_variable = false;
  std::string field;
};

// An empty cell, a sign or a space makes this false, so std::stoul in read_tables is only given
// plain digits.
bool is_number(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A cell's text without roff escapes: font changes dropped, \- as -.
std::string plain(const std::string& cell) {
  std::string text;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == 'f') {
      // Two characters are skipped here and the loop's own ++i skips the third, so "\fBzone\fR"
      // becomes "zone". This fits font names of one letter.
      i += 2;  // \fX
    } else if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == '-') {
      text += '-';
      ++i;
    } else {
      // Any other escape is copied as it stands, backslash included, and a field name holding one
      // would match only a name spelled the same way.
      text += cell[i];
    }
  }
  return text;
}

// Empty cells between semicolons are kept, so the cell numbers hold: "4;2;;node" gives four parts
// with the name still at index 3. An empty line gives no parts.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, ';')) parts.push_back(plain(part));
  return parts;
}

// Every table of the page by the name in its layout comment.
std::map<std::string, std::vector<Row>> read_tables() {
  std::ifstream page(LMX_FILES_PAGE);
  // A function that returns a value cannot use the ASSERT macros, so the failure is recorded and
  // the run goes on. The loop then reads nothing and the map stays empty, which makes later calls
  // of tables().at() throw.
  EXPECT_TRUE(page) << "cannot read " << LMX_FILES_PAGE;
  std::map<std::string, std::vector<Row>> tables;
  std::string line, name;
  bool in_table = false;
  const std::string marker = ".\\\" layout ";
  while (std::getline(page, line)) {
    // rfind with position 0 tries only the start of the line, so a marker further along a line
    // does not count.
    if (line.rfind(marker, 0) == 0) {
      name = line.substr(marker.size());
      EXPECT_EQ(tables.count(name), 0u) << "two tables for " << name;
      // Creates the entry even before a row is seen. A marker with no table after it therefore
      // still counts in tables().size() and fails the check for empty rows.
      tables[name];
    } else if (line == ".TS") {
      // A table without a layout comment before it leaves the name empty, and its rows are passed
      // over.
      in_table = !name.empty();
    } else if (line == ".TE") {
      in_table = false;
      // One layout comment names one table. Without the clear, the next unmarked table would add
      // its rows to this one.
      name.clear();
    } else if (in_table) {
      const std::vector<std::string> parts = split(line);
      // The test on the first cell depends on the size check before it. "0;2;word;zone" passes as
      // a row, while a heading such as "offset;width;type;field" fails because its first cell is
      // not a number.
      if (parts.size() < 4 || !is_number(parts[0])) continue;  // format lines, the heading, the rule
      Row row;
      row.offset = std::stoul(parts[0]);
      row.is_variable = !is_number(parts[1]);
      // A cell such as "n + 1" counts as 1, its size when n is 0, and never reaches std::stoul,
      // which would throw on the letter.
      row.width = row.is_variable ? 1 : std::stoul(parts[1]);
      row.field = parts[3];
      tables[name].push_back(row);
    }
  }
  return tables;
}

// The page is parsed once, on the first call, and the map then stays unchanged until the program
// ends, so the Row pointers from find_row remain valid. Failures recorded while parsing are
// reported under whichever test makes that first call.
const std::map<std::string, std::vector<Row>>& tables() {
  static const auto all = read_tables();
  return all;
}

// Returns the first row of that name, or null when there is none. The pointer goes into the
// caller's vector and must not outlive it.
const Row* find_row(const std::vector<Row>& rows, const std::string& field) {
  for (const Row& row : rows)
    if (row.field == field) return &row;
  return nullptr;
}

// The byte range a codec wrote: first and one past the last nonzero byte.
std::pair<std::size_t, std::size_t> written_range(const std::vector<std::uint8_t>& bytes) {
  // When all bytes are zero these starting values are returned. Four zero bytes give {4, 0}, and
  // end - first then wraps to a huge number, so an encoder that wrote nothing cannot match a row.
  std::size_t first = bytes.size(), end = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The bytes 00 00 FF FF 00 give {2, 4}, that is offset 2 and width 2. Zeros between two
    // nonzero bytes stay inside the range, so a hole within a field does not show.
    if (bytes[i] == 0) continue;
    first = std::min(first, i);
    end = i + 1;
  }
  return {first, end};
}

// The caller must see to it that at + 3 is inside the span. The top byte is cast before its shift
// because a byte promotes to int, and 0x80 << 24 would not fit a signed int. The bytes 44 33 22 11
// give 0x11223344.
std::uint32_t little_endian_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

template <class Array>
void fill(Array& field) {
  using Element = typename Array::value_type;
  // Converting -1 sets every bit in signed and unsigned integer elements alike, so each byte of
  // the array is nonzero and written_range sees its full extent.
  std::fill(field.begin(), field.end(), static_cast<Element>(-1));  // all bits set, no NUL in text
}

// For each field: a function that sets only that field (all bits) in a zero
// record and returns the encoded bytes.
using FieldEncoders = std::map<std::string, std::function<std::vector<std::uint8_t>()>>;

// Record and Size are named by the caller, while Encode and Set are deduced. Nothing is encoded
// here: the returned function holds copies of both callables and does the work each time it is
// called.
template <class Record, std::size_t Size, class Encode, class Set>
std::function<std::vector<std::uint8_t>()> encoder(Encode encode, Set set) {
  return [encode, set] {
    // The method needs all other members to encode as zero bytes. One with a nonzero default would
    // widen the range found for every field of the record.
    Record record{};
    set(record);
    // Starts as zeros so that bytes the codec leaves alone read as not written.
    std::vector<std::uint8_t> bytes(Size, 0);
    // The codecs take a span whose length is part of its type, so the buffer must hold exactly
    // Size bytes.
    encode(record, std::span<std::uint8_t, Size>(bytes.data(), Size));
    return bytes;
  };
}

// Walks the rows in page order and carries the offset where the next one must start. Widths 2, 2
// and 4 require offsets 0, 2 and 4 and a record size of 8. A failed ASSERT leaves only this
// function, so the caller still goes on to the next table.
void expect_table_covers(const std::string& name, std::size_t size) {
  SCOPED_TRACE(name);
  // Comes before at(), which would throw for an unknown name and end the whole test instead of
  // reporting one table.
  ASSERT_EQ(tables().count(name), 1u) << "no table for " << name;
  const std::vector<Row>& rows = tables().at(name);
  ASSERT_FALSE(rows.empty());
  std::size_t next = 0;
  for (const Row& row : rows) {
    EXPECT_EQ(row.offset, next) << "field " << row.field << ": a gap or an overlap before it";
    // The comparison is by address, so the loop has to iterate by reference; a copied row would
    // never equal the last one.
    EXPECT_TRUE(!row.is_variable || &row == &rows.back()) << "only the last field may vary in width";
    // Continues from the row's own offset, not from the expected one, so a single gap is reported
    // once. With rows (0, 2), (3, 1), (4, 2) only the second fails.
    next = row.offset + row.width;
  }
  // A variable last row adds 1, so the size given for such a record has to include one byte for
  // the NUL of an empty text.
  EXPECT_EQ(next, size) << "the table ends elsewhere than the record";
}

// Checks both directions: each encoder must have a row at the place it writes, and each row must
// have an encoder. The table must exist, since at() throws for an unknown name.
void expect_fields_where_the_codec_writes_them(const std::string& name, const FieldEncoders& encoders) {
  const std::vector<Row>& rows = tables().at(name);
  for (const auto& [field, encode] : encoders) {
    SCOPED_TRACE(name + "." + field);
    const Row* row = find_row(rows, field);
    // Leaves the function at the first missing row, so the remaining fields and the reverse check
    // below are not run for this record.
    ASSERT_NE(row, nullptr) << "the page has no row for the field";
    const auto [first, end] = written_range(encode());
    EXPECT_EQ(first, row->offset);
    EXPECT_EQ(end - first, row->width);
  }
  // Catches rows that the encoder list lacks. Rows named "-" or "reserved" need no encoder, though
  // one may be given, as LarkmeshConfig does for its reserved byte.
  for (const Row& row : rows) {
    EXPECT_TRUE(row.field == "-" || row.field == "reserved" || encoders.count(row.field) == 1)
        << name << ": the page names a field " << row.field << " that the code does not write";
  }
}

// Looks only at offsets, widths and total size, so it also covers records for which no codec is
// called, such as BoardRecord. A new table on the page needs an entry here.
TEST(ManPageLayouts, EveryTableCoversItsRecordExactly) {
  struct Case {
    const char* name;
    std::size_t size;
  } cases[] = {
      {"SystemRecord", kSystemRecordSize},
      {"AreaRecord", kAreaRecordSize},
      {"PauseRecord", kPauseRecordSize},
      {"BoardRecord", kBoardRecordSize},
      {"LarkmeshConfig", kConfigRecordSize},
      {"EchoStatRecord", kEchoStatRecordSize},
      {"StoredMessageHeader", kStoredMessageHeaderSize},
      {"FileBoardRecord", kFileBoardRecordSize},
      {"FileRecord", kFileRecordSize},
      {"AreaIndexEntry", kAreaIndexEntrySize},
      {"IndexHeader", kIndexHeaderSize},
      {"IndexPage", kIndexPageSize},
      {"IndexEntry", kIndexEntryFixedSize},
  };
  for (const Case& c : cases) expect_table_covers(c.name, c.size);
  // The loop has shown that each listed name has a table, so equal counts mean the page holds no
  // other.
  EXPECT_EQ(tables().size(), std::size(cases)) << "a table the test does not know";
}

TEST(ManPageLayouts, RecordFilesFieldsLieWhereTheCodecsWriteThem) {
  // Fixes the record type, its size and its codec, which leaves one setter per field to write
  // below. The parameter is auto because each lambda passed in has its own type.
  const auto system = [](auto set) {
    return encoder<SystemRecord, kSystemRecordSize>(encode_system_record, set);
  };
  // Each setter must make the first and last byte of its field nonzero, or the measured range
  // comes out too short. For a single byte any nonzero value does, as with 'J' and 'C'.
  expect_fields_where_the_codec_writes_them(
      "SystemRecord", {
                          {"zone", system([](SystemRecord& r) { r.zone = 0xFFFF; })},
                          {"net", system([](SystemRecord& r) { r.net = 0xFFFF; })},
                          {"node", system([](SystemRecord& r) { r.node = 0xFFFF; })},
                          {"archive_code", system([](SystemRecord& r) { r.archive_code = 'J'; })},
                          {"attach_code", system([](SystemRecord& r) { r.attach_code = 'C'; })},
                          {"area_flags", system([](SystemRecord& r) { fill(r.area_flags); })},
                          {"access_level", system([](SystemRecord& r) { r.access_level = 0xFFFF; })},
                          {"areafix_password", system([](SystemRecord& r) { fill(r.areafix_password); })},
                      });
  const auto area = [](auto set) { return encoder<AreaRecord, kAreaRecordSize>(encode_area_record, set); };
  expect_fields_where_the_codec_writes_them(
      "AreaRecord", {
                        {"echo_tag", area([](AreaRecord& r) { fill(r.echo_tag); })},
                        {"area_name", area([](AreaRecord& r) { fill(r.area_name); })},
                        {"area_number", area([](AreaRecord& r) { r.area_number = 0xFFFF; })},
                        {"access_level", area([](AreaRecord& r) { r.access_level = 0xFFFF; })},
                    });
  // Numbers set to -1 have all bits set, so each of their bytes shows. The matrix arrays are
  // filled whole, so one row of the page has to span all entries of an array.
  const auto config = [](auto set) { return encoder<LarkmeshConfig, kConfigRecordSize>(encode_config, set); };
  expect_fields_where_the_codec_writes_them(
      "LarkmeshConfig", {
                            {"matrix_zone", config([](LarkmeshConfig& c) { fill(c.matrix_zone); })},
                            {"matrix_net", config([](LarkmeshConfig& c) { fill(c.matrix_net); })},
                            {"matrix_node", config([](LarkmeshConfig& c) { fill(c.matrix_node); })},
                            {"archive_dir", config([](LarkmeshConfig& c) { fill(c.archive_dir); })},
                            {"netmail_dir", config([](LarkmeshConfig& c) { fill(c.netmail_dir); })},
                            {"inbound_dir", config([](LarkmeshConfig& c) { fill(c.inbound_dir); })},
                            {"pkt_temp_dir", config([](LarkmeshConfig& c) { fill(c.pkt_temp_dir); })},
                            {"dup_dat_dir", config([](LarkmeshConfig& c) { fill(c.dup_dat_dir); })},
                            {"use_ems_cache", config([](LarkmeshConfig& c) { c.use_ems_cache = 0xFF; })},
                            {"reserved", config([](LarkmeshConfig& c) { c.reserved = 0xFF; })},
                            {"max_cache_size", config([](LarkmeshConfig& c) { c.max_cache_size = -1; })},
                            {"max_systems", config([](LarkmeshConfig& c) { c.max_systems = -1; })},
                            {"send_direct", config([](LarkmeshConfig& c) { c.send_direct = 0xFF; })},
                            {"kestrel_echo_id", config([](LarkmeshConfig& c) { c.kestrel_echo_id = 0xFF; })},
                            {"point_net", config([](LarkmeshConfig& c) { c.point_net = -1; })},
                        });
  // As with the matrix arrays, msg_counts and byte_counts are each measured as one field, from the
  // first element to the last.
  const auto stat = [](auto set) {
    return encoder<EchoStatRecord, kEchoStatRecordSize>(encode_echostat_record, set);
  };
  expect_fields_where_the_codec_writes_them(
      "EchoStatRecord", {
                            {"net", stat([](EchoStatRecord& r) { r.net = -1; })},
                            {"node", stat([](EchoStatRecord& r) { r.node = -1; })},
                            {"start_year", stat([](EchoStatRecord& r) { r.start_year = -1; })},
                            {"start_month", stat([](EchoStatRecord& r) { r.start_month = -1; })},
                            {"start_day", stat([](EchoStatRecord& r) { r.start_day = -1; })},
                            {"end_year", stat([](EchoStatRecord& r) { r.end_year = -1; })},
                            {"end_month", stat([](EchoStatRecord& r) { r.end_month = -1; })},
                            {"end_day", stat([](EchoStatRecord& r) { r.end_day = -1; })},
                            {"msg_counts", stat([](EchoStatRecord& r) { fill(r.msg_counts); })},
                            {"byte_counts", stat([](EchoStatRecord& r) { fill(r.byte_counts); })},
                        });
}

TEST(ManPageLayouts, PauseFileFieldsLieWhereTheRobotWritesThem) {
  // The record keeps its zone, net and node inside an address member, but the page lists them as
  // separate rows, so each part is set alone.
  const auto pause = [](auto set) {
    return encoder<PauseRecord, kPauseRecordSize>(encode_pause_record, set);
  };
  expect_fields_where_the_codec_writes_them(
      "PauseRecord", {
                         {"zone", pause([](PauseRecord& r) { r.address.zone = 0xFFFF; })},
                         {"net", pause([](PauseRecord& r) { r.address.net = 0xFFFF; })},
                         {"node", pause([](PauseRecord& r) { r.address.node = 0xFFFF; })},
                         {"area_flags", pause([](PauseRecord& r) { fill(r.area_flags); })},
                     });
}

TEST(ManPageLayouts, NetmailHeaderFieldsLieWhereTheCodecWritesThem) {
  const auto header = [](auto set) {
    return encoder<StoredMessageHeader, kStoredMessageHeaderSize>(encode_stored_message_header, set);
  };
  using H = StoredMessageHeader;
  // The names are matched letter for letter with the page, so this table has to use the same
  // mixed-case spelling as the struct.
  expect_fields_where_the_codec_writes_them("StoredMessageHeader",
                                            {
                                                {"fromUserName", header([](H& h) { fill(h.fromUserName); })},
                                                {"toUserName", header([](H& h) { fill(h.toUserName); })},
                                                {"subject", header([](H& h) { fill(h.subject); })},
                                                {"dateTime", header([](H& h) { fill(h.dateTime); })},
                                                {"timesRead", header([](H& h) { h.timesRead = 0xFFFF; })},
                                                {"destNode", header([](H& h) { h.destNode = 0xFFFF; })},
                                                {"origNode", header([](H& h) { h.origNode = 0xFFFF; })},
                                                {"cost", header([](H& h) { h.cost = 0xFFFF; })},
                                                {"origNet", header([](H& h) { h.origNet = 0xFFFF; })},
                                                {"destNet", header([](H& h) { h.destNet = 0xFFFF; })},
                                                {"destZone", header([](H& h) { h.destZone = 0xFFFF; })},
                                                {"origZone", header([](H& h) { h.origZone = 0xFFFF; })},
                                                {"destPoint", header([](H& h) { h.destPoint = 0xFFFF; })},
                                                {"origPoint", header([](H& h) { h.origPoint = 0xFFFF; })},
                                                {"replyTo", header([](H& h) { h.replyTo = 0xFFFF; })},
                                                {"attribute", header([](H& h) { h.attribute = 0xFFFF; })},
                                                {"nextReply", header([](H& h) { h.nextReply = 0xFFFF; })},
                                            });
}

TEST(ManPageLayouts, FileBaseFieldsLieWhereFlimReadsAndWritesThem) {
  const auto file = [](auto set) { return encoder<FileRecord, kFileRecordSize>(encode_file_record, set); };
  // The page gives a date a single row, so year, month and day are set together. Setting only one
  // of them would measure just part of the row's width.
  const auto date = [](FileDate& d) { d.year = d.month = d.day = 0xFFFF; };
  expect_fields_where_the_codec_writes_them(
      "FileRecord", {
                        {"present_flag", file([](FileRecord& r) { r.present_flag = 0xFF; })},
                        {"area_number", file([](FileRecord& r) { r.area_number = -1; })},
                        {"previous_link", file([](FileRecord& r) { r.previous_link = 0xFFFFFFFF; })},
                        {"next_link", file([](FileRecord& r) { r.next_link = 0xFFFFFFFF; })},
                        {"name", file([](FileRecord& r) { fill(r.name); })},
                        {"description", file([](FileRecord& r) { fill(r.description); })},
                        {"first_date", file([date](FileRecord& r) { date(r.first_date); })},
                        {"second_date", file([date](FileRecord& r) { date(r.second_date); })},
                        {"area_value", file([](FileRecord& r) { r.area_value = 0xFFFF; })},
                        {"size", file([](FileRecord& r) { r.size = 0xFFFFFFFF; })},
                        {"flag_byte", file([](FileRecord& r) { r.flag_byte = 0xFF; })},
                        {"file_date", file([](FileRecord& r) { r.file_date = 0xFFFF; })},
                        {"file_time", file([](FileRecord& r) { r.file_time = 0xFFFF; })},
                    });
  const auto entry = [](auto set) {
    return encoder<AreaIndexEntry, kAreaIndexEntrySize>(encode_area_index_entry, set);
  };
  expect_fields_where_the_codec_writes_them(
      "AreaIndexEntry", {
                            {"area_number", entry([](AreaIndexEntry& e) { e.area_number = -1; })},
                            {"first_offset", entry([](AreaIndexEntry& e) { e.first_offset = 0xFFFFFFFF; })},
                        });

  // filboard.bbs is only read: fill a field's bytes as the page places them
  // and see flim's readers take them whole.
  const std::vector<Row>& board_rows = tables().at("FileBoardRecord");
  const Row* directory = find_row(board_rows, "file_directory");
  const Row* area_value = find_row(board_rows, "area_value");
  // Both pointers are used below, so the test stops here when the page lacks either row.
  ASSERT_NE(directory, nullptr);
  ASSERT_NE(area_value, nullptr);
  FileBoardRecord board;
  // Fills the row's full width with no NUL inside it, so a reader that stopped early would return
  // a shorter string than the one expected.
  std::fill_n(board.bytes.begin() + static_cast<std::ptrdiff_t>(directory->offset), directory->width, 'D');
  // Two different bytes show the byte order: low byte first gives 0x1234, while the reverse would
  // give 0x3412.
  board.bytes[area_value->offset] = 0x34;
  board.bytes[area_value->offset + 1] = 0x12;
  EXPECT_EQ(board_file_directory(board), std::string(directory->width, 'D'));
  EXPECT_EQ(board_area_value(board), 0x1234);
}

TEST(ManPageLayouts, IndexFieldsLieWhereTheEngineKeepsThem) {
  // Returns a value, so it can only use EXPECT. A missing row is recorded as a failure and offset
  // 0 stands in for it, which lets the remaining checks run.
  const auto offset_of = [](const char* table, const char* field) {
    const Row* row = find_row(tables().at(table), field);
    EXPECT_NE(row, nullptr) << table << "." << field;
    return row != nullptr ? row->offset : std::size_t{0};
  };
  // The index has no encoder per field, so the page is compared with the offset constants of the
  // engine, and further down with bytes the engine produces.
  EXPECT_EQ(offset_of("IndexHeader", "free_list_head"), kIndexFreeHeadOffset);
  EXPECT_EQ(offset_of("IndexHeader", "height"), kIndexHeightOffset);
  EXPECT_EQ(offset_of("IndexPage", "own_offset"), kIndexPageOwnOffset);
  EXPECT_EQ(offset_of("IndexPage", "bytes_used"), kIndexPageUsedOffset);
  EXPECT_EQ(offset_of("IndexPage", "leftmost_child"), kIndexPageLeftmostOffset);
  EXPECT_EQ(offset_of("IndexPage", "entries"), kIndexEntryAreaOffset);
  EXPECT_EQ(offset_of("IndexEntry", "right_child"), kIndexEntryRightChildOffset);
  EXPECT_EQ(offset_of("IndexEntry", "record_reference"), kIndexEntryReferenceOffset);
  EXPECT_EQ(offset_of("IndexEntry", "key"), kIndexEntryKeyOffset);
  // The entry area is checked for width as well as offset, as its size bounds how many entry bytes
  // a page can hold.
  EXPECT_EQ(find_row(tables().at("IndexPage"), "entries")->width, kIndexEntryAreaSize);

  // The index without keys, as the page describes it, is what the engine makes.
  const auto header = index_empty_header();
  const auto u32_at = [&](std::size_t at) { return little_endian_u32(header, at); };
  // The header block is read through both the IndexPage and the IndexHeader table, as it also
  // serves as the root page. Its own offset is therefore 0, the start of the file.
  EXPECT_EQ(u32_at(offset_of("IndexPage", "own_offset")), 0u);
  EXPECT_EQ(header[offset_of("IndexPage", "bytes_used")], 0);
  EXPECT_EQ(u32_at(offset_of("IndexPage", "leftmost_child")), kNoPage);
  EXPECT_EQ(u32_at(offset_of("IndexHeader", "free_list_head")), kNoPage);
  // The root alone counts as one level, even while it holds no key.
  EXPECT_EQ(header[offset_of("IndexHeader", "height")], 1);

  // One key inserted into that index lands in the root's entry area as the
  // entry table says.
  TempDir directory;
  write_bytes("files.idx", std::vector<std::uint8_t>(header.begin(), header.end()));
  IndexFile index;
  ASSERT_EQ(index_open("files.idx", &index, false, true), 1);
  IndexEntry entry;
  // Four different byte values, so a swapped order or a shift by one byte changes the number read
  // back.
  entry.record_reference = 0x11223344;
  // Copies four characters: the three letters and the NUL that ends the key.
  std::copy_n("KEY", 4, entry.key.begin());
  ASSERT_EQ(index_insert(&index, entry), 1);
  index_close(&index);
  // Read only after index_close, so the bytes are those of the finished file.
  const std::vector<std::uint8_t> file = read_bytes("files.idx");
  // The size is unchanged, so the insert added no page and the entry must be in the root. It also
  // keeps the reads below within the vector.
  ASSERT_EQ(file.size(), kIndexHeaderSize);
  // Offsets in the IndexEntry table count from the start of an entry, so the start of the entry
  // area is added to each of them.
  const std::size_t first_entry = offset_of("IndexPage", "entries");
  const auto file_u32_at = [&](std::size_t at) { return little_endian_u32(file, at); };
  // The root is still a leaf after one insert, so the entry has no child to its right.
  EXPECT_EQ(file_u32_at(first_entry + offset_of("IndexEntry", "right_child")), kNoPage);
  EXPECT_EQ(file_u32_at(first_entry + offset_of("IndexEntry", "record_reference")), 0x11223344u);
  const std::size_t key = first_entry + offset_of("IndexEntry", "key");
  // Both strings are built with a length of 4 so that the NUL is compared too. A plain "KEY" would
  // have length 3 and never match.
  EXPECT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(key),
                        file.begin() + static_cast<std::ptrdiff_t>(key) + 4),
            std::string("KEY", 4));
  // The fixed size already includes the NUL, so the three letters of "KEY" add 3. The count covers
  // entry bytes only, not the fields in front of the entry area.
  EXPECT_EQ(file[offset_of("IndexPage", "bytes_used")], kIndexEntryFixedSize + 3);
}

}  // namespace
