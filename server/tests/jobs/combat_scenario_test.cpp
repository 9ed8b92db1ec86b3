// Fights through the whole tick pipeline: a brave colonist and a hostile creature strike each other
// until one dies, a timid colonist runs, and a blow cuts a builder's job short.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../support/scenario.hpp"
#include "world/job_model.hpp"
#include "jobs/job_ops.hpp"
#include "orders/actions.hpp"
#include "world/queries.hpp"

namespace ormela::jobs {
namespace combat_scenario_test {

using world::ActiveTask;
using world::Entity;
using world::Job;
using world::JobType;
namespace job_data = world::job_data;
namespace task = world::task;

using namespace testing::scenario_names;

constexpr std::string_view kEmDash = " \u2014 ";

registry::Registry combat_registry() {
  registry::Registry r = testing::scenario_registry();
  registry::EntityDef wolf = testing::scenario_def("Wolf");
  wolf.is_pawn = true;
  wolf.hostile = true;
  testing::add_def(r, std::move(wolf));
  registry::EntityDef timid = testing::scenario_def("TimidColonist");
  timid.is_pawn = true;
  timid.disposition = "Timid";
  testing::add_def(r, std::move(timid));
  registry::EntityDef hut = testing::scenario_def("Hut");
  hut.buildable = registry::BuildableDef{};
  hut.buildable->requirements = {registry::ItemCount{"Log", 2, std::nullopt}};
  hut.buildable->work_required = 10.0;
  testing::add_def(r, std::move(hut));
  return r;
}

void name(Scenario& s, Entity e, const std::string& full) { s.world().ecs.insert(e, Name{full, full, ""}); }

std::uint32_t attack_xp(Scenario& s, Entity e) { return s.world().ecs.get<Skills>(e)->xp_for("Attack"); }

TEST(CombatScenarioTest, ABraveColonistAndAWolfStrikeEachOtherUntilOneDies) {
  Scenario s(combat_registry());
  s.area("map_a", 12, 6);
  s.subscribe("map_a");
  const Entity ana = s.spawn("Colonist", "map_a", 2, 2, "ana");
  const Entity wolf = s.spawn("Wolf", "map_a", 6, 2);
  name(s, ana, "Ana");
  name(s, wolf, "Wolf");
  const std::string ana_id = s.id(ana);
  const std::string wolf_id = s.id(wolf);

  s.run();  // both see each other and take an Attack job
  EXPECT_EQ(s.last().log,
            (std::vector<std::string>{
                "[idle_combat] CombatDisposition pawn=Ana Attack priority=218" + std::string(kEmDash) +
                    "Brave: fight nearest Hostile pawn",
                "[idle_combat] Hostile pawn=Wolf Attack priority=217" + std::string(kEmDash) +
                    "Hostile: vital pawn in range (any faction)",
            }));
  EXPECT_EQ(s.world().ecs.get<Job>(ana)->kind, JobType::Attack);
  EXPECT_EQ(s.world().ecs.get<Job>(wolf)->kind, JobType::Attack);

  // They close in one step at a time, then strike for 12 ticks, again and again. The experience
  // of each is noted while it is in the world.
  bool struck = false;
  std::map<std::string, std::uint32_t> xp;
  const bool someone_died = s.run_until(
      [&] {
        for (const Entity e : {ana, wolf}) {
          if (s.world().ecs.contains(e)) xp[s.id(e)] = attack_xp(s, e);
          const ActiveTask* active = s.world().ecs.get<ActiveTask>(e);
          if (active != nullptr && std::holds_alternative<task::Melee>(active->task)) {
            struck = true;
            EXPECT_EQ(std::get<task::Melee>(active->task).ticks, 12u);
          }
        }
        return !s.lines_with("has died").empty();
      },
      400);
  ASSERT_TRUE(someone_died);
  EXPECT_TRUE(struck);
  const std::uint64_t death_tick = s.last().tick;

  // One of them is dead: nine blows of 12 took its 100 vitality; the winner has nine strikes of
  // experience, the loser fewer (its last strike, due in the same tick, never lands).
  const bool wolf_died = s.lines_with("[death] Wolf has died").size() == 1;
  const Entity winner = wolf_died ? ana : wolf;
  const Entity loser = wolf_died ? wolf : ana;
  const std::string loser_id = wolf_died ? wolf_id : ana_id;
  EXPECT_EQ(s.lines_with("has died"), (std::vector<std::string>{wolf_died ? "[death] Wolf has died" : "[death] Ana has died"}));
  EXPECT_EQ(attack_xp(s, winner), 9u * 15u);
  EXPECT_LT(xp[loser_id], 9u * 15u);
  EXPECT_GT(xp[loser_id], 0u);
  EXPECT_GT(s.world().ecs.get<Vitality>(winner)->current, 0.0);
  EXPECT_EQ(testing::delta_kinds(s.update(death_tick, "map_a"), loser_id), (std::vector<std::string>{"Full", "Destroy"}))
      << "its last change and its removal go out in the tick it dies";
  const SerializedEntity* last_view = testing::full_record(s.update(death_tick, "map_a"), loser_id);
  ASSERT_NE(last_view, nullptr);
  ASSERT_TRUE(last_view->vitality.has_value());
  EXPECT_EQ(last_view->vitality->current, 0.0);

  // The dead pawn is gone; the winner finds nobody left to fight and goes back to wandering.
  s.run(3);
  EXPECT_FALSE(s.world().ecs.contains(loser));
  EXPECT_EQ(s.lines_with("has died").size(), 1u);
  ASSERT_NE(s.world().ecs.get<Job>(winner), nullptr);
  EXPECT_EQ(s.world().ecs.get<Job>(winner)->kind, JobType::Wander);
  for (const std::string& line : s.lines_with("[idle_combat]")) {
    EXPECT_TRUE(line.find("priority=218" + std::string(kEmDash) + "Brave: fight nearest Hostile pawn") !=
                    std::string::npos ||
                line.find("priority=217" + std::string(kEmDash) + "Hostile: vital pawn in range (any faction)") !=
                    std::string::npos)
        << line;
  }
}

TEST(CombatScenarioTest, ATimidColonistRunsFromAWolf) {
  Scenario s(combat_registry(), 3);
  s.area("map_a", 40, 30);
  const Entity tim = s.spawn("TimidColonist", "map_a", 20, 15, "ana");
  const Entity wolf = s.spawn("Wolf", "map_a", 23, 15);
  name(s, tim, "Tim");
  name(s, wolf, "Wolf");

  s.run();
  EXPECT_EQ(s.lines_with("[idle_combat] CombatDisposition"),
            (std::vector<std::string>{"[idle_combat] CombatDisposition pawn=Tim Flee priority=220" +
                                      std::string(kEmDash) + "Timid: flee from nearest Hostile pawn"}));
  EXPECT_EQ(s.world().ecs.get<Job>(tim)->kind, JobType::Flee);

  s.run();  // the flight is planned: a walk to a cell farther from the wolf
  const ActiveTask* active = s.world().ecs.get<ActiveTask>(tim);
  ASSERT_NE(active, nullptr);
  const auto* run = std::get_if<task::MoveTo>(&active->task);
  ASSERT_NE(run, nullptr);
  const Position* wolf_at = s.world().ecs.get<Position>(wolf);
  const auto steps_to_wolf = [&](std::int32_t x, std::int32_t y) {
    return std::abs(x - wolf_at->x) + std::abs(y - wolf_at->y);
  };
  EXPECT_GT(steps_to_wolf(run->x, run->y), steps_to_wolf(20, 15));
  EXPECT_LE(std::abs(run->x - 20), 12);
  EXPECT_LE(std::abs(run->y - 15), 12);
}

TEST(CombatScenarioTest, AnAttackerClosesInOneCellAtATimeAndFollowsItsTarget) {
  Scenario s(combat_registry());
  s.area("map_a", 24, 6);
  const Entity ana = s.spawn("Colonist", "map_a", 2, 2, "ana");
  const Entity wolf = s.spawn("Wolf", "map_a", 7, 2);
  // The wolf walks away before it turns to fight.
  s.command([wolf](GameWorld& w) { w.ecs.insert(wolf, Job{JobType::MoveCommand, 0, job_data::MoveCommand{14, 3, "map_a"}, {}}); });

  Position was = *s.world().ecs.get<Position>(ana);
  std::vector<I32Pair> goals;
  std::optional<task::Melee> strike;
  const bool struck = s.run_until(
      [&] {
        const Position now = *s.world().ecs.get<Position>(ana);
        EXPECT_LE(std::max(std::abs(now.x - was.x), std::abs(now.y - was.y)), 1) << "tick " << s.last().tick;
        was = now;
        const ActiveTask* active = s.world().ecs.get<ActiveTask>(ana);
        if (active == nullptr) return false;
        if (const auto* melee = std::get_if<task::Melee>(&active->task)) {
          strike = *melee;
          return true;
        }
        const auto* step = std::get_if<task::MoveToward>(&active->task);
        if (step != nullptr && active->elapsed == 0) {
          // Planned this tick, against where the wolf stands now: a cell next to it, one step of path.
          const Position* target = s.world().ecs.get<Position>(wolf);
          EXPECT_EQ(std::max(std::abs(step->goal_x - target->x), std::abs(step->goal_y - target->y)), 1);
          if (goals.empty() || goals.back() != I32Pair{step->goal_x, step->goal_y}) {
            goals.emplace_back(step->goal_x, step->goal_y);
          }
          if (const MovePath* path = s.world().ecs.get<MovePath>(ana)) {
            std::size_t cells = 0;
            for (const AreaStep& leg : path->segments) cells += leg.steps.size();
            EXPECT_EQ(cells, 1u);
          }
        }
        return false;
      },
      300);
  ASSERT_TRUE(struck);
  EXPECT_EQ(strike->target, wolf);
  EXPECT_TRUE(world::is_melee_adjacent(s.world(), ana, wolf));
  EXPECT_GT(goals.size(), 2u) << "the goal moved with the wolf";
  EXPECT_EQ(s.world().ecs.get<Job>(ana)->state, 2u);
}

// What a blow left behind, seen by a handler registered after the built-in ones.
struct AfterBlow {
  bool seen = false;
  bool had_job = false;
  bool site_claimed = false;
};
AfterBlow after_blow;
Entity watched_site;

void record_after_blow(GameWorld& world, Entity entity, world::Payload& payload) {
  if (payload.get_if<world::DamageData>() == nullptr || after_blow.seen) return;
  after_blow = AfterBlow{true, world.ecs.has<Job>(entity), world.ecs.has<Reserved>(watched_site)};
}
void register_recorder(world::Events& events) { events.on(world::Event::damage, "Recorder", record_after_blow); }

TEST(CombatScenarioTest, ABlowCutsABuildersJobShortAndReleasesTheBlueprint) {
  after_blow = AfterBlow{};
  Scenario s(combat_registry(), 1, register_recorder);
  s.area("map_a", 20, 10);
  const Entity ana = s.spawn("Colonist", "map_a", 5, 5, "ana");
  s.world().ecs.remove<CombatDisposition>(ana);  // she neither fights nor runs
  s.spawn("Wolf", "map_a", 6, 5);
  ASSERT_TRUE(std::holds_alternative<world::Done>(
      orders::create_construction(s.world(), "ana", "map_a", "Hut", 12, 3, std::nullopt)));
  s.spawn("Log", "map_a", 14, 8);  // in sight, and far enough to keep her fetching until the blow
  watched_site = s.world().ecs.collect<UnderConstruction>().front();
  const std::string ana_id = s.id(ana);

  // Between ticks she always holds the Construct job, its blueprint claimed, until the blow lands.
  while (!after_blow.seen && s.next_tick() < 100) {
    s.run();
    if (after_blow.seen) break;
    const Job* job = s.world().ecs.get<Job>(ana);
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(job->kind, JobType::Construct);
    ASSERT_NE(s.world().ecs.get<Reserved>(watched_site), nullptr);
    ASSERT_EQ(s.world().ecs.get<Reserved>(watched_site)->by, ana_id);
  }
  ASSERT_TRUE(after_blow.seen);
  EXPECT_FALSE(after_blow.had_job) << "the interrupting blow cancelled the job";
  EXPECT_FALSE(after_blow.site_claimed) << "and released its blueprint";
  EXPECT_DOUBLE_EQ(s.world().ecs.get<Vitality>(ana)->current, 88.0);
}

}  // namespace combat_scenario_test
}  // namespace ormela::jobs
