#include "notify/notify_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/calendar.h"
#include "data/file_services.h"
#include "data/record_changes.h"
#include "tests/support/notify_test_support.h"
#include "tests/support/temp_dir_test.h"

namespace {

namespace fs = std::filesystem;

// These systems also carry archive code Z and attach code N.
SystemRecord coded_system_at(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                             std::vector<int> areas) {
  SystemRecord system = system_at(zone, net, node, std::move(areas));
  system.archive_code = 'Z';
  system.attach_code = 'N';
  return system;
}

constexpr const char* kSentence = "You Are Linked To This System For The Echo Areas Listed Below.\r\r";

// A small installation: three systems of zone 2 and one of zone 1 in
// systems.dat, three areas in area.dat (not in number order), netmail in
// mail\ where 5.MSG is already waiting.
class EchoNotifications : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directory("mail");
    std::ofstream("mail/5.MSG") << "waiting";
    calendar_set_fixed_time(1994, 3, 4, 9, 5, 3, 0);
    for (const SystemRecord& system : {coded_system_at(2, 250, 7, {7, 3}), coded_system_at(1, 100, 1, {3}),
                                       coded_system_at(2, 251, 8, {}), coded_system_at(2, 252, 9, {5, 9})})
      ASSERT_EQ(append_system_record(system), 0);
    for (const AreaRecord& area :
         {area_numbered(7, "ECHO.SEVEN"), area_numbered(3, "ECHO.THREE"), area_numbered(5, "ECHO.FIVE")})
      ASSERT_EQ(append_area_record(area), 0);
    store_directory(config_.netmail_dir, "mail");
    entries_ = {"Jane Operator", 2, 201, 1};
  }
  void TearDown() override {
    calendar_reset();
    TempDirTest::TearDown();
  }

  LarkmeshConfig config_;
  NotifyEntries entries_;
};

TEST_F(EchoNotifications, EverySystemOfTheZoneGetsOneMessageNumberedOnFromTheDirectory) {
  EXPECT_EQ(write_echo_notifications(entries_, config_).written, (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(file_names("mail"), (std::vector<std::string>{"5.MSG", "6.msg", "7.msg", "8.msg"}));

  struct Case {
    const char* file;
    std::uint16_t net, node;
    std::string text;
  } cases[] = {
      // Tags in area-number order: 3 before 7.
      {"mail/6.msg", 250, 7,
       std::string("\x01INTL 2:250/7 2:201/1\r\x01PID: Larkmesh v5.0\r") + kSentence +
           "ECHO.THREE\rECHO.SEVEN\r"},
      // No flags: the kludges and the sentence only.
      {"mail/7.msg", 251, 8, std::string("\x01INTL 2:251/8 2:201/1\r\x01PID: Larkmesh v5.0\r") + kSentence},
      // Area 9 is flagged but has no area record: skipped.
      {"mail/8.msg", 252, 9,
       std::string("\x01INTL 2:252/9 2:201/1\r\x01PID: Larkmesh v5.0\r") + kSentence + "ECHO.FIVE\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes = read_text(c.file);
    ASSERT_EQ(bytes.size(), kStoredMessageHeaderSize + c.text.size());
    EXPECT_EQ(bytes.substr(kStoredMessageHeaderSize), c.text);
    std::array<std::uint8_t, kStoredMessageHeaderSize> raw{};
    std::copy_n(bytes.begin(), raw.size(), raw.begin());
    StoredMessageHeader header = decode_stored_message_header(raw);
    EXPECT_EQ(field_text(header.fromUserName), "Jane Operator");
    EXPECT_EQ(field_text(header.toUserName), "SysOp");
    EXPECT_EQ(field_text(header.subject), "Echo Areas");
    EXPECT_EQ(std::string(header.dateTime.data(), 20), std::string("04 Mar 94  09:05:03\0", 20));
    EXPECT_EQ(header.origZone, 2);
    EXPECT_EQ(header.origNet, 201);
    EXPECT_EQ(header.origNode, 1);
    EXPECT_EQ(header.destZone, 2);
    EXPECT_EQ(header.destNet, c.net);
    EXPECT_EQ(header.destNode, c.node);
    EXPECT_EQ(header.origPoint, 0);
    EXPECT_EQ(header.destPoint, 0);
    EXPECT_EQ(header.attribute, 0x0181);
    EXPECT_EQ(header.replyTo, 0);
    EXPECT_EQ(header.cost, 0);
    EXPECT_EQ(header.timesRead, 0);
    EXPECT_EQ(header.nextReply, 0);
    // Text fields are zero-padded after their NUL.
    EXPECT_EQ(bytes.substr(36 + 5, 31), std::string(31, '\0'));
  }
}

TEST_F(EchoNotifications, SendDirectSetsTheWordAtOffset184InEveryMessage) {
  config_.send_direct = 1;
  ASSERT_EQ(write_echo_notifications(entries_, config_).written.size(), 3u);
  for (const char* file : {"mail/6.msg", "mail/7.msg", "mail/8.msg"}) {
    SCOPED_TRACE(file);
    std::string bytes = read_text(file);
    ASSERT_GE(bytes.size(), kStoredMessageHeaderSize);
    EXPECT_EQ(bytes[184], 1);
    EXPECT_EQ(bytes[185], 0);
  }
}

TEST_F(EchoNotifications, ZoneWithoutSystemsWritesNothing) {
  entries_.zone = 3;
  EXPECT_TRUE(write_echo_notifications(entries_, config_).written.empty());
  entries_.zone = 0;
  EXPECT_TRUE(write_echo_notifications(entries_, config_).written.empty());
  EXPECT_EQ(file_names("mail"), std::vector<std::string>{"5.MSG"});
}

TEST_F(EchoNotifications, AMessageThatCannotBeWrittenLeavesNothingAndIsCounted) {
  // The second message meets a full folder: its write fails.
  file_services_set_write_hook([](int write) { return write == 1 ? ENOSPC : 0; });
  NotifyResult result = write_echo_notifications(entries_, config_);
  file_services_set_write_hook(nullptr);
  EXPECT_EQ(result.written, (std::vector<int>{6, 7}));
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(result.first_failure.rfind("mail/.lmx-", 0), 0u) << result.first_failure;
  EXPECT_EQ(file_names("mail"), (std::vector<std::string>{"5.MSG", "6.msg", "7.msg"}));
  // 7.msg is the third system's, whole.
  EXPECT_EQ(read_text("mail/7.msg").substr(kStoredMessageHeaderSize),
            std::string("\x01INTL 2:252/9 2:201/1\r\x01PID: Larkmesh v5.0\r") + kSentence + "ECHO.FIVE\r");
}

// 2:251/8 paused its echomail through the robot: systems.dat holds no flag
// for it, paused.dat its flags 5 and 7 (a later record of the same address
// does not count). It is told that it is paused and which areas it keeps.
TEST_F(EchoNotifications, APausedSystemIsToldItIsPausedAndTheAreasItKeeps) {
  std::vector<std::uint8_t> pause_file;
  for (const SystemRecord& kept : {system_at(2, 251, 8, {5, 7}), system_at(2, 251, 8, {3})}) {
    std::vector<std::uint8_t> record(kPauseRecordSize);
    encode_pause_record(PauseRecord{SystemAddress{kept.zone, kept.net, kept.node}, kept.area_flags},
                        std::span<std::uint8_t, kPauseRecordSize>(record.data(), kPauseRecordSize));
    pause_file.insert(pause_file.end(), record.begin(), record.end());
  }
  write_bytes("paused.dat", pause_file);
  EXPECT_EQ(write_echo_notifications(entries_, config_).written, (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(read_text("mail/7.msg").substr(kStoredMessageHeaderSize),
            std::string("\x01INTL 2:251/8 2:201/1\r\x01PID: Larkmesh v5.0\r") + kSentence +
                "Your Areas Are Paused: No Echomail Is Sent Until %RESUME.\r\rECHO.FIVE\rECHO.SEVEN\r");
  // The others are told as before.
  EXPECT_EQ(read_text("mail/6.msg").substr(kStoredMessageHeaderSize),
            std::string("\x01INTL 2:250/7 2:201/1\r\x01PID: Larkmesh v5.0\r") + kSentence +
                "ECHO.THREE\rECHO.SEVEN\r");
}

TEST(NotificationLines, TagsFollowAreaNumbersAndTheFirstRecordOfANumber) {
  SystemRecord system = coded_system_at(2, 1, 1, {0, 7, 3, 1000, 1001});
  std::vector<AreaRecord> areas = {area_numbered(7, "SEVEN"), area_numbered(3, "THREE"),
                                   area_numbered(3, "SECOND.THREE"), area_numbered(1000, "LAST"),
                                   area_numbered(0, "ZERO")};
  // Flags 0 and 1001 carry no area number in use.
  EXPECT_EQ(notification_lines(system, areas),
            (std::vector<std::string>{"You Are Linked To This System For The Echo Areas Listed Below.", "",
                                      "THREE", "SEVEN", "LAST"}));
  // Paused: the kept flags count with any the record holds.
  PauseRecord paused{SystemAddress{2, 1, 1}, coded_system_at(2, 1, 1, {1000, 3}).area_flags};
  EXPECT_EQ(notification_lines(coded_system_at(2, 1, 1, {7}), areas, &paused),
            (std::vector<std::string>{"You Are Linked To This System For The Echo Areas Listed Below.", "",
                                      "Your Areas Are Paused: No Echomail Is Sent Until %RESUME.", "",
                                      "THREE", "SEVEN", "LAST"}));
}

}  // namespace
