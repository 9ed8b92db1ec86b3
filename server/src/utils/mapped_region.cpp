#include "utils/mapped_region.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

namespace ormela::utils {
namespace {

std::size_t system_page_bytes() {
  const long bytes = ::sysconf(_SC_PAGESIZE);
  return bytes > 0 ? static_cast<std::size_t>(bytes) : std::size_t{4096};
}

std::size_t round_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

MappedRegion::MappedRegion(std::size_t bytes) {
  if (bytes == 0) return;
  const bool huge = bytes >= kHugePageRegionMin;
  const std::size_t unit = huge ? kHugePageBytes : system_page_bytes();
  if (bytes > std::numeric_limits<std::size_t>::max() - 2 * unit) throw std::bad_alloc();
  const std::size_t size = round_up(bytes, unit);
  // A huge page lies on a boundary of its size: one more is mapped to find one, and the ends
  // beyond the region go back at once.
  const std::size_t mapped = huge ? size + kHugePageBytes : size;
  void* const at = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  char* start = static_cast<char*>(at);
  if (huge) {
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t head = round_up(address, kHugePageBytes) - address;
    if (head != 0) ::munmap(start, head);
    start += head;
    const std::size_t tail = mapped - head - size;
    if (tail != 0) ::munmap(start + size, tail);
    // A system that has no huge pages for such memory refuses or ignores the request: the region is
    // then served in ordinary pages.
    (void)::madvise(start, size, MADV_HUGEPAGE);
  }
  data_ = start;
  size_ = size;
  page_ = huge ? kHugePageBytes : system_page_bytes();
}

MappedRegion::~MappedRegion() { unmap(); }

MappedRegion::MappedRegion(MappedRegion&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      page_(std::exchange(other.page_, 0)) {}

MappedRegion& MappedRegion::operator=(MappedRegion&& other) noexcept {
  if (this != &other) {
    unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    page_ = std::exchange(other.page_, 0);
  }
  return *this;
}

void MappedRegion::release_from(std::size_t offset) noexcept {
  if (data_ == nullptr) return;
  const std::size_t from = round_up(std::min(offset, size_), page_);
  if (from < size_) (void)::madvise(data_ + from, size_ - from, MADV_DONTNEED);
}

void MappedRegion::unmap() noexcept {
  if (data_ != nullptr) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  page_ = 0;
}

}  // namespace ormela::utils
