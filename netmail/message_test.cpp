/*
 * Checks the stored-message header coding, the message numbering and the writer of new netmail,
 * the latter two mostly against a real folder on disk. The fixture tests work in a folder that the
 * code under test receives as the DOS name "mail\" and that the checks fill and read back by its
 * host path. Writer tests either take the whole route through write_message or step through
 * message_prepare, message_place and message_withdraw, then compare the folder's entries, since a
 * leftover scratch file or a replaced entry counts as a failure too. The fixed calendar time and
 * the write hook outlive a call, so they are put back before the next test.
 */
#include "netmail/message.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/calendar.h"
#include "data/file_services.h"
#include "tests/support/temp_dir_test.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty "mail" folder. The calendar is reset on both sides, so a fixed time set
// in one test cannot reach another, even when that test stops early at a failed assertion.
class MessageDirectory : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directory("mail");
    calendar_reset();
  }
  void TearDown() override {
    calendar_reset();
    TempDirTest::TearDown();
  }
  static void touch(const std::string& name) { std::ofstream(name) << "x"; }
};

// Byte i is (7i + 3) mod 256: 3, 10, 17 and so on, with byte 36 at 255 and byte 37 wrapped round
// to 6. As 7 is odd, no value repeats within 190 bytes, so two swapped bytes would show. The value
// 0 would first come at i = 219, past the end, so the text fields here are full to their last byte
// without a NUL.
std::array<std::uint8_t, kStoredMessageHeaderSize> patterned_bytes() {
  std::array<std::uint8_t, kStoredMessageHeaderSize> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

TEST(StoredMessageHeader, DecodeThenEncodeGivesBackEveryByte) {
  auto bytes = patterned_bytes();
  std::array<std::uint8_t, kStoredMessageHeaderSize> again{};
  encode_stored_message_header(decode_stored_message_header(bytes), again);
  EXPECT_EQ(again, bytes);
}

// Each number is set alone in a fresh header and looked up in the encoded bytes. A round trip by
// itself would not notice two fields swapped in both directions; the fixed offsets do.
TEST(StoredMessageHeader, EachNumberSitsAtItsOffsetLittleEndian) {
  struct Case {
    std::size_t offset;
    std::uint16_t StoredMessageHeader::*field;
  } cases[] = {{164, &StoredMessageHeader::timesRead}, {166, &StoredMessageHeader::destNode},
               {168, &StoredMessageHeader::origNode},  {170, &StoredMessageHeader::cost},
               {172, &StoredMessageHeader::origNet},   {174, &StoredMessageHeader::destNet},
               {176, &StoredMessageHeader::destZone},  {178, &StoredMessageHeader::origZone},
               {180, &StoredMessageHeader::destPoint}, {182, &StoredMessageHeader::origPoint},
               {184, &StoredMessageHeader::replyTo},   {186, &StoredMessageHeader::attribute},
               {188, &StoredMessageHeader::nextReply}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    StoredMessageHeader header;
    // The two bytes of 0x1234 differ, so a big-endian encoder would put 0x12 first and fail the
    // next checks.
    header.*c.field = 0x1234;
    std::array<std::uint8_t, kStoredMessageHeaderSize> bytes{};
    encode_stored_message_header(header, bytes);
    EXPECT_EQ(bytes[c.offset], 0x34);
    EXPECT_EQ(bytes[c.offset + 1], 0x12);
    EXPECT_EQ(decode_stored_message_header(bytes).*c.field, 0x1234);
  }
  // The text fields lie back to back from offset 0, and each start is the sum of the widths before
  // it: 36, 36 + 36 = 72, and 72 + 72 = 144.
  StoredMessageHeader header;
  set_text_padded(header.fromUserName, "A");
  set_text_padded(header.toUserName, "B");
  set_text_padded(header.subject, "C");
  set_text_padded(header.dateTime, "D");
  std::array<std::uint8_t, kStoredMessageHeaderSize> bytes{};
  encode_stored_message_header(header, bytes);
  EXPECT_EQ(bytes[0], 'A');
  EXPECT_EQ(bytes[36], 'B');
  EXPECT_EQ(bytes[72], 'C');
  EXPECT_EQ(bytes[144], 'D');
}

TEST(FixedText, FieldWithoutNulIsReadWithinItsWidthAndWritesAreCutAndPadded) {
  std::array<char, 4> field = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(field_text(field), "abcd");
  // Four characters do not fit a field of four, because the last byte is kept for the NUL: "wxyz"
  // is cut to "wxy".
  set_text_padded(field, "wxyz");
  // The explicit length 4 makes the NUL part of the expected string; built from the literal alone
  // it would end before it.
  EXPECT_EQ(std::string(field.data(), 4), std::string("wxy\0", 4));
  // The shorter text must also clear the "x" and "y" left by the write before.
  set_text_padded(field, "q");
  EXPECT_EQ(std::string(field.data(), 4), std::string("q\0\0\0", 4));
}

// Zero means no leading digits and -1 a number over the limit, with 65535 and 65536 on either side
// of it. The twenty-digit name exceeds even a 64-bit integer, so the parser has to stop at the
// limit and not let the sum overflow.
TEST(MessageNumber, LeadingDigitsFormTheNumberAndHugeNumbersAreRefused) {
  struct Case {
    const char* name;
    int number;
  } cases[] = {{"17.MSG", 17},       {"README.MSG", 0}, {"5x.msg", 5},
               {"65535.msg", 65535}, {"65536.msg", -1}, {"99999999999999999999.MSG", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_number_of_name(c.name), c.number);
  }
}

TEST_F(MessageDirectory, NextNumberIsOneAboveTheHighestMessageInAnyCase) {
  EXPECT_EQ(next_message_number("mail\\"), 1);
  EXPECT_EQ(next_message_number("missing\\"), 1);
  touch("mail/README.MSG");
  // README.MSG matches the search but counts as number 0, so the next number is 0 + 1, the same as
  // for an empty folder.
  EXPECT_EQ(next_message_number("mail\\"), 1);
  touch("mail/1.MSG");
  touch("mail/2.msg");
  touch("mail/7.Msg");
  touch("mail/30.txt");
  // The highest match is 7.Msg, which gives 8; 30.txt has a higher number but not the extension.
  EXPECT_EQ(next_message_number("mail\\"), 8);
  // A stray name beyond any message number must not push the numbering up.
  touch("mail/99999999.MSG");
  EXPECT_EQ(next_message_number("mail\\"), 8);
  // A directory named like a message is not a message.
  fs::create_directory("mail/40.MSG");
  EXPECT_EQ(next_message_number("mail\\"), 8);
}

TEST_F(MessageDirectory, OneListingGivesTheNextNumberAndEachMessageByItsOnDiskName) {
  touch("mail/1.MSG");
  touch("mail/2.msg");
  touch("mail/7x.msg");  // counts for the numbering, yet is no message 7
  touch("mail/.5.msg");  // hidden: a number 0
  ASSERT_EQ(mkfifo("mail/4.Msg", 0600), 0);
  fs::create_symlink("nowhere", "mail/9.msg");
  fs::create_directory("mail/12.MSG");
  MessageFolder folder;
  std::string failure;
  ASSERT_EQ(read_message_folder("mail\\", &folder, &failure), 0) << failure;
  // The 7 of "7x.msg" sets this. Had the dangling link 9.msg or the directory 12.MSG counted, it
  // would be 10 or 13.
  EXPECT_EQ(folder.next_number, 8);
  // Asserted before the lookups below, because operator[] on a map inserts an empty entry for a
  // missing key. The three are 1, 2 and 4.
  ASSERT_EQ(folder.messages.size(), 3u);
  EXPECT_EQ(folder.messages[1].name, "1.MSG");
  EXPECT_EQ(folder.messages[2].name, "2.msg");
  EXPECT_EQ(folder.messages[4].name, "4.Msg");
  EXPECT_TRUE(folder.messages[1].is_regular);
  EXPECT_FALSE(folder.messages[4].is_regular);

  EXPECT_NE(read_message_folder("missing\\", &folder, &failure), 0);
  EXPECT_EQ(failure, "No such file or directory");
}

TEST_F(MessageDirectory, AFolderThatCanBeEnteredButNotListedIsAnErrorNotAnEmptyFolder) {
  touch("mail/3.MSG");
  ASSERT_EQ(chmod("mail", 0311), 0);  // entered and written, not read
  // Root is not held back by the mode bits, so the check needs an ordinary user's rights. The
  // lambda folds all its conditions into the one result that comes back.
  const bool refused = run_unprivileged([] {
    MessageFolder folder;
    std::string failure;
    return read_message_folder("mail\\", &folder, &failure) == kErrAccessDenied &&
           failure == "Permission denied" && folder.messages.empty() && next_message_number("mail\\") == 1;
  });
  // The mode is restored before the result is judged, so the folder can be listed again whatever
  // the outcome.
  ASSERT_EQ(chmod("mail", 0755), 0);
  EXPECT_TRUE(refused);
}

// With 2, 3 and 65535 taken, starting at 65536 or 65535 finds nothing up to the limit and wraps to
// 2, then reaches 4, which is below the start. Starting at 65534 succeeds at once. Starting at 3
// moves on to 4 without wrapping, so the flag stays false.
TEST_F(MessageDirectory, ATakenTopNumberSendsNewMessagesIntoTheGapsBelowIt) {
  touch("mail/65535.msg");
  touch("mail/2.msg");
  touch("mail/3.MSG");
  EXPECT_EQ(next_message_number("mail\\"), 65536);
  struct Case {
    int first_number, number;
    bool below;
  } cases[] = {{65536, 4, true}, {65535, 4, true}, {65534, 65534, false}, {3, 4, false}};
  StoredMessageHeader header;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_number);
    bool below = false;
    EXPECT_EQ(message_free_number("mail\\", c.first_number, &below), c.number);
    EXPECT_EQ(below, c.below);
    PendingMessage message;
    ASSERT_EQ(message_prepare("mail\\", header, "text\r", &message), 0);
    ASSERT_EQ(message_place(&message, c.first_number), 0) << message.failure;
    EXPECT_EQ(message.number, c.number);
    EXPECT_EQ(message.below_first_number, c.below);
    // Frees the number again, so that every case meets the same three taken names.
    message_withdraw(&message);
  }
}

TEST_F(MessageDirectory, AFolderWithEveryNumberTakenSaysSoAndLeavesNothing) {
  for (int number = kFirstNewMessageNumber; number <= kMaxMessageNumber; ++number) {
    const std::string path = "mail/" + std::to_string(number) + ".msg";
    ASSERT_EQ(symlink("x", path.c_str()), 0);  // a name is taken whatever it names
  }
  // Starts as true to show that the call itself clears the flag when it finds no number.
  bool below = true;
  EXPECT_EQ(message_free_number("mail\\", 70, &below), 0);
  EXPECT_FALSE(below);
  StoredMessageHeader header;
  PendingMessage message;
  ASSERT_EQ(message_prepare("mail\\", header, "text\r", &message), 0);
  // The search covers 70 to 65535, then 2 to 69. A failed placement leaves the message written, so
  // its scratch file is still there until the withdrawal below.
  EXPECT_NE(message_place(&message, 70), 0);
  EXPECT_EQ(message.failure, "mail: no free message number, every number from 2 to 65535 is taken");
  message_withdraw(&message);
  // Nothing was replaced and no scratch file stayed.
  std::size_t entries = 0, links = 0;
  for (const auto& entry : fs::directory_iterator("mail")) {
    ++entries;
    links += entry.is_symlink() ? 1 : 0;
  }
  // 65535 - 2 + 1 = 65534 entries, all still links: one more would be a leftover scratch file, and
  // a non-link would be a replaced name.
  EXPECT_EQ(entries, static_cast<std::size_t>(kMaxMessageNumber - kFirstNewMessageNumber + 1));
  EXPECT_EQ(links, entries);
}

TEST_F(MessageDirectory, DateIsWrittenAsDayMonthYearAndTime) {
  struct Case {
    int year;
    const char* text;
  } cases[] = {{1994, "04 Mar 94  09:05:03"}, {2005, "04 Mar 05  09:05:03"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    calendar_set_fixed_time(c.year, 3, 4, 9, 5, 3, 0);
    std::array<char, kDateTimeSize> field;
    // The filler shows that all 20 bytes are written, the closing NUL included; in a zeroed field
    // a missing NUL would go unnoticed.
    field.fill('#');
    format_message_date(field);
    EXPECT_EQ(std::string(field.data(), field.size()), std::string(c.text) + '\0');
  }
  calendar_set_fixed_time(2026, 12, 31, 23, 59, 58, 0);
  std::array<char, kDateTimeSize> field{};
  format_message_date(field);
  EXPECT_EQ(field_text(field), "31 Dec 26  23:59:58");
}

TEST(NetmailKludges, PointLinesAppearOnlyForNonzeroPoints) {
  StoredMessageHeader header;
  header.destZone = 2;
  header.destNet = 280;
  header.destNode = 5;
  header.origZone = 1;
  // The largest 16-bit value must print as 65535; handled as a signed number it would come out as
  // -1.
  header.origNet = 65535;
  header.origNode = 7;
  // The octal escape ends after three digits. A hexadecimal one would swallow the F of FMPT in the
  // second expectation as another digit.
  EXPECT_EQ(netmail_kludges(header), "\001INTL 2:280/5 1:65535/7\r\001PID: Larkmesh v5.0\r");
  header.origPoint = 3;
  header.destPoint = 9;
  EXPECT_EQ(netmail_kludges(header),
            "\001INTL 2:280/5 1:65535/7\r\001FMPT 3\r\001TOPT 9\r\001PID: Larkmesh v5.0\r");
}

TEST_F(MessageDirectory, WrittenMessageIsHeaderKludgesAndCarriageReturnLines) {
  StoredMessageHeader header;
  set_text_padded(header.toUserName, "Sysop");
  header.destZone = 1;
  header.origZone = 2;
  header.attribute = kWrittenMessageAttributes;
  std::vector<std::string> lines = {"first", "", "last"};
  int number = 0;
  ASSERT_EQ(write_message("mail\\", 5, header, lines, &number), 0);
  EXPECT_EQ(number, 5);

  std::string bytes = read_text("mail/5.msg");
  std::array<std::uint8_t, kStoredMessageHeaderSize> header_bytes{};
  encode_stored_message_header(header, header_bytes);
  std::string expected(header_bytes.begin(), header_bytes.end());
  expected += netmail_kludges(header);
  // The empty middle line becomes a lone carriage return, hence two in a row.
  expected += "first\r\rlast\r";
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bytes.back(), '\r');
  // Private 0x0001, Kill/Sent 0x0080 and Local 0x0100 add up to 0x0181, stored low byte first as
  // 0x81, 0x01.
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[186]), 0x81);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[187]), 0x01);
}

TEST_F(MessageDirectory, NewMessageIsNeverNumberOneAndSkipsTakenNames) {
  StoredMessageHeader header;
  int number = 0;
  // The requested 1 is raised to 2 even though the folder is empty.
  ASSERT_EQ(write_message("mail\\", 1, header, {}, &number), 0);
  EXPECT_EQ(number, 2);
  EXPECT_FALSE(fs::exists("mail/1.msg"));

  // 3 is taken in another case, 4 by a directory: neither may be replaced.
  std::ofstream("mail/3.MSG") << "stored by the mailer";
  fs::create_directory("mail/4.msg");
  ASSERT_EQ(write_message("mail\\", 3, header, {}, &number), 0);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(read_text("mail/3.MSG"), "stored by the mailer");
  EXPECT_TRUE(fs::exists("mail/5.msg"));
}

TEST_F(MessageDirectory, WriterReportsFailureForAMissingDirectory) {
  StoredMessageHeader header;
  // A value other than 0 shows that the failing call resets the number itself.
  int number = 99;
  EXPECT_NE(write_message("nowhere\\", 2, header, {}, &number), 0);
  EXPECT_EQ(number, 0);
}

// The file type of an entry, links not followed.
fs::file_type entry_type(const fs::path& path) { return fs::symlink_status(path).type(); }

// Each case puts one entry under number 3, then asks for 3. The message must land on 4, and the
// entry must keep both its spelling and its type, which shows that it was neither replaced nor
// followed.
TEST_F(MessageDirectory, EveryKindOfEntryTakesItsNameInAnyCase) {
  struct Case {
    const char* name;
    const char* entry;  // the taken entry, in mail/
    void (*make)(const std::string& path);
  } cases[] = {
      {"regular file in mixed case", "3.mSg", [](const std::string& path) { std::ofstream(path) << "x"; }},
      {"link to a file", "3.msg",
       [](const std::string& path) {
         std::ofstream("elsewhere") << "x";
         // A link's target is resolved from the folder that holds the link, so "../elsewhere"
         // reaches the file beside "mail".
         fs::create_symlink("../elsewhere", path);
       }},
      {"dangling link", "3.msg", [](const std::string& path) { fs::create_symlink("nowhere", path); }},
      {"looping link", "3.MSG", [](const std::string& path) { fs::create_symlink("3.MSG", path); }},
      {"directory", "3.Msg", [](const std::string& path) { fs::create_directory(path); }},
      {"FIFO", "3.msG", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"socket", "3.msg",
       [](const std::string& path) {
         int socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(socket_fd, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
         ASSERT_EQ(bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         // Closing the descriptor does not remove the name that bind created, so the socket entry
         // stays in the folder.
         close(socket_fd);
       }},
  };
  StoredMessageHeader header;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("mail");
    fs::remove("elsewhere");
    fs::create_directory("mail");
    const std::string entry = std::string("mail/") + c.entry;
    c.make(entry);
    const fs::file_type type = entry_type(entry);
    EXPECT_TRUE(message_name_taken("mail\\", 3));
    int number = 0;
    ASSERT_EQ(write_message("mail\\", 3, header, {}, &number), 0);
    EXPECT_EQ(number, 4);
    EXPECT_EQ(entry_type(entry), type);
    EXPECT_EQ(file_names("mail"), (std::vector<std::string>{c.entry, "4.msg"}));
  }
}

TEST_F(MessageDirectory, AFailedWriteLeavesNeitherAMessageNorAScratchFile) {
  StoredMessageHeader header;
  // Makes writes fail as on a full disk, so the failure comes after the scratch file has been
  // created.
  file_services_set_write_hook([](int) { return ENOSPC; });
  int number = 0;
  std::string failure;
  const std::vector<std::string> lines = {"text"};
  // This check does not end the test when it fails, so the hook is removed in either case.
  EXPECT_NE(write_message("mail\\", 2, header, lines, &number, &failure), 0);
  file_services_set_write_hook(nullptr);
  EXPECT_EQ(number, 0);
  EXPECT_NE(failure.find("mail/.lmx-"), std::string::npos) << failure;
  EXPECT_TRUE(file_names("mail").empty());
}

TEST_F(MessageDirectory, AMessageIsInvisibleUntilPlacedAndWithdrawTakesItBack) {
  StoredMessageHeader header;
  {
    PendingMessage message;
    ASSERT_EQ(message_prepare("mail\\", header, "text\r", &message), 0);
    // Written whole, yet no "*.MSG" search sees it.
    EXPECT_EQ(next_message_number("mail\\"), 1);
    ASSERT_EQ(file_names("mail").size(), 1u);
    // The scratch file already has its full size: the 190-byte header, the kludge lines and the 5
    // bytes of "text" with its carriage return.
    EXPECT_EQ(fs::file_size(fs::path("mail") / file_names("mail")[0]),
              kStoredMessageHeaderSize + netmail_kludges(header).size() + 5);
    ASSERT_EQ(message_place(&message, 7), 0);
    EXPECT_EQ(message.number, 7);
    EXPECT_EQ(file_names("mail"), std::vector<std::string>{"7.msg"});
    // After placement the message has only its final name, so withdrawing has to remove 7.msg. The
    // destructor then runs on a closed message and has nothing left to do.
    message_withdraw(&message);
    EXPECT_TRUE(file_names("mail").empty());
  }
  {
    PendingMessage message;
    ASSERT_EQ(message_prepare("mail\\", header, "text\r", &message), 0);
    // Not finished: the destructor removes it.
  }
  EXPECT_TRUE(file_names("mail").empty());
}

// The name alone does not condemn a scratch file; the lock decides. Both .lmx files look alike,
// but only the unlocked one goes in the first sweep, while other.tmp and 5.msg do not have a
// scratch name and stay through both.
TEST_F(MessageDirectory, ScratchFilesOfEndedWritersAreRemovedAndLiveOnesKept) {
  std::ofstream("mail/.lmx-1-1.tmp") << "a dead run's message";
  std::ofstream("mail/.lmx-2-1.tmp") << "a live writer's message";
  std::ofstream("mail/other.tmp") << "not ours";
  std::ofstream("mail/5.msg") << "a message";
  int live = -1;
  ASSERT_EQ(file_open("mail/.lmx-2-1.tmp", kAccessReadWrite, &live), 0);
  // The sweep runs in the process that holds this lock and must still find the file locked, so the
  // lock has to conflict between two opens within one process.
  ASSERT_EQ(file_lock(live), 0);
  message_remove_stale_scratch("mail\\");
  EXPECT_EQ(file_names("mail"), (std::vector<std::string>{".lmx-2-1.tmp", "5.msg", "other.tmp"}));
  // Closing the handle drops the lock, as the end of a writer would, so the second sweep takes the
  // file for a leftover.
  ASSERT_EQ(file_close(live), 0);
  message_remove_stale_scratch("mail\\");
  EXPECT_EQ(file_names("mail"), (std::vector<std::string>{"5.msg", "other.tmp"}));
}

}  // namespace
