/*
 * Verifies an index image by walking its tree from the root, then its free list, then the page
 * slots that neither reached. The three steps share one set of seen pages, so they have to run in
 * that order: the free list is compared with the tree's pages, and the leftovers with both. What a
 * single page can prove about itself is checked by index_check_page, which the walk calls and
 * which also works alone. Damage is collected as text instead of stopping at the first find,
 * though a branch that cannot be followed is abandoned.
 */
#include "flim/index_check.h"

#include <cstring>
#include <optional>
#include <set>

#include "base/bytes.h"
#include "data/file_services.h"
#include "flim/index_engine.h"

namespace {

// The caller must make sure that four bytes exist at that position, because subspan does no
// checking of its own.
std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  ByteReader reader{bytes.subspan(at, 4)};
  return reader.u32();
}
std::uint16_t get_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  ByteReader reader{bytes.subspan(at, 2)};
  return reader.u16();
}

// Whether a page of that offset lies wholly inside the file, at one of the
// places pages are handed out: behind the header, a whole number of pages on.
bool is_page_offset(std::uint32_t offset, std::size_t file_size) {
  // The order of the tests matters with unsigned numbers: each subtraction is reached only after a
  // comparison has shown that it cannot wrap below zero.
  return offset >= kIndexHeaderSize && (offset - kIndexHeaderSize) % kIndexPageSize == 0 &&
         offset <= file_size && file_size - offset >= kIndexPageSize;
}

struct Checker {
  std::span<const std::uint8_t> file;
  IndexCheckResult result;
  std::set<std::uint32_t> seen_pages;
  // Set by the first leaf the walk reaches; later leaves are compared with it. It stays empty when
  // no leaf could be read.
  std::optional<int> leaf_level;

  void problem(std::uint32_t offset, const std::string& text) {
    result.problems.push_back("page " + std::to_string(offset) + ": " + text);
  }

  // lower/upper: the separators around this page (nullptr = unbounded).
  void walk(std::uint32_t offset, int level, const std::string* lower, const std::string* upper) {
    // Bounds the recursion, so a damaged chain of children cannot exhaust the stack.
    if (level >= kIndexMaxLevels) {
      problem(offset, "deeper than " + std::to_string(kIndexMaxLevels) + " levels");
      return;
    }
    // Offset 0 is the root, where the walk starts; it lies in front of the slots is_page_offset
    // accepts and so is exempt.
    if (offset != 0 && !is_page_offset(offset, file.size())) {
      problem(offset, "offset outside the file's pages");
      return;
    }
    // insert reports false for a page already visited, which catches both a loop and two parents
    // sharing a child before the page is read again.
    if (!seen_pages.insert(offset).second) {
      problem(offset, "reached more than once");
      return;
    }
    ++result.page_count;
    if (offset != 0) result.tree_pages.push_back(offset);
    IndexPageCheck page = index_check_page(file.subspan(offset, kIndexPageSize), offset, lower, upper);
    result.problems.insert(result.problems.end(), page.problems.begin(), page.problems.end());
    // The entry list may have stopped halfway, so neither its entries nor its children are used.
    // Problems that leave the page walkable, such as keys out of order, do not stop the descent.
    if (!page.is_walkable) return;
    std::vector<IndexCheckEntry>& page_entries = page.entries;
    const std::vector<std::uint32_t>& right_children = page.right_children;
    const bool is_leaf = page.is_leaf;
    const std::uint32_t leftmost = page.leftmost;

    if (is_leaf) {
      if (!leaf_level) {
        leaf_level = level;
      } else if (*leaf_level != level) {
        problem(offset,
                "leaf on level " + std::to_string(level) + ", others on " + std::to_string(*leaf_level));
      }
      for (IndexCheckEntry& entry : page_entries) result.entries.push_back(std::move(entry));
      return;
    }
    // The children lie between the keys. With keys D and M in an unbounded page, the leftmost
    // child gets (none, D), D's right child (D, M) and M's right child (M, none). An inner page
    // without entries hands its own bounds on to its only child.
    walk(leftmost, level + 1, lower, page_entries.empty() ? upper : &page_entries[0].key);
    for (std::size_t i = 0; i < page_entries.size(); ++i) {
      // Added between the subtrees on either side, which gives tree order. The entry is copied,
      // not moved as in a leaf, because its key still serves as a bound for the walks below.
      result.entries.push_back(page_entries[i]);
      const std::string* next = i + 1 < page_entries.size() ? &page_entries[i + 1].key : upper;
      walk(right_children[i], level + 1, &page_entries[i].key, next);
    }
  }

  void check_free_list(std::uint32_t head) {
    std::set<std::uint32_t> free_pages;
    for (std::uint32_t offset = head; offset != kNoPage;) {
      if (!is_page_offset(offset, file.size())) {
        problem(offset, "free-list link outside the file's pages");
        return;
      }
      // The free pages gather in a set of their own until the list ends, so a hit in seen_pages
      // here can only mean a tree page.
      if (seen_pages.count(offset) != 0) {
        problem(offset, "on the free list and in the tree");
        return;
      }
      if (!free_pages.insert(offset).second) {
        problem(offset, "free list runs in a circle");
        return;
      }
      // A missing mark is reported but does not end the loop, since the link to the next page can
      // still be read and tested.
      if (get_u32(file, offset + kIndexPageLeftmostOffset) != kFreePageMark)
        problem(offset, "on the free list but not marked free");
      ++result.free_page_count;
      result.free_pages.push_back(offset);
      // A free page keeps the link to the next free page in the field where a tree page holds its
      // own offset; kNoPage ends the list.
      offset = get_u32(file, offset + kIndexPageOwnOffset);
    }
    seen_pages.insert(free_pages.begin(), free_pages.end());
  }

  void check_orphans() {
    // index_check_bytes has already turned away files shorter than the header, so the subtraction
    // cannot wrap. With a partial page at the end the slots are not scanned at all.
    if ((file.size() - kIndexHeaderSize) % kIndexPageSize != 0) {
      result.problems.push_back("file length " + std::to_string(file.size()) +
                                " ends inside a page (not the header plus whole pages)");
      return;
    }
    for (std::size_t offset = kIndexHeaderSize; offset < file.size(); offset += kIndexPageSize) {
      if (seen_pages.count(static_cast<std::uint32_t>(offset)) == 0) {
        result.unused_pages.push_back(static_cast<std::uint32_t>(offset));
      }
    }
    if (!result.unused_pages.empty()) {
      result.notes.push_back(std::to_string(result.unused_pages.size()) +
                             " page(s) neither in the tree nor on the free list, first at " +
                             std::to_string(result.unused_pages.front()) + " (flim --rebuild frees them)");
    }
  }
};

}  // namespace

// Works in two stages: first it cuts the used bytes into entries, then it compares the keys and
// children. A return during the first stage leaves is_walkable false, and entries may then hold
// only the part read so far.
IndexPageCheck index_check_page(std::span<const std::uint8_t> page, std::uint32_t offset,
                                const std::string* lower, const std::string* upper) {
  IndexPageCheck check;
  auto problem = [&](const std::string& text) {
    check.problems.push_back("page " + std::to_string(offset) + ": " + text);
  };
  std::uint32_t own_offset = get_u32(page, kIndexPageOwnOffset);
  // A wrong own offset is only noted, because the entries can be read without it.
  if (own_offset != offset) problem("own offset field holds " + std::to_string(own_offset));
  check.leftmost = get_u32(page, kIndexPageLeftmostOffset);
  if (check.leftmost == kFreePageMark) {
    problem("in the tree but marked free");
    return check;
  }
  std::size_t used = get_u16(page, kIndexPageUsedOffset);
  // Has to come before the subspan below, which would otherwise reach past the entry area.
  if (used > kIndexEntryAreaSize) {
    problem("used " + std::to_string(used) + " past the entry area");
    return check;
  }
  std::span<const std::uint8_t> area = page.subspan(kIndexEntryAreaOffset, used);
  check.is_leaf = check.leftmost == kNoPage;
  std::size_t position = 0;
  while (position < used) {
    // Guarantees the fixed part of the entry before any of its fields is read.
    if (used - position < kIndexEntryFixedSize) {
      problem("entry at " + std::to_string(position) + " runs past the used bytes");
      return check;
    }
    const auto* key_start = reinterpret_cast<const char*>(area.data() + position + kIndexEntryKeyOffset);
    std::size_t room = used - position - kIndexEntryKeyOffset;
    // strnlen returns room itself when it finds no NUL, so equality means that the key runs out of
    // the used bytes.
    std::size_t key_length = strnlen(key_start, room);
    if (key_length == room) {
      problem("key at " + std::to_string(position) + " has no NUL within the used bytes");
      return check;
    }
    if (key_length > kIndexMaxKeyLength) problem("key at " + std::to_string(position) + " too long");
    check.entries.push_back(
        {std::string(key_start, key_length), get_u32(area, position + kIndexEntryReferenceOffset)});
    check.right_children.push_back(get_u32(area, position + kIndexEntryRightChildOffset));
    // Entries vary in length with their keys, so the next one is found only by stepping over this
    // one.
    position += kIndexEntryFixedSize + key_length;
  }
  // From here on only order and child links are judged; a fault there still leaves entries that
  // the caller can follow.
  check.is_walkable = true;
  // Equal keys side by side are sound: the format allows them, whether or not
  // the program that inserts refuses a second one.
  for (std::size_t i = 0; i < check.entries.size(); ++i) {
    const std::string& key = check.entries[i].key;
    if (i > 0 && index_compare_keys(check.entries[i - 1].key.c_str(), key.c_str()) > 0)
      problem("keys out of order at \"" + key + "\"");
    if (lower != nullptr && index_compare_keys(lower->c_str(), key.c_str()) > 0)
      problem("\"" + key + "\" below its parent's separator");
    if (upper != nullptr && index_compare_keys(key.c_str(), upper->c_str()) > 0)
      problem("\"" + key + "\" above its parent's separator");
    if (check.is_leaf && check.right_children[i] != kNoPage)
      problem("leaf entry \"" + key + "\" has a child");
    if (!check.is_leaf && check.right_children[i] == kNoPage)
      problem("inner entry \"" + key + "\" has no child");
  }
  return check;
}

IndexCheckResult index_check_bytes(std::span<const std::uint8_t> file) {
  Checker checker{file, {}, {}, {}};
  if (file.size() < kIndexHeaderSize) {
    checker.result.problems.push_back("file of " + std::to_string(file.size()) +
                                      " bytes is shorter than the header");
    return checker.result;
  }
  checker.walk(0, 0, nullptr, nullptr);
  // Levels count from 0, so a root that is itself a leaf gives height 1, and leaves on level 2
  // give height 3. Without any leaf the height is 0 and the header's field is not compared.
  checker.result.height = checker.leaf_level ? *checker.leaf_level + 1 : 0;
  int height_field = get_u16(file, kIndexHeightOffset);
  if (checker.leaf_level && height_field != checker.result.height) {
    checker.result.problems.push_back("height field " + std::to_string(height_field) +
                                      " but the leaves are on level " + std::to_string(*checker.leaf_level));
  }
  checker.check_free_list(get_u32(file, kIndexFreeHeadOffset));
  checker.check_orphans();
  return checker.result;
}

IndexCheckResult index_check_file(const char* dos_name) {
  ScopedFile file;  // read only: its close loses nothing
  std::vector<std::uint8_t> bytes;
  std::uint32_t length = 0;
  std::uint32_t position = 0;
  std::size_t count_read = 0;
  // The && chain stops at the first failure. Seeking to the end yields the length, and the second
  // seek returns to the start for reading.
  bool is_read = file_open(dos_name, kAccessRead, &file.handle) == 0 &&
                 file_seek(file.handle, kSeekEnd, 0, &length) == 0 &&
                 file_seek(file.handle, kSeekStart, 0, &position) == 0;
  if (is_read) {
    bytes.resize(length);
    // A short read counts as a failure too; otherwise the zero bytes left from resize would be
    // checked as if they came from the file.
    is_read =
        file_read(file.handle, bytes.size(), bytes.data(), &count_read) == 0 && count_read == bytes.size();
  }
  static_cast<void>(file.close());  // read only
  if (!is_read) {
    IndexCheckResult result;
    result.problems.push_back(std::string("cannot read ") + dos_name);
    return result;
  }
  return index_check_bytes(bytes);
}
