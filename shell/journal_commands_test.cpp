#include "shell/journal_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/journal.h"
#include "data/record_changes.h"
#include "data/record_door.h"
#include "shell/arguments.h"
#include "tests/support/areafix_run_fixture.h"

namespace {

// What a command wrote to its two streams, and its status.
struct Said {
  int status = -1;
  std::string out;
  std::string err;
};

template <typename Command>
Said said_by(Command command) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Said said;
  said.status = command(out, err);
  said.out = stream_text(out);
  said.err = stream_text(err);
  std::fclose(out);
  std::fclose(err);
  return said;
}

Said history() {
  return said_by([](std::FILE* out, std::FILE* err) { return run_history(out, err); });
}
Said undo(const std::string& id) {
  return said_by([&id](std::FILE* out, std::FILE* err) { return run_undo(id, out, err); });
}

constexpr int kRequests = 60;

// A robot run that links sixty systems to ECHO2, one request each, after a
// screen's change of its own.
class JournalCommands : public AreafixRun {
 protected:
  void SetUp() override {
    AreafixRun::SetUp();
    door_reset();
    std::vector<SystemRecord> systems = {system_a(), system_b(), system_c()};
    for (int i = 0; i < kRequests; ++i)
      systems.push_back(make_system(1, 100, static_cast<std::uint16_t>(10 + i), "", 10, {1}));
    write_systems(systems);
    for (int i = 0; i < kRequests; ++i) {
      put(i + 1, request_bytes(make_request_header("Sysop", "Areafix", "", 1, 100,
                                                   static_cast<std::uint16_t>(10 + i), 1, 100, 1),
                               "add ECHO2\r"));
    }
    before_run = read_bytes("systems.dat");
  }
  void TearDown() override {
    door_reset();
    AreafixRun::TearDown();
  }

  // The robot's run: its number in the journal.
  std::uint64_t robot_run() {
    run();
    EXPECT_EQ(status, kAreafixExitDone) << diagnostics;
    return door_run();
  }

  Bytes before_run;
};

TEST_F(JournalCommands, ARobotRunOfSixtyChangesIsListedAndTakenBackToTheByte) {
  const std::uint64_t run_number = robot_run();
  ASSERT_NE(read_bytes("systems.dat"), before_run);
  FileError failure;
  const std::vector<JournalEntry> entries = journal_read(&failure);
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kRequests));
  EXPECT_EQ(entries.front().detail, "1");  // the request's number
  EXPECT_EQ(entries.back().detail, std::to_string(kRequests));

  const Said listed = history();
  EXPECT_EQ(listed.status, kLmxExitDone);
  EXPECT_EQ(listed.out.find("Run " + std::to_string(run_number) + ", robot, "), 0u) << listed.out;
  EXPECT_NE(listed.out.find(", 60 changes\n"), std::string::npos);
  EXPECT_NE(listed.out.find("  60  1995-06-15 12:34:56  robot, request 60  systems.dat record 62: system "
                            "1:100/69: area 2 linked\n"),
            std::string::npos)
      << listed.out;
  // Newest first.
  EXPECT_LT(listed.out.find("robot, request 60 "), listed.out.find("robot, request 59 "));

  const Said taken_back = undo("R" + std::to_string(run_number));
  EXPECT_EQ(taken_back.status, kLmxExitDone) << taken_back.err;
  EXPECT_EQ(taken_back.out,
            "run " + std::to_string(run_number) + ": 60 changes taken back, journalled as change 61\n");
  EXPECT_EQ(read_bytes("systems.dat"), before_run);

  // The undo is journalled in its turn, and can itself be taken back.
  const Said redone = undo("61");
  EXPECT_EQ(redone.status, kLmxExitDone) << redone.err;
  door_reset();
  SystemRecord linked;
  ASSERT_TRUE(find_system_record(1, 100, 40, &linked));
  EXPECT_TRUE(receives_area(linked, 2));
}

// A record the run changed was changed again afterwards by the control
// screen: taking the run back would undo that, so the undo refuses, names
// the record and the later change, and writes nothing.
TEST_F(JournalCommands, ALaterChangeOfTheSameRecordMakesTheUndoRefuseAndNameIt) {
  const std::uint64_t run_number = robot_run();
  door_new_run();
  door_set_actor("screen", "System Edit");
  SystemRecord before;
  ASSERT_TRUE(find_system_record(1, 100, 25, &before));
  SystemRecord edited = before;
  edited.access_level = 99;
  ASSERT_TRUE(save_system_edit(before, edited).door.written());
  const Bytes after_edit = read_bytes("systems.dat");

  const Said refused = undo("R" + std::to_string(run_number));
  EXPECT_EQ(refused.status, kLmxExitNotStarted);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(
      refused.err,
      "lmx: change 16 cannot be taken back: systems.dat record 18: system 1:100/25 was changed since by "
      "change 61 (screen, System Edit)\n");
  EXPECT_EQ(read_bytes("systems.dat"), after_edit);

  // One change of the run whose record nothing touched since goes back alone.
  const Said one = undo("3");
  EXPECT_EQ(one.status, kLmxExitDone) << one.err;
  SystemRecord third;
  ASSERT_TRUE(find_system_record(1, 100, 12, &third));
  EXPECT_FALSE(receives_area(third, 2));
}

// Records added and removed after a change move it: the undo finds it where
// it lies now.
TEST_F(JournalCommands, AChangeIsTakenBackWhereItsRecordLiesNow) {
  robot_run();
  const Bytes after_run = read_bytes("systems.dat");
  door_new_run();
  door_set_actor("screen", "System RMOV");
  ASSERT_TRUE(remove_system_records(1, 100, 5).written());  // record 0, before every changed one
  door_set_actor("screen", "System Add");
  bool linked = false;
  ASSERT_TRUE(add_system_record(make_system(3, 3, 3, "", 0, {}), 7, &linked).written());

  const Said one = undo("30");  // request 30: system 1:100/39
  EXPECT_EQ(one.status, kLmxExitDone) << one.err;
  SystemRecord system;
  ASSERT_TRUE(find_system_record(1, 100, 39, &system));
  EXPECT_FALSE(receives_area(system, 2));
  // Taking back the screen's run too gives back the robot's result exactly,
  // but for that one change.
  const Said screen = undo("R61");
  EXPECT_EQ(screen.status, kLmxExitDone) << screen.err;
  ASSERT_TRUE(find_system_record(1, 100, 39, &system));
  EXPECT_FALSE(receives_area(system, 2));
  ASSERT_TRUE(find_system_record(1, 100, 5, &system));
  EXPECT_FALSE(find_system_record(3, 3, 3, &system));
  EXPECT_EQ(read_bytes("systems.dat").size(), after_run.size());
}

TEST_F(JournalCommands, IdsThatNameNothingAreRefused) {
  robot_run();
  struct Case {
    const char* id;
    int status;
    const char* err;
  } cases[] = {
      {"999", kLmxExitNotStarted, "lmx: no change 999 in the journal\n"},
      {"R999", kLmxExitNotStarted, "lmx: no run 999 in the journal\n"},
      {"0", kLmxExitUsage, nullptr},
      {"x12", kLmxExitUsage, nullptr},
      {"", kLmxExitUsage, nullptr},
  };
  const Bytes now = read_bytes("systems.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Said said = undo(c.id);
    EXPECT_EQ(said.status, c.status);
    if (c.err != nullptr) {
      EXPECT_EQ(said.err, c.err);
    } else {
      EXPECT_NE(said.err.find("not a change (N) or a run (RN)"), std::string::npos);
    }
  }
  EXPECT_EQ(read_bytes("systems.dat"), now);
}

}  // namespace
