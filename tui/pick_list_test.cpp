#include "tui/pick_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "tui/input.h"
#include "tui/screen.h"

namespace {

// The program's placement and colours: white on red at (1, 30).
constexpr int kRow = 1;
constexpr int kColumn = 30;
constexpr int kFg = 15;
constexpr int kBg = 4;
constexpr int kBarAttr = 0x74;  // red on light grey
constexpr int kBackgroundChar = 0xB0;
constexpr int kBackgroundFg = 7;
constexpr int kBackgroundBg = 1;

int first_item_row() { return kRow + 1; }

void reset_platform(MouseKind mouse = MouseKind::kReal) {
  headless_install();
  headless_set_idle_limit_ms(60'000);  // a forgotten key fails fast
  headless_set_mouse(mouse);
  vid_init();
  ms_init();
  pick_reset();
}

int beeps() {
  int count = 0;
  for (const HeadlessTone& tone : headless_tones()) count += tone.hertz == 500 ? 1 : 0;
  return count;
}

std::vector<std::string> numbered_items(int count) {
  std::vector<std::string> items;
  for (int index = 0; index < count; ++index) {
    char text[16];
    std::snprintf(text, sizeof text, "Item %02d", index);
    items.push_back(text);
  }
  return items;
}

// Every cell of the screen, characters and attributes.
struct Snapshot {
  std::vector<int> chars;
  std::vector<int> attrs;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() {
  Snapshot shot;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      shot.chars.push_back(headless_cell_char(row, column));
      shot.attrs.push_back(headless_cell_attr(row, column));
    }
  }
  return shot;
}

// A screen where every cell differs from its neighbours, so a restore that is
// off by one cell or one row shows.
void fill_pattern() {
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      vid_goto(row, column);
      vid_put_cell('!' + (row * 7 + column) % 90, (row + column) % 16, (row * 3 + column) % 8);
    }
  }
}

// The glyphs of a rectangle's rows, as the image text files write them.
std::vector<std::string> region_chars(int top, int left, int bottom, int right) {
  std::vector<std::string> rows;
  for (int row = top; row <= bottom; ++row) {
    std::string text;
    for (int column = left; column <= right; ++column)
      text += cp437_text_glyph(headless_cell_char(row, column));
    rows.push_back(text);
  }
  return rows;
}

// A rectangle's attributes, one letter per cell through the legend.
std::vector<std::string> region_attrs(int top, int left, int bottom, int right,
                                      const std::map<int, char>& legend) {
  std::vector<std::string> rows;
  for (int row = top; row <= bottom; ++row) {
    std::string text;
    for (int column = left; column <= right; ++column) {
      const auto found = legend.find(headless_cell_attr(row, column));
      text += found == legend.end() ? '?' : found->second;
    }
    rows.push_back(text);
  }
  return rows;
}

// What a numbered list shows while it is open: the item number on each
// visible row and the item under the bar.
struct ListView {
  std::vector<int> shown;
  int highlighted = -1;
};

ListView view(int visible) {
  ListView seen;
  for (int offset = 0; offset < visible; ++offset) {
    const int row = first_item_row() + offset;
    const std::string text = headless_row_text(row).substr(kColumn + 1, 8);  // "Item 05" or "Item 980"
    const int number = text.rfind("Item ", 0) == 0 ? std::stoi(text.substr(5)) : -1;
    seen.shown.push_back(number);
    if (headless_cell_attr(row, kColumn + 1) == kBarAttr) seen.highlighted = number;
  }
  return seen;
}

std::vector<int> range(int first, int count) {
  std::vector<int> numbers;
  for (int index = 0; index < count; ++index) numbers.push_back(first + index);
  return numbers;
}

// Runs the list through steps of keys: after each step, once the list has
// taken every key and waits, the view is recorded; then the next step's keys
// go in, and after the last step `ending` ends the list.
struct Walk {
  std::vector<ListView> views;
  int result = 0;
};

Walk walk(const std::vector<std::string>& items, int visible, const std::vector<std::vector<int>>& steps,
          int ending = kKeyEnter) {
  auto state = std::make_shared<Walk>();
  auto next_step = std::make_shared<std::size_t>(0);
  auto push_step = [steps, ending, next_step]() {
    if (*next_step < steps.size()) {
      for (int key : steps[*next_step]) headless_push_key(key);
    } else {
      headless_push_key(ending);
    }
    ++*next_step;
  };
  push_step();
  headless_set_idle_hook([state, next_step, steps, visible, push_step]() {
    if (*next_step > steps.size()) return false;
    state->views.push_back(view(visible));
    push_step();
    return true;
  });
  state->result = pick_list(kRow, kColumn, items, visible, kFg, kBg);
  headless_set_idle_hook({});
  return *state;
}

// Runs `act` the first time the list waits with an empty script.
void once_idle(std::function<void()> act) {
  auto done = std::make_shared<bool>(false);
  headless_set_idle_hook([act = std::move(act), done] {
    if (*done) return false;
    *done = true;
    act();
    return true;
  });
}

class PickList : public ::testing::Test {
 protected:
  void SetUp() override { reset_platform(); }
};

TEST_F(PickList, DrawsARaisedBoxWithShadowAndBar) {
  vid_scroll(0, kBackgroundFg, kBackgroundBg, 0, 0, 24, 79, 0);
  vid_goto(0, 0);
  vid_repeat_char(kScreenRows * kScreenColumns, kBackgroundChar);
  const std::vector<std::string> items = {"Alpha", "beta", "Gamma"};
  std::vector<std::string> chars;
  std::vector<std::string> attrs;
  bool cursor_hidden = false;
  once_idle([&] {
    chars = region_chars(kRow, kColumn - 1, kRow + 5, kColumn + 10);
    attrs = region_attrs(kRow, kColumn - 1, kRow + 5, kColumn + 10,
                         {{0x40, 'D'}, {0x4C, 'L'}, {0x4F, 'N'}, {kBarAttr, 'H'}, {0x08, 'S'}, {0x17, 'B'}});
    cursor_hidden = !headless_cursor_visible();
    headless_push_key(kKeyEscape);
  });
  EXPECT_EQ(pick_list(kRow, kColumn, items, 3, kFg, kBg), -1);
  // One screen row to a line.
  // clang-format off
  const std::vector<std::string> expected_chars = {
      " ┌─────┐ ░░░",
      " │Alpha│ ░░░",
      " │beta │ ░░░",
      " │Gamma│ ░░░",
      " └─────┘ ░░░",
      "░░░░░░░░░░░░",
  };
  const std::vector<std::string> expected_attrs = {
      "NDDDDDDLNBBB",
      "NDHHHHHLNSSB",
      "NDNNNNNLNSSB",
      "NDNNNNNLNSSB",
      "NDLLLLLLNSSB",
      "BBSSSSSSSSSB",
  };
  // clang-format on
  EXPECT_EQ(chars, expected_chars);
  EXPECT_EQ(attrs, expected_attrs);
  EXPECT_TRUE(cursor_hidden);
}

TEST_F(PickList, PutsTheScreenAndTheCursorBack) {
  struct Case {
    const char* name;
    int mode;
    int cursor_start;
    int cursor_end;
  } cases[] = {{"colour", 3, 6, 7}, {"monochrome", 7, 11, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_platform();
    headless_set_mode(c.mode);
    vid_init();
    fill_pattern();
    vid_cursor_shape(0, 1, 7);  // the large cursor of a form
    vid_goto(12, 5);
    const Snapshot before = snapshot();
    // Scroll, page and move, so every part of the box has been redrawn.
    for (int key : {kKeyDown, kKeyEnd, kKeyUp, kKeyPgUp, kKeyDown, kKeyEnter}) headless_push_key(key);
    EXPECT_EQ(pick_list(kRow, kColumn, numbered_items(30), 20, kFg, kBg), 1);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(headless_cursor_row(), 12);
    EXPECT_EQ(headless_cursor_column(), 5);
    EXPECT_TRUE(headless_cursor_visible());
    EXPECT_EQ(video_memory().cursor_start, c.cursor_start);
    EXPECT_EQ(video_memory().cursor_end, c.cursor_end);
    EXPECT_TRUE(headless_pointer_shown());
  }
}

TEST_F(PickList, ShortListWrapsAndRefusesPages) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int result;
    int beeps;
  } cases[] = {
      {"Up on item 0 goes to the last item", {kKeyUp}, 2, 0},
      {"Down on the last item goes to item 0", {kKeyUp, kKeyDown}, 0, 0},
      {"space counts as Down", {kKeySpace, kKeySpace}, 2, 0},
      {"PgUp and PgDn beep", {kKeyPgUp, kKeyPgDn}, 0, 2},
      {"End and Home", {kKeyEnd, kKeyUp, kKeyHome, kKeyDown}, 1, 0},
      {"other keys beep", {'x', kKeyF1, kKeyRightClick}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_platform();
    for (int key : c.keys) headless_push_key(key);
    headless_push_key(kKeyEnter);
    EXPECT_EQ(pick_list(kRow, kColumn, numbered_items(3), 3, kFg, kBg), c.result);
    EXPECT_EQ(beeps(), c.beeps);
  }
}

TEST_F(PickList, LongListScrollsAndPages) {
  std::vector<int> twenty_downs(20, kKeyDown);
  const Walk result = walk(numbered_items(30), 20,
                           {twenty_downs,
                            {kKeyEnd},
                            {kKeyDown},
                            {kKeyHome},
                            {kKeyUp},
                            {kKeyDown},
                            {kKeyPgDn},
                            {kKeyPgUp},
                            {kKeyHome, kKeyPgDn}});
  struct Expected {
    int first;
    int highlighted;
  } expected[] = {
      {1, 20},   // Down from item 19 scrolls one row
      {10, 29},  // End shows the last page
      {10, 10},  // Down on the last item goes to the page's first row
      {0, 0},    // Home
      {0, 19},   // Up on item 0 goes to the last row of the first page
      {1, 20},   // Down on the last row scrolls
      {10, 29},  // PgDn near the end shows the last page
      {0, 0},    // PgUp below two pages shows the first page
      {10, 29},  // PgDn from item 0 of 30 shows the last page
  };
  ASSERT_EQ(result.views.size(), std::size(expected));
  for (std::size_t step = 0; step < result.views.size(); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    EXPECT_EQ(result.views[step].shown, range(expected[step].first, 20));
    EXPECT_EQ(result.views[step].highlighted, expected[step].highlighted);
  }
  EXPECT_EQ(result.result, 29);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(PickList, PagesOfAListOfSeveralPages) {
  std::vector<int> forty_five_downs(45, kKeyDown);
  const Walk result = walk(numbered_items(100), 20, {forty_five_downs, {kKeyPgUp}, {kKeyPgDn}, {kKeyPgDn}});
  struct Expected {
    int first;
    int highlighted;
  } expected[] = {{26, 45}, {6, 25}, {26, 45}, {46, 65}};
  ASSERT_EQ(result.views.size(), std::size(expected));
  for (std::size_t step = 0; step < result.views.size(); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    EXPECT_EQ(result.views[step].shown, range(expected[step].first, 20));
    EXPECT_EQ(result.views[step].highlighted, expected[step].highlighted);
  }
  EXPECT_EQ(result.result, 65);
}

TEST_F(PickList, BarFollowsThePointer) {
  // Three rows scrolled, the bar moved up twice inside the box, then the
  // pointer on the third row: item 5 (the first visible item is still 3).
  for (int step = 0; step < 22; ++step) headless_push_key(kKeyDown);
  headless_push_key(kKeyUp);
  headless_push_key(kKeyUp);
  headless_push_pause(100);
  headless_push_move(first_item_row() + 2, kColumn + 4);
  ListView seen;
  once_idle([&seen] {
    seen = view(20);
    headless_push_key(kKeyEnter);
  });
  EXPECT_EQ(pick_list(kRow, kColumn, numbered_items(30), 20, kFg, kBg), 5);
  EXPECT_EQ(seen.shown.front(), 3);
  EXPECT_EQ(seen.highlighted, 5);
}

TEST_F(PickList, WheelScrollsThreeRowsANotchAsFarAsTheEnds) {
  // A list of 1,000 boards; the pointer rests on one row, so the bar stays
  // there over the items the wheel brings, and every row shows its item.
  const std::vector<int> notches = {1, 2, -5, 400, -1};
  const int expected_first[] = {3, 9, 0, 980, 977};
  for (int bar_offset : {0, 9, 19}) {
    SCOPED_TRACE("bar on row " + std::to_string(bar_offset));
    reset_platform();
    const int pointer_row = first_item_row() + bar_offset;
    std::vector<ListView> views;
    auto step = std::make_shared<std::size_t>(0);
    headless_push_wheel(pointer_row, kColumn + 2, notches[0]);
    headless_set_idle_hook([&views, step, notches, pointer_row] {
      if (*step >= notches.size()) return false;
      views.push_back(view(20));
      if (++*step < notches.size()) {
        headless_push_wheel(pointer_row, kColumn + 2, notches[*step]);
      } else {
        headless_push_key(kKeyEnter);
      }
      return true;
    });
    EXPECT_EQ(pick_list(kRow, kColumn, numbered_items(1000), 20, kFg, kBg), 977 + bar_offset);
    headless_set_idle_hook({});
    ASSERT_EQ(views.size(), std::size(expected_first));
    for (std::size_t at = 0; at < views.size(); ++at) {
      SCOPED_TRACE("notches " + std::to_string(notches[at]));
      EXPECT_EQ(views[at].shown, range(expected_first[at], 20));
      EXPECT_EQ(views[at].highlighted, expected_first[at] + bar_offset);
    }
    EXPECT_EQ(beeps(), 0);
  }
}

TEST_F(PickList, WheelLeavesAListThatFitsItsBoxAlone) {
  headless_push_wheel(first_item_row(), kColumn + 2, 1);
  headless_push_wheel(first_item_row() + 1, kColumn + 2, -1);
  ListView seen;
  once_idle([&seen] {
    seen = view(5);
    headless_push_key(kKeyEnter);
  });
  EXPECT_EQ(pick_list(kRow, kColumn, numbered_items(5), 5, kFg, kBg), 1) << "the bar followed the pointer";
  EXPECT_EQ(seen.shown, range(0, 5));
  EXPECT_EQ(beeps(), 0);
}

TEST_F(PickList, PointerStartsOnTheFirstItemAndGoesWithTheBar) {
  int pointer_row = -1, pointer_column = -1;
  headless_push_key(kKeyDown);
  headless_push_key(kKeyDown);
  once_idle([&] {
    pointer_row = headless_pointer_row();
    pointer_column = headless_pointer_column();
    headless_push_key(kKeyEscape);
  });
  EXPECT_EQ(pick_list(kRow, kColumn, numbered_items(5), 5, kFg, kBg), -1);
  EXPECT_EQ(pointer_row, first_item_row() + 2);
  EXPECT_EQ(pointer_column, kColumn + 1);
}

TEST_F(PickList, ClicksChooseBackOutOrBeep) {
  struct Case {
    const char* name;
    int row;
    int column;
    int button;
    int result;
    int beeps;
  } cases[] = {
      {"a left click chooses the item under it", first_item_row() + 2, kColumn + 3, 1, 2, 0},
      {"a left click outside chooses the highlighted item", 20, 5, 1, 0, 0},
      {"a middle click backs out", first_item_row() + 1, kColumn + 3, 3, -1, 0},
      {"a right click beeps", first_item_row() + 1, kColumn + 3, 2, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_platform();
    // Opening the list waits for the buttons to be up, so the click comes
    // once it is open; a key after it waits until the click is seen.
    headless_push_pause(100);
    headless_push_click(c.row, c.column, c.button);
    if (c.button == 2) {
      headless_push_pause(100);
      headless_push_key(kKeyEscape);
    }
    EXPECT_EQ(pick_list(kRow, kColumn, numbered_items(3), 3, kFg, kBg), c.result);
    EXPECT_EQ(beeps(), c.beeps);
    EXPECT_EQ(headless_pending(), 0);
  }
}

TEST_F(PickList, HotKeysChooseOnlyWhenUnique) {
  struct Case {
    const char* name;
    std::vector<std::string> items;
    int key;
    int result;
    int beeps;
  } cases[] = {
      {"a lowercase key finds its item", {"Alpha", "beta", "Gamma"}, 'b', 1, 0},
      {"an uppercase key finds a lowercase item", {"Alpha", "beta", "Gamma"}, 'B', 1, 0},
      {"leading blanks are skipped", {"Alpha", "  zulu", "Gamma"}, 'z', 1, 0},
      {"a key of no item beeps", {"Alpha", "beta", "Gamma"}, 'x', -1, 1},
      {"shared first letters turn hot keys off: a letter searches", {"Alpha", "Apple"}, 'a', -1, 0},
      {"and a search that finds nothing beeps", {"Alpha", "Apple"}, 'x', -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_platform();
    headless_push_key(c.key);
    headless_push_key(kKeyEscape);
    EXPECT_EQ(pick_list(kRow, kColumn, c.items, static_cast<int>(c.items.size()), kFg, kBg), c.result);
    EXPECT_EQ(beeps(), c.beeps);
  }
}

TEST_F(PickList, HeldRightButtonScrollsAtTheEdgeAfterAPause) {
  for (int step = 0; step < 19; ++step) headless_push_key(kKeyDown);
  headless_push_pause(100);
  headless_push_press(first_item_row() + 19, kColumn + 2, 2);
  // While the button is held, each wait of the list records what it shows;
  // after three scrolled rows the button is let go.
  struct Seen {
    std::int64_t at_ms;
    int first;
  };
  std::vector<Seen> seen;
  headless_set_idle_hook([&seen] {
    const ListView now = view(20);
    seen.push_back({headless_now_ms(), now.shown.front()});
    if (now.shown.front() < 3) return false;
    headless_push_release(first_item_row() + 19, kColumn + 2, 2);
    headless_push_key(kKeyEnter);
    return true;
  });
  EXPECT_EQ(pick_list(kRow, kColumn, numbered_items(30), 20, kFg, kBg), 22);
  headless_set_idle_hook({});
  EXPECT_EQ(beeps(), 0);
  // Between two scrolled rows lie the list's wait for a key and the pause of
  // 5 hundredths of a second.
  std::int64_t last_scroll_ms = -1;
  int last_first = 0;
  int scrolls = 0;
  for (const Seen& look : seen) {
    if (look.first == last_first) continue;
    EXPECT_EQ(look.first, last_first + 1);
    if (last_scroll_ms >= 0) {
      EXPECT_GE(look.at_ms - last_scroll_ms, kIdleWaitMs + 50);
    }
    last_scroll_ms = look.at_ms;
    last_first = look.first;
    ++scrolls;
  }
  EXPECT_EQ(scrolls, 3);
}

TEST_F(PickList, QuickRightClickAtTheTopEdgeScrollsOneRowBack) {
  // 25 downs leave items 6 to 25 shown; 19 ups put the bar on the first row.
  for (int step = 0; step < 25; ++step) headless_push_key(kKeyDown);
  for (int step = 0; step < 19; ++step) headless_push_key(kKeyUp);
  headless_push_pause(100);
  headless_push_click(first_item_row(), kColumn + 2, 2);
  ListView seen;
  once_idle([&seen] {
    seen = view(20);
    headless_push_key(kKeyEnter);
  });
  EXPECT_EQ(pick_list(kRow, kColumn, numbered_items(30), 20, kFg, kBg), 5);
  EXPECT_EQ(seen.shown, range(5, 20));
  EXPECT_EQ(seen.highlighted, 5);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(PickList, KeyboardPointerKeysArrivingWhileItWaitsMoveTheBar) {
  // With the keyboard pointer, cursor keys, Space and Enter also stand for
  // pointer moves and buttons; in the list they stay keys, also when they
  // arrive while the list is already waiting.
  reset_platform(MouseKind::kKeyboard);
  for (int key : {kKeyDown, kKeySpace, kKeyDown, kKeyUp, kKeyEnter}) {
    headless_push_pause(75);
    headless_push_key(key);
  }
  EXPECT_EQ(pick_list(kRow, kColumn, numbered_items(5), 5, kFg, kBg), 2);
  EXPECT_EQ(headless_pending(), 0);
}

TEST_F(PickList, RefusesWhatCannotBeShown) {
  const std::vector<std::string> three = numbered_items(3);
  struct Case {
    const char* name;
    int row;
    int column;
    std::vector<std::string> items;
    int visible;
  } cases[] = {
      {"an empty list", kRow, kColumn, {}, 5},
      {"no visible rows", kRow, kColumn, three, 0},
      {"no room for the left margin", kRow, 0, three, 3},
      {"a row above the screen", -1, kColumn, three, 3},
      {"no row left for an item", 22, kColumn, three, 3},
      {"no column left for an item", kRow, 75, three, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_platform();
    fill_pattern();
    const Snapshot before = snapshot();
    headless_push_key(kKeyEnter);  // must stay unread
    EXPECT_EQ(pick_list(c.row, c.column, c.items, c.visible, kFg, kBg), -1);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(headless_pending(), 1);
  }
}

TEST_F(PickList, ListIsCutToTheScreen) {
  // Near the bottom only two rows fit: the list of five scrolls in them.
  fill_pattern();
  Snapshot before = snapshot();
  std::vector<std::string> shown;
  for (int key : {kKeyDown, kKeyDown, kKeyDown}) headless_push_key(key);
  once_idle([&shown] {
    shown = {headless_row_text(21).substr(kColumn + 1, 7), headless_row_text(22).substr(kColumn + 1, 7)};
    headless_push_key(kKeyEnter);
  });
  EXPECT_EQ(pick_list(20, kColumn, numbered_items(5), 5, kFg, kBg), 3);
  EXPECT_EQ(shown, (std::vector<std::string>{"Item 02", "Item 03"}));
  EXPECT_TRUE(snapshot() == before);

  // An item wider than the screen is cut at the columns left, without
  // running onto the next row.
  reset_platform();
  fill_pattern();
  before = snapshot();
  const std::vector<std::string> wide = {std::string(100, 'W'), "short"};
  std::string first_row;
  int next_row_first_cell = 0;
  once_idle([&] {
    first_row = headless_row_text(kRow + 1);
    next_row_first_cell = headless_cell_char(kRow + 2, 0);
    headless_push_key(kKeyEnter);
  });
  EXPECT_EQ(pick_list(kRow, kColumn, wide, 2, kFg, kBg), 0);
  EXPECT_EQ(first_row.substr(kColumn + 1, 45), std::string(45, 'W'));
  EXPECT_EQ(static_cast<unsigned char>(first_row[kColumn + 46]), 0xB3);  // the box's right edge
  EXPECT_EQ(next_row_first_cell, before.chars[(kRow + 2) * kScreenColumns]);
  EXPECT_TRUE(snapshot() == before);
}

}  // namespace

namespace {

// The text of the item under the bar, or "" when no row is highlighted.
std::string highlighted_text(int visible, int width) {
  for (int offset = 0; offset < visible; ++offset) {
    const int row = first_item_row() + offset;
    if (headless_cell_attr(row, kColumn + 1) != kBarAttr) continue;
    std::string text = headless_row_text(row).substr(kColumn + 1, static_cast<std::size_t>(width));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  return "";
}

// A step of the operator: a pause of virtual time, then keys.
struct Typed {
  int pause_ms;
  std::string keys;  // characters; '\t' stands for Down
};

TEST_F(PickList, TypingFindsTheFirstItemBeginningWithTheKeysTypedInARow) {
  const std::vector<std::string> items = {"Alpha",   "apple",      "Apricot",     "Banana",
                                          "  berry", "Cherry pie", "Cherry tart", "Date"};
  struct Case {
    const char* name;
    std::vector<Typed> steps;
    std::vector<std::string> bar;  // under the bar after each step
    int beeps;
  } cases[] = {
      {"letters narrow the search, case ignored",
       {{0, "a"}, {300, "P"}, {300, "r"}},
       {"Alpha", "apple", "Apricot"},
       0},
      {"a pause of more than a second starts anew",
       {{0, "ap"}, {1500, "b"}, {900, "e"}},
       {"apple", "Banana", "  berry"},
       0},
      {"a blank goes on with a search and the list scrolls to the item",
       {{0, "cherry"}, {200, " "}, {200, "t"}},
       {"Cherry pie", "Cherry pie", "Cherry tart"},
       0},
      {"a character no item continues beeps and the search stays",
       {{0, "x"}, {300, "a"}, {300, "z"}, {300, "p"}},
       {"Alpha", "Alpha", "Alpha", "apple"},
       2},
      {"with no item beginning with the keys, a later word is found",
       {{0, "t"}, {300, "a"}, {300, "x"}},
       {"Cherry tart", "Cherry tart", "Cherry tart"},
       1},
      {"another key ends the search; a blank alone moves down",
       {{0, "ap"}, {100, "\t"}, {100, "q"}, {2000, " "}},
       {"apple", "Apricot", "Apricot", "Banana"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_platform();
    std::vector<std::string> seen;
    auto next = std::make_shared<std::size_t>(0);
    auto push = [&c, next] {
      const Typed& step = c.steps[*next];
      if (step.pause_ms > 0) headless_push_pause(step.pause_ms);
      for (char key : step.keys) headless_push_key(key == '\t' ? kKeyDown : key);
    };
    push();
    headless_set_idle_hook([&c, &seen, next, push] {
      if (*next >= c.steps.size()) return false;
      seen.push_back(highlighted_text(4, 11));
      if (++*next < c.steps.size()) {
        push();
      } else {
        headless_push_key(kKeyEnter);
      }
      return true;
    });
    const int chosen = pick_list(kRow, kColumn, items, 4, kFg, kBg);
    headless_set_idle_hook({});
    EXPECT_EQ(seen, c.bar);
    EXPECT_EQ(items[static_cast<std::size_t>(chosen)], c.bar.back())
        << "Enter chooses the item under the bar";
    EXPECT_EQ(beeps(), c.beeps);
  }
}

// 1,000 distinct board names, two words of 3 to 9 letters each, the letters
// drawn at random (the same on every run): names that differ early, as the
// names of different boards mostly do.
std::vector<std::string> thousand_board_names() {
  std::uint32_t seed = 20240601;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  auto word = [&next] {
    std::string text(3 + next(7), ' ');
    for (char& letter : text) letter = static_cast<char>('a' + next(26));
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
  };
  std::vector<std::string> names;
  while (names.size() < 1000) {
    const std::string name = word() + " " + word();
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// The fewest keys that put the bar on the item: the beginning of its name
// typed, then Down for every item before it that begins the same way.
std::string shortest_keys(const std::vector<std::string>& names, std::size_t item) {
  std::string best;
  for (std::size_t length = 1; length <= names[item].size(); ++length) {
    const std::string typed = names[item].substr(0, length);
    std::size_t first = 0;
    while (names[first].compare(0, length, typed) != 0) ++first;
    std::string keys = typed + std::string(item - first, '\t');
    if (best.empty() || keys.size() < best.size()) best = keys;
  }
  return best;
}

TEST_F(PickList, BoardsThatShareTheirFirstWordAreFoundByTheirSecond) {
  std::vector<std::string> names;
  for (int number = 1; number <= 1000; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "Board %04d", number);
    names.emplace_back(name);
  }
  for (std::size_t item = 0; item < names.size(); item += 37) {
    reset_platform();
    for (char key : names[item].substr(6)) headless_push_key(key);
    headless_push_key(kKeyEnter);
    ASSERT_EQ(pick_list(kRow, kColumn, names, 20, kFg, kBg), static_cast<int>(item)) << names[item];
    EXPECT_EQ(beeps(), 0);
  }
}

TEST_F(PickList, EveryOneOfAThousandBoardsIsReachedWithinSixKeys) {
  const std::vector<std::string> names = thousand_board_names();
  std::size_t most = 0;
  std::size_t total = 0;
  for (std::size_t item = 0; item < names.size(); ++item) {
    const std::string keys = shortest_keys(names, item);
    most = std::max(most, keys.size());
    total += keys.size();
    reset_platform();
    for (char key : keys) headless_push_key(key == '\t' ? kKeyDown : key);
    headless_push_key(kKeyEnter);
    ASSERT_EQ(pick_list(kRow, kColumn, names, 20, kFg, kBg), static_cast<int>(item))
        << names[item] << " by \"" << keys << "\"";
  }
  std::printf("keys to reach each of %zu boards: at most %zu, %.2f on average\n", names.size(), most,
              static_cast<double>(total) / static_cast<double>(names.size()));
  EXPECT_LE(most, 6u);
}

}  // namespace
