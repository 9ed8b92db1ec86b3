#include "utils/mapped_region.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "../support/resident_memory.hpp"

namespace ormela::utils {
namespace mapped_region_test {

using testing_support::resident_bytes;

std::size_t page_bytes() { return testing_support::system_page_bytes(); }

bool all_bytes_are(const char* at, std::size_t bytes, char value) {
  return std::all_of(at, at + bytes, [&](char c) { return c == value; });
}

// A region holds at least what was asked, in whole pages (from kHugePageRegionMin on, in whole huge
// pages on their own boundary), zeroed and writable from its first byte to its last.
TEST(MappedRegion, HoldsWhatWasAskedZeroedAndWritable) {
  const std::size_t page = page_bytes();
  struct Case {
    const char* name;
    std::size_t asked;
    std::size_t size;
    std::size_t alignment;
  };
  const Case cases[] = {
      {"nothing", 0, 0, 1},
      {"a byte", 1, page, page},
      {"a page and a byte", page + 1, 2 * page, page},
      {"just short of huge pages", kHugePageRegionMin - 1, kHugePageRegionMin, page},
      {"huge pages and a byte", kHugePageRegionMin + 1, kHugePageRegionMin + kHugePageBytes, kHugePageBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MappedRegion region(c.asked);
    ASSERT_EQ(region.size(), c.size);
    if (c.size == 0) {
      EXPECT_EQ(region.data(), nullptr);
      continue;
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(region.data()) % c.alignment, 0u);
    EXPECT_TRUE(all_bytes_are(region.data(), page, 0));
    EXPECT_TRUE(all_bytes_are(region.data() + c.size - page, page, 0));
    region.data()[0] = 'a';
    region.data()[c.size - 1] = 'z';
    EXPECT_EQ(region.data()[0], 'a');
    EXPECT_EQ(region.data()[c.size - 1], 'z');
  }
}

// Memory given back from an offset on starts at the first whole page (huge page, in a region laid
// out in them) at or after it: the bytes before stay as they were, the pages after are no longer
// resident and read as zeros, and the region keeps its size.
TEST(MappedRegion, GivesBackTheWholePagesFromAnOffset) {
  const std::size_t page = page_bytes();
  constexpr std::size_t kPages = 8;
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t offset;
    std::size_t kept;  // bytes that keep their contents
  };
  const Case cases[] = {
      {"from the start", kPages * page, 0, 0},
      {"from inside a page", kPages * page, page / 2, page},
      {"from a page's start", kPages * page, 3 * page, 3 * page},
      {"from the end", kPages * page, kPages * page, kPages * page},
      {"from past the end", kPages * page, 2 * kPages * page, kPages * page},
      {"from inside a huge page", kHugePageRegionMin, kHugePageBytes / 2, kHugePageBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MappedRegion region(c.size);
    ASSERT_EQ(region.size(), c.size);
    std::memset(region.data(), 'x', c.size);
    region.release_from(c.offset);
    EXPECT_EQ(region.size(), c.size);
    EXPECT_EQ(resident_bytes(region.data(), c.kept), c.kept);
    EXPECT_EQ(resident_bytes(region.data() + c.kept, c.size - c.kept), 0u);
    EXPECT_TRUE(all_bytes_are(region.data(), c.kept, 'x'));
    EXPECT_TRUE(all_bytes_are(region.data() + c.kept, c.size - c.kept, 0));
  }
}

// A region moves with its memory, and the one it leaves holds nothing.
TEST(MappedRegion, MovesWithItsMemory) {
  const std::size_t page = page_bytes();
  MappedRegion first(page);
  first.data()[0] = 'f';
  const char* const memory = first.data();
  MappedRegion moved(std::move(first));
  EXPECT_EQ(first.data(), nullptr);
  EXPECT_EQ(first.size(), 0u);
  EXPECT_EQ(moved.data(), memory);
  EXPECT_EQ(moved.data()[0], 'f');

  MappedRegion other(2 * page);
  other = std::move(moved);
  EXPECT_EQ(other.data(), memory);
  EXPECT_EQ(other.size(), page);
  EXPECT_EQ(moved.data(), nullptr);
}

}  // namespace mapped_region_test
}  // namespace ormela::utils
