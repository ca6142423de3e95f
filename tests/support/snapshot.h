// Screens and stored images in the readable text form of cmake/images.cmake,
// for tests: compare a region of the screen with an image (or with a snapshot
// kept as text) and a failure prints both as text, cell by cell.
//   EXPECT_EQ(screen_region_text("img_stand_by", 8, 20, 10, 53),
//             stored_image_text(img_stand_by, "img_stand_by", 8, 20));
#pragma once

#include <string>
#include <string_view>

#include "tui/window.h"

// The cells of the screen rectangle (video memory), with the rectangle as
// the header.
std::string screen_region_text(std::string_view name, int top, int left, int bottom, int right);
// The image's cells with the header moved to (row, column), as it would be
// shown there; an empty string for a malformed stored form.
std::string stored_image_text(const StoredImage& image, std::string_view name, int row, int column);
