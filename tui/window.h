// Windows: a stored screen image shown at a chosen place, saving the cells it
// covers, with an optional drop shadow; open windows form a stack, and any of
// them can be closed, also one with newer windows above it, putting back
// exactly what lay under it and its shadow.
//
// Stored images are program data in their stored form: four 16-bit
// little-endian words (top, left, bottom, right, inclusive: the place the
// image was designed at) and then rows * columns (character, attribute) byte
// pairs row by row. They are written as text files (.screen) and compiled in
// at build time by lmx_add_images (cmake/images.cmake), which documents the
// text form. A module that shows img_foo includes the generated header that
// declares the images of its folder, "images/<folder>_images.h" (the
// definition is generated into the target that lists foo.screen).
//
// Window states, per open window:
//   shown   - its image is on the screen, its saved background holds what it
//             covers; this is the state between win_show_image and win_close.
//   swapped - during a close of an older window only: off the screen, its
//             image kept in the saved background; win_close swaps it back.
// Shadow states: drawn (strips saved, attributes set), hidden (strips put
// back while the window is swapped out), off (does not fit: never drawn).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct StoredImage {
  const std::uint8_t* bytes = nullptr;  // the stored form described above
  std::size_t size = 0;
};

// Size and cells of a stored image, read from its stored form.
int image_rows(const StoredImage& image);
int image_columns(const StoredImage& image);
int image_char(const StoredImage& image, int row, int column);
int image_attr(const StoredImage& image, int row, int column);
// The design place from the header: top, left, bottom, right.
int image_header_word(const StoredImage& image, int index);

struct Window;                 // owned by the window stack from win_show_image to win_close
using WindowHandle = Window*;  // nullptr is "none"

// Empties the stack (forgetting windows still open, without drawing) and
// turns shadows off. Call after vid_init().
void win_init();
// Shadow settings for windows opened from now on: position 0 none, 1 below
// and to the right, the shadowed cells keeping their characters in the
// attribute composed from fg and bg.
void win_set_shadow(int position, int fg, int bg);
// Opens a window of the image's size with its top-left cell at (row, column)
// and shows the image there. nullptr when it would not fit on the screen, or
// when the image's stored form is malformed. The cursor does not move.
WindowHandle win_show_image(int row, int column, const StoredImage& image);
// Removes the window and its shadow from the screen and the stack, putting
// back what they covered; newer windows stay on the screen as they were.
// 0, or -1 for nullptr or a handle that is not an open window.
int win_close(WindowHandle window);
// Exchanges the rectangle's screen cells with the buffer (rows * columns * 2
// bytes): 0, or -1 when the rectangle is off the screen or the buffer too
// small (nothing changed).
int win_swap_rect(int top, int left, int bottom, int right, std::span<std::uint8_t> buffer);
// Number of open windows (for tests and checks).
int win_open_count();
