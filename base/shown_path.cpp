/*
 * Rewrites a path for messages in a fixed order: drop the drive, turn the separators, then decide
 * whether the path is relative and needs the stored folder.
 */
#include "base/shown_path.h"

namespace {

// The -d folder as given; module state, set once by the program's entry.
std::string& shown_folder() {
  static std::string folder;
  return folder;
}

bool is_drive_letter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

void shown_path_set_folder(std::string folder) { shown_folder() = std::move(folder); }

std::string shown_path(std::string_view path) {
  // Dropped first, so that "c:mail\2.msg" counts as relative and gets the folder.
  if (is_drive_letter(path)) path.remove_prefix(2);
  std::string linux_path(path);
  for (char& c : linux_path) {
    if (c == '\\') c = '/';
  }
  const std::string& folder = shown_folder();
  // Tested after the separators are turned, so a leading "\" also counts as absolute.
  if (linux_path.empty() || linux_path[0] == '/' || folder.empty()) return linux_path;
  return folder.back() == '/' ? folder + linux_path : folder + "/" + linux_path;
}
