// recdump: prints the records of systems.dat, area.dat, msgboard.bbs or
// Larkmesh.cfg one field per line, so a file can be read or compared with diff.
// The kind of file is taken from its name (without regard to case); --as KIND
// names it for a file under another name. Text fields are printed as far as
// their NUL (or their whole width without one) between double quotes, with
// bytes outside printable ASCII written as \xNN (backslashes stay as they are,
// so a directory reads as stored). A trailing partial record is reported, not
// decoded.
//
//   recdump [--as systems|area|boards|config] FILE
//   recdump --help
// Exit status: 0 printed, 1 the file cannot be read, 2 wrong arguments.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/config.h"
#include "data/dos_names.h"
#include "data/file_services.h"
#include "data/records.h"
#include "data/text_routines.h"
#include "tools/program_name.h"

namespace {

std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char code : text) {
    if (code >= 32 && code < 127) {
      out += static_cast<char>(code);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      out += escaped;
    }
  }
  return "\"" + out + "\"";
}

std::string code_text(char code, const char* name) {
  std::string text = printable(std::string(1, code));
  return *name ? text + " (" + name + ")" : text;
}

bool read_whole_file(const char* name, std::vector<std::uint8_t>* bytes) {
  ScopedFile file;  // read only; nothing to lose
  if (file_open(name, kAccessRead, &file.handle) != 0) return false;
  std::uint8_t buffer[4096];
  std::size_t count_read = 0;
  int error = 0;
  while ((error = file_read(file.handle, sizeof buffer, buffer, &count_read)) == 0 && count_read > 0)
    bytes->insert(bytes->end(), buffer, buffer + count_read);
  return error == 0;
}

void dump_system(std::size_t index, const SystemRecord& record) {
  std::printf("record %zu\n", index);
  std::printf("zone %u\n", record.zone);
  std::printf("net %u\n", record.net);
  std::printf("node %u\n", record.node);
  std::printf("archive_code %s\n", code_text(record.archive_code, archive_name(record.archive_code)).c_str());
  std::printf("attach_code %s\n", code_text(record.attach_code, attach_name(record.attach_code)).c_str());
  std::string flags;
  for (std::size_t area = 0; area < record.area_flags.size(); ++area) {
    if (record.area_flags[area] == 0) continue;
    flags += " " + std::to_string(area);
    // The system writes 1; another value came from elsewhere and is shown.
    if (record.area_flags[area] != 1) flags += "=" + std::to_string(record.area_flags[area]);
  }
  std::printf("area_flags%s\n", flags.empty() ? " (none)" : flags.c_str());
  std::printf("access_level %u\n", record.access_level);
  std::printf("areafix_password %s\n", printable(field_text(record.areafix_password)).c_str());
}

void dump_area(std::size_t index, const AreaRecord& record) {
  std::printf("record %zu\n", index);
  std::printf("echo_tag %s\n", printable(field_text(record.echo_tag)).c_str());
  std::printf("area_name %s\n", printable(field_text(record.area_name)).c_str());
  std::printf("area_number %u\n", record.area_number);
  std::printf("access_level %u\n", record.access_level);
}

void dump_config(const LarkmeshConfig& config) {
  for (std::size_t entry = 0; entry < kMatrixEntryCount; ++entry)
    std::printf("matrix[%zu] %u:%u/%u\n", entry, config.matrix_zone[entry], config.matrix_net[entry],
                config.matrix_node[entry]);
  std::printf("archive_dir %s\n", printable(field_text(config.archive_dir)).c_str());
  std::printf("netmail_dir %s\n", printable(field_text(config.netmail_dir)).c_str());
  std::printf("inbound_dir %s\n", printable(field_text(config.inbound_dir)).c_str());
  std::printf("pkt_temp_dir %s\n", printable(field_text(config.pkt_temp_dir)).c_str());
  std::printf("dup_dat_dir %s\n", printable(field_text(config.dup_dat_dir)).c_str());
  std::printf("use_ems_cache %u\n", config.use_ems_cache);
  std::printf("reserved %u\n", config.reserved);
  std::printf("max_cache_size %d\n", config.max_cache_size);
  std::printf("max_systems %d\n", config.max_systems);
  std::printf("send_direct %u\n", config.send_direct);
  std::printf("kestrel_echo_id %u\n", config.kestrel_echo_id);
  std::printf("point_net %d\n", config.point_net);
}

enum class Kind { Systems, Area, Boards, Config, Unknown };

Kind kind_from_word(const std::string& word) {
  if (dos_same_name(word, "systems") || dos_same_name(word, "systems.dat")) return Kind::Systems;
  if (dos_same_name(word, "area") || dos_same_name(word, "area.dat")) return Kind::Area;
  if (dos_same_name(word, "boards") || dos_same_name(word, "msgboard.bbs")) return Kind::Boards;
  if (dos_same_name(word, "config") || dos_same_name(word, kConfigFileName)) return Kind::Config;
  return Kind::Unknown;
}

std::size_t record_size(Kind kind) {
  switch (kind) {
    case Kind::Systems:
      return kSystemRecordSize;
    case Kind::Area:
      return kAreaRecordSize;
    case Kind::Boards:
      return kBoardRecordSize;
    case Kind::Config:
      return kConfigRecordSize;
    case Kind::Unknown:
      break;
  }
  return 0;
}

// The usage under the name the program was started by (it is installed as
// lmx-recdump).
void print_usage(std::FILE* stream, const char* program) {
  std::fprintf(stream,
               "usage: %s [--as systems|area|boards|config] FILE\n"
               "Prints systems.dat, area.dat, msgboard.bbs or Larkmesh.cfg one field per\n"
               "line; the kind is taken from the file's name unless --as names it.\n",
               program);
}

int usage(const char* program) {
  print_usage(stderr, program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name;
  Kind kind = Kind::Unknown;
  const char* program = program_name(argv[0]);
  if (printed_version(argc, argv)) return 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    print_usage(stdout, program);
    return 0;
  }
  if (argc == 2 && std::strncmp(argv[1], "--", 2) != 0) {
    name = argv[1];
    std::string directory, last;
    dos_split(name, &directory, &last);
    kind = kind_from_word(last);
  } else if (argc == 4 && std::string(argv[1]) == "--as") {
    kind = kind_from_word(argv[2]);
    name = argv[3];
  } else {
    return usage(program);
  }
  if (kind == Kind::Unknown) {
    std::fprintf(stderr, "%s: cannot tell the kind of %s; name it with --as\n", program, name.c_str());
    return usage(program);
  }

  std::vector<std::uint8_t> bytes;
  file_take_errno();  // forget an older reason
  if (!read_whole_file(name.c_str(), &bytes)) {
    const int reason = file_take_errno();
    std::fprintf(stderr, "recdump: cannot read %s: %s\n", name.c_str(),
                 reason != 0 ? std::strerror(reason) : "read failed");
    return 1;
  }

  const std::size_t size = record_size(kind);
  if (kind == Kind::Config) {
    // The configuration is one record; a short file reads as zeros after its end.
    std::array<std::uint8_t, kConfigRecordSize> record{};
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), size)),
              record.begin());
    dump_config(decode_config(record));
    if (bytes.size() != size) std::printf("file_size %zu (the record is %zu bytes)\n", bytes.size(), size);
    return 0;
  }

  std::size_t whole = bytes.size() / size;
  for (std::size_t index = 0; index < whole; ++index) {
    const std::uint8_t* start = bytes.data() + index * size;
    if (kind == Kind::Systems) {
      dump_system(index, decode_system_record(std::span<const std::uint8_t, kSystemRecordSize>(start, size)));
    } else if (kind == Kind::Area) {
      dump_area(index, decode_area_record(std::span<const std::uint8_t, kAreaRecordSize>(start, size)));
    } else {
      BoardRecord board;
      std::copy(start, start + size, board.bytes.begin());
      std::printf("record %zu\nboard_number %zu\nboard_name %s\n", index, index + 1,
                  printable(board_name(board)).c_str());
    }
  }
  std::printf("records %zu\n", whole);
  if (bytes.size() % size != 0) std::printf("trailing_bytes %zu (ignored)\n", bytes.size() % size);
  return 0;
}
