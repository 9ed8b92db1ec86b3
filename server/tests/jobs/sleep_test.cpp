/*
 * Checks which bed a sleeping pawn is given and how the sleep job steps through its states.
 * Hand-placed layouts pin the choice down one rule at a time, then random worlds compare the same
 * search with a brute-force one written here, and the last test drives the job's state machine by
 * hand. The searches share one fixture, which is built afresh for each case or round so that beds,
 * claims and terrain do not carry over. Only the chosen entity is compared, so scores are tested
 * through the order they put beds in.
 */
#include "jobs/sleep.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../support/plain_walks.hpp"
#include "../support/planner_world.hpp"

namespace ormela::jobs {
namespace sleep_test {

using world::Entity;
using world::Job;
using world::JobAction;
using world::JobData;
using world::JobType;
using world::NearestTarget;
namespace job_action = world::job_action;
namespace job_data = world::job_data;
namespace task = world::task;


// Three maps, map_a and map_b joined by a portal, map_c apart, and a pawn of "ana" at (5,5) of map_a.
struct BedWorld : testing::PlannerWorld {
  Entity pawn;

  // map_a is large because some cases need beds far off, such as (5,110), whose squared distance
  // of 11025 must exceed the 10000 added for another area.
  BedWorld() : PlannerWorld({{"map_a", 300, 300}, {"map_b", 20, 20}, {"map_c", 20, 20}}) {
    // The pawn at (5,5) is √50 = 7.07 cells from this portal, the first leg in each cross-area
    // score below.
    world.cartographer.add_portal("map_a", {0, 0}, "map_b", {0, 0});
    pawn = world.spawn_raw(Position{5, 5, "map_a"}, Pawn{}, Owner{"ana"}).first;
  }
  // With no owner given, the bed gets no Owner component at all, rather than one with an empty id.
  Entity bed(std::int32_t x, std::int32_t y, std::optional<std::string> owner, const std::string& area = "map_a") {
    const Entity e = world.spawn_raw(Position{x, y, area}, Sleepable{1.0}).first;
    if (owner) world.ecs.insert(e, Owner{*owner});
    return e;
  }
};

TEST(SleepTest, TheNearestBedOfThePawnsOwnerIsFoundInAnyAreaItCanWalkTo) {
  struct Case {
    const char* name;
    // Places the beds and answers the one expected (none: the pawn sleeps on the ground).
    std::optional<Entity> (*setup)(BedWorld& w, ExcludeSet& exclude);
  };
  const std::vector<Case> cases = {
      {"nearest of the owner's beds",
       [](BedWorld& w, ExcludeSet&) -> std::optional<Entity> {
         w.bed(9, 5, "ana");
         // Scores 1² + 2² = 5 against 16 for the bed at (9,5). The two beds added next would score
         // 1, so ignoring ownership would change the answer.
         const Entity near = w.bed(6, 7, "ana");
         w.bed(5, 6, "bo");      // another owner's
         w.bed(5, 4, std::nullopt);  // nobody's
         return near;
       }},
      {"claimed or excluded beds are passed over",
       [](BedWorld& w, ExcludeSet& exclude) -> std::optional<Entity> {
         const Entity claimed = w.bed(5, 6, "ana");
         w.world.ecs.insert(claimed, Reserved{"someone"});
         exclude.insert(w.bed(6, 5, "ana"));
         // Scores 3² + 3² = 18, while the claimed and the excluded bed would each score 1.
         return w.bed(8, 8, "ana");
       }},
      {"a bed in another area scores the walk through the portal plus 10000",
       [](BedWorld& w, ExcludeSet&) -> std::optional<Entity> {
         w.bed(5, 110, "ana");                         // 11025
         w.bed(5, 5, "ana", "map_b");                  // (7.07 + 7.07)² = 200, + 10000
         return w.bed(1, 0, "ana", "map_b");           // (7.07 + 1)² = 65.1, rounded 65, + 10000
       }},
      {"a bed on the far portal's own cell is passed over: no walk from this side ends there",
       [](BedWorld& w, ExcludeSet&) -> std::optional<Entity> {
         // Counted, this bed would score 7.07² = 50, + 10000, and beat the 10200 of the expected
         // one.
         w.bed(0, 0, "ana", "map_b");
         return w.bed(5, 5, "ana", "map_b");
       }},
      {"a bed in the pawn's area wins when nearer than that",
       [](BedWorld& w, ExcludeSet&) -> std::optional<Entity> {
         w.bed(1, 0, "ana", "map_b");                  // 10065
         return w.bed(5, 60, "ana");                   // 3025
       }},
      {"an equal score goes to the bed first in store order, whatever its area",
       [](BedWorld& w, ExcludeSet&) -> std::optional<Entity> {
         const Entity first = w.bed(2, 0, "ana", "map_b");  // (7.07 + 2)² = 82.3, rounded 82, + 10000
         // Added second, so it loses the tie at 10082 even though it lies in the pawn's own area.
         w.bed(76, 76, "ana");                               // 71² + 71² = 10082
         return first;
       }},
      {"beds no walk reaches are passed over",
       [](BedWorld& w, ExcludeSet&) -> std::optional<Entity> {
         w.bed(5, 5, "ana", "map_c");  // no portal leads there
         // The water fills column 20 over the full height of 300, leaving no way round. The bed
         // behind it would score 20² = 400, far below the 145² = 21025 of the bed expected.
         for (std::int32_t y = 0; y < 300; ++y) w.world.cartographer.set_tile("map_a", 20, y, TileKind::Water);
         w.bed(25, 5, "ana");  // across the river
         return w.bed(5, 150, "ana");
       }},
      {"the only bed is claimed by another pawn",
       [](BedWorld& w, ExcludeSet&) -> std::optional<Entity> {
         w.world.ecs.insert(w.bed(6, 6, "ana"), Reserved{"bo-1"});
         return std::nullopt;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BedWorld w;
    ExcludeSet exclude;
    const std::optional<Entity> expected = c.setup(w, exclude);
    const std::optional<NearestTarget> found = sleep::find_nearest_sleepable(w.world, w.pawn, exclude);
    EXPECT_EQ(found ? std::optional<Entity>(found->entity) : std::nullopt, expected);
  }
}

// The bed search the plain way: every bed of the owner in every area, the smallest score by the
// plain walk there first and the lower slot among equal ones, passing over those no walk reaches.
std::optional<Entity> plain_nearest_bed(const world::GameWorld& world, Entity pawn, const ExcludeSet& exclude) {
  // The pawn must have a position, as the result is dereferenced unchecked.
  const Position& here = *world.ecs.get<Position>(pawn);
  std::optional<Entity> best;
  std::int64_t best_score = 0;
  // Visits only entities holding all three components, so a bed without an owner never reaches the
  // test of the id.
  world.ecs.each<Position, Sleepable, Owner>([&](Entity bed, const Position& at, const Sleepable&, const Owner& owner) {
    // The owner is fixed to "ana", so this stands in for the real search only when the pawn is
    // hers, as the fixture's is.
    if (owner.id != "ana" || exclude.contains(bed) || world.ecs.has<Reserved>(bed)) return;
    // Must come before the score: plain_walk returns an optional that the next line dereferences
    // without testing it.
    if (cell_out_of_reach(world, here, at.area, I32Pair{at.x, at.y})) return;
    const std::int64_t score = testing::plain_walk(world, here, at)->score;
    // Comparing slots on equal scores makes the result independent of the order in which beds are
    // visited.
    if (!best || score < best_score || (score == best_score && bed.index < best->index)) {
      best = bed;
      best_score = score;
    }
  });
  return best;
}

TEST(SleepTest, TheBedFoundIsTheOneAPlainSearchOfEveryBedFinds) {
  // Beds of three owners scattered over the linked areas (many at equal distances), some claimed,
  // walled in or moved about, pawns in every area; the search looks nearest first and must still
  // answer what the plain search answers.
  std::mt19937 rng(19);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<std::string> areas = {"map_a", "map_b", "map_c"};
  for (int round = 0; round < 20; ++round) {
    BedWorld w;
    const auto place = [&] {
      // Coordinates stay below 20 so that a cell exists in each of the three maps; in map_a this
      // uses just the corner by the portal.
      return Position{pick(20), pick(20), areas[static_cast<std::size_t>(pick(3))]};
    };
    for (int wall = 0; wall < 30; ++wall) {
      const Position at = place();
      w.world.cartographer.set_blocking(at.area, at.x, at.y, true);
    }
    std::vector<Entity> beds;
    for (int i = 0; i < 60; ++i) {
      const Position at = place();
      const std::vector<std::optional<std::string>> owners = {"ana", "bo", std::nullopt};
      beds.push_back(w.bed(at.x, at.y, owners[static_cast<std::size_t>(pick(3))], at.area));
      // About one bed in six is claimed, whoever owns it.
      if (pick(6) == 0) w.world.ecs.insert(beds.back(), Reserved{"x"});
    }
    for (int step = 0; step < 10; ++step) {
      const Position from = place();
      w.world.set_position(w.pawn, from);
      // The excluded bed is drawn from all 60, so it is often one the pawn could not have had
      // anyway.
      const ExcludeSet exclude = {beds[static_cast<std::size_t>(pick(60))]};
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
      const std::optional<NearestTarget> found = sleep::find_nearest_sleepable(w.world, w.pawn, exclude);
      EXPECT_EQ(found ? std::optional<Entity>(found->entity) : std::nullopt, plain_nearest_bed(w.world, w.pawn, exclude));
      // Moving a bed after the comparison, perhaps into another area, makes the next step search a
      // world that has changed since the last answer.
      w.world.set_position(beds[static_cast<std::size_t>(pick(60))], place());
    }
  }
}

TEST(SleepTest, APawnWithoutOwnerOrPositionGetsNoBed) {
  BedWorld w;
  w.bed(6, 6, std::nullopt);
  w.bed(6, 7, "ana");
  // No Owner here and no Position on the next pawn: each lacks one of the two things the search
  // needs.
  const Entity stray = w.world.spawn_raw(Position{5, 5, "map_a"}, Pawn{}).first;
  const Entity lifted = w.world.spawn_raw(Pawn{}, Owner{"ana"}).first;
  EXPECT_FALSE(sleep::find_nearest_sleepable(w.world, stray, {}).has_value()) << "unowned beds are nobody's";
  EXPECT_FALSE(sleep::find_nearest_sleepable(w.world, lifted, {}).has_value());
}

TEST(SleepTest, TheJobWalksOntoTheBedAndSleepsThereOrSleepsWhereThePawnStands) {
  BedWorld w;
  const Entity stray = w.world.spawn_raw(Position{5, 5, "map_a"}, Pawn{}).first;
  const Entity bed = w.bed(7, 3, "ana");

  Job job{JobType::Sleep, 0, job_data::None{}, {}};
  // One job object goes through all three calls, because state and data carry the progress: 0
  // picks the bed and starts the walk, 1 starts the sleep, 2 finishes.
  JobAction action = sleep::fsm(w.world, w.pawn, job);
  EXPECT_EQ(action, JobAction(job_action::Start{task::MoveTo{7, 3, "map_a"}}));
  EXPECT_EQ(job.state, 1u);
  EXPECT_EQ(job.data, JobData(job_data::TargetEntity{bed}));
  action = sleep::fsm(w.world, w.pawn, job);
  EXPECT_EQ(action, JobAction(job_action::Start{task::SleepAt{bed, sleep::kSleepTicks}}));
  EXPECT_EQ(job.state, 2u);
  EXPECT_EQ(sleep::fsm(w.world, w.pawn, job), JobAction(job_action::Finished{}));

  Job ground{JobType::Sleep, 0, job_data::None{}, {}};
  // The stray has no owner and so finds no bed. The job skips the walk, going from state 0
  // straight to 2, with the pawn itself as the place to sleep.
  action = sleep::fsm(w.world, stray, ground);
  EXPECT_EQ(action, JobAction(job_action::Start{task::SleepAt{stray, sleep::kSleepTicks}}));
  EXPECT_EQ(ground.state, 2u);
  EXPECT_EQ(ground.data, JobData(job_data::TargetEntity{stray}));

  Job lost{JobType::Sleep, 1, job_data::None{}, {}};
  EXPECT_EQ(sleep::fsm(w.world, w.pawn, lost), JobAction(job_action::Finished{})) << "no bed in the data";
  // The target is valid here, so it is the unknown state alone that ends the job.
  Job beyond{JobType::Sleep, 7, job_data::TargetEntity{bed}, {}};
  EXPECT_EQ(sleep::fsm(w.world, w.pawn, beyond), JobAction(job_action::Finished{}));
}

}  // namespace sleep_test
}  // namespace ormela::jobs
