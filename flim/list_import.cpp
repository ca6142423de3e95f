#include "flim/list_import.h"

#include <algorithm>
#include <cstring>

#include "data/text_routines.h"

namespace {

constexpr int kTrimAndSqueeze = kFilterTrimStart | kFilterTrimEnd | kFilterSqueezeBlanks;

constexpr char kPathCharacters[] = {'\\', '/', ':'};

bool is_digit(char character) { return character >= '0' && character <= '9'; }

// Digits, in groups parted by single "," or "." (1234, 1,234,567, 1.234).
bool is_number(const char* text, std::size_t length) {
  if (length == 0 || !is_digit(text[0]) || !is_digit(text[length - 1])) return false;
  for (std::size_t at = 1; at < length; ++at) {
    bool is_separator = text[at] == ',' || text[at] == '.';
    if (!is_digit(text[at]) && !(is_separator && is_digit(text[at - 1]))) return false;
  }
  return true;
}

}  // namespace

std::int16_t parse_area_number(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool is_negative = false;
  if (*text == '-' || *text == '+') is_negative = *text++ == '-';
  std::uint16_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = static_cast<std::uint16_t>(value * 10 + (*text - '0'));
  if (is_negative) value = static_cast<std::uint16_t>(0u - value);
  return static_cast<std::int16_t>(value);
}

bool read_list_line(std::FILE* file, char (&line)[kLineBufferSize]) {
  std::size_t length = 0;
  int character = EOF;
  bool is_any_read = false;
  while (length < kLineReadLength && (character = getc_unlocked(file)) != EOF) {
    is_any_read = true;
    if (character == '\n') break;
    if (character == '\r') {
      int next = getc_unlocked(file);
      if (next != '\n' && next != EOF) ungetc(next, file);
      break;
    }
    line[length++] = static_cast<char>(character);
  }
  line[length] = '\0';
  return is_any_read;
}

void join_continuation_lines(std::FILE* list, std::FILE* scratch, const ListRules& rules) {
  char line[kLineBufferSize];
  char work[kLineBufferSize];
  bool is_first_line = true;
  // kept on purpose: the rest of a line longer than kLineReadLength is read as
  // a line of its own: that is the importer's line rule, on which the pass-2
  // split of such a line depends.
  while (read_list_line(list, line)) {
    const bool is_indented = rules.indented_continuations && (line[0] == ' ' || line[0] == '\t');
    filter_text(work, line, kTrimAndSqueeze);
    if (is_first_line) {
      // The first line is never a continuation, even when it begins with "|".
      std::fputs(work, scratch);
      is_first_line = false;
    } else if (work[0] == '|') {
      work[0] = ' ';
      filter_text(line, work, kFilterTrimStart);
      std::fputc(' ', scratch);
      std::fputs(line, scratch);
    } else if (is_indented) {
      const char* text = work + std::strspn(work, " \t");
      if (*text != '\0') {
        std::fputc(' ', scratch);
        std::fputs(text, scratch);
      }
    } else {
      std::fputc('\n', scratch);
      std::fputs(work, scratch);
    }
  }
}

bool parse_entry_line(const char* line, FileRecord* entry, const ListRules& rules) {
  const char* name_end = std::strchr(line, ' ');
  if (name_end == nullptr) return false;
  std::size_t name_length = static_cast<std::size_t>(name_end - line);
  // A first field that cannot be a file name of the record is skipped rather
  // than cut: a cut name would stand for another file.
  if (name_length == 0 || name_length > kMaxFileNameLength) return false;
  // A name with a directory part or a drive would be looked up outside the
  // area's file directory ("..\\area.dat", "\\etc\\passwd", "C:x").
  if (std::find_first_of(line, name_end, kPathCharacters, kPathCharacters + 3) != name_end) return false;
  // Size and date: each at least one character, then up to the next blank.
  const char* size = name_end + 1;
  if (*size == '\0') return false;
  const char* size_end = std::strchr(size + 1, ' ');
  if (size_end == nullptr) return false;
  if (rules.numeric_sizes && !is_number(size, static_cast<std::size_t>(size_end - size))) return false;
  const char* date = size_end + 1;
  if (*date == '\0') return false;
  const char* date_end = std::strchr(date + 1, ' ');
  const char* description = nullptr;
  if (date_end != nullptr) {
    description = date_end + 1;
  } else if (rules.empty_descriptions) {
    description = date + std::strlen(date);
  } else {
    return false;
  }

  entry->name = {};
  entry->description = {};
  std::memcpy(entry->name.data(), line, name_length);
  std::memcpy(entry->description.data(), description, strnlen(description, kMaxDescriptionLength));
  return true;
}
