// The import statistics file echostat.dat, written by the echomail processor
// and only read here: a plain run of 3,022-byte records with no header, one per
// node, each counting the messages and bytes imported per area over a period.
// Reading stops at the first read of less than a whole record, so a trailing
// partial record is ignored.
//
// EchoStatRecord, little-endian:
//   offset  width  field
//        0      2  net           s16
//        2      2  node          s16
//        4      2  start_year    s16 (below 100 means 1900 + year)
//        6      2  start_month   s16
//        8      2  start_day     s16
//       10      2  end_year      s16
//       12      2  end_month     s16
//       14      2  end_day       s16
//       16   1002  msg_counts    501 x s16; entry n counts area n (1 to 500), entry 0 unused
//     1018   2004  byte_counts   501 x u32; entry n counts area n, entry 0 unused
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t kEchoStatRecordSize = 3022;
// Areas counted by a statistics record: 1 to kStatAreaCount (entry 0 unused).
constexpr int kStatAreaCount = 500;
constexpr std::size_t kStatEntryCount = kStatAreaCount + 1;

inline constexpr const char* kEchoStatFileName = "echostat.dat";

struct EchoStatRecord {
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::int16_t start_year = 0;
  std::int16_t start_month = 0;
  std::int16_t start_day = 0;
  std::int16_t end_year = 0;
  std::int16_t end_month = 0;
  std::int16_t end_day = 0;
  std::array<std::int16_t, kStatEntryCount> msg_counts{};
  std::array<std::uint32_t, kStatEntryCount> byte_counts{};
};

EchoStatRecord decode_echostat_record(std::span<const std::uint8_t, kEchoStatRecordSize> bytes);
// Writes all 3,022 bytes (the echomail processor's side; tests build files with it).
void encode_echostat_record(const EchoStatRecord& record, std::span<std::uint8_t, kEchoStatRecordSize> bytes);
