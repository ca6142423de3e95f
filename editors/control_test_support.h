// Test support for the control screen's tests: a fresh temporary directory to
// work in, and small builders for the record files they start from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/records.h"

using Bytes = std::vector<std::uint8_t>;

// Makes a fresh temporary directory and enters it; leaves and removes it after.
class InTempDirectory : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::string old_directory_;
  std::string directory_;
};

// A system with the address, archiver J, attach C, access level 10, password
// "SECRET" and the given areas flagged.
SystemRecord make_system(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                         std::vector<int> areas = {});
AreaRecord make_area(const std::string& echo_tag, const std::string& area_name, int area_number,
                     std::uint16_t access_level = 0);

Bytes encode_systems(const std::vector<SystemRecord>& systems);
Bytes encode_areas(const std::vector<AreaRecord>& areas);
// msgboard.bbs bytes: one 276-byte record per name, the name NUL-terminated
// and the rest of each record filled with a recognisable pattern.
Bytes encode_boards(const std::vector<std::string>& names);

void write_file(const std::string& name, const Bytes& bytes);
// The file's bytes; empty when it does not exist.
Bytes read_file(const std::string& name);
bool file_is_present(const std::string& name);
