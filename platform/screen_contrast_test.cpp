// Every letter of lmx's screens, as the three kinds of xterm show it: in
// its own 8 colours (TERM=xterm), the 256-colour palette (xterm-256color)
// and RGB colours (xterm-direct), measures at least kLeastTextContrast
// against its background. The stored images are read in their text form
// from the source tree, so a new image is checked as soon as it is added;
// the colours the screens write at run time are listed below.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/image_text.h"
#include "platform/pc_palette.h"
#include "platform/terminal_output.h"

namespace {

struct Terminal {
  const char* name;
  Rgb (*shown)(int attr, bool foreground);
};

Rgb direct_colour(int attr, bool foreground) {
  return kPcPalette[foreground ? attr & 0x0F : (attr >> 4) & 7];
}
Rgb palette_256_colour(int attr, bool foreground) {
  return xterm_256_colour(nearest_256_colour(direct_colour(attr, foreground)));
}
Rgb own_8_colour(int attr, bool foreground) {
  const int shown = displayed_attr(attr, ColourDepth::k8);
  const int pc = foreground ? shown & 0x0F : (shown >> 4) & 7;
  return kXtermColours[kPcToAnsi[pc & 7] + (pc & 8)];
}

constexpr Terminal kTerminals[] = {
    {"xterm", own_8_colour}, {"xterm-256color", palette_256_colour}, {"xterm-direct", direct_colour}};

double contrast_on(const Terminal& terminal, int attr) {
  return contrast_ratio(terminal.shown(attr, true), terminal.shown(attr, false));
}

// Letters, digits and signs; blanks and the box and shade characters of
// code page 437 (0xB0-0xDF), which draw frames and shadows, are no text.
bool is_text(int character) {
  return character > ' ' && character != 0xFF && !(character >= 0xB0 && character <= 0xDF);
}

std::vector<std::filesystem::path> screen_images() {
  std::vector<std::filesystem::path> found;
  for (const auto& folder : std::filesystem::directory_iterator(LMX_SOURCE_DIR)) {
    const std::filesystem::path images = folder.path() / "images";
    if (!folder.is_directory() || !std::filesystem::is_directory(images)) continue;
    for (const auto& file : std::filesystem::directory_iterator(images)) {
      if (file.path().extension() == ".screen") found.push_back(file.path());
    }
  }
  return found;
}

TEST(ScreenContrast, EveryLetterOfEveryStoredImageReads) {
  const std::vector<std::filesystem::path> images = screen_images();
  ASSERT_GE(images.size(), 30u) << "the images were not found under " << LMX_SOURCE_DIR;
  for (const std::filesystem::path& path : images) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImageText image;
    std::string error;
    ASSERT_TRUE(image_text_parse(text, image, error)) << error;
    for (std::size_t cell = 0; cell + 1 < image.cells.size(); cell += 2) {
      if (!is_text(image.cells[cell])) continue;
      const int attr = image.cells[cell + 1];
      for (const Terminal& terminal : kTerminals) {
        EXPECT_GE(contrast_on(terminal, attr), kLeastTextContrast)
            << terminal.name << ": attribute " << std::hex << attr << " at cell " << std::dec << cell / 2;
      }
    }
  }
}

TEST(ScreenContrast, EveryColourTheScreensWriteReads) {
  struct Written {
    const char* what;
    int attr;
  } written[] = {
      {"control screen: area number and name, yellow on light grey", 0x7E},
      {"control screen: systems, white on light grey", 0x7F},
      {"control screen: a tagged system, yellow on black", 0x0E},
      {"control screen: the boards-over-1000 notice", 0x7E},
      {"pick list: items, white on red", 0x4F},
      {"pick list: the bar, red on light grey", 0x74},
      {"forms: values, white on magenta", 0x5F},
      {"system label: the address, white on red", 0x4F},
      {"pickers: the current choice, blinking yellow on magenta", 0xDE},
      {"notification box: the counts, white on red", 0x4F},
      {"configuration pages: values, white on magenta", 0x5F},
      {"drop shadows: whatever lies under them, dark grey on black", 0x08},
  };
  for (const Written& w : written) {
    SCOPED_TRACE(w.what);
    for (const Terminal& terminal : kTerminals) {
      EXPECT_GE(contrast_on(terminal, w.attr & 0x7F), kLeastTextContrast) << terminal.name;
    }
  }
}

}  // namespace
