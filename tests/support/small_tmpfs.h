// A small tmpfs mounted on a fresh folder for a test, then filled up: a disk
// that is really full, where a write can stop part way (the last page of a
// file has room for a few bytes more), which no injected failure shows.
// Mounting needs the right to (root here); made() is false otherwise and the
// test skips. The folder is unmounted and removed when the object goes.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class SmallTmpfs {
 public:
  // Mounts a tmpfs of the size (in KiB) on `folder` below the current one.
  SmallTmpfs(const std::string& folder, int kibibytes) : folder_(std::filesystem::absolute(folder)) {
    std::filesystem::create_directory(folder_);
    const std::string options = "size=" + std::to_string(kibibytes) + "k";
    made_ = mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (made_) static_cast<void>(umount2(folder_.c_str(), MNT_DETACH));
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool made() const { return made_; }
  const std::filesystem::path& folder() const { return folder_; }

  // Fills what is left with a file of its own, until the disk is full.
  void fill() const {
    std::ofstream filler(folder_ / "filler", std::ios::binary);
    const std::vector<char> block(4096, 0);
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
    filler.close();
    // The last block may have left a page partly used: fill by single bytes.
    std::ofstream rest(folder_ / "filler.rest", std::ios::binary);
    while (rest.put('\0')) rest.flush();
  }

 private:
  std::filesystem::path folder_;
  bool made_ = false;
};
