// The robot's side of the pause file paused.dat (data/pause_file.h, which
// holds its layout): finding a system's pause record, and the checks and the
// overlay of a dry run. %PAUSE and %RESUME change the pause file and the
// system's record in one change through the door (data/record_door.h), with
// the request's other record changes: save_requester_with_pause in
// robot/areafix_records.h.
//
// A dry run writes nothing: its changes are kept in an overlay that
// pause_find sees as if they had been written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "data/pause_file.h"
#include "data/records.h"

// The first record of the address: true with *record filled; false when the
// system is not paused (or there is no pause file), or with *failure
// "paused.dat: <reason>" when the file exists but cannot be read.
bool pause_find(const SystemAddress& address, PauseRecord* record, std::string* failure);

// What would make a write of the pause file fail, seen without trying it
// (checked before a request's first write, and by a dry run): the file not
// writable by the user (a rename over it would get round its protection),
// or its folder not: "" when nothing is seen.
std::string pause_file_obstacle();

// The dry run's pause changes: pause_overlay_put stores the state of an
// address (a record, or std::nullopt for not paused); pause_overlay_clear
// forgets them all.
void pause_overlay_put(const SystemAddress& address, const std::optional<PauseRecord>& record);
void pause_overlay_clear();
