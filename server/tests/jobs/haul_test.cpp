/*
 * Drives the haul job's state machine one planning call at a time in a small world, checking the
 * action each call answers with, the state it leaves in the job and the line it prints to stderr.
 * No tick runs in between, so a planned walk or pick-up is not carried out. A test that needs the
 * pawn elsewhere, or an item in its hands, sets that up directly and starts the job in the state
 * it wants to examine. The last test covers the separate hook that is asked when a planned task
 * could not start.
 */
#include "jobs/haul.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../support/planner_world.hpp"
#include "../support/stderr_capture.hpp"
#include "world/designation.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs {
namespace haul_test {

using world::Entity;
using world::Job;
using world::JobAction;
using world::JobData;
using world::JobType;
using world::Task;
namespace job_action = world::job_action;
namespace job_data = world::job_data;
namespace task = world::task;


// A 12 x 12 area "a" with a hauler of "ana" at (2, 2).
struct Yard : testing::PlannerWorld {
  Entity pawn;
  Yard() : PlannerWorld({{"a", 12, 12}}) {
    pawn = world.spawn_raw(Position{2, 2, "a"}, Pawn{}, Eyes{10}, Owner{"ana"}, Inventory{{}, 4}).first;
  }
  // Passing nullopt leaves the item on the ground undesignated, which the search for work has to
  // skip.
  Entity item(std::int32_t x, std::int32_t y, std::optional<DesignationKind> kind = DesignationKind::Haul) {
    const Entity e = world.spawn_raw(Position{x, y, "a"}, EntityType("Log"), ItemStack{3, 10}).first;
    if (kind) world::designate_entity(world, e, *kind, "ana");
    return e;
  }
  // Puts a log straight into the inventory, without a position or a pick-up, so that a case can
  // begin in one of the later states.
  void carry() {
    const auto [e, id] = world.create_entity(EntityType("Log"), ItemStack{3, 10});
    world.ecs.get<Inventory>(pawn)->items.push_back(id);
  }
  void stand_at(std::int32_t x, std::int32_t y) {
    world.set_position(pawn, Position{x, y, "a"});
  }
  // Owned by "ana" like the pawn. The position is the corner the cells are counted from: 2 x 2 at
  // (8, 8) offers (8, 8) first and then (9, 8).
  void stockpile(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
    world.spawn_raw(Position{x, y, "a"}, Zone{ZoneType::Stockpile, w, h, false}, Owner{"ana"});
  }
  // Makes one planning step. The job is changed in place, so a second call goes on from the state
  // the first one left.
  JobAction plan(Job& job) { return haul::fsm(world, pawn, job); }
};

// Six ticks is the work of a pawn without skills, the base that the skill test scales down.
JobAction drop(std::uint32_t ticks = 6) { return job_action::Start{task::Drop{ticks}}; }
JobAction walk(std::int32_t x, std::int32_t y) { return job_action::Start{task::MoveTo{x, y, "a"}}; }

TEST(HaulTest, TheNearestDesignatedItemIsApproachedAsOneCellThenPickedUpWhole) {
  Yard y;
  y.stockpile(10, 10, 2, 2);  // a haul is worth starting only with somewhere to put the item
  // From (5, 9) the three items lie 1, 4 and 8 cells away. The first has the wrong designation, so
  // the one at 4 wins, and the pawn is sent to the cell next to it on its own side.
  y.stand_at(5, 9);
  y.item(5, 8, DesignationKind::Harvest);  // nearer, designated for other work
  const Entity item = y.item(5, 5);
  y.world.ecs.insert(item, Size{2, 2});  // worked from next to its own cell all the same
  y.item(5, 1);

  Job job{JobType::Haul, haul::kFindItem, job_data::None{}, {}};
  testing_support::StderrCapture capture;
  EXPECT_EQ(y.plan(job), walk(5, 6));
  EXPECT_EQ(job.data, JobData(job_data::TargetEntity{item}));
  EXPECT_EQ(job.state, haul::kPickUp);
  EXPECT_EQ(capture.text(), "[jobs] Haul: found designated item at (5,5) -> move to (5,6)\n");

  // The pawn still stands at (5, 9): the pick-up is planned from the target kept in the job,
  // without checking that the walk was made.
  EXPECT_EQ(y.plan(job), JobAction(job_action::Start{task::PickUp{item, 6, std::nullopt}}));
  EXPECT_EQ(job.state, haul::kFindDropCell);
}

TEST(HaulTest, CarryingWorkIsScaledByTheHaulSkill) {
  Yard y;
  Skills skills;
  skills.xp.insert_or_assign("Haul", 1500);  // the floor: 0.55 of the work
  y.world.ecs.insert(y.pawn, skills);
  const Entity item = y.item(5, 5);
  Job job{JobType::Haul, haul::kPickUp, job_data::TargetEntity{item}, {}};
  // 6 ticks x 0.55 = 3.3, which becomes 3 whole ticks.
  EXPECT_EQ(y.plan(job), JobAction(job_action::Start{task::PickUp{item, 3, std::nullopt}}));
  // The pick-up left the job in kFindDropCell. With nowhere to walk to, this call answers with the
  // drop at once and shows that its ticks are scaled in the same way.
  EXPECT_EQ(y.plan(job), drop(3)) << "no stockpile";
}

TEST(HaulTest, EachStepAnswersAsTheWorldStands) {
  // One planning call: the job starts in `state`, and `setup` arranges the world after the pawn
  // has been given its log.
  struct Case {
    std::string name;
    std::uint32_t state;
    std::function<void(Yard&)> setup;
    JobAction expected;
    std::uint32_t next_state;
    std::string log;
  };
  const auto nothing = [](Yard&) {};
  const std::vector<Case> cases = {
      {"nothing designated", haul::kFindItem, [](Yard& y) { y.item(5, 5, std::nullopt); }, job_action::Finished{},
       haul::kFindItem, ""},
      {"picking up with no item kept", haul::kPickUp, nothing, job_action::Finished{}, haul::kPickUp, ""},
      {"a stockpile takes the item", haul::kFindDropCell, [](Yard& y) { y.stockpile(8, 8, 2, 2); }, walk(8, 8),
       haul::kArrive, ""},
      {"no stockpile: down where the pawn stands", haul::kFindDropCell, nothing, drop(), haul::kArrive, ""},
      {"a full stockpile: down where the pawn stands", haul::kFindDropCell,
       [](Yard& y) {
         y.stockpile(8, 8, 1, 1);
         // The stone fills the only cell, so this full stockpile must give the same answer as none
         // at all.
         y.world.spawn_raw(Position{8, 8, "a"}, EntityType("Stone"), ItemStack{1, 10});
       },
       drop(), haul::kArrive, ""},
      {"arrived at a cell that still takes it", haul::kArrive,
       [](Yard& y) {
         // The job data is None in these cases, so no drop cell is remembered: on arrival the cell
         // under the pawn is the one tested.
         y.stockpile(8, 8, 2, 2);
         y.stand_at(8, 8);
       },
       drop(), haul::kDone, ""},
      {"arrived at a cell taken meanwhile: on to the next", haul::kArrive,
       [](Yard& y) {
         y.stockpile(8, 8, 2, 2);
         y.stand_at(8, 8);
         // The pawn's own cell is now taken. The state stays kArrive after the new walk is
         // planned, so the next cell is tested again on arrival too.
         y.world.spawn_raw(Position{8, 8, "a"}, EntityType("Stone"), ItemStack{1, 10});
       },
       walk(9, 8), haul::kArrive, "[jobs] Haul: planned drop tile (8,8) in 'a' no longer valid, re-routing to (9,8) in 'a'\n"},
      {"arrived where no cell is left: down here", haul::kArrive,
       [](Yard& y) {
         y.stockpile(8, 8, 1, 1);
         y.stand_at(8, 8);
         y.world.spawn_raw(Position{8, 8, "a"}, EntityType("Stone"), ItemStack{1, 10});
       },
       drop(), haul::kDone, ""},
      {"arrived off the map: down at once", haul::kArrive,
       [](Yard& y) {
         y.stockpile(8, 8, 2, 2);
         // The stockpile still has room, but a pawn without a position has no cell to test and
         // nowhere to route from.
         y.world.clear_position(y.pawn);
       },
       drop(), haul::kDone, ""},
      {"done", haul::kDone, nothing, job_action::Finished{}, haul::kDone, ""},
  };
  for (const Case& c : cases) {
    Yard y;
    y.carry();
    c.setup(y);
    Job job{JobType::Haul, c.state, job_data::None{}, {}};
    // Started after the setup, so that only output of the planning call is compared.
    testing_support::StderrCapture capture;
    EXPECT_EQ(y.plan(job), c.expected) << c.name;
    EXPECT_EQ(job.state, c.next_state) << c.name;
    EXPECT_EQ(capture.text(), c.log) << c.name;
  }
}

TEST(HaulTest, TheReRouteLineEscapesAndCutsTheAreaIdItCarries) {
  // An area id a client chose: a line break that would forge a log line, and far more than a line
  // should carry.
  const std::string area = "a\n[game] forged" + std::string(400, 'x');
  testing::PlannerWorld w({{area, 12, 12}});
  const Entity pawn = w.world.spawn_raw(Position{8, 8, area}, Pawn{}, Eyes{10}, Owner{"ana"}, Inventory{{}, 4}).first;
  const auto [item, id] = w.world.create_entity(EntityType("Log"), ItemStack{3, 10});
  w.world.ecs.get<Inventory>(pawn)->items.push_back(id);
  w.world.spawn_raw(Position{8, 8, area}, Zone{ZoneType::Stockpile, 2, 2, false}, Owner{"ana"});
  // Occupies the cell under the pawn to force a re-route, the branch that prints the area id.
  w.world.spawn_raw(Position{8, 8, area}, EntityType("Stone"), ItemStack{1, 10});

  Job job{JobType::Haul, haul::kArrive, job_data::None{}, {}};
  testing_support::StderrCapture capture;
  // The action carries the id unchanged; escaping and cutting apply to the log text alone.
  EXPECT_EQ(haul::fsm(w.world, pawn, job), JobAction(job_action::Start{task::MoveTo{9, 8, area}}));
  const std::string text = capture.text();
  // The one line break allowed is the one that ends the log line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_EQ(text.find("\n[game] forged"), std::string::npos) << text;
  EXPECT_NE(text.find("a\\n[game] forged"), std::string::npos) << text;
  EXPECT_NE(text.find("...(+"), std::string::npos) << "cut: " << text;
  // The line names the area twice. Each id has 15 + 400 = 415 characters, so two uncut ones would
  // take at least 830 and break the bound.
  EXPECT_LT(text.size(), 800u) << "both ids cut: " << text;
}

TEST(HaulTest, AWalkToTheDropCellThatCannotStartPutsTheItemDownWhereThePawnStands) {
  struct Case {
    std::string name;
    std::uint32_t state;
    Task failed;
    // nullopt means the haul job has no answer of its own and leaves the failure to the general
    // rule, with the job's state untouched.
    std::optional<JobAction> expected;
    std::uint32_t next_state;
  };
  // Planning has already moved the state on when a task is handed out, so a failed walk to the
  // item is seen in kPickUp and a failed walk to the drop cell in kArrive. Both are MoveTo tasks,
  // and the state is what tells them apart.
  const std::vector<Case> cases = {
      {"the walk to the drop cell", haul::kArrive, task::MoveTo{8, 8, "a"}, drop(), haul::kDone},
      {"the walk to the item: the general rule", haul::kPickUp, task::MoveTo{4, 4, "a"}, std::nullopt, haul::kPickUp},
      {"the pick-up: the general rule", haul::kFindDropCell, task::PickUp{Entity{}, 6, std::nullopt}, std::nullopt,
       haul::kFindDropCell},
  };
  for (const Case& c : cases) {
    Yard y;
    y.carry();
    Job job{JobType::Haul, c.state, job_data::None{}, {}};
    EXPECT_EQ(haul::on_start_failed(y.world, y.pawn, job, c.failed), c.expected) << c.name;
    EXPECT_EQ(job.state, c.next_state) << c.name;
  }
}

}  // namespace haul_test
}  // namespace ormela::jobs
