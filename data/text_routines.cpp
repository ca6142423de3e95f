/*
 * Matches, compares and cleans text held in C strings and fixed-size char fields. Case is ignored
 * or changed for A to Z only. filter_text runs the steps its flags choose over one buffer, each
 * starting from the length the step before it left. The field functions at the end accept fields
 * without a NUL when reading, and end the text with one when writing.
 */
#include "data/text_routines.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kBlank = ' ';

bool is_letter(char code) { return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'); }
bool is_digit(char code) { return code >= '0' && code <= '9'; }

// Only a to z change; accented letters of code page 437 stay as they are.
char raise(char code) { return (code >= 'a' && code <= 'z') ? static_cast<char>(code - 'a' + 'A') : code; }
char lower(char code) { return (code >= 'A' && code <= 'Z') ? static_cast<char>(code - 'A' + 'a') : code; }

// Keeps the codes that keep accepts, in order, within text[0, length).
template <typename Keep>
std::size_t keep_only(char* text, std::size_t length, Keep keep) {
  std::size_t kept = 0;
  for (std::size_t index = 0; index < length; ++index)
    if (keep(text[index])) text[kept++] = text[index];
  return kept;
}

}  // namespace

bool wildcard_match_nocase(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  // The latest star and the text position it reaches so far; a mismatch resumes from here, so no
  // recursion is needed.
  std::size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || raise(pattern[p]) == raise(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (star != std::string_view::npos) {
      // The star takes one more character and the rest is tried again: for "*ab" on "aab", b fails
      // against the second a, p and t both return to 1, and "ab" then matches.
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

int same_text_nocase(const char* a, const char* b) {
  std::size_t index = 0;
  for (; a[index] != '\0' && b[index] != '\0'; ++index)
    if (raise(a[index]) != raise(b[index])) return 0;
  // Equal so far: equal only when both end here.
  return a[index] == '\0' && b[index] == '\0' ? 1 : 0;
}

// The destination must hold the whole source text, not just the filtered result, because filtering
// starts after the copy.
void filter_text(char* destination, const char* source, int flags) {
  // Every step works in the destination and never makes the text longer, so
  // source and destination may be the same buffer. One pass each, no copies:
  // flim cleans every line of a CD list twice.
  std::size_t length = std::strlen(source);
  std::memmove(destination, source, length);
  char* text = destination;

  if (flags & kFilterRemoveBlanks) length = keep_only(text, length, [](char code) { return code != kBlank; });
  if (flags & kFilterLettersOnly)
    length = keep_only(text, length, [](char code) { return is_letter(code) || code == kBlank; });
  if (flags & kFilterDigitsOnly)
    length = keep_only(text, length, [](char code) { return is_digit(code) || code == kBlank; });
  // Trimming follows the letter and digit filters, so blanks they expose go too: "12 ab" with
  // digits only leaves "12 ", then "12".
  if (flags & kFilterTrimStart) {
    std::size_t first = 0;
    while (first < length && text[first] == kBlank) ++first;
    std::memmove(text, text + first, length - first);
    length -= first;
  }
  if (flags & kFilterTrimEnd)
    while (length > 0 && text[length - 1] == kBlank) --length;
  // Compares with the last character kept; a leading run shrinks to one blank.
  if (flags & kFilterSqueezeBlanks) {
    std::size_t kept = 0;
    for (std::size_t index = 0; index < length; ++index)
      if (!(text[index] == kBlank && kept > 0 && text[kept - 1] == kBlank)) text[kept++] = text[index];
    length = kept;
  }
  if (flags & kFilterUpper)
    for (std::size_t index = 0; index < length; ++index) text[index] = raise(text[index]);
  // Runs last, so lower case wins when both case flags are set.
  if (flags & kFilterLower)
    for (std::size_t index = 0; index < length; ++index) text[index] = lower(text[index]);
  text[length] = '\0';
}

std::string field_text(std::span<const char> field) {
  const void* nul = std::memchr(field.data(), '\0', field.size());
  std::size_t length =
      nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field.data()) : field.size();
  return std::string(field.data(), length);
}

// Cuts the text to leave room for the NUL ("abcd" in a field of 4 gives "abc"); bytes after the
// NUL keep their old values.
void set_text_keep_tail(std::span<char> field, std::string_view text) {
  if (field.empty()) return;
  const std::size_t length = std::min(text.size(), field.size() - 1);
  std::memcpy(field.data(), text.data(), length);
  field[length] = '\0';
}

// The text must not lie inside the field, which is cleared before the copy.
void set_text_padded(std::span<char> field, std::string_view text) {
  std::fill(field.begin(), field.end(), '\0');
  set_text_keep_tail(field, text);
}
