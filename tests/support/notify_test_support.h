// Records the notification tests lay out: a system at an address, linked to
// the areas given, and an area with its number and echo tag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/records.h"

inline SystemRecord system_at(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                              std::vector<int> areas) {
  SystemRecord system;
  system.zone = zone;
  system.net = net;
  system.node = node;
  for (int area : areas) set_area_flag(system, area, true);
  return system;
}

inline AreaRecord area_numbered(int number, const std::string& tag) {
  AreaRecord area;
  set_text_keep_tail(area.echo_tag, tag);
  area.area_number = static_cast<std::uint16_t>(number);
  return area;
}
