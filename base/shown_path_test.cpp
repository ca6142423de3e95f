/*
 * Runs folder and path pairs through shown_path: no folder, folders with and without a final
 * slash, and paths that are relative, absolute, on a drive or empty.
 */
#include "base/shown_path.h"

#include <gtest/gtest.h>

namespace {

class ShownPath : public testing::Test {
 protected:
  // The folder is module state and would otherwise carry over into the next test.
  void TearDown() override { shown_path_set_folder(""); }
};

TEST_F(ShownPath, RelativePathsGetTheFolderAndDosSeparatorsBecomeSlashes) {
  struct Case {
    const char* folder;
    const char* path;
    const char* shown;
  } cases[] = {
      {"", "Larkmesh.cfg", "Larkmesh.cfg"},
      {"", "netmail\\5.MSG", "netmail/5.MSG"},
      {"/srv/larkmesh", "Larkmesh.cfg", "/srv/larkmesh/Larkmesh.cfg"},
      {"/srv/larkmesh/", "systems.dat", "/srv/larkmesh/systems.dat"},
      {"../node", "netmail\\5.MSG", "../node/netmail/5.MSG"},
      {"my node", "mail/.lmx-1-1.tmp", "my node/mail/.lmx-1-1.tmp"},
      {"/srv/larkmesh", "/var/spool/ftn/netmail\\2.msg", "/var/spool/ftn/netmail/2.msg"},
      {"/srv/larkmesh", "C:\\MAIL\\2.MSG", "/MAIL/2.MSG"},
      {"/srv/larkmesh", "c:mail\\2.msg", "/srv/larkmesh/mail/2.msg"},
      {"/srv/larkmesh", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.path);
    // Set anew for each case, the empty folder included, so no case depends on the one before.
    shown_path_set_folder(c.folder);
    EXPECT_EQ(shown_path(c.path), c.shown);
  }
}

}  // namespace
