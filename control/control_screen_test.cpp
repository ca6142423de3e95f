// Sessions on the whole control screen: clicks and keys scripted on the
// headless backend over small installations in a temporary directory, with
// the screen and the files' bytes checked afterwards.
#include "control/control_screen.h"

#include <gtest/gtest.h>

#include "control/control_state.h"
#include "platform/headless.h"
#include "tests/support/control_test_support.h"
#include "tui/input.h"
#include "tui/window.h"

namespace {

constexpr int kGreyText = 0x7F;
constexpr int kTagged = 0x0E;

// Runs the whole screen against scripted input. A test writes its data files, queues steps with
// then() and starts the screen with run(). Checks on the screen sit in a later step than the input
// they depend on; checks on the final file bytes follow run().
class ControlScreen : public ControlSession {
 protected:
  // Queues the Exit click as a step of its own, so it can be called from the test body as well as
  // at the end of another step. Exit is what ends the screen's loop and lets run() return.
  void exit_screen() {
    then([this] { click(kAreaExit.row, kAreaExit.column); });
  }
};

TEST_F(ControlScreen, OpensOnTheFirstAreaAndListsItsSystemsInFileOrder) {
  // Area 2 stands before area 1 in the file, which shows that the opening area is the first record
  // and not the lowest number.
  write_bytes("area.dat",
              encode_areas({make_area("ECHO.B", "Board Two", 2), make_area("ECHO.A", "Board One", 1)}));
  // 40000 and 65535 do not fit a signed 16-bit number, so a signed conversion would print them as
  // negative. 1:100/4 belongs to area 1 alone and must not be listed.
  write_bytes("systems.dat", encode_systems({make_system(1, 100, 3, {2}), make_system(1, 100, 4, {1}),
                                             make_system(2, 40000, 65535, {2, 1})}));
  then([this] {
    EXPECT_EQ(screen_text(1, 10, 13), "2   ");
    EXPECT_EQ(screen_text(1, 26, 45), "Board Two           ");
    EXPECT_EQ(headless_cell_attr(1, 26), 0x7E);  // yellow on light grey
    EXPECT_EQ(screen_text(3, 1, 17), "1:100/3          ");
    EXPECT_EQ(screen_text(4, 1, 17), "2:40000/65535    ");  // unsigned, in file order
    EXPECT_EQ(screen_text(5, 1, 17), std::string(17, ' '));
    EXPECT_EQ(headless_cell_attr(3, 1), kGreyText);
    exit_screen();
  });
  run(system_area_control);
  EXPECT_EQ(win_open_count(), 0);
  EXPECT_EQ(current_area(), 2);
}

TEST_F(ControlScreen, ClickingTagsAndUntagsFilledEntriesOnly) {
  write_bytes("area.dat", encode_areas({make_area("ECHO.A", "Board One", 1)}));
  write_bytes("systems.dat", encode_systems({make_system(1, 1, 1, {1}), make_system(1, 1, 2, {1})}));
  then([this] {
    click(3, 5);    // tag 1:1/1
    click(4, 17);   // tag 1:1/2 at its last cell
    click(4, 17);   // and untag it again
    click(5, 5);    // empty entry: nothing
    click(3, 25);   // empty entry of column 2: nothing
    click(11, 61);  // between the button groups: nothing
  });
  then([this] {
    // A tag recolours the full width of the list, columns 1 to 17, and not just the cells its text
    // fills.
    for (int column = 1; column <= 17; ++column) {
      EXPECT_EQ(headless_cell_attr(3, column), kTagged) << column;
      EXPECT_EQ(headless_cell_attr(4, column), kGreyText) << column;
      EXPECT_EQ(headless_cell_attr(5, column), kGreyText) << column;
    }
    EXPECT_EQ(headless_cell_attr(3, 18), kGreyText);  // the frame stays
    EXPECT_TRUE(linked_entry(0, 0).tagged);
    EXPECT_FALSE(linked_entry(0, 1).tagged);
    EXPECT_FALSE(linked_entry(0, 2).tagged);
    EXPECT_EQ(win_open_count(), 1);
    exit_screen();
  });
  run(system_area_control);
}

// Three columns of 21 rows hold 63 entries, filled downwards: entry 42 is the last of column 2 and
// entry 63 the last of column 3. Systems 64 to 70 carry the area's flag too but get no cell, and
// with the list full Add answers with an error box.
TEST_F(ControlScreen, SeventyLinkedSystemsShowTheFirstSixtyThreeAndAddReportsNoRoom) {
  write_bytes("area.dat", encode_areas({make_area("BIG", "Big Board", 9)}));
  std::vector<SystemRecord> systems;
  for (int node = 1; node <= 70; ++node)
    systems.push_back(make_system(1, 2, static_cast<std::uint16_t>(node), {9}));
  write_bytes("systems.dat", encode_systems(systems));
  const Bytes before = read_bytes("systems.dat");
  then([this] {
    EXPECT_EQ(screen_text(3, 1, 6), "1:2/1 ");
    EXPECT_EQ(screen_text(23, 19, 25), "1:2/42 ");
    EXPECT_EQ(screen_text(23, 37, 43), "1:2/63 ");
    click(kSystemAdd.row, kSystemAdd.column);
  });
  then([this] {
    // The message starts at row 1, column 7 of its image, so the box stands at row 3, column 17
    // and not at the 4, 20 of its header. The pointer's cell (7, 35) is then row 4, column 18 of
    // the image, inside the OK button.
    EXPECT_EQ(screen_text(4, 24, 47), "Add Error, No Room Left!");
    EXPECT_EQ(headless_pointer_row(), 7);
    EXPECT_EQ(headless_pointer_column(), 35);
    click(4, 30);                             // the message, not the button: ignored
    click(kErrorOk.row, kErrorOk.column, 2);  // right button: ignored
  });
  then([this] {
    EXPECT_EQ(win_open_count(), 2);
    click(kErrorOk.row, kErrorOk.column);
  });
  exit_screen();
  run(system_area_control);
  EXPECT_EQ(read_bytes("systems.dat"), before);
  ASSERT_GE(headless_tones().size(), 4u);
  // Entries of zero hertz are left out, so the comparison covers the sounding notes and their
  // order, not pauses or durations.
  std::vector<int> tune;
  for (const HeadlessTone& tone : headless_tones())
    if (tone.hertz != 0) tune.push_back(tone.hertz);
  EXPECT_EQ(tune, (std::vector<int>{247, 494, 370, 247}));
}

TEST_F(ControlScreen, ViewKeepsTagsAndEditClearsThem) {
  write_bytes("area.dat", encode_areas({make_area("ECHO.A", "Board One", 1)}));
  write_bytes("systems.dat", encode_systems({make_system(1, 1, 1, {1}), make_system(1, 1, 2, {1})}));
  then([this] {
    click(3, 2);
    click(4, 2);
    click(kSystemView.row, kSystemView.column);
  });
  then([this] { click(11, 34); });  // OK of the first form
  then([this] {
    EXPECT_EQ(screen_text(2, 19, 23), "1:1/2");  // the second form
    click(11, 34);
  });
  then([this] {
    EXPECT_EQ(tagged_entries().size(), 2u);
    EXPECT_EQ(headless_cell_attr(4, 2), kTagged);
    click(kSystemEdit.row, kSystemEdit.column);
  });
  // Two systems edited without changes: keep both pickers and both fields.
  for (int system = 0; system < 2; ++system) {
    // One system takes these four steps in this order, so the loop queues eight in all; the steps
    // of the second system count on the first one's dialogs being finished.
    then([this] { click(10, 27, 2); });
    then([this] { click(10, 30, 2); });
    then([this] { key(kKeyEnter); });
    then([this] { key(kKeyEnter); });
  }
  then([this] {
    // Edit ends with a redraw even when nothing was changed, and draw_area_header drops the tags
    // when it clears the linked systems. View does not redraw, which is why the tags were still
    // there in the step before.
    EXPECT_TRUE(tagged_entries().empty());
    EXPECT_EQ(headless_cell_attr(4, 2), kGreyText);
    exit_screen();
  });
  run(system_area_control);
}

TEST_F(ControlScreen, DeletingTheCurrentAreaClearsItsFlagsAndShowsTheNextArea) {
  write_bytes("area.dat",
              encode_areas({make_area("SEVEN", "Board Seven", 7), make_area("TWO", "Board Two", 2)}));
  std::vector<SystemRecord> systems = {make_system(1, 1, 1, {7, 2}), make_system(1, 1, 2, {7}),
                                       make_system(1, 1, 3, {2})};
  write_bytes("systems.dat", encode_systems(systems));
  then([this] { click(kAreaDel.row, kAreaDel.column); });
  then([this] {
    EXPECT_EQ(screen_text(7, 10, 53), "Are you SURE you want to delete this record?");
    // The box stands at row 5, column 8, so its No button covers columns 61 to 65: the pointer
    // starts on No, not on Yes.
    EXPECT_EQ(headless_pointer_row(), 7);
    EXPECT_EQ(headless_pointer_column(), 64);
    click(kConfirmNo.row, kConfirmNo.column);
  });
  then([this] {
    EXPECT_TRUE(file_is_present("area.dat"));
    EXPECT_EQ(screen_text(1, 10, 13), "7   ");
    click(kAreaDel.row, kAreaDel.column);
  });
  then([this] { click(kConfirmYes.row, kConfirmYes.column); });
  then([this] {
    // With area 7 gone, area 2 is the first record. 1:1/2 was linked to area 7 alone, so it leaves
    // the list although its record stays in systems.dat.
    EXPECT_EQ(screen_text(1, 10, 13), "2   ");
    EXPECT_EQ(screen_text(3, 1, 5), "1:1/1");
    EXPECT_EQ(screen_text(4, 1, 5), "1:1/3");
    exit_screen();
  });
  run(system_area_control);
  EXPECT_EQ(read_bytes("area.dat"), encode_areas({make_area("TWO", "Board Two", 2)}));
  // The expected file is the starting records with flag 7 cleared, so a change to another byte or
  // to the flags of area 2 fails the test.
  for (SystemRecord& system : systems) set_area_flag(system, 7, false);
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems(systems));
}

TEST_F(ControlScreen, DeletingTheLastAreaLeavesNoCurrentArea) {
  write_bytes("area.dat", encode_areas({make_area("ONLY", "Only Board", 4)}));
  write_bytes("systems.dat", encode_systems({make_system(3, 3, 3, {4})}));
  then([this] { click(kAreaDel.row, kAreaDel.column); });
  then([this] { click(kConfirmYes.row, kConfirmYes.column); });
  then([this] {
    // With no record left the current area becomes 0, and draw_area_header returns after blanking
    // the header and clearing the list.
    EXPECT_EQ(current_area(), 0);
    EXPECT_EQ(screen_text(1, 10, 13), "    ");
    EXPECT_EQ(screen_text(1, 26, 45), std::string(20, ' '));
    EXPECT_EQ(screen_text(3, 1, 17), std::string(17, ' '));
    exit_screen();
  });
  run(system_area_control);
  EXPECT_EQ(read_bytes("area.dat"), Bytes{});
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({make_system(3, 3, 3)}));
}

TEST_F(ControlScreen, ChngWithEmptyAreaFileChangesNothing) {
  write_bytes("area.dat", {});
  then([this] {
    EXPECT_EQ(screen_text(1, 10, 13), "    ");
    click(kAreaChng.row, kAreaChng.column);
  });
  then([this] {
    EXPECT_EQ(win_open_count(), 1);  // no list came up
    EXPECT_EQ(current_area(), 0);
    click(kAreaEdit.row, kAreaEdit.column);  // no current area: nothing
    click(kAreaView.row, kAreaView.column);  // likewise
  });
  exit_screen();
  run(system_area_control);
  EXPECT_EQ(read_bytes("area.dat"), Bytes{});
  EXPECT_FALSE(file_is_present("systems.dat"));
}

TEST_F(ControlScreen, ChngMakesThePickedAreaCurrent) {
  write_bytes("area.dat", encode_areas({make_area("A", "Alpha", 5), make_area("B", "Beta", 8)}));
  write_bytes("systems.dat", encode_systems({make_system(1, 1, 1, {8})}));
  then([this] { click(kAreaChng.row, kAreaChng.column); });
  then([this] {
    EXPECT_EQ(screen_text(2, 31, 35), "Alpha");
    EXPECT_EQ(screen_text(3, 31, 35), "Beta ");
    key(kKeyDown);
    key(kKeyEnter);
  });
  then([this] {
    // Area 5 was current on opening and has no systems, so the entry below comes from the reload
    // for area 8.
    EXPECT_EQ(screen_text(1, 10, 13), "8   ");
    EXPECT_EQ(screen_text(3, 1, 5), "1:1/1");
    exit_screen();
  });
  run(system_area_control);
}

TEST_F(ControlScreen, AnAreaRemovedByAnotherProgramShowsABlankHeader) {
  write_bytes("area.dat", encode_areas({make_area("A", "Alpha", 5)}));
  write_bytes("systems.dat", encode_systems({make_system(1, 1, 1, {5})}));
  then([this] {
    EXPECT_EQ(screen_text(3, 1, 5), "1:1/1");
    click(3, 2);
    // Replaces the file under the open screen, which still has area 5 as current and 1:1/1 in its
    // columns.
    write_bytes("area.dat", encode_areas({make_area("B", "Beta", 6)}));
    click(kSystemDel.row, kSystemDel.column);  // unlinks, then redraws
  });
  then([this] {
    // Unlinking leaves the current area's number alone. The display is blank because
    // draw_area_header finds no record for 5 and returns before it fills the list.
    EXPECT_EQ(current_area(), 5);
    EXPECT_EQ(screen_text(1, 10, 13), "    ");
    EXPECT_EQ(screen_text(1, 26, 45), std::string(20, ' '));
    EXPECT_EQ(screen_text(3, 1, 17), std::string(17, ' '));
    exit_screen();
  });
  run(system_area_control);
  // Unlinking goes by the area's number and needs no record in area.dat, so flag 5 is cleared all
  // the same.
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({make_system(1, 1, 1)}));
}

// Without a mouse the screen shows the current area and leaves on Enter or
// Escape; C opens Chng; other keys do nothing.
TEST_F(ControlScreen, WithoutAMouseEnterOrEscapeLeavesAndCChangesTheArea) {
  headless_set_mouse(MouseKind::kNone);
  ms_init();
  write_bytes("area.dat", encode_areas({make_area("A", "Alpha", 5), make_area("B", "Beta", 6)}));
  // The second pass opens on Alpha again although the first ended with area 6 current, because
  // system_area_control starts from the first area of the file.
  for (int leave : {kKeyEnter, kKeyEscape}) {
    SCOPED_TRACE(leave);
    then([this] {
      EXPECT_EQ(screen_text(1, 26, 30), "Alpha");
      for (int ignored : {int{'x'}, int{'a'}, kKeyDown, kKeyPgDn}) key(ignored);
      // The button's letter is stored as 'C', so the match has to ignore case.
      key('c');
    });
    then([this] {
      EXPECT_EQ(screen_text(3, 31, 35), "Beta ");  // the list of areas
      key(kKeyDown);
      key(kKeyEnter);
    });
    then([this, leave] {
      EXPECT_EQ(screen_text(1, 26, 29), "Beta");
      key(leave);
    });
    run(system_area_control);
    EXPECT_EQ(win_open_count(), 0);
    EXPECT_EQ(current_area(), 6);
  }
}

// The same operator session with the keyboard pointer of the no-mouse mode.
class ControlScreenKeyboard : public ControlScreen {
 protected:
  // Set in the constructor, which GoogleTest runs before SetUp, so the setup and the steps see the
  // same value.
  ControlScreenKeyboard() { keyboard_pointer = true; }
};

TEST_F(ControlScreenKeyboard, AddsAnAreaAndTagsASystemWithoutAMouse) {
  write_bytes("msgboard.bbs", encode_boards({"First", "Second"}));
  // The system carries flag 2 before area 2 exists, so it is listed as soon as the new area
  // becomes current. Picking the second board is what gives the area its name and the number 2.
  write_bytes("systems.dat", encode_systems({make_system(1, 1, 1, {0, 2})}));
  then([this] {
    // No area.dat: no current area, a blank header and empty columns.
    EXPECT_EQ(current_area(), 0);
    // Columns 10 to 45 take in the fixed caption "Area Name" at column 16, which is offset 6 of
    // the 36 characters read.
    EXPECT_EQ(screen_text(1, 10, 45), std::string(36, ' ').replace(6, 9, "Area Name"));
    EXPECT_EQ(screen_text(3, 1, 17), std::string(17, ' '));
    click(kAreaAdd.row, kAreaAdd.column);
  });
  then([this] {
    key(kKeyDown);
    key(kKeyEnter);
  });
  then([this] { type_line("kbd.echo"); });
  then([this] { type_line(""); });
  then([this] {
    EXPECT_EQ(screen_text(1, 10, 13), "2   ");
    click(3, 3);
  });
  then([this] {
    EXPECT_EQ(headless_cell_attr(3, 3), kTagged);
    exit_screen();
  });
  run(system_area_control);
  EXPECT_EQ(read_bytes("area.dat"), encode_areas({make_area("KBD.ECHO", "Second", 2)}));
  EXPECT_EQ(win_open_count(), 0);
}

// A double click on a button opens its dialog once: the second click does
// not reach the zone prompt, which takes the typed zone. On a listed system
// both clicks count, so a double click tags and untags it.
TEST_F(ControlScreen, ADoubleClickOnAButtonReachesOnlyTheButton) {
  write_bytes("area.dat", encode_areas({make_area("ECHO", "Board", 3)}));
  write_bytes("systems.dat", encode_systems({make_system(2, 2, 2, {5}), make_system(1, 1, 1, {3})}));
  // Both presses are pushed together, with no step between them, so that they arrive as a double
  // click.
  then([] {
    headless_push_click(3, 5);  // 1:1/1, twice
    headless_push_click(3, 5);
  });
  then([] {
    EXPECT_EQ(headless_cell_attr(3, 5), kGreyText) << "tagged and untagged again";
    headless_push_click(kSystemAdd.row, kSystemAdd.column);
    headless_push_click(kSystemAdd.row, kSystemAdd.column);
    // Zone, net and node, each ended by Enter. They wait behind the second click, so if that click
    // were not dropped the prompt would meet it first.
    headless_push_text("2\r2\r2\r");
  });
  then([this] {
    EXPECT_EQ(screen_text(3, 1, 5), "2:2/2");  // linked, and shown in file order after the redraw
    EXPECT_EQ(screen_text(4, 1, 5), "1:1/1");
    exit_screen();
  });
  run(system_area_control);
  // 2:2/2 keeps flag 5 and gains flag 3: Add links the record that is already there and appends no
  // new one.
  EXPECT_EQ(read_bytes("systems.dat"),
            encode_systems({make_system(2, 2, 2, {5, 3}), make_system(1, 1, 1, {3})}));
}

}  // namespace
