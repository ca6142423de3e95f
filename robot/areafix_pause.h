// The pause file "paused.dat" beside systems.dat: the area flags of every
// system that asked the robot to pause its echomail (%PAUSE). While a system
// is paused its record in systems.dat holds no area flag, so the tosser sends
// it nothing; %RESUME puts the flags kept here back into the record byte for
// byte and removes the system from this file.
//
// PauseRecord, 1,008 bytes, little-endian, records one after the other with
// no header (a trailing partial record is ignored and dropped at the next
// write):
//   offset  width  field
//        0      2  zone
//        2      2  net
//        4      2  node
//        6   1002  area_flags  byte 6 + n: the system's flag of area n, as it
//                              stood at byte 8 + n of its SystemRecord
// The first record with an address counts; a write keeps only that one.
//
// Writes go through the door of every record file (data/record_door.h):
// whole or nothing, keeping the file's owner, group, mode and links (a pause
// file that is a symbolic link keeps the link: the file it names is
// written), under the records lock (which the robot holds for its whole
// run), and journalled, so lmx --undo takes a pause back with the rest of
// the request's changes.
//
// A dry run writes nothing: its changes are kept in an overlay that
// pause_find sees as if they had been written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "data/records.h"

inline constexpr const char* kPauseFileName = "paused.dat";
constexpr std::size_t kPauseRecordSize = 1008;

struct PauseRecord {
  SystemAddress address;
  std::array<std::uint8_t, kAreaFlagCount> area_flags{};
};

PauseRecord decode_pause_record(std::span<const std::uint8_t, kPauseRecordSize> bytes);
void encode_pause_record(const PauseRecord& record, std::span<std::uint8_t, kPauseRecordSize> bytes);

// The first record of the address: true with *record filled; false when the
// system is not paused (or there is no pause file), or with *failure
// "paused.dat: <reason>" when the file exists but cannot be read.
bool pause_find(const SystemAddress& address, PauseRecord* record, std::string* failure);

// Rewrites the pause file with the address's record set to *record (added
// when missing) or, for std::nullopt, removed. A change that leaves the bytes
// as they are writes nothing; a missing file is created. False with *failure
// "paused.dat: <reason>" when it could not be written; the file is then as it
// was. A pause file the user may not write is refused (a rename over it would
// get round its protection).
bool pause_store(const SystemAddress& address, const std::optional<PauseRecord>& record,
                 std::string* failure);

// What would make pause_store fail without trying it (for a dry run): the
// file not writable by the user, or its folder not: "" when nothing is seen.
std::string pause_store_obstacle();

// The dry run's pause changes: pause_overlay_put stores the state of an
// address (a record, or std::nullopt for not paused); pause_overlay_clear
// forgets them all.
void pause_overlay_put(const SystemAddress& address, const std::optional<PauseRecord>& record);
void pause_overlay_clear();
