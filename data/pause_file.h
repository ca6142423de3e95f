// The pause file "paused.dat" beside systems.dat: the area flags of every
// system that asked the robot to pause its echomail (%PAUSE). While a system
// is paused its record in systems.dat holds no area flag, so the tosser sends
// it nothing; its flags wait here until %RESUME puts them back. The system
// is still linked: Pack keeps it, RMOV removes its pause record with it, and
// an area's deletion clears that area's kept flag too (data/record_changes.h).
//
// PauseRecord, 1,008 bytes, little-endian, records one after the other with
// no header (a trailing partial record is ignored and dropped at the next
// rewrite):
//   offset  width  field
//        0      2  zone
//        2      2  net
//        4      2  node
//        6   1002  area_flags  byte 6 + n: the system's flag of area n, as it
//                              stood at byte 8 + n of its SystemRecord
// The first record with an address counts.
//
// Writes go through the door of every record file (data/record_door.h) as
// kPauseDoorFile; the robot's pause and resume: robot/areafix_pause.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "data/record_door.h"
#include "data/records.h"

inline constexpr const char* kPauseFileName = "paused.dat";
constexpr std::size_t kPauseRecordSize = 1008;
inline constexpr DoorFile kPauseDoorFile{kPauseFileName, kPauseRecordSize};

struct PauseRecord {
  SystemAddress address;
  std::array<std::uint8_t, kAreaFlagCount> area_flags{};
};

PauseRecord decode_pause_record(std::span<const std::uint8_t, kPauseRecordSize> bytes);
void encode_pause_record(const PauseRecord& record, std::span<std::uint8_t, kPauseRecordSize> bytes);

// The address of an encoded pause record (the first kPauseRecordSize bytes).
SystemAddress encoded_pause_address(std::span<const std::uint8_t> bytes);

// In a change of the pause file through the door: the address's record set
// to *record, in the place of its first one (added at the end when it has
// none), or, for std::nullopt, removed; later records of the same address
// are dropped either way, so the file keeps one record per address.
void set_pause_record(DoorFileState& file, const SystemAddress& address,
                      const std::optional<PauseRecord>& record);
