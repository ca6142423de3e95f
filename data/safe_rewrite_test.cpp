#include "data/safe_rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "data/file_services.h"
#include "tests/support/kill_at_write.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

pid_t id_of_an_ended_process() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

struct stat facts_of(const char* name) {
  struct stat facts {};
  EXPECT_EQ(stat(name, &facts), 0) << name;
  return facts;
}

FileError replace(const char* name, const Bytes& content) {
  PreparedRewrite prepared;
  if (FileError failure = rewrite_prepare_content(name, content, &prepared)) return failure;
  return rewrite_commit_content(&prepared);
}

// The scratch name the next rewrite in this process takes first, learnt from
// a rewrite that is prepared and thrown away.
std::string next_private_name(const char* name, const char* prefix) {
  PreparedRewrite prepared;
  EXPECT_FALSE(rewrite_prepare_content(name, Bytes{1}, &prepared));
  const std::string used =
      std::filesystem::path(prepared.scratch_path.empty() ? prepared.backup_path : prepared.scratch_path)
          .filename();
  rewrite_discard(&prepared);
  const std::size_t dash = used.rfind('-');
  const int number = std::stoi(used.substr(dash + 1));
  return prefix + std::to_string(getpid()) + "-" + std::to_string(number + 1) + kRewriteScratchSuffix;
}

TEST(SafeRewrite, TheFileKeepsItsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
  TempDir dir;
  write_bytes("Larkmesh.cfg", filled(336, 1));
  ASSERT_EQ(chown("Larkmesh.cfg", kUnprivilegedId, kUnprivilegedId), 0);
  ASSERT_EQ(chmod("Larkmesh.cfg", 0640), 0);
  const ino_t old_inode = facts_of("Larkmesh.cfg").st_ino;
  ASSERT_FALSE(replace("Larkmesh.cfg", filled(336, 2)));
  const struct stat after = facts_of("Larkmesh.cfg");
  EXPECT_EQ(read_bytes("Larkmesh.cfg"), filled(336, 2));
  EXPECT_EQ(after.st_uid, kUnprivilegedId);
  EXPECT_EQ(after.st_gid, kUnprivilegedId);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_NE(after.st_ino, old_inode) << "an own file of one link is replaced by rename";
  EXPECT_EQ(file_names(), std::vector<std::string>{"Larkmesh.cfg"});
}

TEST(SafeRewrite, ASymbolicLinkIsWrittenThroughToItsTarget) {
  TempDir dir;
  std::filesystem::create_directory("shared");
  write_bytes("shared/systems.dat", filled(1022, 1));
  std::filesystem::create_symlink("shared/systems.dat", "systems.dat");
  ASSERT_FALSE(replace("systems.dat", filled(2044, 2)));
  EXPECT_TRUE(std::filesystem::is_symlink("systems.dat"));
  EXPECT_EQ(read_bytes("shared/systems.dat"), filled(2044, 2));
  EXPECT_EQ(file_names("shared"), std::vector<std::string>{"systems.dat"});
  EXPECT_EQ(file_names(), (std::vector<std::string>{"shared", "systems.dat"}));
}

// A file with a second hard link is written in place: both names keep
// showing one file, and the rollback copy is gone afterwards.
TEST(SafeRewrite, AHardLinkIsKept) {
  TempDir dir;
  write_bytes("area.dat", filled(124, 1));
  ASSERT_EQ(link("area.dat", "area.bak"), 0);
  ASSERT_FALSE(replace("area.dat", filled(62, 2)));
  EXPECT_EQ(read_bytes("area.bak"), filled(62, 2));
  EXPECT_EQ(facts_of("area.dat").st_ino, facts_of("area.bak").st_ino);
  EXPECT_EQ(file_names(), (std::vector<std::string>{"area.bak", "area.dat"}));
}

// A member of the files' group who does not own them: the file is written in
// place, so it keeps its owner, group and mode.
TEST(SafeRewrite, AMemberOfTheFilesGroupLeavesThemToTheirOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of another owner needs root to lay out";
  TempDir dir;
  write_bytes("systems.dat", filled(3066, 1));
  ASSERT_EQ(chown("systems.dat", 0, kUnprivilegedId), 0);
  ASSERT_EQ(chmod("systems.dat", 0660), 0);
  EXPECT_TRUE(run_unprivileged([] { return !replace("systems.dat", filled(1022, 2)); }));
  const struct stat after = facts_of("systems.dat");
  EXPECT_EQ(read_bytes("systems.dat"), filled(1022, 2));
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(after.st_gid, kUnprivilegedId);
  EXPECT_EQ(after.st_mode & 07777, 0660u);
  EXPECT_EQ(file_names(), std::vector<std::string>{"systems.dat"});
}

TEST(SafeRewrite, AReadOnlyFileIsRefusedAndUntouched) {
  TempDir dir;
  write_bytes("area.dat", filled(62, 1));
  ASSERT_EQ(chmod("area.dat", 0444), 0);
  EXPECT_TRUE(run_unprivileged([] {
    const FileError failure = replace("area.dat", filled(62, 2));
    return failure.error == kErrAccessDenied && file_error_is_denied(failure);
  }));
  EXPECT_EQ(read_bytes("area.dat"), filled(62, 1));
  EXPECT_EQ(file_names(), std::vector<std::string>{"area.dat"});
}

// Links planted at the names the next scratch file and the next rollback
// copy would take are passed over: their targets are never written.
TEST(SafeRewrite, NoScratchNameFollowsAPlantedLink) {
  TempDir dir;
  write_bytes("victim", {'v'});
  write_bytes("systems.dat", filled(1022, 1));
  for (const char* prefix : {kRewriteScratchPrefix, kRollbackPrefix}) {
    SCOPED_TRACE(prefix);
    if (std::string(prefix) == kRollbackPrefix) {
      ASSERT_EQ(link("systems.dat", "second"), 0);
    }
    const std::string planted = next_private_name("systems.dat", prefix);
    std::filesystem::create_symlink("victim", planted);
    ASSERT_FALSE(replace("systems.dat", filled(1022, 3)));
    EXPECT_EQ(read_bytes("systems.dat"), filled(1022, 3));
    EXPECT_EQ(read_bytes("victim"), Bytes{'v'});
    // The leftover sweep may remove it as a name of this process; it is never
    // written through or replaced by a file.
    EXPECT_TRUE(!std::filesystem::exists(std::filesystem::symlink_status(planted)) ||
                std::filesystem::is_symlink(planted));
    std::filesystem::remove(planted);
    write_bytes("systems.dat", filled(1022, 1));
  }
}

// In place, a write that fails part way puts the old content back.
TEST(SafeRewrite, AFailedWriteInPlaceLeavesTheOldContent) {
  TempDir dir;
  const Bytes original = filled(200 * 1022, 1);
  write_bytes("systems.dat", original);
  ASSERT_EQ(link("systems.dat", "other"), 0);
  const int writes = writes_made_by([] { ASSERT_FALSE(replace("systems.dat", filled(150 * 1022, 2))); });
  for (int failing = 0; failing < writes; ++failing) {
    SCOPED_TRACE(failing);
    write_bytes("systems.dat", original);
    file_services_set_write_hook([failing](int index) { return index == failing ? ENOSPC : 0; });
    const FileError failure = replace("systems.dat", filled(150 * 1022, 2));
    file_services_set_write_hook(nullptr);
    EXPECT_TRUE(file_error_is_no_space(failure));
    EXPECT_EQ(read_bytes("systems.dat"), original);
    EXPECT_EQ(file_names(), (std::vector<std::string>{"other", "systems.dat"}));
  }
}

// A kill at every write of an in-place rewrite: the file is the old one or
// the new one once rewrite_recover has run, and nothing stays behind.
TEST(SafeRewrite, AKillInPlaceIsTakenBackByTheNextRecovery) {
  TempDir dir;
  const Bytes original = filled(3 * 64 * 1024, 1);
  const Bytes changed = filled(2 * 64 * 1024 + 10, 2);
  write_bytes("area.dat", original);
  ASSERT_EQ(link("area.dat", "other"), 0);
  const int writes = writes_made_by([&] { ASSERT_FALSE(replace("area.dat", changed)); });
  ASSERT_GE(writes, 4) << "the copy and the new content take several writes";
  for (int kill_at = 0; kill_at < writes; ++kill_at) {
    SCOPED_TRACE(kill_at);
    write_bytes("area.dat", original);
    ASSERT_TRUE(killed_at_write(kill_at, [&] { static_cast<void>(replace("area.dat", changed)); }))
        << "the child was not ended at that point";
    EXPECT_FALSE(rewrite_recover());
    EXPECT_EQ(read_bytes("area.dat"), original);
    EXPECT_EQ(file_names(), (std::vector<std::string>{"area.dat", "other"}));
  }
}

TEST(SafeRewrite, RecoveryTakesOnlyWholeCopiesOfThisUserNamingAFileHere) {
  TempDir dir;
  write_bytes("area.dat", filled(62, 9));
  // Made by a rewrite that is then left half done: its copy stays.
  ASSERT_EQ(link("area.dat", "other"), 0);
  PreparedRewrite prepared;
  ASSERT_FALSE(rewrite_prepare_content("area.dat", filled(62, 5), &prepared));
  const std::string copy = std::filesystem::path(prepared.backup_path).filename();
  ASSERT_FALSE(copy.empty());
  const Bytes whole_copy = read_bytes(copy);
  rewrite_discard(&prepared);

  struct Case {
    const char* what;
    Bytes copy;
    Bytes area_after;
    bool copy_stays;
  } cases[] = {
      {"a whole copy is written back", whole_copy, filled(62, 9), false},
      {"a copy cut short is only removed", Bytes(whole_copy.begin(), whole_copy.end() - 1), filled(62, 7),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes("area.dat", filled(62, 7));  // as a half-done change left it
    const std::string dead_copy = std::string(kRollbackPrefix) + std::to_string(id_of_an_ended_process()) +
                                  "-0" + kRewriteScratchSuffix;
    write_bytes(dead_copy, c.copy);
    EXPECT_FALSE(rewrite_recover());
    EXPECT_EQ(read_bytes("area.dat"), c.area_after);
    EXPECT_EQ(std::filesystem::exists(dead_copy), c.copy_stays);
  }
}

}  // namespace
