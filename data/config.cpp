/*
 * Keeps the one settings record in memory and converts it to and from its fixed 336-byte image.
 * Loading reads the file directly into a zeroed buffer and decodes it. Both saves first correct
 * the cache fields, then encode the instance and pass door_change a callback that swaps the file's
 * first record. The plain save overwrites whatever is there, while the edit save merges field by
 * field against the record the editor started from.
 */
#include "data/config.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "data/file_services.h"
#include "data/records.h"

namespace {

// Larkmesh.cfg is read by the other programs of the installation at any
// moment: even a change of one field replaces the whole file.
constexpr DoorFile kConfigDoorFile{kConfigFileName, 0, true};

struct ConfigState {
  LarkmeshConfig config;
};
ConfigState state;

// Reads up to the buffer's size; bytes not read stay as they were (zero).
void read_up_to(int handle, std::span<std::uint8_t> buffer) {
  // A read may deliver fewer bytes than asked for, so the loop requests the rest until the buffer
  // is full. An error and a count of zero both end it without telling the caller.
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    std::size_t count_read = 0;
    if (file_read(handle, buffer.size() - filled, buffer.data() + filled, &count_read) != 0) return;
    if (count_read == 0) return;
    filled += count_read;
  }
}

using Bytes = std::vector<std::uint8_t>;

Bytes encoded_config(const LarkmeshConfig& config) {
  Bytes bytes(kConfigRecordSize);
  encode_config(config, std::span<std::uint8_t, kConfigRecordSize>(bytes.data(), kConfigRecordSize));
  return bytes;
}

// The record as load_config reads a file: its first 336 bytes, zeros after a
// short one.
Bytes as_loaded(const std::vector<DoorRecord>& records) {
  Bytes bytes(kConfigRecordSize, 0);
  // A 100-byte record gives 100 bytes and 236 zeros; a 400-byte one gives its first 336 bytes.
  if (!records.empty())
    std::copy_n(records[0].bytes.begin(), std::min(records[0].bytes.size(), kConfigRecordSize),
                bytes.begin());
  return bytes;
}

// The file's new content: the record alone (a longer file loses what follows
// it, as a save always did).
void put_record(DoorFileState& file, Bytes record) {
  if (file.records.empty()) {
    file.records.push_back(DoorRecord{std::move(record), std::nullopt});
  } else {
    // Only the bytes are swapped, so the rest of the existing DoorRecord stays as it was.
    file.records[0].bytes = std::move(record);
  }
}

}  // namespace

std::span<const FieldSpan> config_record_fields() {
  // Built once, on the first call; being static, the list outlives the returned span.
  static const std::vector<FieldSpan> fields = [] {
    std::vector<FieldSpan> list;
    std::size_t offset = 0;
    // 33 numbers of two bytes end at offset 66, and the five directories after them end at 326.
    for (std::size_t number = 0; number < 3 * kMatrixEntryCount; ++number, offset += 2)
      list.push_back({offset, 2});
    for (int directory = 0; directory < 5; ++directory, offset += kDirectoryFieldSize)
      list.push_back({offset, kDirectoryFieldSize});
    // These widths follow the order in which encode_config writes the last seven fields; they add
    // up to 10, which brings the offset to 336.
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
  // Positions come only from the order of the reads, which must match encode_config. The assert at
  // the end checks the total alone, so swapping two fields of equal width would pass it.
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

// Assigns in place, so references obtained from larkmesh_config() stay valid and see the zeros.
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
  // Runs even when nothing was read, so old values never survive a load.
  state.config = decode_config(bytes);
}

bool load_config_for_robot() {
  // Checked first because load_config would zero the instance for a missing file.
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
  // Corrects the instance itself, so the caller sees the changed cache fields even when the save
  // fails.
  keep_cache_invariant(state.config);
  const Bytes bytes = encoded_config(state.config);
  const DoorResult result = door_change(kConfigDoorFile, [&bytes](std::span<DoorFileState> files) {
    put_record(files[0], bytes);
    return DoorVerdict::kWrite;
  });
  if (result.busy) return kErrAccessDenied;
  return result.failure.error;
}

ConfigSave save_config_edit(const LarkmeshConfig& base) {
  // Done before encoding, so a corrected cache field counts as part of the edit.
  keep_cache_invariant(state.config);
  ConfigSave save;
  const Bytes base_bytes = encoded_config(base);
  const Bytes mine = encoded_config(state.config);
  save.door = door_change(kConfigDoorFile, [&](std::span<DoorFileState> files) {
    Bytes merged;
    // Merging inside the callback compares with the content the door hands over, not with an
    // earlier read. With 5 in base, 8 here and 7 in the file, the field conflicts; had the file
    // held 5, the 8 would be written.
    if (merge_record_fields(base_bytes, mine, as_loaded(files[0].records), config_record_fields(), &merged) ==
        MergeOutcome::kConflict) {
      save.conflict = true;
      return DoorVerdict::kLeave;
    }
    put_record(files[0], std::move(merged));
    return DoorVerdict::kWrite;
  });
  return save;
}

void store_directory(std::span<char, kDirectoryFieldSize> field, const std::string& typed_text) {
  // Cutting comes first: 50 characters, one backslash and the NUL fill the 52 bytes exactly. Empty
  // text is stored as a single backslash.
  std::string text = typed_text.substr(0, kDirectoryMaxTyped);
  // Only text of two or more characters loses its trailing backslash, so a
  // lone "\" (the root) is stored as "\\".
  if (text.size() >= 2 && text.back() == '\\') text.pop_back();
  text += '\\';
  assert(text.size() < field.size());
  std::memcpy(field.data(), text.data(), text.size());
  field[text.size()] = '\0';
}
