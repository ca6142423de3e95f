// Explicit little-endian coding of record fields. Every record of every file is
// encoded and decoded field by field through these two cursors; nothing casts a
// buffer to a struct or depends on the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

struct ByteReader {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
  bool overrun = false;  // set instead of reading past the end; reads then give 0

  std::uint8_t u8() {
    if (!has(1)) return 0;
    return bytes[offset++];
  }
  std::uint16_t u16() {
    if (!has(2)) return 0;
    std::uint16_t value = static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    offset += 2;
    return value;
  }
  std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
  std::uint32_t u32() {
    if (!has(4)) return 0;
    std::uint32_t value = static_cast<std::uint32_t>(bytes[offset]) |
                          static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
                          static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
                          static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
    offset += 4;
    return value;
  }
  std::int32_t s32() { return static_cast<std::int32_t>(u32()); }
  // Copies all of the field's bytes, the NUL and whatever follows it.
  void fixed_text(std::span<char> field) {
    if (!has(field.size())) {
      std::memset(field.data(), 0, field.size());
      return;
    }
    std::memcpy(field.data(), bytes.data() + offset, field.size());
    offset += field.size();
  }
  void raw(std::span<std::uint8_t> field) {
    if (!has(field.size())) {
      std::memset(field.data(), 0, field.size());
      return;
    }
    std::memcpy(field.data(), bytes.data() + offset, field.size());
    offset += field.size();
  }
  void skip(std::size_t count) {
    if (has(count)) offset += count;
  }

 private:
  bool has(std::size_t count) {
    if (overrun || bytes.size() - offset < count || offset > bytes.size()) {
      overrun = true;
      return false;
    }
    return true;
  }
};

struct ByteWriter {
  std::span<std::uint8_t> bytes;
  std::size_t offset = 0;
  bool overrun = false;  // set instead of writing past the end

  void put_u8(std::uint8_t value) {
    if (!has(1)) return;
    bytes[offset++] = value;
  }
  void put_u16(std::uint16_t value) {
    if (!has(2)) return;
    bytes[offset++] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset++] = static_cast<std::uint8_t>(value >> 8);
  }
  void put_s16(std::int16_t value) { put_u16(static_cast<std::uint16_t>(value)); }
  void put_u32(std::uint32_t value) {
    if (!has(4)) return;
    for (int shift = 0; shift < 32; shift += 8) bytes[offset++] = static_cast<std::uint8_t>(value >> shift);
  }
  void put_s32(std::int32_t value) { put_u32(static_cast<std::uint32_t>(value)); }
  void put_fixed_text(std::span<const char> field) {
    if (!has(field.size())) return;
    std::memcpy(bytes.data() + offset, field.data(), field.size());
    offset += field.size();
  }
  void put_raw(std::span<const std::uint8_t> field) {
    if (!has(field.size())) return;
    std::memcpy(bytes.data() + offset, field.data(), field.size());
    offset += field.size();
  }
  void put_zeros(std::size_t count) {
    if (!has(count)) return;
    std::memset(bytes.data() + offset, 0, count);
    offset += count;
  }

 private:
  bool has(std::size_t count) {
    if (overrun || offset > bytes.size() || bytes.size() - offset < count) {
      overrun = true;
      return false;
    }
    return true;
  }
};
