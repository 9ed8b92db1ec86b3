/*
 * Checks the record of placement searches that failed: which searches it answers as known misses,
 * when it drops them and how many it holds. Each test fills a fresh PlacementMisses through record
 * and then asks known or size. Each of these calls names a map version, because a miss counts only
 * for the version it was recorded under. search_of assembles the searches, so a test spells out
 * just the parts it varies.
 */
#include "world/placement_misses.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ormela::world {
namespace placement_misses_test {

constexpr std::uint64_t kVersion = 7;

// Two rects, so that a case can drop or move the second while the first stays the same.
const std::vector<PlotRect> kZones = {{0, 0, 4, 4}, {8, 8, 2, 2}};

// Defaulted and braced lists are temporaries that last until the end of the calling statement,
// which is why the tests build a search right inside the call to record or known.
PlacementMisses::Search search_of(std::uint32_t w, std::uint32_t h, const std::vector<PlotRect>& excluded,
                                  std::optional<PlotRect> bounding = std::nullopt,
                                  const std::vector<I32Pair>& openings = {}) {
  return PlacementMisses::Search{w, h, excluded, bounding, openings};
}

// A miss answers only the very search that failed: each part of it tells searches apart.
TEST(PlacementMissesTest, KnowsOnlyTheSearchThatFailed) {
  PlacementMisses misses;
  const std::vector<I32Pair> door = {{1, 3}};
  // The one recorded miss. Each false case below differs from it in a single part, so a failure
  // points at the part that was not compared.
  misses.record(kVersion, search_of(4, 3, kZones, PlotRect{0, 0, 20, 20}, door));
  // A true prefix of kZones: comparing only the rects both lists share would take it for a match.
  const std::vector<PlotRect> fewer = {kZones.front()};
  const std::vector<PlotRect> moved = {kZones.front(), {8, 9, 2, 2}};
  const std::vector<I32Pair> no_openings;
  const std::vector<I32Pair> other_door = {{0, 3}};
  // Begins with the recorded door, so the length of the list has to count as well.
  const std::vector<I32Pair> door_and_portal = {{1, 3}, {4, 0}};
  struct Case {
    std::string name;
    std::uint64_t version;
    std::uint32_t w, h;
    // Held by reference, so the lists must be named objects that outlive cases; a braced list here
    // would dangle.
    const std::vector<PlotRect>& excluded;
    std::optional<PlotRect> bounding;
    const std::vector<I32Pair>& openings;
    bool known;
  };
  const std::vector<Case> cases = {
      {"the same search", kVersion, 4, 3, kZones, PlotRect{0, 0, 20, 20}, door, true},
      {"another map version", kVersion + 1, 4, 3, kZones, PlotRect{0, 0, 20, 20}, door, false},
      {"another width", kVersion, 3, 3, kZones, PlotRect{0, 0, 20, 20}, door, false},
      {"another height", kVersion, 4, 4, kZones, PlotRect{0, 0, 20, 20}, door, false},
      {"fewer excluded rects", kVersion, 4, 3, fewer, PlotRect{0, 0, 20, 20}, door, false},
      {"an excluded rect moved", kVersion, 4, 3, moved, PlotRect{0, 0, 20, 20}, door, false},
      {"no bounding rect", kVersion, 4, 3, kZones, std::nullopt, door, false},
      {"another bounding rect", kVersion, 4, 3, kZones, PlotRect{0, 0, 20, 21}, door, false},
      {"no opening", kVersion, 4, 3, kZones, PlotRect{0, 0, 20, 20}, no_openings, false},
      {"another opening", kVersion, 4, 3, kZones, PlotRect{0, 0, 20, 20}, other_door, false},
      {"one more opening", kVersion, 4, 3, kZones, PlotRect{0, 0, 20, 20}, door_and_portal, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(misses.known(c.version, search_of(c.w, c.h, c.excluded, c.bounding, c.openings)), c.known);
  }
}

TEST(PlacementMissesTest, ANewMapVersionForgetsTheEarlierMisses) {
  PlacementMisses misses;
  misses.record(kVersion, search_of(4, 4, {}));
  misses.record(kVersion, search_of(2, 2, kZones));
  misses.record(kVersion, search_of(2, 2, kZones));  // kept once
  EXPECT_EQ(misses.size(kVersion), 2U);

  // Recording under version 8 drops both misses of version 7, so the size is 1 and not 3.
  misses.record(kVersion + 1, search_of(5, 5, {}));
  EXPECT_EQ(misses.size(kVersion + 1), 1U);
  EXPECT_FALSE(misses.known(kVersion + 1, search_of(4, 4, {})));
  // Asking with the old version does not bring its misses back.
  EXPECT_FALSE(misses.known(kVersion, search_of(4, 4, {})));
  EXPECT_TRUE(misses.known(kVersion + 1, search_of(5, 5, {})));
}

TEST(PlacementMissesTest, KeepsABoundedNumberAndForgetsTheOldestFirst) {
  PlacementMisses misses;
  const auto kept = static_cast<std::uint32_t>(PlacementMisses::kMaxKept);
  // Records one search more than fits: with a limit of N the widths run from 1 to N + 1, and the
  // last one pushes out width 1.
  for (std::uint32_t w = 1; w <= kept + 1; ++w) misses.record(kVersion, search_of(w, 1, {}));
  EXPECT_EQ(misses.size(kVersion), PlacementMisses::kMaxKept);
  EXPECT_FALSE(misses.known(kVersion, search_of(1, 1, {})));
  // Width 2 is now the oldest one left, which shows that a full store gives up a single miss and
  // not a whole batch.
  EXPECT_TRUE(misses.known(kVersion, search_of(2, 1, {})));
  EXPECT_TRUE(misses.known(kVersion, search_of(kept + 1, 1, {})));
}

}  // namespace placement_misses_test
}  // namespace ormela::world
