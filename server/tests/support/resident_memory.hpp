#pragma once

// How much of a stretch of memory sits in physical memory, as the system tells it page by page.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ormela::testing_support {

inline std::size_t system_page_bytes() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// The resident bytes, in whole pages, of the mapped memory from `at` (a page boundary) on for
// `bytes`; 0 when the system cannot tell.
inline std::size_t resident_bytes(const char* at, std::size_t bytes) {
  const std::size_t page = system_page_bytes();
  if (bytes == 0) return 0;
  std::vector<unsigned char> pages((bytes + page - 1) / page);
  if (::mincore(const_cast<char*>(at), bytes, pages.data()) != 0) return 0;
  return static_cast<std::size_t>(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; })) *
         page;
}

}  // namespace ormela::testing_support
