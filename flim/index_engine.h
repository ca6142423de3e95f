// The B-tree engine of files.idx: fixed 1,024-byte pages, variable-length keys
// stored in every page (leaf or not), splits on insertion and growth at the
// root. A run reads the pages it needs into memory while it holds the
// file's lock (the header at once, every other page when a search first
// reaches it, so that taking the lock costs the same on any size of index),
// changes them there, and writes each batch of changes in an order that leaves
// a sound index on disk after every single write (so a kill, a full disk or a
// failed write at any moment leaves the index as before the batch, or with
// part of the batch's keys, never damaged).
//
// File layout, little-endian:
//   offset 0     index header, kIndexHeaderSize bytes: the root IndexPage (own
//                offset 0), the free-list head (u32 at 1,024; kNoPage = empty)
//                and the tree height (u16 at 1,028; 1 while the root is alone)
//   1,030 on     further IndexPages, each at 1,030 + n * 1,024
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
// A page that cannot take one more entry splits at the last entry that begins
// before half its used bytes plus 4: that entry goes up to the parent, the
// entries before it stay, those after it move to a new page on its right.
// Key order: bytes compared unsigned after folding A-Z to a-z; a prefix sorts
// first. So "_" (5Fh) sorts before every letter.
//
// A page that the tree on disk reaches is never rewritten: a page that gains
// an entry or splits is first copied to a new page (its parent then links
// the copy), so that what the batch writes in place is four-byte links and
// the header. Writes into the file's shared mapping (file_write_regions) are
// then safe from a kill at any instruction: a new page half written is not
// yet reached, a four-byte link is one store, and the header goes by pwrite.
//
// Write order of index_commit (each step leaves a sound index behind it):
//   1. when pages were taken from the free list: the header as on disk, with
//      the free-list head moved past them (they are then unused, not free)
//   2. new pages, written where nothing on disk points: appended at the end,
//      or in pages taken in step 1
//   3. the links in pages on disk to the new pages, four bytes each (the
//      page replaced stays whole and reachable until its link moves)
//   4. the header: the root, the height
//   5. the pages that the batch replaced, now unreachable, marked free and
//      chained (their first ten bytes)
//   6. the header with the free-list head on them
// Steps 1 and 2 are index_write_new_pages (the only steps that need new disk
// space: on failure the appended pages are cut off again and the file is as
// before), steps 3 to 6 index_link_new_pages, so that a caller can put its own
// linking writes between the two.
//
// States of an IndexFile:
//   closed   handle kInvalidHandle
//   loaded   the header read and checked; the caller holds the file's lock;
//            searches read and check (index_check_page) each page they first
//            reach, and insertions work on the pages in memory (new pages,
//            pages changed in place, pages replaced) until index_commit
//            writes them (pages changed in place through the file's shared
//            mapping, file_write_regions)
//   failed   damage or a failed read or write was met: nothing more is
//            written, index_insert refuses
// index_open or index_attach load; index_refresh (after the caller has taken
// the lock again) compares the header, the length and the times of the file
// with what this run left and loads the file anew when anything moved.
//
// What a bad file leads to (found before anything is written): an empty
// files.idx is set up as an index without keys (the caller decides whether an
// empty index may stand where it is); a header that breaks a rule (a short
// file, one that ends inside a page, a root that breaks a page rule or links
// outside the file, a height of no tree, a free-list head that is no free
// page) fails the index when it is loaded; a page that breaks a rule (its own
// offset, its used bytes and entries, keys out of order or outside its
// parent's separators, a leaf off the last level, a link outside the file, a
// page reached on two levels or by two links of different separators) fails
// it when a search reaches it, and so does a free-list page when it is taken
// (IndexFailure::kDamaged). Damage the batch never reaches is left for
// flim --check to tell. Equal keys side by side are sound. Pages that are
// neither in the tree nor on the free list (left by a run that was killed)
// stay unused (flim --rebuild frees them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "data/file_services.h"

// The layout above, by name. Every reader and writer of the file's bytes (the
// engine, the checker, the tools and the tests) takes its offsets from here.
constexpr std::size_t kIndexPageSize = 1024;
// The index header: the root page, then the free-list head and the height.
constexpr std::size_t kIndexFreeHeadOffset = kIndexPageSize;    // u32
constexpr std::size_t kIndexHeightOffset = kIndexPageSize + 4;  // u16
constexpr std::size_t kIndexHeaderSize = kIndexHeightOffset + 2;
// An IndexPage's fields.
constexpr std::size_t kIndexPageOwnOffset = 0;       // u32
constexpr std::size_t kIndexPageUsedOffset = 4;      // u16
constexpr std::size_t kIndexPageLeftmostOffset = 6;  // u32
constexpr std::size_t kIndexEntryAreaOffset = 10;
constexpr std::size_t kIndexEntryAreaSize = kIndexPageSize - kIndexEntryAreaOffset;
// An IndexEntry's fields, from the entry's position in the entry area.
constexpr std::size_t kIndexEntryRightChildOffset = 0;  // u32
constexpr std::size_t kIndexEntryReferenceOffset = 4;   // u32
constexpr std::size_t kIndexEntryKeyOffset = 8;
constexpr std::size_t kIndexEntryFixedSize = kIndexEntryKeyOffset + 1;  // two u32 and the key's NUL
constexpr std::size_t kIndexEntryBufferSize = 108;
constexpr std::size_t kIndexMaxKeyLength = kIndexEntryBufferSize - kIndexEntryFixedSize;
static_assert(kIndexHeaderSize == 1030 && kIndexEntryAreaSize == 1014);

// Where the page of that number lies (0 is the first page behind the header),
// and the number of the page at that offset.
constexpr std::uint32_t index_page_offset(std::size_t number) {
  return static_cast<std::uint32_t>(kIndexHeaderSize + number * kIndexPageSize);
}
constexpr std::size_t index_page_number(std::uint32_t offset) {
  return (offset - kIndexHeaderSize) / kIndexPageSize;
}

constexpr std::uint32_t kNoPage = 0xFFFFFFFF;
constexpr std::uint32_t kFreePageMark = 0xFFFFFFFE;
constexpr int kIndexMaxLevels = 8;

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

enum class IndexPageState {
  kClean,  // as on disk
  kDirty,  // on disk, a link changed in memory: the commit writes the link in place
  kFresh,  // new in this batch: nothing on disk points at its offset yet
};

// Where each entry of a page begins, so that a search can halve the entries
// instead of reading them one after the other; built when first needed and
// kept up to date by simple insertions, forgotten by splits.
constexpr std::size_t kIndexMaxEntries = kIndexEntryAreaSize / kIndexEntryFixedSize;
struct EntryPositions {
  std::array<std::uint16_t, kIndexMaxEntries> starts{};
  std::uint16_t count = 0;
  bool is_known = false;
};

struct IndexPage {
  std::array<std::uint8_t, kIndexPageSize> bytes{};
  bool is_in_tree = false;
  int levels_above_leaves = 0;  // 0 for a leaf: unchanged when the root grows
  IndexPageState state = IndexPageState::kClean;
  EntryPositions positions;
};

// A link in a page on disk set to a new child page in this batch: the
// commit writes its four bytes in place.
struct IndexRelink {
  std::uint32_t page_offset = 0;
  std::uint16_t field = 0;  // the link's offset in the page
  std::uint32_t child = 0;
};
// A page on the free list and the link it holds.
struct IndexFreePage {
  std::uint32_t page = 0;
  std::uint32_t next = 0;
};

struct IndexFile {
  int handle = kInvalidHandle;
  bool owns_handle = false;  // index_open opened it; index_attach's caller owns it
  std::string name;          // for messages
  bool equal_keys_allowed = false;
  bool for_update = false;
  int current_level = 0;
  std::array<IndexPathLevel, kIndexMaxLevels> path{};
  std::array<std::uint8_t, kIndexHeaderSize> header{};       // the root as changed
  std::array<std::uint8_t, kIndexHeaderSize> disk_header{};  // the header as on disk
  bool is_header_dirty = false;
  EntryPositions root_positions;
  // The pages of the tree read so far (all but the root): page_slots gives,
  // by page number ((offset - 1,030) / 1,024), nullptr for a page not in
  // memory, else its IndexPage in page_pool (which never moves a page).
  std::vector<IndexPage*> page_slots;
  std::deque<IndexPage> page_pool;
  std::vector<IndexPage*> spare_pages;          // in page_pool, of pages that left the tree
  std::vector<std::uint32_t> free_pages_taken;  // taken from the free list's head in this batch
  std::vector<std::uint32_t> replaced_pages;    // replaced in this batch, freed by the commit
  std::vector<std::uint32_t> fresh_pages;       // made in this batch (the commit need not look at all pages)
  std::vector<std::uint32_t> dirty_pages;       // with links changed in place in this batch
  std::vector<IndexRelink> relinks;             // those links
  // The head of the free list as this run wrote it (the pages it freed),
  // so that taking them needs no read; empty when not known.
  std::deque<IndexFreePage> known_free;
  std::uint32_t disk_length = 0;  // the file's length as this run left it
  // The file as the current batch found it, for index_take_back_new_pages.
  std::uint32_t length_before_batch = 0;
  std::array<std::uint8_t, kIndexHeaderSize> header_before_batch{};
  std::vector<std::uint32_t> taken_free_pages;  // taken off the free list on disk by this batch, head first
  std::uint32_t end_length = 0;                 // with the pages appended in this batch
  FileFacts disk_facts;                         // size and times after this run's last write
  IndexFailure failure = IndexFailure::kNone;
};

// Opens the file by name and loads it. For update the file is opened
// read-write and its write lock taken (shared_file.h; a lock held elsewhere is
// waited for, for up to 60 seconds); otherwise read-only with a shared lock.
// A file that cannot be opened, or whose lock stays held, ends the program:
// console_fatal "Error opening file %s", status 251. Returns 1 when the index
// is sound, 0 when it is damaged or cannot be read (index->failure says which;
// call index_close).
int index_open(const char* path, IndexFile* index, bool equal_keys_allowed, bool for_update);

// Loads the index from a handle that the caller opened and locked, and keeps
// owning. 1 sound, 0 damaged or unreadable.
int index_attach(IndexFile* index, int handle, const std::string& name, bool equal_keys_allowed,
                 bool for_update);

// After the caller took the lock again: when the header, the length or the
// times of the file differ from what this run left, forgets every page and
// loads the file anew. 1 sound, 0 damaged or unreadable.
int index_refresh(IndexFile* index);

// Looks the key up from the root down. Returns 1 when an equal key was met on
// the way (stopping there when stop_at_first_match), 0 when not, -1 for a
// failed index. Afterwards the path designates the key's place: the current
// level is the leaf's and its position the entry after which it goes.
int index_search(IndexFile* index, const char* key, bool stop_at_first_match);

// The record reference of the first entry equal to the key met from the root
// down: 1 and the reference, 0 when the index holds no equal key, -1 for a
// failed index.
int index_find(IndexFile* index, const char* key, std::uint32_t* record_reference);

// Inserts the entry (key and record reference; the right child is ignored)
// into the pages in memory. 1 inserted; 0 an equal key is present and equal
// keys are not allowed (nothing changed); -1 refused: the index is failed or
// not loaded for update, the key is too long, or the root would grow past
// kIndexMaxLevels levels.
int index_insert(IndexFile* index, const IndexEntry& entry);

// For an index loaded from an empty file: writes the header of an index
// without keys (the commit does it too, first of all). false on a failed
// write.
bool index_set_up_new(IndexFile* index);

// Steps 1 and 2 of the commit. false on a failed write (index->failure is
// kIoError; appended pages are cut off again).
bool index_write_new_pages(IndexFile* index);
// After index_write_new_pages succeeded and a write of the caller's between
// the two steps failed: cuts the appended pages off and puts back the header
// as the batch found it (the pages taken from the free list return to it), so
// that the file is as before the batch. The index is failed afterwards.
void index_take_back_new_pages(IndexFile* index);
// Steps 3 to 6. false on a failed write (the index on disk is sound, holding
// part of the batch).
bool index_link_new_pages(IndexFile* index);
// Both, in order.
bool index_commit(IndexFile* index);

// For update: commits what is left. Then drops the lock and closes the file
// when index_open opened it, and forgets the pages. Writes nothing for a
// failed index. Returns 1; the failure field tells whether a write failed.
int index_close(IndexFile* index);

// Forgets the pages and every change not committed, writing nothing; closes
// the file when index_open opened it.
void index_discard(IndexFile* index);

// Orders two keys: negative, 0 or positive.
int index_compare_keys(const char* a, const char* b);

// The 1,030 bytes of an index without keys.
std::array<std::uint8_t, kIndexHeaderSize> index_empty_header();

// Forgets module state (tests call it in SetUp). The engine keeps none of its
// own; the lock clock is reset.
void index_reset();
