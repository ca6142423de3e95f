// Feeds pick_list random lists (place, rows, colours, item texts) and random
// keys, pointer moves and button presses on the headless backend. Traps when
// the list returns an index out of range, or leaves a cell of the screen or
// the cursor other than it found them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "tui/input.h"
#include "tui/pick_list.h"
#include "tui/screen.h"

namespace {

// Reading past the end yields 0, so an input of any length decodes to a complete set-up.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  int next() { return at < size ? data[at++] : 0; }
};

constexpr int kKeys[] = {kKeyUp,    kKeyDown, kKeyPgUp, kKeyPgDn, kKeyHome, kKeyEnd, kKeySpace,
                         kKeyEnter, kKeyF1,   'a',      'B',      'z',      0,       kKeyRightClick};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  headless_install();
  headless_set_idle_limit_ms(10'000);
  const int flags = in.next();
  // Bit 0 wins over bit 1, so flags of 3 still select the keyboard pointer.
  headless_set_mouse((flags & 1) ? MouseKind::kKeyboard
                                 : ((flags & 2) ? MouseKind::kNone : MouseKind::kReal));
  vid_init();
  ms_init();
  pick_reset();
  for (int cell = 0; cell < kScreenRows * kScreenColumns; ++cell) {
    vid_goto(cell / kScreenColumns, cell % kScreenColumns);
    vid_put_cell(cell % 256, cell % 32, cell % 8);
  }

  // The remainders run past both ends of the valid range: row spans -2 to 27, so refused lists and
  // lists cut to the screen both occur.
  const int row = in.next() % 30 - 2;
  const int column = in.next() % 90 - 2;
  const int visible = in.next() % 30 - 2;
  const int colours = in.next();
  std::vector<std::string> items(static_cast<std::size_t>(in.next() % 40));
  for (std::string& item : items) {
    item.resize(static_cast<std::size_t>(in.next() % 90));
    // A blank uses one byte and any other character two; once the input is used up, the rest of
    // the text is blanks.
    for (char& c : item) c = static_cast<char>(in.next() % 4 == 0 ? ' ' : 'A' + in.next() % 60);
  }

  int buttons_down = 0;
  while (in.at < in.size) {
    const int code = in.next();
    if (code < 200) {
      headless_push_key(kKeys[code % std::size(kKeys)]);
    } else if (code < 220) {
      headless_push_move(in.next() % 25, in.next() % 80);
    } else if (code < 240) {
      // Codes 220 to 239 map to buttons 1 to 3, so 220 gives 2. The mask makes each button
      // alternate between press and release.
      const int button = 1 + code % 3;
      const int bit = 1 << (button - 1);
      if (buttons_down & bit) {
        headless_push_release(in.next() % 25, in.next() % 80, button);
      } else {
        headless_push_press(in.next() % 25, in.next() % 80, button);
      }
      buttons_down ^= bit;
    } else {
      headless_push_pause(code - 230);
    }
  }
  // Let go of every button, then back out.
  for (int button = 1; button <= 3; ++button) {
    // A click makes the list wait for release, so no button may stay down when the script ends.
    if (buttons_down & (1 << (button - 1))) headless_push_release(0, 0, button);
  }
  headless_push_pause(100);
  // Ends a list that is still open, since Escape returns -1 whatever the bar is on.
  headless_push_key(kKeyEscape);

  vid_goto(12, 40);
  const std::vector<std::uint8_t> before(video_memory().cells.begin(), video_memory().cells.end());
  // One byte carries both colours: 200 gives foreground 8 and background 6.
  const int chosen = pick_list(row, column, items, visible, colours % 32, colours / 32);
  if (chosen < -1 || chosen >= static_cast<int>(items.size())) __builtin_trap();
  const std::vector<std::uint8_t> after(video_memory().cells.begin(), video_memory().cells.end());
  // This must hold for refused lists too, as they draw nothing.
  if (after != before) __builtin_trap();
  if (video_memory().cursor_row != 12 || video_memory().cursor_column != 40) __builtin_trap();
  return 0;
}
