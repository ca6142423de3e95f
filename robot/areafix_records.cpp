#include "robot/areafix_records.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <span>

#include "base/shown_path.h"
#include "data/file_error.h"
#include "data/file_services.h"
#include "data/record_changes.h"
#include "netmail/message.h"

namespace {

struct OverlayState {
  std::map<SystemAddress, SystemRecord> changed;
};
OverlayState& overlay() {
  static OverlayState instance;
  return instance;
}

SystemAddress address_in(std::span<const std::uint8_t> bytes) {
  return encoded_system_address(bytes.first<kSystemRecordSize>());
}

// scan_record_file over systems.dat with the overlay applied: the first
// record of an address in the overlay is shown as the overlay holds it.
bool scan_systems(const RecordVisit& visit, std::string* failure) {
  const auto& changed = overlay().changed;
  if (changed.empty()) return scan_record_file(kSystemsFileName, kSystemRecordSize, visit, failure);
  std::set<SystemAddress> seen;
  std::array<std::uint8_t, kSystemRecordSize> replaced{};
  return scan_record_file(
      kSystemsFileName, kSystemRecordSize,
      [&](std::size_t index, std::span<const std::uint8_t> bytes) {
        SystemAddress address = address_in(bytes);
        auto found = changed.find(address);
        if (found == changed.end() || !seen.insert(address).second) return visit(index, bytes);
        encode_system_record(found->second, replaced);
        return visit(index, replaced);
      },
      failure);
}

// any |= more, eight flags at a time (the byte-wise loop is most of a List's
// cost against thousands of systems).
void or_flags(std::array<std::uint8_t, kAreaFlagCount>& any,
              std::span<const std::uint8_t, kAreaFlagCount> more) {
  std::size_t area = 0;
  for (; area + sizeof(std::uint64_t) <= kAreaFlagCount; area += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::uint64_t more_word = 0;
    std::memcpy(&word, any.data() + area, sizeof word);
    std::memcpy(&more_word, more.data() + area, sizeof more_word);
    word |= more_word;
    std::memcpy(any.data() + area, &word, sizeof word);
  }
  for (; area < kAreaFlagCount; ++area) any[area] |= more[area];
}

// What a door change of the requester's record came to. may_stand: the
// change failed, and some of it (a file written before the failing one, or a
// write whose put-back failed too) may stand.
RequesterSave requester_save_of(const EditResult& result) {
  RequesterSave save;
  save.may_stand = result.door.failure && (result.door.may_stand || result.door.records_changed > 0);
  if (result.door.busy) {
    save.failure = shown_path(kSystemsFileName) + ": held by another program";
  } else if (result.door.failure) {
    save.failure = file_error_text(result.door.failure);
  } else if (!result.found) {
    save.failure = shown_path(kSystemsFileName) + ": the system's record is no longer there";
  } else if (result.conflict) {
    save.failure =
        shown_path(kSystemsFileName) + ": the system's record was changed meanwhile by another program";
  } else {
    save.saved = true;
  }
  return save;
}

}  // namespace

std::string record_file_failure(const char* name, int error, int saved_errno) {
  return file_error_text(FileError{name, FileCall::kRead, error, saved_errno});
}

bool scan_record_file(const char* name, std::size_t record_size, const RecordVisit& visit,
                      std::string* failure) {
  int error = visit_record_file(name, record_size, visit);
  if (error == 0) return true;
  *failure = record_file_failure(name, error, errno);
  return false;
}

bool find_requester(std::uint16_t zone, std::uint16_t net, std::uint16_t node, SystemRecord* record,
                    std::string* failure) {
  bool found = false;
  const SystemAddress wanted{zone, net, node};
  bool read = scan_systems(
      [&](std::size_t, std::span<const std::uint8_t> bytes) {
        if (address_in(bytes) != wanted) return true;
        *record = decode_system_record(bytes.first<kSystemRecordSize>());
        found = true;
        return false;
      },
      failure);
  return read && found;
}

RequesterSave save_requester(const SystemRecord& original, const SystemRecord& changed) {
  const EditResult result = save_system_edit(original, changed);
  return requester_save_of(result);
}

RequesterSave save_requester_with_pause(const SystemRecord& original, const SystemRecord& changed,
                                        const std::optional<PauseRecord>& pause_before,
                                        const std::optional<PauseRecord>& pause) {
  RequesterSave save = requester_save_of(save_system_edit_and_pause(original, changed, pause));
  if (save.saved || !save.may_stand) return save;
  // Part of the change stands (the first file, or a write whose put-back
  // failed): both files are written back as they were.
  const RequesterSave back = requester_save_of(save_system_edit_and_pause(changed, original, pause_before));
  if (back.saved) {
    save.may_stand = false;
  } else {
    save.failure += "; " + back.failure;
  }
  return save;
}

std::bitset<kAreaFlagCount> areas_carried_in_zone(std::uint16_t zone, std::string* failure) {
  // Flags are or-ed byte by byte and turned into bits once at the end: this
  // loop runs over every record of the file for every request.
  std::array<std::uint8_t, kAreaFlagCount> any_flag{};
  scan_systems(
      [&](std::size_t, std::span<const std::uint8_t> bytes) {
        const auto record = bytes.first<kSystemRecordSize>();
        if (encoded_system_address(record).zone == zone) or_flags(any_flag, encoded_area_flags(record));
        return true;
      },
      failure);
  std::bitset<kAreaFlagCount> carried;
  for (std::size_t area = 0; area < kAreaFlagCount; ++area) carried[area] = any_flag[area] != 0;
  return carried;
}

void records_overlay_put(const SystemRecord& record) {
  overlay().changed[SystemAddress{record.zone, record.net, record.node}] = record;
}

void records_overlay_clear() { overlay().changed.clear(); }
