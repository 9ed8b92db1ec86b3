#pragma once

// Memory mapped from the system for one large buffer that is written from start to end (a save's
// text), outside the allocator. The program never clears it: the system hands out zeroed pages as
// they are first touched. A region of several huge pages asks the system to back it with them, so
// that filling it takes a page fault every 2 MiB instead of every 4 KiB (on a virtual machine, the
// first touch of a page can cost tens of microseconds: 80 MB in 4 KiB pages took half a second).

#include <cstddef>

namespace ormela::utils {

// The huge page of the common 64-bit systems. A system without huge pages for such memory serves
// the region in ordinary pages.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} * 1024 * 1024;
// A region of at least this many bytes is laid out in whole huge pages; a smaller one in whole
// ordinary pages, since rounding it to huge pages would cost more memory than its faults cost time.
inline constexpr std::size_t kHugePageRegionMin = 8 * kHugePageBytes;

class MappedRegion {
 public:
  // Holds no memory.
  MappedRegion() = default;
  // At least `bytes` bytes (none when `bytes` is 0), none of them touched yet. Throws
  // std::bad_alloc when the system refuses the memory.
  explicit MappedRegion(std::size_t bytes);
  ~MappedRegion();
  MappedRegion(MappedRegion&& other) noexcept;
  MappedRegion& operator=(MappedRegion&& other) noexcept;
  MappedRegion(const MappedRegion&) = delete;
  MappedRegion& operator=(const MappedRegion&) = delete;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Gives the memory from `offset` to the end back to the system, from the first whole page (huge
  // page, in a region laid out in them) at or after it; the region keeps its size and such pages
  // come back zeroed when they are next touched.
  void release_from(std::size_t offset) noexcept;

 private:
  void unmap() noexcept;

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t page_ = 0;  // the unit the region is laid out in
};

}  // namespace ormela::utils
