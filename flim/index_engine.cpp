#include "flim/index_engine.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include "base/bytes.h"
#include "flim/console.h"
#include "flim/index_check.h"
#include "flim/program_exit.h"
#include "flim/shared_file.h"

namespace {

using PageBytes = std::array<std::uint8_t, kIndexPageSize>;

std::uint32_t get_u32(const std::uint8_t* bytes, std::size_t at) {
  ByteReader reader{std::span<const std::uint8_t>(bytes + at, 4)};
  return reader.u32();
}
std::uint16_t get_u16(const std::uint8_t* bytes, std::size_t at) {
  ByteReader reader{std::span<const std::uint8_t>(bytes + at, 2)};
  return reader.u16();
}
void put_u32(std::uint8_t* bytes, std::size_t at, std::uint32_t value) {
  ByteWriter writer{std::span<std::uint8_t>(bytes + at, 4)};
  writer.put_u32(value);
}
void put_u16(std::uint8_t* bytes, std::size_t at, std::uint16_t value) {
  ByteWriter writer{std::span<std::uint8_t>(bytes + at, 2)};
  writer.put_u16(value);
}

std::size_t used_bytes(const std::uint8_t* page) { return get_u16(page, kIndexPageUsedOffset); }
std::uint32_t leftmost_child(const std::uint8_t* page) { return get_u32(page, kIndexPageLeftmostOffset); }
std::uint8_t* entry_area(std::uint8_t* page) { return page + kIndexEntryAreaOffset; }
const std::uint8_t* entry_area(const std::uint8_t* page) { return page + kIndexEntryAreaOffset; }

std::uint32_t entry_right_child(const std::uint8_t* page, std::size_t position) {
  return get_u32(entry_area(page), position + kIndexEntryRightChildOffset);
}
const char* entry_key(const std::uint8_t* page, std::size_t position) {
  return reinterpret_cast<const char*>(entry_area(page) + position + kIndexEntryKeyOffset);
}
// Pages in memory passed the checker when loaded, and the engine keeps every
// key's NUL inside its page: the length is always found.
std::size_t entry_length(const std::uint8_t* page, std::size_t position) {
  return kIndexEntryFixedSize + std::strlen(entry_key(page, position));
}

// An entry as the bytes it takes in a page.
struct EntryBytes {
  std::array<std::uint8_t, kIndexEntryBufferSize> bytes{};
  std::size_t length = 0;
};

EntryBytes encode_entry(std::uint32_t right_child, std::uint32_t record_reference, const char* key) {
  EntryBytes entry;
  std::size_t key_length = std::strlen(key);
  assert(key_length <= kIndexMaxKeyLength);
  ByteWriter writer{entry.bytes};
  writer.put_u32(right_child);
  writer.put_u32(record_reference);
  writer.put_fixed_text(std::span<const char>(key, key_length + 1));
  entry.length = writer.offset;
  return entry;
}

EntryBytes copy_entry(const std::uint8_t* page, std::size_t position) {
  EntryBytes entry;
  entry.length = entry_length(page, position);
  std::memcpy(entry.bytes.data(), entry_area(page) + position, entry.length);
  return entry;
}

std::uint32_t entry_bytes_right_child(const EntryBytes& entry) {
  return get_u32(entry.bytes.data(), kIndexEntryRightChildOffset);
}
void set_entry_bytes_right_child(EntryBytes* entry, std::uint32_t child) {
  put_u32(entry->bytes.data(), kIndexEntryRightChildOffset, child);
}

// Inserts at a position of the entry area; the caller has checked the room.
void insert_entry(std::uint8_t* page, std::size_t position, const EntryBytes& entry) {
  std::size_t used = used_bytes(page);
  assert(position <= used && used + entry.length <= kIndexEntryAreaSize);
  std::uint8_t* area = entry_area(page);
  std::memmove(area + position + entry.length, area + position, used - position);
  std::memcpy(area + position, entry.bytes.data(), entry.length);
  put_u16(page, kIndexPageUsedOffset, static_cast<std::uint16_t>(used + entry.length));
}

// Sets the used count and clears what lies beyond it, so that no stale key of
// another page is ever written to disk.
void set_used(std::uint8_t* page, std::size_t used) {
  put_u16(page, kIndexPageUsedOffset, static_cast<std::uint16_t>(used));
  std::memset(entry_area(page) + used, 0, kIndexEntryAreaSize - used);
}

// The split point (index_engine.h): the position of the last entry that
// begins before half the used bytes plus 4, the entry that a split sends up.
// The one place that says where a page splits.
std::size_t split_middle(const std::uint8_t* page) {
  std::size_t used = used_bytes(page);
  std::size_t half = used / 2 + 4;
  std::size_t middle = 0;
  for (std::size_t position = 0; position < used && position < half;
       position += entry_length(page, position)) {
    middle = position;
  }
  return middle;
}

// Where an entry goes in the entry area when the search stopped after the
// entry at position (-1: before the first).
std::size_t insertion_point(const std::uint8_t* page, int position) {
  return position < 0
             ? 0
             : static_cast<std::size_t>(position) + entry_length(page, static_cast<std::size_t>(position));
}

void fail(IndexFile* index, IndexFailure failure) {
  // The first failure is the one reported; a later one never hides it.
  if (index->failure == IndexFailure::kNone) index->failure = failure;
}

IndexPage* find_page(IndexFile& index, std::uint32_t offset) {
  if (offset < kIndexHeaderSize || (offset - kIndexHeaderSize) % kIndexPageSize != 0) return nullptr;
  std::size_t number = index_page_number(offset);
  // Only pages of the tree have a slot (erase_page empties it): the page's
  // memory is not touched here, so that prefetch_page's requests all go out
  // before the search waits for the first of them.
  return number < index.page_slots.size() ? index.page_slots[number] : nullptr;
}

IndexPage& tree_page(IndexFile& index, std::uint32_t offset) {
  IndexPage* page = find_page(index, offset);
  if (page == nullptr) std::abort();  // every page on the path or in a batch's lists is in memory
  return *page;
}

// A page of the tree at offset, all zero and clean, in memory from now on.
IndexPage& make_page(IndexFile* index, std::uint32_t offset) {
  std::size_t number = index_page_number(offset);
  if (number >= index->page_slots.size()) index->page_slots.resize(number + 1, nullptr);
  IndexPage* place = nullptr;
  if (!index->spare_pages.empty()) {
    place = index->spare_pages.back();
    index->spare_pages.pop_back();
    *place = IndexPage{};
  } else {
    place = &index->page_pool.emplace_back();
  }
  IndexPage& page = *place;
  index->page_slots[number] = &page;
  page.is_in_tree = true;
  return page;
}

// The page at offset leaves the tree in memory (a split moved its content to
// a new page); its memory serves the next page made.
void erase_page(IndexFile* index, std::uint32_t offset) {
  IndexPage*& slot = index->page_slots[index_page_number(offset)];
  slot->is_in_tree = false;
  index->spare_pages.push_back(slot);
  slot = nullptr;
}

std::uint8_t* page_bytes(IndexFile* index, std::uint32_t offset) {
  if (offset == 0) return index->header.data();
  IndexPage* page = find_page(*index, offset);
  return page == nullptr ? nullptr : page->bytes.data();
}

int tree_height(const IndexFile& index) { return get_u16(index.header.data(), kIndexHeightOffset); }

std::uint32_t free_list_head(const std::array<std::uint8_t, kIndexHeaderSize>& header) {
  return get_u32(header.data(), kIndexFreeHeadOffset);
}

// Letters A to Z folded to a to z, every other byte as it is: the key order.
struct FoldTable {
  std::array<unsigned char, 256> folded{};
  constexpr FoldTable() {
    for (int code = 0; code < 256; ++code) {
      folded[code] = static_cast<unsigned char>(code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code);
    }
  }
};
constexpr FoldTable kFold;

EntryPositions& positions_of(IndexFile* index, std::uint32_t offset) {
  return offset == 0 ? index->root_positions : tree_page(*index, offset).positions;
}

const EntryPositions& known_positions(IndexFile* index, std::uint32_t offset) {
  EntryPositions& positions = positions_of(index, offset);
  if (!positions.is_known) {
    const std::uint8_t* page = page_bytes(index, offset);
    positions.count = 0;
    for (std::size_t at = 0, used = used_bytes(page); at < used; at += entry_length(page, at)) {
      positions.starts[positions.count++] = static_cast<std::uint16_t>(at);
    }
    positions.is_known = true;
  }
  return positions;
}

// A halving search reads a few lines of a page one after the other; asking
// for all of them at once makes a page that is not in the cache cost one
// wait for memory instead of one per line read.
void prefetch_page(IndexFile* index, std::uint32_t offset) {
  if (offset == 0) return;  // the root is read for every key: always at hand
  const IndexPage& page = tree_page(*index, offset);
  const char* first = reinterpret_cast<const char*>(&page);
  for (std::size_t at = 0; at < sizeof page; at += 64) __builtin_prefetch(first + at);
}

struct PageSearch {
  int position = -1;   // the entry after which the key goes, or -1
  int comparison = 1;  // 0 when that entry's key is the key
};

// The first entry whose key is not below the key; the position is that entry
// when it is equal, else the one before it (as a walk from the first entry
// would stop), and the comparison that walk's last one.
PageSearch search_page(IndexFile* index, std::uint32_t offset, const char* key) {
  const std::uint8_t* page = page_bytes(index, offset);
  const EntryPositions& positions = known_positions(index, offset);
  const std::uint16_t* starts = positions.starts.data();
  std::size_t low = 0;
  std::size_t high = positions.count;
  while (low < high) {
    std::size_t middle = (low + high) / 2;
    if (index_compare_keys(entry_key(page, starts[middle]), key) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  PageSearch result;
  if (low > 0) result.position = starts[low - 1];
  if (low < positions.count) {
    result.comparison = index_compare_keys(key, entry_key(page, starts[low]));
    if (result.comparison == 0) result.position = starts[low];
  }
  return result;
}

std::uint32_t child_at(const std::uint8_t* page, int position) {
  return position < 0 ? leftmost_child(page) : entry_right_child(page, static_cast<std::size_t>(position));
}

// An entry of length bytes went in at position.
void note_insertion(IndexFile* index, std::uint32_t offset, std::size_t position, std::size_t length) {
  EntryPositions& positions = positions_of(index, offset);
  if (!positions.is_known) return;
  std::uint16_t* first = positions.starts.data();
  std::uint16_t* end = first + positions.count;
  std::uint16_t* at = std::lower_bound(first, end, position);
  std::memmove(at + 1, at, static_cast<std::size_t>(end - at) * sizeof *at);
  *at = static_cast<std::uint16_t>(position);
  ++positions.count;
  for (++at; at != end + 1; ++at) *at = static_cast<std::uint16_t>(*at + length);
}

void forget_positions(IndexFile* index, std::uint32_t offset) {
  positions_of(index, offset) = EntryPositions{};
}

// Marks the page at offset as changed: a page on disk is then written in
// place by the commit, the root with the header; a new page already will be.
void mark_changed(IndexFile* index, std::uint32_t offset) {
  if (offset == 0) {
    index->is_header_dirty = true;
    return;
  }
  IndexPage& page = tree_page(*index, offset);
  if (page.state == IndexPageState::kClean) {
    page.state = IndexPageState::kDirty;
    index->dirty_pages.push_back(offset);
  }
}

bool is_on_disk(IndexFile& index, std::uint32_t offset) {
  return tree_page(index, offset).state != IndexPageState::kFresh;
}

// The head of the free list taken for new content, or nullopt when the list
// is empty or its head is no free page (the index is then failed as damaged:
// the caller's batch writes nothing). Step 1 of the commit takes it off the
// list on disk.
std::optional<std::uint32_t> take_free_page(IndexFile* index) {
  std::uint32_t head = free_list_head(index->header);
  if (head == kNoPage) return std::nullopt;
  if (!index->known_free.empty() && index->known_free.front().page == head) {
    // A page this run freed: its link is known without reading it.
    put_u32(index->header.data(), kIndexFreeHeadOffset, index->known_free.front().next);
    index->known_free.pop_front();
    index->is_header_dirty = true;
    index->free_pages_taken.push_back(head);
    return head;
  }
  index->known_free.clear();  // what follows the head is read from the file
  PageBytes bytes{};
  std::size_t count_read = 0;
  bool is_page = head >= kIndexHeaderSize && (head - kIndexHeaderSize) % kIndexPageSize == 0 &&
                 head < index->disk_length && find_page(*index, head) == nullptr;
  if (is_page && (file_read_at(index->handle, head, bytes.size(), bytes.data(), &count_read) != 0 ||
                  count_read != bytes.size())) {
    fail(index, IndexFailure::kIoError);
    return std::nullopt;
  }
  std::uint32_t next = get_u32(bytes.data(), kIndexPageOwnOffset);
  bool is_free =
      is_page && leftmost_child(bytes.data()) == kFreePageMark &&
      (next == kNoPage || (next >= kIndexHeaderSize && (next - kIndexHeaderSize) % kIndexPageSize == 0 &&
                           next < index->disk_length && next != head));
  if (!is_free) {
    fail(index, IndexFailure::kDamaged);
    return std::nullopt;
  }
  put_u32(index->header.data(), kIndexFreeHeadOffset, next);
  index->is_header_dirty = true;
  index->free_pages_taken.push_back(head);
  return head;
}

// A page for new content, at an offset nothing on disk points at: the head
// of the free list, else the end of the file.
std::uint32_t alloc_offset(IndexFile* index) {
  std::optional<std::uint32_t> free_page = take_free_page(index);
  if (free_page) return *free_page;
  std::uint32_t offset = index->end_length;
  index->end_length += kIndexPageSize;
  return offset;
}

// A new, cleared page of the tree at such an offset.
std::uint32_t page_alloc(IndexFile* index) {
  const std::uint32_t offset = alloc_offset(index);
  IndexPage& page = make_page(index, offset);
  put_u32(page.bytes.data(), kIndexPageOwnOffset, offset);
  page.state = IndexPageState::kFresh;
  index->fresh_pages.push_back(offset);
  return offset;
}

// Points the parent's link to a child at another page. In a page on disk
// (not the root, not a new page) that is the one change made in place: the
// commit writes the link's four bytes alone (IndexRelink), one store that no
// kill can tear.
void relink_child(IndexFile* index, int parent_level, std::uint32_t new_child) {
  const IndexPathLevel& parent = index->path[parent_level];
  std::uint8_t* page = page_bytes(index, parent.page_offset);
  const std::size_t field =
      parent.position < 0
          ? kIndexPageLeftmostOffset
          : kIndexEntryAreaOffset + static_cast<std::size_t>(parent.position) + kIndexEntryRightChildOffset;
  put_u32(page, field, new_child);
  if (parent.page_offset != 0 && is_on_disk(*index, parent.page_offset))
    index->relinks.push_back({parent.page_offset, static_cast<std::uint16_t>(field), new_child});
  mark_changed(index, parent.page_offset);
}

// Before a page that is on disk changes (an entry added, a split), its
// content moves to a new page and the parent links the new page: the old one
// stays as it is, reachable from the tree on disk, until the commit has
// linked the new one; then it is freed. So the commit never rewrites a page
// that the tree on disk reaches (only links in it, four bytes at a time).
std::uint32_t move_to_new_page(IndexFile* index, int level) {
  std::uint32_t old_offset = index->path[level].page_offset;
  std::uint32_t new_offset = alloc_offset(index);
  // The page in memory goes to the new offset as it is (nothing is copied):
  // the old one is on disk, whole, until the commit frees it.
  std::size_t new_number = index_page_number(new_offset);
  if (new_number >= index->page_slots.size()) index->page_slots.resize(new_number + 1, nullptr);
  IndexPage*& old_slot = index->page_slots[index_page_number(old_offset)];
  IndexPage* moved = old_slot;
  old_slot = nullptr;
  index->page_slots[new_number] = moved;
  put_u32(moved->bytes.data(), kIndexPageOwnOffset, new_offset);
  moved->state = IndexPageState::kFresh;
  index->fresh_pages.push_back(new_offset);
  index->replaced_pages.push_back(old_offset);
  relink_child(index, level - 1, new_offset);
  index->path[level].page_offset = new_offset;
  return new_offset;
}

// Splits the page at the path's level, which cannot take entry at
// insertion_position. Returns the entry that goes one level up; its right
// child is the new right page.
EntryBytes page_split(IndexFile* index, int level, const EntryBytes& entry, std::size_t insertion_position) {
  std::uint32_t right_offset = page_alloc(index);
  std::uint32_t offset = index->path[level].page_offset;
  if (level > 0 && is_on_disk(*index, offset)) offset = move_to_new_page(index, level);
  std::uint8_t* page = page_bytes(index, offset);
  std::uint8_t* right = page_bytes(index, right_offset);
  tree_page(*index, right_offset).levels_above_leaves = tree_height(*index) - 1 - level;
  std::size_t used = used_bytes(page);
  std::size_t middle = split_middle(page);
  forget_positions(index, offset);
  forget_positions(index, right_offset);

  EntryBytes promoted = entry;
  if (middle != insertion_position) {
    promoted = copy_entry(page, middle);
    std::uint8_t* area = entry_area(page);
    std::memmove(area + middle, area + middle + promoted.length, used - middle - promoted.length);
    used -= promoted.length;
    set_used(page, used);
  }
  put_u32(right, kIndexPageLeftmostOffset, entry_bytes_right_child(promoted));
  std::memcpy(entry_area(right), entry_area(page) + middle, used - middle);
  put_u16(right, kIndexPageUsedOffset, static_cast<std::uint16_t>(used - middle));
  set_used(page, middle);
  set_entry_bytes_right_child(&promoted, right_offset);
  mark_changed(index, offset);

  if (insertion_position < middle) {
    insert_entry(page, insertion_position, entry);
  } else if (insertion_position > middle) {
    insert_entry(right, insertion_position - promoted.length - middle, entry);
  }
  return promoted;
}

// After the root itself has been split: its remaining entries move to a new
// page, and the root holds the one entry that went up.
void grow_root(IndexFile* index, const EntryBytes& promoted) {
  std::uint32_t copy_offset = page_alloc(index);
  tree_page(*index, copy_offset).levels_above_leaves = tree_height(*index) - 1;
  std::uint8_t* copy = page_bytes(index, copy_offset);
  std::memcpy(copy, index->header.data(), kIndexPageSize);
  put_u32(copy, kIndexPageOwnOffset, copy_offset);
  forget_positions(index, 0);
  std::uint8_t* root = index->header.data();
  std::memcpy(entry_area(root), promoted.bytes.data(), promoted.length);
  set_used(root, promoted.length);
  put_u32(root, kIndexPageLeftmostOffset, copy_offset);
  put_u16(root, kIndexHeightOffset, static_cast<std::uint16_t>(get_u16(root, kIndexHeightOffset) + 1));
  index->is_header_dirty = true;
}

// With the leaf on the deepest level the path can hold, tells whether this
// insertion would split every page up to the root.
bool would_grow_past_limit(IndexFile* index, std::size_t entry_length_rising) {
  int leaf_level = index->current_level;
  if (leaf_level < kIndexMaxLevels - 1) return false;
  std::size_t rising_length = entry_length_rising;
  for (int level = leaf_level; level >= 0; --level) {
    const std::uint8_t* page = page_bytes(index, index->path[level].page_offset);
    std::size_t used = used_bytes(page);
    int position = index->path[level].position;
    std::size_t insertion = insertion_point(page, position);
    if (used + rising_length <= kIndexEntryAreaSize) return false;
    std::size_t middle = split_middle(page);
    if (middle != insertion) rising_length = entry_length(page, middle);
  }
  return true;
}

bool write_at(IndexFile* index, std::uint32_t offset, std::size_t count, const std::uint8_t* bytes) {
  std::size_t count_written = 0;
  if (offset > 0x7FFFFFFF || file_write_at(index->handle, offset, count, bytes, &count_written) != 0 ||
      count_written != count) {
    fail(index, IndexFailure::kIoError);
    return false;
  }
  return true;
}

// Writes the pages, ascending, in one call: each run of adjacent pages as one
// region (pages appended at the end then cost one write together; pages
// inside the file are copied into its mapping, file_write_regions).
bool write_pages(IndexFile* index, std::vector<std::uint32_t>& offsets) {
  std::sort(offsets.begin(), offsets.end());
  std::vector<FileRegion> regions;
  std::deque<std::vector<std::uint8_t>> runs;  // a deque never moves what it holds
  for (std::size_t first = 0; first < offsets.size();) {
    std::size_t last = first;
    while (last + 1 < offsets.size() && offsets[last + 1] == offsets[last] + kIndexPageSize) ++last;
    if (offsets[last] > 0x7FFFFFFF - kIndexPageSize) {
      fail(index, IndexFailure::kIoError);
      return false;
    }
    if (first == last) {
      regions.push_back({offsets[first], page_bytes(index, offsets[first]), kIndexPageSize});
    } else {
      std::vector<std::uint8_t>& run = runs.emplace_back((last - first + 1) * kIndexPageSize);
      for (std::size_t number = first; number <= last; ++number) {
        std::memcpy(run.data() + (number - first) * kIndexPageSize, page_bytes(index, offsets[number]),
                    kIndexPageSize);
      }
      regions.push_back({offsets[first], run.data(), run.size()});
    }
    first = last + 1;
  }
  if (file_write_regions(index->handle, regions) != 0) {
    fail(index, IndexFailure::kIoError);
    return false;
  }
  return true;
}

bool remember_disk_facts(IndexFile* index) {
  if (file_facts(index->handle, &index->disk_facts) != 0) {
    fail(index, IndexFailure::kIoError);
    return false;
  }
  return true;
}

// Forgets the pages in memory and every change not written.
void forget_pages(IndexFile* index) {
  index->page_slots.clear();
  index->page_pool.clear();
  index->relinks.clear();
  index->known_free.clear();
  index->spare_pages.clear();
  index->free_pages_taken.clear();
  index->replaced_pages.clear();
  index->fresh_pages.clear();
  index->dirty_pages.clear();
  index->taken_free_pages.clear();
  index->is_header_dirty = false;
}

bool is_page_offset(const IndexFile& index, std::uint32_t offset) {
  return offset >= kIndexHeaderSize && (offset - kIndexHeaderSize) % kIndexPageSize == 0 &&
         offset < index.disk_length;
}

// The page rules of index_check_page for a page reached on level `level`
// between the separators, and the level rule: leaves on the last level of the
// height, inner pages above it.
bool is_sound_page(const IndexFile& index, std::span<const std::uint8_t> bytes, std::uint32_t offset,
                   int level, const char* lower, const char* upper) {
  std::string lower_key = lower != nullptr ? lower : "";
  std::string upper_key = upper != nullptr ? upper : "";
  IndexPageCheck check = index_check_page(bytes, offset, lower != nullptr ? &lower_key : nullptr,
                                          upper != nullptr ? &upper_key : nullptr);
  if (!check.problems.empty() || check.is_leaf != (level == tree_height(index) - 1)) return false;
  // Every link leads to a page of the file as it was found: a page this run
  // appends is never taken for one that a damaged file is missing.
  if (check.is_leaf) return true;
  if (!is_page_offset(index, check.leftmost)) return false;
  return std::all_of(check.right_children.begin(), check.right_children.end(),
                     [&](std::uint32_t child) { return is_page_offset(index, child); });
}

// The page at offset as the search reaches it on that level, read from the
// file and checked the first time; nullptr when it breaks a rule (the index
// is failed).
IndexPage* reach_page(IndexFile* index, std::uint32_t offset, int level, const char* lower,
                      const char* upper) {
  const int height = tree_height(*index);
  const int levels_above_leaves = height - 1 - level;
  if (IndexPage* page = find_page(*index, offset)) {
    // A page in memory was checked when it was read; that it is reached on
    // its own level and between the separators of this link shows that no
    // other link leads to it (links that run in a circle or meet).
    const std::uint8_t* bytes = page->bytes.data();
    const EntryPositions& positions = known_positions(index, offset);
    bool is_in_place = page->levels_above_leaves == levels_above_leaves;
    if (is_in_place && positions.count > 0) {
      const char* first = entry_key(bytes, positions.starts[0]);
      const char* last = entry_key(bytes, positions.starts[positions.count - 1]);
      is_in_place = (lower == nullptr || index_compare_keys(lower, first) <= 0) &&
                    (upper == nullptr || index_compare_keys(last, upper) <= 0);
    }
    if (is_in_place) return page;
    fail(index, IndexFailure::kDamaged);
    return nullptr;
  }
  // Not in memory: a page of the file as this run found it.
  if (level >= height || !is_page_offset(*index, offset)) {
    fail(index, IndexFailure::kDamaged);
    return nullptr;
  }
  PageBytes bytes{};
  std::size_t count_read = 0;
  if (file_read_at(index->handle, offset, bytes.size(), bytes.data(), &count_read) != 0 ||
      count_read != bytes.size()) {
    fail(index, IndexFailure::kIoError);
    return nullptr;
  }
  if (!is_sound_page(*index, bytes, offset, level, lower, upper)) {
    fail(index, IndexFailure::kDamaged);
    return nullptr;
  }
  IndexPage& page = make_page(index, offset);
  page.bytes = bytes;
  page.levels_above_leaves = levels_above_leaves;
  return &page;
}

// Reads the header and checks what the whole index stands on: a length of
// the header and whole pages, a sound root, a height the path can hold, and
// a free list that begins at a free page. Every other page is read and
// checked when a search first reaches it.
int load(IndexFile* index) {
  forget_pages(index);
  index->root_positions = EntryPositions{};
  index->failure = IndexFailure::kNone;
  if (!remember_disk_facts(index)) return 0;
  const std::uint32_t length = index->disk_facts.size;
  if (length == 0) {
    // A new, empty files.idx is an index without keys; the commit writes its
    // header before anything else.
    index->header = index_empty_header();
    index->disk_header = index->header;
    index->is_header_dirty = true;
    index->disk_length = 0;
    index->end_length = kIndexHeaderSize;
    return 1;
  }
  std::size_t count_read = 0;
  if (length >= kIndexHeaderSize &&
      (file_read_at(index->handle, 0, kIndexHeaderSize, index->header.data(), &count_read) != 0 ||
       count_read != kIndexHeaderSize)) {
    fail(index, IndexFailure::kIoError);
    return 0;
  }
  index->disk_length = length;
  index->end_length = length;
  index->disk_header = index->header;
  int height = get_u16(index->header.data(), kIndexHeightOffset);
  std::uint32_t free_head = free_list_head(index->header);
  bool is_sound = length >= kIndexHeaderSize && (length - kIndexHeaderSize) % kIndexPageSize == 0 &&
                  height >= 1 && height <= kIndexMaxLevels &&
                  is_sound_page(*index, std::span<const std::uint8_t>(index->header.data(), kIndexPageSize),
                                0, 0, nullptr, nullptr) &&
                  (free_head == kNoPage || is_page_offset(*index, free_head));
  if (is_sound && free_head != kNoPage) {
    PageBytes bytes{};
    if (file_read_at(index->handle, free_head, bytes.size(), bytes.data(), &count_read) != 0 ||
        count_read != bytes.size()) {
      fail(index, IndexFailure::kIoError);
      return 0;
    }
    is_sound = leftmost_child(bytes.data()) == kFreePageMark;
  }
  if (!is_sound) {
    fail(index, IndexFailure::kDamaged);
    return 0;
  }
  return 1;
}

bool has_changes(const IndexFile& index) {
  return index.is_header_dirty || !index.replaced_pages.empty() || !index.fresh_pages.empty() ||
         !index.dirty_pages.empty();
}

// The pages of a list that are still in the tree in that state (a page changed
// in place may have been replaced since).
std::vector<std::uint32_t> pages_in_state(IndexFile& index, const std::vector<std::uint32_t>& offsets,
                                          IndexPageState wanted) {
  std::vector<std::uint32_t> found;
  for (std::uint32_t offset : offsets) {
    IndexPage* page = find_page(index, offset);
    if (page != nullptr && page->state == wanted) found.push_back(offset);
  }
  return found;
}

}  // namespace

int index_compare_keys(const char* a, const char* b) {
  const auto* left = reinterpret_cast<const unsigned char*>(a);
  const auto* right = reinterpret_cast<const unsigned char*>(b);
  while (true) {
    unsigned char left_folded = kFold.folded[*left];
    unsigned char right_folded = kFold.folded[*right];
    if (left_folded != right_folded) return left_folded < right_folded ? -1 : 1;
    if (left_folded == 0) return 0;
    ++left;
    ++right;
  }
}

std::array<std::uint8_t, kIndexHeaderSize> index_empty_header() {
  std::array<std::uint8_t, kIndexHeaderSize> header{};
  put_u32(header.data(), kIndexPageOwnOffset, 0);
  put_u16(header.data(), kIndexPageUsedOffset, 0);
  put_u32(header.data(), kIndexPageLeftmostOffset, kNoPage);
  put_u32(header.data(), kIndexFreeHeadOffset, kNoPage);
  put_u16(header.data(), kIndexHeightOffset, 1);
  return header;
}

void index_reset() { lock_set_clock({}); }

int index_attach(IndexFile* index, int handle, const std::string& name, bool equal_keys_allowed,
                 bool for_update) {
  index->handle = handle;
  index->name = name;
  index->equal_keys_allowed = equal_keys_allowed;
  index->for_update = for_update;
  return load(index);
}

int index_open(const char* path, IndexFile* index, bool equal_keys_allowed, bool for_update) {
  SharedFile file;
  if (shared_open(&file, path, for_update) != 0)
    console_fatal("Error opening file " + std::string(path), kExitOpenError);
  SharedFile* files[] = {&file};
  if (shared_lock_all(files).kind != LockOutcome::Kind::kLocked) {
    shared_close(&file);
    console_fatal("Error opening file " + std::string(path), kExitOpenError);
  }
  int sound = index_attach(index, file.handle, path, equal_keys_allowed, for_update);
  index->owns_handle = true;
  return sound;
}

int index_refresh(IndexFile* index) {
  if (index->failure != IndexFailure::kNone) return 0;
  FileFacts now;
  if (file_facts(index->handle, &now) != 0) {
    fail(index, IndexFailure::kIoError);
    return 0;
  }
  bool is_unchanged = now.size == index->disk_facts.size &&
                      now.modified_ns == index->disk_facts.modified_ns &&
                      now.changed_ns == index->disk_facts.changed_ns && now.size == index->disk_length;
  if (is_unchanged && now.size >= kIndexHeaderSize) {
    std::array<std::uint8_t, kIndexHeaderSize> on_disk{};
    std::size_t count_read = 0;
    is_unchanged = file_read_at(index->handle, 0, on_disk.size(), on_disk.data(), &count_read) == 0 &&
                   count_read == on_disk.size() && on_disk == index->disk_header;
  }
  if (is_unchanged) return 1;
  return load(index);
}

int index_search(IndexFile* index, const char* key, bool stop_at_first_match) {
  if (index->failure != IndexFailure::kNone || index->handle == kInvalidHandle) return -1;
  int level = 0;
  std::uint32_t offset = 0;
  int found = 0;
  // The separators around the current page (nullptr: unbounded), for the
  // check of a page read for the first time; they point into pages above it.
  const char* lower = nullptr;
  const char* upper = nullptr;
  while (true) {
    index->current_level = level;
    index->path[level].page_offset = offset;
    const std::uint8_t* page = page_bytes(index, offset);
    assert(page != nullptr);  // reach_page put it in memory
    prefetch_page(index, offset);
    PageSearch result = search_page(index, offset, key);
    int position = result.position;
    int comparison = result.comparison;
    index->path[level].position = static_cast<std::int16_t>(position);
    if (comparison == 0) {
      found = 1;
      if (stop_at_first_match) return 1;
    }
    std::uint32_t child = child_at(page, position);
    if (child == kNoPage) return found;
    std::size_t next = insertion_point(page, position);
    if (position >= 0) lower = entry_key(page, static_cast<std::size_t>(position));
    if (next < used_bytes(page)) upper = entry_key(page, next);
    if (level + 1 >= kIndexMaxLevels || reach_page(index, child, level + 1, lower, upper) == nullptr) {
      fail(index, IndexFailure::kDamaged);
      return -1;
    }
    ++level;
    offset = child;
  }
}

int index_find(IndexFile* index, const char* key, std::uint32_t* record_reference) {
  int found = index_search(index, key, true);
  if (found != 1) return found;
  const IndexPathLevel& level = index->path[index->current_level];
  const std::uint8_t* page = page_bytes(index, level.page_offset);
  *record_reference =
      get_u32(entry_area(page), static_cast<std::size_t>(level.position) + kIndexEntryReferenceOffset);
  return 1;
}

int index_insert(IndexFile* index, const IndexEntry& entry) {
  if (index->failure != IndexFailure::kNone || !index->for_update || index->handle == kInvalidHandle)
    return -1;
  const char* key = entry.key.data();
  if (std::memchr(key, 0, entry.key.size()) == nullptr) return -1;
  int found = index_search(index, key, false);
  if (found < 0) return -1;
  if (found == 1 && !index->equal_keys_allowed) return 0;

  EntryBytes rising = encode_entry(kNoPage, entry.record_reference, key);
  if (would_grow_past_limit(index, rising.length)) return -1;

  int level = index->current_level;
  while (true) {
    std::uint8_t* page = page_bytes(index, index->path[level].page_offset);
    int position = index->path[level].position;
    std::size_t insertion = insertion_point(page, position);
    if (used_bytes(page) + rising.length <= kIndexEntryAreaSize) {
      if (level > 0 && is_on_disk(*index, index->path[level].page_offset)) {
        move_to_new_page(index, level);
        page = page_bytes(index, index->path[level].page_offset);
      }
      insert_entry(page, insertion, rising);
      note_insertion(index, index->path[level].page_offset, insertion, rising.length);
      mark_changed(index, index->path[level].page_offset);
      return 1;
    }
    rising = page_split(index, level, rising, insertion);
    if (level == 0) {
      grow_root(index, rising);
      return 1;
    }
    --level;
  }
}

bool index_set_up_new(IndexFile* index) {
  if (index->failure != IndexFailure::kNone) return false;
  if (!index->for_update || index->disk_length >= kIndexHeaderSize) return true;
  if (!write_at(index, 0, kIndexHeaderSize, index->disk_header.data())) return false;
  index->disk_length = kIndexHeaderSize;
  return remember_disk_facts(index);
}

bool index_write_new_pages(IndexFile* index) {
  if (index->failure != IndexFailure::kNone) return false;
  if (!index->for_update || !has_changes(*index)) return true;
  index->length_before_batch = index->disk_length;
  index->header_before_batch = index->disk_header;
  index->taken_free_pages.clear();
  if (!index_set_up_new(index)) return false;
  if (!index->free_pages_taken.empty()) {
    // Step 1: the taken pages leave the free list on disk before they are
    // written to; until the commit ends they are merely unused.
    std::array<std::uint8_t, kIndexHeaderSize> taken = index->disk_header;
    put_u32(taken.data(), kIndexFreeHeadOffset, free_list_head(index->header));
    if (!write_at(index, 0, kIndexHeaderSize, taken.data())) return false;
    index->disk_header = taken;
    index->taken_free_pages = index->free_pages_taken;
    index->free_pages_taken.clear();
  }
  std::vector<std::uint32_t> fresh = pages_in_state(*index, index->fresh_pages, IndexPageState::kFresh);
  if (!write_pages(index, fresh)) {
    index_take_back_new_pages(index);  // a full disk leaves the file as it was
    return false;
  }
  for (std::uint32_t offset : fresh) tree_page(*index, offset).state = IndexPageState::kClean;
  index->fresh_pages.clear();
  index->disk_length = index->end_length;
  return true;
}

void index_take_back_new_pages(IndexFile* index) {
  // Best effort, the index is failed either way; every step leaves a sound
  // file (pages past the end are unreferenced; pages taken from the free list
  // are merely unused until the header names them again, which it does last,
  // once they are marked free once more).
  static_cast<void>(file_truncate(index->handle, index->length_before_batch));
  bool is_marked = true;
  std::uint32_t next = free_list_head(index->disk_header);
  PageBytes marked{};
  for (auto page = index->taken_free_pages.rbegin(); page != index->taken_free_pages.rend() && is_marked;
       ++page) {
    put_u32(marked.data(), kIndexPageOwnOffset, next);
    put_u32(marked.data(), kIndexPageLeftmostOffset, kFreePageMark);
    std::size_t count_written = 0;
    is_marked = file_write_at(index->handle, *page, kIndexPageSize, marked.data(), &count_written) == 0 &&
                count_written == kIndexPageSize;
    next = *page;
  }
  if (is_marked && index->disk_header != index->header_before_batch &&
      index->length_before_batch >= kIndexHeaderSize) {
    std::size_t count_written = 0;
    if (file_write_at(index->handle, 0, kIndexHeaderSize, index->header_before_batch.data(),
                      &count_written) == 0 &&
        count_written == kIndexHeaderSize) {
      index->disk_header = index->header_before_batch;
    }
  }
  index->taken_free_pages.clear();
  index->disk_length = index->length_before_batch;
  fail(index, IndexFailure::kIoError);
}

bool index_link_new_pages(IndexFile* index) {
  if (index->failure != IndexFailure::kNone) return false;
  if (!index->for_update) return true;
  if (!index->fresh_pages.empty()) return false;  // index_write_new_pages comes first
  // Step 3: the links to the new pages, each four bytes in a page the tree
  // on disk reaches (a page moved since is no longer in the tree: its links
  // went with it).
  std::vector<FileRegion> links;
  std::vector<std::array<std::uint8_t, 4>> link_bytes(index->relinks.size());
  for (std::size_t number = 0; number < index->relinks.size(); ++number) {
    const IndexRelink& relink = index->relinks[number];
    IndexPage* page = find_page(*index, relink.page_offset);
    if (page == nullptr || page->state != IndexPageState::kDirty) continue;
    put_u32(link_bytes[number].data(), 0, relink.child);
    links.push_back({relink.page_offset + relink.field, link_bytes[number].data(), 4});
  }
  if (file_write_regions(index->handle, links) != 0) {
    fail(index, IndexFailure::kIoError);
    return false;
  }
  for (std::uint32_t offset : pages_in_state(*index, index->dirty_pages, IndexPageState::kDirty))
    tree_page(*index, offset).state = IndexPageState::kClean;
  index->dirty_pages.clear();
  index->relinks.clear();
  // Step 4: the root and the height.
  if (index->is_header_dirty && index->header != index->disk_header) {
    if (!write_at(index, 0, kIndexHeaderSize, index->header.data())) return false;
    index->disk_header = index->header;
  }
  index->is_header_dirty = false;
  // Steps 5 and 6: the pages the batch replaced are unreachable now; they go
  // on the free list, the head written last.
  std::vector<std::uint32_t> freed = index->replaced_pages;
  if (!freed.empty()) {
    std::sort(freed.begin(), freed.end());
    const std::uint32_t old_head = free_list_head(index->header);
    std::uint32_t next = old_head;
    // A page's first ten bytes make it free: the link to the next free page
    // (its own-offset field), the used count, the free mark.
    constexpr std::size_t kMarkSize = kIndexPageLeftmostOffset + 4;
    std::vector<std::array<std::uint8_t, kMarkSize>> marks(freed.size());
    std::vector<FileRegion> regions;
    std::deque<IndexFreePage> chain;
    for (std::size_t number = freed.size(); number-- > 0;) {
      put_u32(marks[number].data(), kIndexPageOwnOffset, next);
      put_u32(marks[number].data(), kIndexPageLeftmostOffset, kFreePageMark);
      regions.push_back({freed[number], marks[number].data(), kMarkSize});
      chain.push_front({freed[number], next});
      next = freed[number];
      index->page_slots[index_page_number(freed[number])] = nullptr;  // read again should it be taken
    }
    if (!index->known_free.empty() && index->known_free.front().page != old_head) index->known_free.clear();
    index->known_free.insert(index->known_free.begin(), chain.begin(), chain.end());
    if (file_write_regions(index->handle, regions) != 0) {
      fail(index, IndexFailure::kIoError);
      return false;
    }
    put_u32(index->header.data(), kIndexFreeHeadOffset, next);
    if (!write_at(index, 0, kIndexHeaderSize, index->header.data())) return false;
    index->disk_header = index->header;
    index->replaced_pages.clear();
  }
  index->taken_free_pages.clear();
  return remember_disk_facts(index);
}

bool index_commit(IndexFile* index) { return index_write_new_pages(index) && index_link_new_pages(index); }

int index_close(IndexFile* index) {
  if (index->handle != kInvalidHandle && index->for_update && index->failure == IndexFailure::kNone) {
    static_cast<void>(index_commit(index));  // the failure field tells
  }
  index_discard(index);
  return 1;
}

void index_discard(IndexFile* index) {
  if (index->owns_handle && index->handle != kInvalidHandle) {
    static_cast<void>(file_close(index->handle));  // everything is written; the lock ends with it
  }
  index->handle = kInvalidHandle;
  index->owns_handle = false;
  forget_pages(index);
}
