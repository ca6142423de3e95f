// The numbered error boxes of the control screen's operations, their alarm
// tune, and the delete question. Each box is a modal window over whatever is
// on screen; it returns only after its button is clicked with the left button,
// and leaves the screen and the pointer position as they were.
#pragma once

#include "data/record_door.h"
#include "data/records.h"

// Error box numbers. Number 3 exists as an image but no operation shows it.
constexpr int kErrAreaDefined = 1;        // "Error, Area Already Defined."
constexpr int kErrSystemGettingArea = 2;  // "Error, System Already Getting Area."
constexpr int kErrSystemDefined = 3;      // "Error, System Already Defined."
constexpr int kErrTagUsed = 4;            // "Error, That Echo Tag Already Used!"
constexpr int kErrNoneTagged = 5;         // "Error, No Systems Were Tagged!"
constexpr int kErrNoRoom = 6;             // "Add Error, No Room Left!"
// A change of systems.dat or area.dat that did not reach the disk (a full
// disk, a folder that cannot be written) or was refused because the file is
// read-only; the file is then as it was.
constexpr int kErrSystemsNotWritten = 7;  // "Error, Could NOT Write Systems.Dat."
constexpr int kErrAreaNotWritten = 8;     // "Error, Could NOT Write Area.Dat."
constexpr int kErrSystemsReadOnly = 9;    // "Error, Systems.Dat Is Read-Only!"
constexpr int kErrAreaReadOnly = 10;      // "Error, Area.Dat Is Read-Only!"
// An edit whose fields another program changed otherwise while the operator
// typed: nothing is written, and the record is shown anew.
constexpr int kErrRecordChanged = 11;  // "Error, Record Changed Meanwhile."
// A change that was made but could not be journalled, so it cannot be taken
// back with lmx --undo.
constexpr int kErrJournalNotWritten = 12;  // "Error, Could NOT Write Lmx.Journal."

// Shows box `number` at (3, 17), plays the alarm tune, and waits for a left
// click on its OK button (screen rows 6-8, columns 33-38), or where no mouse
// reports Enter, Escape or O (tui/dialog.h); other clicks are ignored. An
// unknown number shows nothing and returns at once.
void show_error_box(int number);

// Says what went wrong with a change of systems.dat or area.dat: when it
// did not go through, box 9 or 10 for a read-only file, otherwise box 7 or 8
// (a full disk, a folder that takes no new file, a lock another program kept
// for the whole wait: then file_name is the file it was to change; a pause
// file that could not be read or written counts as systems.dat, box 7);
// when it was made but not journalled, box 12. Nothing for a change made and
// journalled.
void show_door_result(const DoorResult& result, const char* file_name);
// For operations that change a record file in place: when the file exists
// and this user may not write it, box 9 or 10 says so before anything is
// asked, and the result is true (the operation stops). False otherwise.
bool refuse_read_only(const char* file_name);

// "Are you SURE you want to delete this record?" at (5, 8), pointer placed on
// "No". Returns 1 for a left click on "Yes", 0 for one on "No"; other clicks
// are ignored. Where no mouse reports, Y answers "Yes", and N, Enter and
// Escape answer "No".
int confirm_delete();
