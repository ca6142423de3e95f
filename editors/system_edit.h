// The System Controls of the control screen: linking systems to the current
// area, editing, viewing and removing them in systems.dat.
//
// Every operation that changes systems.dat says first, in box 9, when the
// file is read-only, and then does nothing. Every operation draws its dialogs
// over the control screen and closes them before it returns; the screen
// redraws its columns afterwards (not after View and Pack, so tags survive
// those two). A tagged system whose record has vanished from systems.dat
// meanwhile is skipped.
#pragma once

#include <cstdint>

// Links a system, given by the zone, net and node prompts, to the current
// area. A system not yet in systems.dat is appended with the password,
// archiver, attach flag and access level asked for. Zone 0 or net 0 cancels.
// Error box 6 when the columns are full, 2 when the system is already shown;
// box 7 or 9 when the new record could not be written.
void add_system();
// Clears the current area's flag of every tagged system (error box 5 when none).
void unlink_tagged_systems();
// edit_system for every tagged system (error box 5 when none).
void edit_tagged_systems();
// Archiver, attach flag, access level and password of one system. Right
// clicks in the pickers and Enter in the fields keep the record as it was.
void edit_system(std::uint16_t zone, std::uint16_t net, std::uint16_t node);
// view_system for every tagged system (error box 5 when none).
void view_tagged_systems();
// Shows one system's record in the system form until its OK is clicked.
void view_system(std::uint16_t zone, std::uint16_t net, std::uint16_t node);
// Removes from systems.dat every system that receives none of areas 1-1000.
// When the rewrite fails, box 7 (or 9 for a read-only systems.dat) says so and
// the file is as it was.
void pack_systems();
// Removes every record with the address given by the three prompts; a failed
// rewrite is told as by Pack.
void remove_system();
