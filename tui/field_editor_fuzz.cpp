// Feeds fld_edit random fields (width, place, buffer size, picture, options,
// text) and random keys and clicks on the headless backend. Traps when the
// editor writes outside its field, changes an attribute, or never ends
// (the headless backend aborts when the editor waits past the script).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/headless.h"
#include "tui/field_editor.h"
#include "tui/input.h"
#include "tui/screen.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  int next() { return at < size ? data[at++] : 0; }
};

// Keys worth reaching; plain bytes stand for themselves past this table.
constexpr int kSpecialKeys[] = {
    kKeyEnter,    kKeyTab,       kKeyShiftTab, kKeyEscape,  kKeyBackspace, kKeyRightClick, kKeyUp,  kKeyDown,
    kKeyLeft,     kKeyRight,     kKeyHome,     kKeyEnd,     kKeyPgUp,      kKeyPgDn,       kKeyIns, kKeyDel,
    kKeyCtrlLeft, kKeyCtrlRight, kKeyCtrlHome, kKeyCtrlEnd, kKeyF10,       kKeyF1,         0,       130};
// Literal picture characters are kept free of blanks: a numeric picture whose
// literals put a blank after a non-blank could never be left.
constexpr char kPictureChars[] = "9AXP-/.(";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  headless_install();
  headless_set_idle_limit_ms(10'000);
  const int flags = in.next();
  headless_set_mouse((flags & 0x80) ? MouseKind::kKeyboard : MouseKind::kReal);
  vid_init();
  ms_init();

  const int maxlen = in.next() % 90 - 5;
  const int options = in.next();
  const int start = options % 3;
  const int beep = (options >> 2) & 1;
  const int auto_exit = (options >> 3) & 1;
  const int upper = (options >> 4) & 1;
  const int picture_mode = ((options >> 5) & 3) - 1;
  const int row = in.next() % 27;
  const int column = in.next() % 85;
  const std::size_t buffer_size = static_cast<std::size_t>(in.next() % 100);
  std::vector<char> picture(static_cast<std::size_t>(in.next() % 12));
  for (char& c : picture) c = kPictureChars[in.next() % (sizeof kPictureChars - 1)];
  std::vector<char> buffer(buffer_size);
  for (char& c : buffer) c = static_cast<char>(in.next());

  while (in.at < in.size) {
    const int code = in.next();
    if (code < static_cast<int>(std::size(kSpecialKeys))) {
      headless_push_key(kSpecialKeys[code]);
    } else if (code >= 250) {
      headless_push_click(in.next() % 25, in.next() % 80, code - 249 > 3 ? 1 : code - 249);
    } else {
      headless_push_key(code);
    }
  }
  // Whatever state the keys left, these end editing: Escape leaves a full
  // field, F10 (the exit key) ends an empty one, Enter one filled by literals.
  headless_push_pause(100);
  for (int key : {kKeyEscape, kKeyF10, kKeyEnter}) headless_push_key(key);

  vid_goto(row, column);
  std::vector<std::uint8_t> before(video_memory().cells.begin(), video_memory().cells.end());
  static_cast<void>(fld_edit(maxlen, buffer, start, beep, auto_exit, upper, kKeyF10, picture_mode,
                             std::string_view(picture.data(), picture.size())));
  const auto& after = video_memory().cells;
  for (std::size_t cell = 0; cell < after.size() / 2; ++cell) {
    const int cell_row = static_cast<int>(cell) / kScreenColumns;
    const int cell_column = static_cast<int>(cell) % kScreenColumns;
    const bool in_field = cell_row == row && cell_column >= column && cell_column < column + maxlen;
    if (after[cell * 2 + 1] != before[cell * 2 + 1]) __builtin_trap();  // an attribute changed
    if (!in_field && after[cell * 2] != before[cell * 2]) __builtin_trap();
  }
  return 0;
}
