// The BBS file base as flim extends it: files are added to one area's chain in
// files.bbs, a new area is registered in areas.idx, and every name goes into
// files.idx (index_engine.h). The records are file_records.h; all files live
// in the BBS data directory and are named "%s/<file>" with it.
//
// A run keeps the three files open and adds its files in batches. For each
// batch it takes the locks of files.idx, files.bbs and areas.idx, in that
// order (shared_file.h), and checks what another program may have changed
// since its last batch: a file replaced under its name is opened again, and a
// file whose length or times moved is read again (the index's pages in memory
// forgotten and its header read again, areas.idx read again, the chain's end
// found again). No lock waits on the size of the base: the index's pages are
// read as the batch reaches them. It then writes the
// batch in an order in which whatever points is written after what it points
// at, so that a kill, a full disk or a failed write leaves a sound base:
//   1. the batch's records, appended to files.bbs in one write, linked among
//      themselves (the first of a new area pointing to the last)
//   2. the index's new pages (index_write_new_pages)
//   3. the link to the batch: a new area's entry appended to areas.idx, or
//      the old last record's next link, then the first record's previous link
//   4. the index's changed pages and header (index_link_new_pages)
// A failure in steps 1 to 3 cuts every append of the batch off again and
// unlinks it: the base is as before the batch. A failure in step 4 leaves the
// batch's records linked and part of its names indexed (a record without a
// key is sound: a name the index already holds gets none either). A kill
// between the two links of step 3 leaves the first record's previous link on
// the former last record; the next batch into the area writes it anew.
//
// The chain's end is the record that the area's first record names as its
// previous one, when that is a record of the area whose next link is 0 (two
// reads under the lock, whatever the area's size); otherwise the chain is
// walked. A walk that meets a record of another area, leaves the file, is
// not on a record boundary or runs in a circle, and a files.bbs or areas.idx
// that ends inside a record, end the run with "DLL Error, Rebuild
// FILES.BBS!" before anything of the batch is written; damage between the
// two ends of a chain is flim --check's to tell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "flim/file_records.h"
#include "flim/shared_file.h"

// Sets the BBS data directory for the names of the four files.
void file_base_set_directory(const std::string& bbs_directory);
// "<bbs directory>/<file>", as messages show it.
std::string file_base_name(const char* file);

// Reads the area's board record; an area outside filboard.bbs (0, negative or
// past its end) leaves it all zero. A filboard.bbs that cannot be opened ends
// the run with "Error opening file %s", status 251.
void load_file_board(int area_number);
const FileBoardRecord& file_base_board();

// Completes a listed file's record (name and description filled, every other
// byte zero) as the base stores it: present flag, area number, the area's
// area value, today's date twice, and size, date and time of the file in the
// area's file directory (present flag 0 and those fields 0 when it is not
// there). Touches no file of the base, so it runs before the lock is taken.
void complete_file_record(int area_number, FileRecord* record);
// The same for several records, looking their files up together.
void complete_file_records(int area_number, std::span<FileRecord> records);

// What became of a file's name in files.idx.
enum class IndexOutcome {
  kIndexed,
  kAlreadyIndexed,  // the index holds the name already: the record stays, no second key
  kNotIndexed,      // the tree is at its depth limit: the record stays unindexed
};

// At most this many files go into one batch, and a batch holds the locks at
// most about kLockHoldMicroseconds (the insertions stop then; the batch's
// writes follow): a reader of the base waits no longer than that. Names read
// from a slow CD go to the base within kBatchGatherMicroseconds.
constexpr std::size_t kBatchFiles = 512;
constexpr std::int64_t kLockHoldMicroseconds = 4'000;
constexpr std::int64_t kBatchGatherMicroseconds = 20'000;

// Adds completed records to the end of the area's chain in one batch. Returns
// what became of each record's name, one outcome per record added: all of
// them, or the first ones when the batch's time ran out (the caller hands the
// rest to the next batch). Ends the program (ProgramExit) on a broken chain or
// a torn file (250), a file that cannot be opened or stays locked for 60
// seconds (251), a damaged index (252) or a failed write (253).
std::vector<IndexOutcome> file_base_add_batch(int area_number, std::span<const FileRecord> records);

// What the import does beyond adding (options.h: ImportRules).
struct BatchRules {
  // A name the index holds for a record of the area is updated in place
  // (updated_record: size, file date and time, present flag, a description
  // the list gives); a new record is added for the others.
  bool updates_names = false;
  // Nothing is written (the base is opened for reading and locked shared);
  // the outcomes tell what the import would do.
  bool is_preview = false;
};
struct ImportOutcome {
  bool is_update = false;  // the area's record of the name was updated, not a new one added
  bool is_changed = true;  // an update that changed the record's bytes
  IndexOutcome index = IndexOutcome::kIndexed;  // for a new record
};
// file_base_add_batch with those rules.
std::vector<ImportOutcome> file_base_import_batch(int area_number, std::span<const FileRecord> records,
                                                  const BatchRules& rules);

// After an import with --sync: clears the present flag of every record of
// the area whose file is no longer in the area's file directory (records
// stay). The area's chain is walked and the flags written a piece at a time,
// each under the locks for no longer than a batch. Returns the names of the
// records marked (for a preview, that would be; nothing is written). Ends the
// program as file_base_add_batch does.
std::vector<std::string> file_base_sync_presence(int area_number, bool is_preview);

// One file, completed and added as a batch of its own.
void add_file_to_area(int area_number, FileRecord record);

// The three files of the base as flim --check and --rebuild use them: opened
// (read-write for update), locked (shared, or for writing) and read whole. A
// file that cannot be opened or read, or stays locked for 60 seconds, ends the
// run with "Error opening file %s" (251); with may_lack_indexes a files.idx or
// areas.idx that does not exist is taken as missing (empty, not locked). The
// files stay locked until the WholeBase is destroyed.
enum WholeBaseFile { kWholeIndex, kWholeFiles, kWholeAreas };
struct WholeBase {
  std::array<SharedFile, 3> files;  // files.idx, files.bbs, areas.idx: the lock order
  std::array<std::vector<std::uint8_t>, 3> contents;
  std::array<bool, 3> is_missing{};
  WholeBase() = default;
  WholeBase(const WholeBase&) = delete;
  WholeBase& operator=(const WholeBase&) = delete;
  ~WholeBase();
};
void read_whole_base(WholeBase* base, bool for_update, bool may_lack_indexes = false);

// Pushes what the run wrote to the three files to the disk (once, after its
// last batch: a power cut before it loses at most what the write order
// allows). A failure ends the run with "Error writing file %s" (253).
void file_base_flush();

// Closes what the run keeps open and forgets the run state; harmless twice.
void file_base_close();
// Forgets everything, including the directory and the board (tests' SetUp).
void file_base_reset();
// How many records the chain walks have read in this run (for tests of the
// shortcuts to the chain's end).
std::size_t file_base_records_walked();
