// Taking changes back (lmx --undo ID): the bytes a journal line holds
// before a change are written back where the bytes it wrote still stand.
//
// An ID names one change with its whole transaction (the one operation it
// belongs to, such as a Pack's removals or an area's deletion from both
// files) or a whole run (every change of one robot run or one lmx session);
// data/history.h reads it. The changes are taken back newest first, each at
// the place where its record lies now: later changes that added or removed
// records before it are counted in. The undo refuses, and changes nothing,
// when a record one of them touched was changed since by a later change
// that is not itself taken back (it names the record and that change), or
// no longer holds the bytes the change wrote (changed by a program that
// keeps no journal). A file that the taken-back changes had created is
// removed again when it is left with no record; one they deleted is made
// again.
//
// The undo is one change through the door (data/record_door.h): under the
// records lock, the journal and the files read again there, written whole
// and journalled itself (program "undo", detail the ID), so an undo can be
// taken back in its turn.
#pragma once

#include <string>

#include "data/history.h"
#include "data/record_door.h"

struct UndoResult {
  bool done = false;
  std::string message;  // what was taken back, or why nothing was
  DoorResult door;
};

UndoResult undo_changes(const UndoTarget& target);
