/*
 * Scans the environment in order and copies out the value of the first entry whose name part
 * contains the wanted name. The length cut comes before the search for "=", so it bounds both name
 * and value.
 */
#include "flim/env_lookup.h"

#include <cstring>
#include <string_view>

namespace {

char fold(char character) {
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

bool contains_folded(std::string_view text, std::string_view name) {
  if (name.size() > text.size()) return false;
  for (std::size_t start = 0; start + name.size() <= text.size(); ++start) {
    std::size_t matched = 0;
    while (matched < name.size() && fold(text[start + matched]) == fold(name[matched])) ++matched;
    if (matched == name.size()) return true;
  }
  return false;
}

}  // namespace

bool env_lookup(const char* name, const char* const* environment, std::string* value) {
  if (environment == nullptr) return false;
  for (const char* const* entry = environment; *entry != nullptr; ++entry) {
    // strnlen stops at the limit, so a long entry is never read to its end.
    std::string_view examined(*entry, strnlen(*entry, kEnvExaminedLength));
    std::size_t equals = examined.find('=');
    // Also skips an entry whose "=" lies beyond the cut.
    if (equals == std::string_view::npos) continue;
    if (!contains_folded(examined.substr(0, equals), name)) continue;
    value->assign(examined.substr(equals + 1));
    return true;
  }
  return false;
}
