// Work done from beside a target, through the whole tick pipeline, when the target's only open
// neighbour on its map is the cell a walk from the other side arrives on as it crosses a portal or
// a door: a walk from there steps off that cell at once and never ends on it, so no pawn from the
// other side relaxes at, harvests, chops, mines, builds, plants or crafts at such a target (it would stand
// on its own side of the portal, or fail its walk again and again). With the target's neighbours
// open, the same pawn crosses and works it standing beside it on the target's side.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "../support/job_churn.hpp"
#include "../support/scenario.hpp"
#include "jobs/task_ops.hpp"
#include "orders/actions.hpp"
#include "orders/colony_orders.hpp"
#include "world/designation.hpp"
#include "world/faction_ownership.hpp"
#include "world/job_model.hpp"

namespace ormela::jobs {
namespace beside_scenario_test {

using world::ActiveTask;
using world::Task;

using namespace testing::scenario_names;

constexpr double kLeisureQuality = 5.0;
constexpr std::uint32_t kWork = 5;
constexpr double kUnhappy = 20.0;
// Time enough to cross and do the work, and, where the work cannot be done, to try it many times.
constexpr std::uint64_t kTicks = 400;

// The base content, and one target of each kind of work done from beside: a leisure "Bench", a
// harvestable "Bush" (neither blocks its cell), a "Tree", a "Boulder", a "Shed" to build, a
// "Seedling" to plant and a 2x1 "Workbench" (these block theirs), with a recipe of no inputs.
registry::Registry beside_registry() {
  registry::Registry r = testing::scenario_registry();
  registry::EntityDef bench = testing::scenario_def("Bench");
  bench.leisure_item = registry::LeisureItemDef{kLeisureQuality};
  add_def(r, std::move(bench));
  registry::EntityDef bush = testing::scenario_def("Bush");
  bush.harvestable = registry::HarvestableDef{kWork};
  add_def(r, std::move(bush));
  add_def(r, testing::tree_def(kWork));
  registry::EntityDef boulder = testing::scenario_def("Boulder");
  boulder.blocking = true;
  boulder.mineable = registry::MineableDef{kWork};
  add_def(r, std::move(boulder));
  const auto work = static_cast<double>(kWork);
  add_def(r, testing::buildable_def("Shed", {}, work));
  add_def(r, testing::plantable_def("Seedling", {}, work));
  add_def(r, testing::workshop_def("Workbench", U32Pair{2, 1}, true));
  r.recipes.push_back(testing::recipe_def("stool", "Stool", {}, {testing::items("Log", 1)}, work, "Workbench"));
  return r;
}

// Two areas joined by a portal or a door: the worker's, and the target's, where the walk arrives on
// `far_cell`.
struct Sides {
  const char* name;
  std::string near_area;
  std::vector<std::string> near_rows;
  std::string far_area;
  std::vector<std::string> far_rows;
  I32Pair near_cell;  // the near end of the portal or door
  I32Pair far_cell;
  I32Pair worker;     // in the near area
  I32Pair beside;     // a 1x1 target whose ring holds the far cell
  I32Pair workshop;   // the origin of a 2x1 target whose ring holds the far cell
};

// Two islands joined by a portal.
Sides portal() {
  return Sides{"through a portal",
               "map_a", std::vector<std::string>(6, "........"),
               "map_b", std::vector<std::string>(5, "....."),
               {6, 3}, {2, 4}, {2, 3}, {2, 3}, {1, 3}};
}

// A colonist indoors, in a walled room whose door leads out onto its island: the target lies out on
// the island, beside the outside door cell.
Sides door() {
  std::vector<std::string> room(10, "#......#");
  room.front() = "########";
  room.back() = "####.###";
  return Sides{"through an interior door",
               "room", room,
               "island", std::vector<std::string>(8, ".........."),
               {4, 9}, {4, 3}, {4, 5}, {4, 4}, {3, 4}};
}

enum class Kind { Relax, Harvest, Chop, Mine, Build, Plant, Craft };

// Where the target stands: on the far cell (it does not block: a pawn could stand on it to work it),
// beside it, or a 2x1 target beside it.
enum class Place { OnFarCell, Beside, Workshop };

// The cells of the ring around a footprint that lie on a map of `rows`.
std::vector<I32Pair> ring_of(I32Pair origin, U32Pair size, const std::vector<std::string>& rows) {
  std::vector<I32Pair> ring;
  const auto right = origin.first + static_cast<std::int32_t>(size.first);
  const auto bottom = origin.second + static_cast<std::int32_t>(size.second);
  const auto height = static_cast<std::int32_t>(rows.size());
  const auto width = static_cast<std::int32_t>(rows.front().size());
  for (std::int32_t y = std::max(origin.second - 1, 0); y <= std::min(bottom, height - 1); ++y) {
    for (std::int32_t x = std::max(origin.first - 1, 0); x <= std::min(right, width - 1); ++x) {
      const bool inside = x >= origin.first && x < right && y >= origin.second && y < bottom;
      if (!inside) ring.emplace_back(x, y);
    }
  }
  return ring;
}

// The target a task is done from beside of, or none.
std::optional<Entity> worked_target(const Task& task) {
  if (!acts_from_beside(task)) return std::nullopt;
  return std::visit(
      [](const auto& k) -> std::optional<Entity> {
        if constexpr (requires { k.target; }) {
          return k.target;
        } else {
          return std::nullopt;
        }
      },
      task);
}

// What sets each kind apart: its name, the line its planning writes when it takes a target (none
// for the site jobs), the target's definition, and the mark that offers it to ana's colonists (none
// for the sites, ana's own). A haul mark tells them of the bench beyond the crossing; no stockpile
// takes it.
struct KindRow {
  const char* name;
  const char* taken;
  const char* def;
  std::optional<DesignationKind> mark;
};
constexpr KindRow kKinds[] = {
    {"relax", "[jobs] Leisure: heading", "Bench", DesignationKind::Haul},
    {"harvest", "[jobs] Harvest: target", "Bush", DesignationKind::Harvest},
    {"chop", "[jobs] Chop: target", "Tree", DesignationKind::Chop},
    {"mine", "[jobs] Mine: target", "Boulder", DesignationKind::Mine},
    {"build", nullptr, "Shed", std::nullopt},
    {"plant", nullptr, "Seedling", std::nullopt},
    {"craft", nullptr, "Workbench", std::nullopt},
};
static_assert(std::size(kKinds) == static_cast<std::size_t>(Kind::Craft) + 1, "one row per kind");
const KindRow& row_of(Kind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// Sets up the target of the kind at `at` and answers it.
Entity place_target(Scenario& s, Kind kind, const std::string& area, I32Pair at) {
  const KindRow& row = row_of(kind);
  if (kind == Kind::Build) {
    EXPECT_TRUE(std::holds_alternative<world::Done>(
        orders::create_construction(s.world(), "ana", area, row.def, at.first, at.second, std::nullopt)));
    return s.world().ecs.collect<UnderConstruction>().front();
  }
  if (kind == Kind::Plant) {
    const Entity faction = world::find_or_create_faction(s.world(), "ana", "ana");
    EXPECT_TRUE(std::holds_alternative<world::Done>(
        orders::create_planting(s.world(), faction, area, row.def, at.first, at.second)));
    return s.world().ecs.collect<BeingPlanted>().front();
  }
  const std::optional<std::string_view> owner =
      kind == Kind::Craft ? std::optional<std::string_view>("ana") : std::nullopt;
  const Entity target = s.spawn(row.def, area, at.first, at.second, owner);
  if (row.mark) world::designate_entity(s.world(), target, *row.mark, "ana");
  if (kind == Kind::Craft) {
    EXPECT_TRUE(std::holds_alternative<world::Done>(orders::queue_recipe(s.world(), "ana", s.id(target), "stool")));
  }
  return target;
}

TEST(BesideScenarioTest, NoPawnWorksATargetFromTheCellItsWalkArrivesOnButFromTheTargetsSide) {
  struct Case {
    Kind kind;
    Sides sides;
    Place place;
    I32Pair stands;  // where the worker stands to work, in the target's area, once the ring is open
  };
  const std::vector<Case> cases = {
      {Kind::Relax, portal(), Place::OnFarCell, {2, 3}},
      {Kind::Harvest, portal(), Place::OnFarCell, {2, 3}},
      {Kind::Chop, portal(), Place::Beside, {1, 4}},
      {Kind::Mine, portal(), Place::Beside, {1, 4}},
      {Kind::Build, portal(), Place::Beside, {1, 4}},
      {Kind::Plant, portal(), Place::OnFarCell, {2, 3}},
      {Kind::Craft, portal(), Place::Workshop, {1, 4}},
      {Kind::Relax, door(), Place::OnFarCell, {4, 2}},
      {Kind::Harvest, door(), Place::OnFarCell, {4, 2}},
      {Kind::Chop, door(), Place::Beside, {3, 3}},
      {Kind::Mine, door(), Place::Beside, {3, 3}},
      {Kind::Build, door(), Place::Beside, {3, 3}},
      {Kind::Plant, door(), Place::OnFarCell, {4, 2}},
      {Kind::Craft, door(), Place::Workshop, {3, 3}},
  };
  for (const Case& c : cases) {
    for (const bool ring_open : {false, true}) {
      const KindRow& row = row_of(c.kind);
      SCOPED_TRACE(std::string(row.name) + " " + c.sides.name +
                   (ring_open ? ", the target's neighbours open" : ", the far cell its only open neighbour"));
      Scenario s(beside_registry());
      const Sides& sides = c.sides;
      s.area(sides.near_area, sides.near_rows).area(sides.far_area, sides.far_rows);
      s.portal(sides.near_area, sides.near_cell, sides.far_area, sides.far_cell);
      const I32Pair origin = c.place == Place::OnFarCell ? sides.far_cell
                             : c.place == Place::Beside  ? sides.beside
                                                         : sides.workshop;
      const U32Pair size = c.place == Place::Workshop ? U32Pair{2, 1} : U32Pair{1, 1};
      if (!ring_open) {
        for (const I32Pair& cell : ring_of(origin, size, sides.far_rows)) {
          if (cell != sides.far_cell) s.world().cartographer.set_blocking(sides.far_area, cell.first, cell.second, true);
        }
      }
      const Entity target = place_target(s, c.kind, sides.far_area, origin);
      const Entity worker = s.spawn("Colonist", sides.near_area, sides.worker.first, sides.worker.second, "ana");
      if (c.kind == Kind::Relax) s.world().ecs.get<Mood>(worker)->current = kUnhappy;

      // Where the worker stood whenever it began the work.
      std::vector<Position> worked_from;
      testing::JobChurn churn;
      bool was_working = false;
      for (std::uint64_t tick = 0; tick < kTicks; ++tick) {
        s.run();
        churn.watch(s.world(), {worker});
        const ActiveTask* active = s.world().ecs.get<ActiveTask>(worker);
        const bool working = active != nullptr && worked_target(active->task) == target;
        if (working && !was_working) worked_from.push_back(*s.world().ecs.get<Position>(worker));
        was_working = working;
      }

      if (ring_open) {
        EXPECT_EQ(worked_from, (std::vector<Position>{Position{c.stands.first, c.stands.second, sides.far_area}}))
            << "worked once, beside the target on its side";
      } else {
        EXPECT_EQ(worked_from, std::vector<Position>{}) << "never worked from the near side of the crossing";
        if (row.taken != nullptr) {
          EXPECT_TRUE(s.lines_with(row.taken).empty()) << "no target taken";
        }
        if (c.kind == Kind::Relax) {
          EXPECT_LE(s.world().ecs.get<Mood>(worker)->current, kUnhappy) << "no mood gained";
        }
        EXPECT_FALSE(s.world().ecs.has<SuspendedWorkOrder>(target)) << "nothing was tried and given up";
      }
      EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
      EXPECT_LT(churn.longest_run(), 2u) << "no job is taken and lost again and again";
    }
  }
}

}  // namespace beside_scenario_test
}  // namespace ormela::jobs
