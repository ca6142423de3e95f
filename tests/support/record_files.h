// The bytes of systems.dat and area.dat holding the given records in order,
// for tests that lay out an installation before running a program on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "data/records.h"

inline std::vector<std::uint8_t> encode_systems(const std::vector<SystemRecord>& systems) {
  std::vector<std::uint8_t> bytes(systems.size() * kSystemRecordSize);
  for (std::size_t i = 0; i < systems.size(); ++i) {
    encode_system_record(systems[i], std::span<std::uint8_t, kSystemRecordSize>(
                                         bytes.data() + i * kSystemRecordSize, kSystemRecordSize));
  }
  return bytes;
}

inline std::vector<std::uint8_t> encode_areas(const std::vector<AreaRecord>& areas) {
  std::vector<std::uint8_t> bytes(areas.size() * kAreaRecordSize);
  for (std::size_t i = 0; i < areas.size(); ++i) {
    encode_area_record(areas[i], std::span<std::uint8_t, kAreaRecordSize>(bytes.data() + i * kAreaRecordSize,
                                                                          kAreaRecordSize));
  }
  return bytes;
}
