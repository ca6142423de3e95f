// The installation-wide settings: "Larkmesh.cfg" in the current directory, one
// 336-byte LarkmeshConfig record with no header. One module-level instance,
// larkmesh_config(), lives for the whole run; the configuration editor and the
// robots work on it.
//
//   offset  width  field
//        0     22  matrix_zone      11 x u16 (entry 0 is only carried along)
//       22     22  matrix_net       11 x u16
//       44     22  matrix_node      11 x u16
//       66     52  archive_dir      text, stored as "%s\" (see store_directory)
//      118     52  netmail_dir      text, the mailer's netmail directory
//      170     52  inbound_dir      text
//      222     52  pkt_temp_dir     text
//      274     52  dup_dat_dir      text
//      326      1  use_ems_cache    0 or 1
//      327      1  reserved         never set here; carried through unchanged
//      328      2  max_cache_size   s16, 16-KB expanded-memory pages
//      330      2  max_systems      s16
//      332      1  send_direct      nonzero: netmail carries the direct flag
//      333      1  kestrel_echo_id  0 or 1
//      334      2  point_net        s16
//
// Invariant kept by save_config: max_cache_size >= 1 whenever use_ems_cache
// is 1 (a size below 1 is stored as 0 and switches the cache off).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "data/record_door.h"
#include "data/record_fields.h"

constexpr std::size_t kConfigRecordSize = 336;
constexpr std::size_t kMatrixEntryCount = 11;  // entries 0 to 10; 1 to 10 are used
constexpr std::size_t kDirectoryFieldSize = 52;
constexpr std::size_t kDirectoryMaxTyped = 50;  // typed characters kept

inline constexpr const char* kConfigFileName = "Larkmesh.cfg";

struct LarkmeshConfig {
  std::array<std::uint16_t, kMatrixEntryCount> matrix_zone{};
  std::array<std::uint16_t, kMatrixEntryCount> matrix_net{};
  std::array<std::uint16_t, kMatrixEntryCount> matrix_node{};
  std::array<char, kDirectoryFieldSize> archive_dir{};
  std::array<char, kDirectoryFieldSize> netmail_dir{};
  std::array<char, kDirectoryFieldSize> inbound_dir{};
  std::array<char, kDirectoryFieldSize> pkt_temp_dir{};
  std::array<char, kDirectoryFieldSize> dup_dat_dir{};
  std::uint8_t use_ems_cache = 0;
  std::uint8_t reserved = 0;  // byte 327
  std::int16_t max_cache_size = 0;
  std::int16_t max_systems = 0;
  std::uint8_t send_direct = 0;
  std::uint8_t kestrel_echo_id = 0;
  std::int16_t point_net = 0;
};

// The record's fields for merging an edit into the file as it is now
// (data/record_fields.h): each 16-bit number of the matrix arrays, each
// directory over its whole width, each byte and number after them.
std::span<const FieldSpan> config_record_fields();

LarkmeshConfig decode_config(std::span<const std::uint8_t, kConfigRecordSize> bytes);
void encode_config(const LarkmeshConfig& config, std::span<std::uint8_t, kConfigRecordSize> bytes);

// The module-level instance.
LarkmeshConfig& larkmesh_config();
// Zeroes the instance (tests call it in SetUp).
void config_reset();

// Editor use: zeroes the instance, then reads up to 336 bytes of Larkmesh.cfg
// into it when the file exists. A short file leaves the remaining bytes zero;
// a missing or unreadable file leaves the whole record zero.
void load_config();
// Robot use: false (and the instance untouched) when Larkmesh.cfg does not
// exist, so the robot does nothing; otherwise load_config and true.
bool load_config_for_robot();

// Applies the cache invariant to the instance, then writes its 336 bytes as
// the whole of Larkmesh.cfg through the door (data/record_door.h): under the
// records lock, never leaving a partial file, keeping the file's owner,
// group, mode, links and on-disk spelling, journalled. On failure the old
// file is left as it was. Returns 0 or the first error number met (5 when
// another program kept the lock).
int save_config();

// What became of a save of an edit.
struct ConfigSave {
  DoorResult door;
  bool conflict = false;  // another program changed a field the edit changed, otherwise: nothing written
};
// The editor's save: applies the cache invariant to the instance, then
// writes only the fields that the edit changed from `base` (the record as
// the editor loaded it) into Larkmesh.cfg as it is now (a missing or short
// file counts as zeros, as load_config reads it); where another program
// (a second lmx) changed one of those fields otherwise, nothing is written.
ConfigSave save_config_edit(const LarkmeshConfig& base);

// A max_cache_size below 1 becomes 0 and switches use_ems_cache off.
void keep_cache_invariant(LarkmeshConfig& config);

// Stores a typed directory in the "%s\" form: a trailing backslash of a text of
// two or more characters is removed, then exactly one backslash and a NUL are
// written (a lone "\" is stored as "\\"). Text past 50 characters is cut. Bytes
// after the NUL are left as they were.
void store_directory(std::span<char, kDirectoryFieldSize> field, const std::string& typed_text);
