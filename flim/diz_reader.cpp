/*
 * Finds the FILE_ID.DIZ in a ZIP archive and makes its text a one-line description.
 * diz_description reads the entry's first bytes through libzip and passes them to
 * diz_text_as_description, which does the joining and cutting; built without libzip, it returns an
 * empty text.
 */
#include "flim/diz_reader.h"

#include <cstdint>
#include <vector>

#ifdef FLIM_HAVE_LIBZIP
#include <zip.h>
#endif

namespace {

// A FILE_ID.DIZ is a few hundred bytes; a larger one is read this far.
constexpr std::size_t kMostDizBytes = 16 * 1024;

char fold(char character) {
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

bool same_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t at = 0; at < a.size(); ++at) {
    if (fold(a[at]) != fold(b[at])) return false;
  }
  return true;
}

}  // namespace

bool diz_is_zip_name(std::string_view name) {
  // More than 4 characters, so a bare ".ZIP" does not count.
  return name.size() > 4 && same_folded(name.substr(name.size() - 4), ".ZIP");
}

std::string diz_text_as_description(std::string_view text, std::size_t max_length) {
  std::string description;
  bool is_blank_pending = false;
  for (char character : text) {
    // Where char is signed, bytes from 0x80 up would be negative and fall to the control byte test
    // below.
    const auto byte = static_cast<unsigned char>(character);
    if (byte == 0x1A) break;  // DOS end of text
    // Line ends, tabs and blanks part words; other control bytes are dropped.
    if (byte == '\r' || byte == '\n' || byte == '\t' || byte == ' ') {
      // Held back until a kept character follows: "A \r\n B" gives "A B", and blanks at the start
      // or end of the text add nothing.
      is_blank_pending = !description.empty();
      continue;
    }
    if (byte < 32 || byte == 127) continue;
    if (is_blank_pending) description += ' ';
    is_blank_pending = false;
    description += character;
    if (description.size() >= max_length) break;
  }
  // With max_length 0 one character is already in by now, and this cut empties the text again.
  if (description.size() > max_length) description.resize(max_length);
  return description;
}

#ifdef FLIM_HAVE_LIBZIP

bool diz_is_available() { return true; }

std::string diz_description(const std::string& host_path, std::size_t max_length) {
  int error = 0;
  zip_t* archive = zip_open(host_path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return {};
  std::string description;
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  // An entry that cannot be opened or yields no text does not end the search; a later one of the
  // same name may still serve.
  for (zip_int64_t entry = 0; entry < entries && description.empty(); ++entry) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(entry), ZIP_FL_ENC_RAW);
    if (name == nullptr || !same_folded(name, "FILE_ID.DIZ")) continue;
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(entry), 0);
    if (file == nullptr) continue;
    std::vector<char> bytes(kMostDizBytes);
    zip_int64_t count = zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    // zip_fread returns -1 on failure, which the cast would turn into a huge length.
    if (count > 0)
      description = diz_text_as_description({bytes.data(), static_cast<std::size_t>(count)}, max_length);
  }
  zip_discard(archive);  // opened for reading: nothing to write back
  return description;
}

#else

bool diz_is_available() { return false; }

std::string diz_description(const std::string&, std::size_t) { return {}; }

#endif
