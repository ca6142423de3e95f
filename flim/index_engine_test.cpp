/*
 * Checks the B-tree index engine by its results on real files: the tests build files.idx byte for
 * byte or key by key, run insertions, commits and refreshes on it, and compare the bytes left on
 * disk or let the separate checker judge them. Expected page offsets follow from the copy-on-write
 * rule, so they depend on which insertions share a batch. Failures are provoked through a write
 * hook and hand-damaged files. The lock tests at the end fork a second process that holds the
 * file's lock, and replace the clock, so that sixty seconds of waiting take no real time.
 */
#include "flim/index_engine.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "flim/console.h"
#include "flim/index_check.h"
#include "flim/program_exit.h"
#include "flim/shared_file.h"
#include "tests/support/flim_test_support.h"

namespace {

// The same value as kNoPage. It stands for "no child" in a leaf, for an empty free list in the
// header, and for the end of the chain in a free page's first field.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

class IndexEngine : public FlimDirectoryTest {
 protected:
  // The root alone, without entries or children: 1,030 bytes, an empty free list and height 1.
  // This file begins with a valid header, unlike the zero-length file that the engine has to set
  // up first.
  void write_empty_index() {
    write_bytes("files.idx", make_index_header(make_index_page(0, kNone, {}), kNone, 1));
  }

  // Opens, inserts one key, closes: what flim does for every file.
  int insert_one(const std::string& key, std::uint32_t reference, bool equal_keys_allowed = false) {
    // Each call is a batch of its own, because the commit happens in index_close. A leaf below the
    // root that gains an entry therefore moves to another page on every call, while many
    // insertions into one open index move it once.
    IndexFile index;
    EXPECT_EQ(index_open("files.idx", &index, equal_keys_allowed, true), 1);
    int result = index_insert(&index, make_entry(key, reference));
    index_close(&index);
    return result;
  }

  // Eight fixed characters and four digits make 12, and the thirteenth byte holds the NUL. The
  // zero padding makes key order equal to number order up to 9999. In a page such a key takes 9 +
  // 12 = 21 bytes, so 48 of them (1,008 bytes) fit into the 1,014 of the entry area and the 49th
  // forces a split.
  static std::string twelve_character_key(int number) {
    char key[13];
    std::snprintf(key, sizeof key, "FILE%04d.ZIP", number);
    return key;
  }

  // The index that 49 keys of 12 characters make (the root and two leaves,
  // the right one at 1030 holding 24 keys) with a free page at its
  // end, 3078, as the head of the free list. Returns the file's bytes.
  Bytes write_grown_index_with_free_page() {
    write_empty_index();
    for (int number = 1; number <= 49; ++number)
      EXPECT_EQ(insert_one(twelve_character_key(number), number), 1);
    Bytes file = read_bytes("files.idx");
    Bytes free_page(kIndexPageSize, 0);
    // On a free page the own-offset field holds the next free page, so kNone makes this page the
    // only one on the list. The mark in the leftmost-child field is what tells it from a tree
    // page.
    put_u32_at(&free_page, kIndexPageOwnOffset, kNone);
    put_u32_at(&free_page, kIndexPageLeftmostOffset, kFreePageMark);
    file.insert(file.end(), free_page.begin(), free_page.end());
    // The grown file ends at 1030 + 2 * 1024 = 3078, which is where the page just added begins.
    // The file is 4,102 bytes long now.
    put_u32_at(&file, kIndexFreeHeadOffset, 3078);
    write_bytes("files.idx", file);
    return file;
  }

  // The right child keeps its default, since index_insert ignores it. The copy takes the NUL along
  // and is not bounded, so a key may have at most kIndexMaxKeyLength (99) characters; the array
  // holds 100 bytes.
  static IndexEntry make_entry(const std::string& key, std::uint32_t reference) {
    IndexEntry entry;
    entry.record_reference = reference;
    std::memcpy(entry.key.data(), key.c_str(), key.size() + 1);
    return entry;
  }
};

// The keys and references of each page the tree reaches, by offset.
std::map<std::uint32_t, std::vector<std::pair<std::string, std::uint32_t>>> reached_pages(const Bytes& file) {
  // Child links are left out of the result on purpose of the comparison made with it: a commit may
  // change them in place, while keys and references must stay. A page without entries gets no
  // element in the map.
  std::map<std::uint32_t, std::vector<std::pair<std::string, std::uint32_t>>> pages;
  IndexCheckResult check = index_check_bytes(file);
  std::vector<std::uint32_t> offsets = check.tree_pages;
  // The root is read like the other pages; it lies at offset 0, inside the index header.
  offsets.push_back(0);
  for (std::uint32_t offset : offsets) {
    IndexPageCheck page = index_check_page(
        std::span<const std::uint8_t>(file).subspan(offset, kIndexPageSize), offset, nullptr, nullptr);
    for (const IndexCheckEntry& entry : page.entries)
      pages[offset].emplace_back(entry.key, entry.record_reference);
  }
  return pages;
}

TEST_F(IndexEngine, APageTheTreeOnDiskReachesChangesInPlaceOnlyInItsLinks) {
  // Then no kill, at any instruction, can leave a page of the tree half
  // written: entries go to new pages, and a link is one four-byte store.
  write_empty_index();
  // A fixed seed makes mt19937 give the same sequence on every run, so a failing batch can be
  // repeated.
  std::mt19937 random(7);
  std::vector<std::string> keys;
  for (int number = 0; number < 3000; ++number)
    keys.push_back("K" + std::to_string(random() % 1000000) + ".ZIP");
  for (std::size_t batch = 0; batch < keys.size(); batch += 30) {
    SCOPED_TRACE(batch);
    const Bytes before = read_bytes("files.idx");
    IndexFile index;
    ASSERT_EQ(index_open("files.idx", &index, false, true), 1);
    // The numbers are drawn from a million values, so a name may come twice and be refused with 0.
    // Only -1, a failed or refused index, ends the test.
    for (std::size_t number = batch; number < batch + 30; ++number)
      ASSERT_GE(index_insert(&index, make_entry(keys[number], static_cast<std::uint32_t>(number))), 0);
    index_close(&index);
    // index_close returns 1 even when its commit could not write, so the failure field has to be
    // looked at afterwards.
    ASSERT_EQ(index.failure, IndexFailure::kNone);
    const Bytes after = read_bytes("files.idx");
    ASSERT_TRUE(index_check_bytes(after).problems.empty());
    auto old_pages = reached_pages(before);
    auto new_pages = reached_pages(after);
    std::size_t kept = 0;
    for (const auto& [offset, entries] : old_pages) {
      // A page absent from the new tree was replaced by a copy, which is the permitted way to
      // change it. An offset found in both trees is not a reused page: what a batch replaces is
      // marked free only at the end of its commit, too late for the same batch to take it.
      if (offset == 0 || new_pages.count(offset) == 0) continue;  // the root is written whole, by pwrite
      EXPECT_EQ(new_pages[offset], entries) << "page " << offset << " changed in place";
      ++kept;
    }
    // After fifty batches the tree has enough leaves for 30 new keys to miss some. Without this
    // check the comparison above could pass by never comparing a page.
    if (batch >= 1500) EXPECT_GT(kept, 0u);  // pages the batch did not reach stay where they are
  }
}

// "_" is 5Fh, between "Z" (5Ah) and "z" (7Ah), so the cases with it tell folding to lower case
// from folding to upper case. "\x80" must sort after "z"; compared as signed chars it would be
// negative and sort first. Only the sign of the result is compared, as its size is not promised.
TEST_F(IndexEngine, KeysCompareWithLettersFoldedAndUnsignedBytes) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"README.TXT", "readme.txt", 0},
      {"_A", "A", -1},
      {"_", "a", -1},
      {"Z", "_", 1},
      {"ABC", "ABCD", -1},
      {"\x80", "z", 1},
      {"a1", "A2", -1},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    int order = index_compare_keys(c.a, c.b);
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.sign);
  }
}

TEST_F(IndexEngine, FirstKeyGoesIntoTheRootAndOnlyCloseWritesTheHeader) {
  write_empty_index();
  Bytes before = read_bytes("files.idx");
  IndexFile index;
  ASSERT_EQ(index_open("files.idx", &index, false, true), 1);
  ASSERT_EQ(index_insert(&index, make_entry("ONE.ZIP", 186)), 1);
  // The insertion worked on the pages in memory alone; the commit inside index_close is the first
  // thing to change the file.
  EXPECT_EQ(read_bytes("files.idx"), before);
  index_close(&index);
  EXPECT_EQ(read_bytes("files.idx"),
            make_index_header(make_index_page(0, kNone, {{kNone, 186, "ONE.ZIP"}}), kNone, 1));
}

// With the 49th key the page would use 49 * 21 = 1,029 bytes. The split point is the last entry
// that begins before 514 + 4 = 518: the 25th, at 24 * 21 = 504. It goes up to the root, keys 1 to
// 24 stay left of it and 26 to 49 right. The right half gets the first new page, 1030, and the
// left half the next, 2054, since the root itself has to stay at offset 0.
TEST_F(IndexEngine, FortyNineTwelveCharacterKeysSplitTheRootIntoTwoLeavesOfTwentyFour) {
  write_empty_index();
  for (int number = 1; number <= 49; ++number) {
    ASSERT_EQ(insert_one(twelve_character_key(number), static_cast<std::uint32_t>(number) * 186), 1);
  }
  auto entries = [](int first, int last) {
    std::vector<PageEntry> list;
    for (int number = first; number <= last; ++number) {
      list.push_back({kNone, static_cast<std::uint32_t>(number) * 186, twelve_character_key(number)});
    }
    return list;
  };
  Bytes expected =
      make_index_header(make_index_page(0, 2054, {{1030, 25 * 186, twelve_character_key(25)}}), kNone, 2);
  Bytes right = make_index_page(1030, kNone, entries(26, 49));
  Bytes left = make_index_page(2054, kNone, entries(1, 24));
  expected.insert(expected.end(), right.begin(), right.end());
  expected.insert(expected.end(), left.begin(), left.end());
  Bytes actual = read_bytes("files.idx");
  ASSERT_EQ(actual.size(), 3078u);
  EXPECT_EQ(actual, expected);
  IndexCheckResult check = index_check_bytes(actual);
  EXPECT_TRUE(check.problems.empty()) << check.problems.front();
  EXPECT_EQ(check.height, 2);
}

// Folding makes both names the same key, so the second insertion returns 0, and closing an index
// without changes must leave every byte alone.
TEST_F(IndexEngine, NameInOtherCaseIsRefusedAndLeavesTheFileAsItWas) {
  write_empty_index();
  ASSERT_EQ(insert_one("GAME.ZIP", 0), 1);
  Bytes before = read_bytes("files.idx");
  EXPECT_EQ(insert_one("game.zip", 186), 0);
  EXPECT_EQ(read_bytes("files.idx"), before);
}

// The search stops at "B" as the entry after which the new key goes, so "b" lands between "B" and
// "C". Both spellings and both references are kept as given.
TEST_F(IndexEngine, EqualKeyGoesAfterTheFirstEqualEntryOfTheLeaf) {
  write_empty_index();
  ASSERT_EQ(insert_one("A", 1, true), 1);
  ASSERT_EQ(insert_one("B", 2, true), 1);
  ASSERT_EQ(insert_one("C", 3, true), 1);
  ASSERT_EQ(insert_one("b", 4, true), 1);
  EXPECT_EQ(
      read_bytes("files.idx"),
      make_index_header(
          make_index_page(0, kNone, {{kNone, 1, "A"}, {kNone, 2, "B"}, {kNone, 4, "b"}, {kNone, 3, "C"}}),
          kNone, 1));
}

TEST_F(IndexEngine, EqualKeyOnlyAboveTheLeafGoesToTheLeafStart) {
  write_empty_index();
  for (int number = 1; number <= 49; ++number)
    ASSERT_EQ(insert_one(twelve_character_key(number), number, true), 1);
  // The 25th key is the root's only entry; its equal goes first in the right leaf.
  ASSERT_EQ(insert_one("file0025.zip", 999, true), 1);
  // The search meets the equal key in the root and goes on into its right child, where every key
  // is greater. The position there is -1, before the first entry, so the new entry becomes the
  // first of that leaf. With 24 keys in it before, the leaf takes one more without a split.
  Bytes file = read_bytes("files.idx");
  // The right leaf, wherever the insertion moved it.
  const std::size_t right_leaf = u32_at(file, kIndexEntryAreaOffset + kIndexEntryRightChildOffset);
  const std::size_t first_entry = right_leaf + kIndexEntryAreaOffset;
  EXPECT_EQ(u32_at(file, first_entry + kIndexEntryReferenceOffset), 999u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + first_entry + kIndexEntryKeyOffset)),
            "file0025.zip");
  IndexCheckResult check = index_check_bytes(file);
  EXPECT_TRUE(check.problems.empty());
}

TEST_F(IndexEngine, PageFilledToExactly1014BytesTakesTheEntryWithoutSplit) {
  // 47 entries of 21 bytes (987) plus one of 27 bytes come to 1014.
  write_empty_index();
  for (int number = 1; number <= 47; ++number) ASSERT_EQ(insert_one(twelve_character_key(number), number), 1);
  ASSERT_EQ(insert_one("ZZZZZZZZZZZZZZZZZZ", 48), 1);
  Bytes file = read_bytes("files.idx");
  // The length of the header alone: no page was added, and the height below is still 1. A limit
  // test that refused an exact fit would have split the root here.
  EXPECT_EQ(file.size(), 1030u);
  EXPECT_EQ(u16_at(file, kIndexPageUsedOffset), 1014);
  EXPECT_EQ(u16_at(file, kIndexHeightOffset), 1);
}

// The free page and the leaf change places on each insertion: key 50 copies the leaf from 1030 to
// 3078 and frees 1030, key 51 moves it back. After the 24 insertions up to key 73 the leaf is at
// 1030 again and 3078 is free. Key 74 then needs two pages, 3078 and one appended at 4102, which
// makes the length 4102 + 1024 = 5126.
TEST_F(IndexEngine, SplitWritesBothHalvesToNewPagesAndFreesThePageTheyReplace) {
  write_grown_index_with_free_page();
  // The right leaf at 1030 holds 24 keys; 24 more fill it, the 25th splits it:
  // its new right half takes the free page, its left half is appended, and
  // the leaf at 1030 goes on the free list once the root links both.
  for (int number = 50; number <= 74; ++number)
    ASSERT_EQ(insert_one(twelve_character_key(number), number), 1);
  Bytes after = read_bytes("files.idx");
  EXPECT_EQ(after.size(), 5126u);
  EXPECT_EQ(u32_at(after, kIndexFreeHeadOffset), 1030u);
  EXPECT_EQ(u32_at(after, 1030 + kIndexPageLeftmostOffset), kFreePageMark);
  EXPECT_EQ(u32_at(after, 3078 + kIndexPageOwnOffset), 3078u);  // in the tree now
  IndexCheckResult check = index_check_bytes(after);
  EXPECT_TRUE(check.problems.empty()) << check.problems.front();
  EXPECT_TRUE(check.notes.empty());
  EXPECT_EQ(check.entries.size(), 74u);
  EXPECT_EQ(check.free_page_count, 1u);
}

TEST_F(IndexEngine, BatchTakenBackLeavesTheFileAsItWasFreeListIncluded) {
  const Bytes file = write_grown_index_with_free_page();
  struct Case {
    const char* what;
    int failing_write;  // -1: none, the caller takes the batch back
  } cases[] = {
      // Writes: 0 the header without the taken page, 1 the taken page and the
      // appended one after it, in one write.
      {"the append fails on a full disk", 1},
      {"a write of the caller's fails after the new pages", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes("files.idx", file);
    IndexFile index;
    ASSERT_EQ(index_open("files.idx", &index, false, true), 1);
    // The 25th key splits the leaf at 1030: one page from the free list, one appended.
    for (int number = 50; number <= 74; ++number)
      ASSERT_EQ(index_insert(&index, make_entry(twelve_character_key(number), number)), 1);
    // The hook gets the number of each write, counted from 0, and returns the errno to fail it
    // with, or 0 to let it through. With failing_write at -1 no number matches, so all writes
    // succeed. It is set after the insertions, which write nothing.
    file_services_set_write_hook([&](int write) { return write == c.failing_write ? ENOSPC : 0; });
    bool written = index_write_new_pages(&index);
    // A failed append is undone by index_write_new_pages itself. Only after its success does the
    // caller have to take the batch back, and that too leaves the index failed, so both cases end
    // in the same state.
    if (written) index_take_back_new_pages(&index);
    file_services_set_write_hook(nullptr);
    EXPECT_EQ(written, c.failing_write < 0);
    EXPECT_EQ(index.failure, IndexFailure::kIoError);
    index_close(&index);  // writes nothing more
    EXPECT_EQ(read_bytes("files.idx"), file);
  }
}

TEST_F(IndexEngine, PagesInNeitherTreeNorFreeListStayOutOfTheWay) {
  write_empty_index();
  for (int number = 1; number <= 49; ++number) ASSERT_EQ(insert_one(twelve_character_key(number), number), 1);
  Bytes file = read_bytes("files.idx");
  // The page is on no list and no link leads to it, so the checker reports it as a note and not as
  // a problem.
  Bytes lost(kIndexPageSize, 0x55);  // what a run killed before linking its new page leaves
  file.insert(file.end(), lost.begin(), lost.end());
  write_bytes("files.idx", file);
  ASSERT_FALSE(index_check_bytes(file).notes.empty());
  // Enough keys to split both leaves: new pages go after the lost one.
  for (int number = 50; number <= 110; ++number)
    ASSERT_EQ(insert_one(twelve_character_key(number), number), 1);
  Bytes after = read_bytes("files.idx");
  // The lost page began at the old end of the file, 3078, and has to keep its 55h bytes: the
  // engine may take pages only from the free list or append them.
  EXPECT_TRUE(std::equal(lost.begin(), lost.end(), after.begin() + 3078));
  IndexCheckResult check = index_check_file("files.idx");
  EXPECT_TRUE(check.problems.empty());
  EXPECT_EQ(check.unused_pages, std::vector<std::uint32_t>{3078});
  EXPECT_EQ(check.entries.size(), 110u);
}

TEST_F(IndexEngine, RefreshLoadsTheFileAnewWhenAnotherWriterChangedIt) {
  write_empty_index();
  ScopedFile handle;
  ASSERT_EQ(file_open("files.idx", kAccessReadWrite, &handle.handle), 0);
  IndexFile mine;
  // The index borrows the handle, so insert_one below can open the same file through a handle of
  // its own, as another writer would.
  ASSERT_EQ(index_attach(&mine, handle.handle, "files.idx", false, true), 1);
  ASSERT_EQ(index_insert(&mine, make_entry("MINE.ZIP", 1)), 1);
  ASSERT_TRUE(index_commit(&mine));
  EXPECT_EQ(index_refresh(&mine), 1);  // nothing moved: the pages in memory stay
  // Another writer adds a key while this one does not hold the lock.
  ASSERT_EQ(insert_one("THEIRS.ZIP", 2), 1);
  ASSERT_EQ(index_refresh(&mine), 1);
  // Refusing this name proves that the page with "THEIRS.ZIP" was read anew; the pages kept from
  // the first commit do not hold it. Without the reload the next commit would write over the other
  // writer's key.
  EXPECT_EQ(index_insert(&mine, make_entry("theirs.zip", 3)), 0);
  ASSERT_EQ(index_insert(&mine, make_entry("NEXT.ZIP", 4)), 1);
  ASSERT_TRUE(index_commit(&mine));
  // Everything is committed by now, so forgetting the pages loses nothing. The handle stays open
  // for its owner to close.
  index_discard(&mine);
  ASSERT_EQ(handle.close(), 0);
  IndexCheckResult check = index_check_file("files.idx");
  ASSERT_TRUE(check.problems.empty());
  ASSERT_EQ(check.entries.size(), 3u);
  // The checker lists entries in key order: MINE, NEXT, THEIRS.
  EXPECT_EQ(check.entries[2].key, "THEIRS.ZIP");
}

// A std::map from folded name to first spelling and reference serves as the model. Each insertion
// must agree with it on whether the key is new, and at the end the walk through the tree must give
// the same keys in the same order, with the spelling and reference of the first insertion.
TEST_F(IndexEngine, ThousandsOfRandomNamesKeepEveryInvariant) {
  write_empty_index();
  std::mt19937 random(20261230);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  std::map<std::string, std::pair<std::string, std::uint32_t>>
      expected;  // folded key -> first spelling, reference
  std::vector<std::string> inserted;
  IndexFile index;
  ASSERT_EQ(index_open("files.idx", &index, false, true), 1);
  for (std::uint32_t number = 0; number < 6000; ++number) {
    std::string key;
    if (!inserted.empty() && random() % 8 == 0) {
      // The same name again with the case of its letters changed.
      key = inserted[random() % inserted.size()];
      for (char& character : key)
        character =
            static_cast<char>(std::isupper(static_cast<unsigned char>(character)) ? std::tolower(character)
                                                                                  : std::toupper(character));
    } else {
      // Names of 1 to 12 characters from 64 symbols: short ones repeat by chance as well, and the
      // model settles whether a key is new in that case too.
      std::size_t length = 1 + random() % 12;
      for (std::size_t i = 0; i < length; ++i) key += alphabet[random() % alphabet.size()];
    }
    std::string folded = key;
    for (char& character : folded)
      character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    bool is_new = expected.emplace(folded, std::make_pair(key, number)).second;
    if (is_new) inserted.push_back(key);
    ASSERT_EQ(index_insert(&index, make_entry(key, number)), is_new ? 1 : 0) << key;
    // About one close in 50 insertions gives batches of very different sizes, so commits cover
    // both a single changed leaf and many splits at once.
    if (random() % 50 == 0) {
      // Close and reopen now and then, as flim does for every file.
      index_close(&index);
      ASSERT_EQ(index_open("files.idx", &index, false, true), 1);
    }
  }
  index_close(&index);

  IndexCheckResult check = index_check_file("files.idx");
  ASSERT_TRUE(check.problems.empty()) << check.problems.front();
  EXPECT_GE(check.height, 3);
  // The sizes have to match before the walk, or the iterator over the model could run past its
  // end. std::string compares its characters as unsigned bytes and puts a prefix first, so the
  // map's order of folded keys is the engine's order.
  ASSERT_EQ(check.entries.size(), expected.size());
  auto want = expected.begin();
  for (const IndexCheckEntry& entry : check.entries) {
    std::string folded = entry.key;
    for (char& character : folded)
      character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    ASSERT_EQ(folded, want->first);
    EXPECT_EQ(entry.key, want->second.first);
    EXPECT_EQ(entry.record_reference, want->second.second);
    ++want;
  }
}

// A key cut to 99 characters makes an entry of 108 bytes, and nine of those (972 bytes) fill a
// page. So few entries in each page let some thousand keys reach four levels.
TEST_F(IndexEngine, LongKeysBuildATreeOfFourLevelsThatStaysSound) {
  write_empty_index();
  std::mt19937 random(7);
  IndexFile index;
  ASSERT_EQ(index_open("files.idx", &index, false, true), 1);
  std::size_t count = 0;
  for (int number = 0; number < 4000; ++number) {
    std::string key =
        std::to_string(random()) + std::string(60 + random() % 39, 'k') + std::to_string(number);
    key.resize(std::min<std::size_t>(key.size(), kIndexMaxKeyLength));
    // Counts the insertions that returned 1, so the final comparison also holds if two keys came
    // out equal.
    count += index_insert(&index, make_entry(key, static_cast<std::uint32_t>(number))) == 1;
  }
  index_close(&index);
  IndexCheckResult check = index_check_file("files.idx");
  ASSERT_TRUE(check.problems.empty()) << check.problems.front();
  EXPECT_GE(check.height, 4);
  EXPECT_EQ(check.entries.size(), count);
}

TEST_F(IndexEngine, InsertionThatWouldGrowPastEightLevelsIsRefused) {
  // Eight full pages down the leftmost edge: inserting below all of them would
  // split every one and grow the root to a ninth level. Every other child is
  // a chain of empty pages down to the leaves' level, so the tree is sound.
  std::vector<Bytes> pages;  // pages[n] lies at index_page_offset(n)
  auto offset_of = index_page_offset;
  std::function<std::uint32_t(int)> empty_chain = [&](int level) {
    std::size_t number = pages.size();
    // The empty element reserves the slot, and with it the page's offset, before the recursion
    // adds the pages below. The page is then stored by its number, because the vector may have
    // moved its elements meanwhile.
    pages.emplace_back();
    std::uint32_t child = level < 7 ? empty_chain(level + 1) : kNone;
    pages[number] = make_index_page(offset_of(number), child, {});
    return offset_of(number);
  };
  std::function<Bytes(int, std::uint32_t)> full_page = [&](int level, std::uint32_t own_offset) {
    // The root's keys begin with "i" and the lowest leaf's with "b", so each page's keys sort
    // before the first separator of its parent, and "a" sorts before them all.
    const char letter = static_cast<char>('i' - level);  // lower keys further down the leftmost edge
    std::uint32_t leftmost = kNone;
    if (level < 7) {
      std::size_t number = pages.size();
      pages.emplace_back();
      // The right side of an assignment is evaluated before the left (since C++17), so
      // pages[number] is looked up after the recursion has finished growing the vector.
      pages[number] = full_page(level + 1, offset_of(number));
      leftmost = offset_of(number);
    }
    std::vector<PageEntry> entries;
    // Nine keys of 99 characters take 9 * 108 = 972 bytes and the last, of 31, takes 40: 1,012 in
    // all. The 2 bytes left hold neither the 10-byte entry for "a" nor any entry that a split
    // below sends up.
    for (int i = 0; i < 10; ++i) {
      std::string key =
          std::string(1, letter) + (i < 9 ? std::string(98, char('0' + i)) : std::string(30, '9'));
      entries.push_back({level < 7 ? empty_chain(level + 1) : kNone, 0, key});  // 1,012 bytes used
    }
    return make_index_page(own_offset, leftmost, entries);
  };
  // The root goes into the header and is not in pages; the others follow in the order of their
  // numbers, which is what makes index_page_offset right for each.
  Bytes file = make_index_header(full_page(0, 0), kNone, 8);
  for (const Bytes& page : pages) file.insert(file.end(), page.begin(), page.end());
  write_bytes("files.idx", file);
  ASSERT_TRUE(index_check_bytes(file).problems.empty()) << index_check_bytes(file).problems.front();
  IndexFile index;
  ASSERT_EQ(index_open("files.idx", &index, false, true), 1);
  EXPECT_EQ(index_insert(&index, make_entry("a", 1)), -1);
  // The refusal is no damage: the index stays usable, and as no page was changed the close leaves
  // the file as it was.
  EXPECT_EQ(index.failure, IndexFailure::kNone);
  index_close(&index);
  EXPECT_EQ(read_bytes("files.idx"), file);
}

TEST_F(IndexEngine, DamageIsRefusedWhenLoadedOrReachedAndNothingIsWritten) {
  // The right child of the root's only entry.
  constexpr std::size_t kRootRightChild = kIndexEntryAreaOffset + kIndexEntryRightChildOffset;
  // A sound file of 3,078 bytes to start from: "A" in the left leaf at 1030, "M" in the root, "Z"
  // in the right leaf at 2054. The entry for "M" takes 10 bytes, so a used count of 9 cuts off its
  // NUL.
  auto two_level = [] {
    Bytes file = make_index_header(make_index_page(0, 1030, {{2054, 5, "M"}}), kNone, 2);
    Bytes left = make_index_page(1030, kNone, {{kNone, 1, "A"}});
    Bytes right = make_index_page(2054, kNone, {{kNone, 9, "Z"}});
    file.insert(file.end(), left.begin(), left.end());
    file.insert(file.end(), right.begin(), right.end());
    return file;
  };
  // Loading reads the header alone (the root's links included); a page is
  // checked when an insertion first reaches it (here "B" goes left and "Q"
  // right).
  struct Case {
    const char* what;
    // Where false, the header is consistent in itself and index_open has to succeed; the fault
    // shows only on a page below the root.
    bool is_found_when_loaded;
    void (*damage)(Bytes*);
  } cases[] = {
      {"header cut short", true, [](Bytes* file) { file->resize(500); }},
      {"root used past the entry area", true,
       [](Bytes* file) { put_u16_at(file, kIndexPageUsedOffset, 1020); }},
      {"root own offset not 0", true, [](Bytes* file) { put_u32_at(file, kIndexPageOwnOffset, 1030); }},
      {"key without NUL in the used bytes", true,
       [](Bytes* file) { put_u16_at(file, kIndexPageUsedOffset, 9); }},
      {"file cut inside its last page", true, [](Bytes* file) { file->resize(2054 + 500); }},
      {"free-list head on a live page", true,
       [](Bytes* file) { put_u32_at(file, kIndexFreeHeadOffset, 1030); }},
      {"height of no tree", true, [](Bytes* file) { put_u16_at(file, kIndexHeightOffset, 0); }},
      {"child past the end of the file", true,
       [](Bytes* file) { put_u32_at(file, kIndexPageLeftmostOffset, 9000); }},
      {"child pointing into the header", true, [](Bytes* file) { put_u32_at(file, kRootRightChild, 0); }},
      {"child between two pages", true, [](Bytes* file) { put_u32_at(file, kRootRightChild, 1530); }},
      {"child whose own offset differs", false,
       [](Bytes* file) { put_u32_at(file, 2054 + kIndexPageOwnOffset, 1030); }},
      {"last page missing", true, [](Bytes* file) { file->resize(2054); }},
      {"child marked free", false,
       [](Bytes* file) { put_u32_at(file, 2054 + kIndexPageLeftmostOffset, kFreePageMark); }},
      {"both children the same page", false, [](Bytes* file) { put_u32_at(file, kRootRightChild, 1030); }},
      {"keys out of order", false,
       [](Bytes* file) { (*file)[1030 + kIndexEntryAreaOffset + kIndexEntryKeyOffset] = 'Z'; }},
      {"height above the leaves", false, [](Bytes* file) { put_u16_at(file, kIndexHeightOffset, 3); }},
      {"a child that names the root", false, [](Bytes* file) { put_u32_at(file, 2054 + 6, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = two_level();
    c.damage(&file);
    write_bytes("files.idx", file);
    IndexFile index;
    EXPECT_EQ(index_open("files.idx", &index, false, true), c.is_found_when_loaded ? 0 : 1);
    int left = index_insert(&index, make_entry("B", 7));
    int right = index_insert(&index, make_entry("Q", 7));
    // One insertion may succeed in memory before the other meets the damage. With both children at
    // 1030, "B" finds the page in order as the left child, and "Q" reaches it again by a link with
    // other separators.
    EXPECT_TRUE(left == -1 || right == -1);
    EXPECT_EQ(index.failure, IndexFailure::kDamaged);
    index_close(&index);
    // Even a change that "B" made in memory must not get to disk once the index has failed. The
    // checker, reading all pages, must find fault with the same bytes.
    EXPECT_EQ(read_bytes("files.idx"), file);
    EXPECT_FALSE(index_check_bytes(file).problems.empty());
  }
}

TEST_F(IndexEngine, EqualKeysSideBySideAreSoundEvenWhereASecondOneIsRefused) {
  Bytes file = make_index_header(
      make_index_page(0, kNone, {{kNone, 0, "GAME.ZIP"}, {kNone, 186, "game.zip"}}), kNone, 1);
  write_bytes("files.idx", file);
  EXPECT_TRUE(index_check_bytes(file).problems.empty());
  IndexFile index;
  ASSERT_EQ(index_open("files.idx", &index, false, true), 1);
  // With equal keys not allowed a third spelling is refused, but the pair already there does not
  // fail the index, and other keys still go in.
  EXPECT_EQ(index_insert(&index, make_entry("Game.Zip", 372)), 0);
  EXPECT_EQ(index_insert(&index, make_entry("OTHER.ZIP", 372)), 1);
  index_close(&index);
  EXPECT_EQ(index.failure, IndexFailure::kNone);
  IndexCheckResult check = index_check_file("files.idx");
  EXPECT_TRUE(check.problems.empty());
  EXPECT_EQ(check.entries.size(), 3u);
}

TEST_F(IndexEngine, EmptyFileIsSetUpAsAnIndexWithoutKeys) {
  write_bytes("files.idx", {});
  ASSERT_EQ(insert_one("NEW.ZIP", 0), 1);
  EXPECT_EQ(read_bytes("files.idx"),
            make_index_header(make_index_page(0, kNone, {{kNone, 0, "NEW.ZIP"}}), kNone, 1));
}

// The fake clock: every pause moves it on; the hook may act at a given pause.
struct FakeClock {
  // Times are in hundredths of a second. The hook is a plain function pointer, so a lambda given
  // to it cannot capture and has to reach its data through a global. It runs after the pause is
  // counted, so the first pause has number 1.
  static inline std::int64_t now = 0;
  static inline int pauses = 0;
  static inline void (*on_pause)(int pause_number) = nullptr;
  static std::int64_t read() { return now; }
  static void pause(int hundredths) {
    now += hundredths;
    ++pauses;
    if (on_pause) on_pause(pauses);
  }
  static void install() {
    now = 1000;
    pauses = 0;
    on_pause = nullptr;
    lock_set_clock({&FakeClock::read, &FakeClock::pause});
  }
};

// A second process that holds a write lock on files.idx until told to let go.
struct LockHolder {
  // A separate process is needed because classic fcntl locks belong to a process and do not
  // conflict within it. One pipe reports that the lock is held, the other tells the child to let
  // go.
  pid_t pid = -1;
  int release_pipe = -1;

  void start(const char* path, bool as_classic_lock) {
    int locked[2];
    int release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int descriptor = open(path, O_RDWR);
      // Zeroed fields make the lock start at byte 0 and reach to the end of the file, however long
      // it grows; l_pid must be 0 for the open-file-description lock.
      struct flock region {};
      region.l_type = F_WRLCK;
      region.l_whence = SEEK_SET;
      char done = fcntl(descriptor, as_classic_lock ? F_SETLK : F_OFD_SETLK, &region) == 0 ? 'y' : 'n';
      static_cast<void>(write(locked[1], &done, 1));
      char ignored;
      static_cast<void>(read(release[0], &ignored, 1));  // blocks until the parent lets go
      // _exit skips the exit handlers and the buffered output inherited from the test process,
      // which would otherwise run or appear twice. Ending the process also drops the lock.
      _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early gives the read below
    // an end of file instead of blocking it for good.
    close(locked[1]);
    close(release[0]);
    release_pipe = release[1];
    char done = 0;
    ASSERT_EQ(read(locked[0], &done, 1), 1);
    close(locked[0]);
    ASSERT_EQ(done, 'y');
  }
  void stop() {
    if (pid < 0) return;
    // The byte is what wakes the child: it still holds its own copy of this pipe's write end, so
    // closing ours would not end its read. Waiting for the process then makes sure that the lock
    // is gone when stop returns.
    static_cast<void>(write(release_pipe, "x", 1));
    close(release_pipe);
    int status = 0;
    waitpid(pid, &status, 0);
    // Makes a second stop harmless, as when the destructor follows an explicit call.
    pid = -1;
  }
  ~LockHolder() { stop(); }
};

LockHolder* active_holder = nullptr;

TEST_F(IndexEngine, IndexLockedByAnotherProcessIsRetriedForSixtySecondsThenEnds251) {
  write_empty_index();
  for (bool as_classic_lock : {false, true}) {
    SCOPED_TRACE(as_classic_lock ? "classic lock" : "open-file-description lock");
    console_start_captured(false, 25, 0);
    FakeClock::install();
    LockHolder holder;
    holder.start("files.idx", as_classic_lock);
    IndexFile index;
    int status = -1;
    try {
      index_open("files.idx", &index, false, true);
    } catch (const ProgramExit& exit) {
      // console_fatal arrives here as a ProgramExit exception; if index_open returned normally,
      // status would stay -1.
      status = exit.status;
    }
    EXPECT_EQ(status, 251);
    EXPECT_EQ(console_captured(), "Error opening file files.idx\n");
    // The clock was installed at 1000, so the difference is the time waited: 6,000 hundredths are
    // 60 seconds. The upper bound shows that no further pause followed once the time was up.
    EXPECT_GE(FakeClock::now - 1000, 6000);
    EXPECT_LT(FakeClock::now - 1000, 6000 + kLockRetryPauseHundredths);
    EXPECT_EQ(FakeClock::pauses, 6000 / kLockRetryPauseHundredths);
  }
}

TEST_F(IndexEngine, IndexReleasedWithinTheSixtySecondsIsOpened) {
  write_empty_index();
  FakeClock::install();
  LockHolder holder;
  holder.start("files.idx", false);
  active_holder = &holder;
  FakeClock::on_pause = [](int pause_number) {
    if (pause_number == 30) active_holder->stop();
  };
  IndexFile index;
  EXPECT_EQ(index_open("files.idx", &index, false, true), 1);
  // The attempt after the 30th pause found the lock gone, and no pause came after it.
  EXPECT_EQ(FakeClock::pauses, 30);
  EXPECT_EQ(index_insert(&index, make_entry("LATE.ZIP", 0)), 1);
  index_close(&index);
  // The holder ends with this test, so the global must not go on pointing to it.
  active_holder = nullptr;
}

TEST_F(IndexEngine, MissingIndexEndsAtOnceWith251) {
  FakeClock::install();
  IndexFile index;
  int status = -1;
  try {
    index_open("files.idx", &index, false, true);
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 251);
  // Only a held lock is waited for; a file that is not there ends the program without one retry.
  EXPECT_EQ(FakeClock::pauses, 0);
  EXPECT_EQ(console_captured(), "Error opening file files.idx\n");
}

}  // namespace
