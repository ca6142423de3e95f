/*
 * Checks the journal at two levels: single entries are turned into a line and parsed back with no
 * file involved, and then whole journals are appended to and read in a temporary folder. entry()
 * builds the sample changes, while read_all() and last_change() read the journal back and fail the
 * test when the read itself reports an error. The file tests write through journal_append or lay
 * down damaged text directly, then judge by the changes a reader gets, the file's exact bytes or
 * the returned failure.
 */
#include "data/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "data/file_services.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The caller chooses the number, the images and the place in the transaction; the rest is fixed,
// so two calls with the same arguments give the same line. The record size is not 0, so the images
// stay whole unless a test sets it to 0.
JournalEntry entry(std::uint64_t change, std::optional<Bytes> before, std::optional<Bytes> after,
                   int part = 1, int parts = 1) {
  JournalEntry made;
  made.change = change;
  // The run is the first line's change number: change 3 as part 2 of 2 gives run 3 - 1 = 2, the
  // same as its part 1.
  made.run = change - static_cast<std::uint64_t>(part - 1);
  made.part = part;
  made.parts = parts;
  made.time = 1700000000;
  made.program = "screen";
  made.detail = "System Edit";
  made.file = "systems.dat";
  made.record_size = 1022;
  made.index = 3;
  made.before = std::move(before);
  made.after = std::move(after);
  return made;
}

// Compares field by field, so a failure names the field that was lost. The images are compared as
// optionals, which tells an empty image from none. The digests are not compared here; the test of
// large whole files looks at them.
void expect_same(const JournalEntry& got, const JournalEntry& want) {
  EXPECT_EQ(got.change, want.change);
  EXPECT_EQ(got.run, want.run);
  EXPECT_EQ(got.part, want.part);
  EXPECT_EQ(got.parts, want.parts);
  EXPECT_EQ(got.time, want.time);
  EXPECT_EQ(got.program, want.program);
  EXPECT_EQ(got.detail, want.detail);
  EXPECT_EQ(got.file, want.file);
  EXPECT_EQ(got.record_size, want.record_size);
  EXPECT_EQ(got.index, want.index);
  EXPECT_EQ(got.created_file, want.created_file);
  EXPECT_EQ(got.deleted_file, want.deleted_file);
  EXPECT_EQ(got.before, want.before);
  EXPECT_EQ(got.after, want.after);
}

std::vector<std::uint64_t> changes_of(const std::vector<JournalEntry>& entries) {
  std::vector<std::uint64_t> changes;
  for (const JournalEntry& one : entries) changes.push_back(one.change);
  return changes;
}

// A missing journal must come back as no entries and no failure, so this also serves before the
// first append.
std::vector<JournalEntry> read_all() {
  FileError failure;
  std::vector<JournalEntry> entries = journal_read(&failure);
  EXPECT_FALSE(failure) << file_error_text(failure);
  return entries;
}

std::uint64_t last_change() {
  FileError failure;
  const std::uint64_t change = journal_last_change(&failure);
  EXPECT_FALSE(failure) << file_error_text(failure);
  return change;
}

// The samples cover both flags, a missing image on either side, and texts that would break a line
// split at blanks if they were written as they are.
TEST(JournalLine, EveryFieldComesBackFromItsLine) {
  JournalEntry added = entry(7, std::nullopt, Bytes{0, 1, 0xFE, 0xFF});
  added.created_file = true;
  JournalEntry removed = entry(8, Bytes(1022, 0xAB), std::nullopt);
  removed.deleted_file = true;
  removed.program = "robot";
  removed.detail = "12";
  JournalEntry odd_names = entry(9, Bytes{1}, Bytes{2});
  // Holds the escape character itself, a blank, a line end and a dash. An unescaped line feed
  // would end the line early, which the search for the first line feed below would show.
  odd_names.detail = "100% \r\n-";
  odd_names.file = "Traffic.dat";
  odd_names.record_size = 0;
  // A lone dash also stands for "none" in a line, so a real dash must be told apart from the empty
  // detail of the last sample.
  odd_names.program = "-";
  // Above 2147483647, so an index passed through a signed 32-bit number would not come back.
  odd_names.index = 4000000000ull;
  // The image before is present but has no bytes; it must not come back as an added record, which
  // has no image at all.
  JournalEntry empty_detail = entry(10, Bytes{}, Bytes{3});
  empty_detail.detail = "";
  for (const JournalEntry& original : {added, removed, odd_names, empty_detail}) {
    SCOPED_TRACE(original.change);
    const std::string line = journal_line(original);
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    JournalEntry parsed;
    // The parser takes the line without its line feed, so the last character is left out here.
    ASSERT_TRUE(parse_journal_line(std::string_view(line).substr(0, line.size() - 1), &parsed));
    expect_same(parsed, original);
  }
}

TEST(JournalLine, ALineCutShortOrDamagedIsNotAChange) {
  const std::string line = journal_line(entry(5, Bytes{1, 2, 3}, Bytes{4, 5, 6}));
  const std::string_view whole = std::string_view(line).substr(0, line.size() - 1);
  JournalEntry parsed;
  // The untouched line must parse first, or the refusals below would prove nothing.
  ASSERT_TRUE(parse_journal_line(whole, &parsed));
  // Every proper beginning is tried, the empty line and a checksum short of one digit included.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(parse_journal_line(whole.substr(0, cut), &parsed));
  }
  for (std::size_t at = 0; at < whole.size(); ++at) {
    SCOPED_TRACE(at);
    std::string damaged(whole);
    // The new character always differs from the old one: a '7' becomes '8' and anything else
    // becomes '7'. The loop reaches the checksum's own digits too.
    damaged[at] = damaged[at] == '7' ? '8' : '7';
    EXPECT_FALSE(parse_journal_line(damaged, &parsed));
  }
}

// A whole file (a report) keeps its images only within the line's share:
// first the image after the change becomes its length and CRC-32, then, when
// the line is still too long, the one before. Records of a record file are
// always kept whole.
TEST(JournalLine, AWholeFileLargerThanTheShareKeepsOnlyDigestsOfItsImages) {
  const std::size_t half_share = kJournalLineShareBytes / 4;  // bytes whose hex takes half the share
  // Two hex digits per byte and a share of 131072 make the limits exact. 32768 and 32769 bytes
  // give 65536 + 65538 = 131074 digits, so the image after goes and the one before still fits.
  // 65537 bytes alone give 131074, so both go, even with only 10 bytes after. The last case has
  // 196608 digits per image, but its record size is not 0.
  struct Case {
    const char* name;
    std::size_t record_size;
    std::size_t before_size;
    std::size_t after_size;
    bool before_kept;
    bool after_kept;
  } cases[] = {
      {"a small report keeps both", 0, 1000, 1200, true, true},
      {"both together too long: the one after goes", 0, half_share, half_share + 1, true, false},
      {"the one before alone too long: both go", 0, 2 * half_share + 1, 10, false, false},
      {"records of a record file are kept whatever their size", 3 * half_share, 3 * half_share,
       3 * half_share, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalEntry original = entry(11, Bytes(c.before_size, 0x11), Bytes(c.after_size, 0x22));
    original.file = "Traffic.dat";
    original.record_size = c.record_size;
    const std::string line = journal_line(original);
    // The limit is checked only where an image was given up; the record file's line is longer than
    // the share by design.
    if (!c.before_kept || !c.after_kept) EXPECT_LE(line.size(), kJournalLineShareBytes);
    JournalEntry parsed;
    ASSERT_TRUE(parse_journal_line(std::string_view(line).substr(0, line.size() - 1), &parsed));
    // A digest still counts as a record that was there, so both must hold in every case, whether
    // or not the bytes were kept.
    EXPECT_TRUE(journal_has_before(parsed));
    EXPECT_TRUE(journal_has_after(parsed));
    EXPECT_EQ(parsed.before.has_value(), c.before_kept);
    EXPECT_EQ(parsed.after.has_value(), c.after_kept);
    if (c.before_kept) EXPECT_EQ(*parsed.before, *original.before);
    if (!c.before_kept) EXPECT_EQ(parsed.before_digest, journal_digest_of(*original.before));
    EXPECT_TRUE(journal_after_matches(parsed, *original.after));
    Bytes other = *original.after;
    // One flipped bit leaves the length alone, so only the bytes or the CRC-32 can tell the
    // difference.
    other[c.after_size / 2] ^= 1;
    EXPECT_FALSE(journal_after_matches(parsed, other));
    other = *original.after;
    // One more byte of the same value must be refused as well, for kept images and for digests.
    other.push_back(0x22);
    EXPECT_FALSE(journal_after_matches(parsed, other));
  }
  // A digest has no place in a record file's line.
  JournalEntry report = entry(12, Bytes(10, 1), Bytes(2 * half_share, 2));
  // The 65536 bytes after the change take 131072 digits, the whole share, so with the other fields
  // the line is too long and that image becomes a digest.
  report.file = "Traffic.dat";
  report.record_size = 0;
  std::string line = journal_line(report);
  // Cuts at the last blank and drops it too, which leaves just the text the checksum covers.
  line = line.substr(0, line.rfind(' '));  // without its checksum
  const std::size_t at = line.find(" Traffic.dat 0 ");
  ASSERT_NE(at, std::string::npos);
  // The 15 characters replaced are the file's name and its size 0 with the blanks around them, so
  // the line now claims to belong to a record file.
  line.replace(at, 15, " systems.dat 1022 ");
  char crc[9];
  // A new checksum is computed for the altered text, so the parser has to refuse the line for its
  // digest and not for a wrong CRC. The buffer holds 8 digits and the ending zero.
  std::snprintf(crc, sizeof crc, "%08x", crc32_of(line));
  JournalEntry parsed;
  EXPECT_FALSE(parse_journal_line(line + " " + crc, &parsed));
}

// The test framework makes a new fixture for each test, so each has its own folder and starts
// without a journal.
class JournalFile : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(JournalFile, AppendsAreReadBackInOrderAndNumbered) {
  // With no journal at all, the last number is 0 and the first change becomes 1.
  EXPECT_EQ(last_change(), 0u);
  EXPECT_TRUE(read_all().empty());
  ASSERT_FALSE(journal_append(std::vector{entry(1, Bytes{1}, Bytes{2})}));
  ASSERT_FALSE(journal_append(
      std::vector{entry(2, Bytes{2}, std::nullopt, 1, 2), entry(3, std::nullopt, Bytes{3}, 2, 2)}));
  EXPECT_EQ(last_change(), 3u);
  EXPECT_EQ(changes_of(read_all()), (std::vector<std::uint64_t>{1, 2, 3}));
  struct stat facts;
  // lstat looks at the name itself and not at what a link would point to; the mask below leaves
  // only the permission bits.
  ASSERT_EQ(lstat(kJournalName, &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0640u);
}

// A kill or a full disk in the middle of a line leaves a piece that is not
// read as a change, and the next append cuts it off.
TEST_F(JournalFile, ATornLineIsNeverReadAndTheNextAppendCutsItOff) {
  ASSERT_FALSE(journal_append(std::vector{entry(1, Bytes{1}, Bytes{2})}));
  // Half of this line is longer than the whole line appended below, so an append that wrote over
  // the piece without cutting it would leave a tail behind.
  const std::string torn = journal_line(entry(2, Bytes(100, 1), Bytes(100, 2)));
  std::string text = read_text(kJournalName) + torn.substr(0, torn.size() / 2);
  write_text(kJournalName, text);
  EXPECT_EQ(changes_of(read_all()), std::vector<std::uint64_t>{1});
  EXPECT_EQ(last_change(), 1u);
  ASSERT_FALSE(journal_append(std::vector{entry(2, Bytes{7}, Bytes{8})}));
  EXPECT_EQ(changes_of(read_all()), (std::vector<std::uint64_t>{1, 2}));
  // Reading alone would not show leftover bytes, since damaged lines are skipped; comparing the
  // whole text does.
  EXPECT_EQ(read_text(kJournalName),
            journal_line(entry(1, Bytes{1}, Bytes{2})) + journal_line(entry(2, Bytes{7}, Bytes{8})));
}

TEST_F(JournalFile, ATransactionWithALineMissingIsNotRead) {
  ASSERT_FALSE(journal_append(std::vector{entry(1, Bytes{1}, Bytes{2})}));
  // Two of three lines of a transaction, as a disk that filled up part way
  // would have left them had the cut-back failed too.
  write_text(kJournalName, read_text(kJournalName) + journal_line(entry(2, Bytes{1}, Bytes{2}, 1, 3)) +
                               journal_line(entry(3, Bytes{1}, Bytes{2}, 2, 3)));
  // Both lines have good checksums, yet parts 1 and 2 of 3 are no whole transaction.
  EXPECT_EQ(changes_of(read_all()), std::vector<std::uint64_t>{1});
}

TEST_F(JournalFile, AFailedAppendLeavesTheJournalAsItWas) {
  ASSERT_FALSE(journal_append(std::vector{entry(1, Bytes{1}, Bytes{2})}));
  const std::string before = read_text(kJournalName);
  for (int error : {ENOSPC, EIO}) {
    SCOPED_TRACE(error);
    // The hook makes the write fail with the given error, so no full or broken disk is needed.
    file_services_set_write_hook([error](int) { return error; });
    const FileError failure = journal_append(std::vector{entry(2, Bytes{1}, Bytes{2})});
    // Taken away before the checks, because it would otherwise stay set for the writes that
    // follow.
    file_services_set_write_hook(nullptr);
    EXPECT_EQ(failure.system_errno, error);
    EXPECT_EQ(failure.file, kJournalName);
    EXPECT_EQ(read_text(kJournalName), before);
  }
}

TEST_F(JournalFile, ALinkAtTheJournalsNameIsNeverFollowed) {
  write_text("victim", "keep");
  std::filesystem::create_symlink("victim", kJournalName);
  // The link's target exists and can be written, so only the refusal to follow the link can make
  // this append fail.
  const FileError failure = journal_append(std::vector{entry(1, Bytes{1}, Bytes{2})});
  EXPECT_TRUE(failure);
  EXPECT_EQ(read_text("victim"), "keep");
  FileError read_failure;
  EXPECT_TRUE(journal_read(&read_failure).empty());
  // A link is reported as a failure, unlike a missing journal, which reads as empty without one.
  EXPECT_TRUE(read_failure);
}

// Past the bound the journal becomes the older generation; both are read, in
// order, and a third generation drops the oldest.
TEST_F(JournalFile, TheBoundKeepsOneOlderGeneration) {
  // Two such lines fit and a third does not: each takes about 1.68 million of 4194304 bytes.
  // Changes 3, 5 and 7 therefore each start a new journal, which leaves 5 and 6 in the older
  // generation and 7 in the current one.
  const Bytes large(kJournalLimitBytes / 5, 0x5A);  // about two fifths of the bound per line
  std::uint64_t change = 0;
  for (; change < 7; ++change) ASSERT_FALSE(journal_append(std::vector{entry(change + 1, large, Bytes{1})}));
  EXPECT_TRUE(std::filesystem::exists(kJournalOldName));
  EXPECT_LE(std::filesystem::file_size(kJournalName), kJournalLimitBytes);
  const std::vector<std::uint64_t> read = changes_of(read_all());
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(read.back(), 7u);
  EXPECT_GT(read.front(), 1u) << "the oldest generation was dropped";
  // No gap may appear where the older generation ends and the current one begins.
  for (std::size_t i = 1; i < read.size(); ++i) EXPECT_EQ(read[i], read[i - 1] + 1);
  EXPECT_EQ(last_change(), 7u);
  // A journal that was just begun anew: the number goes on from the older one.
  ASSERT_EQ(std::rename(kJournalName, kJournalOldName), 0);
  // The journal exists but is empty, so the last number has to come from the older generation.
  write_text(kJournalName, "");
  EXPECT_EQ(last_change(), 7u);
}

}  // namespace
