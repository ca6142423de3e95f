// lmx_pane_check: reads a pane captured with `tmux capture-pane -e -p -N` and
// answers questions about its cells, so e2e scripts can check characters
// and colours without parsing escape sequences themselves.
//
//   lmx_pane_check <file> text <row> <column> <count>   the cells' glyphs (UTF-8)
//   lmx_pane_check <file> match <row> <column> <text>   the glyphs of as many cells
//                                                       as <text> has characters;
//                                                       status 0 when they are
//                                                       <text>, 1 otherwise
//   lmx_pane_check <file> attr <row> <column>           the PC attribute, two hex
//                                                       digits, or "default" when
//                                                       the cell is in the
//                                                       terminal's own colours
//   lmx_pane_check <file> style <row> <column>          "bold", "reverse", "blink"
//                                                       as set, or "plain"
//   lmx_pane_check <file> find_bg <row> <column> <pc>   the first cell from there on
//                                                       (row by row) whose background
//                                                       is PC colour <pc>, as "row
//                                                       column"; status 1 when none is
// Colours are read in the 16-colour forms and as the 256-colour and RGB
// forms of the PC palette that lmx sends where the terminal has them.
// Rows and columns are 0-based. Exit status 2 on a usage error. Characters
// are counted here, in UTF-8, whatever the caller's locale: a shell in the C
// locale counts bytes (${#text}), which would read three cells for one "─".
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc_palette.h"

namespace {

constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Cell {
  std::string glyph;
  int fg = -1;  // PC colour 0..15, -1 the terminal's default
  int bg = -1;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
};

struct Pen {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// The PC colour shown as 256-colour entry `index`, or -1.
int pc_of_256(int index) {
  if (index < 8) return kAnsiToPc[index];
  if (index < 16) return kAnsiToPc[index - 8] + 8;
  for (int pc = 0; pc < 16; ++pc) {
    if (nearest_256_colour(kPcPalette[pc]) == index) return pc;
  }
  return -1;
}

int pc_of_rgb(int red, int green, int blue) {
  for (int pc = 0; pc < 16; ++pc) {
    const Rgb colour = kPcPalette[pc];
    if (colour.red == red && colour.green == green && colour.blue == blue) return pc;
  }
  return -1;
}

void apply_sgr(Pen& pen, const std::string& params) {
  std::vector<int> codes;
  std::stringstream in(params);
  std::string item;
  while (std::getline(in, item, ';')) codes.push_back(item.empty() ? 0 : std::stoi(item));
  if (codes.empty()) codes.push_back(0);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    if (code == 0) {
      pen = Pen{};
    } else if (code == 1) {
      pen.bold = true;
    } else if (code == 22) {
      pen.bold = false;
    } else if (code == 5) {
      pen.blink = true;
    } else if (code == 7) {
      pen.reverse = true;
    } else if (code == 27) {
      pen.reverse = false;
    } else if (code == 25) {
      pen.blink = false;
    } else if (code >= 30 && code <= 37) {
      pen.fg = kAnsiToPc[code - 30];
    } else if (code == 39) {
      pen.fg = -1;
    } else if (code >= 40 && code <= 47) {
      pen.bg = kAnsiToPc[code - 40];
    } else if (code == 49) {
      pen.bg = -1;
    } else if (code >= 90 && code <= 97) {
      pen.fg = kAnsiToPc[code - 90] + 8;
    } else if (code >= 100 && code <= 107) {
      pen.bg = kAnsiToPc[code - 100];
    } else if ((code == 38 || code == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      (code == 38 ? pen.fg : pen.bg) = pc_of_256(codes[i + 2]);
      i += 2;
    } else if ((code == 38 || code == 48) && i + 4 < codes.size() && codes[i + 1] == 2) {
      (code == 38 ? pen.fg : pen.bg) = pc_of_rgb(codes[i + 2], codes[i + 3], codes[i + 4]);
      i += 4;
    }
  }
}

// Bytes of the UTF-8 sequence that starts with this byte.
std::size_t sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead >= 0xF0 ? 4 : (lead >= 0xE0 ? 3 : 2));
}

std::size_t character_count(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += sequence_length(static_cast<unsigned char>(text[i]))) ++count;
  return count;
}

std::vector<std::vector<Cell>> parse(const std::string& text) {
  std::vector<std::vector<Cell>> rows(1);
  Pen pen;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
      if (end < text.size() && text[end] == 'm') apply_sgr(pen, text.substr(i + 2, end - i - 2));
      i = end + 1;
    } else {
      const std::size_t length = sequence_length(c);
      Cell cell;
      cell.glyph = text.substr(i, length);
      cell.fg = pen.fg >= 0 && pen.fg < 8 && pen.bold ? pen.fg + 8 : pen.fg;
      cell.bg = pen.bg;
      cell.blink = pen.blink;
      cell.bold = pen.bold;
      cell.reverse = pen.reverse;
      rows.back().push_back(cell);
      i += length;
    }
  }
  return rows;
}

const Cell* cell_at(const std::vector<std::vector<Cell>>& rows, int row, int column) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return nullptr;
  if (column < 0 || column >= static_cast<int>(rows[static_cast<std::size_t>(row)].size())) return nullptr;
  return &rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

std::string cells_text(const std::vector<std::vector<Cell>>& rows, int row, int column, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const Cell* cell = cell_at(rows, row, column + static_cast<int>(i));
    out += cell ? cell->glyph : " ";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: lmx_pane_check <file> text <row> <column> <count> | match <row> <column> <text> |\n"
                 "       attr|style <row> <column> | find_bg <row> <column> <pc>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto rows = parse(text);
  const std::string query = argv[2];
  const int row = std::stoi(argv[3]);
  const int column = std::stoi(argv[4]);
  if (query == "text" && argc == 6) {
    std::cout << cells_text(rows, row, column, static_cast<std::size_t>(std::stoi(argv[5]))) << "\n";
    return 0;
  }
  if (query == "match" && argc == 6) {
    const std::string wanted = argv[5];
    const std::string got = cells_text(rows, row, column, character_count(wanted));
    std::cout << got << "\n";
    return got == wanted ? 0 : 1;
  }
  if (query == "attr" && argc == 5) {
    const Cell* cell = cell_at(rows, row, column);
    if (cell == nullptr || cell->fg < 0 || cell->bg < 0) {
      std::cout << "default\n";
      return 0;
    }
    std::printf("%02X\n", (cell->blink ? 0x80 : 0) | (cell->bg << 4) | cell->fg);
    return 0;
  }
  if (query == "style" && argc == 5) {
    const Cell* cell = cell_at(rows, row, column);
    std::string style;
    if (cell != nullptr && cell->bold) style += " bold";
    if (cell != nullptr && cell->reverse) style += " reverse";
    if (cell != nullptr && cell->blink) style += " blink";
    std::cout << (style.empty() ? "plain" : style.substr(1)) << "\n";
    return 0;
  }
  if (query == "find_bg" && argc == 6) {
    const int wanted = std::stoi(argv[5]);
    for (int at_row = row; at_row < static_cast<int>(rows.size()); ++at_row) {
      const int from = at_row == row ? column : 0;
      for (int at_column = from; at_column < static_cast<int>(rows[static_cast<std::size_t>(at_row)].size());
           ++at_column) {
        if (cell_at(rows, at_row, at_column)->bg != wanted) continue;
        std::cout << at_row << " " << at_column << "\n";
        return 0;
      }
    }
    return 1;
  }
  std::cerr << "unknown query\n";
  return 2;
}
