// Pick list: shows text lines in a framed box with a drop shadow, lets the
// operator move a highlight bar over them with the keyboard or the mouse
// (also the keyboard pointer of the no-mouse mode), scrolls when there are
// more lines than rows, and returns the chosen line. It draws its own box
// (no stored image, not on the window stack) and puts back every cell it
// covered before it returns.
//
// Layout, with width = the longest item and rows = visible:
//   box          (row, column) .. (row + visible + 1, column + width + 1),
//                dark top and left edges, light right and bottom edges;
//   items        rows row + 1 .. row + visible, columns column + 1 .. column + width;
//   margins      one blank column left of the box and one right of it;
//   shadow       row row + visible + 2 from column + 1, and the columns
//                column + width + 3 and + 4 from row + 1;
//   covered area (row, column - 1) .. (row + visible + 2, column + width + 4).
//
// Keys: Up, Down (and space), PgUp, PgDn, Home, End move the bar; Enter
// chooses, Escape backs out. When every item's first non-blank character
// (codes above "Z" lowered by 32, so lowercase folds to uppercase) is unique,
// typing it chooses that item at once. Otherwise the list is searched by
// typing: printable characters typed within a second of each other move the
// bar to the first item whose text (after its leading blanks) begins with
// them, case ignored, or when none does to the first item with a later word
// (after a blank or one of "_-.:/") that begins with them, showing it on a
// page that begins with it when it is
// not on the page shown; a blank goes on with such a search (at other times
// it moves the bar down), any other key ends it, and a character that no
// item continues beeps and leaves the search as it was. Other keys beep.
//
// Mouse: the wheel scrolls a list longer than its box three rows a notch
// (the bar stays on its row, every row shows its item); the bar follows the
// pointer over the items; a left click there chooses the item under the
// pointer, a left click elsewhere chooses the highlighted item (it counts as
// Enter), a middle click backs out, a right click beeps. A double click
// chooses once: its second press is dropped (ms_drop_double_click). Holding
// the right button over the items while the bar is on the first or last row
// (with more items beyond) scrolls one row every 5 hundredths of a second.
// Every move of the bar moves the pointer to the bar's first cell. With the
// keyboard pointer of the no-mouse mode the cursor keys, Space and Enter stay
// keys of the list.
#pragma once

#include <span>
#include <string>

// Shows the list and returns the index (0 .. items.size() - 1) of the chosen
// item, or -1 when the operator backs out. `visible` is the number of rows
// (more than items.size() is cut to items.size()); fg and bg are the colours
// of the items, the bar shows them swapped.
//
// Refused at once with -1, drawing nothing and reading no input: an empty
// list, visible < 1, a box whose top-left corner or left margin is off the
// screen (row < 0 or column < 1). A list that would run past the bottom or
// the right edge is cut to fit: fewer rows (it then scrolls), and items cut to
// the columns left; if not even one row or one column is left, it is refused
// with -1. An item ends at its first NUL; a list of empty items gets a bar
// one cell wide. The covered area is held in memory of its own size, so it
// has no limit of cells.
//
// On return the covered area is exactly as before, the cursor is where it was
// and, when no other list is open, visible with the usual shape.
int pick_list(int row, int column, std::span<const std::string> items, int visible, int fg, int bg);

// Forgets the count of open lists; tests call it in SetUp.
void pick_reset();
