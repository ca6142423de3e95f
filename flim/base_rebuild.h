// flim --rebuild: the repair that "DLL Error, Rebuild FILES.BBS!" asks for.
//
// files.bbs is the truth: its whole records stay where they are, each in the
// chain of the area it names. A torn tail (part of a record at the end) is
// cut off and reported with its offset and length. An area whose chain is
// sound keeps the order of its chain, followed by the area's records that the
// chain did not hold, in file order; an area whose chain is broken, or that
// areas.idx does not list, gets its records chained in file order. areas.idx
// is made anew with one entry per area, in the order of the areas' first
// records; files.idx anew with every record's name, the first record of a
// name (in file order) winning as an import would have made it. A record
// without a name is reported and stays unindexed. Every change is reported.
//
// Each file that changes is rewritten whole through the system's door that
// keeps its owner, group, mode and links (data/safe_rewrite.h; files.idx is
// made by the engine beside it as "<name>.new" first), in the order files.bbs,
// areas.idx, files.idx, under the write locks of all three: a crash leaves
// each file old or new, and the old areas.idx and files.idx name the same
// record offsets as the new ones. A missing areas.idx or files.idx is made
// with the owner, group and mode of files.bbs. Other runs waiting for the
// locks notice the new files and open them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct RebuiltBase {
  std::vector<std::uint8_t> files_bbs;
  std::vector<std::uint8_t> areas_idx;
  std::vector<std::string> changes;  // what the rebuild did, one line each
};

// The rebuilt files.bbs and areas.idx from the old contents (files.idx is
// built from the result by rebuild_base).
RebuiltBase rebuild_chains(std::span<const std::uint8_t> files_bbs, std::span<const std::uint8_t> areas_idx);

// The whole of flim --rebuild in the BBS data directory. Prints the changes
// and a closing line. 0 when done; "Error opening file %s" (251) when a file
// cannot be opened, read or locked, "Error writing file %s" (253) when a new
// file cannot be written (the old ones then stay).
int rebuild_base();
