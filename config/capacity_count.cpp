// Counting parts of the measurements (capacity.h), without any screen, so the
// tests link them without the toolkit.
#include <sys/mman.h>
#include <sys/resource.h>

#include <array>
#include <cstdio>

#include "config/capacity.h"
#include "data/file_services.h"

namespace {

bool linux_pages_present() { return true; }

int linux_allocate_page(void** page) {
  void* memory = mmap(nullptr, kCachePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return 1;
  *page = memory;
  return 0;
}

void linux_map_page(void* page) {
  // Writing to every piece makes the kernel back the page now, so a page
  // counted is a page that was really obtained.
  constexpr int kPieceBytes = 4096;
  volatile unsigned char* bytes = static_cast<unsigned char*>(page);
  for (int offset = 0; offset < kCachePageBytes; offset += kPieceBytes) bytes[offset] = 1;
}

void linux_release_page(void* page) { static_cast<void>(munmap(page, kCachePageBytes)); }

void scratch_name(int number, char (&name)[16]) { std::snprintf(name, sizeof name, "KQWTMP.%03d", number); }

void close_and_delete(const std::array<int, kScratchFileAttempts>& handles, int newest) {
  // kept on purpose: results of closing and deleting are not examined; a file
  // that cannot be deleted cannot be helped here.
  for (int number = newest; number >= 0; --number) {
    char name[16];
    scratch_name(number, name);
    static_cast<void>(file_close(handles[static_cast<std::size_t>(number)]));
    static_cast<void>(file_delete(name));
  }
}

}  // namespace

CachePageSource linux_cache_pages() {
  return CachePageSource{linux_pages_present, linux_allocate_page, linux_map_page, linux_release_page};
}

std::int16_t count_cache_pages(const CachePageSource& source) {
  std::array<void*, kCachePageAttempts> pages{};
  int count = 0;
  if (source.present()) {
    for (int attempt = 0; attempt < kCachePageAttempts; ++attempt) {
      void* page = nullptr;
      if (source.allocate(&page) != 0) continue;
      pages[static_cast<std::size_t>(count++)] = page;
      source.map(page);
    }
    for (int index = 0; index < count; ++index) {
      source.map(pages[static_cast<std::size_t>(index)]);
      source.release(pages[static_cast<std::size_t>(index)]);
    }
  }
  return static_cast<std::int16_t>(count - kCachePagesLeftToOthers);
}

void linux_set_handle_count(int count) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = static_cast<rlim_t>(count);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    limit.rlim_cur = (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted) ? wanted : limit.rlim_max;
    static_cast<void>(setrlimit(RLIMIT_NOFILE, &limit));
  }
}

std::int16_t count_open_files() {
  std::array<int, kScratchFileAttempts> handles{};
  int count = 0;
  bool all_made = true;
  for (int number = 0; number < kScratchFileAttempts; ++number) {
    char name[16];
    scratch_name(number, name);
    int handle = kInvalidHandle;
    if (file_create(name, 0, &handle) != 0) {
      close_and_delete(handles, number - 1);
      count -= 5;
      all_made = false;
      break;
    }
    handles[static_cast<std::size_t>(number)] = handle;
    ++count;
  }
  if (all_made) {
    close_and_delete(handles, kScratchFileAttempts - 1);
    count -= 12;
  }
  if (count > kMaxSystemsCap) count = kMaxSystemsCap;
  return static_cast<std::int16_t>(count);
}
