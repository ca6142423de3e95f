// The Area Controls of the control screen: echo areas in area.dat, each bound
// to one message board of msgboard.bbs whose 1-based position becomes the
// area's number and whose name (cut to 21 characters) becomes its name.
//
// Add and Edit say first, in box 10, when area.dat is read-only, and then do
// nothing. An area's number never changes; its tag and access level change only by
// Edit. Tags are never empty and never shared with another area (letters
// compared without regard to case).
#pragma once

// Lists the boards of msgboard.bbs (at most the first 1,000; when the file
// holds more, a notice on the bottom row says the rest are left out) and
// returns the chosen board's 0-based index, or -1 when the file is missing or
// empty or the operator backs out.
int pick_board();
// Binds a board without an area to a new area with a tag and an access level,
// appended to area.dat. Error box 1 when the board has an area already, 4 when
// the tag is used, 8 or 10 when the record could not be written; an empty tag
// cancels.
void add_area();
// Changes the tag and the access level of the current area in place.
void edit_area();
// Removes the area's records from area.dat and its flag from every system,
// both files or neither (delete_area_records). A failure shows box 7 to 10 for
// the file that could not be written.
void delete_area(int area_number);
// Lets the operator pick an area; returns its number, or -1 (no area.dat, no
// record, or backed out).
int change_area();
// Shows the current area's tag and access level until OK is clicked.
void view_area();
