// The robot's view of systems.dat and area.dat: the reader and the queries of
// data/records.h, with two things the robot needs beyond them.
//
// A file that exists but cannot be read (no permission, an I/O error) is not
// taken for an empty one: every query then reports it through *failure as
// "<file>: <reason>", and the robot keeps the request for a later run rather
// than answering it from half the records.
//
// A dry run writes nothing: its record changes are kept in an overlay that
// every query on systems.dat here sees as if it had been written (the first
// record with the address stands for it, as a write in place would have
// changed that one).
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "data/pause_file.h"
#include "data/records.h"

// "<file>: <reason>" for a record file that could not be read.
std::string record_file_failure(const char* name, int error, int saved_errno);

// visit_record_file (data/records.h): true when the file was read (or is
// missing), false with *failure set when it exists but could not be read.
bool scan_record_file(const char* name, std::size_t record_size, const RecordVisit& visit,
                      std::string* failure);

// The first system with the address: true and *record filled. False when
// there is none (or no systems.dat) or, with *failure set, when systems.dat
// could not be read.
bool find_requester(std::uint16_t zone, std::uint16_t net, std::uint16_t node, SystemRecord* record,
                    std::string* failure);

// What became of a record write.
struct RequesterSave {
  bool saved = false;      // the record holds the change, flushed and read back
  bool may_stand = false;  // not saved, and the old bytes could not be put back: the change may stand
  std::string failure;     // "<file>: <reason>" when not saved
};

// Writes a request's changes of the requester's record through the door
// (data/record_changes.h, save_system_edit): the fields that the commands
// changed from `original` to `changed` are applied to the first system with
// the address as it is now, in place, flushed, read back and journalled as
// the robot's (with the request's number the run set as the door's actor).
// A write whose flush, read-back or close fails is put back as it was; only
// when that fails too is may_stand set. A record that another program
// changed in the same field meanwhile, or that is no longer there, is not
// written.
RequesterSave save_requester(const SystemRecord& original, const SystemRecord& changed);

// A request that pauses or resumes the system, or changes the flags a paused
// system keeps: its record changes (as save_requester applies them) and the
// system's pause record, from pause_before to pause (std::nullopt: not
// paused), in one change through the door (data/record_changes.h,
// save_system_edit_and_pause), journalled as one with the request's number.
// The file that gains the area flags is written first, so a kill between the
// two writes leaves them in one file at least. When the second file cannot
// be written after the first was, both are written back as they were; only
// when that fails too is may_stand set.
RequesterSave save_requester_with_pause(const SystemRecord& original, const SystemRecord& changed,
                                        const std::optional<PauseRecord>& pause_before,
                                        const std::optional<PauseRecord>& pause);

// Areas received by some system of the zone, as systems.dat holds them now:
// bit n is set when a system of that zone has area flag n nonzero. One pass.
// *failure is set when systems.dat could not be read.
std::bitset<kAreaFlagCount> areas_carried_in_zone(std::uint16_t zone, std::string* failure);

// The dry run's record changes. records_overlay_put stores (or replaces) the
// record for its address; records_overlay_clear forgets every change.
void records_overlay_put(const SystemRecord& record);
void records_overlay_clear();
