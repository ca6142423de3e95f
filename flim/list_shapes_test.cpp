// The list shapes other than NAME SIZE DATE, descriptions from FILE_ID.DIZ,
// and imports that can be repeated (--update, --sync, --preview), on lists
// laid out as BBS file lists, DESCRIPT.ION files and archive indexes are.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>

#include "flim/console.h"
#include "flim/diz_reader.h"
#include "flim/file_base.h"
#include "flim/list_import.h"
#include "flim/program_exit.h"
#include "tests/support/flim_test_support.h"

#ifdef FLIM_HAVE_LIBZIP
#include <zip.h>
#endif

namespace {

// In these shapes the name itself decides whether a line is an entry. "GAME.ZIPS" has only 9
// characters and still fails, for its extension of four, and quotes around a name are taken off
// but do not allow a blank inside it. A dated line needs a real date of year, month and day right
// after the name: 930512 passes, 931345 would be month 13. A name alone is enough for
// kNameDescription, yet a dated line without description is refused.
TEST(ListShapes, NameFirstLinesSplitOrAreTakenForHeadings) {
  ListRules names;
  names.shape = ListShape::kNameDescription;
  ListRules dated;
  dated.shape = ListShape::kNameDateDescription;
  struct Case {
    std::string line;
    const ListRules& rules;
    bool parses;
    std::string name;
    std::string description;
  } cases[] = {
      {"CASTLE13.ZIP Castle of the Winds v1.3", names, true, "CASTLE13.ZIP", "Castle of the Winds v1.3"},
      {"castle13.zip Castle", names, true, "castle13.zip", "Castle"},
      {"README Read this first", names, true, "README", "Read this first"},
      {"NODESC.ZIP", names, true, "NODESC.ZIP", ""},
      {"\"doom19s.zip\" DOOM v1.9", names, true, "doom19s.zip", "DOOM v1.9"},
      {"\"Castle Manual.txt\" a long name", names, false, "", ""},
      {"Games for DOS", names, false, "", ""},
      {"===================", names, false, "", ""},
      {"-- Adventure --------", names, false, "", ""},
      {"*** New this month ***", names, false, "", ""},
      {"TOOLONGNAME.ZIP too long a base", names, false, "", ""},
      {"GAME.ZIPS an extension of four", names, false, "", ""},
      {"..\\AREA.DAT a path", names, false, "", ""},
      {" GAMES set in", names, false, "", ""},
      {"castle13.zip 930512 Castle of the Winds 1.3", dated, true, "castle13.zip", "Castle of the Winds 1.3"},
      {"castle13.zip 931345 a date that is none", dated, false, "", ""},
      {"castle13.zip 1234 930512 a size first", dated, false, "", ""},
      {"castle13.zip 930512", dated, false, "", ""},
      {"Index of /pub/msdos/games", dated, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FileRecord entry;
    // The verdict is checked first and ends the test when wrong, so name and description are read
    // only from an entry that was filled.
    ASSERT_EQ(parse_entry_line(c.line.c_str(), &entry, c.rules), c.parses);
    if (!c.parses) continue;
    EXPECT_EQ(std::string(entry.name.data()), c.name);
    EXPECT_EQ(std::string(entry.description.data()), c.description);
  }
}

// Line ends, tabs and runs of blanks shrink to one blank, other control bytes vanish, and 0x1a
// ends the text. Only the ESC byte of a colour sequence is a control byte, so its printable rest,
// such as "[1;33m", stays. The literal is split after \x07 because the b and e of "bell" are hex
// digits and would be read as part of the escape.
TEST(ListShapes, DizTextBecomesOneLineWithoutControlBytes) {
  struct Case {
    std::string text;
    std::string description;
  } cases[] = {
      {"CASTLE OF THE WINDS v1.3\r\n  Fantasy role-playing\r\n game for VGA\r\n",
       "CASTLE OF THE WINDS v1.3 Fantasy role-playing game for VGA"},
      {"\x1b[1;33mBRIGHT\x1b[0m\r\n\x07"
       "bell\tand tab",
       "[1;33mBRIGHT[0m bell and tab"},
      {"before the end\x1a after the end", "before the end"},
      {std::string(120, 'x'), std::string(77, 'x')},
      {"\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(diz_text_as_description(c.text, kMaxDescriptionLength), c.description);
  }
}

// Each file on the CD holds its own name as content, in lower case, while several lists name them
// in upper case; a present flag of 1 in the expected records shows that the two were matched.
class ListImport : public FlimDirectoryTest {
 protected:
  void SetUp() override {
    FlimDirectoryTest::SetUp();
    lay_out_empty_base_with_area_two_on_cd();
    for (const char* name : {"castle13.zip", "doom19s.zip", "zzt32.zip", "README", "readme.1st"})
      std::ofstream(std::string("cd/") + name) << name;
  }

  // Starts each run with a fresh file base and capture, so console_captured() tells of the last
  // run only. The files under bbs stay as they are, which the tests of repeated imports build on.
  int run(const std::vector<std::string>& arguments) {
    file_base_reset();
    console_start_captured(false, 25, 0);
    return run_flim(arguments, {"VANTOR=bbs"});
  }

  // The area's records: name, description and present flag, in chain order.
  std::vector<std::string> records() {
    Bytes files = read_bytes("bbs/files.bbs");
    std::vector<std::string> found;
    // Walks the file by offset, not along the chain; the orders agree because only area 2 gets
    // records here and new ones go to the end. A rest shorter than 186 bytes is left out.
    for (std::size_t at = 0; at + 186 <= files.size(); at += 186) {
      found.push_back(std::string(reinterpret_cast<const char*>(files.data() + at + 12)) + "|" +
                      reinterpret_cast<const char*>(files.data() + at + 25) + "|" +
                      std::to_string(files[at]));
    }
    return found;
  }

  // Takes all three base files byte by byte, so that comparing two of these maps shows a change in
  // any of them.
  std::map<std::string, Bytes> base() {
    std::map<std::string, Bytes> files;
    for (const char* file : {"files.bbs", "areas.idx", "files.idx"})
      files[file] = read_bytes(std::string("bbs/") + file);
    return files;
  }

  static std::string fixture(const char* name) { return std::string(FLIM_TESTDATA_DIR) + "/" + name; }
};

// The first description of files_bbs.lst is exactly 77 characters long, so it also shows that a
// text at the limit loses nothing. NODESC.ZIP has no file on the CD and is recorded with flag 0.
TEST_F(ListImport, EveryShapeImportsItsFilesWithTheirDescriptionsIntact) {
  struct Case {
    const char* list;
    const char* option;
    std::vector<std::string> records;
    int parse_errors;
  } cases[] = {
      {"files_bbs.lst",
       "-n",
       {"CASTLE13.ZIP|Castle of the Winds v1.3: a fantasy role-playing game with tiled VGA graphics|1",
        "DOOM19S.ZIP|DOOM v1.9 shareware episode, 3D action for a 386 with 4 MB|1",
        "ZZT32.ZIP|ZZT 3.2, text-mode adventures and a world editor|1",
        "README|Read this first: how the areas of this CD are laid out|1", "NODESC.ZIP||0"},
       6},
      {"descript.ion",
       "--name-description",
       {"castle13.zip|Castle of the Winds, fantasy role-playing|1", "doom19s.zip|DOOM v1.9 shareware|1",
        "readme.1st|Read this first|1"},
       1},
      {"archive_index.lst",
       "-y",
       {"castle13.zip|Castle of the Winds 1.3, fantasy role-playing game|1",
        "doom19s.zip|DOOM v1.9 shareware episode, 3D action|1",
        "zzt32.zip|ZZT 3.2, text-mode adventure construction set|1"},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // A plain import appends, so each row needs an empty base or it would find the records of the
    // row before.
    write_bytes("bbs/files.bbs", {});
    write_bytes("bbs/areas.idx", {});
    write_bytes("bbs/files.idx", empty_index_bytes());
    ASSERT_EQ(run({c.option, "2", fixture(c.list)}), 0) << console_captured_diagnostics();
    EXPECT_EQ(records(), c.records);
    std::size_t errors = 0;
    // The ++at moves one character past the start of a hit; without it find would return the same
    // place forever.
    for (std::size_t at = 0; (at = console_captured().find("Parsering Error", at)) != std::string::npos; ++at)
      ++errors;
    EXPECT_EQ(errors, static_cast<std::size_t>(c.parse_errors)) << console_captured();
    EXPECT_TRUE(read_base("bbs", 2).problems.empty());
  }
}

// CASTLE13.ZIP is listed twice: the second line must find the record the first one made and
// replace its description, which leaves three records for four lines.
TEST_F(ListImport, RepeatedUpdateImportChangesNoByte) {
  std::ofstream("files.lst") << "CASTLE13.ZIP 1 2 Castle of the Winds\n"
                                "DOOM19S.ZIP 1 2 DOOM\n"
                                "GONE.ZIP 1 2 not on the CD\n"
                                "CASTLE13.ZIP 1 2 Castle of the Winds, listed again\n";
  ASSERT_EQ(run({"--update", "2", "files.lst"}), 0);
  EXPECT_EQ(records(), (std::vector<std::string>{"CASTLE13.ZIP|Castle of the Winds, listed again|1",
                                                 "DOOM19S.ZIP|DOOM|1", "GONE.ZIP|not on the CD|0"}));
  const std::map<std::string, Bytes> once = base();
  ASSERT_EQ(run({"-u", "2", "files.lst"}), 0);
  EXPECT_EQ(base(), once);
  // The count is of lines, not records, hence 4 for 3 records. The first CASTLE13.ZIP line differs
  // from the stored description, but the last one sets it back, and the run as a whole counts as
  // no change.
  EXPECT_NE(console_captured().find("0 added, 4 updated (0 changed), 0 marked absent."), std::string::npos)
      << console_captured();
  EXPECT_TRUE(read_base("bbs", 2).problems.empty());

  // What changed on the CD and in the list reaches the records in place: a
  // new size, a file that came, a new description; a line without one keeps
  // the old.
  std::ofstream("cd/doom19s.zip") << "a longer file than before";
  std::ofstream("cd/gone.zip") << "here now";
  std::ofstream("more.lst") << "DOOM19S.ZIP 1 2 DOOM v1.9\nGONE.ZIP 1 2\nNEW.ZIP 1 2 new\n";
  // -e is needed for "GONE.ZIP 1 2", which ends in its date field; its empty description must not
  // wipe out the stored one.
  ASSERT_EQ(run({"-u", "-e", "2", "more.lst"}), 0);
  EXPECT_EQ(records(), (std::vector<std::string>{"CASTLE13.ZIP|Castle of the Winds, listed again|1",
                                                 "DOOM19S.ZIP|DOOM v1.9|1", "GONE.ZIP|not on the CD|1",
                                                 "NEW.ZIP|new|0"}));
  // The size comes from the CD and not from the list, which says 1: the new content of doom19s.zip
  // is 25 bytes long. Its record is the second, so the field lies at 186 + 132.
  EXPECT_EQ(u32_at(read_bytes("bbs/files.bbs"), 186 + 132), 25u);
  EXPECT_TRUE(read_base("bbs", 2).problems.empty());

  // Without --update the same list is added again, as ever.
  ASSERT_EQ(run({"2", "files.lst"}), 0);
  // Four records were there and each of the four lines adds one, the repeated CASTLE13.ZIP
  // included.
  EXPECT_EQ(records().size(), 8u);
}

TEST_F(ListImport, SyncMarksFilesGoneFromTheCdAndDeletesNothing) {
  std::ofstream("files.lst") << "CASTLE13.ZIP 1 2 a\nDOOM19S.ZIP 1 2 b\nZZT32.ZIP 1 2 c\n";
  ASSERT_EQ(run({"2", "files.lst"}), 0);
  std::remove("cd/doom19s.zip");
  std::ofstream("empty.lst");
  ASSERT_EQ(run({"--sync", "2", "empty.lst"}), 0);
  EXPECT_NE(console_captured().find("Marked absent DOOM19S.ZIP\n"), std::string::npos) << console_captured();
  EXPECT_EQ(records(), (std::vector<std::string>{"CASTLE13.ZIP|a|1", "DOOM19S.ZIP|b|0", "ZZT32.ZIP|c|1"}));
  const std::map<std::string, Bytes> synced = base();
  // A record already marked absent must not be touched again, so a second sync leaves every byte
  // as it was.
  ASSERT_EQ(run({"--sync", "2", "empty.lst"}), 0);
  EXPECT_EQ(base(), synced);
  EXPECT_TRUE(read_base("bbs", 2).problems.empty());
}

// The preview has to remember what it would have added: ZZT32.ZIP is not in the base, so its first
// line counts as an addition and its second as an update. With CASTLE13.ZIP that makes 1 to add
// and 2 to update.
TEST_F(ListImport, PreviewTellsWhatWouldHappenAndWritesNothing) {
  std::ofstream("files.lst") << "CASTLE13.ZIP 1 2 a\nDOOM19S.ZIP 1 2 b\n";
  ASSERT_EQ(run({"2", "files.lst"}), 0);
  std::remove("cd/doom19s.zip");
  std::ofstream("next.lst") << "CASTLE13.ZIP 1 2 a\nZZT32.ZIP 1 2 c\nZZT32.ZIP 1 2 twice\n";
  const std::map<std::string, Bytes> before = base();
  ASSERT_EQ(run({"--preview", "--update", "--sync", "2", "next.lst"}), 0);
  EXPECT_EQ(base(), before);
  EXPECT_EQ(file_exists("-TMP.!!!"), 0);
  const std::string& told = console_captured();
  // Adjacent literals run together, so the first string asks for the four lines in this order with
  // nothing between them.
  for (const char* line : {"Would update CASTLE13.ZIP\nWould add ZZT32.ZIP\nWould update ZZT32.ZIP\nWould "
                           "mark absent DOOM19S.ZIP\n",
                           "Preview: 1 to add, 2 to update, 1 to mark absent; nothing written.\n"})
    EXPECT_NE(told.find(line), std::string::npos) << told;
  // A base the preview may only read is enough for it.
  for (const char* file : {"files.bbs", "areas.idx", "files.idx"})
    ASSERT_EQ(chmod((std::string("bbs/") + file).c_str(), 0444), 0);
  EXPECT_EQ(run({"--preview", "2", "next.lst"}), 0) << console_captured_diagnostics();
  EXPECT_EQ(base(), before);
}

#ifdef FLIM_HAVE_LIBZIP
// A ZIP archive holding the files given (name, content).
void write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, content] : files) {
    // The last argument 0 leaves the buffer with the caller: libzip keeps only the pointer, so
    // files must live until zip_close has read the contents and written the archive.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}
#endif

// The archive is asked only when the list gives no description, so DOOM19S.ZIP keeps the list's
// words although it holds a FILE_ID.DIZ. The member name is matched in any case, as file_id.diz in
// CASTLE13.ZIP shows.
TEST_F(ListImport, DizGivesAZipListedWithoutADescriptionItsFileIdDiz) {
  if (!diz_is_available()) {
    std::ofstream("files.lst") << "CASTLE13.ZIP\n";
    EXPECT_EQ(run({"-n", "--diz", "2", "files.lst"}), kExitUsage);
    GTEST_SKIP() << "flim is built without libzip";
  }
#ifdef FLIM_HAVE_LIBZIP
  write_zip("cd/castle13.zip", {{"CASTLE.EXE", "MZ"},
                                {"file_id.diz",
                                 "CASTLE OF THE WINDS v1.3\r\n Fantasy role-playing\r\n"
                                 " game for VGA \x1b[5m(shareware)\x1b[0m\r\n\x1a"}});
  write_zip("cd/doom19s.zip", {{"FILE_ID.DIZ", "DOOM v1.9 from the archive"}});
  write_zip("cd/zzt32.zip", {{"ZZT.EXE", "MZ"}});
  std::ofstream("cd/broken.zip") << "no archive at all";
  std::ofstream("files.lst")
      << "CASTLE13.ZIP\nDOOM19S.ZIP DOOM as the list says\nZZT32.ZIP\nBROKEN.ZIP\nREADME\n";
  // A ZIP without the member, a broken archive and a file that is no ZIP are no errors: the run
  // ends with 0 and each gets a record with an empty description.
  ASSERT_EQ(run({"-n", "--diz", "2", "files.lst"}), 0) << console_captured_diagnostics();
  EXPECT_EQ(records(),
            (std::vector<std::string>{
                "CASTLE13.ZIP|CASTLE OF THE WINDS v1.3 Fantasy role-playing game for VGA "
                "[5m(shareware)[0m|1",
                "DOOM19S.ZIP|DOOM as the list says|1", "ZZT32.ZIP||1", "BROKEN.ZIP||1", "README||1"}));
#endif
}

}  // namespace
