/*
 * Builds the notice for a terminal that is too small and tells which keys leave it.
 * size_notice_lines wraps one wording after another to the width and takes the first that fits the
 * height, so the texts must stay ordered from fullest to shortest. Lengths are counted in bytes,
 * which match columns only while the texts are plain ASCII.
 */
#include "platform/size_notice.h"

#include <string_view>

#include "platform/backend.h"

namespace {

constexpr int kCtrlC = -3;

// Greedy wrap at spaces; a word longer than a line is cut across lines.
std::vector<std::string> wrap(std::string_view text, int columns) {
  // A width of 0 would cut nothing off a word and loop forever; size_notice_lines returns early
  // for such sizes.
  const auto width = static_cast<std::size_t>(columns);
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = text.find(' ', at);
    std::string_view word =
        text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
    at = space == std::string_view::npos ? text.size() : space + 1;
    while (!word.empty()) {
      // Room left after the joining space. With width 10 and "80x25" in the line it is 10 - 5 - 1
      // = 4. The comparison comes first because the unsigned subtraction would wrap round on a
      // full line.
      const std::size_t room = line.empty() ? width : (line.size() + 1 < width ? width - line.size() - 1 : 0);
      if (word.size() <= room) {
        if (!line.empty()) line += ' ';
        line += word;
        word = {};
      } else if (!line.empty()) {
        lines.push_back(line);
        line.clear();
      } else {
        lines.emplace_back(word.substr(0, width));
        word.remove_prefix(width);
      }
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> size_notice_lines(int columns, int rows) {
  if (columns < 1 || rows < 1) return {};
  const std::string now = std::to_string(columns) + "x" + std::to_string(rows);
  const std::string needed = std::to_string(kScreenColumns) + "x" + std::to_string(kScreenRows);
  const std::string texts[] = {
      "The terminal is too small: lmx needs " + std::to_string(kScreenColumns) + " columns and " +
          std::to_string(kScreenRows) + " rows (now " + now +
          "). Make the window larger (or the font smaller) to go on, or press q or Ctrl-C to leave lmx.",
      "Terminal too small (" + now + ", lmx needs " + needed + "): enlarge it, or press q to leave.",
      now + " < " + needed + ": enlarge, or q quits",
      needed + " q quits",
  };
  std::vector<std::string> lines;
  for (const std::string& text : texts) {
    lines = wrap(text, columns);
    if (static_cast<int>(lines.size()) <= rows) return lines;
  }
  // Reached only when the shortest text still needs more than rows lines, so this cuts and never
  // adds blank lines.
  lines.resize(static_cast<std::size_t>(rows));
  return lines;
}

bool size_notice_leave_key(int key) { return key == 'q' || key == 'Q' || key == kCtrlC; }
