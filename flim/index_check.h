// Checks a files.idx image against every rule of the page format and of the
// B-tree: header, pages where they claim to be, used counts and entries inside
// their pages, keys in order within each page and between the separators of
// their parents, leaves all on the same level and that level matching the
// height field, every page reached once, the free list made of marked pages,
// and a length of the header plus whole pages. Pages that are neither in the
// tree nor on the free list are no damage (a run killed between writing a
// page and linking it leaves such a page; flim --rebuild frees it): they are
// listed as notes. Equal keys side by side are sound: the format allows them,
// whether or not the program that inserts into an index refuses them. Used by the engine to load an index, by
// flim --check, by the idxcheck tool and by the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct IndexCheckEntry {
  std::string key;
  std::uint32_t record_reference = 0;
};

struct IndexCheckResult {
  std::vector<std::string> problems;        // empty when the index is sound
  std::vector<std::string> notes;           // sound, but worth saying
  std::vector<IndexCheckEntry> entries;     // every entry, in tree order
  std::vector<std::uint32_t> tree_pages;    // the pages below the root, in walk order
  std::vector<std::uint32_t> free_pages;    // the free list, head first
  std::vector<std::uint32_t> unused_pages;  // in neither tree nor free list
  int height = 0;                           // levels found on the way to the leaves
  std::size_t page_count = 0;               // pages of the tree, root included
  std::size_t free_page_count = 0;
};

IndexCheckResult index_check_bytes(std::span<const std::uint8_t> file);

// Reads the whole file through the file services first; a file that cannot
// be read gives one problem.
IndexCheckResult index_check_file(const char* dos_name);

// The rules that one page keeps on its own, given where it was reached: its
// own offset, no free mark, used bytes within the entry area, every entry and
// its key's NUL within the used bytes, keys in order and within the parent's
// separators (lower, upper; nullptr = unbounded), children only in an inner
// page. The engine checks each page so as it first reads it.
struct IndexPageCheck {
  std::vector<std::string> problems;  // empty when the page is sound
  bool is_walkable = false;           // the entries could be read (problems may remain)
  bool is_leaf = false;
  std::uint32_t leftmost = 0;
  std::vector<IndexCheckEntry> entries;
  std::vector<std::uint32_t> right_children;
};
IndexPageCheck index_check_page(std::span<const std::uint8_t> page, std::uint32_t offset,
                                const std::string* lower, const std::string* upper);
