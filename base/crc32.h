// CRC-32 (the polynomial of zlib and PNG, reflected 0xEDB88320): how the
// journal and the rollback copies of the record files tell a whole entry from
// one that a kill or a full disk cut short.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace crc32_detail {
constexpr std::array<std::uint32_t, 256> make_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t value = n;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
    table[n] = value;
  }
  return table;
}
inline constexpr std::array<std::uint32_t, 256> kTable = make_table();
}  // namespace crc32_detail

// Continues a checksum over more bytes; start with crc32_update(0, ...).
inline std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  crc = ~crc;
  for (std::uint8_t byte : bytes) crc = crc32_detail::kTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

inline std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) { return crc32_update(0, bytes); }

inline std::uint32_t crc32_of(std::string_view text) {
  return crc32_update(
      0, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
