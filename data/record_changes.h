// Every change of systems.dat and area.dat that the screens and the robot
// make, each one change through the door (data/record_door.h): under the
// records lock, applied to the records as they are at that moment, written
// whole and journalled. The records and their layout: data/records.h.
//
// Results: a DoorResult says whether the change reached the disk (failure:
// the file as it was), whether another process kept the lock for the whole
// wait (busy: nothing done), and whether the journal could not be written.
#pragma once

#include <cstdint>
#include <optional>

#include "data/pause_file.h"
#include "data/record_door.h"
#include "data/records.h"

inline constexpr DoorFile kSystemsDoorFile{kSystemsFileName, kSystemRecordSize};
inline constexpr DoorFile kAreaDoorFile{kAreaFileName, kAreaRecordSize};

// Sets the area's flag to 1 in the first system with that address, in
// place. *found says whether the system is there (also when area_number lies
// outside the flag array, which then changes nothing).
DoorResult link_system_to_area(std::uint16_t zone, std::uint16_t net, std::uint16_t node, int area_number,
                               bool* found);
// Sets the area's flag to 0 in the first system with that address.
DoorResult unlink_system_from_area(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                                   int area_number);

// A new system for an area: when systems.dat holds no system with the
// record's address now, the record (with the area's flag set) is appended,
// creating the file when it is missing; when one appeared meanwhile (another
// program added it), that one gets the area's flag instead and *linked is
// true.
DoorResult add_system_record(const SystemRecord& record, int area_number, bool* linked);

// Why a new area was not added: its board has an area, or its tag is used.
enum class AreaRefusal { kNone, kAreaDefined, kTagUsed };
// Appends the area unless area.dat holds, now, an area with its number or
// an echo tag equal to its own (same_text_nocase); *refusal says which.
DoorResult add_area_record(const AreaRecord& area, AreaRefusal* refusal);

// Plain appends, for tools and tests that lay out an installation: 0 or the
// error number (5 when another process kept the lock).
int append_system_record(const SystemRecord& record);
int append_area_record(const AreaRecord& record);

// Deletes the area: systems.dat with that flag cleared in every system, the
// pause file (data/pause_file.h) with that flag cleared in the flags every
// paused system keeps, then area.dat without every record numbered
// area_number, in one change. The new files are made whole before any is
// put in place, so a failure on the way (a full disk, a read-only file)
// changes none. The flags go first: a failure on the way leaves the area in
// area.dat with fewer systems receiving it, which the next delete of the
// area completes. A missing file stays missing and the others are changed
// all the same.
DoorResult delete_area_records(int area_number);
// Removes every system with that address from systems.dat (when it exists),
// and its pause record from the pause file before, in one change.
DoorResult remove_system_records(std::uint16_t zone, std::uint16_t net, std::uint16_t node);
// Keeps only the systems with a flag set among areas 1 to 1000, and the
// paused ones (a record in the pause file, read under the same lock): their
// flags wait there.
DoorResult pack_system_records();

// An edit of a record begun on `base` and left as `edited`: the fields the
// edit changed (data/record_fields.h) are applied to the first record that
// has base's address (base's area number), as that record is now.
struct EditResult {
  DoorResult door;
  bool found = false;     // the record is still there
  bool conflict = false;  // another program changed one of those fields otherwise: nothing written
};
EditResult save_system_edit(const SystemRecord& base, const SystemRecord& edited);
// The same, read whole, together with the system's pause record set to
// *pause (std::nullopt: removed), in one change: one transaction in the
// journal, which lmx --undo takes back as one. The file that gains the area
// flags is written first: the pause file when *pause holds a record, else
// systems.dat, so an interruption between the two writes leaves the flags in
// one of them at least. A record that is no longer there, or whose fields
// were changed otherwise meanwhile, writes neither file. On a failure the
// files before the one named (door.failure) stand changed, and are
// journalled: door.records_changed is then above 0.
EditResult save_system_edit_and_pause(const SystemRecord& base, const SystemRecord& edited,
                                      const std::optional<PauseRecord>& pause);
// The same for an area; an edited tag that another area now uses is refused
// (*tag_taken, nothing written) unless it differs from the old one only in
// case.
EditResult save_area_edit(const AreaRecord& base, const AreaRecord& edited, bool* tag_taken);
