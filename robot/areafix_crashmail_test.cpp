// A real tosser reads the replies the robot writes: crashmail (Debian's
// package) scans the netmail directory as its *.msg netmail area and packs
// what it exports for the mailer. Skipped when crashmail is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/config.h"
#include "robot/areafix.h"
#include "tests/support/areafix_test_support.h"
#include "tests/support/record_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir_test.h"

namespace {

namespace fs = std::filesystem;

std::string find_crashmail() {
  for (const char* candidate : {"/usr/bin/crashmail", "/usr/local/bin/crashmail"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return "";
}

// The fields of the first packed message of a type-2 packet (FTS-0001: a
// 58-byte packet header, then per message a 14-byte fixed part, dateTime
// and four NUL-terminated texts: to, from, subject, text).
struct PackedMessage {
  std::uint16_t orig_node = 0, dest_node = 0, orig_net = 0, dest_net = 0, attribute = 0;
  std::string to, from, subject, text;
  std::size_t end = 0;  // offset after the message
};

bool read_packed_message(const Bytes& packet, std::size_t offset, PackedMessage* message) {
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(packet[at] | packet[at + 1] << 8); };
  if (packet.size() < offset + 14 + 20 || u16(offset) != 2) return false;
  message->orig_node = u16(offset + 2);
  message->dest_node = u16(offset + 4);
  message->orig_net = u16(offset + 6);
  message->dest_net = u16(offset + 8);
  message->attribute = u16(offset + 10);
  std::size_t at = offset + 14 + 20;
  for (std::string* text : {&message->to, &message->from, &message->subject, &message->text}) {
    while (at < packet.size() && packet[at] != 0) *text += static_cast<char>(packet[at++]);
    if (at >= packet.size()) return false;
    ++at;
  }
  message->end = at;
  return true;
}

class CrashmailReadsReplies : public TempDirTest {
 protected:
  void SetUp() override {
    crashmail_ = find_crashmail();
    if (crashmail_.empty()) GTEST_SKIP() << "crashmail is not installed";
    TempDirTest::SetUp();
    for (const char* name : {"mail", "in", "out", "tmp", "bad"}) fs::create_directory(name);
    config_reset();
  }
  void write_prefs() const {
    std::ofstream prefs("crashmail.prefs");
    const std::string root = directory().string();
    prefs << "SYSOP \"Test Sysop\"\n"
          << "LOGFILE \"" << root << "/crashmail.log\"\nLOGLEVEL 6\n"
          << "DUPEFILE \"" << root << "/dupes\" 200\n"
          << "INBOUND \"" << root << "/in\"\nOUTBOUND \"" << root << "/out\"\n"
          << "TEMPDIR \"" << root << "/tmp\"\nCREATEPKTDIR \"" << root << "/tmp\"\n"
          << "PACKETDIR \"" << root << "/out\"\nSTATSFILE \"" << root << "/stats\"\n"
          << "DEFAULTZONE 1\nAKA 1:100/1.0\nDOMAIN \"FidoNet\"\n"
          << "NODE 1:100/5.0 \"\" \"\"\n"
          << "ROUTE \"1:100/5.*\" \"1:100/5.0\" 1:100/1.0\n"
          << "NETMAIL \"NETMAIL\" 1:100/1.0 MSG \"" << root << "/mail\"\n"
          << "AREA \"BAD\" 1:100/1.0 MSG \"" << root << "/bad\"\n";
  }

  // The installation (1:100/5 with the password SECRET, 1:100/6 carrying
  // ECHO2) and one request from 1:100/5; runs the robot over it.
  static int answer_request(const char* subject, const std::string& text) {
    write_config("mail\\", {{1, 100, 1}}, false);
    write_systems({make_system(1, 100, 5, "SECRET", 10, {1}), make_system(1, 100, 6, "", 10, {2})});
    write_areas({make_area("ECHO1", 1, 0), make_area("ECHO2", 2, 0)});
    write_bytes(
        "mail/1.MSG",
        request_bytes(make_request_header("Alice Sysop", "Areafix", subject, 1, 100, 5, 1, 100, 1), text));
    return run_robot();
  }
  // Runs the robot over the requests already stored.
  static int run_robot() {
    std::FILE* console = std::fopen("console.txt", "w");
    if (console == nullptr) return -1;
    AreafixOptions options;
    options.diagnostics = console;
    int status = run_areafix_on(console, false, options);
    std::fclose(console);
    return status;
  }
  // Every message of the packets crashmail made for 1:100/5.
  std::vector<PackedMessage> packed_for_requester() {
    Bytes packet = packet_for_requester();
    std::vector<PackedMessage> messages;
    PackedMessage message;
    for (std::size_t offset = 58; read_packed_message(packet, offset, &message); offset = message.end) {
      messages.push_back(message);
      message = PackedMessage{};
    }
    return messages;
  }
  // crashmail scans the netmail folder; the packet it made for 1:100/5.
  Bytes packet_for_requester() {
    write_prefs();
    EXPECT_EQ(run_program(
                  {.arguments = {crashmail_, "SCAN", "SETTINGS", (directory() / "crashmail.prefs").string()},
                   .output = "crashmail.out",
                   .errors = "crashmail.out"}),
              0)
        << read_text("crashmail.out");
    Bytes packet = read_bytes("out/00640005.out");  // net 100 = 0x64, node 5, normal flavour
    EXPECT_GT(packet.size(), 58u) << read_text("crashmail.log");
    return packet;
  }

  std::string crashmail_;
};

TEST_F(CrashmailReadsReplies, ReplyIsExportedToTheRequesterAndALocalLessCopyIsNot) {
  ASSERT_EQ(answer_request("secret", "add ECHO2\r"), kAreafixExitDone);
  Bytes reply = read_bytes("mail/2.msg");
  ASSERT_GT(reply.size(), kStoredMessageHeaderSize);

  // The same message without the Local bit, as the robot's replies were
  // formerly written: a tosser must skip it.
  Bytes local_less = reply;
  local_less[186] = 0;
  local_less[187] = 0;
  write_bytes("mail/3.msg", local_less);

  Bytes packet = packet_for_requester();
  PackedMessage message;
  ASSERT_TRUE(read_packed_message(packet, 58, &message));
  EXPECT_EQ(message.to, "Alice Sysop");
  EXPECT_EQ(message.from, "AreaFix");
  EXPECT_EQ(message.subject, "RE: Areafix Request");
  EXPECT_EQ(message.dest_net, 100);
  EXPECT_EQ(message.dest_node, 5);
  EXPECT_EQ(message.orig_node, 1);
  EXPECT_EQ(message.text.rfind("\001INTL 1:100/5 1:100/1\r", 0), 0u) << message.text;
  EXPECT_NE(message.text.find("\rAdded ECHO2\r"), std::string::npos) << message.text;
  // Only one message in the packet: after it come the two zero bytes that end it.
  ASSERT_GE(packet.size(), message.end + 2);
  EXPECT_EQ(packet[message.end], 0);
  EXPECT_EQ(packet[message.end + 1], 0);

  // crashmail marks what it exported as sent (or kills it, as Kill/Sent
  // allows) and leaves the Local-less copy alone.
  Bytes after = read_bytes("mail/2.msg");
  if (!after.empty()) {
    ASSERT_GE(after.size(), kStoredMessageHeaderSize);
    EXPECT_NE(after[186] & 0x08, 0);
  }
  EXPECT_EQ(read_bytes("mail/3.msg"), local_less);
}

// The forms downlinks' tossers send: "+TAG" in the text and the password
// with -L in the subject. crashmail packs the whole answer.
TEST_F(CrashmailReadsReplies, PlusTagAndAListSwitchInTheSubjectAreAnsweredAndExported) {
  ASSERT_EQ(answer_request("secret -L", "\001INTL 1:100/1 1:100/5\r+ECHO2\r--- tosser 1.0\r"),
            kAreafixExitDone);
  ASSERT_TRUE(fs::exists("mail/2.msg")) << read_text("console.txt");
  Bytes packet = packet_for_requester();
  PackedMessage message;
  ASSERT_TRUE(read_packed_message(packet, 58, &message));
  EXPECT_EQ(message.to, "Alice Sysop");
  EXPECT_EQ(message.dest_node, 5);
  EXPECT_NE(message.text.find("\rAdded ECHO2\r---- Available Areas, * = Selected\r\r* ECHO1\r* ECHO2\r"
                              "\r----End Of Area List\r\r"),
            std::string::npos)
      << message.text;
}

// A pattern, then a pause and a resume: each reply is exported whole, and
// the resume gives back the record exactly.
TEST_F(CrashmailReadsReplies, APatternAPauseAndAResumeAreAnsweredAndExported) {
  ASSERT_EQ(answer_request("secret", "\001INTL 1:100/1 1:100/5\r+ECHO*\r%PAUSE\r--- tosser 1.0\r"),
            kAreafixExitDone)
      << read_text("console.txt");
  SystemRecord paused = make_system(1, 100, 5, "SECRET", 10, {});
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({paused, make_system(1, 100, 6, "", 10, {2})}));
  std::vector<PackedMessage> messages = packed_for_requester();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].to, "Alice Sysop");
  EXPECT_NE(
      messages[0].text.find("\rAdded ECHO2\r\rYour Areas Are Paused: No Echomail Is Sent Until %RESUME.\r"),
      std::string::npos)
      << messages[0].text;

  fs::remove("out/00640005.out");
  write_bytes("mail/3.MSG",
              request_bytes(make_request_header("Alice Sysop", "Areafix", "secret", 1, 100, 5, 1, 100, 1),
                            "\001INTL 1:100/1 1:100/5\r%RESUME\r"));
  ASSERT_EQ(run_robot(), kAreafixExitDone) << read_text("console.txt");
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({make_system(1, 100, 5, "SECRET", 10, {1, 2}),
                                                       make_system(1, 100, 6, "", 10, {2})}));
  messages = packed_for_requester();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("\rYour Areas Are Resumed: Echomail Is Sent Again.\r"), std::string::npos)
      << messages[0].text;
}

}  // namespace
