// Counting parts of the measurements (capacity.h), without any screen, so the
// tests link them without the toolkit.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>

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

// The highest number a three-digit measurement name can carry.
constexpr int kLastScratchNumber = 999;

// One measurement file, created exclusively: a name that is taken (another
// program's file, a planted link) is passed over for the next number and
// never opened, emptied or removed.
int create_scratch(int* number, int* handle) {
  for (; *number <= kLastScratchNumber; ++*number) {
    char name[16];
    scratch_name(*number, name);
    const int result = file_create_new(name, handle);
    struct stat taken;
    if (result == kErrAccessDenied && lstat(name, &taken) == 0) continue;
    return result;
  }
  return kErrAccessDenied;  // every name is taken
}

void close_and_delete(const std::array<int, kScratchFileAttempts>& handles,
                      const std::array<int, kScratchFileAttempts>& numbers, int newest) {
  // kept on purpose: results of closing and deleting are not examined; a file
  // that cannot be deleted cannot be helped here. Only a name that still
  // names the file this measurement made is deleted.
  for (int made = newest; made >= 0; --made) {
    char name[16];
    scratch_name(numbers[static_cast<std::size_t>(made)], name);
    const int handle = handles[static_cast<std::size_t>(made)];
    const bool ours = file_is_named(handle, name) == 1;
    static_cast<void>(file_close(handle));
    if (ours) static_cast<void>(file_delete(name));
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
  std::array<int, kScratchFileAttempts> numbers{};
  int count = 0;
  bool all_made = true;
  int number = 0;
  for (int made = 0; made < kScratchFileAttempts; ++made, ++number) {
    int handle = kInvalidHandle;
    if (create_scratch(&number, &handle) != 0) {
      close_and_delete(handles, numbers, made - 1);
      count -= 5;
      all_made = false;
      break;
    }
    handles[static_cast<std::size_t>(made)] = handle;
    numbers[static_cast<std::size_t>(made)] = number;
    ++count;
  }
  if (all_made) {
    close_and_delete(handles, numbers, kScratchFileAttempts - 1);
    count -= 12;
  }
  if (count > kMaxSystemsCap) count = kMaxSystemsCap;
  return static_cast<std::int16_t>(count);
}
