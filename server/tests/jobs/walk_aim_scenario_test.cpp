// Every walk a job makes toward a target, through the whole tick pipeline: when a wall goes up on the
// cell the walk heads for while another cell beside its target stays open, the walk goes on to
// that other cell, and the work is done; the job never gives the target up as missing or out of
// reach. One row per walk: the fetch of a material for a building and for a planting, of a craft
// input, the walks to food, to a bed and to a leisure seat, and the haul's walks to its item and
// to its drop cell. (The walks to each kind of site are LastingBlockScenarioTest's.)

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "../support/scenario.hpp"
#include "orders/actions.hpp"
#include "orders/colony_orders.hpp"
#include "world/designation.hpp"
#include "world/faction_ownership.hpp"
#include "world/job_model.hpp"

namespace ormela::jobs {
namespace walk_aim_scenario_test {

using world::ActiveTask;
using world::Entity;
namespace task = world::task;

using namespace testing::scenario_names;

constexpr double kWork = 5.0;
// Time enough for every row's walks, with one detour, and its work.
constexpr std::uint64_t kTicks = 400;
// Where the walker starts, where the targets lie, and the stockpile's corner and size.
constexpr I32Pair kWalkerAt{1, 3};
constexpr I32Pair kItemAt{4, 5};
constexpr I32Pair kTargetAt{7, 3};
constexpr I32Pair kStockpileAt{8, 0};
constexpr std::uint32_t kStockpileSide = 2;
constexpr std::uint32_t kRadius = 12;

// A "Hut" built of one "Log", a "Sapling" planted from one "Seed", a "Bench" whose "planks" take
// one "Log", a "Berry" to eat, a "Bed", a "Seat" to relax at and a "Wall".
registry::Registry aim_registry() {
  registry::Registry r = testing::scenario_registry();
  add_def(r, haulable_item_def("Seed", 10));
  add_def(r, haulable_item_def("Plank", 10));
  add_def(r, testing::buildable_def("Hut", {testing::items("Log", 1)}, kWork));
  add_def(r, testing::plantable_def("Sapling", {testing::items("Seed", 1)}, kWork));
  add_def(r, testing::workshop_def("Bench", std::nullopt, false));
  r.recipes.push_back(
      testing::recipe_def("planks", "Planks", {testing::items("Log", 1)}, {testing::items("Plank", 4)}, kWork, "Bench"));
  registry::EntityDef berry = haulable_item_def("Berry", 10);
  berry.edible = registry::EdibleDef{40.0, std::nullopt};
  add_def(r, std::move(berry));
  registry::EntityDef bed = scenario_def("Bed");
  bed.sleepable = registry::SleepableDef{1.0};
  add_def(r, std::move(bed));
  registry::EntityDef seat = scenario_def("Seat");
  seat.leisure_item = registry::LeisureItemDef{5.0};
  add_def(r, std::move(seat));
  registry::EntityDef wall = scenario_def("Wall");
  wall.blocking = true;
  add_def(r, std::move(wall));
  return r;
}

// What a row arranges: the entity the watched walk heads for (none: the walk heads for a stockpile
// cell), and whether the row's work is done.
struct Arrangement {
  std::optional<Entity> heads_for;
  std::function<bool()> done;
};

struct Row {
  const char* name;
  std::function<Arrangement(Scenario&, Entity walker)> arrange;
};

bool in_stockpile(I32Pair cell) {
  const auto side = static_cast<std::int32_t>(kStockpileSide);
  return cell.first >= kStockpileAt.first && cell.first < kStockpileAt.first + side &&
         cell.second >= kStockpileAt.second && cell.second < kStockpileAt.second + side;
}

// Whether the cell lies on the entity's cell or one of the eight around it, in its area (every
// target here is one cell).
bool on_or_beside(Scenario& s, Entity target, const Position& cell) {
  const Position* at = s.world().ecs.get<Position>(target);
  if (at == nullptr || at->area != cell.area) return false;
  return std::abs(at->x - cell.x) <= 1 && std::abs(at->y - cell.y) <= 1;
}

Entity single(Scenario& s, const char* def, I32Pair at) { return s.spawn(def, "map_a", at.first, at.second); }

// The task the walker runs is of kind T with `target` as its target.
template <class T>
bool runs_on(Scenario& s, Entity walker, Entity target) {
  const ActiveTask* active = s.world().ecs.get<ActiveTask>(walker);
  const T* running = active != nullptr ? std::get_if<T>(&active->task) : nullptr;
  return running != nullptr && running->target == target;
}

// A haul: three logs designated for hauling at the item cell, and the stockpile. Done when they
// lie on a stockpile cell and the walker carries nothing.
Arrangement haul_arrangement(Scenario& s, Entity walker, bool to_drop_cell) {
  const Entity logs = single(s, "Log", kItemAt);
  s.world().ecs.get<ItemStack>(logs)->count = 3;
  world::designate_entity(s.world(), logs, DesignationKind::Haul, "ana");
  orders::create_zone(s.world(), "ana", "map_a", kStockpileAt.first, kStockpileAt.second, kStockpileSide,
                      kStockpileSide, ZoneType::Stockpile, false);
  return Arrangement{to_drop_cell ? std::nullopt : std::optional<Entity>(logs), [&s, walker, logs] {
                 const Position* at = s.world().ecs.get<Position>(logs);
                 return at != nullptr && in_stockpile(I32Pair{at->x, at->y}) &&
                        s.world().ecs.get<Inventory>(walker)->items.empty();
               }};
}

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"a building's material",
       [](Scenario& s, Entity) {
         EXPECT_TRUE(std::holds_alternative<world::Done>(orders::create_construction(
             s.world(), "ana", "map_a", "Hut", kTargetAt.first, kTargetAt.second, std::nullopt)));
         const Entity hut = s.world().ecs.collect<UnderConstruction>().front();
         return Arrangement{single(s, "Log", kItemAt), [&s, hut] { return !s.world().ecs.has<UnderConstruction>(hut); }};
       }},
      {"a planting's material",
       [](Scenario& s, Entity) {
         const Entity faction = world::find_or_create_faction(s.world(), "ana", "ana");
         EXPECT_TRUE(std::holds_alternative<world::Done>(
             orders::create_planting(s.world(), faction, "map_a", "Sapling", kTargetAt.first, kTargetAt.second)));
         const Entity sapling = s.world().ecs.collect<BeingPlanted>().front();
         return Arrangement{single(s, "Seed", kItemAt), [&s, sapling] { return !s.world().ecs.has<BeingPlanted>(sapling); }};
       }},
      {"a craft input",
       [](Scenario& s, Entity) {
         const Entity bench = s.spawn("Bench", "map_a", kTargetAt.first, kTargetAt.second, "ana");
         EXPECT_TRUE(std::holds_alternative<world::Done>(
             orders::update_workshop_radius(s.world(), "ana", s.id(bench), kRadius)));
         EXPECT_TRUE(std::holds_alternative<world::Done>(orders::queue_recipe(s.world(), "ana", s.id(bench), "planks")));
         return Arrangement{single(s, "Log", kItemAt),
                      [&s] { return !s.lines_with("[world] Crafting 'planks' complete").empty(); }};
       }},
      {"food",
       [](Scenario& s, Entity walker) {
         s.world().ecs.get<Hunger>(walker)->current = 60.0;
         const Entity berry = single(s, "Berry", kTargetAt);
         return Arrangement{berry, [&s] { return !s.lines_with("[jobs] Ate:").empty(); }};
       }},
      {"a bed",
       [](Scenario& s, Entity walker) {
         s.world().ecs.get<Tiredness>(walker)->current = 70.0;
         const Entity bed = s.spawn("Bed", "map_a", kTargetAt.first, kTargetAt.second, "ana");
         return Arrangement{bed, [&s, walker, bed] { return runs_on<task::SleepAt>(s, walker, bed); }};
       }},
      {"a leisure seat",
       [](Scenario& s, Entity walker) {
         s.world().ecs.get<Mood>(walker)->current = 20.0;
         const Entity seat = single(s, "Seat", kTargetAt);
         return Arrangement{seat, [&s, walker, seat] { return runs_on<task::Relax>(s, walker, seat); }};
       }},
      {"a hauled item", [](Scenario& s, Entity walker) { return haul_arrangement(s, walker, false); }},
      {"a haul's drop cell", [](Scenario& s, Entity walker) { return haul_arrangement(s, walker, true); }},
  };
  return table;
}

// The walker heads for its target; once it is on its way to a cell on or beside that target (for
// the drop cell, to a stockpile cell), a wall goes up on that cell. The walk goes on to another
// cell beside the target, and the work is done: no target is ever suspended, and no walk to the
// walled cell is tried.
TEST(WalkAimScenarioTest, AWallFinishedOnAWalksGoalCellSendsItToAnotherCellBesideItsTarget) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    Scenario s(aim_registry());
    s.area("map_a", 11, 7);
    const Entity walker = s.spawn("Colonist", "map_a", kWalkerAt.first, kWalkerAt.second, "ana");
    const Arrangement arranged = row.arrange(s, walker);
    const auto heads_for_watched = [&](const Position& goal) {
      if (arranged.heads_for) return on_or_beside(s, *arranged.heads_for, goal);
      return in_stockpile(I32Pair{goal.x, goal.y});
    };

    std::optional<Position> walled;
    bool done = false;
    bool ever_suspended = false;
    for (std::uint64_t tick = 0; tick < kTicks && !done; ++tick) {
      s.run();
      done = arranged.done();
      ever_suspended = ever_suspended || s.world().ecs.count<SuspendedWorkOrder>() > 0;
      const ActiveTask* active = s.world().ecs.get<ActiveTask>(walker);
      const auto* walk = active != nullptr ? std::get_if<task::MoveTo>(&active->task) : nullptr;
      if (walled || walk == nullptr) continue;
      const Position goal{walk->x, walk->y, walk->area.empty() ? std::string("map_a") : walk->area};
      if (!heads_for_watched(goal) || *s.world().ecs.get<Position>(walker) == goal) continue;
      s.spawn("Wall", goal.area, goal.x, goal.y);
      walled = goal;
    }

    ASSERT_TRUE(walled.has_value()) << "a wall went up on the walk's goal cell";
    EXPECT_TRUE(done) << "the work was done";
    EXPECT_FALSE(ever_suspended) << "no target was suspended";
    EXPECT_TRUE(s.lines_with("MoveTo failed").empty()) << "no walk to the walled cell was tried";
    EXPECT_TRUE(s.lines_with("(ground)").empty()) << "nobody slept on the ground";
    EXPECT_NE(*s.world().ecs.get<Position>(walker), *walled);
  }
}

}  // namespace walk_aim_scenario_test
}  // namespace ormela::jobs
