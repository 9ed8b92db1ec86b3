#include "jobs/walk_aim.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../support/planner_world.hpp"
#include "jobs/planner.hpp"
#include "world/job_model.hpp"

namespace ormela::jobs {
namespace walk_aim_test {

using world::JobType;
namespace job_data = world::job_data;
namespace task = world::task;

constexpr I32Pair kPawnAt{2, 5};
constexpr I32Pair kTargetAt{6, 5};

// A pawn on an open 12x12 map and, four cells east of it, the one-cell target of its job.
struct Yard : testing::PlannerWorld {
  Entity pawn;
  Entity target;
  Yard() : PlannerWorld({{"a", 12, 12}}) {
    pawn = world.spawn_raw(Position{kPawnAt.first, kPawnAt.second, "a"}, Pawn{}).first;
    target = world.spawn_raw(Position{kTargetAt.first, kTargetAt.second, "a"}).first;
  }
};

std::int64_t distance_sq(I32Pair a, I32Pair b) {
  const std::int64_t dx = a.first - b.first;
  const std::int64_t dy = a.second - b.second;
  return dx * dx + dy * dy;
}

// A walk of a job of each kind, cut short because its goal cell came to block, is aimed again at
// the open cell beside the job's target nearest the pawn when it headed for that target (its goal
// lay on the target or next to it); a walk that headed elsewhere, a flight from a foe and a walk
// of a job without a target are laid again as they were (none).
TEST(WalkAimTest, ACutWalkIsAimedBesideTheTargetItHeadedFor) {
  struct Case {
    const char* what;
    JobType kind;
    bool with_target;
    I32Pair goal;
    bool aimed_again;
  };
  const std::vector<Case> cases = {
      {"a walk next to a tree to chop", JobType::Chop, true, {5, 5}, true},
      {"a walk onto food", JobType::Eat, true, kTargetAt, true},
      {"a walk onto a bed", JobType::Sleep, true, kTargetAt, true},
      {"a walk that headed elsewhere", JobType::Chop, true, {2, 9}, false},
      {"a flight from a foe", JobType::Flee, true, {5, 5}, false},
      {"a wander", JobType::Wander, false, {5, 5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Yard y;
    y.world.cartographer.set_blocking("a", c.goal.first, c.goal.second, true);
    const world::JobData data = c.with_target ? world::JobData{job_data::TargetEntity{y.target}} : world::JobData{};
    const world::Job job{c.kind, 1, data, {}};

    const std::optional<task::MoveTo> again =
        aim_cut_walk(y.world, y.pawn, job, task::MoveTo{c.goal.first, c.goal.second, "a"});

    if (!c.aimed_again) {
      EXPECT_EQ(again, std::nullopt);
      continue;
    }
    ASSERT_TRUE(again.has_value());
    // The reference: the open cells next to the target, the nearest of them to the pawn.
    std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
      for (std::int32_t dx = -1; dx <= 1; ++dx) {
        const I32Pair cell{kTargetAt.first + dx, kTargetAt.second + dy};
        if (cell == kTargetAt || y.world.cartographer.is_blocking("a", cell.first, cell.second)) continue;
        nearest = std::min(nearest, distance_sq(cell, kPawnAt));
      }
    }
    const I32Pair cell{again->x, again->y};
    EXPECT_EQ(again->area, "a");
    EXPECT_NE(cell, c.goal);
    EXPECT_NE(cell, kTargetAt);
    EXPECT_LE(std::abs(cell.first - kTargetAt.first), 1);
    EXPECT_LE(std::abs(cell.second - kTargetAt.second), 1);
    EXPECT_FALSE(y.world.cartographer.is_blocking("a", cell.first, cell.second));
    EXPECT_EQ(distance_sq(cell, kPawnAt), nearest);
  }
}

}  // namespace walk_aim_test
}  // namespace ormela::jobs
