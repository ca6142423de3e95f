#include "tui/field_editor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "tui/input.h"
#include "tui/screen.h"

namespace {

constexpr int kRow = 5;
constexpr int kColumn = 10;
constexpr int kFormFg = 14;  // yellow on blue: the form's colours, which the editor keeps
constexpr int kFormBg = 1;
constexpr int kFormAttr = 0x1E;
constexpr char kFormChar = '.';

// Script steps that are clicks rather than keys.
constexpr int kLeftClick = 1001;
constexpr int kRightClick = 1002;
constexpr int kMiddleClick = 1003;

// One script step: a key code, a click, or every byte of a text as keys.
struct Step {
  Step(int code) : codes{code} {}
  Step(const char* text) {
    for (const char* at = text; *at; ++at) codes.push_back(static_cast<unsigned char>(*at));
  }
  std::vector<int> codes;
};

// A click is followed by a pause: keys typed at once after it would reach the
// key buffer before the editor looks at the buttons again.
void push_script(const std::vector<Step>& script) {
  bool after_click = false;
  for (const Step& step : script) {
    for (int code : step.codes) {
      if (code >= kLeftClick && code <= kMiddleClick) {
        headless_push_click(kRow, kColumn, code - kLeftClick + 1);
        after_click = true;
        continue;
      }
      if (after_click) headless_push_pause(100);
      after_click = false;
      headless_push_key(code);
    }
  }
}

int beeps() {
  int count = 0;
  for (const HeadlessTone& tone : headless_tones()) count += tone.hertz == 500 ? 1 : 0;
  return count;
}

struct Options {
  int start = kFieldKeepText;
  int beep = 1;
  int auto_exit = 0;
  int upper = 1;
  int exit_key = kKeyEnter;
  int picture_mode = kPictureNone;
  const char* picture = "";
};

struct Outcome {
  int key = 0;
  std::string buffer;  // up to its NUL
  std::string cells;   // the field's cells as shown
  int beeps = 0;
  int cursor_column = 0;
};

void reset_platform() {
  headless_install();
  headless_set_idle_limit_ms(60'000);  // a forgotten key fails fast
  vid_init();
  ms_init();
}

// An idle hook that runs `act` the first time the program waits with an
// empty script, and then lets the script run out normally.
void once_idle(std::function<void()> act) {
  auto done = std::make_shared<bool>(false);
  headless_set_idle_hook([act = std::move(act), done] {
    if (*done) return false;
    *done = true;
    act();
    return true;
  });
}

struct Case {
  const char* name;
  const char* initial;
  int maxlen;
  Options options;
  std::vector<Step> script;
  int key;
  const char* buffer;
  const char* cells;  // the field's cells, or maxlen cells of the row from its first cell
  int beeps;
};

class FieldEditor : public ::testing::Test {
 protected:
  void SetUp() override { reset_platform(); }

  // Draws a form row of dots in the form's colours, puts the cursor on the
  // field's first cell and edits a field of `maxlen` cells holding `initial`.
  // Checks on the way that the editor wrote no attribute, no cell outside the
  // field and nothing past the buffer, and that it consumed the whole script.
  Outcome edit(const char* initial, int maxlen, const std::vector<Step>& script, Options options = {}) {
    vid_goto(kRow, 0);
    vid_repeat_cell(kScreenColumns, kFormChar, kFormFg, kFormBg);
    std::array<char, 100> buffer;
    buffer.fill('~');
    std::memcpy(buffer.data(), initial, std::strlen(initial) + 1);
    push_script(script);
    vid_goto(kRow, kColumn);
    Outcome outcome;
    outcome.key =
        fld_edit(maxlen, std::span<char>(buffer.data(), 81), options.start, options.beep, options.auto_exit,
                 options.upper, options.exit_key, options.picture_mode, options.picture);
    outcome.buffer = buffer.data();
    outcome.cells = headless_row_text(kRow).substr(kColumn, maxlen);
    outcome.beeps = beeps();
    outcome.cursor_column = headless_cursor_column();
    EXPECT_EQ(headless_pending(), 0) << "the editor ended before the script did";
    EXPECT_EQ(headless_cursor_row(), kRow);
    for (int column = 0; column < kScreenColumns; ++column) {
      EXPECT_EQ(headless_cell_attr(kRow, column), kFormAttr) << "column " << column;
      if (column < kColumn || column >= kColumn + maxlen) {
        EXPECT_EQ(headless_cell_char(kRow, column), kFormChar) << "column " << column;
      }
    }
    EXPECT_EQ(buffer[81], '~') << "written past the buffer";
    return outcome;
  }

  void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      reset_platform();
      const Outcome outcome = edit(c.initial, c.maxlen, c.script, c.options);
      EXPECT_EQ(outcome.key, c.key);
      EXPECT_EQ(outcome.buffer, c.buffer);
      EXPECT_EQ(outcome.cells, c.cells);
      EXPECT_EQ(outcome.beeps, c.beeps);
    }
  }
};

// The case tables keep one case to a few lines, which the formatter would
// spread over one line per field.
// clang-format off
const Options kNumber{.picture_mode = kPictureFixed, .picture = "99999"};

TEST_F(FieldEditor, FreeTextOvertypesInsertsAndKeepsTheFullField) {
  run({
      {"typing goes after the text, then overtypes from Home", "ABC", 8, {},
       {"D", kKeyHome, "x", kKeyEnter}, kKeyEnter, "XBCD", "XBCD    ", 0},
      {"Ins opens a blank under the cursor", "ABC", 8, {},
       {"D", kKeyHome, "x", kKeyIns, "Q", kKeyEnter}, kKeyEnter, "XQBCD", "XQBCD   ", 0},
      {"a ninth character replaces the eighth", "", 8, {.start = kFieldStartEmpty},
       {"ABCDEFGHI", kKeyEnter}, kKeyEnter, "ABCDEFGI", "ABCDEFGI", 0},
      {"Ins is refused on a full field", "ABCDEFGH", 8, {}, {kKeyHome, kKeyIns, kKeyEnter}, kKeyEnter,
       "ABCDEFGH", "ABCDEFGH", 1},
      {"Right and End are refused on a full field", "ABCDEFGH", 8, {}, {kKeyRight, kKeyEnd, kKeyEnter},
       kKeyEnter, "ABCDEFGH", "ABCDEFGH", 2},
      {"Right onto a filled last cell goes on to the end", "ABCDEFGH", 8, {},
       {kKeyHome, kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight, "Z", kKeyRight, "Y", kKeyEnter},
       kKeyEnter, "ABCDEZGY", "ABCDEZGY", 0},
      {"Right pressed on the last cell beeps", "ABCDEFGH", 8, {},
       {kKeyHome, kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight, "Z", kKeyRight, "Y",
        kKeyEnter},
       kKeyEnter, "ABCDEFZY", "ABCDEFZY", 1},
      {"Left from the end of a full field goes to the cell left of the last", "ABCDEFGH", 8, {},
       {kKeyLeft, "x", kKeyEnter}, kKeyEnter, "ABCDEFXH", "ABCDEFXH", 0},
      {"lowercase stays without upper", "", 8, {.upper = 0}, {"ab", kKeyEnter}, kKeyEnter, "ab",
       "ab      ", 0},
      {"a control code is refused as text", "", 8, {}, {11, kKeyEnter}, kKeyEnter, "", "        ", 1},
      {"picture mode -1 takes any code as text", "", 8, {.picture_mode = kPictureAnyCode},
       {11, kKeyEnter}, kKeyEnter, "\x0b", "\x0b       ", 0},
  });
}

TEST_F(FieldEditor, RightAddsABlankThatIsNoChange) {
  run({
      {"Right then Enter leaves the buffer alone", "AB", 8, {}, {kKeyRight, kKeyEnter}, kKeyEnter, "AB",
       "AB      ", 0},
      {"typing after the added blank keeps it", "AB", 8, {}, {kKeyRight, "c", kKeyEnter}, kKeyEnter,
       "AB C", "AB C    ", 0},
  });
}

TEST_F(FieldEditor, MovingWithoutChangingLeavesTheBufferUntouched) {
  // The text is longer than the field, so a write of the work text would
  // show as a shorter buffer.
  run({
      {"arrows, Home and End", "ABCDEFGHIJ", 8, {},
       {kKeyHome, kKeyRight, kKeyRight, kKeyLeft, kKeyCtrlRight, kKeyEnter}, kKeyEnter,
       "ABCDEFGHIJ", "ABCDEFGH", 0},
      {"a change writes the edited field only", "ABCDEFGHIJ", 8, {}, {kKeyHome, "z", kKeyEnter},
       kKeyEnter, "ZBCDEFGH", "ZBCDEFGH", 0},
  });
}

TEST_F(FieldEditor, DeletingKeys) {
  run({
      {"Backspace at the end", "ABC", 8, {}, {kKeyBackspace, kKeyEnter}, kKeyEnter, "AB", "AB      ", 0},
      {"Backspace inside pulls the rest left", "ABCD", 8, {},
       {kKeyLeft, kKeyLeft, kKeyBackspace, "x", kKeyEnter}, kKeyEnter, "AXD", "AXD     ", 0},
      {"Backspace inside a full field blanks only the field's last cell", "ABCDEFGH", 8, {},
       {kKeyLeft, kKeyLeft, kKeyBackspace, kKeyEnter}, kKeyEnter, "ABCDFGH", "ABCDFGH ", 0},
      {"Backspace at position 0 is refused", "AB", 8, {}, {kKeyHome, kKeyBackspace, kKeyEnter},
       kKeyEnter, "AB", "AB      ", 1},
      {"Del removes the character under the cursor", "ABCD", 8, {}, {kKeyHome, kKeyDel, kKeyEnter},
       kKeyEnter, "BCD", "BCD     ", 0},
      {"Del on a full field removes the last character", "ABCDEFGH", 8, {}, {kKeyDel, "Z", kKeyEnter},
       kKeyEnter, "ABCDEFGZ", "ABCDEFGZ", 0},
      {"Del at the end is refused", "AB", 8, {}, {kKeyDel, kKeyEnter}, kKeyEnter, "AB", "AB      ", 1},
      {"Escape clears the field and editing goes on", "ABC", 8, {}, {kKeyEscape, "Q", kKeyEnter},
       kKeyEnter, "Q", "Q       ", 0},
      {"a refused key without beep stays silent", "AB", 8, {.beep = 0}, {kKeyDel, kKeyEnter}, kKeyEnter,
       "AB", "AB      ", 0},
  });
}

TEST_F(FieldEditor, WordMoves) {
  run({
      {"Ctrl-Left on leading blanks stops on the first cell", "  AB", 8, {},
       {kKeyCtrlLeft, kKeyCtrlLeft, "x", kKeyEnter}, kKeyEnter, "X AB", "X AB    ", 0},
      {"Ctrl-Left from a word's start reaches the word before", "AB CD EF", 8, {},
       {kKeyCtrlLeft, kKeyCtrlLeft, "x", kKeyEnter}, kKeyEnter, "AB XD EF", "AB XD EF", 0},
      {"Ctrl-Left at position 0 is refused", "AB", 8, {}, {kKeyHome, kKeyCtrlLeft, kKeyEnter}, kKeyEnter,
       "AB", "AB      ", 1},
      {"Ctrl-Right passes the word and one blank", "AB  CD", 8, {}, {kKeyHome, kKeyCtrlRight, "x", kKeyEnter},
       kKeyEnter, "AB XCD", "AB XCD  ", 0},
      {"Ctrl-Right on the last character is refused", "AB", 8, {}, {kKeyLeft, kKeyCtrlRight, kKeyEnter},
       kKeyEnter, "AB", "AB      ", 1},
  });
}

TEST_F(FieldEditor, EndingKeysAreReturnedAndWriteTheChange) {
  const int ending[] = {kKeyUp,   kKeyDown,     kKeyTab,     kKeyShiftTab, kKeyPgUp,
                        kKeyPgDn, kKeyCtrlHome, kKeyCtrlEnd, kKeyRightClick};
  std::vector<Case> cases;
  for (int key : ending) {
    cases.push_back({"ending key", "AB", 8, {}, {"C", key}, key, "ABC", "ABC     ", 0});
  }
  cases.push_back({"another exit key", "AB", 8, {.exit_key = kKeyF10}, {"C", kKeyF10}, kKeyF10, "ABC",
                   "ABC     ", 0});
  cases.push_back({"F10 is refused unless it is the exit key", "AB", 8, {}, {kKeyF10, kKeyEnter},
                   kKeyEnter, "AB", "AB      ", 1});
  run(cases);
}

TEST_F(FieldEditor, MouseClicksActAsKeys) {
  run({
      {"a left click ends like Enter", "ABC", 8, {}, {"x", kLeftClick}, kKeyEnter, "ABCX", "ABCX    ", 0},
      {"a middle click clears the field", "ABC", 8, {}, {kMiddleClick, kKeyEnter}, kKeyEnter, "",
       "        ", 0},
      {"a right click ends with 10", "ABC", 8, {}, {kRightClick}, kKeyRightClick, "ABC", "ABC     ", 0},
  });
}

TEST_F(FieldEditor, StartRulesAndAutoExit) {
  run({
      {"start 1 clears the buffer at once", "XYZ", 8, {.start = kFieldStartEmpty}, {kKeyEnter}, kKeyEnter,
       "", "        ", 0},
      {"start 2 refuses ending keys on an empty field", "XYZ", 8, {.start = kFieldRequired},
       {kKeyEnter, kKeyTab, "a", kKeyEnter}, kKeyEnter, "A", "A       ", 2},
      {"start 2 lets the exit key leave an empty field", "XYZ", 8,
       {.start = kFieldRequired, .exit_key = kKeyF10}, {kKeyF10}, kKeyF10, "", "        ", 0},
      {"auto exit returns the character that fills the field", "", 3,
       {.start = kFieldStartEmpty, .auto_exit = 1}, {"abc"}, 'C', "ABC", "ABC", 0},
      {"a character refused by the key reader is ignored", "AB", 8, {}, {130, kKeyEnter}, kKeyEnter, "AB",
       "AB      ", 1},
  });
}

TEST_F(FieldEditor, NumberFieldsTakeDigitsOnly) {
  run({
      {"letters and blanks are refused", "", 5, kNumber, {"12a 3", kKeyEnter}, kKeyEnter, "123", "123  ", 2},
      {"the cursor starts on the first cell", "123", 5, kNumber, {"9", kKeyEnter}, kKeyEnter, "923",
       "923  ", 0},
      {"Del and Ins do nothing", "123", 5, kNumber, {kKeyDel, kKeyIns, kKeyEnter}, kKeyEnter, "123",
       "123  ", 2},
      {"Backspace works at the end", "123", 5, kNumber, {kKeyEnd, kKeyBackspace, kKeyEnter}, kKeyEnter,
       "12", "12   ", 0},
      {"Backspace inside is refused", "123", 5, kNumber, {kKeyEnd, kKeyLeft, kKeyBackspace, kKeyEnter},
       kKeyEnter, "123", "123  ", 1},
      {"Escape empties five digits", "12345", 5, kNumber, {kKeyEscape, kKeyEnter}, kKeyEnter, "", "     ",
       0},
      {"the picture cuts maxlen", "", 8, kNumber, {"1234567", kKeyEnter}, kKeyEnter, "12347", "12347...", 0},
  });
}

TEST_F(FieldEditor, PictureLiteralsAndHiddenPositions) {
  run({
      {"literals fill themselves in, P positions show X", "", 10,
       {.upper = 0, .picture_mode = kPictureFixed, .picture = "99-PP"}, {"12ab", kKeyEnter}, kKeyEnter,
       "12-ab", "12-XX.....", 0},
      {"Backspace takes the literal with the digit before it", "", 5,
       {.picture_mode = kPictureFixed, .picture = "99-99"}, {"123", kKeyBackspace, kKeyBackspace, kKeyEnter},
       kKeyEnter, "1", "1 -  ", 0},
      {"a literal-only start is not a change", "", 5, {.picture_mode = kPictureFixed, .picture = "(999)"},
       {kKeyEnter}, kKeyEnter, "", "(   )", 0},
      {"Left steps over a literal", "", 5, {.picture_mode = kPictureFixed, .picture = "99-99"},
       {"123", kKeyLeft, kKeyLeft, "7", kKeyEnter}, kKeyEnter, "17-3", "17-3 ", 0},
  });
}

TEST_F(FieldEditor, NumericPictureWantsASignOrDigitFirstAndNoInnerBlank) {
  const Options numeric{.picture_mode = kPictureNumeric, .picture = "9XXX"};
  const Options signed_number{.picture_mode = kPictureNumeric, .picture = "99999"};
  run({
      {"a letter at position 0 is refused, a minus is taken", "", 5, signed_number, {"a-5", kKeyEnter},
       kKeyEnter, "-5", "-5   ", 1},
      {"a blank after a digit keeps the field open", "", 4, numeric,
       {"1 2", kKeyEnter, kKeyBackspace, kKeyBackspace, kKeyEnter}, kKeyEnter, "1", "1   ", 1},
  });
}

// clang-format on

TEST_F(FieldEditor, FullFieldKeepsTheCursorOnItsLastCell) {
  const Outcome outcome = edit("", 8, {"ABCDEFGH", kKeyEnter}, {});
  EXPECT_EQ(outcome.buffer, "ABCDEFGH");
  EXPECT_EQ(outcome.cursor_column, kColumn + 7);
}

TEST_F(FieldEditor, CursorStartsAfterTheTextOfAFreeField) {
  once_idle([] {
    EXPECT_EQ(headless_cursor_column(), kColumn + 3);
    headless_push_key(kKeyEnter);
  });
  EXPECT_EQ(edit("ABC", 8, {}, {}).key, kKeyEnter);
}

TEST_F(FieldEditor, NumericPictureHandsOverTheTextEvenWhenItRefusesToEnd) {
  std::array<char, 9> buffer{};
  headless_push_text("1 2");
  headless_push_key(kKeyEnter);
  once_idle([&buffer] {
    EXPECT_STREQ(buffer.data(), "1 2");
    headless_push_key(kKeyBackspace);
    headless_push_key(kKeyBackspace);
    headless_push_key(kKeyEnter);
  });
  vid_goto(kRow, kColumn);
  EXPECT_EQ(fld_edit(4, buffer, 0, 1, 0, 1, kKeyEnter, kPictureNumeric, "9XXX"), kKeyEnter);
  EXPECT_STREQ(buffer.data(), "1");
}

TEST_F(FieldEditor, FieldIsCutAtTheRightEdgeOfTheScreen) {
  vid_goto(kRow + 1, 0);
  vid_repeat_cell(kScreenColumns, kFormChar, kFormFg, kFormBg);
  std::array<char, 81> buffer{};
  headless_push_text("ABCDEFG");
  headless_push_key(kKeyEnter);
  vid_goto(kRow, 75);
  EXPECT_EQ(fld_edit(20, buffer, 0, 1, 0, 1, kKeyEnter, kPictureNone, ""), kKeyEnter);
  EXPECT_STREQ(buffer.data(), "ABCDG");
  EXPECT_EQ(headless_row_text(kRow).substr(75), "ABCDG");
  EXPECT_EQ(headless_cell_char(kRow + 1, 0), kFormChar);
}

TEST_F(FieldEditor, FieldIsCutToTheCallersBuffer) {
  std::array<char, 5> buffer{'~', '~', '~', '~', '~'};
  std::array<char, 4> small{};
  headless_push_text("ABCDE");
  headless_push_key(kKeyEnter);
  vid_goto(kRow, kColumn);
  EXPECT_EQ(fld_edit(8, small, kFieldStartEmpty, 1, 0, 1, kKeyEnter, kPictureNone, ""), kKeyEnter);
  EXPECT_EQ(std::string(small.data(), 3), "ABE");
  EXPECT_EQ(small[3], '\0');

  // A text without its NUL inside the buffer is read no further than the field.
  headless_push_key(kKeyEnter);
  vid_goto(kRow, kColumn);
  EXPECT_EQ(fld_edit(8, buffer, kFieldKeepText, 1, 0, 1, kKeyEnter, kPictureNone, ""), kKeyEnter);
  EXPECT_EQ(headless_row_text(kRow).substr(kColumn, 5), "~~~~ ");
}

TEST_F(FieldEditor, FieldOffTheScreenTakesOnlyEndingKeys) {
  std::array<char, 9> buffer{};
  headless_push_text("x");
  headless_push_key(kKeyEnter);
  vid_goto(30, kColumn);
  EXPECT_EQ(fld_edit(8, buffer, kFieldKeepText, 1, 0, 1, kKeyEnter, kPictureNone, ""), kKeyEnter);
  EXPECT_STREQ(buffer.data(), "");
  EXPECT_EQ(beeps(), 1);
}

TEST(FieldEditorKeyboardPointer, KeysArrivingWhileItWaitsStayKeys) {
  // With the keyboard pointer, Space, Tab and the cursor keys also stand for
  // pointer moves and buttons; typed into a field they must stay keys, also
  // when they arrive while the editor is already waiting.
  reset_platform();
  headless_set_mouse(MouseKind::kKeyboard);
  ms_init();
  std::array<char, 9> buffer{};
  for (int key : {kKeySpace, int{'B'}, kKeyLeft, kKeyLeft, int{'A'}, kKeyTab}) {
    headless_push_pause(75);
    headless_push_key(key);
  }
  vid_goto(kRow, kColumn);
  EXPECT_EQ(fld_edit(8, buffer, kFieldKeepText, 1, 0, 1, kKeyEnter, kPictureNone, ""), kKeyTab);
  EXPECT_STREQ(buffer.data(), "AB");
  EXPECT_EQ(headless_pending(), 0);
}

}  // namespace
