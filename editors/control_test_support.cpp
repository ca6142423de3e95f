/*
 * Gives a test its own working directory and turns records into the byte images of the data files.
 * A test builds system and area records, encodes them and puts the bytes on disk with write_file;
 * read_file brings back what is there afterwards. A relative file name lands in the temporary
 * directory only between SetUp and TearDown, because the fixture works by changing the process's
 * current directory.
 */
#include "editors/control_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// The old directory is noted first so that TearDown can go back to it. mkdtemp writes the chosen
// name over the X's of its argument, hence the mutable string.
void InTempDirectory::SetUp() {
  old_directory_ = std::filesystem::current_path().string();
  std::string pattern = (std::filesystem::temp_directory_path() / "lmx_ctl_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  directory_ = pattern;
  std::filesystem::current_path(directory_);
}

// Leaves the directory before deleting it; the error_code overload keeps a failed delete from
// throwing.
void InTempDirectory::TearDown() {
  std::filesystem::current_path(old_directory_);
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

SystemRecord make_system(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::vector<int> areas) {
  SystemRecord system;
  system.zone = zone;
  system.net = net;
  system.node = node;
  system.archive_code = 'J';
  system.attach_code = 'C';
  system.access_level = 10;
  set_field_text(system.areafix_password, "SECRET");
  for (int area : areas) set_area_flag(system, area, true);
  return system;
}

AreaRecord make_area(const std::string& echo_tag, const std::string& area_name, int area_number,
                     std::uint16_t access_level) {
  AreaRecord area;
  set_field_text(area.echo_tag, echo_tag);
  set_field_text(area.area_name, area_name);
  area.area_number = static_cast<std::uint16_t>(area_number);
  area.access_level = access_level;
  return area;
}

Bytes encode_systems(const std::vector<SystemRecord>& systems) {
  Bytes bytes(systems.size() * kSystemRecordSize);
  for (std::size_t i = 0; i < systems.size(); ++i) {
    encode_system_record(systems[i], std::span<std::uint8_t, kSystemRecordSize>(bytes.data() + i * kSystemRecordSize,
                                                                               kSystemRecordSize));
  }
  return bytes;
}

Bytes encode_areas(const std::vector<AreaRecord>& areas) {
  Bytes bytes(areas.size() * kAreaRecordSize);
  for (std::size_t i = 0; i < areas.size(); ++i) {
    encode_area_record(areas[i],
                       std::span<std::uint8_t, kAreaRecordSize>(bytes.data() + i * kAreaRecordSize, kAreaRecordSize));
  }
  return bytes;
}

// A name must be shorter than kBoardRecordSize, since its NUL goes right behind it. "Main" fills
// bytes 0 to 3, byte 4 is the NUL, and byte 5 keeps its filler 0xA5.
Bytes encode_boards(const std::vector<std::string>& names) {
  Bytes bytes;
  for (const std::string& name : names) {
    Bytes record(kBoardRecordSize);
    for (std::size_t i = 0; i < kBoardRecordSize; ++i) record[i] = static_cast<std::uint8_t>(0xA0 + i % 16);
    std::copy(name.begin(), name.end(), record.begin());
    record[name.size()] = 0;
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

void write_file(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A missing file and an empty one both give no bytes; file_is_present tells them apart.
Bytes read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_is_present(const std::string& name) { return std::filesystem::exists(name); }
