/*
 * Drives the areafix robot end to end over a small message directory and set of record files, then
 * checks what it left behind. A test lays out the configuration and records, stores numbered
 * request messages under mail/, calls run() and compares the console text it returns, the reply
 * files, the request's deletion and the bytes of systems.dat. Plain situations go through tables
 * of RequestCase and expect_request_of_a; tests that need odd headers, several messages or damaged
 * directories set these up themselves. A run deletes requests and rewrites records, so a test that
 * runs more than once restores the starting state with install() in between. Replies take the
 * number above the highest stored message, which is why message 1 is mostly answered in
 * mail/2.msg.
 */
#include "robot/areafix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "robot/areafix_actions.h"
#include "robot/areafix_commands.h"
#include "robot/areafix_forms.h"
#include "tests/support/areafix_run_fixture.h"
#include "tests/support/record_files.h"

namespace {

// One request of A: its text, the console lines after "Areafix Request
// From", the reply's body after the kludges (empty: no reply at all) and what
// the request does to A's record.
struct RequestCase {
  const char* name;
  std::string text;
  std::string console;
  std::string reply;
  // A plain function pointer, so a case's lambda can capture nothing. It is applied to a fresh
  // copy of A's record and must describe the net effect of the whole request, not each command in
  // turn.
  void (*change)(SystemRecord&);
};

// Adds the one-request check to the fixture, so that both the robot's own keywords and the forms
// other robots use are held to the same set of expectations.
class AreafixRequests : public AreafixRun {
 protected:
  // Starts with install() because the tables call this in a loop: without it a case would see the
  // flags, password and reply of the case before. The console is compared as a whole, so an extra
  // or missing line fails as much as a wrong one.
  void expect_request_of_a(const RequestCase& c) {
    install();
    put(1, request_bytes(request_from_a(), c.text));
    EXPECT_EQ(run(), kBanner + "     mail\\1.MSG\n          Areafix Request From 1:100/5.0\n" + c.console);
    EXPECT_EQ(status, kAreafixExitDone);
    EXPECT_FALSE(fs::exists("mail/1.MSG"));
    EXPECT_FALSE(fs::exists("reply"));
    SystemRecord expected = system_a();
    c.change(expected);
    // A request that answers nothing must leave no reply file at all; an empty message stored as
    // 2.msg would be a failure here.
    if (c.reply.empty()) {
      EXPECT_FALSE(fs::exists("mail/2.msg"));
    } else {
      EXPECT_EQ(reply_body("mail/2.msg"), c.reply);
    }
    // The comparison covers the entire file, so a change to a neighbouring record or to a field of
    // A that the case does not name is caught as well.
    EXPECT_EQ(read_bytes("systems.dat"), systems_file(expected));
  }
};

TEST_F(AreafixRequests, RequestTableGivesConsoleLinesReplyBytesAndRecordChanges) {
  // SECRETAREA is listed although its access is above A's, because A already receives it. HIGH,
  // which is denied to A, and ECHO3, which no system carries, are left out.
  const std::string list_of_a = std::string("---- Available Areas, * = Selected\r\r") + "* ECHO1\r" +
                                "  ECHO2\r" + "* SECRETAREA\r" + "  LAST\r" + "\r----End Of Area List\r\r";
  // Some literals depend on C++ escape rules. "ad\x8D" is split from "d EC" because a hex escape
  // takes every hex digit that follows and would swallow the d, E and C. The text with embedded
  // NULs goes through bytes_of, since building a std::string from a plain char pointer stops at
  // the first NUL. In the case that removes and re-adds ECHO1, the add succeeds because A's own
  // flag still stands in systems.dat while the request is worked through.
  const RequestCase cases[] = {
      {"blanks and a comment", "  add   ECHO2   ; please\r", "               Add ECHO2\n", "Added ECHO2\r",
       [](SystemRecord& a) { set_area_flag(a, 2, true); }},
      {"tags in any case", "add echo2\rADD ECHO2\r", "               Add echo2\n               Add ECHO2\n",
       "Added echo2\rAdded ECHO2\r", [](SystemRecord& a) { set_area_flag(a, 2, true); }},
      {"third word ignored", "Additional ECHO2 ECHO3\r", "               Add ECHO2\n", "Added ECHO2\r",
       [](SystemRecord& a) { set_area_flag(a, 2, true); }},
      {"add and remove alone answer nothing", "Add\rRemove\r", "", "", [](SystemRecord&) {}},
      {"no zone system carries it", "add ECHO3\r", "               Add ECHO3\n",
       "No Zone 1 Defined For ECHO3, Ask Sysop About ADDING\r", [](SystemRecord&) {}},
      {"access too high", "add HIGH\rremove HIGH\r",
       "               Add HIGH\n                   Access Denied.\n               Remove HIGH\n"
       "                   Access Denied.\n",
       "", [](SystemRecord&) {}},
      {"unknown tag and a number beyond the flags", "add NOSUCH\radd BEYOND\r",
       "               Add NOSUCH\n                   Access Denied.\n               Add BEYOND\n"
       "                   Access Denied.\n",
       "", [](SystemRecord&) {}},
      {"remove", "Remove ECHO1\rremove ECHO3\r", "               Remove ECHO1\n               Remove ECHO3\n",
       "Removed ECHO1\rRemoved ECHO3\r", [](SystemRecord& a) { set_area_flag(a, 1, false); }},
      {"a later line sees an earlier one", "add ECHO2\rremove ECHO2\r",
       "               Add ECHO2\n               Remove ECHO2\n", "Added ECHO2\rRemoved ECHO2\r",
       [](SystemRecord&) {}},
      {"zone rule reads the file as before the request", "remove ECHO1\radd ECHO1\r",
       "               Remove ECHO1\n               Add ECHO1\n", "Removed ECHO1\rAdded ECHO1\r",
       [](SystemRecord&) {}},
      {"list", "List\r", "               List Areas\n", list_of_a, [](SystemRecord&) {}},
      {"password cleared", "Password\r", "", "\rAreafix Password Switched To \"\"\r",
       [](SystemRecord& a) { set_text_keep_tail(a.areafix_password, ""); }},
      {"password changed", "password NeW1\r", "", "\rAreafix Password Switched To \"NeW1\"\r",
       [](SystemRecord& a) { set_text_keep_tail(a.areafix_password, "NeW1"); }},
      {"password too long", "Password ninechars\r", "",
       "\rAreafix Password Not Changed, \"ninechars\" To Long. Maximum Length is 8 characters.\r",
       [](SystemRecord&) {}},
      {"archive known and unknown", "Archive ARCmail\rarchive zip\rArchive\r", "",
       "\rArchive Type Switched To \"ARCmail\"\r\rUnknown Archive Type \"zip\"\r\rUnknown Archive Type "
       "\"\"\r",
       [](SystemRecord& a) { a.archive_code = 'A'; }},
      {"archive order: lharc before arc", "archive LHARC\r", "", "\rArchive Type Switched To \"LHARC\"\r",
       [](SystemRecord& a) { a.archive_code = 'L'; }},
      {"help by ? and by help me", "?\rhelp me\r", "", help_text() + help_text(), [](SystemRecord&) {}},
      {"kludge, tear and origin lines ignored",
       "\001MSGID: 1:100/5 1\r--- Editor\r * Origin: Home (1:100/5)\r", "", "", [](SystemRecord&) {}},
      {"line feeds, soft returns and A1 dropped",
       "ad\x8D"
       "d EC\xA1HO2\r\n",
       "               Add ECHO2\n", "Added ECHO2\r", [](SystemRecord& a) { set_area_flag(a, 2, true); }},
      {"NUL ends a line's text", bytes_of("add ECHO2\0 ECHO3 junk\rpassword ab\0cd\r"),
       "               Add ECHO2\n", "Added ECHO2\r\rAreafix Password Switched To \"ab\"\r",
       [](SystemRecord& a) {
         // Both lines of this request take effect: the NUL cuts off the remainder of its own line
         // up to the carriage return, and reading resumes with the next line. Hence ECHO2 is added
         // without ECHO3, and the password is "ab" rather than "abcd".
         set_area_flag(a, 2, true);
         set_text_keep_tail(a.areafix_password, "ab");
       }},
      {"last line without carriage return", "list\radd ECHO2",
       "               List Areas\n               Add ECHO2\n", list_of_a + "Added ECHO2\r",
       [](SystemRecord& a) { set_area_flag(a, 2, true); }},
      {"79 characters are a line", std::string(79, 'x') + "\radd ECHO2\r", "               Add ECHO2\n",
       "Added ECHO2\r", [](SystemRecord& a) { set_area_flag(a, 2, true); }},
      {"80 characters end the request", "help\r" + std::string(80, 'x') + "\radd ECHO2\r", "", help_text(),
       [](SystemRecord&) {}},
      {"control bytes never reach the console raw", "add \x1b[2J\r",
       "               Add ?[2J\n                   Access Denied.\n", "", [](SystemRecord&) {}},
  };
  for (const RequestCase& c : cases) {
    // All cases fail at the same assertions inside the helper; the trace adds the case's name to
    // the message so the failing row can be found.
    SCOPED_TRACE(c.name);
    expect_request_of_a(c);
  }
}

// Checks the reply's header field by field, then the kludges that repeat its addresses. Sender and
// addressee change places, so the distinct points 3 and 4 show that each went to the right side:
// the reply goes to point 3 and comes from point 4.
TEST_F(AreafixRun, ReplyHeaderAnswersTheSenderWithLocalPrivateKillSent) {
  StoredMessageHeader request = request_from_a("SECRET");
  request.origPoint = 3;
  request.destPoint = 4;
  put(1, request_bytes(request, "List\r"));
  run();
  Bytes bytes = read_bytes("mail/2.msg");
  ASSERT_GE(bytes.size(), kStoredMessageHeaderSize);
  StoredMessageHeader reply = decode_stored_message_header(
      std::span<const std::uint8_t, kStoredMessageHeaderSize>(bytes.data(), kStoredMessageHeaderSize));
  EXPECT_EQ(field_text(reply.fromUserName), "AreaFix");
  EXPECT_EQ(field_text(reply.toUserName), "Alice Sysop");
  EXPECT_EQ(field_text(reply.subject), "RE: Areafix Request");
  // The date text is 19 characters, and the explicit length of 20 keeps the closing NUL in the
  // comparison, so the field must be both filled and terminated.
  EXPECT_EQ(std::string(reply.dateTime.data(), kDateTimeSize), std::string("15 Jun 95  12:34:56\0", 20));
  EXPECT_EQ(reply.cost, 25);
  // The attribute word is the sum of three bits: private 0x0001, kill after sending 0x0080 and
  // local 0x0100.
  EXPECT_EQ(reply.attribute, 0x0181);
  EXPECT_EQ(reply.replyTo, 0);
  EXPECT_EQ(reply.timesRead, 0);
  EXPECT_EQ(reply.nextReply, 0);
  EXPECT_EQ((std::vector<unsigned>{reply.destZone, reply.destNet, reply.destNode, reply.destPoint}),
            (std::vector<unsigned>{1, 100, 5, 3}));
  EXPECT_EQ((std::vector<unsigned>{reply.origZone, reply.origNet, reply.origNode, reply.origPoint}),
            (std::vector<unsigned>{1, 100, 1, 4}));
  // Four characters of the list are enough here, as its full text is compared elsewhere; the point
  // of this call is the kludge block. FMPT carries the replying side's point 4 and TOPT the
  // requester's point 3, the reverse of the request.
  EXPECT_EQ(
      reply_body("mail/2.msg", "\001INTL 1:100/5 1:100/1\r\001FMPT 4\r\001TOPT 3\r\001PID: Larkmesh v5.0\r")
          .substr(0, 4),
      "----");
  // The message file ends with the text's last carriage return, with no NUL after it.
  EXPECT_EQ(bytes.back(), '\r');

  // send_direct puts 1 into the word at offset 184.
  install(true);
  put(1, request_bytes(request_from_a(), "List\r"));
  run();
  bytes = read_bytes("mail/2.msg");
  ASSERT_GE(bytes.size(), kStoredMessageHeaderSize);
  // The word is stored low byte first, so the 1 belongs at offset 184 and its high byte at 185
  // must stay 0.
  EXPECT_EQ(bytes[184], 1);
  EXPECT_EQ(bytes[185], 0);
}

// Without a configuration the robot must not even print its banner, and the waiting request has to
// remain in place so that a later run can still answer it.
TEST_F(AreafixRun, EmptyDirectoryPrintsOnlyTheBannerAndMissingConfigDoesNothing) {
  EXPECT_EQ(run(), kBanner);
  fs::remove("Larkmesh.cfg");
  put(1, request_bytes(request_from_a(), "List\r"));
  EXPECT_EQ(run(), "");
  EXPECT_TRUE(fs::exists("mail/1.MSG"));
}

// The messages are numbered 1, 2 and 5, yet the console counts through 3 and 4 too. The reply
// becomes 6, one above the highest number found at the start, although message 5 itself is deleted
// in the same run.
TEST_F(AreafixRun, EveryNumberIsPrintedAndTheReplyIsNumberedAboveTheHighest) {
  StoredMessageHeader to_sysop = make_request_header("Bob", "Sysop", "", 1, 100, 5, 1, 100, 1);
  put(1, request_bytes(to_sysop, "hello\r"));
  write_bytes("mail/2.msg", request_bytes(to_sysop, "hello\r"));
  // Written by name instead of through put() to get a mixed-case extension: the robot must find
  // 5.Msg on a case-sensitive file system, and it still shows it as 5.MSG on the console.
  write_bytes("mail/5.Msg", request_bytes(request_from_a(), "add ECHO2\r"));
  EXPECT_EQ(run(),
            kBanner +
                "     mail\\1.MSG\n     mail\\2.MSG\n     mail\\3.MSG\n     mail\\4.MSG\n     mail\\5.MSG\n"
                "          Areafix Request From 1:100/5.0\n               Add ECHO2\n");
  EXPECT_TRUE(fs::exists("mail/1.MSG"));
  EXPECT_TRUE(fs::exists("mail/2.msg"));
  EXPECT_FALSE(fs::exists("mail/5.Msg"));
  EXPECT_EQ(reply_body("mail/6.msg"), "Added ECHO2\r");
}

// Mail that is not for the robot has to be left untouched, in contrast to a request with a wrong
// password, which is deleted. AREAFIXER being answered shows that the addressee need not equal the
// robot's name exactly, while "Area fix" with its blank does not match.
TEST_F(AreafixRun, OnlyRequestsToAreafixAtAMatrixAddressAreAnswered) {
  // Takes the header by value and returns the altered copy, so that a table row can set a point
  // without a named variable.
  auto with_dest_point = [](StoredMessageHeader header, std::uint16_t point) {
    header.destPoint = point;
    return header;
  };
  struct Case {
    const char* name;
    StoredMessageHeader header;
    bool answered;
  } cases[] = {
      {"to Sysop", make_request_header("A", "Sysop", "secret", 1, 100, 5, 1, 100, 1), false},
      {"Area fix", make_request_header("A", "Area fix", "secret", 1, 100, 5, 1, 100, 1), false},
      {"not a matrix address", make_request_header("A", "Areafix", "secret", 1, 100, 5, 1, 100, 2), false},
      {"matrix entry 0 is not consulted", make_request_header("A", "Areafix", "secret", 1, 100, 5, 3, 333, 3),
       false},
      {"AREAFIXER", make_request_header("A", "AREAFIXER", "secret", 1, 100, 5, 1, 100, 1), true},
      {"second matrix entry, point not compared",
       with_dest_point(make_request_header("A", "areafix", "secret", 1, 100, 5, 2, 200, 2), 9), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install();
    put(1, request_bytes(c.header, "List\r"));
    std::string console = run();
    // The three outcomes move together: a request that is answered is announced, deleted and
    // replied to, and one that is not has none of these happen to it.
    EXPECT_EQ(console.find("Areafix Request From") != std::string::npos, c.answered);
    EXPECT_EQ(fs::exists("mail/1.MSG"), !c.answered);
    EXPECT_EQ(fs::exists("mail/2.msg"), c.answered);
  }
}

// An unknown sender is treated exactly like a wrong password, so the outcome does not reveal which
// systems exist. The subject is compared without trimming, hence "SECRET " with its trailing blank
// is refused.
TEST_F(AreafixRun, PasswordFailureDeletesTheRequestWithoutAnswerOrTrace) {
  struct Case {
    const char* name;
    StoredMessageHeader header;
  } cases[] = {
      {"wrong password", request_from_a("guess")},
      {"trailing blank", request_from_a("SECRET ")},
      {"unknown sender", make_request_header("X", "Areafix", "SECRET", 1, 100, 99, 1, 100, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install();
    Bytes before = read_bytes("systems.dat");
    // The body tries to change the password, so the unchanged systems.dat below shows that no
    // command was carried out before the password was checked.
    put(1, request_bytes(c.header, "Password stolen\rList\r"));
    std::string console = run();
    EXPECT_NE(console.find("          Password Failure\n"), std::string::npos);
    // Neither the stored password nor the one that was tried may show up on the console, where
    // other people could read it.
    EXPECT_EQ(console.find("SECRET"), std::string::npos);
    EXPECT_EQ(console.find("guess"), std::string::npos);
    EXPECT_FALSE(fs::exists("mail/1.MSG"));
    EXPECT_FALSE(fs::exists("mail/2.msg"));
    EXPECT_EQ(read_bytes("systems.dat"), before);
  }
  // A system without a stored password is accepted whatever the subject says.
  install();
  put(1,
      request_bytes(make_request_header("Carl", "Areafix", "anything", 2, 300, 7, 2, 200, 2), "add ECHO1\r"));
  EXPECT_NE(run().find("Add ECHO1"), std::string::npos);
  // The zone rule looks at the requester's own zone. ECHO1 is carried in zone 1 by A, but this
  // system is in zone 2, where nobody receives it, so the add is turned down.
  EXPECT_EQ(reply_body("mail/2.msg", "\001INTL 2:300/7 2:200/2\r\001PID: Larkmesh v5.0\r"),
            "No Zone 2 Defined For ECHO1, Ask Sysop About ADDING\r");
}

// Guards against state carried from one request to the next: the second reply must not begin with
// the first one's answer. The final comparison also shows that saving B's record kept the change
// just saved for A.
TEST_F(AreafixRun, TwoRequestsGetConsecutiveRepliesWithOnlyTheirOwnAnswers) {
  put(3, request_bytes(request_from_a(), "add ECHO2\r"));
  put(4, request_bytes(make_request_header("Bea", "Areafix", "", 1, 100, 6, 1, 100, 1), "password b\r"));
  run();
  EXPECT_EQ(reply_body("mail/5.msg"), "Added ECHO2\r");
  EXPECT_EQ(reply_body("mail/6.msg", "\001INTL 1:100/6 1:100/1\r\001PID: Larkmesh v5.0\r"),
            "\rAreafix Password Switched To \"b\"\r");
  SystemRecord a = system_a();
  set_area_flag(a, 2, true);
  SystemRecord b = system_b();
  set_text_keep_tail(b.areafix_password, "b");
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({a, b, system_c()}));
}

// The ignored remove line leaves no trace on the console or in the reply, so the sender is not
// told that removing is switched off.
TEST_F(AreafixRun, AllowRemoveZeroIgnoresRemoveLines) {
  allow_remove = 0;
  put(1, request_bytes(request_from_a(), "remove ECHO1\radd ECHO2\r"));
  EXPECT_EQ(
      run(),
      kBanner + "     mail\\1.MSG\n          Areafix Request From 1:100/5.0\n               Add ECHO2\n");
  EXPECT_EQ(reply_body("mail/2.msg"), "Added ECHO2\r");
}

TEST_F(AreafixRun, LeftoverScratchFileIsRemovedAndNeverSent) {
  // The leftover holds text that looks like a genuine answer. Were the scratch file appended to
  // instead of started afresh, these lines would turn up in A's reply.
  write_bytes("reply", Bytes{'\r', 'A', 'r', 'e', 'a', 'f', 'i', 'x', ' ', 'P', 'a', 's',
                             's',  'w', 'o', 'r', 'd', ' ', 'o', 't', 'h', 'e', 'r', '\r'});
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  run();
  EXPECT_EQ(reply_body("mail/2.msg"), "Added ECHO2\r");
  EXPECT_FALSE(fs::exists("reply"));

  // Also when no request of the run answers anything.
  install();
  write_bytes("reply", Bytes{'x', '\r'});
  run();
  EXPECT_FALSE(fs::exists("reply"));
}

TEST_F(AreafixRun, ReplyNeverReplacesAnEntryStoredUnderItsNumber) {
  // Directories do not count for the numbering, but a reply must not take one's name.
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  // The highest message is 1, so the reply would be number 2. That name is taken by the directory,
  // and the reply must move on to 3 rather than fail or be lost.
  fs::create_directory("mail/2.msg");
  run();
  EXPECT_TRUE(fs::is_directory("mail/2.msg"));
  EXPECT_EQ(reply_body("mail/3.msg"), "Added ECHO2\r");
}

// Puts one kind of broken entry under each number and valid requests after them. The run has to
// get past every one, leave alone what is not a readable request, and still carry out request 8.
TEST_F(AreafixRun, HostileDirectoryContentsLeaveTheRunWorkingAndRecordsWhole) {
  StoredMessageHeader no_nuls = request_from_a();
  no_nuls.fromUserName.fill('F');
  no_nuls.subject.fill('S');
  Bytes truncated = request_bytes(request_from_a(), "");
  // 100 bytes end inside the header, so no complete header can be decoded from this file and it
  // must be left where it is.
  truncated.resize(100);
  Bytes garbage(5000);
  // A fixed pattern keeps the test repeatable. As 37 is odd, every 256 bytes in a row contain each
  // byte value once, so NULs, carriage returns and control bytes all occur, starting 11, 48, 85.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
  std::string long_body(3 << 20, 'A');  // one enormous line: ends the request after 80 bytes
  std::string many_lines;
  // None of these 200000 lines is a command or gets an answer, and the add that follows them must
  // still be carried out.
  for (int i = 0; i < 200000; ++i) many_lines += "x\r";
  many_lines += "add ECHO2\r";

  put(1, truncated);
  put(2, {});
  fs::create_directory("mail/3.MSG");
  // Opening a FIFO for reading normally blocks until something opens it for writing, so a robot
  // that opened this entry like a file would hang here.
  ASSERT_EQ(mkfifo("mail/4.MSG", 0600), 0);
  put(5, garbage);
  put(6, request_bytes(no_nuls, "list\r"));  // its subject matches no password
  put(7, request_bytes(request_from_a(), long_body + "\radd ECHO2\r"));
  write_bytes("mail/README.MSG", {'x'});
  write_bytes("mail/99999999.MSG", {'x'});
  // 35 characters is the longest sender name that still leaves room for a NUL in the 36-byte
  // field.
  put(8, request_bytes(make_request_header(std::string(35, 'N').c_str(), "Areafix", "", 1, 100, 6, 1, 100, 1),
                       many_lines));

  std::string console = run();
  EXPECT_NE(console.find("     mail\\8.MSG\n"), std::string::npos);
  // Message 8 has to be the highest number. If 99999999.MSG counted, the console would go on from
  // 9 through every number up to it, and the reply could not become 9.
  EXPECT_EQ(console.find("mail\\9.MSG"), std::string::npos);
  EXPECT_TRUE(fs::exists("mail/1.MSG"));
  EXPECT_TRUE(fs::exists("mail/2.MSG"));
  EXPECT_TRUE(fs::is_directory("mail/3.MSG"));
  EXPECT_TRUE(fs::is_fifo("mail/4.MSG"));
  EXPECT_TRUE(fs::exists("mail/5.MSG"));
  EXPECT_FALSE(fs::exists("mail/6.MSG"));  // a request: password failure, deleted
  // Deleted as handled although it answered nothing: the overlong line ends the request before its
  // add is reached, which is also why A's record is expected unchanged below.
  EXPECT_FALSE(fs::exists("mail/7.MSG"));
  EXPECT_FALSE(fs::exists("mail/8.MSG"));
  // Requests 6 and 7 answered nothing, so the only reply is request 8's.
  EXPECT_EQ(reply_body("mail/9.msg", "\001INTL 1:100/6 1:100/1\r\001PID: Larkmesh v5.0\r"), "Added ECHO2\r");
  EXPECT_FALSE(fs::exists("mail/10.msg"));

  SystemRecord b = system_b();
  set_area_flag(b, 2, true);  // already set: B's record is rewritten unchanged
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({system_a(), b, system_c()}));
}

TEST_F(AreafixRun, SenderNameWithoutNulBecomesA35CharacterAddressee) {
  StoredMessageHeader request = make_request_header("", "Areafix", "", 1, 100, 6, 1, 100, 1);
  // Fills all 36 bytes, leaving no terminator. A reader that relied on one would run on into the
  // fields behind it.
  request.fromUserName.fill('F');
  put(1, request_bytes(request, "list\r"));
  run();
  Bytes bytes = read_bytes("mail/2.msg");
  ASSERT_GE(bytes.size(), kStoredMessageHeaderSize);
  // The addressee field occupies offsets 36 to 71 of the header. The name's 36th character gives
  // way to the NUL, so the reply's own field is terminated.
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 72), std::string(35, 'F') + '\0');
}

TEST_F(AreafixRun, TerminalGetsTheScreenClearedFirstAndOtherOutputStaysPlain) {
  put(1, request_bytes(request_from_a(), "list\r"));
  std::string plain = run(false);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  install();
  put(1, request_bytes(request_from_a(), "list\r"));
  std::string terminal = run(true);
  // The last escape byte must be the one that begins the cursor-home sequence, so no further
  // escape sequence follows the clearing of the screen.
  ASSERT_EQ(terminal.rfind('\x1b'), terminal.find("\x1b[H"));  // only the clearing sequence
  // The offset of 3 skips ESC, [ and H. What remains must equal the plain output byte for byte, so
  // a terminal gets the same text and nothing more.
  EXPECT_EQ(terminal.substr(terminal.find("\x1b[H") + 3), plain);
}

// Kept as std::string rather than as literals so that the tables can join them to literals with +.
const std::string kListHead = "---- Available Areas, * = Selected\r\r";
const std::string kListFoot = "\r----End Of Area List\r\r";

TEST_F(AreafixRequests, CommonRequestFormsAnswerWithTheSameTexts) {
  // The list forms differ in what they select: %QUERY and %LINKED show the starred areas,
  // %UNLINKED the others, and the two together make up %LIST. A bare word counts as an add when it
  // stands alone and names an area, so "ECHO2 please" does nothing. "Listing" is still read as
  // List, and a lone "Add" is not looked up as a tag.
  const RequestCase cases[] = {
      {"+TAG adds", "+ECHO2\r", "               Add ECHO2\n", "Added ECHO2\r",
       [](SystemRecord& a) { set_area_flag(a, 2, true); }},
      {"-TAG removes", "-ECHO1\r", "               Remove ECHO1\n", "Removed ECHO1\r",
       [](SystemRecord& a) { set_area_flag(a, 1, false); }},
      {"a bare tag adds, in any case", "echo2\r", "               Add echo2\n", "Added echo2\r",
       [](SystemRecord& a) { set_area_flag(a, 2, true); }},
      {"a bare tag follows the zone rule", "ECHO3\r", "               Add ECHO3\n",
       "No Zone 1 Defined For ECHO3, Ask Sysop About ADDING\r", [](SystemRecord&) {}},
      {"a bare tag above the access level", "HIGH\r",
       "               Add HIGH\n                   Access Denied.\n", "", [](SystemRecord&) {}},
      {"a word that is no tag, or two words", "Hello\rECHO2 please\r+\r", "", "", [](SystemRecord&) {}},
      {"%LIST", "%list\r", "               List Areas\n",
       kListHead + "* ECHO1\r  ECHO2\r* SECRETAREA\r  LAST\r" + kListFoot, [](SystemRecord&) {}},
      {"%QUERY and %LINKED", "%QUERY\r%Linked\r", "               List Areas\n               List Areas\n",
       kListHead + "* ECHO1\r* SECRETAREA\r" + kListFoot + kListHead + "* ECHO1\r* SECRETAREA\r" + kListFoot,
       [](SystemRecord&) {}},
      {"%UNLINKED", "%UNLINKED\r", "               List Areas\n", kListHead + "  ECHO2\r  LAST\r" + kListFoot,
       [](SystemRecord&) {}},
      {"%HELP", "%help\r", "", help_text(), [](SystemRecord&) {}},
      {"%PASSWORD and %PWD", "%PASSWORD one\r%pwd two\r", "",
       "\rAreafix Password Switched To \"one\"\r\rAreafix Password Switched To \"two\"\r",
       [](SystemRecord& a) { set_text_keep_tail(a.areafix_password, "two"); }},
      {"%COMPRESS", "%COMPRESS arj\r", "", "\rArchive Type Switched To \"arj\"\r",
       [](SystemRecord& a) { a.archive_code = 'J'; }},
      {"tear and origin lines are never commands", "---ECHO1\r--- ECHO1\r * Origin: ECHO2 (1:100/5)\r", "",
       "", [](SystemRecord&) {}},
      {"the robot's own keywords come first", "Listing\rAdd\r", "               List Areas\n",
       kListHead + "* ECHO1\r  ECHO2\r* SECRETAREA\r  LAST\r" + kListFoot, [](SystemRecord&) {}},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_request_of_a(c);
  }
  // -TAG is ignored like Remove when removing is switched off.
  install();
  allow_remove = 0;
  put(1, request_bytes(request_from_a(), "-ECHO1\r+ECHO2\r"));
  run();
  EXPECT_EQ(reply_body("mail/2.msg"), "Added ECHO2\r");
}

const std::string kNoRescan = "No Rescan: This Node Does Not Rescan Areas By Robot, Ask Sysop.\r";
// The number in these names is the count of leading blanks: an area's line is indented by 15, and
// the denial below it by 19.
const std::string kAdd15 = "               Add ";
const std::string kRemove15 = "               Remove ";
const std::string kDenied19 = "                   Access Denied.\n";

// A may add ECHO2 and LAST (carried in zone 1, access 0); it receives ECHO1
// and SECRETAREA (access 200, above its 10); ECHO3 is carried by no system.
TEST_F(AreafixRequests, DownlinkFormsTableGivesRepliesAndRecords) {
  // A tag written out and a pattern treat refusals differently. "-echo1 SECRETAREA" reports Access
  // Denied for the second tag, whereas "-*" silently passes over SECRETAREA and removes ECHO1
  // alone. One carriage return anywhere makes line feeds mere noise: "+ECHO2\n+LAST\r" becomes the
  // single unknown tag ECHO2+LAST, while the same text without it would be two lines.
  const RequestCase cases[] = {
      {"several tags, each word its own sign or the line's", "+ECHO2 ECHO3 -ECHO1\r",
       kAdd15 + "ECHO2\n" + kAdd15 + "ECHO3\n" + kRemove15 + "ECHO1\n",
       "Added ECHO2\rNo Zone 1 Defined For ECHO3, Ask Sysop About ADDING\rRemoved ECHO1\r",
       [](SystemRecord& a) {
         // ECHO3 has no sign and takes the line's plus, while -ECHO1 brings its own minus. The
         // refusal of ECHO3 in the middle does not stop the words after it.
         set_area_flag(a, 2, true);
         set_area_flag(a, 1, false);
       }},
      {"several removes, access as for one", "-echo1 SECRETAREA\r",
       kRemove15 + "echo1\n" + kRemove15 + "SECRETAREA\n" + kDenied19, "Removed echo1\r",
       [](SystemRecord& a) { set_area_flag(a, 1, false); }},
      {"+* adds what may be added and is not linked", "+*\r", kAdd15 + "*\n", "Added ECHO2\rAdded LAST\r",
       [](SystemRecord& a) {
         // Of all the areas, "+*" reaches two: ECHO2 and LAST, which is area 1000. ECHO1 and
         // SECRETAREA are linked already, ECHO3 is carried by no system and HIGH is denied, and
         // none of these four is mentioned in the reply.
         set_area_flag(a, 2, true);
         set_area_flag(a, 1000, true);
       }},
      {"? is one character, any case", "+echo?\r", kAdd15 + "echo?\n", "Added ECHO2\r",
       [](SystemRecord& a) { set_area_flag(a, 2, true); }},
      {"a pattern that matches nothing", "+NOSUCH*\r+E*3\r", kAdd15 + "NOSUCH*\n" + kAdd15 + "E*3\n",
       "Nothing To Add For NOSUCH*\rNothing To Add For E*3\r", [](SystemRecord&) {}},
      {"-* removes what is linked and within the access level", "-*\r", kRemove15 + "*\n", "Removed ECHO1\r",
       [](SystemRecord& a) { set_area_flag(a, 1, false); }},
      {"a remove pattern over unlinked areas", "-HIGH*\r", kRemove15 + "HIGH*\n",
       "Nothing To Remove For HIGH*\r", [](SystemRecord&) {}},
      {"rescan joined with a comma", "+ECHO2,R=50\r", kAdd15 + "ECHO2\n", "Added ECHO2\r" + kNoRescan,
       [](SystemRecord& a) { set_area_flag(a, 2, true); }},
      {"rescan as /R=n after a blank", "+ECHO2 /R=50\r", kAdd15 + "ECHO2\n", "Added ECHO2\r" + kNoRescan,
       [](SystemRecord& a) { set_area_flag(a, 2, true); }},
      {"rescan as R=n after a blank, lower case", "+ECHO2 r=50\r", kAdd15 + "ECHO2\n",
       "Added ECHO2\r" + kNoRescan, [](SystemRecord& a) { set_area_flag(a, 2, true); }},
      {"rescan said once per request", "+ECHO2/R\r+LAST,R=9\r", kAdd15 + "ECHO2\n" + kAdd15 + "LAST\n",
       "Added ECHO2\r" + kNoRescan + "Added LAST\r",
       [](SystemRecord& a) {
         // The second rescan request is dropped without a repeated notice, but the tag it is
         // attached to is still added.
         set_area_flag(a, 2, true);
         set_area_flag(a, 1000, true);
       }},
      {"the robot's own keyword keeps its reading", "ADD ECHO2,R=50\r", kAdd15 + "ECHO2,R=50\n" + kDenied19,
       "", [](SystemRecord&) {}},
      {"tabs are blanks in these forms", "\t+ECHO2\tLAST\r%pwd\tab\rECHO3\t\r",
       kAdd15 + "ECHO2\n" + kAdd15 + "LAST\n" + kAdd15 + "ECHO3\n",
       "Added ECHO2\rAdded LAST\r\rAreafix Password Switched To \"ab\"\r"
       "No Zone 1 Defined For ECHO3, Ask Sysop About ADDING\r",
       [](SystemRecord& a) {
         set_area_flag(a, 2, true);
         set_area_flag(a, 1000, true);
         set_text_keep_tail(a.areafix_password, "ab");
       }},
      {"but not in the robot's own keyword lines", "ADD\tECHO2\r\tADD ECHO2\r", "", "", [](SystemRecord&) {}},
      {"a text without carriage returns ends its lines with line feeds", "+ECHO2\n%PWD new\n",
       kAdd15 + "ECHO2\n", "Added ECHO2\r\rAreafix Password Switched To \"new\"\r",
       [](SystemRecord& a) {
         set_area_flag(a, 2, true);
         set_text_keep_tail(a.areafix_password, "new");
       }},
      {"a text with a carriage return drops its line feeds", "+ECHO2\n+LAST\r",
       kAdd15 + "ECHO2+LAST\n" + kDenied19, "", [](SystemRecord&) {}},
      {"%COMPRESS names Lharc and Pkzip by their other names",
       "%compress lzh\r%COMPRESS Lha\r%Compress ZIP\r", "",
       "\rArchive Type Switched To \"lzh\"\r\rArchive Type Switched To \"Lha\"\r"
       "\rArchive Type Switched To \"ZIP\"\r",
       [](SystemRecord& a) { a.archive_code = 'Z'; }},
      {"%COMPRESS ? lists the types; Archive keeps its reading", "%COMPRESS lha\r%COMPRESS ?\rArchive lha\r",
       "",
       "\rArchive Type Switched To \"lha\"\r\rArchive Types: Pkzip, Lharc, Arj, Sqz, Zoo, Arc. Yours: "
       "Lharc.\r"
       "\rUnknown Archive Type \"lha\"\r",
       [](SystemRecord& a) { a.archive_code = 'L'; }},
      {"%INFO shows the settings, never the password", "%Info\r", "",
       "---- Areafix Settings Of 1:100/5\r\rArchive Type:  Pkzip\rAccess Level:  10\rPaused:        No\r"
       "Linked Areas:  2\r  ECHO1\r  SECRETAREA\r\r----End Of Settings\r\r",
       [](SystemRecord&) {}},
      {"%PAUSE and %RESUME in one request change nothing", "%PAUSE\r%RESUME\r%RESUME\r", "",
       "\rYour Areas Are Paused: No Echomail Is Sent Until %RESUME.\r"
       "\rYour Areas Are Resumed: Echomail Is Sent Again.\r\rYour Areas Are Not Paused.\r",
       [](SystemRecord&) {}},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_request_of_a(c);
    // Pausing and resuming within one request cancel out, so no pause record may be left on disk;
    // the other cases have no reason to create the file either.
    EXPECT_FALSE(fs::exists("paused.dat"));
  }
}

// The lists asked for in the subject are made after the body's commands, so ECHO2 already carries
// its star in them. An unknown switch, or a trailing blank with no switch after it, makes the
// whole subject fail as a password.
TEST_F(AreafixRun, SubjectSwitchesAfterThePasswordAddListsOrHelpAtTheEnd) {
  struct Case {
    const char* subject;
    std::string reply;  // empty: refused
  } cases[] = {
      {"secret -L", "Added ECHO2\r" + kListHead + "* ECHO1\r* ECHO2\r* SECRETAREA\r  LAST\r" + kListFoot},
      {"SECRET -q -H",
       "Added ECHO2\r" + kListHead + "* ECHO1\r* ECHO2\r* SECRETAREA\r" + kListFoot + help_text()},
      {"secret -l", "Added ECHO2\r" + kListHead + "* ECHO1\r* ECHO2\r* SECRETAREA\r  LAST\r" + kListFoot},
      {"secret -X", ""},
      {"wrong -L", ""},
      {"secret ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    install();
    put(1, request_bytes(request_from_a(c.subject), "add ECHO2\r"));
    std::string console = run();
    // Refusal and an empty expected reply are the same thing in this table. The request is deleted
    // in both cases, as the last check of the loop shows.
    EXPECT_EQ(console.find("Password Failure") != std::string::npos, c.reply.empty());
    if (!c.reply.empty()) {
      EXPECT_EQ(reply_body("mail/2.msg"), c.reply);
    }
    EXPECT_FALSE(fs::exists("mail/1.MSG"));
  }
}

TEST_F(AreafixRun, KludgesGiveZonesAndPointsWhenTheHeaderWordsHoldDateStamps) {
  StoredMessageHeader request = request_from_a();
  // A tosser's date stamps where the zones and points would be.
  request.destZone = 0x2A31;
  // Read as a zone, 0x2B07 would be 11015, for which there is no system, so the request can
  // succeed only if the kludges take precedence over the header.
  request.origZone = 0x2B07;
  request.destPoint = 0x1111;
  request.origPoint = 0x0F0F;
  // INTL names the destination first and the origin second, so the sender is 1:100/5, and FMPT
  // gives it point 3. There is no TOPT line here.
  put(1, request_bytes(request, "\001INTL 1:100/1 1:100/5\r\001FMPT 3\radd ECHO2\r"));
  EXPECT_EQ(
      run(),
      kBanner + "     mail\\1.MSG\n          Areafix Request From 1:100/5.3\n               Add ECHO2\n");
  EXPECT_EQ(reply_body("mail/2.msg", "\001INTL 1:100/5 1:100/1\r\001TOPT 3\r\001PID: Larkmesh v5.0\r"),
            "Added ECHO2\r");
  Bytes bytes = read_bytes("mail/2.msg");
  ASSERT_GE(bytes.size(), kStoredMessageHeaderSize);
  StoredMessageHeader reply = decode_stored_message_header(
      std::span<const std::uint8_t, kStoredMessageHeaderSize>(bytes.data(), kStoredMessageHeaderSize));
  EXPECT_EQ(reply.destZone, 1);
  EXPECT_EQ(reply.destPoint, 3);
  EXPECT_EQ(reply.origZone, 1);
  // Since the request has no TOPT, its destination point counts as 0, and the stamp 0x1111 in the
  // header must not come back as the reply's own point. The reply's kludges accordingly have no
  // FMPT line.
  EXPECT_EQ(reply.origPoint, 0);

  // Also in a text whose lines end with line feeds only.
  install();
  put(1, request_bytes(request, "\001INTL 1:100/1 1:100/5\n\001FMPT 3\nadd ECHO2\n"));
  EXPECT_EQ(
      run(),
      kBanner + "     mail\\1.MSG\n          Areafix Request From 1:100/5.3\n               Add ECHO2\n");

  // Malformed kludges are not addresses: the header words stay.
  install();
  // The first address has no node and the second is no address, and 99999999 does not fit a 16-bit
  // point. The sender therefore stays 1:100/5.0 as the header says.
  put(1, request_bytes(request_from_a(), "\001INTL 1:100 x\r\001FMPT 99999999\radd ECHO2\r"));
  EXPECT_NE(run().find("Areafix Request From 1:100/5.0\n"), std::string::npos);
}

// A request that is cut short still counts as done: its earlier changes are saved, the reply ends
// with a notice and the exit status is the normal one.
TEST_F(AreafixRun, RepliesStopPastTheLimitAndKeepTheChangesMadeSoFar) {
  std::string text = "add ECHO2\r";
  for (int i = 0; i < 10000; ++i) text += "Help\r";
  text += "remove ECHO1\r";
  put(1, request_bytes(request_from_a(), text));
  run();
  EXPECT_EQ(status, kAreafixExitDone);
  std::string body = reply_body("mail/2.msg");
  const std::string notice = "\rReply Limit Reached, The Rest Of Your Request Was Not Carried Out.\r";
  EXPECT_GT(body.size(), kReplyLimit);
  // The limit may be passed by the answer that crosses it, but not by a second one. The upper
  // bound is therefore the limit plus one help text plus the notice.
  EXPECT_LE(body.size(), kReplyLimit + help_text().size() + notice.size());
  EXPECT_EQ(body.substr(body.size() - notice.size()), notice);
  EXPECT_EQ(body.find("Removed"), std::string::npos);
  SystemRecord expected = system_a();
  set_area_flag(expected, 2, true);  // the Add before the limit counts; the Remove after it is not made
  EXPECT_EQ(read_bytes("systems.dat"), systems_file(expected));
}

TEST_F(AreafixRun, TheCommandsConsoleLinesAndLogOfOneRequestAreBoundedAndTheReplySaysSo) {
  // Lines that answer nothing still cost a look-up each: the first
  // kCommandLimit are carried out, the rest not.
  std::string text;
  // Makes one line fewer than the limit, so "+ECHO2" is the last command carried out, and "+LAST"
  // and "%LIST" fall beyond it. With a limit of 3, for instance, there would be two of these
  // lines.
  for (std::size_t i = 0; i + 1 < kCommandLimit; ++i) text += "+NOSUCH\r";
  text += "+ECHO2\r+LAST\r%LIST\r";
  put(1, request_bytes(request_from_a(), text));
  std::string console = run();
  EXPECT_EQ(status, kAreafixExitDone);
  EXPECT_EQ(reply_body("mail/2.msg"),
            "Added ECHO2\r\rCommand Limit Reached, The Rest Of Your Request Was Not Carried Out.\r");
  SystemRecord expected = system_a();
  set_area_flag(expected, 2, true);
  EXPECT_EQ(read_bytes("systems.dat"), systems_file(expected));
  // Console: the banner, two lines for the message, the bound, one line saying so.
  EXPECT_EQ(static_cast<std::size_t>(std::count(console.begin(), console.end(), '\n')),
            2 + 2 + kConsoleLineLimit + 1);
  EXPECT_NE(console.find("               (Further Lines Of This Request Not Shown)\n"), std::string::npos);
  const std::string log = read_text("areafix.log");
  // Nearly every command was denied, and an entry for each would make the log grow with the
  // request. The bound leaves room for about two lines of full length.
  EXPECT_LT(log.size(), 2 * kAreafixLogLineLimit);
  EXPECT_NE(log.find("add NOSUCH: denied; add NOSUCH: denied"), std::string::npos);
}

TEST_F(AreafixRun, ADanglingLinkAtTheNextNumberIsSteppedOverAndEveryReplyWritten) {
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  put(2, request_bytes(request_from_b(), "list\r"));
  // A check that follows links reports nothing at 3.msg, and writing through the link would create
  // mail/gone instead of a reply. The name has to count as taken because the link itself exists.
  fs::create_symlink("gone", "mail/3.msg");
  // This link points to itself and cannot be resolved at all. It also differs in case from the
  // reply's 4.msg, and the number is passed over all the same.
  fs::create_symlink("4.MSG", "mail/4.MSG");  // a loop
  run();
  EXPECT_EQ(status, kAreafixExitDone);
  EXPECT_TRUE(fs::is_symlink("mail/3.msg"));
  EXPECT_TRUE(fs::is_symlink("mail/4.MSG"));
  EXPECT_EQ(reply_body("mail/5.msg"), "Added ECHO2\r");
  EXPECT_EQ(reply_body("mail/6.msg", kKludgesToB).substr(0, kListHead.size()), kListHead);
  // The full listing shows that both requests are gone and that no file appeared under the
  // dangling link's target name.
  EXPECT_EQ(file_names("mail"), (std::vector<std::string>{"3.msg", "4.MSG", "5.msg", "6.msg"}));
}

}  // namespace
