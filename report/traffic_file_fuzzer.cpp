// Feeds arbitrary statistics records (and board names taken from the same
// bytes) through the report's sections and summary: any counts, dates and
// name lengths must format without reading or writing out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "report/traffic_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  // Whole records only; a partial tail is padded to one.
  bytes.resize((bytes.size() + kEchoStatRecordSize - 1) / kEchoStatRecordSize * kEchoStatRecordSize);
  std::vector<std::string> board_names;
  // Board count and names from the first bytes: up to 600, past the 500 with statistics.
  std::size_t board_count = size >= 2 ? (data[0] | data[1] << 8) % 601 : 0;
  for (std::size_t board = 0; board < board_count; ++board)
    board_names.push_back(std::string(board % 40, static_cast<char>('A' + board % 26)));
  TrafficTotals totals;
  std::int16_t longest_period = 0;
  for (std::size_t offset = 0; offset + kEchoStatRecordSize <= bytes.size(); offset += kEchoStatRecordSize) {
    std::span<const std::uint8_t, kEchoStatRecordSize> record_bytes(bytes.data() + offset,
                                                                    kEchoStatRecordSize);
    EchoStatRecord stat = decode_echostat_record(record_bytes);
    float total = record_message_total(stat);
    for (int area = 1; area <= kStatAreaCount; ++area) {
      totals.msg_counts[area] += stat.msg_counts[area];
      totals.byte_counts[area] += stat.byte_counts[area];
    }
    if (total != 0.0f) static_cast<void>(node_report_text(stat, total, board_names, &longest_period));
  }
  static_cast<void>(traffic_summary_text(totals, board_names, longest_period));
  return 0;
}
