// The journal of changes (data/journal.h) in words, for lmx --history and
// for the messages of lmx --undo: runs newest first, the changes of each
// run newest first, each change with its number, time, program, file,
// record and what changed in it.
//
//   Run 57, robot, 2024-05-01 03:00:12 to 03:00:14, 3 changes
//     59  2024-05-01 03:00:14  robot, request 12  systems.dat record 1: system 1:100/5: area 2 linked
//     ...
//
// An ID for lmx --undo is a change's number ("59": its whole transaction,
// the one operation it belongs to) or "R" and a run's number ("R57": every
// change of that run).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/journal.h"

// The listing of every entry, as lmx --history prints it ("" when there are none).
std::string history_text(const std::vector<JournalEntry>& entries);

// "robot, request 12", "screen, System Edit", "undo of R57".
std::string program_words(const JournalEntry& entry);

// The record a change touched, in words: "systems.dat record 1: system
// 1:100/5", "area.dat record 0: area 7 RETRO", "Larkmesh.cfg".
std::string record_words(const JournalEntry& entry);

// What the change did to it: "area 2 linked, password changed", "added",
// "removed", "file deleted".
std::string change_words(const JournalEntry& entry);

// An undo's target: one change (and its transaction) or a whole run.
struct UndoTarget {
  bool whole_run = false;
  std::uint64_t number = 0;
};
// "59" or "R57" ("r57" too); false for anything else (also 0).
bool parse_undo_id(std::string_view text, UndoTarget* target);
// The ID as it is written: "59", "R57".
std::string undo_id_text(const UndoTarget& target);
