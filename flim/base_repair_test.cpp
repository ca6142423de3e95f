// flim --check tells every kind of damage and writes nothing; flim --rebuild
// makes a base that the check finds sound from whatever files.bbs holds,
// telling what it changed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>

#include "data/file_services.h"
#include "flim/base_check.h"
#include "flim/console.h"
#include "flim/file_base.h"
#include "flim/program_exit.h"
#include "tests/support/flim_test_support.h"

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;
const char* const kBaseFiles[] = {"files.bbs", "areas.idx", "files.idx"};

// Builds a sound base by real imports, keeps its three files in memory and lets each test harm a
// copy on disk. A record takes 186 bytes. Area 3 holds records 0 to 59 and 62, area 5 holds
// records 60 and 61, so area 3's chain has to reach over the records of area 5.
class BaseRepair : public FlimDirectoryTest {
 protected:
  void SetUp() override {
    FlimDirectoryTest::SetUp();
    ASSERT_EQ(mkdir("bbs", 0755), 0);
    write_bytes("bbs/filboard.bbs", Bytes(8 * 204, 0));
    write_bytes("bbs/files.bbs", {});
    write_bytes("bbs/areas.idx", {});
    write_bytes("bbs/files.idx", empty_index_bytes());
    // Area 3 gets 60 files (the index splits), then area 5 two, then area 3 one more.
    std::vector<std::string> names;
    for (int number = 0; number < 60; ++number) names.push_back("GAME" + std::to_string(number) + ".ZIP");
    write_list("three.lst", names);
    write_list("five.lst", {"EDIT.ZIP", "VIEW.ZIP"});
    write_list("late.lst", {"LATE.ZIP"});
    for (auto [area, list] : {std::pair{"3", "three.lst"}, {"5", "five.lst"}, {"3", "late.lst"}}) {
      ASSERT_EQ(import(area, list), 0) << console_captured_diagnostics();
    }
    for (const char* file : kBaseFiles) sound_[file] = read_bytes(std::string("bbs/") + file);
  }

  // The reset and the new capture come before each run, so that the output read afterwards is that
  // of the last run alone, without the imports of SetUp.
  int import(const std::string& area, const std::string& list) {
    file_base_reset();
    console_start_captured(false, 25, 0);
    return run_flim({area, list}, {"VANTOR=bbs"});
  }
  int run_mode(const char* option) {
    file_base_reset();
    console_start_captured(false, 25, 0);
    return run_flim({option}, {"VANTOR=bbs"});
  }
  // Starts from the sound bytes each time, so damages do not add up. It writes only the one file:
  // call restore() first if an earlier step changed or removed another.
  void damage(const char* file, const std::function<void(Bytes*)>& change) {
    Bytes bytes = sound_[file];
    change(&bytes);
    write_bytes(std::string("bbs/") + file, bytes);
  }
  void restore() {
    for (const auto& [file, bytes] : sound_) write_bytes("bbs/" + file, bytes);
  }
  // Reads the three base files only; a leftover such as areas.idx.new does not show here and needs
  // a check of its own.
  std::map<std::string, Bytes> on_disk() {
    std::map<std::string, Bytes> files;
    for (const char* file : kBaseFiles) files[file] = read_bytes(std::string("bbs/") + file);
    return files;
  }

  // The chains as the imports left them and an index of the same keys (laid
  // out anew: a rebuild fills its pages in one go).
  void expect_rebuilt_as_sound() {
    // These two can be compared byte for byte because the imports chained the records in file
    // order, which is also the order a rebuild gives when it has no sound chain to keep.
    EXPECT_EQ(read_bytes("bbs/files.bbs"), sound_["files.bbs"]);
    EXPECT_EQ(read_bytes("bbs/areas.idx"), sound_["areas.idx"]);
    BaseCheckResult check = check_base_bytes(read_bytes("bbs/files.bbs"), read_bytes("bbs/areas.idx"),
                                             read_bytes("bbs/files.idx"));
    EXPECT_TRUE(check.problems.empty());
    // 60 names from the first list, 2 from the second and 1 from the third.
    EXPECT_EQ(check.key_count, 63u);
  }

  // Keyed by the bare file name, without "bbs/". Filled at the end of SetUp and only read after
  // that, so that restore() can bring back the same base at any time.
  std::map<std::string, Bytes> sound_;
};

// One way to harm one file. told is looked for as a part of the output, so it can be as short as
// "files.idx: ".
struct Damage {
  const char* what;
  const char* file;
  std::function<void(Bytes*)> change;
  const char* told;  // in the check's report
};

// 186 * 60 is area 5's first record, 186 * 62 the late record of area 3.
const Damage kDamages[] = {
    {"files.bbs ends inside a record", "files.bbs", [](Bytes* b) { b->resize(b->size() - 100); },
     "files.bbs: ends 86 bytes into a record at offset 11532"},
    {"areas.idx ends inside an entry", "areas.idx", [](Bytes* b) { b->push_back(3); },
     "areas.idx: ends 1 bytes into an entry"},
    {"a chain runs into another area", "files.bbs", [](Bytes* b) { put_u32_at(b, 186 * 59 + 8, 186 * 61); },
     "area 3: the chain meets the record at 11346, which belongs to area 5"},
    {"a chain runs in a circle", "files.bbs", [](Bytes* b) { put_u32_at(b, 186 * 62 + 8, 186 * 10); },
     "area 3: the chain runs in a circle at the record at 1860"},
    {"a link leads past the end", "files.bbs", [](Bytes* b) { put_u32_at(b, 186 * 62 + 8, 186 * 70); },
     "area 3: a link leads to offset 13020, which is no record of files.bbs"},
    {"an area listed twice", "areas.idx", [](Bytes* b) { b->insert(b->end(), b->begin(), b->begin() + 6); },
     "areas.idx: the entry at 12 lists area 3 again"},
    {"a key names another record", "files.bbs",
     [](Bytes* b) { std::memcpy(b->data() + 186 * 61 + 12, "ODD.ZIP", 8); },
     "files.idx: key \"VIEW.ZIP\" names the record at 11346, which holds \"ODD.ZIP\""},
    {"files.idx misses its last page", "files.idx", [](Bytes* b) { b->resize(b->size() - 1024); },
     "files.idx: "},
    {"files.idx ends inside a page", "files.idx", [](Bytes* b) { b->resize(b->size() - 300); },
     "files.idx: "},
    {"files.idx emptied beside the records", "files.idx", [](Bytes* b) { b->clear(); },
     "files.idx: empty beside the 63 record(s) of files.bbs"},
};

TEST_F(BaseRepair, CheckTellsEachDamageAndWritesNothing) {
  EXPECT_EQ(run_mode("--check"), kExitOk);
  EXPECT_EQ(console_captured(),
            "The file base is sound: 2 area(s), 63 record(s) (63 in chains), 63 name(s) in files.idx.\n");
  // The offsets told follow from the record size: 11718 bytes less 100 are 11618, which is 62
  // whole records (11532) and 86 bytes. The circle is closed by leading the last record back to
  // 186 * 10 = 1860, and the area listed twice stands at 12 because two entries of 6 bytes come
  // before it.
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    restore();
    damage(d.file, d.change);
    // Taken after the damage, so the comparison below shows that the check leaves the damaged
    // bytes as they are.
    std::map<std::string, Bytes> before = on_disk();
    EXPECT_EQ(run_mode("--check"), kExitDamagedBase);
    EXPECT_NE(console_captured().find(d.told), std::string::npos) << console_captured();
    EXPECT_NE(console_captured().find("The file base is damaged ("), std::string::npos);
    EXPECT_EQ(on_disk(), before);
  }
}

TEST_F(BaseRepair, CheckShowsAFewLinesOfEachKindAndCountsTheRest) {
  // Every record of area 3 renamed: each of its 61 keys names a record of
  // another name, one kind of problem; a chain broken besides is another.
  damage("files.bbs", [](Bytes* b) {
    for (std::size_t record = 0; record < 63; ++record) {
      // Byte 12 of a record is the first letter of its name: GAME0.ZIP becomes XAME0.ZIP, while
      // its key in files.idx stays as it was.
      if (record == 60 || record == 61) continue;  // area 5's
      (*b)[record * 186 + 12] = 'X';
    }
    // Only the link after area 3's last record is broken, so all 61 records are still reached, and
    // the note below can count 61 of them.
    put_u32_at(b, 186 * 62 + 8, 186 * 70);
  });
  EXPECT_EQ(run_mode("--check"), kExitDamagedBase);
  std::vector<std::string> lines;
  std::string report = console_captured();
  // Splits at line ends; text after the last line end would not be counted.
  for (std::size_t start = 0, end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(report.substr(start, end - start));
  // One line for the chain, three for the keys, one that counts the other 61 - 3 = 58, one note
  // and the closing line. The closing line still counts every problem: 61 + 1 = 62.
  ASSERT_EQ(lines.size(), 7u) << report;
  EXPECT_EQ(lines[0], "area 3: a link leads to offset 13020, which is no record of files.bbs");
  for (int line = 1; line <= 3; ++line) EXPECT_NE(lines[line].find("files.idx: key \""), std::string::npos);
  EXPECT_EQ(lines[4], "58 more problem(s) like: " + lines[1]);
  // rfind with position 0 can match only at the start of the line, so this tests for a prefix.
  EXPECT_EQ(lines[5].rfind("note: 61 record(s) of the chains with a name that files.idx does not hold", 0),
            0u);
  EXPECT_EQ(lines[6].rfind("The file base is damaged (62 problem(s))", 0), 0u) << lines[6];
}

TEST(CheckReport, ProblemsDifferingInNumbersAndQuotedNamesAreOneKind) {
  struct Case {
    const char* first;
    const char* second;
    bool is_same_kind;
  } cases[] = {
      {"area 3: the chain meets the record at 11346, which belongs to area 5",
       "area 12: the chain meets the record at 186, which belongs to area 1", true},
      {"files.idx: key \"A.ZIP\" names the record at 0, which holds \"B.ZIP\"",
       "files.idx: key \"LONGER.TXT\" names the record at 372, which holds \"\"", true},
      {"area 3: the chain runs in a circle at the record at 1860",
       "area 3: a link leads to offset 13020, which is no record of files.bbs", false},
  };
  // The pairs alike in kind also differ in the length of their numbers and names, down to an empty
  // name. The last pair shares the area number and differs in its words.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(problem_kind(c.first) == problem_kind(c.second), c.is_same_kind);
  }
}

TEST_F(BaseRepair, WhatAStoppedImportLeavesIsSoundAndToldAsNotes) {
  // Area 5 (records at 11160 and 11346) gets a record linked at its end
  // without a key, and a record follows that no chain holds.
  Bytes files = sound_["files.bbs"];
  // The 63 sound records end at 11718, so NOKEY.ZIP lands there and NOLINK.ZIP at 11904. NOKEY.ZIP
  // already names 11346 as the record before it and has 0 as its next link.
  for (Bytes extra :
       {file_record_bytes(5, 11346, 0, "NOKEY.ZIP"), file_record_bytes(5, 0, 0, "NOLINK.ZIP")}) {
    files.insert(files.end(), extra.begin(), extra.end());
  }
  // Completes the links around NOKEY.ZIP: the record before it leads to it, and area 5's first
  // record names it as the last. No link leads to 11904, hence 65 records with 64 in chains.
  put_u32_at(&files, 11346 + 8, 11718);
  put_u32_at(&files, 11160 + 4, 11718);
  write_bytes("bbs/files.bbs", files);
  EXPECT_EQ(run_mode("--check"), kExitOk);
  const std::string report = console_captured();
  EXPECT_NE(report.find("note: 1 record(s) of files.bbs in no chain, the first the record at 11904"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("note: 1 record(s) of the chains with a name that files.idx does not hold, the first "
                        "\"NOKEY.ZIP\" at 11718"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("The file base is sound: 2 area(s), 65 record(s) (64 in chains)"), std::string::npos);
}

TEST_F(BaseRepair, RebuildMakesEveryDamagedBaseSoundAndKeepsEveryRecord) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    restore();
    damage(d.file, d.change);
    // Read after the damage: for the file cut short, 11618 / 186 gives 62 whole records, and only
    // those have to survive.
    const Bytes files_before = read_bytes("bbs/files.bbs");
    EXPECT_EQ(run_mode("--rebuild"), kExitOk) << console_captured_diagnostics();
    const std::string told = console_captured();
    EXPECT_NE(told.find("Rebuilt: 2 area(s), "), std::string::npos) << told;

    BaseCheckResult check = check_base_bytes(read_bytes("bbs/files.bbs"), read_bytes("bbs/areas.idx"),
                                             read_bytes("bbs/files.idx"));
    ASSERT_TRUE(check.problems.empty()) << check.problems.front();
    // No notes either: a record left out of the chains or a name without a key would pass as
    // sound, yet a rebuild must leave neither.
    EXPECT_TRUE(check.notes.empty()) << check.notes.front();
    // Every whole record stays where it was, in its area's chain.
    const std::size_t whole = files_before.size() / 186;
    EXPECT_EQ(check.record_count, whole);
    EXPECT_EQ(check.linked_count, whole);
    Bytes files_after = read_bytes("bbs/files.bbs");
    for (std::size_t record = 0; record < whole; ++record) {
      // The comparison starts at byte 12 because the rebuild may change the links in bytes 4 to
      // 11; the other 174 of the 186 bytes must be the same.
      EXPECT_EQ(0, std::memcmp(files_after.data() + record * 186 + 12,
                               files_before.data() + record * 186 + 12, 174));
    }
    for (const char* file : kBaseFiles)
      EXPECT_EQ(file_exists((std::string("bbs\\") + file + ".new").c_str()), 0);
  }
}

TEST_F(BaseRepair, RebuildMakesMissingIndexesAnewFromFilesBbs) {
  for (const std::vector<const char*>& missing :
       std::vector<std::vector<const char*>>{{"files.idx"}, {"areas.idx"}, {"files.idx", "areas.idx"}}) {
    SCOPED_TRACE(missing.front());
    // Also brings back the files that the round before removed, so that only those of this round
    // are missing.
    restore();
    for (const char* file : missing) ASSERT_EQ(std::remove((std::string("bbs/") + file).c_str()), 0);
    EXPECT_EQ(run_mode("--rebuild"), kExitOk) << console_captured_diagnostics();
    for (const char* file : missing) {
      EXPECT_NE(console_captured().find(std::string("bbs/") + file + ": missing, made anew"),
                std::string::npos)
          << console_captured();
    }
    expect_rebuilt_as_sound();
  }
}

TEST_F(BaseRepair, RebuildByAnotherUserKeepsTheBbsUsersOwnerGroupAndMode) {
  // Giving files to another user takes root's rights, so the test is skipped for everyone else.
  if (geteuid() != 0) GTEST_SKIP() << "files of another owner need root";
  constexpr uid_t kBbsUser = 65534;
  restore();
  damage("files.bbs", [](Bytes* b) { b->resize(b->size() + 40, 9); });  // every file is written anew
  ASSERT_EQ(std::remove("bbs/areas.idx"), 0);                           // and one made where none was
  for (const char* file : {"files.bbs", "files.idx"}) {
    ASSERT_EQ(chown((std::string("bbs/") + file).c_str(), kBbsUser, kBbsUser), 0);
    // The mode is set on the two files that exist. areas.idx must come out with the same 0660,
    // which it can only take from files.bbs.
    ASSERT_EQ(chmod((std::string("bbs/") + file).c_str(), 0660), 0);
  }
  EXPECT_EQ(run_mode("--rebuild"), kExitOk) << console_captured_diagnostics();
  for (const char* file : kBaseFiles) {
    SCOPED_TRACE(file);
    struct stat facts {};
    ASSERT_EQ(stat((std::string("bbs/") + file).c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, kBbsUser);
    EXPECT_EQ(facts.st_gid, kBbsUser);
    // The mask drops the file type bits of st_mode and leaves the permission bits.
    EXPECT_EQ(facts.st_mode & 07777, 0660u);
  }
  expect_rebuilt_as_sound();
}

TEST_F(BaseRepair, RebuildTellsWhatItChanged) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* told;
  } cases[] = {
      {"a torn tail", [this] { damage("files.bbs", [](Bytes* b) { b->resize(b->size() + 40, 9); }); },
       "files.bbs: cut off the 40 bytes of a partial record at offset 11718"},
      {"a record in no chain",
       [this] {
         // The new record has both links 0 and nothing leads to it, so area 5's chain stays sound
         // and the rebuild appends the record instead of making the chain anew.
         damage("files.bbs", [](Bytes* b) {
           Bytes extra = file_record_bytes(5, 0, 0, "LOST.ZIP");
           b->insert(b->end(), extra.begin(), extra.end());
         });
       },
       "area 5: 1 record(s) in no chain linked at its end"},
      {"an area areas.idx does not list", [this] { damage("areas.idx", [](Bytes* b) { b->resize(6); }); },
       "area 5: not in areas.idx; its 2 record(s) chained in file order"},
      {"a record without a name",
       [this] {
         // A record without a name still belongs to area 5 and is chained there; it only gets no
         // key.
         damage("files.bbs", [](Bytes* b) {
           Bytes extra = file_record_bytes(5, 0, 0, "");
           b->insert(b->end(), extra.begin(), extra.end());
         });
       },
       "the record at 11718 has no name: not indexed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restore();
    c.damage();
    EXPECT_EQ(run_mode("--rebuild"), kExitOk);
    EXPECT_NE(console_captured().find(c.told), std::string::npos) << console_captured();
  }
  // A sound base is rebuilt to the same chains and the same keys.
  restore();
  EXPECT_EQ(run_mode("--rebuild"), kExitOk);
  EXPECT_EQ(read_bytes("bbs/files.bbs"), sound_["files.bbs"]);
  EXPECT_EQ(read_bytes("bbs/areas.idx"), sound_["areas.idx"]);
  // files.idx is compared by its keys, since its pages may be laid out differently. LATE.ZIP at
  // the end shows that area 3's chain still passes over area 5's records to its last one.
  BaseContents rebuilt = read_base("bbs", 3);
  EXPECT_EQ(rebuilt.index_keys.size(), 63u);
  EXPECT_EQ(rebuilt.chain_names.back(), "LATE.ZIP");
}

TEST_F(BaseRepair, RebuildThatCannotWriteLeavesTheOldFiles) {
  // Only areas.idx is harmed: files.bbs comes out unchanged and is not written, so areas.idx is
  // the first file whose write can fail and the one the error names.
  damage("areas.idx", [](Bytes* b) { b->push_back(3); });
  std::map<std::string, Bytes> before = on_disk();
  file_services_set_write_hook([](int) { return ENOSPC; });
  EXPECT_EQ(run_mode("--rebuild"), kExitWriteError);
  // Taken out right after the run, before the checks, so that no later write in this process meets
  // the hook.
  file_services_set_write_hook(nullptr);
  EXPECT_NE(console_captured().find("Error writing file bbs/areas.idx"), std::string::npos)
      << console_captured();
  EXPECT_NE(console_captured_diagnostics().find("No space left on device"), std::string::npos)
      << console_captured_diagnostics();
  // The old areas.idx here is the damaged one of 13 bytes: a failed rebuild must leave even that
  // as it was.
  EXPECT_EQ(on_disk(), before);
  EXPECT_EQ(file_exists("bbs\\areas.idx.new"), 0);
}

}  // namespace
