// The three record files that say which linked systems receive which echo
// areas: systems.dat (SystemRecord), area.dat (AreaRecord) and the BBS's
// msgboard.bbs (BoardRecord, read only). Files have no header and no record
// count: a file is a plain run of fixed-size records in the current directory,
// and a trailing partial record is ignored by every reader here (reading stops
// at the first read that returns less than one record).
//
// Every query opens its file through the file services, works from the start
// of the file, takes the first match, and closes the file before it returns.
// Changes go through the door (data/record_changes.h): one changed record is
// written over itself, records are added at the end, and records are removed
// by a rewrite that keeps the order of the records that remain.
//
// SystemRecord, 1,022 bytes:
//   offset  width  field
//        0      2  zone              u16
//        2      2  net               u16
//        4      2  node              u16
//        6      1  archive_code      one of J Z L S O A (any byte is kept)
//        7      1  attach_code       one of C H N (any byte is kept)
//        8   1002  area_flags        byte 8 + n: nonzero when area n is received
//     1010      2  access_level      u16
//     1012     10  areafix_password  NUL-terminated, at most 8 characters
//
// AreaRecord, 62 bytes:
//        0     36  echo_tag          NUL-terminated, at most 35 characters
//       36     22  area_name         the bound board's name, at most 21 characters
//       58      2  area_number       u16, the board's 1-based position
//       60      2  access_level      u16, least system access_level to receive it
//
// BoardRecord, 276 bytes: a NUL-terminated board_name at offset 0; the rest
// belongs to the BBS and is kept as raw bytes.
//
// Text fields are kept as raw arrays, so decode then encode gives back every
// byte, including the bytes after a NUL. A text field without any NUL is read
// within its width (field_text never runs past the array).
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "data/record_fields.h"
#include "data/text_routines.h"

constexpr std::size_t kSystemRecordSize = 1022;
constexpr std::size_t kAreaRecordSize = 62;
constexpr std::size_t kBoardRecordSize = 276;

constexpr std::size_t kAreaFlagCount = 1002;       // area numbers 0 to 1001
constexpr std::size_t kSystemAreaFlagsOffset = 8;  // where area_flags starts in a SystemRecord
constexpr std::size_t kAreafixPasswordSize = 10;   // field width
constexpr std::size_t kAreafixPasswordMaxLength = 8;
constexpr std::size_t kEchoTagSize = 36;
constexpr std::size_t kEchoTagMaxLength = 35;
constexpr std::size_t kAreaNameSize = 22;
constexpr std::size_t kAreaNameMaxLength = 21;

// Area numbers in use; Pack looks only at these flags.
constexpr int kFirstAreaNumber = 1;
constexpr int kLastAreaNumber = 1000;

// Bare names in the current directory; the file services match them without
// regard to case, so "area.dat" and "Area.dat" are one file.
inline constexpr const char* kSystemsFileName = "systems.dat";
inline constexpr const char* kAreaFileName = "area.dat";
inline constexpr const char* kBoardFileName = "msgboard.bbs";

struct SystemRecord {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  char archive_code = 0;
  char attach_code = 0;
  std::array<std::uint8_t, kAreaFlagCount> area_flags{};
  std::uint16_t access_level = 0;
  std::array<char, kAreafixPasswordSize> areafix_password{};
};

struct AreaRecord {
  std::array<char, kEchoTagSize> echo_tag{};
  std::array<char, kAreaNameSize> area_name{};
  std::uint16_t area_number = 0;
  std::uint16_t access_level = 0;
};

struct BoardRecord {
  std::array<std::uint8_t, kBoardRecordSize> bytes{};
};

// Archive codes (archive_code) and attach codes (attach_code).
enum class ArchiveCode : char { Arj = 'J', Pkzip = 'Z', Lharc = 'L', Sqz = 'S', Zoo = 'O', Arc = 'A' };
enum class AttachCode : char { Crash = 'C', Hold = 'H', Normal = 'N' };

// "Arj", "Pkzip", "Lharc", "Sqz", "Zoo", "Arc" for the six codes; "" otherwise.
const char* archive_name(char archive_code);
// "Crash", "Hold", "Normal" for the three codes; "" otherwise.
const char* attach_name(char attach_code);

// ---- Encoding ----

SystemRecord decode_system_record(std::span<const std::uint8_t, kSystemRecordSize> bytes);
void encode_system_record(const SystemRecord& record, std::span<std::uint8_t, kSystemRecordSize> bytes);
AreaRecord decode_area_record(std::span<const std::uint8_t, kAreaRecordSize> bytes);
void encode_area_record(const AreaRecord& record, std::span<std::uint8_t, kAreaRecordSize> bytes);

// A system's address, and the fields read in place from an encoded
// SystemRecord: scans of thousands of records compare addresses and or area
// flags without decoding every record.
struct SystemAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  auto operator<=>(const SystemAddress&) const = default;
};
SystemAddress encoded_system_address(std::span<const std::uint8_t, kSystemRecordSize> bytes);
std::span<const std::uint8_t, kAreaFlagCount> encoded_area_flags(
    std::span<const std::uint8_t, kSystemRecordSize> bytes);

// ---- Fields ----

// The fields of each record as the layout tables above give them, for
// merging an edit into the record as it is now (data/record_fields.h): every
// area flag is a field of its own, so an area linked by the robot and
// another unlinked by the operator both stay.
std::span<const FieldSpan> system_record_fields();
std::span<const FieldSpan> area_record_fields();

// Text fields are read with field_text and written with set_text_keep_tail
// (data/text_routines.h), which keeps the bytes after the NUL.

// The board's name: its bytes up to the first NUL, within the 276 bytes.
std::string board_name(const BoardRecord& board);
// A board name as it is copied into area_name: cut to its first 21 characters.
std::string area_name_from_board(const std::string& name);

// True when the three numbers all equal the record's.
bool same_address(const SystemRecord& record, std::uint16_t zone, std::uint16_t net, std::uint16_t node);
// Flag of area n (0 to 1001); false for a number outside the flag array.
bool receives_area(const SystemRecord& record, int area_number);
// Sets the flag of area n to 1 or 0; a number outside 0 to 1001 changes nothing.
void set_area_flag(SystemRecord& record, int area_number, bool receives);
// True when some flag of area numbers 1 to 1000 is nonzero (what Pack keeps).
bool receives_any_area(const SystemRecord& record);

// ---- Reading records ----
// The one reader of the record files: many records per read, because the
// robot reads files of thousands of records once or more per request.

// Shows visit every whole record from the handle's position on, in file
// order, with its 0-based index from there, until visit returns false.
// Reading stops at the first short read, so a trailing partial record is
// never shown. Returns 0, or the error number of a failed read (errno is set
// to 0 before each read and left as the failing read set it).
using RecordVisit = std::function<bool(std::size_t index, std::span<const std::uint8_t> bytes)>;
int visit_records(int handle, std::size_t record_size, const RecordVisit& visit);
// The same over the named file from its start, opened for reading and closed
// before it returns. A missing file shows nothing and gives 0; a file that
// exists but cannot be opened or read gives the error number, with errno left
// as the failing call set it (0 when it set none).
int visit_record_file(const char* name, std::size_t record_size, const RecordVisit& visit);

// ---- Queries ----
// None of them changes a file (changes: data/record_changes.h) or reports
// file errors beyond what its result says (or *error, where a caller may ask
// for it); a missing file reads as empty and is never created.

// 1 when area.dat holds an area with that area_number; 0 otherwise.
int board_has_area(int board_number);
// 1 when area.dat holds an area whose echo_tag equals the text by
// same_text_nocase (letters a-z without regard to case, lengths equal); else 0.
int echo_tag_in_use(const char* echo_tag);

// Reads until the first match into *record; false (record untouched) when none.
bool find_system_record(std::uint16_t zone, std::uint16_t net, std::uint16_t node, SystemRecord* record);
bool find_area_record(int area_number, AreaRecord* record);
// First area whose echo_tag equals the text by same_text_nocase. With error
// given, *error is 0 or the error number of an area.dat that exists but could
// not be read to the match (visit_record_file; errno left as it set it).
bool find_area_by_echo_tag(const char* echo_tag, AreaRecord* record, int* error = nullptr);
// True when some system of the zone, as stored in systems.dat, receives the area.
bool zone_has_system_with_area(std::uint16_t zone, int area_number);

// Every whole record of the file, in file order; empty when it is missing.
std::vector<SystemRecord> read_system_records();
std::vector<AreaRecord> read_area_records();
// The names of boards 1 to 1000 (kLastAreaNumber) in file order. Boards past
// 1000 are not offered, so they can never become areas: their flags would lie
// beyond the flag array.
std::vector<std::string> read_board_names();

// Record at a 0-based position (position × record size); false when the file
// is missing or holds no whole record there (the record is then untouched).
bool read_area_record_at(int index, AreaRecord* record);
bool read_board_record(int index, BoardRecord* board);
