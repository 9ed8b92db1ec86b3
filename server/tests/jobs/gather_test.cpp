/*
 * Puts the harvest, chop and mine step machines through one set of checks, with a table holding
 * what differs between them. A job first finds a target and starts a walk to it, then starts the
 * work, then finishes; each call to the machine takes one step, and the state and chosen target
 * stay in the job between calls. Tests either begin with a fresh job and call repeatedly, or set
 * the state and target by hand to enter at a later step. Nothing here ticks the world, so walks
 * and work are only requested and the pawn stays where the test puts it.
 */
#include "jobs/gather.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <string>
#include <vector>

#include "../support/planner_world.hpp"
#include "../support/stderr_capture.hpp"
#include "jobs/chop.hpp"
#include "jobs/harvest.hpp"
#include "jobs/mine.hpp"
#include "jobs/planner.hpp"
#include "world/designation.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs {
namespace gather_test {

using world::Entity;
using world::Job;
using world::JobAction;
using world::JobData;
using world::JobType;
using world::Task;
namespace job_action = world::job_action;
namespace job_data = world::job_data;
namespace task = world::task;

using world::GameWorld;

// One gathering kind as the tests drive it.
struct Kind {
  // Also serves as the skill's key in the pawn's experience, the prefix of the log line, and the
  // key that work_of and job_type compare, so a renamed kind must change in all of them.
  std::string name;
  StepMachine fsm;
  DesignationKind designation;
  std::function<void(GameWorld&, Entity, std::uint32_t)> give_work;  // the kind's work component
  // Ticks expected when the target has no work component and the pawn no experience.
  double default_work;
};

// (target, ticks) of the task when it is the kind's work task.
std::optional<std::pair<Entity, std::uint32_t>> work_of(const Kind& kind, const Task& task) {
  // Any other task gives none, so comparing the result with an expected pair checks the task's
  // type as well as its values.
  return std::visit(
      [&](const auto& t) -> std::optional<std::pair<Entity, std::uint32_t>> {
        using T = std::decay_t<decltype(t)>;
        const bool matches = (kind.name == "Harvest" && std::is_same_v<T, task::Harvest>) ||
                             (kind.name == "Chop" && std::is_same_v<T, task::Chop>) ||
                             (kind.name == "Mine" && std::is_same_v<T, task::Mine>);
        // The visitor is compiled for every task type, including those without these fields; a
        // plain runtime test on matches would not compile for them.
        if constexpr (requires { t.ticks; t.target; }) {
          if (matches) return std::pair{t.target, t.ticks};
        }
        return std::nullopt;
      },
      task);
}

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"Harvest", harvest::fsm, DesignationKind::Harvest,
       [](GameWorld& w, Entity e, std::uint32_t work) { w.ecs.insert(e, Harvestable{true, work}); }, 40.0},
      {"Chop", chop::fsm, DesignationKind::Chop,
       [](GameWorld& w, Entity e, std::uint32_t work) { w.ecs.insert(e, Choppable{work}); }, 40.0},
      {"Mine", mine::fsm, DesignationKind::Mine,
       [](GameWorld& w, Entity e, std::uint32_t work) { w.ecs.insert(e, Mineable{work}); }, 60.0},
  };
  return all;
}

// A 12 x 12 area "a" with a pawn of "ana" at (2, 2).
struct Field : testing::PlannerWorld {
  Entity pawn;
  Field() : PlannerWorld({{"a", 12, 12}}) {
    pawn = world.spawn_raw(Position{2, 2, "a"}, Pawn{}, Eyes{10}, Owner{"ana"}).first;
  }
  // With no kind the entity is left undesignated. The default owner is the pawn's own.
  Entity target(std::int32_t x, std::int32_t y, std::optional<DesignationKind> kind, std::string owner = "ana") {
    const Entity e = world.spawn_raw(Position{x, y, "a"}).first;
    if (kind) world::designate_entity(world, e, *kind, std::move(owner));
    return e;
  }
};

Job fresh(JobType type) { return Job{type, gather::kFindTarget, job_data::None{}, {}}; }

JobType job_type(const Kind& kind) {
  if (kind.name == "Harvest") return JobType::Harvest;
  if (kind.name == "Chop") return JobType::Chop;
  return JobType::Mine;
}

TEST(GatherTest, TheNearestTargetDesignatedForTheKindAndOwnerIsApproachedThenWorked) {
  for (const Kind& kind : kinds()) {
    Field f;
    // Always differs from the kind under test: Mine for Harvest and Chop, Chop for Mine.
    const DesignationKind other = kind.designation == DesignationKind::Mine ? DesignationKind::Chop : DesignationKind::Mine;
    f.target(3, 3, std::nullopt);                 // nearest, but not designated
    f.target(2, 3, other);                        // designated for another kind of work
    f.target(3, 2, kind.designation, "bo");       // designated for another owner
    // Otherwise a valid target and nearer than (5,5); only the job's exclude set, filled below,
    // rules it out.
    const Entity excluded = f.target(1, 1, kind.designation);
    const Entity chosen = f.target(5, 5, kind.designation);
    // In single-axis steps (5,5) and (8,2) are both 6 from the pawn at (2,2). They differ only
    // where a diagonal step costs less than two straight ones: 3 steps against 6.
    f.target(8, 2, kind.designation);             // farther
    // Neither the 40 nor the 60 of the defaults, so a 7 in the task can only have come from this
    // target.
    kind.give_work(f.world, chosen, 7);

    Job job = fresh(job_type(kind));
    job.exclude.insert(excluded);
    testing_support::StderrCapture capture;
    const JobAction walk = kind.fsm(f.world, f.pawn, job);
    // (4,4) is the cell beside the target on the pawn's diagonal, not the target's own cell.
    EXPECT_EQ(walk, JobAction(job_action::Start{task::MoveTo{4, 4, "a"}})) << kind.name;
    EXPECT_EQ(job.data, JobData(job_data::TargetEntity{chosen})) << kind.name;
    EXPECT_EQ(job.state, gather::kWork) << kind.name;
    EXPECT_EQ(capture.text(), "[jobs] " + kind.name + ": target at (5,5) moving to (4,4)\n");

    // The pawn has not moved from (2,2): the work step relies on the walk having been done and
    // does not ask for it again.
    const JobAction work = kind.fsm(f.world, f.pawn, job);
    const auto* start = std::get_if<job_action::Start>(&work);
    ASSERT_NE(start, nullptr) << kind.name;
    EXPECT_EQ(work_of(kind, start->task), (std::pair{chosen, std::uint32_t{7}})) << kind.name;
    // The target at (8,2) is still free, so finishing here is not for want of work.
    EXPECT_EQ(kind.fsm(f.world, f.pawn, job), JobAction(job_action::Finished{})) << kind.name << ": one target per job";
  }
}

TEST(GatherTest, WorkTicksComeFromTheTargetOrTheKindsDefaultAndTheSkill) {
  struct Case {
    std::string name;
    std::optional<std::uint32_t> work;  // none: the target lacks the kind's component
    std::uint32_t xp;                   // the pawn's experience in the kind's skill
    std::function<std::uint32_t(const Kind&)> expected;
  };
  const std::vector<Case> cases = {
      {"the target's work", 30, 0, [](const Kind&) { return 30u; }},
      {"the kind's default", std::nullopt, 0, [](const Kind& k) { return static_cast<std::uint32_t>(k.default_work); }},
      {"no work still takes a tick", 0, 0, [](const Kind&) { return 1u; }},
      {"a skilled pawn (level 5: 0.85 of the work)", 20, 500, [](const Kind&) { return 17u; }},
  };
  for (const Kind& kind : kinds()) {
    for (const Case& c : cases) {
      Field f;
      const Entity target = f.target(5, 5, kind.designation);
      // Leaving the component off is what makes the machine fall back to the kind's default.
      if (c.work) kind.give_work(f.world, target, *c.work);
      Skills skills;
      skills.xp.insert_or_assign(kind.name, c.xp);
      f.world.ecs.insert(f.pawn, skills);
      // Enters at the work step with the target already set, so no search or walk comes first.
      Job job{job_type(kind), gather::kWork, job_data::TargetEntity{target}, {}};
      const JobAction work = kind.fsm(f.world, f.pawn, job);
      const auto* start = std::get_if<job_action::Start>(&work);
      ASSERT_NE(start, nullptr) << kind.name << ": " << c.name;
      EXPECT_EQ(work_of(kind, start->task), (std::pair{target, c.expected(kind)})) << kind.name << ": " << c.name;
    }
  }
}

TEST(GatherTest, ABigTargetIsWorkedFromItsRingAndAWalledInOneFromItsOwnCell) {
  for (const Kind& kind : kinds()) {
    Field f;
    f.world.set_position(f.pawn, Position{5, 9, "a"});
    const Entity big = f.target(5, 5, kind.designation);
    // The target now covers rows 5 and 6, so the ring cell facing the pawn at (5,9) is (5,7). For
    // a one-cell target it would be (5,6), which this one covers.
    f.world.ecs.insert(big, Size{2, 2});
    Job job = fresh(job_type(kind));
    testing_support::StderrCapture capture;
    EXPECT_EQ(kind.fsm(f.world, f.pawn, job), JobAction(job_action::Start{task::MoveTo{5, 7, "a"}})) << kind.name;

    Field walled;
    walled.target(5, 5, kind.designation);
    for (std::int32_t y = 4; y <= 6; ++y) {
      for (std::int32_t x = 4; x <= 6; ++x) {
        // Blocks the eight neighbours and leaves the target's own cell open, so the pawn can be
        // put there below.
        if (x != 5 || y != 5) walled.world.cartographer.set_blocking("a", x, y, true);
      }
    }
    // From outside no walk reaches it: it is not taken. A pawn walled in with it works it from
    // its own cell.
    Job outside_job = fresh(job_type(kind));
    EXPECT_EQ(kind.fsm(walled.world, walled.pawn, outside_job), JobAction(job_action::Finished{})) << kind.name;
    walled.world.set_position(walled.pawn, Position{5, 5, "a"});
    Job walled_job = fresh(job_type(kind));
    EXPECT_EQ(kind.fsm(walled.world, walled.pawn, walled_job), JobAction(job_action::Start{task::MoveTo{5, 5, "a"}}))
        << kind.name;
  }
}

TEST(GatherTest, NothingToDoEndsTheJob) {
  struct Case {
    std::string name;
    std::function<void(Field&, Job&, const Kind&)> setup;
  };
  const std::vector<Case> cases = {
      {"no designated target", [](Field&, Job&, const Kind&) {}},
      {"the only target is claimed",
       [](Field& f, Job&, const Kind& kind) {
         const Entity t = f.target(5, 5, kind.designation);
         // The claim is held under a name other than the pawn's.
         f.world.ecs.insert(t, Reserved{"someone"});
       }},
      {"working with no target kept", [](Field&, Job& job, const Kind&) { job.state = gather::kWork; }},
      {"a state past the end",
       [](Field& f, Job& job, const Kind& kind) {
         // The target is valid and free, so the state alone has to end the job.
         job.data = job_data::TargetEntity{f.target(5, 5, kind.designation)};
         job.state = gather::kDone;
       }},
  };
  for (const Kind& kind : kinds()) {
    for (const Case& c : cases) {
      Field f;
      Job job = fresh(job_type(kind));
      c.setup(f, job, kind);
      testing_support::StderrCapture capture;
      EXPECT_EQ(kind.fsm(f.world, f.pawn, job), JobAction(job_action::Finished{})) << kind.name << ": " << c.name;
      // A job that ends without a target must not log one either.
      EXPECT_EQ(capture.text(), "") << kind.name << ": " << c.name;
    }
  }
}

}  // namespace gather_test
}  // namespace ormela::jobs
