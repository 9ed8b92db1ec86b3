/*
 * Checks when the world's stockpile counters move: one per area and one over all areas. Each test
 * builds a Yard, reads a counter, changes the world through its ordinary calls and compares. Only
 * a difference matters, not its size. The counters are read after the setup, because placing the
 * stockpile and the stone on it counts as well.
 */
#include "world/stockpile_watch.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::world {
namespace stockpile_watch_test {

// An area "a" with a 3 x 2 stockpile at (4, 4), a stone lying on it at (5, 5) and one off it at
// (1, 1), and a pawn.
struct Yard {
  GameWorld world{registry::Registry{}, Events{}};
  Entity on;
  Entity off;
  Entity pawn;

  Yard() {
    world.cartographer.create_map("a", 10, 10);
    // Covers x from 4 to 6 and y from 4 to 5, so (6, 4) and (4, 5) are on it. Its handle is not
    // kept: tests fetch it as the first stockpile candidate, which works because the yard has just
    // one.
    world.spawn_raw(Position{4, 4, "a"}, Zone{ZoneType::Stockpile, 3, 2, false});
    on = world.spawn_raw(Position{5, 5, "a"}, EntityType("Stone"), ItemStack{1, 5}).first;
    off = world.spawn_raw(Position{1, 1, "a"}, EntityType("Stone"), ItemStack{1, 5}).first;
    pawn = world.spawn_raw(Position{0, 0, "a"}, Pawn{}).first;
  }
};

TEST(StockpileWatchTest, OnlyChangesOnAStockpileCellCount) {
  struct Case {
    std::string name;
    std::function<void(Yard&)> change;
    bool counted;
  };
  // Both ends of a move matter for an item: leaving a stockpile cell counts as much as arriving on
  // one. Pawns do not count at either.
  const std::vector<Case> cases = {
      {"an item put on a stockpile cell",
       [](Yard& y) { y.world.spawn_raw(Position{6, 4, "a"}, EntityType("Log")); }, true},
      {"an item put down elsewhere", [](Yard& y) { y.world.spawn_raw(Position{2, 8, "a"}, EntityType("Log")); }, false},
      {"an item there marked changed (its stack grew)", [](Yard& y) { y.world.mark_dirty(y.on); }, true},
      {"an item elsewhere marked changed", [](Yard& y) { y.world.mark_dirty(y.off); }, false},
      {"an item there queued for destruction", [](Yard& y) { y.world.destroy_entity(y.on); }, true},
      {"an item lifted from there", [](Yard& y) { y.world.clear_position(y.on); }, true},
      {"an item moved onto it", [](Yard& y) { y.world.set_position(y.off, Position{4, 5, "a"}); }, true},
      {"an item moved off it", [](Yard& y) { y.world.set_position(y.on, Position{1, 2, "a"}); }, true},
      {"an item moved about elsewhere", [](Yard& y) { y.world.set_position(y.off, Position{2, 2, "a"}); }, false},
      {"a pawn walking across it", [](Yard& y) { y.world.set_position(y.pawn, Position{5, 4, "a"}); }, false},
      {"a pawn there marked changed",
       [](Yard& y) {
         // The pawn has to stand on the stockpile before it is marked; neither the step nor the
         // mark may count.
         y.world.set_position(y.pawn, Position{5, 4, "a"});
         y.world.mark_dirty(y.pawn);
       },
       false},
      {"a stockpile made", [](Yard& y) { y.world.spawn_raw(Position{0, 8, "a"}, Zone{ZoneType::Stockpile, 1, 1, false}); },
       true},
      {"a zone of another kind made",
       [](Yard& y) { y.world.spawn_raw(Position{0, 8, "a"}, Zone{ZoneType::Harvest, 1, 1, false}); }, false},
      {"the stockpile removed",
       [](Yard& y) {
         // Destroying only queues the entity. Taking the list and finalizing it completes the
         // removal, and the counters are compared after both steps.
         y.world.destroy_entity(y.world.candidates().in_area(CandidateClass::Stockpile, "a").front());
         y.world.finalize_destroy_list(y.world.take_destroy_list());
       },
       true},
  };
  for (const Case& c : cases) {
    // A fresh yard for each case, so an earlier change cannot hide or cause a later one.
    Yard y;
    const std::uint64_t before = y.world.stockpile_version("a");
    const std::uint64_t all_before = y.world.stockpile_changes();
    c.change(y);
    EXPECT_EQ(y.world.stockpile_version("a") != before, c.counted) << c.name;
    EXPECT_EQ(y.world.stockpile_changes() != all_before, c.counted) << c.name;
    // A change in "a" must not leak into another area, and asking about an area that was not
    // created gives 0.
    EXPECT_EQ(y.world.stockpile_version("b"), 0U) << c.name;
  }
}

TEST(StockpileWatchTest, ARemovedStockpileNoLongerCountsItsCells) {
  Yard y;
  y.world.destroy_entity(y.world.candidates().in_area(CandidateClass::Stockpile, "a").front());
  y.world.finalize_destroy_list(y.world.take_destroy_list());
  // Read after the removal, which itself counts. The stone still lies at (5, 5), but that cell is
  // no longer part of a stockpile.
  const std::uint64_t before = y.world.stockpile_version("a");
  y.world.mark_dirty(y.on);
  EXPECT_EQ(y.world.stockpile_version("a"), before);
}

// Marks count by what lies in the slot now: an item put back after being lifted counts again, and
// a pawn that takes over the slot of an item that lay on the stockpile does not.
TEST(StockpileWatchTest, MarksFollowWhatTheSlotHoldsNow) {
  Yard y;
  y.world.clear_position(y.on);
  y.world.set_position(y.on, Position{5, 5, "a"});
  // Lifting and putting back both count, so the value is read after them to leave the mark as the
  // only change.
  std::uint64_t before = y.world.stockpile_version("a");
  y.world.mark_dirty(y.on);
  EXPECT_NE(y.world.stockpile_version("a"), before);

  // Removes the stone at once, without the destroy list, so its slot is free for the next spawn.
  y.world.remove_entity_now(y.on);
  const Entity pawn = y.world.spawn_raw(Position{5, 5, "a"}, Pawn{}).first;
  // If the pawn got another slot, the checks below would pass without testing anything, so the
  // test stops here.
  ASSERT_EQ(pawn.index, y.on.index);
  // Read again because removing the stone from its stockpile cell may have moved the counter.
  before = y.world.stockpile_version("a");
  y.world.mark_dirty(pawn);
  y.world.mark_dirty(y.on);  // the item's stale handle
  EXPECT_EQ(y.world.stockpile_version("a"), before);
}

}  // namespace stockpile_watch_test
}  // namespace ormela::world
