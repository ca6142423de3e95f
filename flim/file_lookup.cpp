#include "flim/file_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "data/dos_names.h"
#include "data/file_services.h"

namespace {

// A listing read this long after the directory's last change cannot have
// missed a change that kept the same modification time.
constexpr std::time_t kSettledSeconds = 2;

struct Listing {
  std::string dos_directory;
  std::string host_directory;
  bool is_valid = false;
  timespec modified{};
  bool is_settled = false;  // read kSettledSeconds or more after the last change
  ino_t inode = 0;
  dev_t device = 0;
  // Case-folded name -> the entries spelled that way, in byte order.
  std::unordered_map<std::string, std::vector<std::string>> names;
};
Listing listing;

std::string folded(const std::string& name) {
  std::string result = name;
  for (char& character : result) {
    if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 'a' + 'A');
  }
  return result;
}

bool same_directory_state(const struct stat& facts) {
  return listing.is_valid && listing.inode == facts.st_ino && listing.device == facts.st_dev &&
         listing.modified.tv_sec == facts.st_mtim.tv_sec && listing.modified.tv_nsec == facts.st_mtim.tv_nsec;
}

bool read_listing(const std::string& host_directory, const struct stat& facts) {
  listing = Listing{};
  timespec read_at{};
  ::clock_gettime(CLOCK_REALTIME, &read_at);
  DIR* folder = ::opendir(host_directory.c_str());
  if (folder == nullptr) return false;
  while (dirent* item = ::readdir(folder)) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    listing.names[folded(name)].push_back(name);
  }
  ::closedir(folder);
  for (auto& [key, spellings] : listing.names) std::sort(spellings.begin(), spellings.end());
  listing.host_directory = host_directory;
  listing.modified = facts.st_mtim;
  listing.inode = facts.st_ino;
  listing.device = facts.st_dev;
  listing.is_settled = read_at.tv_sec - facts.st_mtim.tv_sec >= kSettledSeconds;
  listing.is_valid = true;
  return true;
}

// The first entry spelled like name (without regard to case) that is not a
// directory, as the search with mask 27h would report it.
bool find_in_listing(const std::string& name, ListedFile* found) {
  auto spellings = listing.names.find(folded(name));
  if (spellings == listing.names.end()) return false;
  for (const std::string& spelling : spellings->second) {
    std::string path = listing.host_directory == "/" ? "/" + spelling : listing.host_directory + "/" + spelling;
    struct stat facts;
    if (::stat(path.c_str(), &facts) != 0 || S_ISDIR(facts.st_mode)) continue;
    found->size = facts.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(facts.st_size);
    found->date = fat_date(facts.st_mtime);
    found->time = fat_time(facts.st_mtime);
    return true;
  }
  return false;
}

}  // namespace

bool find_listed_file(const std::string& dos_pattern, ListedFile* found) {
  *found = ListedFile{};
  std::string directory;
  std::string name;
  dos_split(dos_pattern, &directory, &name);
  // kept on purpose: DOS reads "NAME." as NAME without an extension.
  while (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) return false;
  // A name the listing holds is answered by the entry itself (its stat gives
  // the facts of this moment), without resolving the directory again.
  if (listing.is_valid && listing.dos_directory == directory && find_in_listing(name, found)) return true;

  std::string host_directory = directory.empty() ? "." : dos_resolve(directory);
  if (host_directory.empty()) return false;
  struct stat facts;
  if (::stat(host_directory.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) return false;
  bool was_current = listing.host_directory == host_directory && same_directory_state(facts);
  // Absent from a listing that may have missed a change: look once more.
  if (was_current && listing.is_settled) return find_in_listing(name, found);
  if (!read_listing(host_directory, facts)) return false;
  listing.dos_directory = directory;
  return find_in_listing(name, found);
}

void file_lookup_reset() { listing = Listing{}; }
