// The editor's measurements: the counts of capacity_count.cpp behind the
// "Please Stand By" notice.
#include "config/capacity.h"

#include "images/tui_images.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace {
struct CapacityState {
  CachePageSource pages = linux_cache_pages();
};
CapacityState& state() {
  static CapacityState the_state;
  return the_state;
}
}  // namespace

void capacity_use_page_source(const CachePageSource& source) { state().pages = source; }
void capacity_reset() { state() = CapacityState{}; }

std::int16_t measure_cache_size() {
  WindowHandle notice = win_show_image(0, 2, img_stand_by);
  // Nothing waits for input during the count, so the notice is put on the
  // terminal now rather than at the next wait, after the work.
  vid_show_now();
  const std::int16_t count = count_cache_pages(state().pages);
  static_cast<void>(win_close(notice));
  return count;
}

std::int16_t measure_max_systems() {
  linux_set_handle_count(kHandleCountRequest);
  WindowHandle notice = win_show_image(0, 2, img_stand_by);
  vid_show_now();
  const std::int16_t count = count_open_files();
  static_cast<void>(win_close(notice));
  return count;
}
