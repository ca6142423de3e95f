/*
 * Builds system, area and message header records from a few arguments and turns them into the
 * bytes that a test installation consists of. The make functions start from a default record, so a
 * field they do not set keeps its type's default. The write functions encode their whole input and
 * pass it to write_bytes under a fixed file name, while request_bytes returns its bytes for the
 * caller to store. No state is kept here between calls.
 */
#include "tests/support/areafix_test_support.h"

#include "tests/support/record_files.h"

SystemRecord make_system(std::uint16_t zone, std::uint16_t net, std::uint16_t node, const char* password,
                         std::uint16_t access_level, std::initializer_list<int> areas) {
  SystemRecord record;
  record.zone = zone;
  record.net = net;
  record.node = node;
  record.archive_code = 'Z';
  record.attach_code = 'N';
  record.access_level = access_level;
  set_text_keep_tail(record.areafix_password, password);
  // Each number sets one flag, so {2, 4, 1000} makes three calls and an empty list leaves the
  // default flags.
  for (int area : areas) set_area_flag(record, area, true);
  return record;
}

AreaRecord make_area(const char* echo_tag, std::uint16_t area_number, std::uint16_t access_level) {
  AreaRecord area;
  set_text_keep_tail(area.echo_tag, echo_tag);
  set_text_keep_tail(area.area_name, "Board");
  // The number is independent of the record's place in the file: the fixture lists 1001 before
  // 1000.
  area.area_number = area_number;
  area.access_level = access_level;
  return area;
}

void write_systems(const std::vector<SystemRecord>& systems) {
  write_bytes(kSystemsFileName, encode_systems(systems));
}

void write_areas(const std::vector<AreaRecord>& areas) { write_bytes(kAreaFileName, encode_areas(areas)); }

void write_config(const std::string& netmail_dir, std::initializer_list<MatrixAddress> matrix,
                  bool send_direct, MatrixAddress entry_zero) {
  LarkmeshConfig config;
  config.matrix_zone[0] = entry_zero.zone;
  config.matrix_net[0] = entry_zero.net;
  config.matrix_node[0] = entry_zero.node;
  // Slot 0 is already taken, so a list of two addresses fills slots 1 and 2; the caller must keep
  // the list within the matrix arrays.
  std::size_t entry = 1;
  for (const MatrixAddress& address : matrix) {
    config.matrix_zone[entry] = address.zone;
    config.matrix_net[entry] = address.net;
    config.matrix_node[entry] = address.node;
    ++entry;
  }
  set_text_keep_tail(config.netmail_dir, netmail_dir);
  config.send_direct = send_direct ? 1 : 0;
  // The vector needs its full size first, because the fixed-size span only views existing bytes.
  Bytes bytes(kConfigRecordSize);
  encode_config(config, std::span<std::uint8_t, kConfigRecordSize>(bytes.data(), kConfigRecordSize));
  write_bytes(kConfigFileName, bytes);
}

StoredMessageHeader make_request_header(const char* from, const char* to, const char* subject,
                                        std::uint16_t orig_zone, std::uint16_t orig_net,
                                        std::uint16_t orig_node, std::uint16_t dest_zone,
                                        std::uint16_t dest_net, std::uint16_t dest_node) {
  StoredMessageHeader header;
  set_text_padded(header.fromUserName, from);
  set_text_padded(header.toUserName, to);
  set_text_padded(header.subject, subject);
  set_text_padded(header.dateTime, "01 Jan 95  10:00:00");
  header.origZone = orig_zone;
  header.origNet = orig_net;
  header.origNode = orig_node;
  header.destZone = dest_zone;
  header.destNet = dest_net;
  header.destNode = dest_node;
  return header;
}

Bytes request_bytes(const StoredMessageHeader& header, const std::string& text) {
  Bytes bytes(kStoredMessageHeaderSize);
  encode_stored_message_header(
      header, std::span<std::uint8_t, kStoredMessageHeaderSize>(bytes.data(), kStoredMessageHeaderSize));
  // Copying by iterators keeps NUL bytes inside the text, and no terminator is added after it.
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}
