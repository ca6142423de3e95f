// Little-endian fields of a whole file held as bytes, for tests that write
// down or check a file byte by byte. Reads and writes past the end throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline std::uint16_t u16_at(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

inline std::uint32_t u32_at(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(u16_at(bytes, offset)) |
         static_cast<std::uint32_t>(u16_at(bytes, offset + 2)) << 16;
}

inline void put_u16_at(Bytes* bytes, std::size_t offset, std::uint16_t value) {
  bytes->at(offset) = static_cast<std::uint8_t>(value);
  bytes->at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

inline void put_u32_at(Bytes* bytes, std::size_t offset, std::uint32_t value) {
  put_u16_at(bytes, offset, static_cast<std::uint16_t>(value));
  put_u16_at(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}
