// The first-covering-rectangle map answers every cell as testing the rectangles in priority order
// would, clipped to the map, whether it keeps a few rectangles as they are or paints many into a
// map of cells: an entity off the map is never covered, with one rectangle or three hundred.

#include "world/zone_cover.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace ormela::world {
namespace zone_cover_test {

constexpr std::uint32_t kMapWidth = 12;
constexpr std::uint32_t kMapHeight = 9;
// Cells probed around the map, so that rectangles reaching past its edges are seen there too.
constexpr std::int64_t kProbeMargin = 6;

std::optional<std::size_t> first_by_testing(const std::vector<PlotRect>& rects, std::int64_t x, std::int64_t y) {
  if (x < 0 || y < 0 || x >= kMapWidth || y >= kMapHeight) return std::nullopt;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const auto& [rx, ry, w, h] = rects[i];
    if (x >= rx && x < std::int64_t{rx} + w && y >= ry && y < std::int64_t{ry} + h) return i;
  }
  return std::nullopt;
}

std::vector<PlotRect> random_rects(std::mt19937& rng, std::size_t count) {
  std::uniform_int_distribution<std::int32_t> corner(-8, 16);
  std::uniform_int_distribution<std::uint32_t> side(0, 7);
  std::vector<PlotRect> rects;
  for (std::size_t i = 0; i < count; ++i) rects.emplace_back(corner(rng), corner(rng), side(rng), side(rng));
  return rects;
}

void expect_same_as_testing(const std::vector<PlotRect>& rects) {
  const FirstCover cover(rects, kMapWidth, kMapHeight);
  std::set<std::pair<std::int64_t, std::int64_t>> covered;
  cover.each_covered([&](std::int32_t x, std::int32_t y) { covered.emplace(x, y); });
  for (std::int64_t y = -kProbeMargin; y < kMapHeight + kProbeMargin; ++y) {
    for (std::int64_t x = -kProbeMargin; x < kMapWidth + kProbeMargin; ++x) {
      const std::optional<std::size_t> expected = first_by_testing(rects, x, y);
      ASSERT_EQ(cover.first_at(x, y), expected) << rects.size() << " rectangles, cell " << x << "," << y;
      ASSERT_EQ(covered.count({x, y}) == 1, expected.has_value()) << rects.size() << " rectangles, cell " << x << "," << y;
    }
  }
}

TEST(FirstCoverTest, AnswersAsTestingInTurnWhateverTheNumberOfRectangles) {
  std::mt19937 rng(20261216);
  // Counts on both sides of the number kept as rectangles, up to many more.
  for (const std::size_t count : {0, 1, 2, 3, 4, 5, 6, 9, 40, 300}) {
    for (int round = 0; round < 20; ++round) expect_same_as_testing(random_rects(rng, count));
  }
}

TEST(FirstCoverTest, RectanglesOffTheMapDoNotCountTowardsTheFewKeptAsTheyAre) {
  // Four rectangles on the map after many wholly off it, overlapping so that order matters.
  std::vector<PlotRect> rects(20, PlotRect{-10, -10, 3, 3});
  rects.emplace_back(2, 2, 4, 4);
  rects.emplace_back(0, 0, 12, 9);
  rects.emplace_back(-3, 5, 6, 10);
  rects.emplace_back(10, 7, 5, 5);
  expect_same_as_testing(rects);
  const FirstCover cover(rects, kMapWidth, kMapHeight);
  EXPECT_EQ(cover.first_at(3, 3), 20u);
  EXPECT_EQ(cover.first_at(11, 8), 21u);
  EXPECT_EQ(cover.first_at(-1, 6), std::nullopt);
}

TEST(FirstCoverTest, AMapWithoutCellsCoversNothing) {
  const std::vector<PlotRect> rects{{0, 0, 5, 5}};
  const FirstCover cover(rects, 0, 0);
  EXPECT_EQ(cover.first_at(0, 0), std::nullopt);
  int cells = 0;
  cover.each_covered([&](std::int32_t, std::int32_t) { ++cells; });
  EXPECT_EQ(cells, 0);
}

}  // namespace zone_cover_test
}  // namespace ormela::world
