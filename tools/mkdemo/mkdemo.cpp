// mkdemo: lays out a small, ready installation in the current directory so
// that lmx can be tried at once: msgboard.bbs with twelve boards, area.dat
// with six echo areas bound to some of them, systems.dat with five linked
// systems in zones 1 and 2, Larkmesh.cfg with two matrix addresses and
// netmail_dir "netmail\", the netmail folder holding one Areafix request, and
// echostat.dat with a week of import statistics for two nodes. For flim: a
// BBS file base in bbs/ (filboard.bbs with file area 1, empty files.bbs
// and areas.idx, files.idx as an index without keys) and a CD in cdrom/
// whose FILES.LST lists its files, one of them missing, so that
//   VANTOR=bbs flim 1 cdrom/FILES.LST
// imports at once.
//
// It refuses to run where any of these files already exists, so it never
// mixes demo records into a real installation.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "data/config.h"
#include "data/file_services.h"
#include "data/records.h"
#include "flim/file_base.h"
#include "flim/index_engine.h"
#include "netmail/message.h"
#include "report/echostat.h"
#include "tools/program_name.h"

namespace {

constexpr const char* kNetmailFolder = "netmail";

const char* const kBoardNames[] = {
    "Local Sysop Lounge", "Network Development", "Regional Netmail Talk",    "Echomail Coordinators",
    "Programming In C",   "Hardware Help Desk",  "Modems And Mailers Forum", "Retro Computing",
    "Ham Radio",          "Buy And Sell",        "Public Domain Files News", "Welcome New Users",
};

struct DemoArea {
  const char* echo_tag;
  int board_number;  // 1-based position in msgboard.bbs
  std::uint16_t access_level;
};
const DemoArea kAreas[] = {
    {"SYSOP.LOUNGE", 1, 50}, {"NET_DEV", 2, 10},      {"REGION.NETMAIL", 3, 0},
    {"ECHO_COORD", 4, 100},  {"C_PROGRAMMING", 5, 0}, {"RETRO", 8, 0},
};

struct DemoSystem {
  std::uint16_t zone, net, node;
  char archive_code, attach_code;
  std::uint16_t access_level;
  const char* password;
  std::vector<int> areas;
};
const DemoSystem kSystems[] = {
    {1, 234, 5, 'Z', 'H', 100, "KESTREL", {1, 2, 3, 5}},
    {1, 234, 17, 'J', 'N', 10, "WREN", {2, 5}},
    {1, 310, 2, 'L', 'C', 0, "", {3, 8}},
    {2, 200, 40, 'A', 'N', 50, "HERON7", {1, 2, 8}},
    {2, 255, 3, 'O', 'H', 0, "GULL", {3}},
};

// The installation is laid out file by file, as written by the programs
// that own them, so the demo starts with no journal of changes.
bool write_file(const std::string& name, const void* bytes, std::size_t size) {
  int handle = kInvalidHandle;
  if (file_create(name.c_str(), 0, &handle) != 0) return false;
  std::size_t count_written = 0;
  const bool written =
      size == 0 || (file_write(handle, size, bytes, &count_written) == 0 && count_written == size);
  return file_close(handle) == 0 && written;
}

bool write_board_file() {
  int handle = kInvalidHandle;
  if (file_create(kBoardFileName, 0, &handle) != 0) return false;
  bool written = true;
  for (const char* name : kBoardNames) {
    BoardRecord board;  // the BBS's own bytes after the name stay zero here
    std::string text = name;
    std::copy(text.begin(), text.end(), board.bytes.begin());
    std::size_t count_written = 0;
    if (file_write(handle, board.bytes.size(), board.bytes.data(), &count_written) != 0) written = false;
  }
  return file_close(handle) == 0 && written;
}

bool write_areas() {
  std::vector<AreaRecord> areas;
  for (const DemoArea& demo : kAreas) {
    AreaRecord area;
    set_text_keep_tail(area.echo_tag, demo.echo_tag);
    set_text_keep_tail(area.area_name, area_name_from_board(kBoardNames[demo.board_number - 1]));
    area.area_number = static_cast<std::uint16_t>(demo.board_number);
    area.access_level = demo.access_level;
    areas.push_back(area);
  }
  std::vector<std::uint8_t> bytes(areas.size() * kAreaRecordSize);
  for (std::size_t i = 0; i < areas.size(); ++i)
    encode_area_record(areas[i], std::span<std::uint8_t, kAreaRecordSize>(bytes.data() + i * kAreaRecordSize,
                                                                          kAreaRecordSize));
  return write_file(kAreaFileName, bytes.data(), bytes.size());
}

bool write_systems() {
  std::vector<std::uint8_t> bytes;
  for (const DemoSystem& demo : kSystems) {
    SystemRecord system;
    system.zone = demo.zone;
    system.net = demo.net;
    system.node = demo.node;
    system.archive_code = demo.archive_code;
    system.attach_code = demo.attach_code;
    system.access_level = demo.access_level;
    set_text_keep_tail(system.areafix_password, demo.password);
    for (int area : demo.areas) set_area_flag(system, area, true);
    std::array<std::uint8_t, kSystemRecordSize> record{};
    encode_system_record(system, record);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return write_file(kSystemsFileName, bytes.data(), bytes.size());
}

bool write_config() {
  config_reset();
  LarkmeshConfig& config = larkmesh_config();
  config.matrix_zone[1] = 1;
  config.matrix_net[1] = 234;
  config.matrix_node[1] = 1;
  config.matrix_zone[2] = 2;
  config.matrix_net[2] = 200;
  config.matrix_node[2] = 1;
  store_directory(config.archive_dir, "archive");
  store_directory(config.netmail_dir, kNetmailFolder);
  store_directory(config.inbound_dir, "inbound");
  store_directory(config.pkt_temp_dir, "pkttemp");
  store_directory(config.dup_dat_dir, "dupdat");
  config.use_ems_cache = 0;
  config.max_cache_size = 0;
  // A value the measurement can give: the page shows it in two cells.
  config.max_systems = 95;
  config.send_direct = 0;
  config.kestrel_echo_id = 0;
  config.point_net = 0;
  std::array<std::uint8_t, kConfigRecordSize> bytes{};
  encode_config(config, bytes);
  return write_file(kConfigFileName, bytes.data(), bytes.size());
}

// A request from 1:234/5 to Areafix at the first matrix address, with the
// system's password as subject: adds one area, removes one and asks for the list.
bool write_areafix_request() {
  StoredMessageHeader header;
  set_text_padded(header.fromUserName, "Ann Sysop");
  set_text_padded(header.toUserName, "Areafix");
  set_text_padded(header.subject, "KESTREL");
  format_message_date(header.dateTime);
  header.origZone = 1;
  header.origNet = 234;
  header.origNode = 5;
  header.destZone = 1;
  header.destNet = 234;
  header.destNode = 1;
  header.attribute = kMsgAttrPrivate;
  const std::vector<std::string> lines = {"ADD RETRO", "Remove NET_DEV", "List"};
  int number = 0;
  return write_message(std::string(kNetmailFolder) + "\\", kFirstNewMessageNumber, header, lines, &number) ==
         0;
}

// One week of imports from two of the linked systems, on boards that carry
// echo areas and on one that does not.
bool write_statistics() {
  struct Traffic {
    int area;
    std::int16_t messages;
    std::uint32_t bytes;
  };
  struct Node {
    std::int16_t net, node;
    std::vector<Traffic> traffic;
  } nodes[] = {
      {234, 5, {{1, 42, 61840}, {2, 17, 23005}, {3, 5, 4410}, {5, 88, 150233}}},
      {200, 40, {{1, 9, 12001}, {8, 31, 40960}, {12, 2, 1500}}},
  };
  int handle = kInvalidHandle;
  if (file_create(kEchoStatFileName, 0, &handle) != 0) return false;
  bool written = true;
  for (const Node& node : nodes) {
    EchoStatRecord record;
    record.net = node.net;
    record.node = node.node;
    record.start_year = 1994;
    record.start_month = 5;
    record.start_day = 10;
    record.end_year = 1994;
    record.end_month = 5;
    record.end_day = 17;
    for (const Traffic& traffic : node.traffic) {
      record.msg_counts[static_cast<std::size_t>(traffic.area)] = traffic.messages;
      record.byte_counts[static_cast<std::size_t>(traffic.area)] = traffic.bytes;
    }
    std::array<std::uint8_t, kEchoStatRecordSize> bytes{};
    encode_echostat_record(record, bytes);
    std::size_t count_written = 0;
    if (file_write(handle, bytes.size(), bytes.data(), &count_written) != 0) written = false;
  }
  return file_close(handle) == 0 && written;
}

constexpr const char* kBbsFolder = "bbs";
constexpr const char* kCdFolder = "cdrom";

struct DemoFileArea {
  const char* file_directory;  // DOS name, ready for a file name to be appended
  std::uint16_t area_value;
};
const DemoFileArea kFileAreas[] = {{"cdrom\\", 10}};

// The CD's files: name, contents; the list below names one file more.
struct DemoCdFile {
  const char* name;
  const char* contents;
};
const DemoCdFile kCdFiles[] = {
    {"ARCMAIL.ZIP", "Demo archive: an echomail packer for the node.\r\n"},
    {"NODELIST.ARJ", "Demo archive: the network's nodelist of this week.\r\n"},
    {"TERMINAL.ZIP", "Demo archive: a terminal program with zmodem.\r\n"},
    {"README.TXT", "This demo CD holds a few small files for flim to import.\r\n"},
};
// A CD list as such CDs carry it: name, size, date, description; a "|" line
// goes on with the description of the file above it.
const char* const kCdList[] = {
    "ARCMAIL.ZIP     48 05-10-94  Echomail packer and unpacker for FidoNet-style",
    "                             | nodes, with the Larkmesh areas file.",
    "NODELIST.ARJ    52 05-14-94  Weekly nodelist of the network.",
    "TERMINAL.ZIP    47 04-28-94  Terminal program with zmodem and a dialing",
    "                             | directory.",
    "README.TXT      58 05-17-94  What is on this CD.",
    "GAMES.ZIP     1024 03-02-94  Listed on the CD but missing from it.",
};

bool write_file_base() {
  if (make_directory(kBbsFolder) != 0 || make_directory(kCdFolder) != 0) return false;
  std::vector<std::uint8_t> boards;
  for (const DemoFileArea& area : kFileAreas) {
    FileBoardRecord board;  // the BBS's own fields stay zero here
    const std::string directory = area.file_directory;
    std::copy(directory.begin(), directory.end(), board.bytes.begin() + kFileDirectoryOffset);
    ByteWriter value{std::span<std::uint8_t>(board.bytes).subspan(kAreaValueOffset, 2)};
    value.put_u16(area.area_value);
    boards.insert(boards.end(), board.bytes.begin(), board.bytes.end());
  }
  const std::string bbs = std::string(kBbsFolder) + "\\";
  const auto empty_index = index_empty_header();
  if (!write_file(bbs + "filboard.bbs", boards.data(), boards.size()) ||
      !write_file(bbs + "files.bbs", "", 0) || !write_file(bbs + "areas.idx", "", 0) ||
      !write_file(bbs + "files.idx", empty_index.data(), empty_index.size()))
    return false;

  const std::string cd = std::string(kCdFolder) + "\\";
  for (const DemoCdFile& file : kCdFiles) {
    if (!write_file(cd + file.name, file.contents, std::strlen(file.contents))) return false;
  }
  std::string list;
  for (const char* line : kCdList) list += std::string(line) + "\r\n";
  return write_file(cd + "FILES.LST", list.data(), list.size());
}

void print_usage(std::FILE* stream, const char* program) {
  std::fprintf(stream,
               "usage: %s\n"
               "Lays out a demo installation in the current directory, which must not\n"
               "hold one already: the record files, Larkmesh.cfg, a netmail folder with\n"
               "an Areafix request, echo statistics and a BBS file base with a CD list.\n",
               program);
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = program_name(argv[0]);
  if (printed_version(argc, argv)) return 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    print_usage(stdout, program);
    return 0;
  }
  if (argc > 1) {
    std::fprintf(stderr, "%s: unexpected argument %s\n", program, argv[1]);
    print_usage(stderr, program);
    return 2;
  }
  const char* demo_files[] = {kBoardFileName,    kAreaFileName,       kSystemsFileName,  kConfigFileName,
                              kEchoStatFileName, "bbs\\filboard.bbs", "cdrom\\FILES.LST"};
  for (const char* name : demo_files) {
    if (file_exists(name)) {
      std::fprintf(stderr, "mkdemo: %s already exists here; run mkdemo in an empty directory\n", name);
      return 1;
    }
  }
  // The folder may exist already (an empty one is harmless).
  static_cast<void>(make_directory(kNetmailFolder));

  struct Step {
    const char* what;
    bool (*run)();
  } steps[] = {
      {kBoardFileName, write_board_file},
      {kAreaFileName, write_areas},
      {kSystemsFileName, write_systems},
      {kConfigFileName, write_config},
      {"the Areafix request", write_areafix_request},
      {kEchoStatFileName, write_statistics},
      {"the BBS file base and the demo CD", write_file_base},
  };
  for (const Step& step : steps) {
    file_take_errno();  // forget an older reason
    errno = 0;
    if (!step.run()) {
      int reason = file_take_errno();
      if (reason == 0) reason = errno;
      std::fprintf(stderr, "mkdemo: could not write %s: %s\n", step.what,
                   reason != 0 ? std::strerror(reason) : "write failed");
      return 1;
    }
  }
  std::printf("Demo installation laid out: %zu boards, %zu areas, %zu systems.\n", std::size(kBoardNames),
              std::size(kAreas), std::size(kSystems));
  return 0;
}
