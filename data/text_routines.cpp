#include "data/text_routines.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr char kBlank = ' ';

bool is_letter(char code) { return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'); }
bool is_digit(char code) { return code >= '0' && code <= '9'; }

// Only a to z change; accented letters of code page 437 stay as they are.
char raise(char code) { return (code >= 'a' && code <= 'z') ? static_cast<char>(code - 'a' + 'A') : code; }
char lower(char code) { return (code >= 'A' && code <= 'Z') ? static_cast<char>(code - 'A' + 'a') : code; }

template <typename Keep>
void keep_only(std::string& text, Keep keep) {
  std::string kept;
  for (char code : text)
    if (keep(code)) kept += code;
  text = kept;
}

}  // namespace

int same_text_nocase(const char* a, const char* b) {
  std::size_t index = 0;
  for (; a[index] != '\0' && b[index] != '\0'; ++index)
    if (raise(a[index]) != raise(b[index])) return 0;
  // Equal so far: equal only when both end here.
  return a[index] == '\0' && b[index] == '\0' ? 1 : 0;
}

void filter_text(char* destination, const char* source, int flags) {
  // Work on a copy so that source and destination may be the same buffer.
  std::string text(source);

  if (flags & kFilterRemoveBlanks) keep_only(text, [](char code) { return code != kBlank; });
  if (flags & kFilterLettersOnly) keep_only(text, [](char code) { return is_letter(code) || code == kBlank; });
  if (flags & kFilterDigitsOnly) keep_only(text, [](char code) { return is_digit(code) || code == kBlank; });
  if (flags & kFilterTrimStart) {
    std::size_t first = text.find_first_not_of(kBlank);
    text.erase(0, first == std::string::npos ? text.size() : first);
  }
  if (flags & kFilterTrimEnd) {
    std::size_t last = text.find_last_not_of(kBlank);
    text.erase(last == std::string::npos ? 0 : last + 1);
  }
  if (flags & kFilterSqueezeBlanks) {
    std::string squeezed;
    for (char code : text)
      if (!(code == kBlank && !squeezed.empty() && squeezed.back() == kBlank)) squeezed += code;
    text = squeezed;
  }
  if (flags & kFilterUpper)
    for (char& code : text) code = raise(code);
  if (flags & kFilterLower)
    for (char& code : text) code = lower(code);

  // The cleaned text is never longer than the source, so it fits.
  std::memcpy(destination, text.c_str(), text.size() + 1);
}

std::string field_text(std::span<const char> field) {
  const void* nul = std::memchr(field.data(), '\0', field.size());
  std::size_t length =
      nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field.data()) : field.size();
  return std::string(field.data(), length);
}

void set_text_keep_tail(std::span<char> field, std::string_view text) {
  if (field.empty()) return;
  const std::size_t length = std::min(text.size(), field.size() - 1);
  std::memcpy(field.data(), text.data(), length);
  field[length] = '\0';
}

void set_text_padded(std::span<char> field, std::string_view text) {
  std::fill(field.begin(), field.end(), '\0');
  set_text_keep_tail(field, text);
}
