#include "flim/file_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <thread>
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
  // The directory's names, and a table that finds them without regard to
  // case: open addressing over the case-folded names, each slot the index
  // + 1 of the first entry of one folded name (0: empty) beside 32 bits of
  // the name's hash, so that a probe past another name needs no look at
  // its entry. The entries of one
  // folded name are chained in byte order through next_spelling. A CD lists
  // many thousands of names; a flat table costs one or two cache misses a
  // look-up where a node-based map costs several.
  struct Entry {
    std::string spelling;
    std::uint32_t next_spelling = 0;  // index + 1, 0 ends the chain
    unsigned char type = DT_UNKNOWN;  // as the listing tells it (DT_DIR needs no look)
  };
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t entry = 0;  // index + 1, 0 for an empty slot
  };
  std::vector<Entry> entries;
  std::vector<Slot> slots;
  // The directory, open, so that an entry is looked at by its name alone
  // (fstatat) rather than by a path walked from the root again.
  int descriptor = -1;
  // The directory opened once more for each helper thread: looks through one
  // open file from several threads would contend for its count of users.
  std::vector<int> helper_descriptors;
};
Listing listing;

void close_listing() {
  if (listing.descriptor >= 0) static_cast<void>(::close(listing.descriptor));  // read only
  for (int descriptor : listing.helper_descriptors) static_cast<void>(::close(descriptor));
  listing = Listing{};
}

// Letters a to z as A to Z, every other byte as it is.
struct FoldTable {
  std::array<unsigned char, 256> folded{};
  constexpr FoldTable() {
    for (int code = 0; code < 256; ++code)
      folded[code] = static_cast<unsigned char>(code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code);
  }
};
constexpr FoldTable kFold;

unsigned char fold(char character) { return kFold.folded[static_cast<unsigned char>(character)]; }

std::uint64_t folded_hash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char character : name) hash = (hash ^ fold(character)) * 1099511628211ull;
  return hash;
}

bool same_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t at = 0; at < a.size(); ++at) {
    if (fold(a[at]) != fold(b[at])) return false;
  }
  return true;
}

// The slot of the folded name (whose folded_hash is hash): the one that holds
// it, or the empty one where it would go.
std::uint32_t& slot_of(std::string_view name, std::uint64_t hash) {
  const std::size_t mask = listing.slots.size() - 1;
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Listing::Slot& slot = listing.slots[at];
    if (slot.entry == 0) {
      slot.tag = tag;  // where the name goes, should the caller put it there
      return slot.entry;
    }
    if (slot.tag == tag && same_folded(listing.entries[slot.entry - 1].spelling, name)) return slot.entry;
  }
}

std::uint32_t& slot_of(std::string_view name) { return slot_of(name, folded_hash(name)); }

void index_listing() {
  std::size_t size = 16;
  // Two thirds full at most: the tags keep probes past other names cheap.
  while (2 * size < 3 * listing.entries.size()) size *= 2;
  listing.slots.assign(size, Listing::Slot{});
  // The hashes first, then the slots asked for a little ahead of their use:
  // the directory gives its names in no order, so each slot is a wait for
  // memory that the asking lets overlap.
  constexpr std::size_t kAhead = 16;
  std::vector<std::uint64_t> hashes(listing.entries.size());
  for (std::size_t number = 0; number < hashes.size(); ++number)
    hashes[number] = folded_hash(listing.entries[number].spelling);
  for (std::uint32_t number = 0; number < listing.entries.size(); ++number) {
    if (number + kAhead < hashes.size())
      __builtin_prefetch(&listing.slots[hashes[number + kAhead] & (size - 1)]);
    std::uint32_t* link = &slot_of(listing.entries[number].spelling, hashes[number]);
    // Spellings of one folded name in byte order, as the directory search
    // reports them.
    while (*link != 0 && listing.entries[*link - 1].spelling < listing.entries[number].spelling) {
      link = &listing.entries[*link - 1].next_spelling;
    }
    listing.entries[number].next_spelling = *link;
    *link = number + 1;
  }
}

// More threads than this gain little: the looks then wait on each other in
// the kernel. A thread is worth starting for this many looks.
constexpr std::size_t kMostLookThreads = 4;
constexpr std::size_t kLooksPerThread = 128;

// Kept between look-ups: most of a CD's names need no new memory, and files
// copied together share their modification second.
struct LookupScratch {
  std::string pattern_prefix;  // the directory part of the last pattern, as written
  std::string directory;       // dos_split's directory of it
  std::time_t converted_time = -1;
  std::uint16_t fat_date = 0;
  std::uint16_t fat_time = 0;
};
LookupScratch scratch;

ListedFile listed_facts(const struct stat& facts) {
  ListedFile found;
  found.size = facts.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(facts.st_size);
  if (facts.st_mtime != scratch.converted_time) {
    scratch.converted_time = facts.st_mtime;
    scratch.fat_date = fat_date(facts.st_mtime);
    scratch.fat_time = fat_time(facts.st_mtime);
  }
  found.date = scratch.fat_date;
  found.time = scratch.fat_time;
  return found;
}

// Where the last component of a DOS name begins: after its last separator,
// or after a drive letter.
std::size_t last_component_start(const std::string& dos_name) {
  std::size_t separator = dos_name.find_last_of("\\/");
  if (separator != std::string::npos) return separator + 1;
  bool has_drive = dos_name.size() >= 2 && dos_name[1] == ':' &&
                   ((dos_name[0] >= 'A' && dos_name[0] <= 'Z') || (dos_name[0] >= 'a' && dos_name[0] <= 'z'));
  return has_drive ? 2 : 0;
}

bool same_directory_state(const struct stat& facts) {
  return listing.is_valid && listing.inode == facts.st_ino && listing.device == facts.st_dev &&
         listing.modified.tv_sec == facts.st_mtim.tv_sec && listing.modified.tv_nsec == facts.st_mtim.tv_nsec;
}

bool read_listing(const std::string& host_directory, const struct stat& facts) {
  close_listing();
  timespec read_at{};
  ::clock_gettime(CLOCK_REALTIME, &read_at);
  int descriptor = ::open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  DIR* folder = ::fdopendir(::dup(descriptor));
  if (folder == nullptr) {
    static_cast<void>(::close(descriptor));
    return false;
  }
  while (dirent* item = ::readdir(folder)) {
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    listing.entries.push_back({std::string(name), 0, item->d_type});
  }
  ::closedir(folder);
  listing.entries.shrink_to_fit();  // the listing stays for the run: no room for more
  listing.descriptor = descriptor;
  index_listing();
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
  if (listing.slots.empty()) return false;
  for (std::uint32_t next = slot_of(name); next != 0; next = listing.entries[next - 1].next_spelling) {
    const Listing::Entry& entry = listing.entries[next - 1];
    // The listing tells a directory from a file: no look at it is needed.
    if (entry.type == DT_DIR) continue;
    struct stat facts;
    if (::fstatat(listing.descriptor, entry.spelling.c_str(), &facts, 0) != 0 || S_ISDIR(facts.st_mode))
      continue;
    *found = listed_facts(facts);
    return true;
  }
  return false;
}

// The first entry spelled like name that the listing does not tell is a
// directory, or nullptr.
const Listing::Entry* first_candidate(std::string_view name, std::uint64_t hash) {
  if (listing.slots.empty()) return nullptr;
  for (std::uint32_t next = slot_of(name, hash); next != 0; next = listing.entries[next - 1].next_spelling) {
    if (listing.entries[next - 1].type != DT_DIR) return &listing.entries[next - 1];
  }
  return nullptr;
}

// Looks at the entries, in up to kMostLookThreads threads when there are
// many: each look is one system call that waits on the kernel alone, and the
// threads share nothing but the open directory.
struct EntryLook {
  const Listing::Entry* entry = nullptr;
  // A short name copied here by the thread that found the entry, so that a
  // helper reads the looks one after the other and not the listing.
  std::array<char, 16> name{};
  struct stat facts {};
  bool is_file = false;
};
// The looks of one part, through the directory descriptor of that part.
void look_at(std::span<EntryLook> part, std::size_t part_number) {
  int descriptor = listing.descriptor;
  if (part_number > 0 && part_number <= listing.helper_descriptors.size())
    descriptor = listing.helper_descriptors[part_number - 1];
  for (EntryLook& look : part) {
    const char* name = look.name[0] != '\0' ? look.name.data() : look.entry->spelling.c_str();
    look.is_file = ::fstatat(descriptor, name, &look.facts, 0) == 0 && !S_ISDIR(look.facts.st_mode);
  }
}

// The helper threads, started once and kept for the run: a batch hands each
// its share of the looks and waits until all are done. States: none (no pool,
// or one made by the process this one was forked from, whose threads did not
// come along: a new one is made) and idle between rounds; a round runs from
// look_at_entries' start to its end, on the caller's thread and the helpers.
// The pool is never destroyed: its threads wait for the next round until the
// process ends.
struct LookPool {
  std::mutex mutex;
  std::condition_variable wake;      // a new round has begun
  std::condition_variable finished;  // the helpers' parts of the round are done
  std::uint64_t round = 0;
  std::span<EntryLook> looks;
  std::size_t share = 0;
  std::size_t parts = 0;       // of the round; part 0 is the caller's
  std::size_t parts_left = 0;  // helpers' parts not yet done
  std::vector<std::thread> helpers;
  pid_t owner = 0;
};
LookPool* look_pool = nullptr;

void help(LookPool* pool, std::size_t part_number) {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(pool->mutex);
  while (true) {
    pool->wake.wait(lock, [&] { return pool->round != seen; });
    seen = pool->round;
    if (part_number >= pool->parts) continue;
    std::size_t start = std::min(pool->looks.size(), part_number * pool->share);
    std::span<EntryLook> part = pool->looks.subspan(start, std::min(pool->share, pool->looks.size() - start));
    lock.unlock();
    look_at(part, part_number);
    lock.lock();
    if (--pool->parts_left == 0) pool->finished.notify_one();
  }
}

LookPool* pool_of_this_process() {
  if (look_pool != nullptr && look_pool->owner == ::getpid()) return look_pool;
  // kept on purpose: a pool of the parent process is left as it is (its
  // threads are not in this one, and its lock may be held by none of ours).
  look_pool = new LookPool;
  look_pool->owner = ::getpid();
  const std::size_t threads =
      std::min<std::size_t>(kMostLookThreads, std::max(1u, std::thread::hardware_concurrency()));
  for (std::size_t part = 1; part < threads; ++part) look_pool->helpers.emplace_back(help, look_pool, part);
  return look_pool;
}

void look_at_entries(std::span<EntryLook> looks) {
  if (looks.size() < 2 * kLooksPerThread) {
    look_at(looks, 0);
    return;
  }
  LookPool* pool = pool_of_this_process();
  // Each helper's own open of the directory, made once per listing.
  while (listing.helper_descriptors.size() < pool->helpers.size()) {
    int descriptor = ::open(listing.host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) break;  // the helper then shares the listing's own
    listing.helper_descriptors.push_back(descriptor);
  }
  const std::size_t parts = std::min(pool->helpers.size() + 1, looks.size() / kLooksPerThread);
  const std::size_t share = (looks.size() + parts - 1) / parts;
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->looks = looks;
    pool->share = share;
    pool->parts = parts;
    pool->parts_left = parts - 1;
    ++pool->round;
  }
  pool->wake.notify_all();
  look_at(looks.first(std::min(share, looks.size())), 0);
  std::unique_lock<std::mutex> lock(pool->mutex);
  pool->finished.wait(lock, [&] { return pool->parts_left == 0; });
}

// The directory of a pattern whose last component begins at name_start,
// split only when it differs from the last one.
const std::string& pattern_directory(std::string_view dos_pattern, std::size_t name_start) {
  if (scratch.pattern_prefix.size() != name_start ||
      dos_pattern.compare(0, name_start, scratch.pattern_prefix) != 0) {
    // Any last component gives the directory that the whole pattern has.
    std::string ignored;
    dos_split(std::string(dos_pattern.substr(0, name_start)) + "X", &scratch.directory, &ignored);
    scratch.pattern_prefix.assign(dos_pattern, 0, name_start);
  }
  return scratch.directory;
}

}  // namespace

bool find_listed_file(const std::string& dos_pattern, ListedFile* found) {
  *found = ListedFile{};
  std::size_t name_start = last_component_start(dos_pattern);
  const std::string& directory = pattern_directory(dos_pattern, name_start);
  std::string name = dos_pattern.substr(name_start);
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

void find_listed_files(const std::string& dos_directory, std::span<const std::string_view> names,
                       std::span<ListedFile> found, std::span<bool> is_found) {
  std::vector<EntryLook> looks;
  std::vector<std::size_t> looked_name;
  const std::string& directory = pattern_directory(dos_directory, dos_directory.size());
  const bool is_directory_part = last_component_start(dos_directory + "X") == dos_directory.size();
  if (is_directory_part && !names.empty() && !(listing.is_valid && listing.dos_directory == directory)) {
    // The first look reads the listing, so that the others go together.
    ListedFile ignored;
    static_cast<void>(find_listed_file(dos_directory + std::string(names.front()), &ignored));
  }
  const bool is_listing_current = listing.is_valid && listing.dos_directory == directory && is_directory_part;
  // Each name's hash once; the slots asked for all together, so that the
  // look-ups do not wait for memory one after the other.
  std::vector<std::string_view> plain(names.size());
  std::vector<std::uint64_t> hashes(names.size());
  for (std::size_t number = 0; number < names.size() && is_listing_current; ++number) {
    std::string_view name = names[number];
    while (!name.empty() && name.back() == '.') name.remove_suffix(1);  // as find_listed_file reads it
    if (name.empty() || name.find_first_of("\\/:") != std::string_view::npos) continue;
    plain[number] = name;
    hashes[number] = folded_hash(name);
  }
  // Each name's slot asked for 16 names ahead, its entry 8 names ahead (by
  // then the slot that names it has come).
  const std::size_t mask = listing.slots.size() - 1;
  for (std::size_t number = 0; number < names.size() && number < 16 && is_listing_current; ++number) {
    if (!plain[number].empty()) __builtin_prefetch(&listing.slots[hashes[number] & mask]);
  }
  for (std::size_t number = 0; number < names.size(); ++number) {
    if (is_listing_current && number + 16 < names.size() && !plain[number + 16].empty())
      __builtin_prefetch(&listing.slots[hashes[number + 16] & mask]);
    if (is_listing_current && number + 8 < names.size() && !plain[number + 8].empty()) {
      std::uint32_t ahead = listing.slots[hashes[number + 8] & mask].entry;
      if (ahead != 0) __builtin_prefetch(&listing.entries[ahead - 1]);
    }
    found[number] = ListedFile{};
    is_found[number] = false;
    const Listing::Entry* entry =
        plain[number].empty() ? nullptr : first_candidate(plain[number], hashes[number]);
    if (entry == nullptr) continue;
    EntryLook& look = looks.emplace_back();
    look.entry = entry;
    if (entry->spelling.size() < look.name.size())
      std::memcpy(look.name.data(), entry->spelling.c_str(), entry->spelling.size() + 1);
    looked_name.push_back(number);
  }
  look_at_entries(looks);
  for (std::size_t look = 0; look < looks.size(); ++look) {
    if (!looks[look].is_file) continue;
    found[looked_name[look]] = listed_facts(looks[look].facts);
    is_found[looked_name[look]] = true;
  }
  // The rest one by one, as ever: other spellings, a listing to be read
  // first or anew, names that are not there.
  std::string pattern;
  for (std::size_t number = 0; number < names.size(); ++number) {
    if (is_found[number]) continue;
    pattern.assign(dos_directory);
    pattern.append(names[number]);
    is_found[number] = find_listed_file(pattern, &found[number]);
  }
}

void prefetch_listed_names(std::span<const std::string_view> names) {
  if (listing.slots.empty()) return;
  const std::size_t mask = listing.slots.size() - 1;
  // First the slots, then the entries they name: two waits for the whole
  // batch instead of two for every name.
  for (std::string_view name : names) __builtin_prefetch(&listing.slots[folded_hash(name) & mask]);
  for (std::string_view name : names) {
    std::uint32_t entry = listing.slots[folded_hash(name) & mask].entry;
    if (entry != 0) __builtin_prefetch(&listing.entries[entry - 1]);
  }
}

void file_lookup_reset() {
  close_listing();
  scratch = LookupScratch{};
}
