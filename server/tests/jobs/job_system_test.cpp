/*
 * Checks how job offers are scored and how one call of job_system, a tick, carries pawns through
 * ticking tasks, completing them, planning the next ones and asking for offers. Each phase test
 * builds a small world with phase_world(), fills the shared script `g`, hands job_system a small
 * scripted planner and then reads back components and recorded events. Planners and event handlers
 * are plain functions that talk to the tests through `g`, which phase_world() resets, so the
 * script has to be filled after the world is made. The order of the recorded event names is how
 * the tests see the order of the phases.
 */
#include "jobs/job_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

#include "events/pawn.hpp"
#include "jobs/eat.hpp"
#include "jobs/job_ops.hpp"
#include "jobs/tasks/move_to.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs {
namespace job_system_test {

using world::ActiveTask;
using world::EatNeedCooldown;
using world::Entity;
using world::Job;
using world::JobAction;
using world::JobData;
using world::JobType;
using world::Task;
namespace job_action = world::job_action;
namespace job_data = world::job_data;
namespace task = world::task;

using world::IdleOffer;
using world::GameWorld;

// ---- Offer scoring ------------------------------------------------------------------------------

WorkPreferences prefs(std::initializer_list<std::pair<const char*, std::uint32_t>> weights) {
  WorkPreferences p;
  // Emptied first, so a kind not listed counts as missing whatever a default-constructed
  // WorkPreferences holds. Missing and weight 0 are separate cases below.
  p.preferences.clear();
  for (const auto& [kind, weight] : weights) p.preferences.insert_or_assign(kind, weight);
  return p;
}

// An offer without a category is scored by its priority alone, while one with a category is
// weighted by the preferences. Leaving the argument out therefore makes a need or a pastime,
// giving it makes work.
IdleOffer offer(JobType type, std::uint32_t priority, std::optional<std::string_view> category = std::nullopt) {
  return IdleOffer{job_data::None{}, category, priority, type};
}

// Without preferences, categorised work counts three times: Chop at 5 scores 15, so it beats
// Wander at 14 and, being the earlier offer, loses the tie with Wander at 15. With preferences the
// weight takes the place of the three: Construction at 6 with weight 2 scores 12 and beats 11. A
// weight of 0 and a missing kind both drop the offer, however high its priority.
TEST(OfferScoringTest, TheBestScoredOfferWinsAndTheLastOfEqualScores) {
  const WorkPreferences chop_off = prefs({{"Chop", 0}, {"Construction", 2}});
  const WorkPreferences no_chop = prefs({{"Construction", 2}});
  // Scores are 32-bit and unsigned: 2^31 times the weight 2 is 2^32, which wraps to 0. In the
  // wrapping case the Construction offer thus loses to a Wander of priority 1.
  constexpr std::uint32_t kHalfRange = std::uint32_t{1} << 31;
  struct Case {
    const char* name;
    std::vector<IdleOffer> offers;
    const WorkPreferences* preferences;
    // Index into `offers`; empty when there is no offer or each one was dropped, which is not the
    // same as a winner with score 0.
    std::optional<std::size_t> best;
  };
  const std::vector<Case> cases = {
      {"no offers", {}, nullptr, std::nullopt},
      {"need beats weighted work", {offer(JobType::Chop, 5, "Chop"), offer(JobType::Eat, 110)}, nullptr, 1},
      {"unweighted work counts three times", {offer(JobType::Chop, 5, "Chop"), offer(JobType::Wander, 14)}, nullptr, 0},
      {"... and ties go to the later", {offer(JobType::Chop, 5, "Chop"), offer(JobType::Wander, 15)}, nullptr, 1},
      {"weight 0 drops the only offer", {offer(JobType::Chop, 5, "Chop")}, &chop_off, std::nullopt},
      {"a missing category drops it", {offer(JobType::Chop, 5, "Chop")}, &no_chop, std::nullopt},
      {"weight times priority", {offer(JobType::Construct, 6, "Construction"), offer(JobType::Wander, 11)}, &no_chop, 0},
      {"equal scores: the last", {offer(JobType::Harvest, 5, "Harvest"), offer(JobType::Mine, 5, "Mine")}, nullptr, 1},
      {"a dropped offer never wins", {offer(JobType::Wander, 1), offer(JobType::Chop, 50, "Chop")}, &chop_off, 0},
      {"products wrap", {offer(JobType::Wander, 1), offer(JobType::Construct, kHalfRange, "Construction")}, &no_chop, 0},
      {"priority 0 is still an offer", {offer(JobType::Wander, 0)}, nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(pick_best_offer(c.offers, c.preferences), c.best) << c.name;
  EXPECT_EQ(effective_offer_score(offer(JobType::Chop, 5, "Chop"), nullptr), 15u);
  EXPECT_EQ(effective_offer_score(offer(JobType::Eat, 110), &chop_off), 110u);
  EXPECT_EQ(effective_offer_score(offer(JobType::Construct, kHalfRange, "Construction"), &no_chop), 0u);
}

// Kind and data carry over whole, the state starts at 0 and the exclude set is empty. Priority and
// category serve only the choice between offers and leave no trace in the job.
TEST(OfferScoringTest, AnOfferBecomesAFreshJob) {
  const Entity site{7, 1};
  EXPECT_EQ(convert_offer_to_job(IdleOffer{job_data::Construction{site, {{EntityType("Plank"), 2}}}, "Construction",
                                           6, JobType::Construct}),
            (Job{JobType::Construct, 0, job_data::Construction{site, {{EntityType("Plank"), 2}}}, {}}));
}

// ---- The phases ---------------------------------------------------------------------------------

// What the test planners and handlers see and do. Handlers are plain functions, so they share it.
struct Script {
  std::vector<Entity> targets;  // the planner's candidates, first not excluded wins
  // Left of the water wall that phase_world() builds, where the pawns of the walking tests stand;
  // `unreachable` lies beyond it.
  I32Pair reachable{1, 1};
  I32Pair unreachable{6, 1};
  std::vector<Entity> unreachable_targets;  // walking to these fails
  // Planners raise this on entry, so it also counts calls that answer Finished or whose task then
  // fails to start.
  std::uint32_t plans = 0;
  std::vector<std::string> events;
  std::vector<IdleOffer> offers;
  std::optional<Entity> removed_at_first_step;  // taken out of the world at the first step taken
};
// Assigned afresh by phase_world(); whatever a test sets before that call is lost.
Script g;

// Walks to the first candidate not excluded, naming it as the job's target; without candidates,
// walks to the unreachable cell with no target.
JobAction walk_to_candidate(GameWorld&, Entity, Job& job) {
  ++g.plans;
  // A state other than 0 means the walk was already planned and made. A walk that fails to start
  // must therefore be planned again from state 0, or the job would end here instead of trying the
  // next candidate.
  if (job.state != 0) return job_action::Finished{};
  job.state = 1;
  for (const Entity t : g.targets) {
    // Excluded candidates are skipped in list order, so with one exclusion per failed walk the
    // planner moves one candidate further each time it is asked.
    if (job.exclude.contains(t)) continue;
    job.data = job_data::TargetEntity{t};
    const bool blocked = std::find(g.unreachable_targets.begin(), g.unreachable_targets.end(), t) !=
                         g.unreachable_targets.end();
    const I32Pair goal = blocked ? g.unreachable : g.reachable;
    return job_action::Start{task::MoveTo{goal.first, goal.second, ""}};
  }
  return job_action::Start{task::MoveTo{g.unreachable.first, g.unreachable.second, ""}};
}

// Ignores the exclude set on purpose of the scenario: if the failed pick-up were planned again,
// the same target would be tried and `plans` would show it.
JobAction pick_up_first(GameWorld&, Entity, Job& job) {
  ++g.plans;
  job.data = job_data::TargetEntity{g.targets.front()};
  job.state = 1;
  return job_action::Start{task::PickUp{g.targets.front(), 0, 1}};
}

JobAction block_on_first(GameWorld&, Entity, Job& job) {
  ++g.plans;
  // The job names its workshop before it blocks, which ties the job to the entity whose claim has
  // to be released and which is to be suspended.
  job.data = job_data::CraftJob{g.targets.front(), "Plank"};
  return suspend_work("Missing crafting inputs", g.targets.front());
}

JobAction wait_then_wait(GameWorld&, Entity, Job& job) {
  ++g.plans;
  // The post-increment makes states 0 and 1 each start a one-tick wait and state 2 finish, so a
  // job entering at 0 gets two waits and one entering at 1 gets a single one.
  return job.state++ < 2 ? JobAction(job_action::Start{task::Wait{1}}) : JobAction(job_action::Finished{});
}

void record(std::string name) { g.events.push_back(std::move(name)); }
// The name is recorded only when the payload has the expected type, so an event sent with other
// data shows up as a missing entry. The next two handlers work the same way.
void on_completed(GameWorld&, Entity, world::Payload& p) {
  if (p.get_if<world::WorkTaskCompletedData>() != nullptr) record("completed");
}
void on_ended(GameWorld&, Entity, world::Payload& p) {
  if (p.get_if<world::ActiveTaskEndedData>() != nullptr) record("ended");
}
void on_started(GameWorld&, Entity, world::Payload& p) {
  if (p.get_if<world::ActiveTaskStartedData>() != nullptr) record("started");
}
void on_offers(GameWorld&, Entity, world::Payload& p) {
  if (auto* asked = p.get_if<world::GetJobOffersData>()) {
    // Recorded even when the script has nothing to offer, so a test can tell a pawn that asked in
    // vain from one that never asked.
    record("offers");
    for (const IdleOffer& o : g.offers) asked->offers.push_back(o);
  }
}
// Energy is consumed as a pawn takes a step, which makes this the hook for changing the world in
// the middle of the task walk.
void on_energy(GameWorld& world, Entity, world::Payload&) {
  record("energy");
  if (g.removed_at_first_step) {
    world.remove_entity_now(*g.removed_at_first_step);
    // Cleared after the first use, so later steps do not remove the same entity again.
    g.removed_at_first_step.reset();
  }
}

// An 8 x 3 area with a water wall at x = 4: (6, 1) cannot be reached from the left.
GameWorld phase_world() {
  // A clean script for each world, since `g` outlives the tests and loops below build several
  // worlds within one test.
  g = Script{};
  world::Events events;
  events::pawn::register_handlers(events);
  events.on(world::Event::work_task_completed, "Test", on_completed);
  events.on(world::Event::active_task_ended, "Test", on_ended);
  events.on(world::Event::active_task_started, "Test", on_started);
  events.on(world::Event::get_job_offers, "Test", on_offers);
  events.on(world::Event::consume_energy, "Test", on_energy);
  // The event table is moved into the world, so the handlers have to be registered before this
  // point.
  GameWorld world(registry::Registry{}, std::move(events));
  world.cartographer.create_map("a", 8, 3);
  // Water on each of the three rows leaves no gap to walk round.
  for (std::int32_t y = 0; y < 3; ++y) world.cartographer.set_tile("a", 4, y, TileKind::Water);
  return world;
}

// The job is inserted directly, so the first tick begins with planning, or with the task a test
// adds, and not with a question for offers.
Entity pawn_at(GameWorld& world, std::int32_t x, std::int32_t y, Job job) {
  const Entity pawn = world.create_entity(Position{x, y, "a"}, Pawn{}).first;
  world.ecs.insert(pawn, std::move(job));
  return pawn;
}

// A bare entity with nothing but a position. Several may share the cell (0,0), because
// walk_to_candidate takes its goals from the script and not from where the target lies.
Entity thing(GameWorld& world) { return world.create_entity(Position{0, 0, "a"}).first; }

// Runs `fn` and returns what it wrote to stderr, which keeps expected failure messages out of the
// test output and lets them be counted. GoogleTest allows one stderr capture at a time, so calls
// must not be nested.
std::string quietly(const std::function<void()>& fn) {
  ::testing::internal::CaptureStderr();
  fn();
  return ::testing::internal::GetCapturedStderr();
}

std::size_t count_of(const std::string& text, std::string_view fragment) {
  std::size_t n = 0;
  // The search resumes one character after the last hit, so overlapping occurrences count too:
  // "aa" is found twice in "aaa".
  for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
  return n;
}

// The first plan names far_target and walks to (6,1), which has no path. The target is excluded
// and its claim released, then the second plan, within the same tick, picks near_target and the
// walk to (1,1) starts. Hence two plans but one logged failure.
TEST(JobSystemTest, AWalkThatCannotStartIsPlannedAgainWithoutItsTarget) {
  GameWorld world = phase_world();
  const Entity far_target = thing(world);
  const Entity near_target = thing(world);
  g.targets = {far_target, near_target};
  g.unreachable_targets = {far_target};
  const Entity pawn = pawn_at(world, 0, 1, Job{JobType::Harvest, 0, job_data::None{}, {}});
  // The claim stands before the tick begins, so its absence afterwards proves that it was released
  // and not merely never made.
  world.ecs.insert(far_target, Reserved{"pawn"});

  const std::string log = quietly([&] { job_system(world, walk_to_candidate); });
  EXPECT_EQ(count_of(log, "[jobs] MoveTo failed: no path from (0,1) to (6,1) in 'a'"), 1u);
  EXPECT_EQ(g.plans, 2u);
  const Job* job = world.ecs.get<Job>(pawn);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->exclude, (std::unordered_set<Entity>{far_target}));
  EXPECT_EQ(job->data, JobData(job_data::TargetEntity{near_target}));
  EXPECT_FALSE(world.ecs.has<Reserved>(far_target));
  EXPECT_TRUE(world.ecs.has<Reserved>(near_target));
  ASSERT_NE(world.ecs.get<ActiveTask>(pawn), nullptr);
  EXPECT_EQ(world.ecs.get<ActiveTask>(pawn)->task, Task(task::MoveTo{1, 1, ""}));
}

TEST(JobSystemTest, AWalkCutShortIsLaidAgainFromWhereThePawnStandsOrFailsAsAWalkThatCannotStart) {
  // A pawn at (1,1) walks east to its target's cell (3,1) when cells come to block under the walk:
  // it stops short, and its job goes on with the same walk laid afresh from where it stands.
  struct Case {
    const char* name;
    std::vector<I32Pair> blocked;  // cells that came to block while it walked
    std::uint32_t plans;           // planning steps asked of the job's kind
    Task walk;                     // what it walks afterwards
    bool target_excluded;
  };
  const std::vector<Case> cases = {
      {"around the cell that came to block", {{2, 1}}, 0, task::MoveTo{3, 1, ""}, false},
      {"the goal came to block too: as a walk that cannot start", {{2, 1}, {3, 1}}, 1, task::MoveTo{0, 0, ""}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world = phase_world();
    const Entity target = thing(world);
    const Entity other = thing(world);
    g.targets = {target, other};
    // Differs from the old goal (3,1), so a freshly planned walk can be told from the old one laid
    // again.
    g.reachable = {0, 0};
    const Entity pawn = pawn_at(world, 1, 1, Job{JobType::Harvest, 1, job_data::TargetEntity{target}, {}});
    world.ecs.insert(pawn, ActiveTask{task::MoveTo{3, 1, ""}, 0});
    // The path still holds both steps, the next one onto (2,1). Blocking the cells only afterwards
    // leaves the pawn with a stored path that has gone stale.
    world.ecs.insert(pawn, MovePath::from_single_area("a", {{2, 1}, {3, 1}}));
    world.ecs.insert(target, Reserved{"pawn"});
    for (const auto& [x, y] : c.blocked) world.cartographer.set_blocking("a", x, y, true);

    const std::string log = quietly([&] { job_system(world, walk_to_candidate); });
    // With only (2,1) blocked, a way round through another row exists and the planner is not
    // asked. With (3,1) blocked as well, the walk fails, `target` is excluded and one plan sends
    // the pawn to (0,0) for `other`.
    EXPECT_EQ(g.plans, c.plans);
    EXPECT_EQ(count_of(log, "MoveTo failed"), c.target_excluded ? 1u : 0u);
    EXPECT_EQ(*world.ecs.get<Position>(pawn), (Position{1, 1, "a"})) << "no step onto a blocked cell";
    // The walk cut short is completed and ended like any finished task, and just one new walk is
    // announced. No "energy" appears because the pawn took no step, and the attempt that failed to
    // start leaves no "started".
    EXPECT_EQ(g.events, (std::vector<std::string>{"completed", "ended", "started"}));
    const ActiveTask* active = world.ecs.get<ActiveTask>(pawn);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->task, c.walk);
    const Job* job = world.ecs.get<Job>(pawn);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->exclude.contains(target), c.target_excluded);
    const MovePath* path = world.ecs.get<MovePath>(pawn);
    ASSERT_NE(path, nullptr);
    // The new path has to avoid the cells that are blocked now, not just lead to the right goal.
    for (const AreaStep& leg : path->segments) {
      for (const I32Pair& cell : leg.steps) EXPECT_FALSE(world.cartographer.is_blocking("a", cell.first, cell.second));
    }
  }
}

TEST(JobSystemTest, AJobThatCannotProgressEndsByItsExcludeSetOrByThePlanningBound) {
  struct Case {
    const char* name;
    std::size_t candidates;        // all unreachable; 0: walks without a target
    std::size_t already_excluded;  // targets the job excluded in earlier ticks
    std::uint32_t plans;           // planning steps before the job ends
  };
  // Ten candidates are more than eight, so in the first case it is the limit on exclusions that
  // stops the job and not a lack of targets. With seven excluded beforehand, the planner tries the
  // eighth candidate and that one failure reaches the limit. Without a target nothing is ever
  // added to the set, so only the bound on plans per tick stops the loop.
  const std::vector<Case> cases = {
      {"the eighth excluded target ends it", 10, 0, 8},
      {"one short of eight, one failure ends it", 10, 7, 1},
      {"no target to exclude: the bound ends it", 0, 0, kMaxPlansPerTick},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world = phase_world();
    for (std::size_t i = 0; i < c.candidates; ++i) g.targets.push_back(thing(world));
    g.unreachable_targets = g.targets;
    // An Eat job, because its end leaves a cooldown on the pawn that the test can look for.
    Job job{JobType::Eat, 0, job_data::None{}, {}};
    for (std::size_t i = 0; i < c.already_excluded; ++i) job.exclude.insert(g.targets[i]);
    const Entity pawn = pawn_at(world, 0, 1, job);

    const std::string log = quietly([&] { job_system(world, walk_to_candidate); });
    EXPECT_EQ(g.plans, c.plans);
    EXPECT_EQ(count_of(log, "[jobs] MoveTo failed"), c.plans);
    EXPECT_FALSE(world.ecs.has<Job>(pawn));
    EXPECT_FALSE(world.ecs.has<ActiveTask>(pawn));
    for (const Entity t : g.targets) EXPECT_FALSE(world.ecs.has<Reserved>(t));
    ASSERT_NE(world.ecs.get<EatNeedCooldown>(pawn), nullptr) << "ends as a job that finished does";
    // The script holds no offers here, which is why the pawn is still without a job after asking.
    EXPECT_EQ(g.events, std::vector<std::string>{"offers"}) << "and asks for offers in the same tick";
  }
}

// Only a failed walk, or work from a wrong place, is worth planning again with another target. The
// food is gone before the tick, so the pick-up cannot start and the job ends after one plan,
// leaving the full, not yet counted down, cooldown.
TEST(JobSystemTest, AnyOtherTaskThatCannotStartEndsTheJobAtOnce) {
  GameWorld world = phase_world();
  const Entity food = thing(world);
  g.targets = {food};
  const Entity pawn = pawn_at(world, 0, 1, Job{JobType::Eat, 0, job_data::None{}, {}});
  world.remove_entity_now(food);
  job_system(world, pick_up_first);
  EXPECT_EQ(g.plans, 1u);
  EXPECT_FALSE(world.ecs.has<Job>(pawn));
  ASSERT_NE(world.ecs.get<EatNeedCooldown>(pawn), nullptr);
  EXPECT_EQ(world.ecs.get<EatNeedCooldown>(pawn)->ticks_left, eat::kNeedCooldownTicks);
}

// Works the first candidate not excluded where the pawn stands, with the task `g_work` makes.
Task (*g_work)(Entity target) = nullptr;
// Starts the work without walking there first, and leaves the state alone: only the exclude set
// changes its answer from one plan to the next. Once it has no candidate left, it finishes the
// job.
JobAction work_first_candidate(GameWorld&, Entity, Job& job) {
  ++g.plans;
  for (const Entity t : g.targets) {
    if (job.exclude.contains(t)) continue;
    job.data = job_data::TargetEntity{t};
    return job_action::Start{g_work(t)};
  }
  return job_action::Finished{};
}

TEST(JobSystemTest, WorkFromBesideATargetThePawnDoesNotStandBesideIsPlannedAgainWithoutIt) {
  // The pawn stands at (0,1) of map a; map b is joined to it by a portal at that cell.
  struct Case {
    const char* name;
    Task (*work)(Entity target);
    std::vector<Position> targets;  // the planner's candidates, in order
    std::optional<std::size_t> worked;  // the candidate worked in the end; none: the job ends
  };
  // Lambdas without captures turn into the plain function pointers that `Case::work` and `g_work`
  // hold.
  const auto chop = [](Entity t) { return Task{task::Chop{t, 5}}; };
  const auto relax = [](Entity t) { return Task{task::Relax{t, 5}}; };
  // Beside means the same area and a neighbouring cell, diagonals included: from (0,1) the pawn
  // may work at (1,1) or (1,2) of map a. (3,1) is too far, and (1,1) or even (0,1) of map b does
  // not count, although the portal joins the maps at the pawn's cell.
  const std::vector<Case> cases = {
      {"far off in its area, then one beside", chop, {{3, 1, "a"}, {1, 1, "a"}}, 1},
      {"beside by the numbers, but in another area", relax, {{1, 1, "b"}, {1, 2, "a"}}, 1},
      {"nothing beside: the job ends", chop, {{3, 1, "a"}, {0, 1, "b"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world = phase_world();
    world.cartographer.create_map("b", 8, 3);
    world.cartographer.add_portal("a", {0, 1}, "b", {0, 1});
    for (const Position& at : c.targets) g.targets.push_back(world.create_entity(at, LeisureItem{1.0}).first);
    g_work = c.work;
    const Entity pawn = pawn_at(world, 0, 1, Job{JobType::Chop, 0, job_data::None{}, {}});

    job_system(world, work_first_candidate);
    // The number of candidates turned down before the one that is worked, or all of them when none
    // is. The extra plan is the one that succeeds or, with nothing left, answers Finished: two
    // candidates away make three plans.
    const std::size_t away = c.worked ? *c.worked : c.targets.size();
    EXPECT_EQ(g.plans, away + 1) << "each target the pawn stands away from costs one plan, no more";
    for (std::size_t i = 0; i < away; ++i) EXPECT_FALSE(world.ecs.has<Reserved>(g.targets[i])) << i;
    if (!c.worked) {
      EXPECT_FALSE(world.ecs.has<Job>(pawn));
      EXPECT_FALSE(world.ecs.has<ActiveTask>(pawn));
      continue;
    }
    const Entity worked = g.targets[*c.worked];
    ASSERT_NE(world.ecs.get<ActiveTask>(pawn), nullptr);
    EXPECT_EQ(world.ecs.get<ActiveTask>(pawn)->task, c.work(worked));
    // Exactly the candidates ahead of the worked one are excluded; neither it nor a later one may
    // be in the set.
    EXPECT_EQ(world.ecs.get<Job>(pawn)->exclude,
              std::unordered_set<Entity>(g.targets.begin(), g.targets.begin() + static_cast<std::ptrdiff_t>(away)));
    EXPECT_TRUE(world.ecs.has<Reserved>(worked));
  }
}

// Blocking differs from finishing: the reason and the tick are put on the workshop, its claim is
// released, and an Eat job leaves no cooldown. Offers are asked for after planning, so the pawn
// has its Wander job at the end of the tick but no task yet.
TEST(JobSystemTest, ABlockedJobSuspendsItsTargetAndThePawnTakesANewJobThatStartsNextTick) {
  GameWorld world = phase_world();
  // A tick other than 0, so that the suspension can be seen to carry the world's tick.
  world.tick = 321;
  const Entity workshop = thing(world);
  g.targets = {workshop};
  g.offers = {offer(JobType::Wander, 1)};
  const Entity pawn = pawn_at(world, 0, 1, Job{JobType::Eat, 0, job_data::None{}, {}});
  world.ecs.insert(workshop, Reserved{"pawn"});

  job_system(world, block_on_first);
  ASSERT_NE(world.ecs.get<SuspendedWorkOrder>(workshop), nullptr);
  EXPECT_EQ(*world.ecs.get<SuspendedWorkOrder>(workshop), (SuspendedWorkOrder{321, "Missing crafting inputs"}));
  // The suspended entity has to be marked as changed along with the pawn's own bookkeeping.
  EXPECT_TRUE(world.dirty.contains(workshop));
  EXPECT_FALSE(world.ecs.has<Reserved>(workshop));
  EXPECT_FALSE(world.ecs.has<EatNeedCooldown>(pawn)) << "a blocked job leaves no cooldown";
  ASSERT_NE(world.ecs.get<Job>(pawn), nullptr);
  EXPECT_EQ(world.ecs.get<Job>(pawn)->kind, JobType::Wander);
  EXPECT_FALSE(world.ecs.has<ActiveTask>(pawn));
  EXPECT_EQ(g.events, (std::vector<std::string>{"offers"}));
}

// The one-tick wait runs out in this very tick, is completed, and planning moves the state from 1
// to 2 and starts the next wait.
TEST(JobSystemTest, AFinishedTaskIsCompletedAndItsSuccessorStartsInTheSameTick) {
  GameWorld world = phase_world();
  const Entity target = thing(world);
  const Entity pawn = pawn_at(world, 0, 1, Job{JobType::Wander, 1, job_data::TargetEntity{target}, {}});
  world.ecs.insert(pawn, ActiveTask{task::Wait{1}, 0});
  world.ecs.insert(target, Reserved{"pawn"});

  job_system(world, wait_then_wait);
  EXPECT_EQ(g.events, (std::vector<std::string>{"completed", "ended", "started"}));
  ASSERT_NE(world.ecs.get<ActiveTask>(pawn), nullptr);
  // The successor begins after the ticking phase is over, so its first tick is counted in the next
  // call.
  EXPECT_EQ(world.ecs.get<ActiveTask>(pawn)->elapsed, 0u);
  EXPECT_EQ(world.ecs.get<Job>(pawn)->state, 2u);
  EXPECT_TRUE(world.ecs.has<Reserved>(target)) << "released after the task, taken again after planning";
}

// Two walkers are needed to tell the orders apart: handling them one after the other would put
// "completed" between the two "energy" entries. Completion itself goes pawn by pawn, so "ended" of
// the first comes before "completed" of the second.
TEST(JobSystemTest, AllTasksAreTickedBeforeAnyIsCompleted) {
  GameWorld world = phase_world();
  for (std::int32_t x : {0, 2}) {
    const Entity walker = pawn_at(world, x, 0, Job{JobType::MoveCommand, 1, job_data::None{}, {}});
    world.ecs.insert(walker, MovePath::from_single_area("a", {{x + 1, 0}}));
    world.ecs.insert(walker, ActiveTask{task::MoveTo{x + 1, 0, ""}, 0});
  }
  job_system(world, wait_then_wait);
  const std::vector<std::string> first_five(g.events.begin(), g.events.begin() + 5);
  EXPECT_EQ(first_five, (std::vector<std::string>{"energy", "energy", "completed", "ended", "completed"}));
}

// Three pawns whose first tasks finish on different ticks, run once with a fresh scratch every tick
// and once with one scratch kept over the ticks: the same events, tick by tick (a task finished in
// one tick is not completed again in the next).
TEST(JobSystemTest, AScratchKeptOverTicksCompletesWhatFreshRunsComplete) {
  const auto run = [](bool keep) {
    GameWorld world = phase_world();
    for (const std::uint32_t wait : {1u, 2u, 3u}) {
      const Entity pawn = pawn_at(world, 0, static_cast<std::int32_t>(wait) - 1, Job{JobType::Wander, 0, job_data::None{}, {}});
      world.ecs.insert(pawn, ActiveTask{task::Wait{wait}, 0});
    }
    JobScratch scratch;
    std::vector<std::vector<std::string>> ticks;
    for (int tick = 0; tick < 6; ++tick) {
      // Each entry of `ticks` holds the events of one tick alone, so an event that slips into the
      // next tick makes the two runs differ.
      g.events.clear();
      if (keep) {
        job_system(world, scratch, wait_then_wait);
      } else {
        job_system(world, wait_then_wait);
      }
      ticks.push_back(g.events);
    }
    return ticks;
  };
  const std::vector<std::vector<std::string>> fresh = run(false);
  EXPECT_EQ(run(true), fresh);
  std::vector<long> completions;
  for (const std::vector<std::string>& tick : fresh) completions.push_back(std::count(tick.begin(), tick.end(), "completed"));
  // After its first wait each pawn gets two waits of one tick, so it completes a task on three
  // ticks in a row. Counting from 0, these are ticks 0 to 2, 1 to 3 and 2 to 4 for first waits of
  // 1, 2 and 3, which adds up to 1, 2, 3, 2, 1 and then nothing.
  EXPECT_EQ(completions, (std::vector<long>{1, 2, 3, 2, 1, 0}));
}

// Gives no further task, so the steps taken come only from the tasks a test has set up.
JobAction finish_at_once(GameWorld&, Entity, Job&) { return job_action::Finished{}; }

// More running pawns than the task walk reads ahead, with every shape of path (one leg, an empty
// leg between two, a cursor past its leg, none at all), and a pawn further down the list taken out
// of the world while the walk is on: each pawn still takes exactly its own steps.
TEST(JobSystemTest, ManyRunningPawnsEachTakeTheirOwnStepsWhileOneAheadLeavesTheWorld) {
  GameWorld world = phase_world();
  constexpr std::int32_t kWalkers = 30;
  // 17 % 4 is 1, so the pawn that vanishes is one with a path of three legs and steps still to
  // take.
  constexpr std::int32_t kGone = 17;
  constexpr double kFullEnergy = 3 * tasks::move_to::kStepEnergy;  // no walker stops to rest
  // One row for each pawn, so no walker gets in another's way and a step taken from the wrong path
  // would show in the position.
  world.cartographer.create_map("w", 8, kWalkers);
  std::vector<Entity> walkers;
  for (std::int32_t k = 0; k < kWalkers; ++k) {
    const Entity pawn = world.create_entity(Position{0, k, "w"}, Pawn{kFullEnergy, ""}).first;
    world.ecs.insert(pawn, Job{JobType::MoveCommand, 1, job_data::None{}, {}});
    const std::vector<I32Pair> cells{{1, k}, {2, k}, {3, k}};
    switch (k % 4) {
      case 0:
        world.ecs.insert(pawn, MovePath::from_single_area("w", cells));
        break;
      case 1:
        // The legs hold 1, 0 and 2 cells. The pawn must still be at x = 3 after three ticks, so
        // passing over the empty leg may not cost a tick.
        world.ecs.insert(pawn, MovePath{{{"w", {cells[0]}}, {"w", {}}, {"w", {cells[1], cells[2]}}}, 0, 0});
        break;
      case 2:
        world.ecs.insert(pawn, MovePath{{{"w", {cells[0]}}}, 0, 1});  // the cursor is past its only leg
        break;
      default:
        break;  // waits, with no path
    }
    const Task task = k % 4 == 3 ? Task{task::Wait{2}} : Task{task::MoveTo{3, k, ""}};
    world.ecs.insert(pawn, ActiveTask{task, 0});
    walkers.push_back(pawn);
  }
  // Set after the world and its pawns exist; the energy handler carries out the removal while the
  // other pawns' tasks are still being ticked.
  g.removed_at_first_step = walkers[kGone];

  for (int tick = 0; tick < 3; ++tick) job_system(world, finish_at_once);

  for (std::int32_t k = 0; k < kWalkers; ++k) {
    SCOPED_TRACE(k);
    if (k == kGone) {
      EXPECT_FALSE(world.ecs.contains(walkers[k]));
      continue;
    }
    // Pawns with a real path end at x = 3. Those with a used-up path or a plain wait stay at 0,
    // although the used-up ones also have a walk to x = 3 as their task.
    const std::int32_t x = k % 4 == 0 || k % 4 == 1 ? 3 : 0;
    EXPECT_EQ(*world.ecs.get<Position>(walkers[k]), (Position{x, k, "w"}));
    EXPECT_FALSE(world.ecs.has<ActiveTask>(walkers[k])) << "every task is over by the third tick";
    EXPECT_FALSE(world.ecs.has<MovePath>(walkers[k]));
  }
  // Remainders 0 and 1 occur 8 times each among 0 to 29, which makes 16 walkers, less the removed
  // one. The total of 45 also shows that the removed pawn took no step of its own.
  EXPECT_EQ(std::count(g.events.begin(), g.events.end(), "energy"), 15 * 3) << "three steps for each of the 15 walking pawns";
}

// The answer and the count are globals because the function below is a plain one without state;
// the test sets both anew for each case.
JobAction g_replacement;
std::uint32_t g_failed_asks = 0;
std::optional<JobAction> replace_failed_start(GameWorld&, Entity, Job&, const Task&) {
  ++g_failed_asks;
  return g_replacement;
}

TEST(JobSystemTest, AKindMayAnswerAFailedStartInsteadOfTheGeneralRule) {
  struct Case {
    const char* name;
    JobAction replacement;
    bool suspended;
    bool job_kept;
    bool waiting;
    std::uint32_t asks;  // times the kind is asked for an answer
    JobType kind = JobType::Construct;
    const char* reason = "Site unreachable";  // of the suspension, when there is one
  };
  // Names an entity that the test never creates, so this pick-up cannot start.
  const JobAction never_starts = job_action::Start{task::PickUp{Entity{999, 9}, 6, std::nullopt}};
  const std::vector<Case> cases = {
      {"blocked on its site", job_action::Blocked{"Site unreachable", Entity{}}, true, false, false, 1},
      {"another task instead", job_action::Start{task::Wait{3}}, false, true, true, 1},
      // An answer that fails to start in turn is answered again, up to the bound of one planning;
      // a site job whose answers run out ends Blocked on its site, never as if it were done. Only
      // walks to materials are answered with another task, so it is they that could not be made.
      {"another task that cannot start either", never_starts, true, false, false, kMaxPlansPerTick,
       JobType::Construct, "Materials unreachable"},
      {"the same for a job without a site", never_starts, false, false, false, kMaxPlansPerTick, JobType::Haul},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world = phase_world();
    const Entity site = thing(world);
    g.targets = {site};
    g.unreachable_targets = {site};
    g_replacement = c.replacement;
    // The site exists only once the case's world is built, so the empty entity in the table is
    // replaced here.
    if (auto* blocked = std::get_if<job_action::Blocked>(&g_replacement)) blocked->target = site;
    g_failed_asks = 0;
    const Entity pawn = pawn_at(world, 0, 1, Job{c.kind, 0, job_data::None{}, {}});

    quietly([&] { job_system(world, walk_to_candidate, replace_failed_start); });
    // The kind's answer takes the place of excluding the target and planning again, so the planner
    // itself is asked just once, even when the answers go on failing up to the bound.
    EXPECT_EQ(g.plans, 1u) << "no walk retried";
    EXPECT_EQ(g_failed_asks, c.asks);
    EXPECT_EQ(world.ecs.has<SuspendedWorkOrder>(site), c.suspended);
    if (c.suspended) {
      EXPECT_EQ(world.ecs.get<SuspendedWorkOrder>(site)->reason, c.reason);
    }
    EXPECT_EQ(world.ecs.has<Job>(pawn), c.job_kept);
    EXPECT_EQ(world.ecs.has<ActiveTask>(pawn), c.waiting);
    EXPECT_EQ(world.ecs.has<Reserved>(site), c.job_kept) << "the job keeps its claim while it goes on";
  }
}

// One pawn for each phase: one with a task to tick, one with a job to plan and one free to take an
// offer. Destruction is only queued, so their components can still be read afterwards and must be
// unchanged.
TEST(JobSystemTest, APawnQueuedForDestructionTakesNoPartInAnyPhase) {
  GameWorld world = phase_world();
  // An offer is at hand, so the idle pawn would get a job if it were asked.
  g.offers = {offer(JobType::Wander, 1)};
  const Entity running = pawn_at(world, 0, 0, Job{JobType::Wander, 1, job_data::None{}, {}});
  world.ecs.insert(running, ActiveTask{task::Wait{1}, 0});
  const Entity planning = pawn_at(world, 1, 0, Job{JobType::Wander, 0, job_data::None{}, {}});
  const Entity idle = world.create_entity(Position{2, 0, "a"}, Pawn{}).first;
  for (const Entity e : {running, planning, idle}) world.destroy_entity(e);

  job_system(world, wait_then_wait);
  EXPECT_EQ(world.ecs.get<ActiveTask>(running)->elapsed, 0u);
  EXPECT_EQ(world.ecs.get<Job>(planning)->state, 0u);
  EXPECT_FALSE(world.ecs.has<Job>(idle));
  EXPECT_TRUE(g.events.empty());
  EXPECT_EQ(g.plans, 0u);
}

TEST(JobSystemTest, AJobTakenFromAnOfferClaimsAFreeTargetButNeverAnotherPawnsClaim) {
  GameWorld world = phase_world();
  const Entity free_site = thing(world);
  const Entity taken_site = thing(world);
  world.ecs.insert(taken_site, Reserved{"someone"});
  const Entity first = world.create_entity(Position{0, 0, "a"}, Pawn{}).first;
  g.offers = {IdleOffer{job_data::TargetEntity{free_site}, std::nullopt, 5, JobType::Leisure}};
  job_system(world, wait_then_wait);
  // The claim is made as the job is taken, before any planning, and carries the pawn's string id.
  EXPECT_EQ(world.ecs.get<Reserved>(free_site)->by, *world.get_string_id(first));

  const Entity second = world.create_entity(Position{1, 0, "a"}, Pawn{}).first;
  g.offers = {IdleOffer{job_data::TargetEntity{taken_site}, std::nullopt, 5, JobType::Leisure}};
  job_system(world, [](GameWorld&, Entity, Job& job) -> JobAction {
    ++job.state;
    return job_action::Start{task::Wait{5}};
  });
  // The pawn takes the job even though the target is claimed; what it may not do is replace the
  // name on the claim.
  ASSERT_NE(world.ecs.get<Job>(second), nullptr);
  EXPECT_EQ(world.ecs.get<Reserved>(taken_site)->by, "someone");
}

}  // namespace job_system_test
}  // namespace ormela::jobs
