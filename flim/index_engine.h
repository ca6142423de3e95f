// The B-tree engine of files.idx: fixed 1,024-byte pages behind an 8-slot
// cache, variable-length keys stored in every page (leaf or not), splits on
// insertion and growth at the root. flim opens, inserts one key and closes for
// every imported file, so the BBS can take the file between two of them.
//
// File layout, little-endian:
//   offset 0     index header, kIndexHeaderSize bytes: the root IndexPage (own
//                offset 0), the free-list head (u32 at 1,024; kNoPage = empty)
//                and the tree height (u16 at 1,028; 1 while the root is alone)
//   1,030 on     further IndexPages at the offsets page_alloc handed out
// IndexPage, kIndexPageSize bytes:
//   0   u32  own offset (next free page for a page on the free list)
//   4   u16  bytes used by the entries, 0 to kIndexEntryAreaSize
//   6   u32  leftmost child; kNoPage in a leaf; kFreePageMark on the free list
//   10  ...  entries packed in ascending key order
// IndexEntry, 9 bytes + key length:
//   0   u32  right child (keys between this entry and the next); kNoPage in a leaf
//   4   u32  record reference (in files.idx the FileRecord offset in files.bbs)
//   8   key, NUL-terminated, at most kIndexMaxKeyLength characters
// An entry is addressed by its position: its byte offset in the entry area;
// -1 means before the first entry, at the leftmost child.
// Key order: bytes compared unsigned after folding A-Z to a-z; a prefix sorts
// first. So "_" (5Fh) sorts before every letter.
//
// States of an IndexFile:
//   closed   handle kInvalidHandle; index_open moves it to open
//   open     header image in memory; path valid after index_search; pages of
//            this file may sit in cache slots, clean or dirty; index_close
//            writes header and dirty slots, empties its slots and closes
//   failed   a damaged page or a failed read/write was met: nothing more is
//            written, index_insert refuses, index_close only closes
// Cache slots: empty (own offset kNoPage), clean, or dirty (written when the
// slot is taken in rotation or at index_close). The root never sits in a slot.
//
// What a bad file leads to (checked before anything is written through it):
//   - an empty files.idx is set up as an index without keys;
//   - a file shorter than the header, a root whose own offset is not 0, a page
//     read short, a page whose own-offset field differs from where it was
//     read, a used count past the entry area, entries that overrun it or keys
//     over kIndexMaxKeyLength, a path deeper than kIndexMaxLevels: the index
//     becomes failed (IndexFailure::kDamaged) and nothing is written;
//   - a free-list head that does not lead to a page marked free is dropped
//     (the list is emptied and new pages are appended), so no live page is
//     ever handed out twice;
//   - a failed read of the header gives kIoError, a failed write kIoError and
//     no further writes; a short read of a page is damage.
// The bytes of a page beyond its used count are kept zero, so no stale key of
// another page is ever written to disk; readers rely on the used count only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "data/file_services.h"
#include "flim/index_lock.h"

constexpr std::size_t kIndexPageSize = 1024;
constexpr std::size_t kIndexHeaderSize = 1030;
constexpr std::size_t kIndexEntryAreaOffset = 10;
constexpr std::size_t kIndexEntryAreaSize = 1014;
constexpr std::size_t kIndexFreeHeadOffset = 1024;
constexpr std::size_t kIndexHeightOffset = 1028;
constexpr std::size_t kIndexEntryFixedSize = 9;  // two u32 and the key's NUL
constexpr std::size_t kIndexEntryBufferSize = 108;
constexpr std::size_t kIndexMaxKeyLength = kIndexEntryBufferSize - kIndexEntryFixedSize;
constexpr std::uint32_t kNoPage = 0xFFFFFFFF;
constexpr std::uint32_t kFreePageMark = 0xFFFFFFFE;
constexpr int kIndexMaxLevels = 8;
constexpr int kIndexCacheSlots = 8;
// Sixty seconds of open retries, counted in hundredths on a monotonic clock (a
// change of the time of day neither shortens nor stretches them), with a pause
// between attempts so that waiting costs no processor time.
constexpr std::int64_t kIndexOpenRetryHundredths = 6000;
constexpr int kIndexRetryPauseHundredths = 10;

struct IndexEntry {
  std::uint32_t right_child = kNoPage;
  std::uint32_t record_reference = 0;
  std::array<char, kIndexMaxKeyLength + 1> key{};  // NUL-terminated
};

struct IndexPathLevel {
  std::uint32_t page_offset = 0;
  std::int16_t position = -1;
};

enum class IndexFailure { kNone, kDamaged, kIoError };

struct IndexFile {
  int handle = kInvalidHandle;
  int current_level = 0;
  bool equal_keys_allowed = false;
  std::array<IndexPathLevel, kIndexMaxLevels> path{};
  std::array<std::uint8_t, kIndexHeaderSize> header{};
  // Linux additions: the name for messages, the sharing lock, the file length
  // that page_alloc appends at, and whether the file turned out unsound.
  std::string name;
  IndexLock lock;
  std::uint32_t file_length = 0;
  bool is_length_known = false;
  bool is_header_dirty = false;  // root, free-list head or height changed since index_open
  IndexFailure failure = IndexFailure::kNone;
};

// The clock and pause of the open retries; tests replace them so that the
// sixty seconds take no time. now gives hundredths of a second.
struct IndexClock {
  std::int64_t (*now_hundredths)() = nullptr;
  void (*pause_hundredths)(int hundredths) = nullptr;
};
void index_set_clock(const IndexClock& clock);  // null members restore the real ones

// Opens the index. For update the file is opened read-write and write-locked
// (index_lock.h); otherwise read-only without a lock. A missing file (or path,
// or too many files open: error 4 or less) ends the program at once; a lock or
// open refusal is retried for 60 seconds. Either way the end is console_fatal
// "Error opening file %s", status 251. Returns 1 when the index is sound, 0
// when it opened but is damaged (index->failure says so; call index_close).
int index_open(const char* path, IndexFile* index, bool equal_keys_allowed, bool for_update);

// Looks the key up from the root down. Returns 1 when an equal key was met on
// the way (stopping there when stop_at_first_match), 0 when not, -1 when a
// damaged page was met. Afterwards the path designates the key's place: the
// current level is the leaf's and its position the entry after which it goes.
int index_search(IndexFile* index, const char* key, bool stop_at_first_match);

// Inserts the entry (key and record reference; the right child is ignored).
// 1 inserted; 0 an equal key is present and equal keys are not allowed (the
// index is unchanged); -1 refused: the index is failed, not open for update,
// the key is too long, or the root would grow past kIndexMaxLevels levels.
int index_insert(IndexFile* index, const IndexEntry& entry);

// Writes the header (for update, when changed) and the index's dirty slots, empties its slots,
// drops the lock and closes the file. Writes nothing for a failed index.
// Returns 1; the failure field tells whether a write failed.
int index_close(IndexFile* index);

// Orders two keys: negative, 0 or positive.
int index_compare_keys(const char* a, const char* b);

// The 1,030 bytes of an index without keys.
std::array<std::uint8_t, kIndexHeaderSize> index_empty_header();

// Forgets the page cache and the clock seam (tests call it in SetUp).
void index_reset();
