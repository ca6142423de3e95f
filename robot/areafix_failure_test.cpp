// The robot where things go wrong: full disks, unreadable and unwritable
// files, a rewrite of systems.dat during a run, a second run holding the
// lock. Every request must end answered whole or kept untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/shown_path.h"
#include "data/file_services.h"
#include "tests/support/areafix_run_fixture.h"
#include "tests/support/unprivileged.h"

namespace {

// Every file below the current directory with its contents.
std::map<std::string, std::string> snapshot() {
  // Folders, and links that lead nowhere, get a fixed text instead of contents, so comparing two
  // snapshots shows anything created, deleted or changed, including entries that cannot be read as
  // files.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    files[entry.path().string()] = entry.is_regular_file() ? read_text(entry.path()) : "<not a file>";
  }
  return files;
}

// Makes a file or folder refuse writes for the rest of the test: read-only
// permissions for a user, the immutable attribute for root (whom permissions
// do not stop). False when neither is possible here.
class Unwritable {
 public:
  // The path must exist already, since both ways change an existing entry. A test has to ask
  // made() before it relies on the refusal.
  explicit Unwritable(const std::string& path) : path_(path) {
    if (geteuid() != 0) {
      // A folder keeps its read and enter bits (0555), so it can still be listed while nothing can
      // be created or deleted in it.
      made_ = chmod(path.c_str(), fs::is_directory(path) ? 0555 : 0444) == 0;
      return;
    }
    // Read-only opening is enough for the attribute calls and works for folders as well.
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return;
    int flags = 0;
    // The present flags are read first so that setting the immutable one keeps the others.
    if (ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      made_ = immutable_ = ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(descriptor);
  }
  // Undoes the change at the end of the scope. An entry left immutable could not be removed
  // afterwards, not even by root, so the object must end before the folder is cleaned up or the
  // file is written again.
  ~Unwritable() {
    if (!made_) return;
    if (!immutable_) {
      // Sets ordinary permissions, not the ones the entry had before.
      chmod(path_.c_str(), fs::is_directory(path_) ? 0755 : 0644);
      return;
    }
    int descriptor = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (descriptor >= 0 && ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(descriptor, FS_IOC_SETFLAGS, &flags);
    }
    if (descriptor >= 0) close(descriptor);
  }
  bool made() const { return made_; }

 private:
  std::string path_;
  // Set only when the change took effect; otherwise the destructor has nothing to undo.
  bool made_ = false;
  // Tells the destructor which of the two ways was used.
  bool immutable_ = false;
};

// Adds fault injection to the run fixture. A hook receives the zero-based number of the write,
// flush, read or close and returns 0 to let it go on or an error number to make it fail.
class AreafixFailure : public AreafixRun {
 protected:
  void TearDown() override {
    // The hooks outlive a test that ends early at a failed ASSERT or a skip, so all four are
    // cleared here, before the base class cleans up.
    file_services_set_write_hook(nullptr);
    file_services_set_flush_hook(nullptr);
    file_services_set_read_hook(nullptr);
    file_services_set_close_hook(nullptr);
    AreafixRun::TearDown();
  }
  // After a run that kept request 1: nothing changed anywhere, and a run
  // without the fault answers it.
  void expect_kept_then_answered(const Bytes& request, const Bytes& systems) {
    EXPECT_EQ(status, kAreafixExitKept);
    // The exact list also shows that no reply and no scratch file was left beside the request.
    EXPECT_EQ(file_names("mail"), std::vector<std::string>{"1.MSG"});
    EXPECT_EQ(read_bytes("mail/1.MSG"), request);
    EXPECT_EQ(read_bytes("systems.dat"), systems);
    // The "!" line must carry the requester's address and the message file; the reason after
    // "kept: " differs from fault to fault and is checked by the callers.
    EXPECT_NE(read_text("areafix.log").find("! 15 Jun 95  12:34:56  1:100/5.0 1.MSG: kept: "),
              std::string::npos)
        << read_text("areafix.log");
  }
  void expect_answered_now() {
    // Clears only the write hook; a caller that used another kind of fault has to undo it first.
    file_services_set_write_hook(nullptr);
    run();
    EXPECT_EQ(status, kAreafixExitDone) << diagnostics;
    // The reply is 2.msg because the request still holds number 1 when the reply is numbered; the
    // request is deleted afterwards.
    EXPECT_EQ(file_names("mail"), std::vector<std::string>{"2.msg"});
    EXPECT_EQ(reply_body("mail/2.msg"), "Added ECHO2\r");
  }
};

// Each fault hits a different step: write 0 is the reply, write 1 the record, and the third stops
// the look-up of the area before anything is written. The outcome must be the same for all three.
TEST_F(AreafixFailure, AFailingStepKeepsTheRequestWithoutAnyTrace) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    const char* said;  // part of the console line
  } cases[] = {
      {"netmail folder full: the reply cannot be written",
       [] { file_services_set_write_hook([](int write) { return write == 0 ? ENOSPC : 0; }); }, "mail/.lmx-"},
      {"the record cannot be written",
       [] { file_services_set_write_hook([](int write) { return write == 1 ? EIO : 0; }); }, "systems.dat: "},
      {"area.dat cannot be read",
       [] {
         // A folder in place of the file makes reading fail for root as well, which permissions
         // would not do.
         fs::rename("area.dat", "area.away");
         fs::create_directory("area.dat");
       },
       "area.dat: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install();
    // remove_all also clears a folder of that name, which a failed round could have left in the
    // way of the new file.
    fs::remove_all("area.dat");
    write_areas(standard_areas());
    put(1, request_bytes(request_from_a(), "add ECHO2\r"));
    // Taken after put and before the fault, as the state that the kept run has to leave behind
    // byte for byte.
    const Bytes request = read_bytes("mail/1.MSG");
    const Bytes systems = read_bytes("systems.dat");
    c.fault();
    std::string console = run();
    EXPECT_NE(console.find("          Request Kept, "), std::string::npos) << console;
    EXPECT_NE(console.find(c.said), std::string::npos) << console;
    expect_kept_then_answered(request, systems);
    // The third fault lies in the folder and not in a hook, so it is undone here;
    // expect_answered_now takes care of the write hook.
    if (fs::is_directory("area.dat")) {
      fs::remove("area.dat");
      fs::rename("area.away", "area.dat");
    }
    expect_answered_now();
  }
}

// The record is written, and then its flush, its read-back or its close
// fails (EIO): the old record is written back, so the request stays with no
// reply and the record as before, for the next run to answer; the new
// password and links never stand with the request kept.
TEST_F(AreafixFailure, AFailureAfterTheRecordWriteTakesTheRecordBackAndKeepsTheRequest) {
  struct Case {
    // The three setters share one signature, so one body can arm any of them.
    const char* step;
    void (*set)(std::function<int(int)>);
  } cases[] = {{"flush", file_services_set_flush_hook},
               {"read-back", file_services_set_read_hook},
               {"close", file_services_set_close_hook}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    install();
    put(1, request_bytes(request_from_a(), "add ECHO2\rpassword NEW\r"));
    const Bytes request = read_bytes("mail/1.MSG");
    const Bytes systems = read_bytes("systems.dat");
    // Makes the "!" line looked for below come from this round and not from the one before.
    fs::remove("areafix.log");
    // The second write of the run is the record's; the first such step after
    // it fails once.
    auto written = std::make_shared<bool>(false);
    auto failed = std::make_shared<bool>(false);
    file_services_set_write_hook([written](int write) {
      // Only marks that the record's write was reached and lets it succeed; the fault comes from
      // the other hook.
      if (write == 1) *written = true;
      return 0;
    });
    c.set([written, failed](int) {
      // Failing just once matters: writing the old record back goes through the same steps, and a
      // lasting fault would lead to the case of the next test instead.
      if (!*written || *failed) return 0;
      *failed = true;
      return EIO;
    });
    const std::string console = run();
    c.set(nullptr);
    // Proves that the step really came after the write; without this the round could pass with no
    // fault at all.
    EXPECT_TRUE(*failed);
    EXPECT_NE(console.find("          Request Kept, systems.dat: "), std::string::npos) << console;
    expect_kept_then_answered(request, systems);
    file_services_set_write_hook(nullptr);
    run();
    EXPECT_EQ(status, kAreafixExitDone) << diagnostics;
    // The second run still accepts the request with the password it was sent with, which holds
    // only because the old record was put back. Both commands are then answered as if for the
    // first time.
    EXPECT_EQ(reply_body("mail/2.msg"), "Added ECHO2\r\rAreafix Password Switched To \"NEW\"\r");
  }
}

// When even the old record cannot be written back, the new one may stand:
// the reply is sent so that the downlink is told what now stands (its new
// password above all), the request is deleted so that the next run does not
// answer it "Password Failure", and the console, the log and the status say so.
TEST_F(AreafixFailure, WhenTheRecordCannotBeTakenBackTheReplyTellsWhatStands) {
  put(1, request_bytes(request_from_a(), "add ECHO2\rpassword NEW\r"));
  auto written = std::make_shared<bool>(false);
  file_services_set_write_hook([written](int write) {
    if (write == 1) *written = true;
    return 0;
  });
  // Unlike the one-time fault above, this one lasts: every flush after the record's write fails,
  // so writing the old record back fails too.
  file_services_set_flush_hook([written](int) { return *written ? EIO : 0; });
  const std::string console = run();
  file_services_set_flush_hook(nullptr);
  // The status reports trouble although the request is gone, so that a caller of the program
  // notices that the record needs a look.
  EXPECT_EQ(status, kAreafixExitKept);
  EXPECT_NE(
      console.find("          Request Answered, systems.dat: Input/output error; the old record could not be "
                   "written back, so the reply was sent"),
      std::string::npos)
      << console;
  // Request 1 is deleted and its reply stays, the reverse of the kept case.
  EXPECT_EQ(file_names("mail"), std::vector<std::string>{"2.msg"});
  EXPECT_EQ(reply_body("mail/2.msg"), "Added ECHO2\r\rAreafix Password Switched To \"NEW\"\r");
  EXPECT_NE(
      read_text("areafix.log").find("! 15 Jun 95  12:34:56  1:100/5.0 1.MSG: answered, but systems.dat: "),
      std::string::npos)
      << read_text("areafix.log");
}

TEST_F(AreafixFailure, AnUnreadableSystemsFileKeepsTheRequestInsteadOfRefusingIt) {
  fs::rename("systems.dat", "systems.away");
  // The name exists but cannot be read as a file, which is different from a file that lacks the
  // requester.
  fs::create_directory("systems.dat");
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  const Bytes request = read_bytes("mail/1.MSG");
  std::string console = run();
  // Without the records the robot cannot tell a wrong password from a right one, so it must not
  // refuse; a refusal would delete the request.
  EXPECT_EQ(console.find("Password Failure"), std::string::npos);
  EXPECT_NE(console.find("          Request Kept, systems.dat: "), std::string::npos) << console;
  EXPECT_EQ(status, kAreafixExitKept);
  EXPECT_EQ(file_names("mail"), std::vector<std::string>{"1.MSG"});
  // The empty folder has to go first, as a file cannot be renamed over a folder.
  fs::remove("systems.dat");
  fs::rename("systems.away", "systems.dat");
  expect_answered_now();
}

TEST_F(AreafixFailure, AReadOnlySystemsFileKeepsChangesButAnswersAListOnly) {
  // Two systems are used on purpose: a kept request also holds back the later ones of its own
  // system, so a list from A would not show that lists still work.
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  put(2, request_bytes(request_from_b(), "list\r"));
  const Bytes request = read_bytes("mail/1.MSG");
  const Bytes systems = read_bytes("systems.dat");
  {
    // Lives in its own block so that systems.dat is writable again before the second run.
    Unwritable locked("systems.dat");
    if (!locked.made()) GTEST_SKIP() << "cannot make systems.dat unwritable here";
    run();
    EXPECT_EQ(status, kAreafixExitKept);
    EXPECT_EQ(read_bytes("mail/1.MSG"), request);
    EXPECT_FALSE(fs::exists("mail/2.MSG"));  // the List needed no write
    // The reply is 3.msg, one above the highest number present while request 2 is answered.
    EXPECT_EQ(file_names("mail"), (std::vector<std::string>{"1.MSG", "3.msg"}));
    // Only the start of the list's first line is compared, enough to tell a list from a refusal.
    EXPECT_EQ(reply_body("mail/3.msg", kKludgesToB).substr(0, 4), "----");
    EXPECT_EQ(read_bytes("systems.dat"), systems);
  }
  run();
  EXPECT_EQ(status, kAreafixExitDone);
  // 3.msg is still in the folder, so the reply to the kept request becomes 4.msg.
  EXPECT_EQ(reply_body("mail/4.msg"), "Added ECHO2\r");
}

TEST_F(AreafixFailure, ARequestThatCannotBeDeletedTakesBackItsReplyAndRecord) {
  put(1, request_bytes(request_from_a(), "add ECHO2\rpassword NEW\r"));
  const Bytes request = read_bytes("mail/1.MSG");
  // By the time the deletion fails, reply and record have both been written, so both have to be
  // taken back.
  const Bytes systems = read_bytes("systems.dat");
  // Only the immutable attribute keeps a file of a writable folder from
  // being deleted, and only root may set it.
  if (geteuid() != 0) GTEST_SKIP() << "making a request undeletable needs root";
  {
    Unwritable locked("mail/1.MSG");
    if (!locked.made()) GTEST_SKIP() << "the file system has no immutable attribute";
    std::string console = run();
    EXPECT_NE(console.find("          Request Kept, mail/1.MSG: cannot be deleted: "), std::string::npos)
        << console;
    // Only the request is left: the reply written before the failed deletion has been removed
    // again.
    EXPECT_EQ(file_names("mail"), std::vector<std::string>{"1.MSG"});
    EXPECT_EQ(read_bytes("systems.dat"), systems);
    EXPECT_EQ(status, kAreafixExitKept);
  }
  EXPECT_EQ(read_bytes("mail/1.MSG"), request);
}

TEST_F(AreafixFailure, ARewriteOfSystemsFileDuringTheRecordWriteIsWrittenAgainIntoTheNewFile) {
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  // At the record's write, another program renames a rewritten systems.dat
  // (C, B, A: every position changes) over the one the robot opened.
  bool rewritten = false;
  file_services_set_write_hook([&rewritten](int write) {
    // The flag limits the swap to one; a write numbered 1 that comes again must not replace the
    // file a second time.
    if (write == 1 && !rewritten) {
      rewritten = true;
      write_bytes("systems.new", encode_systems({system_c(), system_b(), system_a()}));
      // The rename moves the name to a new file while the robot's open handle still refers to the
      // old one, so a record written through that handle alone would be lost.
      fs::rename("systems.new", "systems.dat");
    }
    return 0;
  });
  run();
  EXPECT_TRUE(rewritten);
  EXPECT_EQ(status, kAreafixExitDone) << diagnostics;
  SystemRecord a = system_a();
  set_area_flag(a, 2, true);
  // A's record is found at its new place and gets area 2; the other records stay as the other
  // program wrote them.
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({system_c(), system_b(), a}));
  EXPECT_EQ(reply_body("mail/2.msg"), "Added ECHO2\r");
}

TEST_F(AreafixFailure, AnotherRunHoldingTheLockMakesThisOneWaitThenEndWith75) {
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  const Bytes request = read_bytes("mail/1.MSG");
  int other = -1;  // another open of the lock file: a second robot
  // Opened apart from the robot's own handle, so the two compete for the lock as two processes
  // would.
  ASSERT_EQ(file_create_new(kRecordsLockName, &other), 0);
  ASSERT_EQ(file_lock(other), 0);
  EXPECT_EQ(run(), "          Areafix Busy, Another Run Held areafix.lck For 60 Seconds: Nothing Done\n");
  EXPECT_EQ(status, kAreafixExitBusy);
  // The waits add up to 60000 ms, the 60 seconds that the console line names.
  EXPECT_EQ(g_fixture_slept_ms, 60000);
  EXPECT_EQ(read_bytes("mail/1.MSG"), request);
  EXPECT_EQ(file_names("mail"), std::vector<std::string>{"1.MSG"});
  EXPECT_NE(
      read_text("areafix.log").find("! 15 Jun 95  12:34:56  another run held areafix.lck: nothing done\n"),
      std::string::npos);
  // Closing gives up the lock, so the next run can take it and answer the request that was left
  // untouched.
  ASSERT_EQ(file_close(other), 0);
  run();
  EXPECT_EQ(status, kAreafixExitDone);
  EXPECT_EQ(reply_body("mail/2.msg"), "Added ECHO2\r");
  EXPECT_FALSE(records_lock_held());
}

TEST_F(AreafixFailure, ADryRunChangesNoFileAndShowsRepliesAndRecordChanges) {
  put(1, request_bytes(request_from_a(), "add ECHO2\rpassword NEWPW\r"));
  put(2, request_bytes(request_from_a("newpw"), "list\r"));   // sees the first request's changes
  put(3, request_bytes(request_from_a("secret"), "list\r"));  // the old password no longer counts
  // A link that leads nowhere still occupies its name, so number 4 is taken and the first reply is
  // announced as 5.
  fs::create_symlink("nowhere", "mail/4.msg");
  const std::map<std::string, std::string> before = snapshot();
  options.dry_run = true;
  std::string console = run();
  std::map<std::string, std::string> after = snapshot();
  // The lock file is the one thing a dry run may create, and it has to be empty; it is taken out
  // before the comparison.
  EXPECT_EQ(after["./areafix.lck"], "");
  after.erase("./areafix.lck");
  EXPECT_EQ(after, before);
  EXPECT_EQ(status, kAreafixExitDone);
  // The new password must appear neither in the echoed command nor in the quoted reply.
  EXPECT_EQ(console.find("NEWPW"), std::string::npos) << console;
  // The 50 bytes are those of the real reply: 12 for "Added ECHO2" with its line end, 1 for the
  // empty line and 37 for the password line with NEWPW, not with the eight stars shown. The second
  // reply is numbered 6 although 5 was never written, and its list already has ECHO2 selected, so
  // numbers and changes carry over within the dry run. The refused third request gets no reply.
  EXPECT_EQ(console, kBanner +
                         "     mail\\1.MSG\n"
                         "          Areafix Request From 1:100/5.0\n"
                         "               Add ECHO2\n"
                         "          Dry Run: Reply mail\\5.msg, 50 Bytes Of Answers\n"
                         "          > Added ECHO2\n"
                         "          > \n"
                         "          > Areafix Password Switched To \"********\"\n"
                         "          Dry Run: systems.dat 1:100/5: area 2 ECHO2 linked; password changed\n"
                         "          Dry Run: mail\\1.MSG Would Be Deleted\n"
                         "     mail\\2.MSG\n"
                         "          Areafix Request From 1:100/5.0\n"
                         "               List Areas\n"
                         "          Dry Run: Reply mail\\6.msg, 95 Bytes Of Answers\n"
                         "          > ---- Available Areas, * = Selected\n"
                         "          > \n"
                         "          > * ECHO1\n"
                         "          > * ECHO2\n"
                         "          > * SECRETAREA\n"
                         "          >   LAST\n"
                         "          > \n"
                         "          > ----End Of Area List\n"
                         "          > \n"
                         "          Dry Run: mail\\2.MSG Would Be Deleted\n"
                         "     mail\\3.MSG\n"
                         "          Areafix Request From 1:100/5.0\n"
                         "          Password Failure\n"
                         "          Dry Run: mail\\3.MSG Would Be Deleted\n");
}

TEST_F(AreafixFailure, TheLogHasALinePerRequestAndPerRunAndNeverAPassword) {
  put(1, request_bytes(request_from_a(),
                       "add ECHO2\radd HIGH\radd ECHO3\rremove ECHO1\rpassword NEWPW\rlist\r"));
  // Node 99 is not among the systems, so the right-looking password is refused and logged with
  // "?".
  put(2, request_bytes(make_request_header("X", "Areafix", "SECRET", 1, 100, 99, 1, 100, 1), "list\r"));
  // Holds a kludge and a tear line but no command, so there is nothing to answer. The run's total
  // still counts it as answered, which gives 2 answered and 1 refused.
  put(3, request_bytes(request_from_b(), "\001MSGID: x\r--- tear\r"));
  fs::create_directory("logs");
  options.log_file = "logs/robot.log";
  run();
  EXPECT_EQ(status, kAreafixExitDone);
  EXPECT_FALSE(fs::exists("areafix.log"));
  // Each command leaves its result in order, joined by "; ". The password entry says only
  // "changed", and the refused line does not repeat the password that was tried.
  EXPECT_EQ(read_text("logs/robot.log"),
            "+ 15 Jun 95  12:34:56  1:100/5.0 1.MSG: add ECHO2: added; add HIGH: denied; add ECHO3: no zone; "
            "remove ECHO1: removed; password: changed; list\n"
            "? 15 Jun 95  12:34:56  1:100/99.0 2.MSG: password failure\n"
            "+ 15 Jun 95  12:34:56  1:100/6.0 3.MSG: nothing to answer\n"
            "+ 15 Jun 95  12:34:56  run done: 2 answered, 1 refused, 0 kept\n");

  // A log that cannot be opened is named on standard error; the run goes on.
  install();
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  // The folder made above now stands where the log file should be.
  options.log_file = "logs";
  run();
  EXPECT_EQ(status, kAreafixExitDone);
  EXPECT_EQ(diagnostics, "lmx: logs: Is a directory\n");
  EXPECT_EQ(reply_body("mail/2.msg"), "Added ECHO2\r");
}

TEST_F(AreafixFailure, MissingAndUnusableFilesAreNamedOnStandardError) {
  fs::remove("Larkmesh.cfg");
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  EXPECT_EQ(run(), "");
  // A missing configuration is named but does not count as a failure, unlike the unreadable one in
  // the next test. The run ends before it creates a lock or a log.
  EXPECT_EQ(status, kAreafixExitDone);
  EXPECT_EQ(diagnostics, "lmx: Larkmesh.cfg: No such file or directory\n");
  EXPECT_FALSE(fs::exists(kRecordsLockName));
  EXPECT_FALSE(fs::exists("areafix.log"));
}

// A run that cannot start names the file by the -d folder the user gave and
// the path as configured (never a DOS separator), and leaves its "!" line in
// the log, whatever stopped it.
TEST_F(AreafixFailure, RunsThatCannotStartNameTheFileInTheGivenFolderAndLogIt) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string console;
    std::string diagnostics;
    std::string log;
  } cases[] = {
      {"Larkmesh.cfg a directory",
       [] {
         fs::remove("Larkmesh.cfg");
         fs::create_directory("Larkmesh.cfg");
       },
       "", "lmx: /srv/node 2/Larkmesh.cfg: Is a directory\n",
       "! 15 Jun 95  12:34:56  /srv/node 2/Larkmesh.cfg: Is a directory: nothing done\n"},
      {"the netmail folder missing",
       [] {
         // The configured folder does not exist, and the DOS separator in its name has to be shown
         // as "/".
         write_config("post\\", {{1, 100, 1}}, false);
       },
       kBanner, "lmx: netmail folder /srv/node 2/post/: No such file or directory\n",
       "! 15 Jun 95  12:34:56  netmail folder /srv/node 2/post/: No such file or directory: nothing done\n"},
      {"the lock a directory",
       [] {
         fs::remove(kRecordsLockName);
         fs::create_directory(kRecordsLockName);
       },
       "", "lmx: /srv/node 2/areafix.lck: access denied\n",
       "! 15 Jun 95  12:34:56  areafix.lck cannot be used: nothing done\n"},
  };
  // Changes only how paths are shown; the files themselves stay in the current directory, where
  // the test reads them.
  shown_path_set_folder("/srv/node 2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install();
    put(1, request_bytes(request_from_a(), "add ECHO2\r"));
    c.spoil();
    EXPECT_EQ(run(), c.console);
    EXPECT_EQ(status, kAreafixExitKept);
    EXPECT_EQ(diagnostics, c.diagnostics);
    EXPECT_EQ(read_text("areafix.log"), c.log);
    EXPECT_TRUE(fs::exists("mail/1.MSG"));
    // remove_all, because the spoiled names may be folders, which would stand in the way of the
    // next round's files. The log is removed so that its exact comparison holds.
    fs::remove_all("Larkmesh.cfg");
    fs::remove_all(kRecordsLockName);
    fs::remove("areafix.log");
  }
  // The shown folder is shared by the whole process and is not reset in TearDown, so later tests
  // would see it in their messages.
  shown_path_set_folder("");
}

// Quiet, as from cron: no banner and no line per message number; the lines of
// a request answered or kept are shown whole, those of a refused request and
// of a message that is not a request are not.
TEST_F(AreafixFailure, AQuietRunShowsOnlyTheRequestsAnsweredOrKept) {
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  put(2, request_bytes(make_request_header("X", "Areafix", "SECRET", 1, 100, 99, 1, 100, 1), "list\r"));
  put(3, request_bytes(make_request_header("Bea", "Sysop", "", 1, 100, 6, 1, 100, 1), "hello\r"));
  put(4, request_bytes(request_from_b(), "add ECHO1\r"));
  options.quiet = true;
  std::string console = run();
  EXPECT_EQ(status, kAreafixExitDone) << diagnostics;
  // Message 2 is refused and message 3 is no request, so neither leaves a line, not even its file
  // name. The robot can therefore print a message's lines only once its outcome is known.
  EXPECT_EQ(console,
            "     mail\\1.MSG\n          Areafix Request From 1:100/5.0\n               Add ECHO2\n"
            "     mail\\4.MSG\n          Areafix Request From 1:100/6.0\n               Add ECHO1\n");

  // Nothing asked: nothing printed, even with messages in the folder.
  install();
  put(3, request_bytes(make_request_header("Bea", "Sysop", "", 1, 100, 6, 1, 100, 1), "hello\r"));
  EXPECT_EQ(run(), "");
  EXPECT_EQ(status, kAreafixExitDone);

  // A kept request is shown with the reason it stays.
  install();
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  file_services_set_write_hook([](int write) { return write == 0 ? ENOSPC : 0; });
  console = run();
  EXPECT_EQ(status, kAreafixExitKept);
  // rfind with position 0 tests that the console text starts with these lines, so no banner comes
  // first.
  EXPECT_EQ(console.rfind("     mail\\1.MSG\n          Areafix Request From 1:100/5.0\n", 0), 0u) << console;
  EXPECT_NE(console.find("          Request Kept, mail/.lmx-"), std::string::npos) << console;
}

// If request 3 ran while request 1 was kept, ECHO2 would be removed first and added by the next
// run, and the system would end up linked to an area it had asked to leave.
TEST_F(AreafixFailure, AKeptRequestKeepsTheLaterRequestsOfItsSystemSoTheirOrderHolds) {
  put(1, request_bytes(request_from_a(), "+ECHO2\r"));
  put(2, request_bytes(request_from_b(), "+ECHO3\r"));
  put(3, request_bytes(request_from_a(), "-ECHO2\r"));
  // The first reply (A's to request 1) cannot be written.
  file_services_set_write_hook([](int write) { return write == 0 ? ENOSPC : 0; });
  std::string console = run();
  // Cleared so that the second run can write its replies.
  file_services_set_write_hook(nullptr);
  EXPECT_EQ(status, kAreafixExitKept);
  EXPECT_NE(
      console.find("     mail\\3.MSG\n          Areafix Request From 1:100/5.0\n          Request Kept, an "
                   "earlier request of 1:100/5 was kept in this run\n"),
      std::string::npos)
      << console;
  // The reason goes to standard error as well as to the console, there with the path in its "/"
  // form.
  EXPECT_NE(diagnostics.find("lmx: mail/3.MSG: kept: an earlier request of 1:100/5 was kept in this run\n"),
            std::string::npos)
      << diagnostics;
  // B's request is not held up.
  EXPECT_EQ(file_names("mail"), (std::vector<std::string>{"1.MSG", "3.MSG", "4.msg"}));
  EXPECT_EQ(reply_body("mail/4.msg", kKludgesToB), "No Zone 1 Defined For ECHO3, Ask Sysop About ADDING\r");

  run();
  EXPECT_EQ(status, kAreafixExitDone) << diagnostics;
  // The two replies follow the order of the requests, numbered on from B's 4.msg.
  EXPECT_EQ(reply_body("mail/5.msg"), "Added ECHO2\r");
  EXPECT_EQ(reply_body("mail/6.msg"), "Removed ECHO2\r");
  EXPECT_EQ(read_bytes("systems.dat"), systems_file(system_a()));  // added, then removed again
}

// Opening a FIFO for writing normally waits until some reader opens it, so a robot that did this
// for its log could hang with requests unanswered.
TEST_F(AreafixFailure, ALogThatIsNoRegularFileIsRefusedAtOnceAndTheRunGoesOn) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  struct Case {
    const char* log;
    const char* said;
  } cases[] = {{"fifo", "lmx: fifo: not a regular file, no log is written\n"},
               {"/dev/null", "lmx: /dev/null: not a regular file, no log is written\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    install();
    put(1, request_bytes(request_from_a(), "add ECHO2\r"));
    options.log_file = c.log;
    // The signal's default action ends the whole test program, so a hang shows up within 20
    // seconds.
    alarm(20);  // a run that waits for the FIFO's reader ends the test here
    run();
    // Cancels the pending alarm, which would otherwise strike during a later round or test.
    alarm(0);
    EXPECT_EQ(status, kAreafixExitDone);
    EXPECT_EQ(diagnostics, c.said);
    EXPECT_EQ(reply_body("mail/2.msg"), "Added ECHO2\r");
  }
  // The refused log was left as it is and not replaced by a regular file.
  EXPECT_TRUE(fs::is_fifo("fifo"));
}

TEST_F(AreafixFailure, AFolderThatCannotBeListedOrAHeaderThatCannotBeReadIsSaidAndEndsWith1) {
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  const Bytes request = read_bytes("mail/1.MSG");
  // A folder the user may enter but not list.
  ASSERT_EQ(chmod("mail", 0311), 0);
  // Root could list the folder in spite of its mode, so the run has to give up that right. The
  // checks are folded into one result, which is tested only after the mode is restored.
  const bool said = run_unprivileged([this] {
    std::string console = run();
    return status == kAreafixExitKept && console == kBanner &&
           diagnostics == "lmx: netmail folder mail/: Permission denied\n" &&
           read_text("areafix.log").find("netmail folder mail/: Permission denied: nothing done\n") !=
               std::string::npos;
  });
  // Restored before any expectation, because the rest of the test and the cleanup need to list the
  // folder.
  ASSERT_EQ(chmod("mail", 0755), 0);
  EXPECT_TRUE(said);
  EXPECT_EQ(read_bytes("mail/1.MSG"), request);

  // A header that cannot be read: the reads before it (the configuration)
  // are counted on a message that is no request.
  put(1, request_bytes(make_request_header("Bob", "Sysop", "", 1, 100, 5, 1, 100, 1), "hello\r"));
  int reads = 0;
  // Counts the reads and lets each one succeed.
  file_services_set_read_hook([&reads](int) { return ++reads, 0; });
  run();
  // A message that is no request is dropped after its header, so that is the last read. Hooks
  // count from 0: with 3 reads in all, the header's is number 2.
  const int header_read = reads - 1;
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  // Fails just that read, so the configuration loads as usual. It relies on the second run making
  // the same reads before the header.
  file_services_set_read_hook([header_read](int read) { return read == header_read ? EIO : 0; });
  std::string console = run();
  file_services_set_read_hook(nullptr);
  EXPECT_EQ(status, kAreafixExitKept);
  EXPECT_NE(console.find("          Request Kept, mail/1.MSG: "), std::string::npos) << console;
  EXPECT_NE(diagnostics.find("lmx: mail/1.MSG: kept: mail/1.MSG: "), std::string::npos) << diagnostics;
  // The bytes saved at the start still apply, since the same request was stored again.
  EXPECT_EQ(read_bytes("mail/1.MSG"), request);
  run();
  EXPECT_EQ(status, kAreafixExitDone);
  EXPECT_EQ(reply_body("mail/2.msg"), "Added ECHO2\r");
}

TEST_F(AreafixFailure, WithMessage65535PresentTheReplyTakesAFreeNumberBelowIt) {
  // A reply usually takes the highest number plus one. 65535 is the largest 16-bit number, so that
  // way is closed and a gap has to be found.
  write_bytes("mail/65535.msg",
              request_bytes(make_request_header("Bob", "Sysop", "", 1, 100, 5, 1, 100, 1), "x\r"));
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  put(3, request_bytes(request_from_b(), "list\r"));
  std::string console = run();
  EXPECT_EQ(status, kAreafixExitDone) << diagnostics;
  EXPECT_NE(console.find("          Reply Numbered 2: The Numbers Above Are Taken Up To 65535\n"),
            std::string::npos);
  // With 1, 3 and 65535 present, 2 is the lowest free number.
  EXPECT_EQ(reply_body("mail/2.msg"), "Added ECHO2\r");
  // The next free number after it (request 3 is still there while it is answered).
  EXPECT_EQ(reply_body("mail/4.msg", kKludgesToB).substr(0, 4), "----");
  EXPECT_EQ(file_names("mail"), (std::vector<std::string>{"2.msg", "4.msg", "65535.msg"}));
  EXPECT_NE(
      read_text("areafix.log")
          .find("! 15 Jun 95  12:34:56  netmail numbers up to 65535 are taken: reply 2.msg numbered below "
                "them; renumber the netmail folder\n"),
      std::string::npos)
      << read_text("areafix.log");
}

// Runs each case twice on the same folder, dry and then for real, and holds both against one list
// of kept requests, so the forecast cannot drift from the outcome.
TEST_F(AreafixFailure, ADryRunKeepsWhatTheRealRunWouldKeep) {
  struct Case {
    const char* name;
    const char* unwritable;
    std::vector<int> kept;  // the requests a run keeps
  } cases[] = {
      {"systems.dat not writable: the change and A's later requests", "systems.dat", {1, 3, 4}},
      {"netmail folder not writable: every request", "mail", {1, 2, 3, 4, 5}},
      {"pause file not writable: the pause", "paused.dat", {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install();
    fs::remove("areafix.log");
    // The dry run creates this file and the comparison takes it out of the second snapshot only,
    // so it must not be in the first.
    fs::remove(kRecordsLockName);
    // The file has to exist before it can be made unwritable.
    write_bytes("paused.dat", {});
    put(1, request_bytes(request_from_a(), "add ECHO2\r"));
    put(2, request_bytes(request_from_b(), "list\r"));
    put(3, request_bytes(request_from_a("wrong"), "list\r"));  // refused
    put(4, request_bytes(request_from_a(), "list\r"));
    put(5, request_bytes(make_request_header("Carl", "Areafix", "", 2, 300, 7, 2, 200, 2), "%PAUSE\r"));
    if (std::string(c.unwritable) == "paused.dat") {
      // Only C's request needs the pause file; A's others go through.
      fs::remove("mail/1.MSG");
      fs::remove("mail/4.MSG");
    }
    const auto before = snapshot();
    // Holds through both runs of the round and ends with it, so the next install can write again.
    Unwritable locked(c.unwritable);
    if (!locked.made()) GTEST_SKIP() << "cannot make " << c.unwritable << " unwritable here";
    options.dry_run = true;
    std::string console = run();
    EXPECT_EQ(status, kAreafixExitKept) << console;
    auto after = snapshot();
    after.erase("./areafix.lck");
    EXPECT_EQ(after, before);
    for (int number = 1; number <= 5; ++number) {
      const std::string name = "mail\\" + std::to_string(number) + ".MSG";
      // Skips the two requests taken away for the pause case; a dry run deletes none, so the
      // folder itself can be asked.
      if (!fs::exists("mail/" + std::to_string(number) + ".MSG")) continue;
      const bool kept = std::find(c.kept.begin(), c.kept.end(), number) != c.kept.end();
      // The two checks together demand exactly one of the two lines for each request.
      EXPECT_EQ(console.find("Dry Run: " + name + " Would Be Kept, ") != std::string::npos, kept) << name;
      EXPECT_EQ(console.find("Dry Run: " + name + " Would Be Deleted") != std::string::npos, !kept) << name;
    }
    options.dry_run = false;
    run();
    EXPECT_EQ(status, kAreafixExitKept);
    for (int number = 1; number <= 5; ++number) {
      // Asks the earlier snapshot, because after the real run a missing file may simply be an
      // answered request.
      if (!before.count("./mail/" + std::to_string(number) + ".MSG")) continue;
      const bool kept = std::find(c.kept.begin(), c.kept.end(), number) != c.kept.end();
      EXPECT_EQ(fs::exists("mail/" + std::to_string(number) + ".MSG"), kept) << number;
    }
  }
}

TEST_F(AreafixFailure, ItsOwnReplyIsNeverTakenForARequest) {
  // A system record for this system's own address makes its replies look
  // like requests: to "Areafix", at a matrix address, from a known system.
  write_systems({system_a(), system_b(), system_c(), make_system(1, 100, 1, "", 0, {})});
  // The request comes from this system's own address, so the reply is addressed back to it and
  // lands in the folder the robot reads.
  put(1, request_bytes(make_request_header("Areafix", "Areafix", "", 1, 100, 1, 1, 100, 1), "%INFO\r"));
  run();
  ASSERT_EQ(file_names("mail"), std::vector<std::string>{"2.msg"});
  const Bytes reply = read_bytes("mail/2.msg");

  auto with_subject = [&](const char* subject) {
    Bytes bytes = reply;
    // Bytes 72 to 143 are the subject field of a stored message. It is filled with zeros first, so
    // that nothing of the longer old subject remains after the new one.
    std::fill(bytes.begin() + 72, bytes.begin() + 144, 0);
    std::copy(subject, subject + std::strlen(subject), bytes.begin() + 72);
    return bytes;
  };
  auto without_pid = [&] {
    std::string text(reply.begin(), reply.end());
    const std::size_t pid = text.find("\001PID:");
    // Cuts from byte 1 up to and including the carriage return, so the other kludges stay whole
    // lines.
    text.erase(pid, text.find('\r', pid) + 1 - pid);
    return Bytes(text.begin(), text.end());
  };
  // A reply is recognised by its subject and its PID kludge together: changing either one makes
  // the same message count as a request again.
  struct Case {
    const char* name;
    Bytes message;
    bool answered;
  } cases[] = {
      {"its reply", reply, false},
      {"another subject", with_subject("RE: something else"), true},
      {"no PID kludge", without_pid(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the folder so that each case meets only its own message, under the same name.
    for (const auto& entry : fs::directory_iterator("mail")) fs::remove(entry.path());
    write_bytes("mail/2.msg", c.message);
    std::string console = run();
    EXPECT_EQ(status, kAreafixExitDone);
    EXPECT_EQ(console.find("Areafix Request From") != std::string::npos, c.answered) << console;
    // An answered message is deleted, while a recognised reply has to stay for the tosser to send.
    EXPECT_EQ(fs::exists("mail/2.msg"), !c.answered);
  }
}

TEST_F(AreafixFailure, ScratchFilesOfADeadRunAreRemoved) {
  // Holds a well-formed request header, so it would look like a request if its name were taken for
  // a message's.
  write_bytes("mail/.lmx-99999-1.tmp", request_bytes(request_from_a(), "half a reply"));
  put(1, request_bytes(request_from_a(), "add ECHO2\r"));
  run();
  // The leftover is gone, and it neither shifted the reply's number nor got a reply of its own.
  EXPECT_EQ(file_names("mail"), std::vector<std::string>{"2.msg"});
}

}  // namespace
