// lmx_colour_chart: draws sample cells through lmx's terminal backend, so a
// test can measure in a real terminal what the renderer makes of them, and
// ends on the first key (or after a minute).
//
//   lmx_colour_chart [<pointer row> <pointer column>]
//
// Rows 0, 2, 4 and 6 are whole rows of attribute 7Fh, 1Fh, 70h and 5Fh with
// the text "Sample text" at column 0; the keyboard pointer is drawn at the
// given cell (default row 0, column 1: the "a" on 7Fh).
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/terminal.h"

namespace {

constexpr int kSampleAttrs[] = {0x7F, 0x1F, 0x70, 0x5F};
constexpr char kSampleText[] = "Sample text";
constexpr int kWaitMs = 60'000;

void put_row(VideoMemory& video, int row, int attr) {
  for (int column = 0; column < kScreenColumns; ++column) {
    const std::size_t at = static_cast<std::size_t>((row * kScreenColumns + column) * 2);
    const std::size_t length = std::strlen(kSampleText);
    video.cells[at] =
        static_cast<std::uint8_t>(static_cast<std::size_t>(column) < length ? kSampleText[column] : ' ');
    video.cells[at + 1] = static_cast<std::uint8_t>(attr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string failure;
  if (!terminal_start(failure)) {
    std::fprintf(stderr, "lmx_colour_chart: %s\n", failure.c_str());
    return 1;
  }
  VideoMemory& video = video_memory();
  for (int index = 0; index < 4; ++index) put_row(video, index * 2, kSampleAttrs[index]);
  video.cursor_hidden = true;
  video.pointer_drawn = true;
  video.pointer_row = argc == 3 ? std::stoi(argv[1]) : 0;
  video.pointer_column = argc == 3 ? std::stoi(argv[2]) : 1;
  platform_present();
  InputEvent event;
  while (platform().poll_input(event, kWaitMs) && event.kind != InputKind::kKey) {
  }
  terminal_stop();
  return 0;
}
