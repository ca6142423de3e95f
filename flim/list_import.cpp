#include "flim/list_import.h"

#include <algorithm>
#include <cctype>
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
      // Lists without size and date set their headings in: such a line
      // keeps one blank before it, so that pass 2 takes no name from it.
      const bool is_set_in = line[0] == ' ' || line[0] == '\t';
      if (is_set_in && rules.shape != ListShape::kNameSizeDate && work[0] != '\0') std::fputc(' ', scratch);
      std::fputs(work, scratch);
    }
  }
}

namespace {

// A DOS name of the 8.3 form whose base holds a letter or a digit, in capitals
// unless it has an extension: what a list that gives no size and no date
// must begin with to be a file's line rather than a heading ("Games for DOS",
// "=====", "*** New files ***").
bool is_listed_file_name(const char* name, std::size_t length) {
  constexpr const char* kAllowed = "!#$%&'()-@^_`{}~";
  std::size_t base = 0;
  bool has_letter_or_digit = false;
  bool has_small_letter = false;
  while (base < length && name[base] != '.') {
    const unsigned char character = static_cast<unsigned char>(name[base]);
    bool is_letter = std::isalpha(character) != 0;
    has_letter_or_digit = has_letter_or_digit || is_letter || is_digit(name[base]);
    has_small_letter = has_small_letter || (character >= 'a' && character <= 'z');
    if (!is_letter && !is_digit(name[base]) && character < 128 &&
        std::strchr(kAllowed, name[base]) == nullptr)
      return false;
    ++base;
  }
  const std::size_t extension = base < length ? length - base - 1 : 0;
  if (base == 0 || base > 8 || extension > 3 || !has_letter_or_digit) return false;
  for (std::size_t at = base + 1; at < length; ++at) {
    const unsigned char character = static_cast<unsigned char>(name[at]);
    if (!std::isalnum(character) && character < 128 && std::strchr(kAllowed, name[at]) == nullptr)
      return false;
  }
  return base < length || !has_small_letter;
}

// YYMMDD: six digits, a month and a day that can be.
bool is_short_date(const char* text, std::size_t length) {
  if (length != 6 || !std::all_of(text, text + 6, is_digit)) return false;
  int month = (text[2] - '0') * 10 + (text[3] - '0');
  int day = (text[4] - '0') * 10 + (text[5] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool set_entry(const char* name, std::size_t name_length, const char* description, FileRecord* entry) {
  entry->name = {};
  entry->description = {};
  std::memcpy(entry->name.data(), name, name_length);
  std::memcpy(entry->description.data(), description, strnlen(description, kMaxDescriptionLength));
  return true;
}

// The shapes without size and date: NAME [YYMMDD] description. A quoted name
// ("GAME.ZIP" as DESCRIPT.ION may write it) is taken without its quotes.
bool parse_name_first_line(const char* line, FileRecord* entry, const ListRules& rules) {
  const char* name = line;
  const char* name_end = nullptr;
  const char* rest = nullptr;
  if (*line == '"') {
    name = line + 1;
    name_end = std::strchr(name, '"');
    if (name_end == nullptr || (name_end[1] != ' ' && name_end[1] != '\0')) return false;
    rest = name_end[1] == ' ' ? name_end + 2 : name_end + 1;
  } else {
    name_end = std::strchr(line, ' ');
    if (name_end == nullptr) name_end = line + std::strlen(line);
    rest = *name_end == ' ' ? name_end + 1 : name_end;
  }
  std::size_t name_length = static_cast<std::size_t>(name_end - name);
  if (name_length == 0 || name_length > kMaxFileNameLength || !is_listed_file_name(name, name_length))
    return false;
  if (rules.shape == ListShape::kNameDateDescription) {
    const char* date_end = std::strchr(rest, ' ');
    std::size_t date_length =
        date_end != nullptr ? static_cast<std::size_t>(date_end - rest) : std::strlen(rest);
    if (!is_short_date(rest, date_length)) return false;
    rest = date_end != nullptr ? date_end + 1 : rest + date_length;
  }
  // A bare name is a file without a description in a BBS file list; an
  // index line without one is taken only with empty_descriptions.
  if (*rest == '\0' && rules.shape == ListShape::kNameDateDescription && !rules.empty_descriptions)
    return false;
  return set_entry(name, name_length, rest, entry);
}

}  // namespace

bool parse_entry_line(const char* line, FileRecord* entry, const ListRules& rules) {
  if (rules.shape != ListShape::kNameSizeDate) {
    // A name with a directory part never passes is_listed_file_name.
    return parse_name_first_line(line, entry, rules);
  }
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

  return set_entry(line, name_length, description, entry);
}
