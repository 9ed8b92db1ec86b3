/*
 * Runs the task functions of jobs against a small world and checks what they return and what they
 * leave on the entities. start_task is asked whether a task may begin, tick_task reads the pawn's
 * ActiveTask and reports running or finished, and complete_task applies the end of a task. Tests
 * that use a Stage build their own, but the rows of a table share it, so a row meets the world as
 * the rows before it left it. The ticking tests insert ActiveTask directly and never call
 * start_task, which is why they can use targets far from the pawn.
 */
#include "jobs/task_ops.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::jobs {
namespace task_ops_test {

using world::ActiveTask;
using world::Entity;
using world::Job;
using world::JobType;
using world::Task;
namespace job_data = world::job_data;
namespace task = world::task;

using world::GameWorld;

// A pawn in the middle of a 7 x 7 area, a bed, a leisure item next to the pawn and one far away, a
// plain target under the pawn, one next to it and one far away, a target that has left the store,
// and, in a second area joined to the first by a portal, a leisure item and a plain target on the
// cells of that area next to the pawn's cell.
struct Stage {
  GameWorld world{registry::Registry{}, world::Events{}};
  Entity pawn, bed, bench, far_bench, under, near, far, gone, bench_beyond, beyond;

  Stage() {
    world.cartographer.create_map("a", 7, 7);
    world.cartographer.create_map("b", 7, 7);
    // The portal lies on the pawn's own cell, so targets in "b" are close both by coordinates and
    // by walking. Only a check that compares the areas themselves can answer that they are away.
    world.cartographer.add_portal("a", {3, 3}, "b", {3, 3});
    pawn = world.create_entity(Position{3, 3, "a"}, Pawn{}).first;
    bed = world.create_entity(Position{0, 0, "a"}, Sleepable{1.0}).first;
    bench = world.create_entity(Position{2, 3, "a"}, LeisureItem{2.0}).first;
    far_bench = world.create_entity(Position{0, 1, "a"}, LeisureItem{2.0}).first;
    under = world.create_entity(Position{3, 3, "a"}).first;
    near = world.create_entity(Position{4, 4, "a"}).first;
    far = world.create_entity(Position{6, 6, "a"}).first;
    // Created and then removed at once, so the handle stays in the fixture but names no entity.
    gone = world.create_entity(Position{2, 2, "a"}).first;
    world.remove_entity_now(gone);
    bench_beyond = world.create_entity(Position{3, 4, "b"}, LeisureItem{2.0}).first;
    beyond = world.create_entity(Position{4, 3, "b"}).first;
  }
};

// Three answers are told apart: refused when the target is missing or of the wrong kind,
// away_from_target when the target would do but the pawn stands in the wrong place, and started
// otherwise. Melee is the exception, as a target out of reach is refused outright.
TEST(TaskOpsTest, WhichTasksMayStart) {
  Stage s;
  using enum TaskStart;
  struct Case {
    const char* name;
    Task task;
    TaskStart starts;
  };
  // The pawn is at (3, 3) and near at (4, 4), so a diagonal neighbour counts as beside. Consume
  // starts even on far at (6, 6), because eating has no distance rule at the start. Sleeping at
  // the pawn itself means the ground, while another target must be Sleepable, and relaxing needs a
  // LeisureItem: near is close enough but has none, so it is refused.
  const std::vector<Case> cases = {
      {"wait", task::Wait{5}, started},
      {"drop", task::Drop{6}, started},
      {"pick up next to it", task::PickUp{s.near, 6, 1}, started},
      {"pick up gone", task::PickUp{s.gone, 6, std::nullopt}, refused},
      {"consume", task::Consume{s.far, 2}, started},
      {"consume gone", task::Consume{s.gone, 2}, refused},
      {"harvest", task::Harvest{s.near, 40}, started},
      {"chop gone", task::Chop{s.gone, 40}, refused},
      {"mine", task::Mine{s.near, 60}, started},
      {"deliver gone", task::Deliver{s.gone, 8}, refused},
      {"build", task::Build{s.near, 30}, started},
      {"plant gone", task::Plant{s.gone, 30}, refused},
      {"craft", task::CraftWork{s.near, 50}, started},
      {"sleep in a bed", task::SleepAt{s.bed, 500}, started},
      {"sleep on the ground", task::SleepAt{s.pawn, 500}, started},
      {"sleep on a stone", task::SleepAt{s.far, 500}, refused},
      {"relax at a bench", task::Relax{s.bench, 200}, started},
      {"relax at a stone", task::Relax{s.near, 200}, refused},
      {"strike next to it", task::Melee{s.near, 12}, started},
      {"strike from afar", task::Melee{s.far, 12}, refused},
      {"strike the gone", task::Melee{s.gone, 12}, refused},
      // Work done from beside its target begins only beside it, in the target's own area.
      {"relax at a bench far off", task::Relax{s.far_bench, 200}, away_from_target},
      {"relax at a bench beyond the portal", task::Relax{s.bench_beyond, 200}, away_from_target},
      {"harvest far off", task::Harvest{s.far, 40}, away_from_target},
      {"chop beyond the portal", task::Chop{s.beyond, 40}, away_from_target},
      {"mine far off", task::Mine{s.far, 60}, away_from_target},
      {"build beyond the portal", task::Build{s.beyond, 30}, away_from_target},
      {"craft far off", task::CraftWork{s.far, 50}, away_from_target},
      {"plant beyond the portal", task::Plant{s.beyond, 30}, away_from_target},
      // Items are picked up, and material handed over, only from on or beside them, in their area.
      {"pick up far off", task::PickUp{s.far, 6, 1}, away_from_target},
      {"pick up beyond the portal", task::PickUp{s.beyond, 6, std::nullopt}, away_from_target},
      {"pick up what the pawn stands on", task::PickUp{s.under, 0, 1}, started},
      {"deliver next to it", task::Deliver{s.near, 8}, started},
      {"deliver far off", task::Deliver{s.far, 8}, away_from_target},
      {"deliver beyond the portal", task::Deliver{s.beyond, 8}, away_from_target},
  };
  for (const Case& c : cases) EXPECT_EQ(start_task(s.world, s.pawn, c.task), c.starts) << c.name;
}

TEST(TaskOpsTest, CountedTasksEndWhenTheirCountIsReached) {
  Stage s;
  struct Case {
    const char* name;
    Task task;
    std::uint32_t last_tick;  // the tick on which the task reports finished, and not before
  };
  // A duration of 0 ends on tick 1 just like a duration of 1, because the count is already 1 when
  // it is first looked at. Consume ends on tick 1 despite its 9, so that number is no duration.
  const std::vector<Case> cases = {
      {"wait", task::Wait{3}, 3},
      {"wait of 0", task::Wait{0}, 1},
      {"wait of 1", task::Wait{1}, 1},
      {"consume", task::Consume{s.far, 9}, 1},
      {"pick up", task::PickUp{s.far, 6, std::nullopt}, 6},
      {"drop", task::Drop{2}, 2},
      {"deliver", task::Deliver{s.far, 8}, 8},
      {"sleep", task::SleepAt{s.pawn, 4}, 4},
      {"relax", task::Relax{s.bench, 5}, 5},
      {"harvest", task::Harvest{s.far, 2}, 2},
      {"chop", task::Chop{s.far, 3}, 3},
      {"mine", task::Mine{s.far, 4}, 4},
      {"melee", task::Melee{s.near, 2}, 2},
      {"build", task::Build{s.far, 3}, 3},
      {"plant", task::Plant{s.far, 3}, 3},
      {"craft", task::CraftWork{s.far, 3}, 3},
  };
  for (const Case& c : cases) {
    // Elapsed starts again at 0 here, so no ticks carry over from the previous row.
    s.world.ecs.insert(s.pawn, ActiveTask{c.task, 0});
    for (std::uint32_t tick = 1; tick <= c.last_tick; ++tick) {
      // The caller advances the count and tick_task only reads it, so the increment has to come
      // first. Wait{3} sees 1 and 2 as running and 3 as finished.
      ++s.world.ecs.get<ActiveTask>(s.pawn)->elapsed;
      // Checked on every tick and not just the last, so a task that finishes early fails as well.
      EXPECT_EQ(tick_task(s.world, s.pawn), tasks::task_tick(tick == c.last_tick)) << c.name << " tick " << tick;
    }
  }
  s.world.ecs.remove<ActiveTask>(s.pawn);
  // Without an ActiveTask the answer is running, so a caller never takes an idle pawn for one that
  // has just finished.
  EXPECT_EQ(tick_task(s.world, s.pawn), tasks::TaskTick::running) << "nothing runs";
}

// Progress is computed afresh on each tick as elapsed / duration * required work and overwrites
// the stored value. The entities lack different components, to show which ones are needed for the
// write and which for the dirty mark.
TEST(TaskOpsTest, WorkTasksShowTheirProgressFromTheirOwnTicksAlone) {
  Stage s;
  Buildable sixty;
  sixty.work_required = 60.0;
  // Starts at 30 so that adding to the old value would show: one tick of 30 must give 2, not 32.
  const Entity blueprint = s.world.ecs.spawn(sixty, UnderConstruction{30.0, {}});
  const Entity site = s.world.ecs.spawn(Plantable{{}, 20.0}, BeingPlanted{});
  const Entity workshop = s.world.ecs.spawn(WorkshopState{});
  const Entity bare_workshop = s.world.ecs.spawn(Owner{"x"});
  const Entity not_buildable = s.world.ecs.spawn(UnderConstruction{5.0, {}});
  const Entity buildable_only = s.world.ecs.spawn(sixty);
  struct Case {
    const char* name;
    Task task;
    std::uint32_t elapsed;
    bool marked;
  };
  // The half-planted site gets 2 / 4 * 20 = 10. Crafting stores the ticks themselves, 7 of 50,
  // with no scaling. A missing UnderConstruction or WorkshopState still leaves the target marked
  // dirty, but a build target without Buildable has no amount of work to scale by, so it is
  // neither written nor marked.
  const std::vector<Case> cases = {
      {"build, first of 30", task::Build{blueprint, 30}, 1, true},
      {"build of 0 ticks", task::Build{blueprint, 0}, 1, true},
      {"plant, half", task::Plant{site, 4}, 2, true},
      {"craft", task::CraftWork{workshop, 50}, 7, true},
      {"craft without state", task::CraftWork{bare_workshop, 50}, 7, true},
      {"build without Buildable", task::Build{not_buildable, 10}, 1, false},
      {"build without a site", task::Build{buildable_only, 10}, 1, true},
  };
  for (const Case& c : cases) {
    // Emptied for each row, so that the size below counts only the marks made by this one tick.
    s.world.dirty.clear();
    s.world.ecs.insert(s.pawn, ActiveTask{c.task, c.elapsed});
    tick_task(s.world, s.pawn);
    EXPECT_EQ(s.world.dirty.size(), c.marked ? 1u : 0u) << c.name;
  }
  // The last values written: 1 of 30 ticks of 60 work, then 1 of "0" (counted as 1) ticks: all of it.
  EXPECT_DOUBLE_EQ(s.world.ecs.get<UnderConstruction>(blueprint)->work_done, 60.0);
  EXPECT_DOUBLE_EQ(s.world.ecs.get<BeingPlanted>(site)->work_done, 10.0);
  EXPECT_DOUBLE_EQ(s.world.ecs.get<WorkshopState>(workshop)->work_done, 7.0);
  EXPECT_DOUBLE_EQ(s.world.ecs.get<WorkshopState>(workshop)->work_required, 50.0);
  EXPECT_DOUBLE_EQ(s.world.ecs.get<UnderConstruction>(not_buildable)->work_done, 5.0);

  // The blueprint now shows 60, and a tick with elapsed 1 of 30 brings it back down to 2, which
  // neither adding nor keeping the larger value would do.
  s.world.ecs.insert(s.pawn, ActiveTask{task::Build{blueprint, 30}, 1});
  tick_task(s.world, s.pawn);
  EXPECT_DOUBLE_EQ(s.world.ecs.get<UnderConstruction>(blueprint)->work_done, 2.0) << "1 / 30 * 60, whatever it showed";
}

TEST(TaskOpsTest, AFinishedWalkDropsThePathAndAWaitChangesNothing) {
  Stage s;
  s.world.ecs.insert(s.pawn, MovePath::from_single_area("a", {{4, 3}}));
  complete_task(s.world, s.pawn, task::MoveToward{4, 3, "a"});
  EXPECT_FALSE(s.world.ecs.has<MovePath>(s.pawn));
  // The first completion removed the path, so it is put back to give MoveTo something to drop.
  s.world.ecs.insert(s.pawn, MovePath::from_single_area("a", {{4, 3}}));
  complete_task(s.world, s.pawn, task::MoveTo{4, 3, ""});
  EXPECT_FALSE(s.world.ecs.has<MovePath>(s.pawn));
  // The Job must outlive the Wait, since completing a single task does not end the job it belongs
  // to.
  s.world.ecs.insert(s.pawn, Job{JobType::Wander, 2, job_data::None{}, {}});
  complete_task(s.world, s.pawn, task::Wait{20});
  EXPECT_TRUE(s.world.ecs.has<Job>(s.pawn));
}

TEST(TaskOpsTest, OnlyWalksAreMoves) {
  EXPECT_TRUE(is_move(task::MoveTo{}));
  EXPECT_TRUE(is_move(task::MoveToward{}));
  EXPECT_FALSE(is_move(task::Wait{}));
  EXPECT_FALSE(is_move(task::PickUp{}));
}

}  // namespace task_ops_test
}  // namespace ormela::jobs
