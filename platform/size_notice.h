// What a terminal smaller than the 80x25 page shows instead of a cut-off
// screen: the size it has, the size lmx needs, how to get there and which
// key leaves. Fitted to whatever size the terminal has: the fullest text
// that fits when wrapped at word boundaries, then shorter ones, and in a
// terminal too small for even the shortest, as much of it as fits.
#pragma once

#include <string>
#include <vector>

// The notice as lines of at most columns characters, at most rows lines;
// empty when columns or rows is below 1.
std::vector<std::string> size_notice_lines(int columns, int rows);

// Whether the key (as the key decoder gives it) leaves lmx while the notice
// is shown: q, Q or Ctrl-C. Every other key and click is meant for the screen
// the notice hides, and is dropped.
bool size_notice_leave_key(int key);
