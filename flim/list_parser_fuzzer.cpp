// Feeds arbitrary bytes to both passes as a file list: pass 1 must join lines
// without overrunning its buffers, and every line pass 2 accepts must give a
// file name of 1 to 12 characters without blanks or directory separators and
// a description of at most 77 characters, in every shape of list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "flim/list_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* list = std::tmpfile();
  std::FILE* scratch = std::tmpfile();
  if (list == nullptr || scratch == nullptr) std::abort();
  std::fwrite(data, 1, size, list);
  std::rewind(list);
  // The first byte chooses the shape of the list and whether set-in lines
  // continue descriptions.
  ListRules rules;
  if (size > 0) {
    const ListShape shapes[] = {ListShape::kNameSizeDate, ListShape::kNameDescription,
                                ListShape::kNameDateDescription};
    rules.shape = shapes[data[0] % 3];
    rules.indented_continuations = (data[0] & 4) != 0;
    rules.empty_descriptions = (data[0] & 8) != 0;
  }
  join_continuation_lines(list, scratch, rules);
  std::rewind(scratch);
  char line[kLineBufferSize];
  while (std::fgets(line, sizeof line, scratch) != nullptr) {
    line[std::strcspn(line, "\r\n")] = '\0';
    FileRecord entry;
    if (!parse_entry_line(line, &entry, rules)) continue;
    std::size_t name_length = strnlen(entry.name.data(), entry.name.size());
    if (name_length == 0 || name_length > kMaxFileNameLength ||
        std::memchr(entry.name.data(), ' ', name_length) ||
        std::memchr(entry.name.data(), '\\', name_length) || std::memchr(entry.name.data(), '/', name_length))
      std::abort();
    if (strnlen(entry.description.data(), entry.description.size()) > kMaxDescriptionLength) std::abort();
  }
  std::fclose(list);
  std::fclose(scratch);
  return 0;
}
