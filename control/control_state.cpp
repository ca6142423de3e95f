/*
 * Holds one process-wide record of the current area and the grid of systems shown for it.
 * fill_linked_systems rebuilds the grid, and the lookups and tagged_entries then read what the
 * last fill left, so setting another area changes nothing in the grid until it is filled again.
 */
#include "control/control_state.h"

#include <cstdlib>

namespace {

struct ControlState {
  int current_area = 0;
  std::array<std::array<LinkedEntry, kEntriesPerColumn>, kColumnCount> columns{};
};

ControlState& state() {
  // Built on the first call, so code running during static initialisation can already use it.
  static ControlState the_state;
  return the_state;
}

}  // namespace

void control_reset() { state() = ControlState{}; }

int current_area() { return state().current_area; }
void set_current_area(int area_number) { state().current_area = area_number; }

// Unlike the plain indexing below, at() throws std::out_of_range for a bad position.
LinkedEntry& linked_entry(int column, int entry) { return state().columns.at(column).at(entry); }

void clear_linked_systems() { state().columns = {}; }

void fill_linked_systems(std::span<const SystemRecord> systems, int area_number) {
  clear_linked_systems();
  int filled = 0;
  for (const SystemRecord& system : systems) {
    // Tested before the write, so a 64th match never indexes a fourth column.
    if (filled == kMaxShownSystems) break;
    if (!receives_area(system, area_number)) continue;
    // With filled at 22, 22 / 21 gives column 1 and 22 % 21 gives entry 1.
    LinkedEntry& entry = state().columns[filled / kEntriesPerColumn][filled % kEntriesPerColumn];
    entry.zone = system.zone;
    entry.net = system.net;
    entry.node = system.node;
    ++filled;
  }
}

// The fill reaches this slot last.
bool linked_systems_full() { return state().columns[kColumnCount - 1][kEntriesPerColumn - 1].zone != 0; }

bool address_is_linked(std::uint16_t zone, std::uint16_t net, std::uint16_t node) {
  for (const auto& column : state().columns) {
    for (const LinkedEntry& entry : column) {
      if (entry.zone != 0 && entry.zone == zone && entry.net == net && entry.node == node) return true;
    }
  }
  return false;
}

std::vector<EntryPosition> tagged_entries() {
  std::vector<EntryPosition> tagged;
  for (int entry = 0; entry < kEntriesPerColumn; ++entry) {
    for (int column = 0; column < kColumnCount; ++column) {
      const LinkedEntry& linked = state().columns[column][entry];
      if (linked.zone != 0 && linked.tagged) tagged.push_back({column, entry});
    }
  }
  return tagged;
}

int first_area_number() {
  AreaRecord first;
  if (!read_area_record_at(0, &first)) return 0;
  return first.area_number;
}

// strtoul returns 0 when it finds no digits, which is how empty text becomes 0.
std::uint16_t number_from_text(const std::string& text) {
  // The field admits at most five digits, so an unsigned long never overflows;
  // kept on purpose: values above 65535 wrap to 16 bits like the stored field.
  unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  return static_cast<std::uint16_t>(value & 0xFFFFu);
}
