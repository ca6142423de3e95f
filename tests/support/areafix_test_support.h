// Builders shared by the robot's tests, benchmark and fuzz target: a small
// installation (Larkmesh.cfg, systems.dat, area.dat, a netmail directory) in
// the current directory, and request messages as bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/config.h"
#include "data/records.h"
#include "netmail/message.h"
#include "tests/support/temp_dir.h"

using Bytes = std::vector<std::uint8_t>;

SystemRecord make_system(std::uint16_t zone, std::uint16_t net, std::uint16_t node, const char* password,
                         std::uint16_t access_level, std::initializer_list<int> areas = {});
AreaRecord make_area(const char* echo_tag, std::uint16_t area_number, std::uint16_t access_level);

void write_systems(const std::vector<SystemRecord>& systems);
void write_areas(const std::vector<AreaRecord>& areas);

// Larkmesh.cfg with netmail_dir, matrix entries 1.. from the list and entry 0
// (which only other programs read) as given.
struct MatrixAddress {
  std::uint16_t zone, net, node;
};
void write_config(const std::string& netmail_dir, std::initializer_list<MatrixAddress> matrix,
                  bool send_direct, MatrixAddress entry_zero = {0, 0, 0});

// A request header from orig to dest with the subject (password).
StoredMessageHeader make_request_header(const char* from, const char* to, const char* subject,
                                        std::uint16_t orig_zone, std::uint16_t orig_net,
                                        std::uint16_t orig_node, std::uint16_t dest_zone,
                                        std::uint16_t dest_net, std::uint16_t dest_node);
// The 190 header bytes followed by the text.
Bytes request_bytes(const StoredMessageHeader& header, const std::string& text);
