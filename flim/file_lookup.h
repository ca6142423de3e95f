// Finds a listed file in its area's file directory, giving what a directory
// search with attributes 27h (read-only, hidden, system, archive; no
// directories) gives: the first match in name order, its size and its FAT
// date and time.
//
// The name is always taken literally: "*" and "?" in a listed name are
// characters of the name, never wildcards, so a list line named "*" cannot
// stand for an arbitrary file of the CD. Letters match without regard to
// case, and a name ending in "." (DOS for "no extension") also matches the
// name without its trailing dots.
//
// A CD's file directory holds as many files as its list, so the directory is
// read once (its names grouped by their case-folded spelling, with the type
// of each entry) and each name costs at most one look at the entry itself
// (fstatat in the open directory, for its size and time): a name the listing
// does not hold, and an entry it tells is a directory, cost none. The listing is read again when
// the directory has changed since (its modification time), and a name that is
// not in the listing is looked for in a fresh listing before it counts as
// absent, unless the listing was read two seconds or more after the
// directory's last change (then a later change shows in the time), so a file
// created a moment ago is never missed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct ListedFile {
  std::uint32_t size = 0;  // saturated at 0xFFFFFFFF
  std::uint16_t date = 0;  // FAT format
  std::uint16_t time = 0;  // FAT format
};

// The DOS pattern is the file directory followed directly by the name.
// true and the facts when an entry was found.
bool find_listed_file(const std::string& dos_pattern, ListedFile* found);

// The same for many names of one directory (dos_directory followed directly
// by each name is the pattern): found and is_found get one answer a name.
// The looks at the entries that the listing holds are made together, spread
// over a few threads when there are many of them.
void find_listed_files(const std::string& dos_directory, std::span<const std::string_view> names,
                       std::span<ListedFile> found, std::span<bool> is_found);

// A hint, changing nothing: asks the processor to fetch what looking these
// names up in the directory listed last will read, so that the look-ups that
// follow do not wait for memory one after the other.
void prefetch_listed_names(std::span<const std::string_view> names);

// Forgets the cached listing (and closes its directory).
void file_lookup_reset();
