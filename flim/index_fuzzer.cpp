// Takes the input as a files.idx image followed by keys to insert: the first
// two bytes give the image's length, the rest after the image is split at
// newlines into keys. Inserts the keys (closing and reopening halfway), and
// then requires that a sound image stays sound and holds every key, and that
// a damaged image is refused without the engine growing the file beyond the
// pages the keys could need.
//
// The index file lives in a directory of its own under TMPDIR (/tmp when it is
// unset), made at the first input and removed when the fuzzer ends (a crash
// leaves it for a look).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flim/console.h"
#include "flim/index_check.h"
#include "flim/index_engine.h"
#include "flim/program_exit.h"

namespace {

std::vector<std::uint8_t> read_all(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string work_directory;

void remove_work_directory() {
  static_cast<void>(unlink("fuzz.idx"));
  static_cast<void>(chdir("/"));
  static_cast<void>(rmdir(work_directory.c_str()));
}

void insert_all(const std::vector<std::string>& keys, std::size_t first, std::size_t last) {
  IndexFile index;
  try {
    if (index_open("fuzz.idx", &index, false, true) == 1) {
      for (std::size_t i = first; i < last; ++i) {
        IndexEntry entry;
        entry.record_reference = static_cast<std::uint32_t>(i);
        std::memcpy(entry.key.data(), keys[i].c_str(), keys[i].size() + 1);
        index_insert(&index, entry);
      }
    }
  } catch (const ProgramExit&) {
    std::abort();  // the file exists: opening must not end the program
  }
  index_close(&index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool is_ready = false;
  if (!is_ready) {
    const char* temporary = std::getenv("TMPDIR");
    work_directory = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
                     "/flim_index_fuzz_XXXXXX";
    if (mkdtemp(work_directory.data()) == nullptr || chdir(work_directory.c_str()) != 0) std::abort();
    std::atexit(remove_work_directory);
    is_ready = true;
  }
  if (size < 2) return 0;
  std::size_t image_size = std::min<std::size_t>(size - 2, data[0] | data[1] << 8);
  std::vector<std::uint8_t> image(data + 2, data + 2 + image_size);
  std::vector<std::string> keys;
  std::string key;
  for (std::size_t at = 2 + image_size; at <= size; ++at) {
    if (at == size || data[at] == '\n') {
      if (!key.empty() && key.size() <= kIndexMaxKeyLength) keys.push_back(key);
      key.clear();
    } else if (data[at] != 0) {
      key += static_cast<char>(data[at]);
    }
  }
  {
    std::ofstream out("fuzz.idx", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  bool was_sound = index_check_bytes(image).problems.empty() || image.empty();
  index_reset();
  console_start_captured(false, 25, 0);
  insert_all(keys, 0, keys.size() / 2);
  insert_all(keys, keys.size() / 2, keys.size());

  std::vector<std::uint8_t> after = read_all("fuzz.idx");
  // Each key can split at most one page per level and grow the root once.
  std::size_t most_pages = keys.size() * (kIndexMaxLevels + 1);
  if (after.size() > std::max(image.size(), kIndexHeaderSize) + most_pages * kIndexPageSize) std::abort();
  if (!was_sound) return 0;
  IndexCheckResult check = index_check_bytes(after);
  if (!check.problems.empty()) std::abort();
  for (const std::string& wanted : keys) {
    bool is_there = false;
    for (const IndexCheckEntry& entry : check.entries)
      is_there = is_there || index_compare_keys(entry.key.c_str(), wanted.c_str()) == 0;
    if (!is_there) std::abort();
  }
  return 0;
}
