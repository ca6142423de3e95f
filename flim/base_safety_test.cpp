// The base stays sound whatever happens to a run: killed at any write, out
// of disk space at any write, another run importing at the same time, files
// replaced under it between two batches, files that end inside a record or a
// page. Runs that must end abruptly run in a child process.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "data/file_services.h"
#include "flim/console.h"
#include "flim/file_base.h"
#include "flim/program_exit.h"
#include "flim/run_clock.h"
#include "tests/support/flim_test_support.h"

namespace {

constexpr int kHookEnded = 199;  // the child's status when the write hook ended it

std::vector<std::string> numbered_names(const std::string& stem, int count) {
  std::vector<std::string> names;
  for (int number = 0; number < count; ++number) {
    char name[13];
    std::snprintf(name, sizeof name, "%s%04d.ZIP", stem.c_str(), (number * 37) % 10000);
    names.push_back(name);
  }
  return names;
}

std::set<std::string> as_set(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

bool holds_all(const std::vector<std::string>& haystack, const std::vector<std::string>& needles) {
  std::set<std::string> all = as_set(haystack);
  return std::all_of(needles.begin(), needles.end(),
                     [&](const std::string& name) { return all.count(name) != 0; });
}

struct ChildRun {
  int status = -1;
  std::string console;
};

// Runs flim in a child with the write hook installed; the hook's answer for
// each write is the errno to fail it with, kHookEnded to end the child there
// as a kill would (what was printed so far is kept), or 0.
ChildRun run_in_child(const std::vector<std::string>& arguments, std::function<int(int)> hook) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    auto send_console = [&] {
      const std::string& text = console_captured();
      static_cast<void>(write(out[1], text.data(), text.size()));
    };
    file_services_set_write_hook([&](int write_index) {
      int answer = hook(write_index);
      if (answer == kHookEnded) {
        send_console();
        _exit(kHookEnded);
      }
      return answer;
    });
    int status = run_flim(arguments, {"VANTOR=bbs"});
    send_console();
    _exit(status);
  }
  close(out[1]);
  ChildRun run;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
    run.console.append(buffer, static_cast<std::size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class BaseSafety : public FlimDirectoryTest {
 protected:
  void SetUp() override {
    FlimDirectoryTest::SetUp();
    ASSERT_EQ(mkdir("bbs", 0755), 0);
    ASSERT_EQ(mkdir("cd", 0755), 0);
    Bytes boards(8 * 204, 0);
    for (int area = 1; area <= 8; ++area) std::memcpy(boards.data() + (area - 1) * 204 + 24, "cd\\", 4);
    write_bytes("bbs/filboard.bbs", boards);
    // Area 5 holds one record; area 3 gets 60 files from an earlier import,
    // enough for the index to have split.
    write_bytes("bbs/files.bbs", file_record_bytes(5, 0, 0, "OTHER.ZIP"));
    write_bytes("bbs/areas.idx", area_entry_bytes(5, 0));
    write_bytes(
        "bbs/files.idx",
        make_index_header(make_index_page(0, 0xFFFFFFFF, {{0xFFFFFFFF, 0, "OTHER.ZIP"}}), 0xFFFFFFFF, 1));
    earlier_ = numbered_names("OLD", 60);
    write_list("earlier.lst", earlier_);
    ASSERT_EQ(run_in_child({"3", "earlier.lst"}, [](int) { return 0; }).status, 0);
    // More names than one batch takes, so that the import runs in batches.
    list_ = numbered_names("NEW", static_cast<int>(2 * kBatchFiles + 100));
    write_list("files.lst", list_);
    save_base();
  }

  void save_base() {
    for (const char* file : {"files.bbs", "areas.idx", "files.idx"})
      saved_[file] = read_bytes(std::string("bbs/") + file);
  }
  void restore_base() {
    for (const auto& [file, bytes] : saved_) write_bytes("bbs/" + file, bytes);
  }

  // How many writes an undisturbed import of the list into the base as SetUp
  // left it makes (the child tells the number of each write through a pipe).
  int count_writes(const std::vector<std::string>& arguments) {
    restore_base();
    int counts[2];
    EXPECT_EQ(pipe(counts), 0);
    ChildRun run = run_in_child(arguments, [&](int write_index) {
      static_cast<void>(::write(counts[1], &write_index, sizeof write_index));
      return 0;
    });
    close(counts[1]);
    int writes = 0;
    for (int index; read(counts[0], &index, sizeof index) == sizeof index;) writes = index + 1;
    close(counts[0]);
    EXPECT_EQ(run.status, 0);
    restore_base();
    return writes;
  }

  std::vector<std::string> earlier_;
  std::vector<std::string> list_;
  std::map<std::string, Bytes> saved_;
};

TEST_F(BaseSafety, KillAtEveryWriteLeavesASoundBaseHoldingEveryPrintedName) {
  struct Scenario {
    const char* what;
    std::vector<std::string> arguments;
    std::int16_t area;
  } scenarios[] = {
      {"into an area that has files", {"3", "files.lst"}, 3},
      {"into a new area", {"7", "files.lst"}, 7},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.what);
    const int writes = count_writes(scenario.arguments);
    ASSERT_GT(writes, 3);
    for (int kill_at = 0; kill_at < writes; ++kill_at) {
      SCOPED_TRACE("killed at write " + std::to_string(kill_at));
      restore_base();
      ChildRun run = run_in_child(scenario.arguments,
                                  [&](int write_index) { return write_index == kill_at ? kHookEnded : 0; });
      ASSERT_EQ(run.status, kHookEnded);
      BaseContents base = read_base("bbs", scenario.area);
      ASSERT_TRUE(base.problems.empty()) << base.problems.front();
      std::vector<std::string> printed = printed_names(run.console);
      EXPECT_TRUE(holds_all(base.chain_names, printed));
      EXPECT_TRUE(holds_all(base.index_keys, printed));
      EXPECT_TRUE(holds_all(base.index_keys, earlier_));
      EXPECT_TRUE(holds_all(read_base("bbs", 5).chain_names, {"OTHER.ZIP"}));

      // The next import into the area goes through and leaves nothing for
      // the operator to mend but records that the kill left in no chain and
      // index pages it left unused.
      ChildRun again = run_in_child(scenario.arguments, [](int) { return 0; });
      ASSERT_EQ(again.status, 0);
      BaseContents mended = read_base("bbs", scenario.area);
      ASSERT_TRUE(mended.problems.empty()) << mended.problems.front();
      for (const std::string& note : mended.notes) {
        EXPECT_TRUE(note.find("in no chain") != std::string::npos ||
                    note.find("neither in the tree nor on the free list") != std::string::npos)
            << note;
      }
      EXPECT_TRUE(holds_all(mended.index_keys, list_));
    }
  }
}

TEST_F(BaseSafety, FailedWriteEndsWith253AndCutsTheBatchOffAgain) {
  const std::vector<std::string> arguments = {"3", "files.lst"};
  const int writes = count_writes(arguments);
  for (int fail_at = 0; fail_at < writes; ++fail_at) {
    SCOPED_TRACE("failed write " + std::to_string(fail_at));
    restore_base();
    ChildRun run =
        run_in_child(arguments, [&](int write_index) { return write_index == fail_at ? ENOSPC : 0; });
    EXPECT_EQ(run.status, kExitWriteError);
    EXPECT_NE(run.console.find("Error writing file bbs/"), std::string::npos);
    BaseContents base = read_base("bbs", 3);
    ASSERT_TRUE(base.problems.empty()) << base.problems.front();
    // Nothing appended is left outside the chains. (A write that fails after
    // the batch was linked may leave index pages unused, which is sound; a
    // full disk, which fails only appends, leaves the base as it was: the
    // full-disk end-to-end test.)
    for (const std::string& note : base.notes) EXPECT_EQ(note.find("in no chain"), std::string::npos) << note;
    std::vector<std::string> printed = printed_names(run.console);
    EXPECT_TRUE(holds_all(base.chain_names, printed));
    EXPECT_TRUE(holds_all(base.index_keys, printed));
    EXPECT_TRUE(holds_all(base.index_keys, earlier_));
  }
}

TEST_F(BaseSafety, TwoRunsAtOnceBothLandWhole) {
  struct Scenario {
    const char* what;
    std::int16_t first_area;
    std::int16_t second_area;
  } scenarios[] = {{"into one area", 3, 3}, {"into two new areas", 7, 8}};
  save_base();
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.what);
    restore_base();
    std::vector<std::string> first = numbered_names("ONE", static_cast<int>(3 * kBatchFiles));
    std::vector<std::string> second = numbered_names("TWO", static_cast<int>(3 * kBatchFiles));
    write_list("one.lst", first);
    write_list("two.lst", second);
    // Both in this directory: each must read back its own scratch file.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t children[2];
    const char* lists[] = {"one.lst", "two.lst"};
    std::int16_t areas[] = {scenario.first_area, scenario.second_area};
    for (int number = 0; number < 2; ++number) {
      children[number] = fork();
      if (children[number] == 0) {
        close(start[1]);
        char go;
        static_cast<void>(read(start[0], &go, 1));  // both start together
        _exit(run_flim({std::to_string(areas[number]), lists[number]}, {"VANTOR=bbs"}));
      }
    }
    close(start[0]);
    close(start[1]);  // end of file: both read it at once
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    BaseContents one = read_base("bbs", scenario.first_area);
    BaseContents two = read_base("bbs", scenario.second_area);
    ASSERT_TRUE(one.problems.empty()) << one.problems.front();
    EXPECT_TRUE(one.notes.empty());
    EXPECT_TRUE(holds_all(one.chain_names, first));
    EXPECT_TRUE(holds_all(two.chain_names, second));
    const std::size_t each = first.size();
    std::size_t expected_chain =
        scenario.first_area == scenario.second_area ? 2 * each + earlier_.size() : each;
    EXPECT_EQ(one.chain_names.size(), expected_chain);
    EXPECT_TRUE(holds_all(one.index_keys, first));
    EXPECT_TRUE(holds_all(one.index_keys, second));
    EXPECT_EQ(one.record_count, 1 + earlier_.size() + 2 * each);
    EXPECT_EQ(file_exists("-TMP.!!!"), 0);
  }
}

TEST_F(BaseSafety, ABatchPastItsLockTimeStopsThereAndTheRestFollowsInTheNext) {
  // Every reading of this clock is a millisecond after the one before.
  static std::int64_t now = 0;
  run_clock_set([]() -> std::int64_t { return now += 1000; });
  file_base_set_directory("bbs");
  load_file_board(3);
  std::vector<FileRecord> records(kBatchFiles);
  for (std::size_t number = 0; number < records.size(); ++number) {
    const std::string name = "T" + std::to_string(number) + ".ZIP";
    std::memcpy(records[number].name.data(), name.c_str(), name.size());
  }
  complete_file_records(3, records);
  std::size_t taken = 0;
  try {
    taken = file_base_add_batch(3, records).size();
  } catch (const ProgramExit&) {
    FAIL() << console_captured() << console_captured_diagnostics();
  }
  file_base_close();
  EXPECT_GE(taken, 16u);
  EXPECT_LT(taken, records.size()) << "the lock's time ran out, so the batch stops";
  EXPECT_EQ(read_base("bbs", 3).chain_names.size(), earlier_.size() + taken);

  // A whole import on that clock is cut into many batches and loses no name.
  restore_base();
  ASSERT_EQ(run_in_child({"3", "files.lst"}, [](int) { return 0; }).status, 0);
  BaseContents base = read_base("bbs", 3);
  ASSERT_TRUE(base.problems.empty()) << base.problems.front();
  EXPECT_TRUE(holds_all(base.chain_names, list_));
  EXPECT_TRUE(holds_all(base.index_keys, list_));
}

TEST_F(BaseSafety, FilesReplacedBetweenBatchesAreOpenedAgain) {
  file_base_set_directory("bbs");
  load_file_board(3);
  auto batch = [](const std::string& stem) {
    std::vector<FileRecord> records(10);
    for (std::size_t number = 0; number < records.size(); ++number) {
      std::string name = stem + std::to_string(number) + ".ZIP";
      std::memcpy(records[number].name.data(), name.c_str(), name.size());
    }
    complete_file_records(3, records);
    return records;
  };
  auto replace = [](const std::string& file, const std::function<void(Bytes*)>& change) {
    Bytes bytes = read_bytes("bbs/" + file);
    change(&bytes);
    write_bytes("bbs/" + file + ".new", bytes);
    ASSERT_EQ(std::rename(("bbs/" + file + ".new").c_str(), ("bbs/" + file).c_str()), 0);
  };
  try {
    ASSERT_EQ(file_base_add_batch(3, batch("A")).size(), 10u);
  } catch (const ProgramExit&) {
    FAIL() << console_captured() << console_captured_diagnostics();
  }
  // Another program copies files.bbs, adds a file of area 5 to its copy and
  // puts the copy in place.
  replace("files.bbs", [](Bytes* files) {
    std::uint32_t at = static_cast<std::uint32_t>(files->size());
    Bytes theirs = file_record_bytes(5, 0, 0, "THEIRS.ZIP");
    files->insert(files->end(), theirs.begin(), theirs.end());
    put_u32_at(files, 8, at);  // OTHER.ZIP, area 5's only record, links it
    put_u32_at(files, 4, at);
    put_u32_at(files, at + 4, 0);
  });
  ASSERT_EQ(file_base_add_batch(3, batch("B")).size(), 10u);
  // And files.idx and areas.idx are written anew the same way.
  replace("files.idx", [](Bytes*) {});
  replace("areas.idx", [](Bytes*) {});
  ASSERT_EQ(file_base_add_batch(3, batch("C")).size(), 10u);
  file_base_close();
  BaseContents base = read_base("bbs", 3);
  ASSERT_TRUE(base.problems.empty()) << base.problems.front();
  // The other program's record is the only one without a key: it indexed nothing.
  ASSERT_EQ(base.notes.size(), 1u);
  EXPECT_NE(base.notes.front().find("\"THEIRS.ZIP\""), std::string::npos) << base.notes.front();
  EXPECT_EQ(base.chain_names.size(), earlier_.size() + 30);
  EXPECT_TRUE(holds_all(base.index_keys, {"A0.ZIP", "B9.ZIP", "C5.ZIP"}));
  EXPECT_EQ(read_base("bbs", 5).chain_names, (std::vector<std::string>{"OTHER.ZIP", "THEIRS.ZIP"}));
}

TEST_F(BaseSafety, TornFilesAreReportedAndNeverWrittenTo) {
  struct Case {
    const char* what;
    const char* file;
    std::function<void(Bytes*)> damage;
    int status;
    const char* reason;
  } cases[] = {
      {"files.bbs ends inside a record", "files.bbs",
       [](Bytes* bytes) { bytes->resize(bytes->size() + 100, 7); }, kExitBrokenChain,
       "ends 100 bytes into a record"},
      {"areas.idx ends inside an entry", "areas.idx",
       [](Bytes* bytes) { bytes->resize(bytes->size() + 3, 7); }, kExitBrokenChain,
       "ends 3 bytes into an entry"},
      {"files.idx misses its last page", "files.idx",
       [](Bytes* bytes) { bytes->resize(bytes->size() - 1024); }, kExitDamagedIndex, "not a sound index"},
      {"files.idx ends inside a page", "files.idx", [](Bytes* bytes) { bytes->resize(bytes->size() - 300); },
       kExitDamagedIndex, "not a sound index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restore_base();
    save_base();
    Bytes bytes = read_bytes(std::string("bbs/") + c.file);
    c.damage(&bytes);
    write_bytes(std::string("bbs/") + c.file, bytes);
    std::map<std::string, Bytes> before;
    for (const char* file : {"files.bbs", "areas.idx", "files.idx"})
      before[file] = read_bytes(std::string("bbs/") + file);
    file_base_reset();
    console_start_captured(false, 25, 0);
    EXPECT_EQ(run_flim({"3", "files.lst"}, {"VANTOR=bbs"}), c.status);
    EXPECT_NE(console_captured_diagnostics().find(c.reason), std::string::npos)
        << console_captured_diagnostics();
    for (const auto& [file, content] : before) EXPECT_EQ(read_bytes("bbs/" + file), content) << file;
    restore_base();
  }
}

}  // namespace
