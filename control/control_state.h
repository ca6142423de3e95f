// State of the System And Area Control screen shared by its system and area
// operations: the current area and the three columns of systems linked to it.
//
// The columns hold at most 63 systems (3 columns x 21 entries). An entry whose
// zone is 0 is empty. Tags live only until the next fill_linked_systems (every
// redraw of the screen refills the columns and so clears every tag).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/records.h"

constexpr int kColumnCount = 3;
constexpr int kEntriesPerColumn = 21;
constexpr int kMaxShownSystems = kColumnCount * kEntriesPerColumn;

struct LinkedEntry {
  std::uint16_t zone = 0;  // 0: the entry is empty
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  bool tagged = false;
};

// Position of an entry: column 0-2, entry 0-20 (shown on screen row entry + 3).
struct EntryPosition {
  int column = 0;
  int entry = 0;
};

// Clears the current area and every entry (tests call it in SetUp).
void control_reset();

// Current area number, 0 when there is none.
int current_area();
void set_current_area(int area_number);

LinkedEntry& linked_entry(int column, int entry);

// Empties every entry, then fills the entries with the systems of `systems`
// that receive `area_number`, in file order: entries 1-21 of column 1, then of
// column 2, then of column 3. Systems after the 63rd are not shown.
void fill_linked_systems(std::span<const SystemRecord> systems, int area_number);
void clear_linked_systems();

// True when the last entry of the last column is filled (no room for another).
bool linked_systems_full();
// True when an entry shows exactly this address.
bool address_is_linked(std::uint16_t zone, std::uint16_t net, std::uint16_t node);

// Tagged entries in the order the system operations visit them: entry 1 of
// columns 1, 2 and 3, then entry 2 of each column, and so on.
std::vector<EntryPosition> tagged_entries();

// The area number of area.dat's first whole record, 0 when the file is missing
// or holds no whole record (the screen's starting area).
int first_area_number();

// Converts what the operator typed into a number field (digits only) to its
// 16-bit value: empty text gives 0 and larger values keep their low 16 bits,
// so "70000" gives 4464.
std::uint16_t number_from_text(const std::string& text);
