#include "data/config.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "data/dos_names.h"
#include "data/file_services.h"
#include "data/records.h"

namespace {

// The new configuration is written here first and renamed over Larkmesh.cfg
// only when it is complete, so no reader ever sees a half-written file.
constexpr const char* kConfigScratchName = "Larkmesh.$$$";

struct ConfigState {
  LarkmeshConfig config;
};
ConfigState state;

// Reads up to the buffer's size; bytes not read stay as they were (zero).
void read_up_to(int handle, std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    std::size_t count_read = 0;
    if (file_read(handle, buffer.size() - filled, buffer.data() + filled, &count_read) != 0) return;
    if (count_read == 0) return;
    filled += count_read;
  }
}

// Writes the scratch file whole and flushes it; 0 or the first error.
int write_scratch(std::span<const std::uint8_t> bytes) {
  int handle = kInvalidHandle;
  int error = file_create(kConfigScratchName, 0, &handle);
  if (error != 0) return error;
  std::size_t count_written = 0;
  error = file_write(handle, bytes.size(), bytes.data(), &count_written);
  if (error == 0 && count_written != bytes.size()) error = kErrNoNumber;
  if (error == 0) error = file_flush(handle);
  int close_error = file_close(handle);
  return error != 0 ? error : close_error;
}

// Puts the scratch file in place of Larkmesh.cfg in one step. file_rename
// refuses an existing target, so the host rename is used on the resolved
// names; it replaces the old file atomically and keeps its on-disk spelling.
int replace_config_with_scratch() {
  std::string target = dos_resolve(kConfigFileName);
  std::string scratch = dos_resolve(kConfigScratchName);
  if (target.empty() || scratch.empty()) return kErrPathNotFound;
  // A read-only configuration stays protected, as a plain create would fail.
  SearchRecord existing;
  if (find_first(kConfigFileName, kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive, &existing) == 0 &&
      (existing.attributes & kAttrReadOnly) != 0)
    return kErrAccessDenied;
  // The host's reason is not mapped here: file_services.cpp owns that mapping.
  if (std::rename(scratch.c_str(), target.c_str()) != 0) return kErrNoNumber;
  return 0;
}

}  // namespace

std::span<const FieldSpan> config_record_fields() {
  static const std::vector<FieldSpan> fields = [] {
    std::vector<FieldSpan> list;
    std::size_t offset = 0;
    for (std::size_t number = 0; number < 3 * kMatrixEntryCount; ++number, offset += 2)
      list.push_back({offset, 2});
    for (int directory = 0; directory < 5; ++directory, offset += kDirectoryFieldSize)
      list.push_back({offset, kDirectoryFieldSize});
    for (std::size_t width : {1, 1, 2, 2, 1, 1, 2}) {
      list.push_back({offset, width});
      offset += width;
    }
    assert(offset == kConfigRecordSize);
    return list;
  }();
  return fields;
}

LarkmeshConfig decode_config(std::span<const std::uint8_t, kConfigRecordSize> bytes) {
  ByteReader reader{bytes};
  LarkmeshConfig config;
  for (auto& zone : config.matrix_zone) zone = reader.u16();
  for (auto& net : config.matrix_net) net = reader.u16();
  for (auto& node : config.matrix_node) node = reader.u16();
  reader.fixed_text(config.archive_dir);
  reader.fixed_text(config.netmail_dir);
  reader.fixed_text(config.inbound_dir);
  reader.fixed_text(config.pkt_temp_dir);
  reader.fixed_text(config.dup_dat_dir);
  config.use_ems_cache = reader.u8();
  config.reserved = reader.u8();
  config.max_cache_size = reader.s16();
  config.max_systems = reader.s16();
  config.send_direct = reader.u8();
  config.kestrel_echo_id = reader.u8();
  config.point_net = reader.s16();
  assert(reader.offset == kConfigRecordSize && !reader.overrun);
  return config;
}

void encode_config(const LarkmeshConfig& config, std::span<std::uint8_t, kConfigRecordSize> bytes) {
  ByteWriter writer{bytes};
  for (auto zone : config.matrix_zone) writer.put_u16(zone);
  for (auto net : config.matrix_net) writer.put_u16(net);
  for (auto node : config.matrix_node) writer.put_u16(node);
  writer.put_fixed_text(config.archive_dir);
  writer.put_fixed_text(config.netmail_dir);
  writer.put_fixed_text(config.inbound_dir);
  writer.put_fixed_text(config.pkt_temp_dir);
  writer.put_fixed_text(config.dup_dat_dir);
  writer.put_u8(config.use_ems_cache);
  writer.put_u8(config.reserved);
  writer.put_s16(config.max_cache_size);
  writer.put_s16(config.max_systems);
  writer.put_u8(config.send_direct);
  writer.put_u8(config.kestrel_echo_id);
  writer.put_s16(config.point_net);
  assert(writer.offset == kConfigRecordSize && !writer.overrun);
}

LarkmeshConfig& larkmesh_config() { return state.config; }

void config_reset() { state = ConfigState{}; }

void load_config() {
  std::array<std::uint8_t, kConfigRecordSize> bytes{};
  if (file_exists(kConfigFileName)) {
    int handle = kInvalidHandle;
    if (file_open(kConfigFileName, kAccessRead, &handle) == 0) {
      read_up_to(handle, bytes);
      // A close error after reading changes nothing that was read.
      static_cast<void>(file_close(handle));
    }
  }
  state.config = decode_config(bytes);
}

bool load_config_for_robot() {
  if (!file_exists(kConfigFileName)) return false;
  load_config();
  return true;
}

void keep_cache_invariant(LarkmeshConfig& config) {
  if (config.max_cache_size < 1) {
    config.max_cache_size = 0;
    config.use_ems_cache = 0;
  }
}

int save_config() {
  keep_cache_invariant(state.config);
  std::array<std::uint8_t, kConfigRecordSize> bytes{};
  encode_config(state.config, bytes);
  // A leftover scratch file from an interrupted save is replaced.
  int error = write_scratch(bytes);
  if (error == 0) error = replace_config_with_scratch();
  // On failure the scratch file is of no use; Larkmesh.cfg is untouched.
  if (error != 0) static_cast<void>(file_delete(kConfigScratchName));
  return error;
}

void store_directory(std::span<char, kDirectoryFieldSize> field, const std::string& typed_text) {
  std::string text = typed_text.substr(0, kDirectoryMaxTyped);
  // Only text of two or more characters loses its trailing backslash, so a
  // lone "\" (the root) is stored as "\\".
  if (text.size() >= 2 && text.back() == '\\') text.pop_back();
  text += '\\';
  assert(text.size() < field.size());
  std::memcpy(field.data(), text.data(), text.size());
  field[text.size()] = '\0';
}
