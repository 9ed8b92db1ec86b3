/*
 * Checks which sprite sheet cells count as colonist sprites, at the corners, just outside them and
 * at the largest 32-bit values.
 */
#include "sprites.hpp"

#include <gtest/gtest.h>

namespace ormela {
namespace sprites_test {

TEST(Sprites, ColonistCellsAreColumnsTenToFourteenAndRowsOneToSeven) {
  struct Case {
    std::uint32_t x, y;
    bool valid;
  };
  const Case cases[] = {
      {10, 1, true},  {14, 7, true},  {12, 4, true},  {14, 1, true},  {10, 7, true},
      {9, 1, false},  {15, 3, false}, {10, 0, false}, {10, 8, false}, {0, 0, false},
      {4294967295u, 4, false},        {12, 4294967295u, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_colonist_sprite(c.x, c.y), c.valid) << c.x << "," << c.y;
  }
  // Five columns times seven rows give 35, so another accepted cell anywhere in the 32 by 32 area
  // would break the count.
  int count = 0;
  for (std::uint32_t x = 0; x < 32; ++x) {
    for (std::uint32_t y = 0; y < 32; ++y) count += is_valid_colonist_sprite(x, y) ? 1 : 0;
  }
  EXPECT_EQ(count, 35);
  EXPECT_TRUE(is_valid_colonist_sprite(kDefaultColonistSprite.x, kDefaultColonistSprite.y));
}

}  // namespace sprites_test
}  // namespace ormela
