// %PAUSE and %RESUME: the area flags move between systems.dat and the pause
// file, and back exactly; the pause file is written whole, keeping what it is.
#include "robot/areafix_pause.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "data/file_services.h"
#include "data/history.h"
#include "data/journal.h"
#include "data/safe_rewrite.h"
#include "data/undo.h"
#include "tests/support/areafix_run_fixture.h"

namespace {

// A with an area flag that is not 1: a round trip must keep the byte.
SystemRecord odd_system_a() {
  SystemRecord a = system_a();
  a.area_flags[1] = 7;
  return a;
}

// The expected bytes of a pause file in which this system alone is paused: one record of its
// address and flags. Files with more systems are built by joining such results.
Bytes pause_file_of(const SystemRecord& system) {
  PauseRecord record{SystemAddress{system.zone, system.net, system.node}, system.area_flags};
  Bytes bytes(kPauseRecordSize);
  encode_pause_record(record, std::span<std::uint8_t, kPauseRecordSize>(bytes.data(), kPauseRecordSize));
  return bytes;
}

// Stands in a reply both as the answer to %PAUSE and above the lists of a paused system.
const std::string kPausedLine = "Your Areas Are Paused: No Echomail Is Sent Until %RESUME.\r";

class AreafixPause : public AreafixRun {
 protected:
  void SetUp() override {
    AreafixRun::SetUp();
    write_systems({odd_system_a(), system_b(), system_c()});
  }
  void TearDown() override {
    // The hook is not part of the fixture and would outlast a test that an ASSERT ends early,
    // failing writes of later tests.
    file_services_set_write_hook(nullptr);
    AreafixRun::TearDown();
  }
  // One request of A in a run of its own; the reply's body.
  std::string request_of_a(const std::string& text) {
    put(1, request_bytes(request_from_a(), text));
    run();
    // An EXPECT, since an ASSERT needs a function that returns void.
    EXPECT_EQ(status, kAreafixExitDone) << diagnostics;
    std::string body = reply_body("mail/2.msg");
    // Frees the number 2, so that the next request's reply is found under the same name.
    fs::remove("mail/2.msg");
    return body;
  }
};

TEST_F(AreafixPause, PauseThenResumeGivesBackTheRecordByteForByte) {
  const Bytes systems = read_bytes("systems.dat");
  // Three commands in one request: the paused line comes twice, once as the answer to %pause and
  // once above the list. The list and %INFO still show two linked areas, so they are read from the
  // kept flags and not from the cleared record.
  EXPECT_EQ(request_of_a("%pause\r%LIST\r%INFO\r"),
            "\r" + kPausedLine + kPausedLine + "\r---- Available Areas, * = Selected\r\r* ECHO1\r  ECHO2\r" +
                "* SECRETAREA\r  LAST\r\r----End Of Area List\r\r" +
                "---- Areafix Settings Of 1:100/5\r\rArchive Type:  Pkzip\rAccess Level:  10\r"
                "Paused:        Yes\rLinked Areas:  2\r  ECHO1\r  SECRETAREA\r\r----End Of Settings\r\r");
  // While paused the record holds no flag, so the tosser sends nothing.
  SystemRecord paused = odd_system_a();
  paused.area_flags.fill(0);
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({paused, system_b(), system_c()}));
  EXPECT_EQ(read_bytes("paused.dat"), pause_file_of(odd_system_a()));

  // At this second %PAUSE the record's flags are all zero. The comparison of systems.dat after the
  // resume shows that these zeros did not replace the kept flags.
  EXPECT_EQ(request_of_a("%PAUSE\r"), "\rYour Areas Are Paused Already.\r");
  EXPECT_EQ(request_of_a("%Resume\r"), "\rYour Areas Are Resumed: Echomail Is Sent Again.\r");
  EXPECT_EQ(read_bytes("systems.dat"), systems);
  // A's record was the only one, so its removal leaves no bytes.
  EXPECT_EQ(read_bytes("paused.dat"), Bytes{});
  EXPECT_EQ(request_of_a("%RESUME\r"), "\rYour Areas Are Not Paused.\r");
}

TEST_F(AreafixPause, ChangesWhilePausedGoToTheKeptFlagsAndComeBackWithTheResume) {
  request_of_a("%PAUSE\r");
  const Bytes paused_systems = read_bytes("systems.dat");
  EXPECT_EQ(request_of_a("+ECHO2\r-ECHO1\r%QUERY\r"),
            "Added ECHO2\rRemoved ECHO1\r" + kPausedLine +
                "\r---- Available Areas, * = Selected\r\r* ECHO2\r* SECRETAREA\r\r----End Of Area List\r\r");
  // Only the kept flags may change here: a flag set in systems.dat would start the sending again
  // before the resume.
  EXPECT_EQ(read_bytes("systems.dat"), paused_systems);
  SystemRecord expected = odd_system_a();
  set_area_flag(expected, 2, true);
  set_area_flag(expected, 1, false);
  EXPECT_EQ(read_bytes("paused.dat"), pause_file_of(expected));
  FileError failure;
  // The youngest journal line belongs to the request just run; both area changes stand in this one
  // line, in the order the request gave them.
  const JournalEntry last = journal_read(&failure).back();
  EXPECT_EQ(record_words(last) + ": " + change_words(last),
            "paused.dat record 0: paused system 1:100/5: kept area 2 linked, kept area 1 unlinked");

  // Another system's pause and resume leave A's kept flags alone.
  put(1, request_bytes(request_from_b(), "%PAUSE\r"));
  run();
  fs::remove("mail/2.msg");
  // B's record follows A's, so the file is now two records long and A's, with ECHO2 added and
  // ECHO1 removed, is unchanged at the start.
  EXPECT_EQ(read_bytes("paused.dat"), [&] {
    Bytes both = pause_file_of(expected);
    Bytes b = pause_file_of(system_b());
    both.insert(both.end(), b.begin(), b.end());
    return both;
  }());

  // Takes the first of two records out of the file: B's must stay whole and move to the start. A
  // comes back with the links as changed during the pause, not as they were before it.
  request_of_a("%RESUME\r");
  SystemRecord b_paused = system_b();
  b_paused.area_flags.fill(0);
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({expected, b_paused, system_c()}));
  EXPECT_EQ(read_bytes("paused.dat"), pause_file_of(system_b()));
}

TEST_F(AreafixPause, ALinkMadeInTheRecordWhilePausedJoinsTheKeptFlags) {
  request_of_a("%PAUSE\r");
  // The operator links A to LAST while it is paused (or a pause was cut
  // short before the record was cleared): the record holds a flag again.
  SystemRecord linked = odd_system_a();
  // The record as a pause leaves it, with the flag of area 1000 (LAST) as the only one set.
  linked.area_flags.fill(0);
  set_area_flag(linked, 1000, true);
  write_systems({linked, system_b(), system_c()});
  // The request only asks for a list, yet the robot moves the stray flag: the kept flags gain LAST
  // beside ECHO1 and SECRETAREA, and the record is cleared again. Without the move LAST would be
  // sent to a paused system.
  EXPECT_EQ(request_of_a("%QUERY\r"), kPausedLine +
                                          "\r---- Available Areas, * = Selected\r\r* ECHO1\r* SECRETAREA\r"
                                          "* LAST\r\r----End Of Area List\r\r");
  SystemRecord kept = odd_system_a();
  set_area_flag(kept, 1000, true);
  SystemRecord cleared = odd_system_a();
  cleared.area_flags.fill(0);
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({cleared, system_b(), system_c()}));
  EXPECT_EQ(read_bytes("paused.dat"), pause_file_of(kept));
  request_of_a("%RESUME\r");
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({kept, system_b(), system_c()}));
}

TEST_F(AreafixPause, ThePauseFileKeepsItsOwnerGroupModeAndLink) {
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* file;  // the file that holds the records
  } cases[] = {
      {"a file of another owner with its own mode",
       [] {
         write_bytes("paused.dat", {});
         // A mode that a newly created file would not get under the common umask 022, so a
         // replacement that does not copy the mode shows up.
         ASSERT_EQ(chmod("paused.dat", 0640), 0);
         // Only root may give a file to another owner; for other users the case still checks the
         // mode and that the ids stay the same.
         if (geteuid() == 0) {
           ASSERT_EQ(chown("paused.dat", 65534, 65534), 0);
         }
       },
       "paused.dat"},
      {"a link to a file in another folder",
       [] {
         fs::create_directory("store");
         write_bytes("store/pause.bin", {});
         ASSERT_EQ(chmod("store/pause.bin", 0640), 0);
         fs::create_symlink("store/pause.bin", "paused.dat");
       },
       "store/pause.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("store");
    // Removes the link itself, not the file it names; the link case could not create its link
    // while the name is taken.
    fs::remove("paused.dat");
    c.make();
    struct stat before {};
    // Looks at the file that holds the records, not at the link, so the comparisons below are
    // about the file that was really rewritten.
    ASSERT_EQ(stat(c.file, &before), 0);
    request_of_a("%PAUSE\r");
    struct stat after {};
    ASSERT_EQ(stat(c.file, &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(read_bytes(c.file), pause_file_of(odd_system_a()));
    // A rename onto the name paused.dat would replace the link by a plain file and leave the
    // records in store as they were. The folder listing also shows that no scratch file stays
    // beside the real file.
    if (std::string(c.file) != "paused.dat") {
      EXPECT_TRUE(fs::is_symlink("paused.dat"));
      EXPECT_EQ(file_names("store"), std::vector<std::string>{"pause.bin"});
    }
    for (const std::string& name : file_names("."))
      EXPECT_FALSE(is_rewrite_scratch_name(name)) << name;  // no scratch file stays
    request_of_a("%RESUME\r");
    // Gives the next case the same records, whatever the resume left behind.
    write_systems({odd_system_a(), system_b(), system_c()});
  }
}

TEST_F(AreafixPause, APauseFileThatCannotBeWrittenKeepsTheRequestAndTakesBackWhatWasWritten) {
  struct Case {
    const char* name;
    int failing_write;  // 0 the reply, 1 the pause file, 2 the record, 3 their journal lines
  } cases[] = {{"the pause file's write fails", 1}, {"the record's write fails after the pause file's", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install();
    write_systems({odd_system_a(), system_b(), system_c()});
    fs::remove("paused.dat");
    const Bytes systems = read_bytes("systems.dat");
    put(1, request_bytes(request_from_a(), "%PAUSE\r"));
    const int failing = c.failing_write;
    // The hook is called with the number of each write and returns the error to report, or 0 to
    // let it pass. Just one write fails, so later ones, such as those that put the old content
    // back, succeed.
    file_services_set_write_hook([failing](int write) { return write == failing ? EIO : 0; });
    std::string console = run();
    file_services_set_write_hook(nullptr);
    EXPECT_EQ(status, kAreafixExitKept);
    EXPECT_NE(console.find("          Request Kept, "), std::string::npos) << console;
    EXPECT_EQ(read_bytes("systems.dat"), systems);
    // The reply, write 0, had gone through before the failure; with 1.MSG alone in the folder it
    // has been taken back too.
    EXPECT_EQ(file_names("mail"), std::vector<std::string>{"1.MSG"});
    PauseRecord record;
    std::string failure;
    // False can mean not paused or not readable; the empty failure text below tells that it is the
    // first. In the second case the pause record had been written already, so this shows its
    // removal.
    EXPECT_FALSE(pause_find(SystemAddress{1, 100, 5}, &record, &failure));
    EXPECT_EQ(failure, "");
    for (const std::string& name : file_names(".")) EXPECT_FALSE(is_rewrite_scratch_name(name)) << name;

    // The kept request is carried out by the next run, with no hook set, and nothing left from the
    // failed run gets in its way.
    run();
    EXPECT_EQ(status, kAreafixExitDone) << diagnostics;
    EXPECT_EQ(read_bytes("paused.dat"), pause_file_of(odd_system_a()));
  }
}

// A pause or a resume is one change of both files: the journal holds it as
// one transaction (the file that gains the flags first), and taking back
// either of its lines takes back both files.
TEST_F(AreafixPause, APauseOrAResumeIsOneChangeAndAnUndoOfEitherLineTakesBackBoth) {
  // The cases build on each other: %RESUME needs the pause that the case before it made.
  struct Case {
    const char* command;
    const char* first_file;
    const char* second_file;
    const char* pause_line_words;  // the pause file's line, as lmx --history says it
  } cases[] = {
      {"%PAUSE\r", "paused.dat", "systems.dat", "paused.dat record 0: paused system 1:100/5: file created"},
      {"%RESUME\r", "systems.dat", "paused.dat", "paused.dat record 0: paused system 1:100/5: removed"}};
  const fs::path saved = directory() / "saved";
  fs::create_directory(saved);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // The files before the request, and after it.
    auto keep = [&](const char* suffix) {
      for (const char* name : {"systems.dat", "paused.dat", "lmx.journal"}) {
        // copy_file fails when the target exists, and the second case uses the same names again. A
        // file that is missing now must also leave no older copy, as its absence is part of the
        // saved state.
        fs::remove(saved / (std::string(name) + suffix));
        if (fs::exists(name)) fs::copy_file(name, saved / (std::string(name) + suffix));
      }
    };
    auto restore = [&](const char* suffix) {
      for (const char* name : {"systems.dat", "paused.dat", "lmx.journal"}) {
        fs::remove(name);
        if (fs::exists(saved / (std::string(name) + suffix)))
          fs::copy_file(saved / (std::string(name) + suffix), name);
      }
    };
    keep(".before");
    FileError failure;
    // The journal grows from case to case: for %RESUME this count includes the two lines of the
    // %PAUSE, which are cut off below.
    const std::size_t lines_before = journal_read(&failure).size();
    request_of_a(c.command);
    keep(".after");
    std::vector<JournalEntry> journal = journal_read(&failure);
    ASSERT_FALSE(failure);
    ASSERT_EQ(journal.size(), lines_before + 2);
    journal.erase(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(lines_before));
    EXPECT_EQ(journal[0].file, c.first_file);
    EXPECT_EQ(journal[1].file, c.second_file);
    // The pause file's line is the first for %PAUSE and the second for %RESUME, because the file
    // that gains the flags is written first.
    const JournalEntry& pause_line = journal[journal[0].file == "paused.dat" ? 0 : 1];
    EXPECT_EQ(record_words(pause_line) + ": " + change_words(pause_line), c.pause_line_words);
    // Parts are counted from 1, so the two lines carry 1 of 2 and 2 of 2.
    for (std::size_t part = 0; part < 2; ++part) {
      EXPECT_EQ(journal[part].part, static_cast<int>(part) + 1);
      EXPECT_EQ(journal[part].parts, 2);
      EXPECT_EQ(journal[part].program, "robot");
    }
    for (const JournalEntry& line : journal) {
      SCOPED_TRACE("undo of the " + line.file + " line");
      // Each undo starts from the state right after the request, journal included; otherwise the
      // second round would meet a change that the first has taken back already.
      restore(".after");
      const UndoResult undone = undo_changes(UndoTarget{false, line.change});
      EXPECT_TRUE(undone.done) << undone.message;
      for (const char* name : {"systems.dat", "paused.dat"}) {
        const fs::path before = saved / (std::string(name) + ".before");
        // Before %PAUSE there was no pause file, so its undo must remove the file and not just
        // empty it; the undo of %RESUME must bring the record back.
        EXPECT_EQ(fs::exists(name), fs::exists(before)) << name;
        if (fs::exists(before)) EXPECT_EQ(read_bytes(name), read_bytes(before)) << name;
      }
    }
    // The last undo left the files as they were before the command; the next case needs them as
    // they were after it.
    restore(".after");
  }
}

}  // namespace
