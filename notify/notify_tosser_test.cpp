// The notification's messages read back by a real tosser: Debian's crashmail
// scans the netmail directory and packs every message into a type-2 packet
// for its destination. The test reads the packets and finds each message with
// its addresses, names, subject and text intact. Skipped when crashmail is not
// installed (tools/setup.sh installs it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/calendar.h"
#include "data/record_changes.h"
#include "notify/notify_messages.h"
#include "tests/support/notify_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir_test.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCrashmail = "/usr/bin/crashmail";

// A packed message has no zone words, which is why the test looks for the zone in the INTL line of
// the text instead.
struct PackedMessage {
  int dest_net = 0;
  int dest_node = 0;
  int orig_net = 0;
  int orig_node = 0;
  int attribute = 0;
  std::string to, from, subject, text;
};

// Messages of a type-2 packet: a 58-byte packet header, then packed messages
// (type 2, six 16-bit words, then NUL-terminated date, to, from, subject and
// text) until a type word of 0.
std::vector<PackedMessage> packed_messages(const std::string& packet) {
  std::vector<PackedMessage> messages;
  std::size_t offset = 58;
  // Words are stored low byte first: C9h 00h reads as 201. The casts keep a byte of 80h or more
  // from being widened to a negative int.
  auto word = [&]() {
    int value = static_cast<std::uint8_t>(packet[offset]) | static_cast<std::uint8_t>(packet[offset + 1])
                                                                << 8;
    offset += 2;
    return value;
  };
  auto text = [&]() {
    std::size_t end = packet.find('\0', offset);
    if (end == std::string::npos) end = packet.size();
    std::string value = packet.substr(offset, end - offset);
    offset = end + 1;
    return value;
  };
  // The 14 bytes are the type word and the six words after it, so the fixed part is known to be
  // there before word() reads and moves on. The size must therefore be tested first.
  while (offset + 14 <= packet.size() && word() == 2) {
    PackedMessage message;
    // Each read moves the shared offset, so these statements must stay in the packet's order; cost
    // and date are read only to step over them.
    message.orig_node = word();
    message.dest_node = word();
    message.orig_net = word();
    message.dest_net = word();
    message.attribute = word();
    word();  // cost
    text();  // date
    message.to = text();
    message.from = text();
    message.subject = text();
    message.text = text();
    messages.push_back(message);
  }
  return messages;
}

class NotificationTosser : public TempDirTest {
 protected:
  void SetUp() override {
    // The skip leaves SetUp before any folder is made, and the test body is not run.
    if (access(kCrashmail, X_OK) != 0) GTEST_SKIP() << "crashmail is not installed";
    TempDirTest::SetUp();
    for (const char* folder : {"mail", "in", "out", "tmp", "pkt", "bad"}) fs::create_directory(folder);
    calendar_set_fixed_time(1994, 3, 4, 9, 5, 3, 0);
  }
  void TearDown() override {
    calendar_reset();
    TempDirTest::TearDown();
  }
  // Every system the tosser may pack for must be a node of its own.
  void write_prefs(const std::vector<std::string>& nodes) {
    std::string root = directory().string();
    std::ofstream prefs("crashmail.prefs");
    // The AKA 2:201/1 is the address the messages are sent from, and the paths all point into the
    // test's own directory.
    prefs << "SYSOP \"Test Sysop\"\nLOGFILE \"" << root << "/crashmail.log\"\nLOGLEVEL 6\n"
          << "DUPEFILE \"" << root << "/dupes\" 200\nINBOUND \"" << root << "/in\"\nOUTBOUND \"" << root
          << "/out\"\nTEMPDIR \"" << root << "/tmp\"\nCREATEPKTDIR \"" << root << "/tmp\"\nPACKETDIR \""
          << root << "/pkt\"\nSTATSFILE \"" << root << "/stats\"\nAKA 2:201/1.0\nDOMAIN \"FidoNet\"\n";
    for (const std::string& node : nodes) prefs << "NODE " << node << " \"\" \"\" PACKNETMAIL\n";
    prefs << "ROUTE \"*:*/*.*\" \"*:*/*.*\" 2:201/1.0\n"
          << "NETMAIL \"NETMAIL\" 2:201/1.0 MSG \"" << root << "/mail\"\n"
          << "AREA \"BAD\" 2:201/1.0 MSG \"" << root << "/bad\"\n";
  }
  // Runs one scan to its end and reads what it packed. The directory is listed in no fixed order
  // and one packet may hold several messages, so callers must not rely on the order of the result.
  std::vector<PackedMessage> run_tosser() {
    const std::string log = (directory() / "crashmail.out").string();
    EXPECT_EQ(run_program(
                  {.arguments = {kCrashmail, "SETTINGS", (directory() / "crashmail.prefs").string(), "SCAN"},
                   .output = log,
                   .errors = log}),
              0)
        << read_text(log);
    std::vector<PackedMessage> messages;
    for (const auto& entry : fs::directory_iterator(directory() / "pkt")) {
      for (const PackedMessage& message : packed_messages(read_text(entry.path())))
        messages.push_back(message);
    }
    return messages;
  }
};

TEST_F(NotificationTosser, TosserPacksEveryNotificationWithItsTags) {
  for (const SystemRecord& system : {system_at(2, 250, 7, {7, 3}), system_at(1, 100, 1, {3}),
                                     system_at(2, 251, 8, {}), system_at(2, 252, 9, {5})})
    ASSERT_EQ(append_system_record(system), 0);
  // System 2:250/7 lists 7 before 3 and the records are added as 7, 3, 5, yet its message is
  // expected to name ECHO.THREE first.
  for (const AreaRecord& area :
       {area_numbered(7, "ECHO.SEVEN"), area_numbered(3, "ECHO.THREE"), area_numbered(5, "ECHO.FIVE")})
    ASSERT_EQ(append_area_record(area), 0);
  LarkmeshConfig config;
  store_directory(config.netmail_dir, (directory() / "mail").string());
  // System 1:100/1 lies outside the sender's zone 2, so three messages are written for four
  // systems.
  ASSERT_EQ(write_echo_notifications({"Jane Operator", 2, 201, 1}, config).written.size(), 3u);
  write_prefs({"2:250/7.0", "2:251/8.0", "2:252/9.0", "1:100/1.0"});

  std::map<int, PackedMessage> by_net;
  // Each destination net occurs once among the expected messages, so it can serve as the key; a
  // missing message shows as a smaller map.
  for (const PackedMessage& message : run_tosser()) by_net[message.dest_net] = message;
  ASSERT_EQ(by_net.size(), 3u) << read_text(directory() / "crashmail.log");
  const std::string sentence = "You Are Linked To This System For The Echo Areas Listed Below.\r\r";
  // Net 251 has no areas and still gets its message, with the sentence and no tags.
  std::map<int, std::string> tags = {{250, "ECHO.THREE\rECHO.SEVEN\r"}, {251, ""}, {252, "ECHO.FIVE\r"}};
  for (const auto& [net, message] : by_net) {
    SCOPED_TRACE(net);
    // Asserted first because tags[net] would add an empty entry for an unknown net and treat it
    // like 251.
    ASSERT_TRUE(tags.count(net));
    EXPECT_EQ(message.orig_net, 201);
    EXPECT_EQ(message.orig_node, 1);
    EXPECT_EQ(message.to, "SysOp");
    EXPECT_EQ(message.from, "Jane Operator");
    EXPECT_EQ(message.subject, "Echo Areas");
    std::string body = sentence + tags[net];
    // The PID line must run straight into the body, though other lines may come before it; the
    // INTL line has to open the text.
    EXPECT_NE(message.text.find("\x01PID: Larkmesh v5.0\r" + body), std::string::npos) << message.text;
    EXPECT_EQ(message.text.find("\x01INTL 2:" + std::to_string(net) + "/"), 0u) << message.text;
  }
}

}  // namespace
