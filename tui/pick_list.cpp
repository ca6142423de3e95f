#include "tui/pick_list.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "tui/input.h"
#include "tui/screen.h"

namespace {

constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastColumn = kScreenColumns - 1;
constexpr int kRightButtonPauseMs = 50;  // 5 hundredths of a second
constexpr int kWheelRows = 3;            // rows one notch of the wheel scrolls
// Characters typed this close after the previous one of a search go on
// with it; a later one starts a new search.
constexpr std::int64_t kTypeAheadMs = 1000;
constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
constexpr int kShadowFg = 8;
constexpr int kShadowBg = 0;
constexpr int kDarkEdgeFg = 0;
constexpr int kNoHotKey = INT_MIN;

// Single-line frame characters of code page 437.
constexpr int kFrameTopLeft = 0xDA;
constexpr int kFrameTopRight = 0xBF;
constexpr int kFrameBottomLeft = 0xC0;
constexpr int kFrameBottomRight = 0xD9;
constexpr int kFrameHorizontal = 0xC4;
constexpr int kFrameVertical = 0xB3;

struct PickState {
  int open_lists = 0;  // kept across calls; at most one is open in this program
};
PickState& state() {
  static PickState the_state;
  return the_state;
}

// One open list. Invariants: 0 <= first <= count - visible,
// first <= index < first + visible; the bar is on screen row
// row + 1 + index - first.
struct List {
  int row = 0;
  int column = 0;
  int width = 0;
  int visible = 0;
  int count = 0;
  int fg = 0;
  int bg = 0;
  std::span<const std::string> items;
  int index = 0;
  int first = 0;
  bool has_mouse = false;
  bool hot_keys_unique = false;
  std::vector<int> hot_keys;
  // Lists without unique hot keys: the text typed so far, and when its last
  // character arrived.
  std::string search;
  std::int64_t search_ms = 0;
};

int first_item_row(const List& list) { return list.row + 1; }
int last_item_row(const List& list) { return list.row + list.visible; }
int bar_row(const List& list) { return first_item_row(list) + list.index - list.first; }
bool is_scrolling(const List& list) { return list.count > list.visible; }

// Lowercase letters (and everything above "Z") fold onto the code 32 lower.
int fold_hot_key(int code) { return code > 'Z' ? code - 32 : code; }

int hot_key_of(std::string_view item) {
  const std::size_t at = item.find_first_not_of(' ');
  if (at == std::string_view::npos) return kNoHotKey;
  return fold_hot_key(static_cast<unsigned char>(item[at]));
}

void measure(List& list) {
  int longest = 0;
  for (const std::string& item : list.items) {
    // An item ends at its first NUL, as the text it stands for would.
    const std::string_view text(item.c_str());
    longest = std::max(longest, static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX)));
    list.hot_keys.push_back(hot_key_of(text));
  }
  list.width = std::max(longest, 1);  // the bar needs one cell at least
  std::vector<int> sorted;
  for (int key : list.hot_keys) {
    if (key != kNoHotKey) sorted.push_back(key);
  }
  std::sort(sorted.begin(), sorted.end());
  list.hot_keys_unique = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// The light form of the background colour frames the box.
int frame_fg(int bg) { return (bg & 7) + 8; }

void set_bar(const List& list, bool highlighted) {
  const int screen_row = bar_row(list);
  const int fg = highlighted ? list.bg : list.fg;
  const int bg = highlighted ? list.fg : list.bg;
  static_cast<void>(vid_fill_attr(screen_row, list.column + 1, screen_row, list.column + list.width, fg, bg));
}

void write_item(const List& list, int item_index, int screen_row) {
  const std::string_view text(list.items[item_index].c_str());
  const std::string shown(text.substr(0, list.width));
  vid_goto(screen_row, list.column + 1);
  vid_put_string(shown.c_str(), list.fg, list.bg);
}

void point_at_bar(const List& list) {
  if (list.has_mouse) ms_set_pos((list.column + 1) * kPixelsPerCell, bar_row(list) * kPixelsPerCell);
}

void draw_page(const List& list) {
  static_cast<void>(vid_scroll(0, list.fg, list.bg, first_item_row(list), list.column + 1,
                               last_item_row(list), list.column + list.width, 0));
  for (int offset = 0; offset < list.visible; ++offset) {
    write_item(list, list.first + offset, first_item_row(list) + offset);
  }
  set_bar(list, true);
}

void move_bar(List& list, int new_index) {
  set_bar(list, false);
  list.index = new_index;
  set_bar(list, true);
  point_at_bar(list);
}

void show_page(List& list, int first, int index) {
  const int old_bar_row = bar_row(list);
  list.first = first;
  list.index = index;
  draw_page(list);
  if (bar_row(list) != old_bar_row) point_at_bar(list);
}

// Scrolls the item area one row; the bar stays on its screen row and the new
// item is written under it.
void scroll_one(List& list, bool towards_start) {
  set_bar(list, false);
  static_cast<void>(vid_scroll(1, list.fg, list.bg, first_item_row(list), list.column + 1,
                               last_item_row(list), list.column + list.width, towards_start ? 1 : 0));
  const int step = towards_start ? -1 : 1;
  list.first += step;
  list.index += step;
  write_item(list, list.index, bar_row(list));
  set_bar(list, true);
}

void key_up(List& list) {
  if (bar_row(list) > first_item_row(list)) {
    move_bar(list, list.index - 1);
  } else if (is_scrolling(list) && list.index > 0) {
    scroll_one(list, true);
  } else {
    move_bar(list, list.visible - 1);  // from item 0 to the last row of the first page
  }
}

void key_down(List& list) {
  if (bar_row(list) < last_item_row(list)) {
    move_bar(list, list.index + 1);
  } else if (is_scrolling(list) && list.index < list.count - 1) {
    scroll_one(list, false);
  } else {
    // kept on purpose: from the last item the bar goes to the first row of the
    // page shown, not to item 0, so the page does not jump.
    move_bar(list, list.count - list.visible);
  }
}

void key_page_up(List& list) {
  if (!is_scrolling(list)) {
    snd_beep();
  } else if (list.index == 0) {
    // nothing to do
  } else if (list.index < 2 * list.visible) {
    show_page(list, 0, 0);
  } else {
    show_page(list, list.first - list.visible, list.index - list.visible);
  }
}

void key_page_down(List& list) {
  if (!is_scrolling(list)) {
    snd_beep();
  } else if (list.index == list.count - 1) {
    // nothing to do
  } else if (list.index + list.visible > list.count - list.visible) {
    show_page(list, list.count - list.visible, list.count - 1);
  } else {
    show_page(list, list.first + list.visible, list.index + list.visible);
  }
}

void key_home(List& list) {
  if (list.first != 0) {
    show_page(list, 0, 0);
  } else {
    move_bar(list, 0);
  }
}

void key_end(List& list) {
  const int last_first = list.count - list.visible;
  if (list.first != last_first) {
    show_page(list, last_first, list.count - 1);
  } else {
    move_bar(list, list.count - 1);
  }
}

int fold_case(int code) { return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code; }

// True when the item's text, after its leading blanks, begins with the
// typed text, case ignored.
bool begins_with(std::string_view item, std::string_view typed) {
  const std::size_t at = item.find_first_not_of(' ');
  if (at == std::string_view::npos) return false;
  item.remove_prefix(at);
  if (item.size() < typed.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (fold_case(static_cast<unsigned char>(item[i])) != fold_case(static_cast<unsigned char>(typed[i])))
      return false;
  }
  return true;
}

// Shows the item with the bar on it: on the page shown when it is there,
// otherwise on a page that begins with it (or the last page).
void go_to_item(List& list, int item) {
  if (item >= list.first && item < list.first + list.visible) {
    if (item != list.index) move_bar(list, item);
    return;
  }
  const int first = std::min(item, list.count - list.visible);
  show_page(list, first, item);
  point_at_bar(list);
}

bool is_search_character(int key) { return key >= ' ' && key < 127; }

// A character typed soon enough after the last one of a search goes on with
// it (a blank too, which otherwise moves the bar down).
bool continues_search(const List& list, int key, std::int64_t arrived_ms) {
  if (list.search.empty() || !is_search_character(key)) return false;
  const std::int64_t since = ((arrived_ms - list.search_ms) % kDayMs + kDayMs) % kDayMs;
  return since <= kTypeAheadMs;
}

// True when a word of the item's text after its first begins with the typed
// text, case ignored: a word starts after a blank or one of "_-.:/". Names
// of boards often share their first word ("Board 0537", "Net: C_Echo").
bool a_later_word_begins_with(std::string_view item, std::string_view typed) {
  for (std::size_t at = 1; at < item.size(); ++at) {
    if (std::string_view(" _-.:/").find(item[at - 1]) == std::string_view::npos) continue;
    if (item[at] != ' ' && begins_with(item.substr(at), typed)) return true;
  }
  return false;
}

// The first item whose text begins with typed, else the first with a later
// word that does; -1 when there is none.
int find_typed(const List& list, std::string_view typed) {
  for (int item = 0; item < list.count; ++item) {
    if (begins_with(std::string_view(list.items[item].c_str()), typed)) return item;
  }
  for (int item = 0; item < list.count; ++item) {
    if (a_later_word_begins_with(std::string_view(list.items[item].c_str()), typed)) return item;
  }
  return -1;
}

// Lists without unique hot keys: the bar goes to the first item whose text
// begins with the characters typed in a row (or, when none does, to the
// first item with a later word that does); with none, the character beeps
// and the search stays as it was.
void type_ahead(List& list, int key, std::int64_t arrived_ms) {
  std::string typed = continues_search(list, key, arrived_ms) ? list.search : std::string();
  typed += static_cast<char>(key);
  list.search_ms = arrived_ms;
  const int item = find_typed(list, typed);
  if (item >= 0) {
    list.search = typed;
    go_to_item(list, item);
    return;
  }
  if (list.search.empty()) list.search_ms = 0;
  snd_beep();
}

// Acts on one key that arrived at arrived_ms; returns the result when the key
// ends the list.
std::optional<int> act_on_key(List& list, int key, std::int64_t arrived_ms) {
  if (!list.hot_keys_unique && continues_search(list, key, arrived_ms)) {
    type_ahead(list, key, arrived_ms);
    return std::nullopt;
  }
  list.search.clear();  // any other key ends the search
  switch (key) {
    case kKeyUp:
      key_up(list);
      return std::nullopt;
    case kKeyDown:
    case kKeySpace:
      key_down(list);
      return std::nullopt;
    case kKeyPgUp:
      key_page_up(list);
      return std::nullopt;
    case kKeyPgDn:
      key_page_down(list);
      return std::nullopt;
    case kKeyHome:
      key_home(list);
      return std::nullopt;
    case kKeyEnd:
      key_end(list);
      return std::nullopt;
    case kKeyEnter:
      return list.index;
    case kKeyEscape:
      return -1;
    default:
      break;
  }
  // kept on purpose: code 0 is a character in_get_key refused, which has beeped
  // already, so it is ignored also when hot keys are on.
  if (key == 0) return std::nullopt;
  if (list.hot_keys_unique && key > 0) {
    const int wanted = fold_hot_key(key);
    for (int item = 0; item < list.count; ++item) {
      if (list.hot_keys[item] == wanted) return item;
    }
  } else if (!list.hot_keys_unique && is_search_character(key)) {
    type_ahead(list, key, arrived_ms);
    return std::nullopt;
  }
  snd_beep();
  return std::nullopt;
}

// The wheel scrolls a scrolling list kWheelRows rows a notch, as far as
// its ends; the bar stays on its row, over the item now there, and every
// row shows its item. True when the wheel was turned.
bool scroll_by_wheel(List& list, int notches) {
  if (notches == 0) return false;
  if (!is_scrolling(list)) return true;
  const int bar_offset = list.index - list.first;
  const long wanted = static_cast<long>(list.first) + static_cast<long>(notches) * kWheelRows;
  const int first = static_cast<int>(std::clamp<long>(wanted, 0, list.count - list.visible));
  if (first != list.first) show_page(list, first, first + bar_offset);
  return true;
}

// One look at the pointer and the buttons; returns the result when it ends
// the list. Over the items the bar follows the pointer, the left button
// chooses the item under it, and the right button held with the bar on an
// edge row scrolls one row after a pause, again on every look while it stays
// down. Elsewhere a click acts as its key: left Enter, right 10, middle
// Escape.
std::optional<int> look_at_mouse(List& list) {
  int pixel_x = 0, pixel_y = 0, left = 0, right = 0, middle = 0;
  ms_status(pixel_x, pixel_y, left, right, middle);
  // A notch scrolls, and then the bar follows the pointer as on any look.
  const bool wheeled = scroll_by_wheel(list, ms_wheel());
  const int pointer_row = pixel_y / kPixelsPerCell;
  const int pointer_column = pixel_x / kPixelsPerCell;
  const bool over_items = pointer_row >= first_item_row(list) && pointer_row <= last_item_row(list) &&
                          pointer_column >= list.column + 1 && pointer_column <= list.column + list.width;
  if (over_items) {
    if (right && is_scrolling(list) && !left && !wheeled) {
      const bool scroll_up = bar_row(list) == first_item_row(list) && list.first > 0;
      const bool scroll_down = bar_row(list) == last_item_row(list) && list.first + list.visible < list.count;
      if (scroll_up || scroll_down) {
        platform_sleep_ms(kRightButtonPauseMs);
        scroll_one(list, scroll_up);
        return std::nullopt;
      }
    }
    const int pointed_index = list.first + pointer_row - first_item_row(list);
    if (pointed_index != list.index) move_bar(list, pointed_index);
  }
  if (!left && !right && !middle) return std::nullopt;
  ms_wait_release();  // one press is one key
  const std::optional<int> chosen =
      act_on_key(list, left ? kKeyEnter : (right ? kKeyRightClick : kKeyEscape), 0);
  // A double click chooses once: its second click stays out of what follows
  // the list (a field would take it as Enter).
  if (chosen) ms_drop_double_click();
  return chosen;
}

void draw_box(const List& list) {
  const int top = list.row;
  const int left = list.column;
  const int bottom = list.row + list.visible + 1;
  const int right = list.column + list.width + 1;
  static_cast<void>(vid_scroll(0, list.fg, list.bg, top, left - 1, bottom, right + 1, 0));
  const int frame = frame_fg(list.bg);
  vid_goto(top, left);
  vid_put_cell(kFrameTopLeft, frame, list.bg);
  vid_goto(top, left + 1);
  vid_repeat_cell(list.width, kFrameHorizontal, frame, list.bg);
  vid_goto(top, right);
  vid_put_cell(kFrameTopRight, frame, list.bg);
  for (int side_row = top + 1; side_row < bottom; ++side_row) {
    vid_goto(side_row, left);
    vid_put_cell(kFrameVertical, frame, list.bg);
    vid_goto(side_row, right);
    vid_put_cell(kFrameVertical, frame, list.bg);
  }
  vid_goto(bottom, left);
  vid_put_cell(kFrameBottomLeft, frame, list.bg);
  vid_goto(bottom, left + 1);
  vid_repeat_cell(list.width, kFrameHorizontal, frame, list.bg);
  vid_goto(bottom, right);
  vid_put_cell(kFrameBottomRight, frame, list.bg);
  // Dark top and left edges, light right and bottom edges: the box looks raised.
  static_cast<void>(vid_fill_attr(top, left, top, right - 1, kDarkEdgeFg, list.bg));
  static_cast<void>(vid_fill_attr(top, left, bottom, left, kDarkEdgeFg, list.bg));
  static_cast<void>(vid_fill_attr(bottom + 1, left + 1, bottom + 1, right + 2, kShadowFg, kShadowBg));
  static_cast<void>(vid_fill_attr(top + 1, right + 2, bottom + 1, right + 3, kShadowFg, kShadowBg));
}

// The usual underline cursor of the display, once no list hides it any more.
void show_cursor_unless_a_list_is_open() {
  if (state().open_lists != 0) return;
  vid_set_cursor(CursorShape::kUnderline);
}

}  // namespace

void pick_reset() { state() = PickState{}; }

int pick_list(int row, int column, std::span<const std::string> items, int visible, int fg, int bg) {
  if (items.empty() || visible < 1 || row < 0 || column < 1) return -1;
  List list;
  list.row = row;
  list.column = column;
  list.items = items.first(std::min<std::size_t>(items.size(), INT_MAX));
  list.count = static_cast<int>(list.items.size());
  list.fg = fg;
  list.bg = bg;
  measure(list);
  // Cut the list to the screen: the covered area runs from (row, column - 1)
  // to (row + visible + 2, column + width + 4).
  list.visible = std::min({visible, list.count, kLastRow - 2 - row});
  list.width = std::min(list.width, kLastColumn - 4 - column);
  if (list.visible < 1 || list.width < 1) return -1;

  const int area_top = row;
  const int area_left = column - 1;
  const int area_bottom = row + list.visible + 2;
  const int area_right = column + list.width + 4;
  std::vector<std::uint8_t> covered(static_cast<std::size_t>(area_bottom - area_top + 1) *
                                    (area_right - area_left + 1) * 2);

  int saved_row = 0, saved_column = 0;
  vid_where(saved_row, saved_column);
  vid_set_cursor(CursorShape::kHidden);
  list.has_mouse = ms_present() != 0;
  ms_hide();
  if (vid_save_rect(area_top, area_left, area_bottom, area_right, covered) != 0) {
    // Nothing could be put back afterwards, so nothing is drawn.
    show_cursor_unless_a_list_is_open();
    vid_goto(saved_row, saved_column);
    ms_show();
    return -1;
  }

  draw_box(list);
  draw_page(list);
  static_cast<void>(ms_wheel());  // notches turned before the list opened are not for it
  if (list.has_mouse) {
    if (state().open_lists == 0) point_at_bar(list);
    ms_show();
  }
  ++state().open_lists;

  // Keys and mouse input in the order they came, until something ends the
  // list. in_get_key's own mouse step is not used for the mouse: it takes a
  // held right button as a click and waits for its release, so holding it at
  // an edge could never scroll, and it knows nothing of the items.
  std::optional<int> chosen;
  while (!chosen) {
    const int next = in_peek();
    if (next == 1) {
      const int key = in_get_key(0);
      chosen = act_on_key(list, key, in_key_arrival_ms());
    } else if (list.has_mouse) {
      // Also with nothing new: a right button held at an edge scrolls on.
      chosen = look_at_mouse(list);
    }
  }

  ms_hide();
  static_cast<void>(vid_restore_rect(area_top, area_left, area_bottom, area_right, covered));
  --state().open_lists;
  show_cursor_unless_a_list_is_open();
  vid_goto(saved_row, saved_column);
  ms_show();
  return *chosen;
}
