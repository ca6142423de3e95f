// The whole chain as a node runs it, on the loopback interface: a downlink
// (1:100/5) and this node (1:100/1), each with Debian's crashmail as tosser
// and binkd as mailer. The downlink's request ("+ECHO2", the password and
// -L in the subject) is packed by its crashmail and carried by binkd; here
// binkd's event line, as shipped in examples/binkd-event.cfg, tosses it into
// the netmail folder, has `lmx -A -q` answer it and packs the reply, which
// the downlink's next call carries back and its crashmail stores. Every
// process is bounded in time and ended by its id. Skipped without crashmail
// or binkd.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/areafix_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir_test.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kCrashmail = "/usr/bin/crashmail";
constexpr const char* kBinkd = "/usr/sbin/binkd";

// A port that was free a moment ago on the loopback interface.
int free_port() {
  int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (socket_fd >= 0 && bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (socket_fd >= 0) close(socket_fd);
  return port;
}

bool accepts_connections(int port) {
  int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool connected = connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(socket_fd);
  return connected;
}

// A program started in a folder, its output and errors appended to a file
// there; ended by its id when it outlives its time.
class Process {
 public:
  Process(const fs::path& folder, const std::vector<std::string>& command, const std::string& output) {
    const std::string log = (folder / output).string();
    pid_ = start_program(
        {.arguments = command, .directory = folder.string(), .output = log, .errors = log, .append = true});
  }
  ~Process() { end(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The exit status, or -1 when it had to be ended (or could not start).
  int wait(std::chrono::seconds limit) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        end();
        return -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int tries = 0; tries < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++tries)
      std::this_thread::sleep_for(20ms);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

struct Node {
  fs::path folder;
  std::string address;  // 1:100/n
  int port = 0;
};

// The shipped event line with this node's folders and programs in place of
// /srv/larkmesh, /srv/fido/crashmail.prefs, lmx and crashmail.
std::string event_line(const Node& node) {
  std::ifstream example(std::string(LMX_EXAMPLES_DIR) + "/binkd-event.cfg");
  std::string line;
  while (std::getline(example, line) && line.rfind("exec ", 0) != 0) {
  }
  EXPECT_EQ(line.rfind("exec ", 0), 0u) << "no exec line in binkd-event.cfg";
  const std::pair<std::string, std::string> substitutions[] = {
      {"crashmail TOSS SETTINGS /srv/fido/crashmail.prefs",
       std::string(kCrashmail) + " TOSS SETTINGS " +
           shell_quoted((node.folder / "crashmail.prefs").string())},
      {"crashmail SCAN SETTINGS /srv/fido/crashmail.prefs",
       std::string(kCrashmail) + " SCAN SETTINGS " +
           shell_quoted((node.folder / "crashmail.prefs").string())},
      {"lmx -d /srv/larkmesh", shell_quoted(LMX_BINARY) + " -d " + shell_quoted(node.folder.string())},
  };
  for (const auto& [shipped, here] : substitutions) {
    const std::size_t at = line.find(shipped);
    EXPECT_NE(at, std::string::npos) << shipped << " not in " << line;
    if (at != std::string::npos) line.replace(at, shipped.size(), here);
  }
  return line + "\n";
}

void write_node_files(const Node& node, const Node& other) {
  for (const char* sub : {"mail", "in", "insecure", "out", "tmp", "bad"})
    fs::create_directories(node.folder / sub);
  const std::string root = node.folder.string();
  // binkd takes a path in double quotes, so a folder with a blank works.
  const std::string quoted = "\"" + root;
  std::ofstream(node.folder / "binkd.cfg")
      << "domain fidonet " << quoted << "/out\" 1\n"
      << "address " << node.address << "@fidonet\n"
      << "sysname \"" << node.address << "\"\nsysop \"Test\"\nlocation \"loopback\"\n"
      << "nodeinfo 115200,TCP,BINKP\n"
      << "iport " << node.port << "\n"
      << "log " << quoted << "/binkd.log\"\nloglevel 4\nconlog 0\n"
      << "inbound " << quoted << "/in\"\ninbound-nonsecure " << quoted << "/insecure\"\n"
      << "temp-inbound " << quoted << "/tmp\"\n"
      << "node " << other.address << "@fidonet 127.0.0.1:" << other.port << " loopback\n"
      << (node.address == "1:100/1" ? event_line(node) : "");
  std::ofstream(node.folder / "crashmail.prefs")
      << "SYSOP \"Test Sysop\"\n"
      << "LOGFILE \"" << root << "/crashmail.log\"\nLOGLEVEL 6\n"
      << "DUPEFILE \"" << root << "/dupes\" 200\n"
      << "INBOUND \"" << root << "/in\"\nOUTBOUND \"" << root << "/out\"\n"
      << "TEMPDIR \"" << root << "/tmp\"\nCREATEPKTDIR \"" << root << "/tmp\"\n"
      << "PACKETDIR \"" << root << "/out\"\nSTATSFILE \"" << root << "/stats\"\n"
      << "DEFAULTZONE 1\nAKA " << node.address << ".0\nDOMAIN \"FidoNet\"\n"
      << "NODE " << other.address << ".0 \"\" \"\"\n"
      << "ROUTE \"" << other.address << ".*\" \"" << other.address << ".0\" " << node.address << ".0\n"
      << "NETMAIL \"NETMAIL\" " << node.address << ".0 MSG \"" << root << "/mail\"\n"
      << "AREA \"BAD\" " << node.address << ".0 MSG \"" << root << "/bad\"\n";
}

class TwoNodes : public TempDirTest {
 protected:
  void SetUp() override {
    if (access(kCrashmail, X_OK) != 0) GTEST_SKIP() << "crashmail is not installed";
    if (access(kBinkd, X_OK) != 0) GTEST_SKIP() << "binkd is not installed";
    TempDirTest::SetUp();
    hub_ = {directory() / "hub", "1:100/1", free_port()};
    downlink_ = {directory() / "downlink", "1:100/5", free_port()};
    if (hub_.port <= 0 || downlink_.port <= 0) GTEST_SKIP() << "no loopback port to listen on";
    write_node_files(hub_, downlink_);
    write_node_files(downlink_, hub_);
  }

  // A tool run in a node's folder to its end, within the time given.
  int run_tool(const Node& node, const std::vector<std::string>& command, std::chrono::seconds limit = 30s) {
    Process tool(node.folder, command, "tools.out");
    return tool.wait(limit);
  }
  int crashmail(const Node& node, const char* mode) {
    return run_tool(node, {kCrashmail, mode, "SETTINGS", (node.folder / "crashmail.prefs").string()});
  }
  // The downlink calls this node once and quits when the session is over.
  int downlink_polls() {
    return run_tool(downlink_, {kBinkd, "-p", "-P", hub_.address, (downlink_.folder / "binkd.cfg").string()});
  }
  std::string logs(const Node& node) {
    return read_text(node.folder / "tools.out") + read_text(node.folder / "binkd.log") +
           read_text(node.folder / "crashmail.log");
  }

  Node hub_;
  Node downlink_;
};

TEST_F(TwoNodes, ARequestTravelsByBinkdIsAnsweredAndTheReplyReachesTheDownlinksTosser) {
  // This node's installation: the downlink 1:100/5 with the password SECRET,
  // and 1:100/7 carrying ECHO2 in zone 1, so the downlink may add it.
  {
    fs::current_path(hub_.folder);
    write_config(hub_.folder.string() + "/mail/", {{1, 100, 1}}, false);
    write_systems({make_system(1, 100, 5, "SECRET", 10, {1}), make_system(1, 100, 7, "", 10, {2})});
    write_areas({make_area("ECHO1", 1, 0), make_area("ECHO2", 2, 0)});
    fs::current_path(directory());
  }
  // The downlink's sysop writes the request into the downlink's netmail folder.
  StoredMessageHeader request =
      make_request_header("Alice Sysop", "Areafix", "secret -L", 1, 100, 5, 1, 100, 1);
  request.attribute = kWrittenMessageAttributes;
  write_bytes(downlink_.folder / "mail" / "2.msg", request_bytes(request, "+ECHO2\r"));

  Process hub_mailer(hub_.folder, {kBinkd, "-s", (hub_.folder / "binkd.cfg").string()}, "binkd.out");
  for (int tries = 0; tries < 100 && !accepts_connections(hub_.port); ++tries)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(accepts_connections(hub_.port)) << logs(hub_);

  ASSERT_EQ(crashmail(downlink_, "SCAN"), 0) << logs(downlink_);
  ASSERT_EQ(downlink_polls(), 0) << logs(downlink_);
  // The session's end starts the event here: toss, answer, pack.
  const fs::path packed_reply = hub_.folder / "out" / "00640005.out";
  for (int tries = 0; tries < 300 && !fs::exists(packed_reply); ++tries) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(packed_reply)) << logs(hub_);
  ASSERT_EQ(downlink_polls(), 0) << logs(downlink_);
  ASSERT_EQ(crashmail(downlink_, "TOSS"), 0) << logs(downlink_);
  hub_mailer.end();

  // The reply stands in the downlink's netmail folder.
  std::string reply;
  for (const auto& entry : fs::directory_iterator(downlink_.folder / "mail")) {
    std::string bytes = read_text(entry.path());
    if (bytes.size() > kStoredMessageHeaderSize && bytes.compare(0, 7, "AreaFix") == 0) reply = bytes;
  }
  ASSERT_FALSE(reply.empty()) << logs(hub_) << logs(downlink_);
  EXPECT_EQ(reply.substr(36, 12), std::string("Alice Sysop\0", 12));
  EXPECT_EQ(reply.substr(72, 20), std::string("RE: Areafix Request\0", 20));
  const std::string text = reply.substr(kStoredMessageHeaderSize);
  EXPECT_NE(text.find("\rAdded ECHO2\r---- Available Areas, * = Selected\r\r* ECHO1\r* ECHO2\r"
                      "\r----End Of Area List\r\r"),
            std::string::npos)
      << text;
  // And the change was made here.
  Bytes systems = read_bytes(hub_.folder / "systems.dat");
  ASSERT_GE(systems.size(), kSystemRecordSize);
  EXPECT_EQ(systems[8 + 2], 1);
  EXPECT_TRUE(fs::exists(hub_.folder / "areafix.log"));
}

}  // namespace
