// The robot's queries on systems.dat and area.dat. They follow the record
// rules of data/records.h (read from the start, first match wins, a trailing
// partial record is ignored, a missing file reads as empty) but read many
// records per call, because one run may answer a thousand requests against
// thousands of records.
//
// A file that exists but cannot be read (no permission, an I/O error) is not
// taken for an empty one: every query then reports it through *failure as
// "<file>: <reason>", and the robot keeps the request for a later run rather
// than answering it from half the records.
//
// A dry run writes nothing: its record changes are kept in an overlay that
// every query here sees as if it had been written (the first record with the
// address stands for it, as a write in place would have changed that one).
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "data/records.h"

// Calls visit for every whole record of the file, in file order, with the
// record's 0-based index, until visit returns false. A missing file visits
// nothing and succeeds; reading stops at the first short read. False with
// *failure set when the file exists but could not be opened or read.
bool scan_record_file(
    const char* name, std::size_t record_size,
    const std::function<bool(std::size_t index, std::span<const std::uint8_t> bytes)>& visit,
    std::string* failure);

// The first system with the address: true and *record filled. False when
// there is none (or no systems.dat) or, with *failure set, when systems.dat
// could not be read.
bool find_requester(std::uint16_t zone, std::uint16_t net, std::uint16_t node, SystemRecord* record,
                    std::string* failure);

// Writes the record over the first system with its address (one open: read
// until the address matches, write over that record, flush), then reads it
// back. A rewrite of systems.dat by another program in the moment of the
// write (the write then went to the replaced file) is found by the reading
// back and the write made once more. False with *failure set when the record
// could not be written or is no longer there.
bool save_requester(const SystemRecord& record, std::string* failure);

// Areas received by some system of the zone, as systems.dat holds them now:
// bit n is set when a system of that zone has area flag n nonzero. One pass.
// *failure is set when systems.dat could not be read.
std::bitset<kAreaFlagCount> areas_carried_in_zone(std::uint16_t zone, std::string* failure);

// The first area whose echo tag equals the name (letters a-z without regard
// to case, whole strings): true and *area filled, else false (*failure set
// when area.dat could not be read).
bool find_area_by_tag(const std::string& name, AreaRecord* area, std::string* failure);

// The dry run's record changes. records_overlay_put stores (or replaces) the
// record for its address; records_overlay_clear forgets every change.
void records_overlay_put(const SystemRecord& record);
void records_overlay_clear();
