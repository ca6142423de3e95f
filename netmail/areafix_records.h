// The robot's queries on systems.dat and area.dat. They follow the record
// rules of data/records.h (read from the start, first match wins, a trailing
// partial record is ignored, a missing file reads as empty) but read many
// records per call, because one run may answer a thousand requests against
// thousands of records.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "data/records.h"

// Calls visit for every whole record of the file, in file order, with the
// record's 0-based index, until visit returns false. A missing or unreadable
// file visits nothing; reading stops at the first short read.
void scan_record_file(const char* name, std::size_t record_size,
                      const std::function<bool(std::size_t index, std::span<const std::uint8_t> bytes)>& visit);

// The first system with the address: true and *record filled, else false.
bool find_requester(std::uint16_t zone, std::uint16_t net, std::uint16_t node, SystemRecord* record);

// Writes the record over the first system with its address, in place; every
// other byte of the file stays as it was. False when no record matched.
bool save_requester(const SystemRecord& record);

// Areas received by some system of the zone, as systems.dat holds them now:
// bit n is set when a system of that zone has area flag n nonzero. One pass.
std::bitset<kAreaFlagCount> areas_carried_in_zone(std::uint16_t zone);

// The first area whose echo tag equals the name (letters a-z without regard
// to case, whole strings): true and *area filled, else false.
bool find_area_by_tag(const std::string& name, AreaRecord* area);
