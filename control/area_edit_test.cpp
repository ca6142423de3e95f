// The Area Controls as operator sessions on the headless backend, with the
// bytes of area.dat and systems.dat checked afterwards.
#include "control/area_edit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "control/control_screen.h"
#include "control/control_state.h"
#include "data/file_services.h"
#include "data/record_changes.h"
#include "data/safe_rewrite.h"
#include "images/control_images.h"
#include "platform/headless.h"
#include "tests/support/control_test_support.h"
#include "tests/support/unprivileged.h"
#include "tui/input.h"
#include "tui/window.h"

namespace {

// Keeps the control screen open as the bottom window while an operation runs on top of it. then()
// queues what the operator does at the next wait and run() performs the operation, so the queued
// steps must follow the order of its prompts. An open window count of 1 afterwards means that the
// operation closed its own windows.
class AreaEdit : public ControlSession {
 protected:
  // edit_area and view_area take their area from current_area() and return at once when it is 0,
  // so the number is set here before they run.
  void show_screen(int area_number) {
    screen_ = win_show_image(0, 0, img_control_screen);
    set_current_area(area_number);
    draw_area_header();
    draw_system_columns();
  }
  void TearDown() override {
    // A test that closes the screen itself sets screen_ to null, which keeps it from being closed
    // a second time here.
    if (screen_ != nullptr) win_close(screen_);
    ControlSession::TearDown();
  }
  WindowHandle screen_ = nullptr;
};

TEST_F(AreaEdit, AddFromTheThirdBoardTakesItsNumberAndName) {
  write_bytes("msgboard.bbs", encode_boards({"One", "Two", "A board name of thirty chars!!", "Four"}));
  std::vector<AreaRecord> areas = {make_area("FOUR", "Four", 4), make_area("ONE", "One", 1)};
  write_bytes("area.dat", encode_areas(areas));
  show_screen(4);
  then([this] {
    EXPECT_EQ(screen_text(2, 31, 33), "One");
    // The list starts on the first board. Two steps down reach index 2, which is stored as area
    // number 2 + 1 = 3.
    key(kKeyDown);
    key(kKeyDown);
    key(kKeyEnter);
  });
  then([this] {
    EXPECT_EQ(screen_text(10, 5, 18), "Enter ECHO Tag");
    type_line("third.echo");
  });
  then([this] {
    EXPECT_EQ(screen_text(6, 20, 36), "Area Access Level");
    EXPECT_EQ(screen_text(6, 39, 43), "0    ");  // starts with "0"
    type_line("");
  });
  run(add_area);
  // The record goes to the end of the file, not into number order. The tag is stored in capitals
  // and the name keeps the first 21 of the board's 30 characters.
  areas.push_back(make_area("THIRD.ECHO", "A board name of thirt", 3, 0));
  EXPECT_EQ(read_bytes("area.dat"), encode_areas(areas));
  // Adding an area does not make it the current one.
  EXPECT_EQ(current_area(), 4);
  EXPECT_EQ(win_open_count(), 1);
}

TEST_F(AreaEdit, AddCreatesAreaFileAndStoresTheAccessLevel) {
  write_bytes("msgboard.bbs", encode_boards({"Only"}));
  show_screen(0);
  // With no area.dat the read-only check lets the Add through, and the list is the first thing to
  // wait.
  then([this] { key(kKeyEnter); });
  then([this] { type_line("Tag"); });
  then([this] { type_line("25"); });  // after the "0" already there: 025
  run(add_area);
  // The field's text 025 is read as decimal 25; an octal reading would have given 21.
  EXPECT_EQ(read_bytes("area.dat"), encode_areas({make_area("TAG", "Only", 1, 25)}));
}

TEST_F(AreaEdit, AddRefusesABoardThatHasAnArea) {
  write_bytes("msgboard.bbs", encode_boards({"One", "Two"}));
  const Bytes areas = encode_areas({make_area("X", "Other", 9), make_area("TWO", "Two", 2)});
  write_bytes("area.dat", areas);
  show_screen(9);
  // End reaches the last board, index 1, whose number 2 already has an area. The refusal comes
  // right after the choice, so no step for the tag prompt is queued.
  then([this] {
    key(kKeyEnd);
    key(kKeyEnter);
  });
  then([this] {
    EXPECT_EQ(screen_text(4, 22, 49), "Error, Area Already Defined.");
    click(kErrorOk.row, kErrorOk.column);
  });
  run(add_area);
  EXPECT_EQ(read_bytes("area.dat"), areas);
}

TEST_F(AreaEdit, AddRefusesATagDifferingOnlyInCase) {
  write_bytes("msgboard.bbs", encode_boards({"One", "Two"}));
  const Bytes areas = encode_areas({make_area("fido.Test", "One", 1)});
  write_bytes("area.dat", areas);
  show_screen(1);
  then([this] {
    key(kKeyEnd);
    key(kKeyEnter);
  });
  // The tag is checked as soon as its prompt closes, so the error box comes next and the access
  // level is never asked.
  then([this] { type_line("FIDO.TEST"); });
  then([this] {
    EXPECT_EQ(screen_text(4, 19, 52), "Error, That Echo Tag Already Used!");
    click(kErrorOk.row, kErrorOk.column);
  });
  run(add_area);
  EXPECT_EQ(read_bytes("area.dat"), areas);
}

TEST_F(AreaEdit, AddWithAnEmptyTagOrBackingOutStoresNothing) {
  write_bytes("msgboard.bbs", encode_boards({"One"}));
  show_screen(0);
  then([this] { key(kKeyEnter); });
  then([this] { type_line(""); });
  run(add_area);
  // Escape in the list makes pick_board return -1, so the second Add ends before the tag prompt.
  then([this] { key(kKeyEscape); });
  run(add_area);
  EXPECT_FALSE(file_is_present("area.dat"));
  EXPECT_EQ(win_open_count(), 1);
}

TEST_F(AreaEdit, MissingOrEmptyBoardFileOffersNothing) {
  show_screen(0);
  // No key is queued: without board names pick_board returns before it opens a list.
  EXPECT_EQ(pick_board(), -1);
  run(add_area);
  write_bytes("msgboard.bbs", Bytes(kBoardRecordSize - 1, 'x'));  // no whole record
  EXPECT_EQ(pick_board(), -1);
  EXPECT_FALSE(file_is_present("area.dat"));
  EXPECT_EQ(win_open_count(), 1);
}

TEST_F(AreaEdit, BoardsAboveAThousandAreLeftOutAndTheOperatorIsTold) {
  std::vector<std::string> names;
  // Three boards more than the list takes. Record index 1000, the 1,001st board, can be read, and
  // that is what brings up the notice.
  for (int i = 1; i <= 1003; ++i) names.push_back("Board " + std::to_string(i));
  write_bytes("msgboard.bbs", encode_boards(names));
  show_screen(0);
  // Taken before the notice is drawn, to prove later that the cells under it are put back.
  const std::string bottom_row = headless_row_text(24);
  int chosen = -2;
  then([this] {
    EXPECT_EQ(screen_text(24, 55, 78), "Boards over 1000 ignored");
    key(kKeyEnd);
  });
  then([this] {
    // The list shows 20 entries below its frame on row 1, so the last one stands on row 21.
    EXPECT_EQ(screen_text(21, 31, 40), "Board 1000");
    key(kKeyEnter);
  });
  run([&chosen] { chosen = pick_board(); });
  // Indexes count from 0, so Board 1000 is 999 and its area number would be 1,000.
  EXPECT_EQ(chosen, 999);
  EXPECT_EQ(headless_row_text(24), bottom_row);
}

// The search for a used tag also finds the area's own record. The edit is let through because old
// and new tag are equal when case is ignored.
TEST_F(AreaEdit, EditAcceptsACaseChangeOfTheOwnTagAndStoresIt) {
  std::vector<AreaRecord> areas = {make_area("other", "Other", 1), make_area("mine", "Mine", 2, 5)};
  write_bytes("area.dat", encode_areas(areas));
  show_screen(2);
  then([this] {
    EXPECT_EQ(screen_text(10, 21, 24), "mine");
    // Escape empties the field first; without it the typed text would be added after the old tag.
    key(kKeyEscape);
    type_line("MINE");
  });
  then([this] {
    EXPECT_EQ(screen_text(6, 39, 43), "5    ");
    key(kKeyEscape);
    type_line("65535");
  });
  run(edit_area);
  set_text_keep_tail(areas[1].echo_tag, "MINE");
  // The largest value that the 16-bit level holds.
  areas[1].access_level = 65535;
  EXPECT_EQ(read_bytes("area.dat"), encode_areas(areas));
}

TEST_F(AreaEdit, EditRefusesAnotherAreasTagAndKeepsTheFile) {
  const Bytes areas = encode_areas({make_area("OTHER", "Other", 1), make_area("MINE", "Mine", 2)});
  write_bytes("area.dat", areas);
  show_screen(2);
  then([this] {
    key(kKeyEscape);
    // The match with OTHER ignores case, and the area's own tag is MINE, so this counts as another
    // area's tag.
    type_line("other");
  });
  then([this] { click(kErrorOk.row, kErrorOk.column); });
  run(edit_area);
  then([this] {
    key(kKeyEscape);
    type_line("");  // an empty tag cancels
  });
  run(edit_area);
  EXPECT_EQ(read_bytes("area.dat"), areas);
}

TEST_F(AreaEdit, EditLeftAsItWasKeepsEveryByte) {
  AreaRecord area = make_area("TAG", "Name", 3, 7);
  // TAG ends at index 3, so index 10 lies behind the terminator, where a rewrite that clears the
  // rest of the field would show.
  area.echo_tag[10] = 'z';  // bytes after the NUL
  area.area_name[20] = 'q';
  write_bytes("area.dat", encode_areas({area}));
  const Bytes before = read_bytes("area.dat");
  show_screen(3);
  // Enter on an untouched field reports no change, so the tag is not written into the record
  // again. The level does go through text, from 7 to "7" and back.
  then([this] { key(kKeyEnter); });
  then([this] { key(kKeyEnter); });
  run(edit_area);
  EXPECT_EQ(read_bytes("area.dat"), before);
}

TEST_F(AreaEdit, EditOfAnAreaRemovedMeanwhileWritesNothing) {
  write_bytes("area.dat", encode_areas({make_area("A", "Alpha", 3)}));
  show_screen(3);
  const Bytes replaced = encode_areas({make_area("B", "Beta", 4)});
  then([this, &replaced] {
    // The edit has already read area 3 when its tag prompt waits, so the record disappears between
    // that read and the save.
    write_bytes("area.dat", replaced);  // another program rewrites area.dat
    type_line("A2");
  });
  // No step follows for a message box: the save finds no area 3 and the operator is told nothing.
  then([this] { type_line("1"); });
  run(edit_area);
  EXPECT_EQ(read_bytes("area.dat"), replaced);
}

TEST_F(AreaEdit, ChangeAreaReturnsTheNumberOfThePickedRecord) {
  write_bytes("area.dat", encode_areas({make_area("A", "Alpha", 12), make_area("B", "Beta", 3)}));
  show_screen(12);
  int chosen = 0;
  // The list keeps the order of the file, so one step down is Beta, and its stored number 3 comes
  // back, not its position.
  then([this] {
    key(kKeyDown);
    key(kKeyEnter);
  });
  run([&chosen] { chosen = change_area(); });
  EXPECT_EQ(chosen, 3);
  then([this] { key(kKeyEscape); });
  run([&chosen] { chosen = change_area(); });
  EXPECT_EQ(chosen, -1);
  // An empty file and a missing one both give -1 without opening a list, so no key is queued for
  // them.
  write_bytes("area.dat", {});
  EXPECT_EQ(change_area(), -1);
  std::remove("area.dat");
  EXPECT_EQ(change_area(), -1);
}

TEST_F(AreaEdit, ViewShowsTagAndLevelUntilOk) {
  write_bytes("area.dat", encode_areas({make_area("VIEW.ME", "View", 6, 444)}));
  show_screen(6);
  then([this] {
    EXPECT_EQ(screen_text(5, 23, 29), "VIEW.ME");
    // White, 15, on magenta, 5, gives 5 * 16 + 15 = 95, which is 0x5F.
    EXPECT_EQ(headless_cell_attr(5, 23), 0x5F);
    EXPECT_EQ(screen_text(8, 27, 29), "444");
    EXPECT_EQ(headless_pointer_row(), 9);
    EXPECT_EQ(headless_pointer_column(), 47);
    click(7, 47);   // above OK: ignored
    click(10, 50);  // OK's corner
  });
  run(view_area);
  EXPECT_EQ(win_open_count(), 1);
}

TEST_F(AreaEdit, DeleteAreaRemovesEveryRecordOfTheNumberAndItsFlags) {
  AreaRecord seven = make_area("SEVEN", "Seven", 7);
  AreaRecord keep = make_area("KEEP", "Keep", 8);
  // Area 7 stands in the file twice, on both sides of the kept record, so a delete that stopped at
  // the first match would fail.
  Bytes areas = encode_areas({seven, keep, seven});
  areas.push_back(0x55);  // a trailing partial record is dropped by the rewrite
  // The file is found although its name is not in lower case, and the rewrite must keep that
  // spelling.
  write_bytes("Area.dat", areas);
  std::vector<SystemRecord> systems = {make_system(1, 1, 1, {7, 8}), make_system(1, 1, 2, {8})};
  write_bytes("systems.dat", encode_systems(systems));
  delete_area(7);
  EXPECT_EQ(read_bytes("Area.dat"), encode_areas({keep}));
  // Only the first system received area 7; its flag for area 8 and the whole second record must
  // stay as they were.
  set_area_flag(systems[0], 7, false);
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems(systems));
  EXPECT_EQ(names_besides_lock_file(), (std::vector<std::string>{"Area.dat", "systems.dat"}));
}

// Area 7 is deleted from an installation of three areas (one kept) and three
// systems, two of which receive area 7 and all of which receive area 8.
class AreaDelete : public AreaEdit {
 protected:
  void SetUp() override {
    AreaEdit::SetUp();
    const AreaRecord seven = make_area("SEVEN", "Seven", 7);
    const AreaRecord eight = make_area("EIGHT", "Eight", 8);
    old_areas = encode_areas({seven, eight, seven});
    new_areas = encode_areas({eight});
    std::vector<SystemRecord> systems = {make_system(1, 1, 1, {7, 8}), make_system(1, 1, 2, {8}),
                                         make_system(1, 1, 3, {8, 7})};
    old_systems = encode_systems(systems);
    // The expected file is made from the same records with just the flag of area 7 cleared, so a
    // difference in another byte fails the comparison.
    for (SystemRecord& system : systems) set_area_flag(system, 7, false);
    new_systems = encode_systems(systems);
    lay_out();
  }
  // Also called at the start of each round of a loop, so that no round begins with what the one
  // before left.
  void lay_out() {
    write_bytes("area.dat", old_areas);
    write_bytes("systems.dat", old_systems);
  }
  // Only the two record files, nothing left of a rewrite.
  void expect_no_scratch() {
    EXPECT_EQ(names_besides_lock_file(), (std::vector<std::string>{"area.dat", "systems.dat"}));
  }

  Bytes old_areas, new_areas, old_systems, new_systems;
};

// The writes of a delete before its renames: the new systems.dat, then the
// new area.dat.
constexpr int kDeleteWrites = 2;

TEST_F(AreaDelete, AFailedWriteAtAnyPointChangesNeitherFile) {
  for (int failing = 0; failing < kDeleteWrites; ++failing) {
    SCOPED_TRACE(failing);
    lay_out();
    // The hook gets the running number of the write and returns an error number, or 0 to let the
    // write go on. Number 0 is systems.dat, number 1 is area.dat.
    file_services_set_write_hook([failing](int index) { return index == failing ? ENOSPC : 0; });
    const DoorResult result = delete_area_records(7);
    file_services_set_write_hook(nullptr);
    EXPECT_EQ(result.failure.error, kErrNoNumber);
    EXPECT_EQ(result.failure.file, failing == 0 ? kSystemsFileName : kAreaFileName);
    // Both new files are written before the first rename, so even a failure in the second write
    // leaves systems.dat as it was.
    EXPECT_EQ(read_bytes("area.dat"), old_areas);
    EXPECT_EQ(read_bytes("systems.dat"), old_systems);
    expect_no_scratch();
  }
}

TEST_F(AreaDelete, AFailedRenameIsReportedAndTheNextDeleteCompletes) {
  // The first rename (systems.dat) failing changes nothing; the second
  // (area.dat) leaves the area with no system receiving it.
  for (int failing = 0; failing < 2; ++failing) {
    SCOPED_TRACE(failing);
    lay_out();
    file_services_set_rename_hook([failing](int index) { return index == failing ? EIO : 0; });
    const DoorResult result = delete_area_records(7);
    file_services_set_rename_hook(nullptr);
    EXPECT_EQ(result.failure.error, kErrNoNumber);
    EXPECT_EQ(result.failure.file, failing == 0 ? kSystemsFileName : kAreaFileName);
    EXPECT_EQ(read_bytes("area.dat"), old_areas);
    EXPECT_EQ(read_bytes("systems.dat"), failing == 0 ? old_systems : new_systems);
    expect_no_scratch();
    // area.dat still lists the area after either failure, so the delete can simply be run again;
    // flags that are already cleared do no harm.
    EXPECT_EQ(delete_area_records(7).failure.error, 0);
    EXPECT_EQ(read_bytes("area.dat"), new_areas);
    EXPECT_EQ(read_bytes("systems.dat"), new_systems);
  }
}

// A kill at every write and at both renames, in a child process: the files
// are always both old, or (between the renames) the area still listed with
// no system receiving it; the other areas keep every subscription, and the
// next delete finishes the job and clears the killed one's scratch files.
TEST_F(AreaDelete, AKillAtAnyPointLeavesAStateTheNextDeleteCompletes) {
  // Two writes and two renames give four points, 0 to 3.
  for (int kill_at = 0; kill_at < kDeleteWrites + 2; ++kill_at) {
    SCOPED_TRACE(kill_at);
    lay_out();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      file_services_set_write_hook([kill_at](int index) {
        // _exit ends the process without destructors or exit handlers, so nothing is tidied up,
        // much as after a kill. Status 0 tells the parent that the chosen point was reached.
        if (index == kill_at) _exit(0);
        return 0;
      });
      file_services_set_rename_hook([kill_at](int index) {
        // Renames are counted after the writes: 2 is the rename of systems.dat, 3 that of
        // area.dat.
        if (kDeleteWrites + index == kill_at) _exit(0);
        return 0;
      });
      static_cast<void>(delete_area_records(7));
      // Reached only when no hook ended the child; the parent then fails on the status.
      _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child was not ended at that point";
    // At point 3 the first rename is done and the second is not, the one case in which the two
    // files differ in age.
    const bool between_renames = kill_at == kDeleteWrites + 1;
    EXPECT_EQ(read_bytes("area.dat"), old_areas);
    EXPECT_EQ(read_bytes("systems.dat"), between_renames ? new_systems : old_systems);
    for (const SystemRecord& system : read_system_records()) EXPECT_TRUE(receives_area(system, 8));
    ASSERT_EQ(delete_area_records(7).failure.error, 0);
    EXPECT_EQ(read_bytes("area.dat"), new_areas);
    EXPECT_EQ(read_bytes("systems.dat"), new_systems);
    expect_no_scratch();
  }
}

TEST_F(AreaDelete, OnAFullDiskTheScreenSaysSoAndKeepsTheArea) {
  show_screen(7);
  then([this] {
    // The flags in systems.dat are written first, and meet the full disk.
    EXPECT_EQ(screen_text(4, 19, 53), "Error, Could NOT Write Systems.Dat.");
    click(kErrorOk.row, kErrorOk.column);
  });
  // Set after the fixture has written its files, so the first write to fail belongs to the delete.
  file_services_set_write_hook([](int) { return ENOSPC; });
  run([] { delete_area(7); });
  file_services_set_write_hook(nullptr);
  EXPECT_EQ(read_bytes("area.dat"), old_areas);
  EXPECT_EQ(read_bytes("systems.dat"), old_systems);
  expect_no_scratch();
  EXPECT_EQ(win_open_count(), 1);
}

// Either file read-only: neither is replaced and the box names it. The
// session runs as a user who may not write the file (root may write any).
TEST_F(AreaDelete, AReadOnlyFileChangesNeitherAndIsNamed) {
  // Each message is padded with blanks to the 35 cells from column 19 to 53, because the whole
  // width is compared.
  struct Case {
    const char* read_only;
    const char* message;
  } cases[] = {{"area.dat", "   Error, Area.Dat Is Read-Only!   "},
               {"systems.dat", " Error, Systems.Dat Is Read-Only!  "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read_only);
    lay_out();
    // Both files are made writable first, so that just the one named by the case is read-only in
    // this round.
    ASSERT_EQ(chmod("area.dat", 0666), 0);
    ASSERT_EQ(chmod("systems.dat", 0666), 0);
    ASSERT_EQ(chmod(c.read_only, 0444), 0);
    show_screen(7);
    EXPECT_TRUE(run_unprivileged([this, &c] {
      std::string shown;
      then([this, &shown] {
        shown = screen_text(4, 19, 53);
        click(kErrorOk.row, kErrorOk.column);
      });
      run([] { delete_area(7); });
      // The single result covers the text on the box and also any expectation that failed inside
      // the function.
      return shown == c.message && !::testing::Test::HasFailure();
    }));
    EXPECT_EQ(read_bytes("area.dat"), old_areas);
    EXPECT_EQ(read_bytes("systems.dat"), old_systems);
    expect_no_scratch();
    // Each round opens its own control screen, so this one is closed before the next.
    win_close(screen_);
    screen_ = nullptr;
  }
}

TEST_F(AreaEdit, AddOnAFullDiskSaysSoAndStoresNothing) {
  write_bytes("msgboard.bbs", encode_boards({"One"}));
  const Bytes areas = encode_areas({make_area("OTHER", "Other", 9)});
  write_bytes("area.dat", areas);
  show_screen(9);
  then([this] { key(kKeyEnter); });
  then([this] { type_line("NEW.TAG"); });
  then([this] { type_line(""); });
  then([this] {
    EXPECT_EQ(screen_text(4, 19, 53), " Error, Could NOT Write Area.Dat.  ");
    click(kErrorOk.row, kErrorOk.column);
  });
  // The disk is full only from here on. The Add still asks for board, tag and level, since it
  // writes nothing until all three are known.
  file_services_set_write_hook([](int) { return ENOSPC; });
  run(add_area);
  file_services_set_write_hook(nullptr);
  EXPECT_EQ(read_bytes("area.dat"), areas);
  EXPECT_EQ(win_open_count(), 1);
}

// A double click on a board chose it and its second click ended the empty tag
// field, cancelling the Add. Keys typed ahead still reach the field.
TEST_F(AreaEdit, ADoubleClickOnABoardChoosesItOnceAndTypedKeysReachTheTag) {
  write_bytes("msgboard.bbs", encode_boards({"One", "Two"}));
  show_screen(0);
  then([] {
    headless_push_click(3, 32);  // "Two"
    headless_push_click(3, 32);
    // The first return ends the tag and the second accepts the level 0. If the second click were
    // taken as input for the tag field, the Add would end with an empty tag.
    headless_push_text("dbl\r\r");
  });
  run(add_area);
  EXPECT_EQ(read_bytes("area.dat"), encode_areas({make_area("DBL", "Two", 2, 0)}));
  EXPECT_EQ(win_open_count(), 1);
}

// Add and Edit of a read-only area.dat say so before they ask anything.
TEST_F(AreaDelete, AddAndEditOfAReadOnlyAreaFileAreRefusedAndTold) {
  // With a board to choose from, the read-only file is the only thing that stops the Add.
  write_bytes("msgboard.bbs", encode_boards({"One"}));
  ASSERT_EQ(chmod("area.dat", 0444), 0);
  for (void (*operation)() : {add_area, edit_area}) {
    show_screen(7);
    EXPECT_TRUE(run_unprivileged([this, operation] {
      std::string shown;
      // The one queued step reads the box. Had the operation opened a list or a prompt first,
      // other text would stand in these cells and the comparison would fail.
      then([this, &shown] {
        shown = screen_text(4, 19, 53);
        click(kErrorOk.row, kErrorOk.column);
      });
      run(operation);
      return shown == "   Error, Area.Dat Is Read-Only!   " && !::testing::Test::HasFailure();
    }));
    EXPECT_EQ(read_bytes("area.dat"), old_areas);
    win_close(screen_);
    screen_ = nullptr;
  }
}

}  // namespace
