// What drawing costs at the terminal: bytes sent for a one-cell change, and
// grid updates (presents that hand a changed frame to the backend) for
// opening and closing the main menu window.
#include <benchmark/benchmark.h>

#include "images/shell_images.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/terminal_output.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {

// One cell changes between frames; the renderer sends only that cell.
void BM_OneCellChangeBytes(benchmark::State& state) {
  const TerminalStrings strings = ansi_terminal_strings();
  VideoMemory frame;
  for (int i = 0; i < kVideoBytes; i += 2) {
    frame.cells[static_cast<std::size_t>(i)] = ' ';
    frame.cells[static_cast<std::size_t>(i + 1)] = 0x5F;
  }
  frame.cursor_hidden = true;
  RenderState render;
  render_frame(render, frame, strings);
  std::size_t bytes = 0;
  std::size_t frames = 0;
  int toggle = 0;
  for (auto _ : state) {
    frame.cells[(10 * 80 + 40) * 2] = static_cast<std::uint8_t>(toggle ? 'A' : 'B');
    frame.cells[(10 * 80 + 40) * 2 + 1] = static_cast<std::uint8_t>(toggle ? 0x4C : 0x1F);
    toggle ^= 1;
    const std::string out = render_frame(render, frame, strings);
    bytes += out.size();
    ++frames;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_change"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(BM_OneCellChangeBytes);

// A full repaint (after a resize) for comparison.
void BM_FullRepaintBytes(benchmark::State& state) {
  const TerminalStrings strings = ansi_terminal_strings();
  VideoMemory frame;
  for (int i = 0; i < kVideoBytes; i += 2) {
    frame.cells[static_cast<std::size_t>(i)] = 0xC4;
    frame.cells[static_cast<std::size_t>(i + 1)] = static_cast<std::uint8_t>(0x10 + (i / 2) % 7);
  }
  std::size_t bytes = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    RenderState render;
    const std::string out = render_frame(render, frame, strings);
    bytes += out.size();
    ++frames;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_repaint"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(BM_FullRepaintBytes);

// Opening and closing the menu window, each followed by the present that the
// input layer does before it waits: one grid update each, and the bytes the
// terminal would get for them.
void BM_MenuOpenCloseUpdates(benchmark::State& state) {
  headless_install();
  vid_init();
  win_init();
  win_set_shadow(1, 8, 0);
  const TerminalStrings strings = ansi_terminal_strings();
  RenderState render;
  render_frame(render, video_memory(), strings);
  platform_present();
  std::uint64_t updates = 0;
  std::size_t open_bytes = 0;
  std::size_t close_bytes = 0;
  std::size_t rounds = 0;
  for (auto _ : state) {
    const std::uint64_t before = platform_present_count();
    WindowHandle menu = win_show_image(0, 0, img_main_menu);
    platform_present();
    open_bytes += render_frame(render, video_memory(), strings).size();
    win_close(menu);
    platform_present();
    close_bytes += render_frame(render, video_memory(), strings).size();
    updates += platform_present_count() - before;
    ++rounds;
  }
  state.counters["updates_per_open_close"] = static_cast<double>(updates) / static_cast<double>(rounds);
  state.counters["bytes_open"] = static_cast<double>(open_bytes) / static_cast<double>(rounds);
  state.counters["bytes_close"] = static_cast<double>(close_bytes) / static_cast<double>(rounds);
}
BENCHMARK(BM_MenuOpenCloseUpdates);

}  // namespace

BENCHMARK_MAIN();
