// The System Controls as operator sessions on the headless backend, with the
// bytes of systems.dat checked afterwards.
#include "control/system_edit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "control/control_screen.h"
#include "control/control_state.h"
#include "data/file_services.h"
#include "data/records_lock.h"
#include "images/control_images.h"
#include "platform/headless.h"
#include "robot/areafix.h"
#include "tests/support/areafix_test_support.h"
#include "tests/support/control_test_support.h"
#include "tests/support/unprivileged.h"
#include "tui/input.h"
#include "tui/window.h"

namespace {

// Runs the operations over the control screen as system_area_control shows it,
// with the columns filled for the current area.
class SystemEdit : public ControlSession {
 protected:
  // The area must have a record for its systems to be listed; tests that do
  // not care about area.dat get a one-area file here.
  void show_screen(int area_number) {
    if (area_number != 0 && !file_is_present("area.dat"))
      write_bytes("area.dat", encode_areas({make_area("ECHO", "Board", area_number)}));
    screen_ = win_show_image(0, 0, img_control_screen);
    set_current_area(area_number);
    draw_area_header();
    draw_system_columns();
  }
  void TearDown() override {
    if (screen_ != nullptr) win_close(screen_);
    ControlSession::TearDown();
  }
  void tag(int column, int entry) { linked_entry(column, entry).tagged = true; }

  // Zone, net and node answered in the three prompts.
  void answer_address(const std::string& zone, const std::string& net, const std::string& node) {
    then([this, zone] {
      EXPECT_EQ(screen_text(9, 22, 38), "Enter Zone Number");
      type_line(zone);
    });
    then([this, net] {
      EXPECT_EQ(screen_text(9, 22, 37), "Enter Net Number");
      type_line(net);
    });
    then([this, node] {
      EXPECT_EQ(screen_text(9, 22, 38), "Enter Node Number");
      type_line(node);
    });
  }

  WindowHandle screen_ = nullptr;
};

TEST_F(SystemEdit, AddCreatesANewSystemWithEveryAnswer) {
  write_bytes("area.dat", encode_areas({make_area("ECHO", "Board", 3)}));
  show_screen(3);
  answer_address("70000", "20", "5");  // 70000 keeps its low 16 bits: 4464
  then([this] {
    EXPECT_EQ(screen_text(9, 23, 38), "Areafix Password");
    type_line("pass word");  // the 9th character replaces the 8th
  });
  then([this] {
    EXPECT_EQ(screen_text(1, 19, 37), "Select Archive Type");
    EXPECT_EQ(headless_pointer_row(), 7);
    EXPECT_EQ(headless_pointer_column(), 26);
    click(7, 26, 2);  // the right button does not answer here
    click(2, 26);     // nor a click beside the buttons
    click(7, 26);     // " Zip "
  });
  then([this] {
    EXPECT_EQ(screen_text(4, 20, 43), "Select File Attach Attr.");
    EXPECT_EQ(headless_pointer_row(), 7);
    EXPECT_EQ(headless_pointer_column(), 30);
    click(10, 36);  // "  HOLD  " at its right edge
  });
  then([this] {
    EXPECT_EQ(screen_text(6, 20, 37), "System Access Levl");
    type_line("7");
  });
  run(add_system);
  SystemRecord expected;
  expected.zone = 4464;
  expected.net = 20;
  expected.node = 5;
  expected.archive_code = 'Z';
  expected.attach_code = 'H';
  expected.access_level = 7;
  set_text_keep_tail(expected.areafix_password, "PASS WOD");
  set_area_flag(expected, 3, true);
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({expected}));
  EXPECT_EQ(win_open_count(), 1);
}

TEST_F(SystemEdit, AddLinksASystemOfAnotherAreaWithoutAskingMore) {
  write_bytes("area.dat", encode_areas({make_area("ECHO", "Board", 3)}));
  std::vector<SystemRecord> systems = {make_system(1, 1, 1, {5}), make_system(2, 2, 2, {5})};
  write_bytes("systems.dat", encode_systems(systems));
  show_screen(3);
  answer_address("2", "2", "2");
  run(add_system);
  set_area_flag(systems[1], 3, true);
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems(systems));
  draw_area_header();
  draw_system_columns();
  EXPECT_EQ(screen_text(3, 1, 5), "2:2/2");
}

TEST_F(SystemEdit, AddOfAShownSystemReportsErrorTwo) {
  std::vector<SystemRecord> systems = {make_system(1, 1, 1, {3})};
  write_bytes("area.dat", encode_areas({make_area("ECHO", "Board", 3)}));
  write_bytes("systems.dat", encode_systems(systems));
  show_screen(3);
  answer_address("1", "1", "1");
  then([this] {
    EXPECT_EQ(screen_text(4, 19, 53), "Error, System Already Getting Area.");
    click(kErrorOk.row, kErrorOk.column);
  });
  run(add_system);
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems(systems));
}

TEST_F(SystemEdit, ZeroZoneOrNetCancelsQuietly) {
  show_screen(3);
  then([this] { type_line("0"); });  // zone 0: nothing more is asked
  run(add_system);
  then([this] { type_line("1"); });
  then([this] { type_line(""); });  // an empty net is 0
  run(add_system);
  EXPECT_FALSE(file_is_present("systems.dat"));
  EXPECT_EQ(win_open_count(), 1);
  EXPECT_TRUE(headless_pointer_shown());
}

TEST_F(SystemEdit, AddWithoutCurrentAreaStoresFlagZero) {
  show_screen(0);
  answer_address("1", "2", "0");  // node 0 is allowed
  then([this] { type_line(""); });
  then([this] { click(4, 26); });   // " Arj "
  then([this] { click(13, 30); });  // " Normal "
  then([this] { type_line(""); });
  run(add_system);
  SystemRecord expected;
  expected.zone = 1;
  expected.net = 2;
  expected.archive_code = 'J';
  expected.attach_code = 'N';
  set_area_flag(expected, 0, true);
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({expected}));
  draw_area_header();
  draw_system_columns();
  EXPECT_EQ(screen_text(3, 1, 17), std::string(17, ' '));
}

TEST_F(SystemEdit, DelEditAndViewWithoutTagsReportErrorFive) {
  write_bytes("systems.dat", encode_systems({make_system(1, 1, 1, {3})}));
  const Bytes before = read_bytes("systems.dat");
  show_screen(3);
  for (void (*operation)() : {unlink_tagged_systems, edit_tagged_systems, view_tagged_systems}) {
    then([this] {
      EXPECT_EQ(screen_text(4, 21, 50), "Error, No Systems Were Tagged!");
      click(kErrorOk.row, kErrorOk.column);
    });
    run(operation);
  }
  EXPECT_EQ(read_bytes("systems.dat"), before);
}

TEST_F(SystemEdit, DelUnlinksOnlyTheTaggedSystems) {
  std::vector<SystemRecord> systems = {make_system(1, 1, 1, {3, 4}), make_system(1, 1, 2, {3}),
                                       make_system(1, 1, 3, {3})};
  write_bytes("systems.dat", encode_systems(systems));
  show_screen(3);
  tag(0, 0);
  tag(0, 2);
  run(unlink_tagged_systems);
  set_area_flag(systems[0], 3, false);
  set_area_flag(systems[2], 3, false);
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems(systems));
  EXPECT_EQ(win_open_count(), 1);
}

TEST_F(SystemEdit, EditAnsweredWithRightClicksAndEnterRewritesTheRecordUnchanged) {
  SystemRecord system = make_system(1, 40000, 7, {3});
  system.archive_code = 'L';
  system.attach_code = 'H';
  system.access_level = 65535;
  system.areafix_password = {'P', 'W', 0, 'x', 'y', 'z', 1, 2, 3, 4};  // bytes after the NUL are kept
  std::vector<SystemRecord> systems = {make_system(1, 1, 1, {3}), system};
  write_bytes("systems.dat", encode_systems(systems));
  const Bytes before = read_bytes("systems.dat");
  show_screen(3);
  tag(0, 1);
  then([this] {
    EXPECT_EQ(screen_text(2, 60, 69), "1:-25536/7");  // "%d", as on the system form
    EXPECT_EQ(screen_text(10, 25, 29), "Lharc");
    EXPECT_EQ(headless_cell_attr(10, 25), 0xDE);  // blinking yellow on magenta
    EXPECT_EQ(headless_cell_attr(10, 29), 0xDE);
    EXPECT_EQ(headless_cell_attr(7, 25), 0x5F);
    EXPECT_EQ(headless_pointer_row(), 10);
    EXPECT_EQ(headless_pointer_column(), 27);
    click(20, 60, 2);
  });
  then([this] {
    EXPECT_EQ(headless_cell_attr(10, 28), 0xDE);  // "  HOLD  "
    EXPECT_EQ(headless_cell_attr(10, 35), 0xDE);
    EXPECT_EQ(headless_pointer_column(), 31);
    click(1, 1, 2);
  });
  then([this] {
    EXPECT_EQ(screen_text(6, 39, 43), "65535");
    key(kKeyEnter);
  });
  then([this] {
    EXPECT_EQ(screen_text(6, 40, 47), "PW      ");
    key(kKeyEnter);
  });
  run(edit_tagged_systems);
  EXPECT_EQ(read_bytes("systems.dat"), before);
  EXPECT_EQ(win_open_count(), 1);
}

TEST_F(SystemEdit, EditChangesEveryField) {
  std::vector<SystemRecord> systems = {make_system(5, 5, 5, {3})};
  write_bytes("systems.dat", encode_systems(systems));
  show_screen(3);
  tag(0, 0);
  then([this] { click(19, 27); });  // " Arc "
  then([this] { click(7, 30); });   // " Crash  "
  then([this] {
    key(kKeyEscape);  // clears the level
    type_line("300");
  });
  then([this] {
    key(kKeyEscape);
    type_line("new");
  });
  run(edit_tagged_systems);
  systems[0].archive_code = 'A';
  systems[0].attach_code = 'C';
  systems[0].access_level = 300;
  set_text_keep_tail(systems[0].areafix_password, "NEW");
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems(systems));
}

// The robot, run as a process of its own (lmx -A from cron), answers a
// request of the system while the operator is in its Edit dialogs. Here
// the robot's run starts at the password prompt and ends before the
// operator's Enter.
void robot_answers_meanwhile(const std::string& request_text) {
  std::filesystem::create_directory("mail");
  write_config("mail\\", {{1, 100, 1}}, false);
  write_bytes("mail/1.MSG",
              request_bytes(make_request_header("Sysop", "Areafix", "", 1, 100, 5, 1, 100, 1), request_text));
  const pid_t robot = fork();
  ASSERT_GE(robot, 0);
  if (robot == 0) {
    std::FILE* console = std::fopen("/dev/null", "w");
    AreafixOptions options;
    options.diagnostics = console;
    options.log_file.clear();
    _exit(run_areafix_on(console, false, options));
  }
  int status = -1;
  ASSERT_EQ(waitpid(robot, &status, 0), robot);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), kAreafixExitDone);
  ASSERT_FALSE(std::filesystem::exists("mail/1.MSG")) << "the robot answered it";
}

// "Added RETRO / Removed NET_DEV" stays, and so does the operator's new
// password; had the robot changed the password too, the file keeps the
// robot's, a box says the record was changed meanwhile, and the form shows
// the record as it is now.
TEST_F(SystemEdit, AnEditDoesNotUndoWhatTheRobotDidMeanwhile) {
  struct Case {
    const char* what;
    std::string request;
    bool conflict;
  } cases[] = {{"the robot changes links", "add RETRO\rremove NET_DEV\r", false},
               {"the robot changes the password too", "add RETRO\rremove NET_DEV\rpassword ROBOT\r", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes("area.dat", encode_areas({make_area("NET_DEV", "Dev", 3), make_area("RETRO", "Retro", 7)}));
    SystemRecord edited = make_system(1, 100, 5, {3});
    set_text_keep_tail(edited.areafix_password, "");
    const SystemRecord carrier = make_system(1, 1, 1, {3, 7});  // gives zone 1 the RETRO area
    write_bytes("systems.dat", encode_systems({carrier, edited}));
    show_screen(3);
    tag(0, 1);
    then([this] { click(20, 60, 2); });  // keep the archiver
    then([this] { click(1, 1, 2); });    // keep the attach flag
    then([this] { key(kKeyEnter); });    // keep the level
    bool told = false;
    bool shown_anew = false;
    then([this, &c] {
      robot_answers_meanwhile(c.request);
      type_line("mine");
    });
    if (c.conflict) {
      then([this, &told] {
        told = screen_text(4, 19, 53) == " Error, Record Changed Meanwhile.  ";
        click(kErrorOk.row, kErrorOk.column);
      });
      then([this, &shown_anew] {
        shown_anew = screen_text(8, 21, 25) == "ROBOT";
        click(11, 34);  // the form's OK
      });
    }
    run(edit_tagged_systems);
    EXPECT_EQ(told, c.conflict);
    EXPECT_EQ(shown_anew, c.conflict);
    SystemRecord expected = edited;
    set_area_flag(expected, 3, false);
    set_area_flag(expected, 7, true);
    set_text_keep_tail(expected.areafix_password, c.conflict ? "ROBOT" : "MINE");
    EXPECT_EQ(read_bytes("systems.dat"), encode_systems({carrier, expected}));
    EXPECT_EQ(win_open_count(), 1);
    win_close(screen_);
    screen_ = nullptr;
    std::filesystem::remove_all("mail");
  }
}

// A system paused by the robot holds no flag in systems.dat (they wait in
// paused.dat). Pack keeps it, so its %RESUME later gives its record back as
// it was, to the byte.
TEST_F(SystemEdit, PackKeepsASystemTheRobotPausedAndItsResumeGivesTheRecordBack) {
  write_bytes("area.dat", encode_areas({make_area("NET_DEV", "Dev", 3), make_area("RETRO", "Retro", 7)}));
  SystemRecord paused = make_system(1, 100, 5, {3, 7});
  paused.area_flags[7] = 9;  // a flag byte other than 1
  set_text_keep_tail(paused.areafix_password, "");
  const SystemRecord carrier = make_system(1, 1, 1, {3});
  const SystemRecord unlinked = make_system(1, 1, 2);
  const Bytes before = encode_systems({carrier, paused, unlinked});
  write_bytes("systems.dat", before);
  robot_answers_meanwhile("%PAUSE\r");
  SystemRecord without_flags = paused;
  without_flags.area_flags.fill(0);
  ASSERT_EQ(read_bytes("systems.dat"), encode_systems({carrier, without_flags, unlinked}));

  show_screen(3);
  run(pack_systems);
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({carrier, without_flags}));
  EXPECT_EQ(win_open_count(), 1);  // no box: Pack did its work

  std::filesystem::remove("mail/1.MSG");
  robot_answers_meanwhile("%RESUME\r");
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({carrier, paused}));
}

// A pause file that cannot be read might hide a paused system: Pack removes
// nothing and says that systems.dat was not written.
TEST_F(SystemEdit, PackThatCannotReadThePauseFileChangesNothingAndSaysSo) {
  const Bytes bytes = encode_systems({make_system(1, 1, 1, {3}), make_system(1, 1, 2)});
  write_bytes("systems.dat", bytes);
  std::filesystem::create_directory("paused.dat");
  show_screen(3);
  std::string shown;
  then([this, &shown] {
    shown = screen_text(4, 19, 53);
    click(kErrorOk.row, kErrorOk.column);
  });
  run(pack_systems);
  EXPECT_EQ(shown, "Error, Could NOT Write Systems.Dat.");
  EXPECT_EQ(read_bytes("systems.dat"), bytes);
  EXPECT_EQ(win_open_count(), 1);
}

TEST_F(SystemEdit, EditOfARecordRemovedMeanwhileWritesNothing) {
  std::vector<SystemRecord> systems = {make_system(1, 1, 1, {3}), make_system(1, 1, 2, {3})};
  write_bytes("systems.dat", encode_systems(systems));
  show_screen(3);
  tag(0, 0);
  tag(0, 1);
  // 1:1/2 vanishes before Edit reaches it: it is skipped.
  write_bytes("systems.dat", encode_systems({systems[0]}));
  then([this] { click(4, 27, 2); });
  then([this] { click(7, 30, 2); });
  then([this] {
    // While the operator types, another program removes the record.
    write_bytes("systems.dat", {});
    type_line("9");
  });
  then([this] { type_line("x"); });
  run(edit_tagged_systems);
  EXPECT_EQ(read_bytes("systems.dat"), Bytes{});
}

TEST_F(SystemEdit, ViewShowsTheRecordInTheSystemForm) {
  SystemRecord system = make_system(2, 40000, 4, {3});
  system.archive_code = 'O';
  system.attach_code = 'N';
  system.access_level = 40000;
  write_bytes("systems.dat", encode_systems({system}));
  show_screen(3);
  tag(0, 0);
  then([this] {
    EXPECT_EQ(screen_text(2, 19, 28), "2:-25536/4");  // the form by "%d"
    EXPECT_EQ(headless_cell_attr(2, 19), 0x5F);
    EXPECT_EQ(screen_text(2, 53, 57), "40000");  // the level by "%u"
    EXPECT_EQ(screen_text(5, 28, 30), "Zoo");
    EXPECT_EQ(screen_text(5, 53, 58), "Normal");
    EXPECT_EQ(screen_text(8, 21, 26), "SECRET");
    EXPECT_EQ(headless_pointer_row(), 9);
    EXPECT_EQ(headless_pointer_column(), 34);
    click(9, 34);   // above the button: ignored
    click(12, 37);  // its bottom-right cell
  });
  run(view_tagged_systems);
  EXPECT_TRUE(linked_entry(0, 0).tagged);
  EXPECT_EQ(win_open_count(), 1);
}

TEST_F(SystemEdit, PackKeepsOnlySystemsReceivingAnAreaFromOneToAThousand) {
  SystemRecord only_zero = make_system(1, 1, 2, {0});
  SystemRecord only_1001 = make_system(1, 1, 3, {1001});
  std::vector<SystemRecord> systems = {make_system(1, 1, 1, {2}), only_zero, make_system(1, 1, 4, {1000}),
                                       only_1001, make_system(1, 1, 5, {1})};
  write_bytes("Systems.dat", encode_systems(systems));
  show_screen(0);
  std::vector<std::string> rows_before;
  for (int row = 0; row < 25; ++row) rows_before.push_back(headless_row_text(row));
  run(pack_systems);
  // The last frame put on the terminal shows the notice ("Working" blinking).
  EXPECT_EQ(headless_presented_attr(1, 21), 0x9E);
  EXPECT_EQ(read_bytes("Systems.dat"), encode_systems({systems[0], systems[2], systems[4]}));
  EXPECT_FALSE(file_is_present("-tmp.!!!"));
  // The stand-by notice is gone again and left the screen as it was.
  EXPECT_EQ(win_open_count(), 1);
  for (int row = 0; row < 25; ++row)
    EXPECT_EQ(headless_row_text(row), rows_before[static_cast<std::size_t>(row)]);
}

TEST_F(SystemEdit, PackOfSystemsThatAllReceiveAnAreaKeepsTheFile) {
  SystemRecord odd = make_system(9, 9, 9, {1000});
  odd.areafix_password = {'A', 0, 'j', 'u', 'n', 'k', 0, 0, 0, 7};
  const Bytes bytes = encode_systems({make_system(1, 1, 1, {1}), odd, make_system(1, 1, 1, {3})});
  write_bytes("systems.dat", bytes);
  show_screen(0);
  run(pack_systems);
  EXPECT_EQ(read_bytes("systems.dat"), bytes);
}

TEST_F(SystemEdit, PackWithoutSystemsFileCreatesNothing) {
  show_screen(0);
  run(pack_systems);
  EXPECT_FALSE(file_is_present("systems.dat"));
  EXPECT_FALSE(file_is_present("-tmp.!!!"));
}

TEST_F(SystemEdit, RmovRemovesEveryRecordWithTheAddress) {
  std::vector<SystemRecord> systems = {make_system(1, 2, 0, {1}), make_system(1, 2, 3, {1}),
                                       make_system(1, 2, 0, {4})};
  write_bytes("systems.dat", encode_systems(systems));
  show_screen(1);
  answer_address("1", "2", "0");
  run(remove_system);
  EXPECT_EQ(headless_presented_attr(1, 21), 0x9E);  // "Please Stand By" was shown
  EXPECT_EQ(read_bytes("systems.dat"), encode_systems({systems[1]}));
  EXPECT_FALSE(file_is_present("-tmp.!!!"));
}

TEST_F(SystemEdit, RmovOfAnUnknownAddressKeepsTheFile) {
  std::vector<SystemRecord> systems = {make_system(1, 2, 3, {1})};
  Bytes bytes = encode_systems(systems);
  write_bytes("systems.dat", bytes);
  show_screen(1);
  answer_address("9", "9", "9");
  run(remove_system);
  EXPECT_EQ(read_bytes("systems.dat"), bytes);
}

// Writes fail as on a full disk while a test's operation runs.
struct FullDisk {
  FullDisk() {
    file_services_set_write_hook([](int) { return ENOSPC; });
  }
  ~FullDisk() { file_services_set_write_hook(nullptr); }
};

TEST_F(SystemEdit, PackRmovAndAddOnAFullDiskSaySoAndKeepTheFile) {
  const std::vector<SystemRecord> systems = {make_system(1, 1, 1, {3}), make_system(1, 1, 2)};
  const Bytes bytes = encode_systems(systems);
  struct Case {
    const char* operation;
    std::function<void()> answers;
    void (*run)();
  } cases[] = {
      {"Pack", [] {}, pack_systems},
      {"RMOV", [this] { answer_address("1", "1", "1"); }, remove_system},
      {"Add",
       [this] {
         answer_address("5", "5", "5");
         then([this] { type_line("PW"); });
         then([this] { click(4, 26); });    // " Arj "
         then([this] { click(7, 30); });    // " Crash  "
         then([this] { type_line("1"); });  // access level
       },
       add_system},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    write_bytes("systems.dat", bytes);
    show_screen(3);
    c.answers();
    then([this] {
      EXPECT_EQ(screen_text(4, 19, 53), "Error, Could NOT Write Systems.Dat.");
      EXPECT_EQ(headless_cell_attr(4, 19), 0x5F);
      click(kErrorOk.row, kErrorOk.column);
    });
    {
      FullDisk full;
      run(c.run);
    }
    EXPECT_EQ(read_bytes("systems.dat"), bytes);
    EXPECT_EQ(names_besides_lock_file(), (std::vector<std::string>{"area.dat", "systems.dat"}));
    EXPECT_EQ(win_open_count(), 1);  // the control screen only
    win_close(screen_);
    screen_ = nullptr;
  }
}

// A robot that keeps its lock for the whole wait: the control screen makes
// no write and says so, instead of returning as after a change.
TEST_F(SystemEdit, WritesThatTheRobotsLockKeepsOutAreToldAndMakeNoChange) {
  const Bytes bytes = encode_systems({make_system(1, 1, 1, {3}), make_system(1, 1, 2)});
  const int robot = open(kRecordsLockName, O_RDWR | O_CREAT, 0644);
  ASSERT_GE(robot, 0);
  struct flock whole_file = {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(robot, F_OFD_SETLK, &whole_file), 0);
  struct Case {
    const char* operation;
    std::function<void()> answers;
    void (*run)();
  } cases[] = {
      {"Pack", [] {}, pack_systems},
      {"RMOV", [this] { answer_address("1", "1", "1"); }, remove_system},
      {"Del", [] {}, unlink_tagged_systems},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    write_bytes("systems.dat", bytes);
    show_screen(3);
    tag(0, 0);
    c.answers();
    then([this] {
      EXPECT_EQ(screen_text(4, 19, 53), "Error, Could NOT Write Systems.Dat.");
      click(kErrorOk.row, kErrorOk.column);
    });
    run(c.run);
    EXPECT_EQ(read_bytes("systems.dat"), bytes);
    EXPECT_EQ(win_open_count(), 1);  // the control screen only
    win_close(screen_);
    screen_ = nullptr;
  }
  close(robot);
}

// Every operation that would change a read-only systems.dat says so before
// it asks anything, and leaves the file alone. Root may write any file, so
// the session runs as a user who may not.
TEST_F(SystemEdit, EveryChangeOfAReadOnlySystemsFileIsRefusedAndTold) {
  const Bytes bytes = encode_systems({make_system(1, 1, 1, {3}), make_system(1, 1, 2)});
  write_bytes("systems.dat", bytes);
  ASSERT_EQ(chmod("systems.dat", 0444), 0);
  struct Case {
    const char* name;
    void (*operation)();
  } cases[] = {{"Add", add_system},
               {"Del", unlink_tagged_systems},
               {"Edit", edit_tagged_systems},
               {"Pack", pack_systems},
               {"RMOV", remove_system}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show_screen(3);
    tag(0, 0);
    EXPECT_TRUE(run_unprivileged([this, &c] {
      std::string shown;
      then([this, &shown] {
        shown = screen_text(4, 19, 53);
        click(kErrorOk.row, kErrorOk.column);
      });
      run(c.operation);
      return shown == " Error, Systems.Dat Is Read-Only!  " && win_open_count() == 1 &&
             !::testing::Test::HasFailure();
    }));
    EXPECT_EQ(read_bytes("systems.dat"), bytes);
    EXPECT_EQ(names_besides_lock_file(), (std::vector<std::string>{"area.dat", "systems.dat"}));
    win_close(screen_);
    screen_ = nullptr;
  }
}

}  // namespace
