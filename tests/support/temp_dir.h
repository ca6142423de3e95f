// A fresh temporary directory that the test works in: both programs use the
// current directory, so the fixture enters it and goes back afterwards.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lmx-test-XXXXXX").string();
    // A test must not run in whatever directory it happened to start in.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
    // Tests that take permissions away from the directory still get it removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::filesystem::path old_;
};

// A whole file's contents; empty when it is missing or is a directory.
inline std::string read_text(const std::filesystem::path& name) {
  std::error_code ignored;
  if (std::filesystem::is_directory(name, ignored)) return {};
  std::ifstream in(name, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();  // one block copy: some tests read large files many times
  return std::move(text).str();
}

inline void write_text(const std::filesystem::path& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& name) {
  std::string text = read_text(name);
  return {text.begin(), text.end()};
}

inline void write_bytes(const std::filesystem::path& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The names of the entries of a folder, sorted.
inline std::vector<std::string> file_names(const std::filesystem::path& folder = ".") {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}
