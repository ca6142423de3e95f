#include "data/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

#include "data/text_routines.h"

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool entry_exists(const std::string& path) {
  struct stat facts;
  return lstat(path.c_str(), &facts) == 0;
}

bool is_directory(const std::string& path) {
  struct stat facts;
  return stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

// Splits a DOS name into its components; *absolute tells whether it starts at
// the root. The drive letter carries no meaning on Linux and is dropped.
std::vector<std::string> components_of(const std::string& dos_name, bool* absolute) {
  std::string name = dos_name;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    name.erase(0, 2);
  }
  *absolute = !name.empty() && (name[0] == '\\' || name[0] == '/');
  std::vector<std::string> parts;
  std::string current;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

std::string join(const std::string& directory, const std::string& component) {
  if (directory.empty()) return component;
  if (directory.back() == '/') return directory + component;
  return directory + "/" + component;
}

// The on-disk spelling of component inside directory: as given when that
// exists, else the first entry equal to it without regard to case, else empty.
std::string find_spelling(const std::string& directory, const std::string& component) {
  if (component == "." || component == "..") return component;
  if (entry_exists(join(directory.empty() ? "." : directory, component))) return component;
  DIR* folder = opendir(directory.empty() ? "." : directory.c_str());
  if (folder == nullptr) return {};
  std::string found;
  while (dirent* entry = readdir(folder)) {
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (dos_same_name(candidate, component)) {
      found = candidate;
      break;
    }
  }
  closedir(folder);
  return found;
}

}  // namespace

bool dos_same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool dos_wildcard_match(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (wildcard_match_nocase(pattern, name)) return true;
  // DOS treats a name without an extension as "NAME.", so "X.*" and "X.?" match it.
  if (name.find('.') == std::string::npos) return wildcard_match_nocase(pattern, name + ".");
  return false;
}

void dos_split(const std::string& dos_name, std::string* directory, std::string* last_component) {
  bool absolute = false;
  std::vector<std::string> parts = components_of(dos_name, &absolute);
  std::string host_directory(absolute ? 1 : 0, '/');
  std::string last;
  if (!parts.empty()) {
    last = parts.back();
    parts.pop_back();
  }
  for (const std::string& part : parts) host_directory = join(host_directory, part);
  *directory = std::move(host_directory);
  *last_component = std::move(last);
}

std::string dos_resolve(const std::string& dos_name) {
  struct stat facts;
  bool exists = false;
  return dos_resolve(dos_name, &facts, &exists);
}

std::string dos_resolve(const std::string& dos_name, struct stat* facts, bool* exists) {
  *exists = false;
  bool absolute = false;
  std::vector<std::string> parts = components_of(dos_name, &absolute);
  std::string path = absolute ? "/" : "";
  if (parts.empty()) return absolute ? "/" : ".";
  // Fast path: when the name exists exactly as spelled, every component does,
  // and the walk below would give the same path. One lstat instead of two
  // system calls per component.
  std::string direct = path;
  for (const std::string& part : parts) direct = join(direct, part);
  if (stat(direct.c_str(), facts) == 0) {
    *exists = true;
    return direct;
  }
  if (entry_exists(direct)) return direct;  // a link to nothing: present, without facts
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool is_last = i + 1 == parts.size();
    if (!path.empty() && path != "/" && !is_directory(path)) return {};
    std::string spelling = find_spelling(path, parts[i]);
    if (spelling.empty()) {
      if (!is_last) return {};
      spelling = parts[i];  // a new entry keeps the spelling given
    }
    path = join(path, spelling);
  }
  *exists = stat(path.c_str(), facts) == 0;
  return path;
}
