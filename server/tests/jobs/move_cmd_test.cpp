/*
 * Checks the move order's state machine one call at a time: state 0 with a move order starts the
 * walk and advances to 1, and state 1 finishes.
 */
#include "jobs/move_cmd.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "world/game_world.hpp"

namespace ormela::jobs {
namespace move_cmd_test {

using world::Entity;
using world::Job;
using world::JobAction;
using world::JobData;
using world::JobType;
namespace job_action = world::job_action;
namespace job_data = world::job_data;
namespace task = world::task;

TEST(MoveCommandTest, WalksToTheOrderedCellThenEnds) {
  world::GameWorld world(registry::Registry{}, world::Events{});
  // The pawn has no Position and the world no map, so the expected task can come only from the
  // job's data.
  const Entity pawn = world.store_entity(Pawn{});
  struct Case {
    const char* name;
    std::uint32_t state;
    JobData data;
    JobAction expected;
    // Only a started walk advances the state: the row with other data finishes with its state
    // still 0.
    std::uint32_t state_after;
  };
  const std::vector<Case> cases = {
      {"ordered", 0, job_data::MoveCommand{4, -2, "map_b"}, job_action::Start{task::MoveTo{4, -2, "map_b"}}, 1},
      {"own area", 0, job_data::MoveCommand{1, 1, ""}, job_action::Start{task::MoveTo{1, 1, ""}}, 1},
      {"walked", 1, job_data::MoveCommand{4, -2, "map_b"}, job_action::Finished{}, 1},
      {"other data", 0, job_data::None{}, job_action::Finished{}, 0},
  };
  for (const Case& c : cases) {
    Job job{JobType::MoveCommand, c.state, c.data, {}};
    EXPECT_EQ(move_cmd::fsm(world, pawn, job), c.expected) << c.name;
    EXPECT_EQ(job.state, c.state_after) << c.name;
    EXPECT_EQ(job.data, c.data) << c.name;
  }
}

}  // namespace move_cmd_test
}  // namespace ormela::jobs
