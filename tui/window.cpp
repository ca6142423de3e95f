#include "tui/window.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "tui/screen.h"

namespace {

constexpr int kHeaderBytes = 8;
constexpr int kLastRow = 24;
constexpr int kLastColumn = 79;

enum class ShadowState { kDrawn, kHidden, kOff };

struct Shadow {
  int fg = 8;
  int bg = 0;
  int bottom_row = 0;  // the strip under the window, shifted two columns right
  int bottom_first_column = 0;
  int bottom_last_column = 0;
  std::vector<std::uint8_t> bottom_cells;
  int side_first_column = 0;  // the two columns right of the window, one row down
  int side_last_column = 0;
  int side_first_row = 0;
  int side_last_row = 0;
  std::vector<std::uint8_t> side_cells;
  ShadowState state = ShadowState::kOff;
};

}  // namespace

struct Window {
  int row = 0;
  int column = 0;
  int height = 0;
  int width = 0;
  std::vector<std::uint8_t> saved;  // what the window covers while it is shown
  Window* above = nullptr;
  Window* below = nullptr;
  std::unique_ptr<Shadow> shadow;
};

namespace {

struct WindowState {
  Window* top = nullptr;
  int shadow_position = 0;
  int shadow_fg = 0;
  int shadow_bg = 0;
};

WindowState& state() {
  static WindowState the_state;
  return the_state;
}

int header_word(const StoredImage& image, int index) {
  ByteReader reader{std::span<const std::uint8_t>(image.bytes + index * 2, 2)};
  return reader.s16();
}

// A stored form is usable when its header describes a non-empty rectangle
// and exactly that many cells follow.
bool image_sound(const StoredImage& image) {
  if (image.bytes == nullptr || image.size < kHeaderBytes) return false;
  const int rows = header_word(image, 2) - header_word(image, 0) + 1;
  const int columns = header_word(image, 3) - header_word(image, 1) + 1;
  if (rows <= 0 || columns <= 0) return false;
  return image.size == static_cast<std::size_t>(kHeaderBytes + rows * columns * 2);
}

// Saves both strips and darkens them.
void draw_shadow(Shadow& shadow) {
  static_cast<void>(vid_save_rect(shadow.bottom_row, shadow.bottom_first_column, shadow.bottom_row,
                                  shadow.bottom_last_column, shadow.bottom_cells));
  static_cast<void>(vid_save_rect(shadow.side_first_row, shadow.side_first_column, shadow.side_last_row,
                                  shadow.side_last_column, shadow.side_cells));
  vid_fill_attr(shadow.bottom_row, shadow.bottom_first_column, shadow.bottom_row, shadow.bottom_last_column,
                shadow.fg, shadow.bg);
  vid_fill_attr(shadow.side_first_row, shadow.side_first_column, shadow.side_last_row,
                shadow.side_last_column, shadow.fg, shadow.bg);
  shadow.state = ShadowState::kDrawn;
}

void toggle_shadow(Shadow& shadow) {
  switch (shadow.state) {
    case ShadowState::kDrawn:
      vid_restore_rect(shadow.bottom_row, shadow.bottom_first_column, shadow.bottom_row,
                       shadow.bottom_last_column, shadow.bottom_cells);
      vid_restore_rect(shadow.side_first_row, shadow.side_first_column, shadow.side_last_row,
                       shadow.side_last_column, shadow.side_cells);
      shadow.state = ShadowState::kHidden;
      break;
    case ShadowState::kHidden:
      draw_shadow(shadow);
      break;
    case ShadowState::kOff:
      break;
  }
}

// A shadow for a window just opened, or none when it is too small or memory
// runs out.
std::unique_ptr<Shadow> open_shadow(const Window& window) {
  if (window.height < 2 || window.width < 2) return nullptr;
  std::unique_ptr<Shadow> shadow(new (std::nothrow) Shadow);
  if (!shadow) return nullptr;
  shadow->fg = state().shadow_fg;
  shadow->bg = state().shadow_bg;
  shadow->bottom_row = window.row + window.height;
  shadow->bottom_first_column = window.column + 2;
  shadow->bottom_last_column = window.column + window.width + 1;
  shadow->side_first_column = window.column + window.width;
  shadow->side_last_column = window.column + window.width + 1;
  shadow->side_first_row = window.row + 1;
  shadow->side_last_row = window.row + window.height - 1;
  try {
    shadow->bottom_cells.resize(static_cast<std::size_t>(window.width) * 2);
    shadow->side_cells.resize(static_cast<std::size_t>(window.height - 1) * 2 * 2);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (shadow->bottom_row > kLastRow || shadow->side_last_column > kLastColumn) {
    shadow->state = ShadowState::kOff;
  } else {
    draw_shadow(*shadow);
  }
  return shadow;
}

int swap_window(Window& window) {
  if (win_swap_rect(window.row, window.column, window.row + window.height - 1,
                    window.column + window.width - 1, window.saved) != 0)
    return -1;
  if (window.shadow) toggle_shadow(*window.shadow);
  return 0;
}

bool is_open(const Window* window) {
  for (const Window* w = state().top; w != nullptr; w = w->below) {
    if (w == window) return true;
  }
  return false;
}

}  // namespace

int image_header_word(const StoredImage& image, int index) {
  if (image.bytes == nullptr || image.size < kHeaderBytes || index < 0 || index > 3) return 0;
  return header_word(image, index);
}

int image_rows(const StoredImage& image) {
  return image_sound(image) ? header_word(image, 2) - header_word(image, 0) + 1 : 0;
}

int image_columns(const StoredImage& image) {
  return image_sound(image) ? header_word(image, 3) - header_word(image, 1) + 1 : 0;
}

int image_char(const StoredImage& image, int row, int column) {
  if (row < 0 || column < 0 || row >= image_rows(image) || column >= image_columns(image)) return 0;
  return image.bytes[kHeaderBytes + (row * image_columns(image) + column) * 2];
}

int image_attr(const StoredImage& image, int row, int column) {
  if (row < 0 || column < 0 || row >= image_rows(image) || column >= image_columns(image)) return 0;
  return image.bytes[kHeaderBytes + (row * image_columns(image) + column) * 2 + 1];
}

void win_init() {
  WindowState& s = state();
  while (s.top != nullptr) {
    Window* below = s.top->below;
    delete s.top;
    s.top = below;
  }
  s = WindowState{};
}

void win_set_shadow(int position, int fg, int bg) {
  state().shadow_position = position;
  state().shadow_fg = fg;
  state().shadow_bg = bg;
}

WindowHandle win_show_image(int row, int column, const StoredImage& image) {
  if (!image_sound(image)) return nullptr;
  const int rows = image_rows(image);
  const int columns = image_columns(image);
  // Negative places are refused like places past the edge: both would
  // write outside the screen.
  if (row < 0 || column < 0 || row + rows - 1 > kLastRow || column + columns - 1 > kLastColumn)
    return nullptr;

  const std::size_t cell_bytes = static_cast<std::size_t>(rows * columns * 2);
  std::vector<std::uint8_t> working;
  std::unique_ptr<Window> window(new (std::nothrow) Window);
  if (!window) return nullptr;
  try {
    working.assign(image.bytes + kHeaderBytes, image.bytes + kHeaderBytes + cell_bytes);
    window->saved.resize(cell_bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  window->row = row;
  window->column = column;
  window->height = rows;
  window->width = columns;
  const int bottom = row + rows - 1;
  const int right = column + columns - 1;

  // What lies under the window must be saved before anything is drawn: a
  // screen whose cells cannot be copied (a graphics mode) gets no window
  // rather than one that could never be taken away again.
  if (vid_save_rect(row, column, bottom, right, window->saved) != 0) return nullptr;
  Window* opened = window.release();
  opened->below = state().top;
  if (state().top != nullptr) state().top->above = opened;
  state().top = opened;
  vid_scroll(0, 0, 0, row, column, bottom, right, 0);
  if (state().shadow_position != 0) opened->shadow = open_shadow(*opened);

  if (win_swap_rect(row, column, bottom, right, working) != 0) {
    // The same swap would fail again in win_close, so the window is taken
    // off the stack directly and what it changed is put back.
    if (opened->shadow) toggle_shadow(*opened->shadow);
    vid_restore_rect(row, column, bottom, right, opened->saved);
    state().top = opened->below;
    if (state().top != nullptr) state().top->above = nullptr;
    delete opened;
    return nullptr;
  }
  return opened;
}

int win_close(WindowHandle window) {
  WindowState& s = state();
  if (window == nullptr || !is_open(window)) return -1;
  const bool was_top = window == s.top;
  if (was_top) {
    if (swap_window(*window) != 0) return -1;
    s.top = window->below;
    if (s.top != nullptr) s.top->above = nullptr;
  } else {
    for (Window* w = s.top; w != window; w = w->below) {
      if (swap_window(*w) != 0) return -1;
    }
    if (swap_window(*window) != 0) return -1;
    Window* newer = window->above;
    newer->below = window->below;
    if (window->below != nullptr) window->below->above = newer;
    for (Window* w = newer; w != nullptr; w = w->above) {
      if (swap_window(*w) != 0) return -1;
    }
  }
  delete window;
  return 0;
}

int win_swap_rect(int top, int left, int bottom, int right, std::span<std::uint8_t> buffer) {
  if (top < 0 || left < 0 || top > bottom || left > right || bottom > kLastRow || right > kLastColumn)
    return -1;
  const std::size_t bytes = static_cast<std::size_t>((bottom - top + 1) * (right - left + 1) * 2);
  if (buffer.size() < bytes) return -1;
  std::vector<std::uint8_t> screen_cells;
  try {
    screen_cells.resize(bytes);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (vid_save_rect(top, left, bottom, right, screen_cells) != 0) return -1;
  if (vid_restore_rect(top, left, bottom, right, buffer) != 0) return -1;
  std::copy(screen_cells.begin(), screen_cells.end(), buffer.begin());
  return 0;
}

int win_open_count() {
  int count = 0;
  for (const Window* w = state().top; w != nullptr; w = w->below) ++count;
  return count;
}
