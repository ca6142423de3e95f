#include "flim/index_engine.h"

#include <time.h>

#include <cassert>
#include <chrono>
#include <cstring>

#include "base/bytes.h"
#include "flim/console.h"
#include "flim/program_exit.h"

namespace {

using PageImage = std::array<std::uint8_t, kIndexPageSize>;

constexpr std::size_t kOwnOffsetField = 0;
constexpr std::size_t kUsedField = 4;
constexpr std::size_t kLeftmostField = 6;
constexpr std::size_t kFreeMarkProbeSize = 10;  // link and leftmost-child field of a free page
// Open errors up to this number (file or path not found, too many files) cannot
// go away by waiting.
constexpr int kLastFinalOpenError = kErrTooManyOpenFiles;

struct CacheSlot {
  bool is_dirty = false;
  int handle = kInvalidHandle;
  PageImage image{};
};

struct EngineState {
  IndexFile* current_index = nullptr;
  std::uint8_t* current_page = nullptr;  // the root inside the header, or a slot image
  std::array<CacheSlot, kIndexCacheSlots> slots{};
  int current_slot = 0;
  int last_right_slot = 0;
  bool is_cache_ready = false;
  bool is_update = false;
  IndexClock clock{};
};
EngineState state;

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

std::uint32_t own_offset(const std::uint8_t* page) { return get_u32(page, kOwnOffsetField); }
std::size_t used_bytes(const std::uint8_t* page) { return get_u16(page, kUsedField); }
std::uint32_t leftmost_child(const std::uint8_t* page) { return get_u32(page, kLeftmostField); }
std::uint8_t* entry_area(std::uint8_t* page) { return page + kIndexEntryAreaOffset; }
const std::uint8_t* entry_area(const std::uint8_t* page) { return page + kIndexEntryAreaOffset; }

std::uint32_t entry_right_child(const std::uint8_t* page, std::size_t position) {
  return get_u32(entry_area(page), position);
}
const char* entry_key(const std::uint8_t* page, std::size_t position) {
  return reinterpret_cast<const char*>(entry_area(page) + position + 8);
}
// Valid only on a page that passed page_is_sound: the key's NUL lies in the page.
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

std::uint32_t entry_bytes_right_child(const EntryBytes& entry) { return get_u32(entry.bytes.data(), 0); }
void set_entry_bytes_right_child(EntryBytes* entry, std::uint32_t child) { put_u32(entry->bytes.data(), 0, child); }

// Inserts at a position of the entry area; the caller has checked the room.
void insert_entry(std::uint8_t* page, std::size_t position, const EntryBytes& entry) {
  std::size_t used = used_bytes(page);
  assert(position <= used && used + entry.length <= kIndexEntryAreaSize);
  std::uint8_t* area = entry_area(page);
  std::memmove(area + position + entry.length, area + position, used - position);
  std::memcpy(area + position, entry.bytes.data(), entry.length);
  put_u16(page, kUsedField, static_cast<std::uint16_t>(used + entry.length));
}

// Sets the used count and clears what lies beyond it, so that no stale key of
// another page is ever written to disk.
void set_used(std::uint8_t* page, std::size_t used) {
  put_u16(page, kUsedField, static_cast<std::uint16_t>(used));
  std::memset(entry_area(page) + used, 0, kIndexEntryAreaSize - used);
}

// Every structural rule a page must meet before the engine follows or changes
// it: its own offset, a used count inside the entry area, entries that end
// exactly at the used count with keys of at most kIndexMaxKeyLength.
bool page_is_sound(const std::uint8_t* page, std::uint32_t expected_offset) {
  if (own_offset(page) != expected_offset) return false;
  if (leftmost_child(page) == kFreePageMark) return false;
  std::size_t used = used_bytes(page);
  if (used > kIndexEntryAreaSize) return false;
  const std::uint8_t* area = entry_area(page);
  std::size_t position = 0;
  while (position < used) {
    if (used - position < kIndexEntryFixedSize) return false;
    const void* nul = std::memchr(area + position + 8, 0, std::min(used - position - 8, kIndexMaxKeyLength + 1));
    if (nul == nullptr) return false;
    position = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - area) + 1;
  }
  return position == used;
}

std::int64_t real_now_hundredths() {
  auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() / 10;
}
void real_pause_hundredths(int hundredths) {
  timespec pause{hundredths / 100, static_cast<long>(hundredths % 100) * 10'000'000L};
  while (::nanosleep(&pause, &pause) != 0) {
  }
}
std::int64_t now_hundredths() {
  return state.clock.now_hundredths ? state.clock.now_hundredths() : real_now_hundredths();
}
void pause_hundredths(int hundredths) {
  if (state.clock.pause_hundredths) {
    state.clock.pause_hundredths(hundredths);
  } else {
    real_pause_hundredths(hundredths);
  }
}

void fail(IndexFile* index, IndexFailure failure) {
  // The first failure is the one reported; a later one never hides it.
  if (index->failure == IndexFailure::kNone) index->failure = failure;
}

bool read_at(IndexFile* index, std::uint32_t offset, std::size_t count, std::uint8_t* buffer) {
  std::size_t count_read = 0;
  if (offset > 0x7FFFFFFF || file_read_at(index->handle, offset, count, buffer, &count_read) != 0) return false;
  return count_read == count;
}

// Writes through the handle recorded for the page. Nothing is written once the
// index in use has failed: a half-done insertion must not reach the disk.
bool write_at(const IndexFile* index, int handle, std::uint32_t offset, std::size_t count, const std::uint8_t* buffer) {
  if (!state.is_update) return true;  // a read-only index never writes
  if (index->failure != IndexFailure::kNone || offset == kNoPage) return false;
  std::size_t count_written = 0;
  if (offset > 0x7FFFFFFF) return false;  // beyond what the file's 32-bit offsets can name
  return file_write_at(handle, offset, count, buffer, &count_written) == 0 && count_written == count;
}

void mark_slot_empty(CacheSlot* slot) {
  slot->is_dirty = false;
  slot->handle = kInvalidHandle;
  put_u32(slot->image.data(), kOwnOffsetField, kNoPage);
}

// Makes a slot free for another page, writing its page first when dirty.
void take_slot(IndexFile* index, int slot_number) {
  CacheSlot& slot = state.slots[slot_number];
  if (slot.is_dirty && !write_at(index, slot.handle, own_offset(slot.image.data()), kIndexPageSize, slot.image.data())) {
    fail(index, IndexFailure::kIoError);
  }
  slot.is_dirty = false;
  slot.handle = index->handle;
}

bool page_load(IndexFile* index, int level, std::uint32_t offset) {
  if (level == 0) {
    state.current_page = index->header.data();
    index->path[0].page_offset = 0;
    return true;
  }
  int found = -1;
  for (int number = 0; number < kIndexCacheSlots; ++number) {
    const CacheSlot& slot = state.slots[number];
    if (slot.handle == index->handle && own_offset(slot.image.data()) == offset) {
      found = number;
      break;
    }
  }
  if (found < 0) {
    // Page offsets point behind the header and inside the file; anything else
    // is damage, not a page.
    // Pages lie behind the header; one that reads short lies past the end.
    if (offset < kIndexHeaderSize || offset == kNoPage) {
      fail(index, IndexFailure::kDamaged);
      return false;
    }
    found = (state.current_slot + 1) % kIndexCacheSlots;
    take_slot(index, found);
    CacheSlot& slot = state.slots[found];
    if (!read_at(index, offset, kIndexPageSize, slot.image.data()) || !page_is_sound(slot.image.data(), offset)) {
      mark_slot_empty(&slot);
      fail(index, IndexFailure::kDamaged);
      return false;
    }
  }
  state.current_slot = found;
  state.current_page = state.slots[found].image.data();
  index->path[level].page_offset = own_offset(state.current_page);
  return true;
}

void mark_current_dirty(IndexFile* index, int level) {
  if (level > 0) {
    state.slots[state.current_slot].is_dirty = true;
  } else {
    index->is_header_dirty = true;
  }
}

struct PageSearch {
  int position = -1;
  int last_comparison = 1;
};

PageSearch search_page(const std::uint8_t* page, const char* key) {
  PageSearch result;
  std::size_t used = used_bytes(page);
  std::size_t position = 0;
  while (position < used) {
    int comparison = index_compare_keys(key, entry_key(page, position));
    result.last_comparison = comparison;
    if (comparison < 0) break;
    result.position = static_cast<int>(position);
    if (comparison == 0) break;
    position += entry_length(page, position);
  }
  return result;
}

std::uint32_t free_list_head(const IndexFile& index) { return get_u32(index.header.data(), kIndexFreeHeadOffset); }
void set_free_list_head(IndexFile* index, std::uint32_t head) {
  put_u32(index->header.data(), kIndexFreeHeadOffset, head);
  index->is_header_dirty = true;
}

// The file's length is asked for only when a page is to be allocated: most
// insertions split nothing.
bool learn_length(IndexFile* index) {
  if (index->is_length_known) return true;
  FileFacts facts;
  if (file_facts(index->handle, &facts) != 0) {
    fail(index, IndexFailure::kIoError);
    return false;
  }
  index->file_length = facts.size;
  index->is_length_known = true;
  return true;
}

std::uint32_t page_alloc(IndexFile* index) {
  if (!learn_length(index)) return kNoPage;
  std::uint32_t head = free_list_head(*index);
  if (head != kNoPage) {
    std::array<std::uint8_t, kFreeMarkProbeSize> probe{};
    bool is_free_page = head >= kIndexHeaderSize && head <= index->file_length &&
                        index->file_length - head >= kIndexPageSize &&
                        read_at(index, head, probe.size(), probe.data()) &&
                        get_u32(probe.data(), kLeftmostField) == kFreePageMark;
    if (is_free_page) {
      set_free_list_head(index, get_u32(probe.data(), kOwnOffsetField));
      return head;
    }
    // A list that leads anywhere but to a free page is dropped rather than
    // followed: handing out a live page would overwrite its keys.
    set_free_list_head(index, kNoPage);
  }
  std::uint32_t appended = index->file_length;
  index->file_length += kIndexPageSize;
  return appended;
}

// Splits the current page, which cannot take entry at insertion_position.
// Returns the entry that goes one level up.
EntryBytes page_split(IndexFile* index, int level, const EntryBytes& entry, std::size_t insertion_position) {
  std::uint8_t* page = state.current_page;
  std::size_t used = used_bytes(page);
  std::size_t half = used / 2 + 4;
  std::size_t middle = 0;
  for (std::size_t position = 0; position < used && position < half; position += entry_length(page, position)) {
    middle = position;
  }

  EntryBytes promoted = entry;
  if (middle != insertion_position) {
    promoted = copy_entry(page, middle);
    std::uint8_t* area = entry_area(page);
    std::memmove(area + middle, area + middle + promoted.length, used - middle - promoted.length);
    used -= promoted.length;
    set_used(page, used);
  }

  int right_slot = (state.current_slot + 1) % kIndexCacheSlots;
  take_slot(index, right_slot);
  state.last_right_slot = right_slot;
  std::uint8_t* right = state.slots[right_slot].image.data();
  std::uint32_t right_offset = page_alloc(index);
  std::memset(right, 0, kIndexPageSize);
  put_u32(right, kOwnOffsetField, right_offset);
  put_u32(right, kLeftmostField, entry_bytes_right_child(promoted));
  std::memcpy(entry_area(right), entry_area(page) + middle, used - middle);
  put_u16(right, kUsedField, static_cast<std::uint16_t>(used - middle));
  set_used(page, middle);
  set_entry_bytes_right_child(&promoted, right_offset);

  if (insertion_position < middle) {
    insert_entry(page, insertion_position, entry);
  } else if (insertion_position > middle) {
    insert_entry(right, insertion_position - promoted.length - middle, entry);
    index->path[level].page_offset = right_offset;
  }
  if (!write_at(index, index->handle, right_offset, kIndexPageSize, right)) fail(index, IndexFailure::kIoError);
  return promoted;
}

void grow_root(IndexFile* index, const EntryBytes& promoted) {
  for (int level = kIndexMaxLevels - 1; level > 0; --level) index->path[level] = index->path[level - 1];
  CacheSlot& slot = state.slots[state.last_right_slot];
  std::memcpy(slot.image.data(), index->header.data(), kIndexPageSize);
  std::uint32_t copy_offset = page_alloc(index);
  put_u32(slot.image.data(), kOwnOffsetField, copy_offset);
  slot.handle = index->handle;
  slot.is_dirty = false;
  if (!write_at(index, index->handle, copy_offset, kIndexPageSize, slot.image.data())) fail(index, IndexFailure::kIoError);

  std::uint8_t* root = index->header.data();
  std::memcpy(entry_area(root), promoted.bytes.data(), promoted.length);
  set_used(root, promoted.length);
  put_u32(root, kLeftmostField, copy_offset);
  index->path[0] = IndexPathLevel{0, 0};
  index->current_level = 0;
  index->is_header_dirty = true;
  put_u16(index->header.data(), kIndexHeightOffset,
          static_cast<std::uint16_t>(get_u16(index->header.data(), kIndexHeightOffset) + 1));
}

// With the leaf on the deepest level the path can hold, tells whether this
// insertion would split every page up to the root. Leaves the path as the
// search left it.
bool would_grow_past_limit(IndexFile* index, const EntryBytes& entry, const char* key) {
  int leaf_level = index->current_level;
  if (leaf_level < kIndexMaxLevels - 1) return false;
  std::size_t rising_length = entry.length;
  bool grows = true;
  for (int level = leaf_level; level >= 0; --level) {
    if (!page_load(index, level, index->path[level].page_offset)) return true;
    const std::uint8_t* page = state.current_page;
    std::size_t used = used_bytes(page);
    int position = index->path[level].position;
    std::size_t insertion = position < 0 ? 0 : static_cast<std::size_t>(position) + entry_length(page, position);
    if (used + rising_length <= kIndexEntryAreaSize) {
      grows = false;
      break;
    }
    std::size_t half = used / 2 + 4;
    std::size_t middle = 0;
    for (std::size_t at = 0; at < used && at < half; at += entry_length(page, at)) middle = at;
    if (middle != insertion) rising_length = entry_length(page, middle);
  }
  if (index_search(index, key, false) < 0) return true;
  return grows;
}

}  // namespace

int index_compare_keys(const char* a, const char* b) {
  auto fold = [](unsigned char character) -> unsigned char {
    return character >= 'A' && character <= 'Z' ? static_cast<unsigned char>(character - 'A' + 'a') : character;
  };
  const auto* left = reinterpret_cast<const unsigned char*>(a);
  const auto* right = reinterpret_cast<const unsigned char*>(b);
  while (true) {
    unsigned char left_folded = fold(*left);
    unsigned char right_folded = fold(*right);
    if (left_folded != right_folded) return left_folded < right_folded ? -1 : 1;
    if (left_folded == 0) return 0;
    ++left;
    ++right;
  }
}

std::array<std::uint8_t, kIndexHeaderSize> index_empty_header() {
  std::array<std::uint8_t, kIndexHeaderSize> header{};
  put_u32(header.data(), kOwnOffsetField, 0);
  put_u16(header.data(), kUsedField, 0);
  put_u32(header.data(), kLeftmostField, kNoPage);
  put_u32(header.data(), kIndexFreeHeadOffset, kNoPage);
  put_u16(header.data(), kIndexHeightOffset, 1);
  return header;
}

void index_set_clock(const IndexClock& clock) { state.clock = clock; }

void index_reset() { state = EngineState{}; }

int index_open(const char* path, IndexFile* index, bool equal_keys_allowed, bool for_update) {
  state.current_index = index;
  state.is_update = for_update;
  index->name = path;
  index->failure = IndexFailure::kNone;

  std::int64_t first_attempt = now_hundredths();
  while (true) {
    int handle = kInvalidHandle;
    int error = file_open(path, for_update ? kAccessReadWrite : kAccessRead, &handle);
    if (error == 0 && for_update) {
      LockResult locked = index_lock_acquire(handle, &index->lock);
      if (locked != LockResult::kLocked) {
        static_cast<void>(file_close(handle));  // another process has the index: give it back
        error = kErrAccessDenied;
      }
    }
    if (error == 0) {
      index->handle = handle;
      break;
    }
    bool may_go_away = error > kLastFinalOpenError;
    if (!may_go_away || now_hundredths() - first_attempt >= kIndexOpenRetryHundredths) {
      console_fatal("Error opening file " + std::string(path), kExitOpenError);
    }
    pause_hundredths(kIndexRetryPauseHundredths);
  }
  index->equal_keys_allowed = equal_keys_allowed;

  index->is_length_known = false;
  index->is_header_dirty = false;
  std::size_t count_read = 0;
  bool is_read = file_read_at(index->handle, 0, kIndexHeaderSize, index->header.data(), &count_read) == 0;
  if (!is_read) {
    fail(index, IndexFailure::kIoError);
  } else if (count_read == 0) {
    // A new, empty files.idx is taken as an index without keys; index_close
    // writes its header.
    index->header = index_empty_header();
    index->file_length = kIndexHeaderSize;
    index->is_length_known = true;
    index->is_header_dirty = true;
  } else if (count_read != kIndexHeaderSize || !page_is_sound(index->header.data(), 0)) {
    fail(index, IndexFailure::kDamaged);
  }

  if (!state.is_cache_ready) {
    for (CacheSlot& slot : state.slots) mark_slot_empty(&slot);
    state.is_cache_ready = true;
  }
  if (index->failure != IndexFailure::kNone) return 0;

  // Before the first key: down the leftmost children.
  index->current_level = 0;
  index->path[0] = IndexPathLevel{0, -1};
  if (!page_load(index, 0, 0)) return 0;
  while (leftmost_child(state.current_page) != kNoPage) {
    if (index->current_level + 1 >= kIndexMaxLevels) {
      fail(index, IndexFailure::kDamaged);
      return 0;
    }
    std::uint32_t child = leftmost_child(state.current_page);
    ++index->current_level;
    index->path[index->current_level].position = -1;
    if (!page_load(index, index->current_level, child)) return 0;
  }
  return 1;
}

int index_search(IndexFile* index, const char* key, bool stop_at_first_match) {
  if (index->failure != IndexFailure::kNone) return -1;
  state.current_index = index;
  int level = 0;
  std::uint32_t offset = 0;
  int found = 0;
  while (true) {
    index->current_level = level;
    if (!page_load(index, level, offset)) return -1;
    PageSearch result = search_page(state.current_page, key);
    index->path[level].position = static_cast<std::int16_t>(result.position);
    if (result.last_comparison == 0) {
      found = 1;
      if (stop_at_first_match) return 1;
    }
    std::uint32_t child = result.position < 0
                              ? leftmost_child(state.current_page)
                              : entry_right_child(state.current_page, static_cast<std::size_t>(result.position));
    if (child == kNoPage) return found;
    if (level + 1 >= kIndexMaxLevels) {
      fail(index, IndexFailure::kDamaged);
      return -1;
    }
    ++level;
    offset = child;
  }
}

int index_insert(IndexFile* index, const IndexEntry& entry) {
  if (index->failure != IndexFailure::kNone || !state.is_update || index->handle == kInvalidHandle) return -1;
  const char* key = entry.key.data();
  if (std::memchr(key, 0, entry.key.size()) == nullptr) return -1;
  int found = index_search(index, key, false);
  if (found < 0) return -1;
  if (found == 1 && !index->equal_keys_allowed) return 0;

  EntryBytes rising = encode_entry(kNoPage, entry.record_reference, key);
  if (would_grow_past_limit(index, rising, key)) return -1;

  bool did_split = false;
  int level = index->current_level;
  while (true) {
    int position = index->path[level].position;
    std::size_t insertion = position < 0 ? 0 : static_cast<std::size_t>(position) + entry_length(state.current_page, position);
    index->path[level].position = static_cast<std::int16_t>(insertion);
    mark_current_dirty(index, level);
    if (used_bytes(state.current_page) + rising.length <= kIndexEntryAreaSize) {
      insert_entry(state.current_page, insertion, rising);
      if (did_split) static_cast<void>(index_search(index, key, false));  // only to rebuild the path
      return index->failure == IndexFailure::kNone ? 1 : -1;
    }
    rising = page_split(index, level, rising, insertion);
    did_split = true;
    --level;
    if (level < 0) {
      grow_root(index, rising);
      static_cast<void>(index_search(index, key, false));  // only to rebuild the path
      return index->failure == IndexFailure::kNone ? 1 : -1;
    }
    index->current_level = level;
    if (!page_load(index, level, index->path[level].page_offset)) return -1;
  }
}

int index_close(IndexFile* index) {
  bool may_write = state.is_update && index->failure == IndexFailure::kNone;
  // A header that no insertion touched is the one on disk: writing it back
  // would change no byte.
  if (may_write && index->is_header_dirty &&
      !write_at(index, index->handle, 0, kIndexHeaderSize, index->header.data())) {
    fail(index, IndexFailure::kIoError);
    may_write = false;
  }
  for (CacheSlot& slot : state.slots) {
    if (slot.handle != index->handle || index->handle == kInvalidHandle) continue;
    if (slot.is_dirty && may_write &&
        !write_at(index, slot.handle, own_offset(slot.image.data()), kIndexPageSize, slot.image.data())) {
      fail(index, IndexFailure::kIoError);
      may_write = false;
    }
    mark_slot_empty(&slot);
  }
  if (index->handle != kInvalidHandle) static_cast<void>(file_close(index->handle));  // nothing left to save
  index->handle = kInvalidHandle;
  index_lock_release(&index->lock);
  if (state.current_index == index) state.current_index = nullptr;
  return 1;
}
