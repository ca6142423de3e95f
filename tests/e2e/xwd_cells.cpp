// lmx_xwd_cells: measures the colours of one text cell in a screenshot in
// the X window dump format (xwd), for tests that look at what a real
// terminal shows.
//
//   lmx_xwd_cells <file.xwd> <cell width> <cell height> <row> <column>
//
// prints "background #rrggbb foreground #rrggbb contrast N.NN": the
// background is the cell's most frequent colour, the foreground the colour
// (of at least two pixels) farthest from it, so the blends of an
// anti-aliased glyph's edges are passed over; a cell of one colour gives
// that colour twice and contrast 1.00. The contrast is the WCAG ratio of
// relative luminances (L1 + 0.05) / (L2 + 0.05). Cells are counted from the
// image's top-left corner. Exit status 2 on a usage error or an unreadable
// file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kHeaderFields = 25;
constexpr std::size_t kColourEntryBytes = 12;
constexpr int kZPixmap = 2;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
};

std::uint32_t big_endian_u32(const std::string& bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

int shift_of(std::uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Reads a 24- or 32-bit TrueColor ZPixmap dump, as Xvfb's 24-bit screens give.
bool read_xwd(const char* path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < kHeaderFields * 4) return false;
  std::uint32_t field[kHeaderFields];
  for (int i = 0; i < kHeaderFields; ++i) field[i] = big_endian_u32(bytes, static_cast<std::size_t>(i) * 4);
  const std::uint32_t header_size = field[0];
  const int bits_per_pixel = static_cast<int>(field[11]);
  const std::size_t bytes_per_line = field[12];
  const bool most_significant_first = field[7] == 1;
  const std::uint32_t masks[3] = {field[14], field[15], field[16]};
  const std::size_t colours = field[19];
  if (field[2] != kZPixmap || (bits_per_pixel != 32 && bits_per_pixel != 24)) return false;
  image.width = static_cast<int>(field[4]);
  image.height = static_cast<int>(field[5]);
  const std::size_t data = header_size + colours * kColourEntryBytes;
  if (bytes.size() < data + bytes_per_line * static_cast<std::size_t>(image.height)) return false;
  const std::size_t pixel_bytes = static_cast<std::size_t>(bits_per_pixel / 8);
  image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::size_t at =
          data + static_cast<std::size_t>(y) * bytes_per_line + static_cast<std::size_t>(x) * pixel_bytes;
      std::uint32_t value = 0;
      for (std::size_t b = 0; b < pixel_bytes; ++b) {
        const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + b]));
        value |= most_significant_first ? byte << (8 * (pixel_bytes - 1 - b)) : byte << (8 * b);
      }
      std::uint32_t rgb = 0;
      for (int channel = 0; channel < 3; ++channel) {
        rgb = (rgb << 8) | ((value & masks[channel]) >> shift_of(masks[channel]));
      }
      image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                   static_cast<std::size_t>(x)] = rgb;
    }
  }
  return true;
}

double channel_luminance(std::uint32_t value) {
  const double srgb = static_cast<double>(value) / 255.0;
  return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

double luminance(std::uint32_t rgb) {
  return 0.2126 * channel_luminance((rgb >> 16) & 0xFF) + 0.7152 * channel_luminance((rgb >> 8) & 0xFF) +
         0.0722 * channel_luminance(rgb & 0xFF);
}

int distance(std::uint32_t a, std::uint32_t b) {
  int total = 0;
  for (int shift : {16, 8, 0}) {
    const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    total += difference * difference;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: lmx_xwd_cells <file.xwd> <cell width> <cell height> <row> <column>\n");
    return 2;
  }
  Image image;
  if (!read_xwd(argv[1], image)) {
    std::fprintf(stderr, "lmx_xwd_cells: %s is not a 24/32-bit ZPixmap xwd file\n", argv[1]);
    return 2;
  }
  const int cell_width = std::stoi(argv[2]);
  const int cell_height = std::stoi(argv[3]);
  const int left = std::stoi(argv[5]) * cell_width;
  const int top = std::stoi(argv[4]) * cell_height;
  if (cell_width < 1 || cell_height < 1 || left < 0 || top < 0 || left + cell_width > image.width ||
      top + cell_height > image.height) {
    std::fprintf(stderr, "lmx_xwd_cells: the cell lies outside the %dx%d image\n", image.width, image.height);
    return 2;
  }
  std::map<std::uint32_t, int> counts;
  for (int y = top; y < top + cell_height; ++y) {
    for (int x = left; x < left + cell_width; ++x) {
      ++counts[image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                            static_cast<std::size_t>(x)]];
    }
  }
  std::uint32_t background = counts.begin()->first;
  for (const auto& [colour, count] : counts) {
    if (count > counts[background]) background = colour;
  }
  std::uint32_t foreground = background;
  for (const auto& [colour, count] : counts) {
    if (count >= 2 && distance(colour, background) > distance(foreground, background)) foreground = colour;
  }
  const double lighter = std::max(luminance(background), luminance(foreground));
  const double darker = std::min(luminance(background), luminance(foreground));
  std::printf("background #%06x foreground #%06x contrast %.2f\n", background, foreground,
              (lighter + 0.05) / (darker + 0.05));
  return 0;
}
