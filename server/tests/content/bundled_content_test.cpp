// The bundled content as a whole: generated islands played through the full tick pipeline for up
// to an hour of real time (15 in-game days). A new player does exactly what docs/gameplay.md tells a
// new player to do first, in its order, beside a computer faction of ten that pursues the bundled
// goals. The test checks what the guide promises and prints its figures (food, seeds, what the
// colonists were doing, how full the stockpiles were, the tick each goal was met, the faction's
// trees and stored logs). Players who follow the guide's portal and cabin sections give every order
// as a client message through the real command dispatch: two players link portal gates built from
// their own rocks and a colonist walks across and back; a player builds a cabin, finds its
// interior, walks in and furnishes it. Each seed is a test of its own, so that the islands are
// played side by side.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../support/recording_queue.hpp"
#include "../support/scenario.hpp"
#include "colony/init.hpp"
#include "commands/dispatch.hpp"
#include "metrics/metrics.hpp"
#include "faction/placement.hpp"
#include "faction/sensors.hpp"
#include "orders/actions.hpp"
#include "orders/colony_orders.hpp"

namespace ormela::content {
namespace bundled_content_test {

using namespace ormela::testing::scenario_names;

// The generator's seeds of the islands played; each gives other islands.
constexpr std::uint64_t kSeeds[] = {1, 2};

// An hour of real time: 72,000 ticks of 50 ms.
constexpr std::uint64_t kHourTicks = 72000;
// The colonists' food is compared with what it was this early on.
constexpr std::uint64_t kFoodBaselineTick = 10000;
// How often the player looks at the world (5 s), and how often figures are taken.
constexpr std::uint64_t kLookEvery = 100;
constexpr std::uint64_t kSampleEvery = 200;
constexpr std::uint64_t kFigureEvery = 6000;

constexpr std::string_view kPlayer = "ada";
constexpr std::uint32_t kPlayerColonists = 3;
constexpr std::string_view kFaction = "npc:bandits";
constexpr std::uint32_t kFactionColonists = 10;
// From this tick to the end the computer faction keeps every goal met, and its stored logs stay
// within a few times what its log goal asks for.
constexpr std::uint64_t kGoalDeadline = 30000;
constexpr std::string_view kLogGoal = "LogReserve";
constexpr std::uint32_t kMostLogsPerLogTarget = 3;
// The share of its trees (saplings counted) that the computer faction's island keeps.
constexpr double kLeastTreesKept = 0.5;

// What the guide promises.
constexpr std::uint64_t kPlanksAfterWorkbench = 6000;
constexpr double kMostFullShare = 0.10;
constexpr std::uint32_t kMostPickUpsOfAnItem = 5;

// The guide's layout, with the sizes it gives.
constexpr std::uint32_t kStockpileSide = 6;
constexpr std::uint32_t kForestrySide = 6;
constexpr std::uint32_t kFarmSide = 3;
constexpr std::uint32_t kWorkbenchWidth = 2;  // its footprint is one row
constexpr std::uint32_t kFlowerBeds = 2;
constexpr std::uint32_t kPlankEntries = 4;
constexpr std::uint32_t kBeds = 3;

// Where the first colonist stands on every generated island: the player's camp is laid out around
// it, as a player looking at the map would.
constexpr std::int32_t kCampX = 12;
constexpr std::int32_t kCampY = 15;

bool owned_by(const GameWorld& world, Entity e, std::string_view owner) {
  const Owner* o = world.ecs.get<Owner>(e);
  return o != nullptr && o->id == owner;
}

std::vector<Entity> pawns_of(const GameWorld& world, std::string_view owner) {
  std::vector<Entity> out;
  world.ecs.each<Pawn>([&](Entity e, const Pawn&) {
    if (owned_by(world, e, owner)) out.push_back(e);
  });
  return out;
}

std::uint32_t stored(const GameWorld& world, std::string_view owner, std::string_view filter) {
  return faction::count_items_in_faction_stockpiles(world, owner, colony::player_map(owner), filter);
}

// The units lying anywhere in the owner's area, stored or not, of the kind ("Edible" for food).
std::uint32_t lying(const GameWorld& world, std::string_view owner, std::string_view filter) {
  std::uint32_t units = 0;
  for (const Entity e : world.entities_in_area(colony::player_map(owner))) {
    const EntityType* type = world.ecs.get<EntityType>(e);
    const bool match = filter == faction::kEdibleFilter ? world.ecs.has<Edible>(e)
                                                        : type != nullptr && type->as_str() == filter;
    if (!match) continue;
    const ItemStack* stack = world.ecs.get<ItemStack>(e);
    units += stack != nullptr ? stack->count : 1;
  }
  return units;
}

// The trees standing in the owner's area: every planted or grown plant that can be chopped once
// grown (a planting site not yet worked counts only once it is planted).
std::uint32_t trees(const GameWorld& world, std::string_view owner) {
  std::uint32_t count = 0;
  for (const Entity e : world.entities_in_area(colony::player_map(owner))) {
    const EntityType* type = world.ecs.get<EntityType>(e);
    if (type == nullptr || world.ecs.has<BeingPlanted>(e)) continue;
    const registry::EntityDef* def = world.registry.get(type->as_str());
    if (def != nullptr && def->choppable) ++count;
  }
  return count;
}

// The Log target of the goal's sensors.
std::uint32_t log_target(const registry::GoalDef& goal) {
  std::uint32_t target = 0;
  for (const registry::DirectiveDef& directive : goal.directives) {
    for (const registry::SensorDef& sensor : directive.sensors) {
      if (sensor.item == "Log") target = std::max(target, sensor.target);
    }
  }
  return target;
}

constexpr std::string_view kSeedKinds[] = {"BerrySeed", "CarrotSeed", "CornSeed", "AppleSeed", "FlowerSeed"};

std::uint32_t stored_seeds(const GameWorld& world, std::string_view owner) {
  std::uint32_t units = 0;
  for (const std::string_view kind : kSeedKinds) units += stored(world, owner, kind);
  return units;
}

std::uint32_t lying_seeds(const GameWorld& world, std::string_view owner) {
  std::uint32_t units = 0;
  for (const std::string_view kind : kSeedKinds) units += lying(world, owner, kind);
  return units;
}

// The owner's stockpile zones.
std::vector<world::Rect> stockpiles_of(const GameWorld& world, std::string_view owner) {
  std::vector<world::Rect> out;
  world.ecs.each<Zone, Position>([&](Entity e, const Zone& zone, const Position&) {
    if (zone.zone_type == ZoneType::Stockpile && owned_by(world, e, owner)) {
      const Position& at = *world.ecs.get<Position>(e);
      out.push_back(world::Rect{at.x, at.y, zone.width, zone.height});
    }
  });
  return out;
}

// A stockpile is full when every one of its cells holds an item: nothing of a new kind fits.
bool stockpile_full(const GameWorld& world, std::string_view area, const world::Rect& rect) {
  const auto& [x, y, w, h] = rect;
  for (std::int32_t cy = y; cy < y + static_cast<std::int32_t>(h); ++cy) {
    for (std::int32_t cx = x; cx < x + static_cast<std::int32_t>(w); ++cx) {
      const std::span<const Entity> here = world.entities_at(area, cx, cy);
      const bool holds = std::any_of(here.begin(), here.end(), [&](Entity e) { return world.ecs.has<Haulable>(e); });
      if (!holds) return false;
    }
  }
  return true;
}

// The nearest free rectangle to the camp that overlaps none of `taken`; it is added to `taken`.
world::Rect free_rect(const GameWorld& world, std::string_view area, std::uint32_t w, std::uint32_t h,
                      std::vector<world::Rect>& taken) {
  const world::Rect rect = faction::find_clear_rect(world, area, kCampX, kCampY + 2, w, h, taken, std::nullopt);
  EXPECT_TRUE(faction::rect_fits_placement(world, area, rect, std::nullopt, taken)) << "no room for the camp";
  taken.push_back(rect);
  return rect;
}

bool overlaps(const world::Rect& a, const world::Rect& b) {
  const auto& [ax, ay, aw, ah] = a;
  const auto& [bx, by, bw, bh] = b;
  return ax < bx + static_cast<std::int64_t>(bw) && bx < ax + static_cast<std::int64_t>(aw) &&
         ay < by + static_cast<std::int64_t>(bh) && by < ay + static_cast<std::int64_t>(ah);
}

// The stand of trees nearest the camp: the square centred on the tree nearest the camp (kept on
// the map) that overlaps none of `taken`; it is added to `taken`.
world::Rect stand_of_trees(const GameWorld& world, std::string_view area, std::uint32_t side,
                           std::vector<world::Rect>& taken) {
  const world::Carte& map = *world.cartographer.get_map(area);
  const auto half = static_cast<std::int32_t>(side / 2);
  std::optional<std::pair<std::int64_t, world::Rect>> best;
  for (const Entity e : world.entities_in_area(area)) {
    if (!world.ecs.has<Choppable>(e)) continue;
    const Position& at = *world.ecs.get<Position>(e);
    const std::int32_t x = std::clamp(at.x - half, 0, static_cast<std::int32_t>(map.width - side));
    const std::int32_t y = std::clamp(at.y - half, 0, static_cast<std::int32_t>(map.height - side));
    const world::Rect rect{x, y, side, side};
    if (std::any_of(taken.begin(), taken.end(), [&](const world::Rect& t) { return overlaps(t, rect); })) continue;
    const std::int64_t dx = at.x - kCampX;
    const std::int64_t dy = at.y - kCampY;
    if (!best || dx * dx + dy * dy < best->first) best = {dx * dx + dy * dy, rect};
  }
  EXPECT_TRUE(best.has_value()) << "no trees to lay a Forestry zone over";
  const world::Rect rect = best ? best->second : world::Rect{0, 0, 0, 0};
  taken.push_back(rect);
  return rect;
}

// The island around a rectangle, as the rows above it, the rows below it, and the cells left and
// right of it: at most four rectangles that cover every other cell of the map.
std::vector<world::Rect> around(const world::Carte& map, const world::Rect& hole) {
  const auto& [x, y, w, h] = hole;
  const auto width = static_cast<std::int32_t>(map.width);
  const auto height = static_cast<std::int32_t>(map.height);
  const std::int32_t right = x + static_cast<std::int32_t>(w);
  const std::int32_t bottom = y + static_cast<std::int32_t>(h);
  std::vector<world::Rect> out;
  const auto add = [&](std::int32_t rx, std::int32_t ry, std::int32_t rw, std::int32_t rh) {
    if (rw <= 0 || rh <= 0) return;
    out.push_back(world::Rect{rx, ry, static_cast<std::uint32_t>(rw), static_cast<std::uint32_t>(rh)});
  };
  add(0, 0, width, y);
  add(0, bottom, width, height - bottom);
  add(0, y, x, static_cast<std::int32_t>(h));
  add(right, y, width - right, static_cast<std::int32_t>(h));
  return out;
}

// What docs/gameplay.md tells a new player to do first, in its order: found the island with three
// colonists, a stockpile near them, a Forestry zone that replants over a stand of trees, Haul zones
// over the rest of the island (never over the Forestry zone, whose sowing they would stop), berry
// bushes and carrots on a Harvest zone, a workbench, and flower beds. `taken` gets the camp's
// layout: every rectangle laid out but the Haul zones.
void found_the_colony(GameWorld& world, std::vector<world::Rect>& taken) {
  const std::vector<ColonistSetup> colonists = {{"Ada", "Moor", 10, 1}, {"Ben", "Moor", 11, 1}, {"Cy", "Moor", 12, 1}};
  const world::Result<std::string> founded = colony::initialize_player(world, kPlayer, "", colonists);
  ASSERT_TRUE(founded.ok());
  const std::string area = founded.value();
  const world::Carte& map = *world.cartographer.get_map(area);
  const Entity faction = world::find_or_create_faction(world, kPlayer, kPlayer);

  const auto [sx, sy, sw, sh] = free_rect(world, area, kStockpileSide, kStockpileSide, taken);
  orders::create_zone(world, kPlayer, area, sx, sy, sw, sh, ZoneType::Stockpile, false);

  const world::Rect forest = stand_of_trees(world, area, kForestrySide, taken);
  const auto [fx, fy, fw, fh] = forest;
  orders::create_zone(world, kPlayer, area, fx, fy, fw, fh, ZoneType::Forestry, true);
  for (const auto& [x, y, w, h] : around(map, forest)) {
    orders::create_zone(world, kPlayer, area, x, y, w, h, ZoneType::Haul, false);
  }

  // Three berry bushes on the top row, three carrots on the bottom row, a walkway between them.
  const auto [hx, hy, hw, hh] = free_rect(world, area, kFarmSide, kFarmSide, taken);
  orders::create_zone(world, kPlayer, area, hx, hy, hw, hh, ZoneType::Harvest, false);
  for (std::int32_t dx = 0; dx < static_cast<std::int32_t>(hw); ++dx) {
    EXPECT_TRUE(orders::create_planting(world, faction, area, "BerryBush", hx + dx, hy).ok());
    EXPECT_TRUE(orders::create_planting(world, faction, area, "CarrotPlant", hx + dx, hy + 2).ok());
  }

  [[maybe_unused]] const auto [wx, wy, ww, wh] = free_rect(world, area, kWorkbenchWidth, 1, taken);
  EXPECT_TRUE(orders::create_construction(world, kPlayer, area, "Workbench", wx, wy, std::nullopt).ok());

  [[maybe_unused]] const auto [bx, by, bw, bh] = free_rect(world, area, kFlowerBeds, 1, taken);
  for (std::int32_t dx = 0; dx < static_cast<std::int32_t>(bw); ++dx) {
    EXPECT_TRUE(orders::create_planting(world, faction, area, "FlowerBed", bx + dx, by).ok());
  }
}

// The guide's next step once the workbench stands: planks queued on it, and a bed per colonist.
void once_the_workbench_stands(GameWorld& world, Entity workbench, std::vector<world::Rect>& taken) {
  const std::string area = colony::player_map(kPlayer);
  const std::string id = world.get_string_id(workbench).value_or("");
  for (std::uint32_t i = 0; i < kPlankEntries; ++i) {
    EXPECT_TRUE(orders::queue_recipe(world, kPlayer, id, "planks").ok());
  }
  [[maybe_unused]] const auto [x, y, w, h] = free_rect(world, area, kBeds, 1, taken);
  for (std::int32_t dx = 0; dx < static_cast<std::int32_t>(w); ++dx) {
    EXPECT_TRUE(orders::create_construction(world, kPlayer, area, "Bed", x + dx, y, std::nullopt).ok());
  }
}

std::optional<Entity> standing_workbench(const GameWorld& world) {
  for (const Entity e : world.candidates().of_type_in_area("Workbench", colony::player_map(kPlayer))) {
    if (world.ecs.has<WorkshopState>(e) && owned_by(world, e, kPlayer)) return e;
  }
  return std::nullopt;
}

// Whether every sensor of every directive of the goal is satisfied now.
bool goal_met(const GameWorld& world, const registry::GoalDef& goal) {
  for (const registry::DirectiveDef& directive : goal.directives) {
    const std::optional<faction::CombinedSensorResult> sensed =
        faction::run_sensors(world, kFaction, colony::player_map(kFaction), directive);
    if (sensed && !sensed->satisfied) return false;
  }
  return true;
}

// Counts over the samples of one owner's colony.
struct ColonySamples {
  std::uint32_t activities = 0;
  std::uint32_t hauling = 0;
  std::uint32_t looks = 0;
  std::uint32_t full = 0;       // samples in which one of the stockpiles was full
  std::uint32_t asleep = 0;
  std::uint32_t in_bed = 0;

  void take(const GameWorld& world, std::string_view owner) {
    const std::string area = colony::player_map(owner);
    for (const Entity pawn : pawns_of(world, owner)) {
      ++activities;
      hauling += world.ecs.get<Pawn>(pawn)->activity == "Hauling" ? 1 : 0;
      if (!world.ecs.has<Sleeping>(pawn)) continue;
      ++asleep;
      const Position& at = *world.ecs.get<Position>(pawn);
      const std::span<const Entity> here = world.entities_at(at.area, at.x, at.y);
      in_bed += std::any_of(here.begin(), here.end(), [&](Entity e) { return world.ecs.has<Sleepable>(e); }) ? 1 : 0;
    }
    ++looks;
    const std::vector<world::Rect> piles = stockpiles_of(world, owner);
    const auto is_full = [&](const world::Rect& r) { return stockpile_full(world, area, r); };
    full += std::any_of(piles.begin(), piles.end(), is_full) ? 1 : 0;
  }
  double share(std::uint32_t part, std::uint32_t whole) const { return whole == 0 ? 0.0 : double(part) / whole; }
};

void print_figures(const GameWorld& world, std::uint64_t tick, std::string_view owner) {
  std::cout << "  " << tick << " " << owner << ": food stored " << stored(world, owner, faction::kEdibleFilter)
            << ", lying " << lying(world, owner, faction::kEdibleFilter) << "; seeds stored "
            << stored_seeds(world, owner) << " (BerrySeed " << stored(world, owner, "BerrySeed") << "), lying "
            << lying_seeds(world, owner) << "; logs stored " << stored(world, owner, "Log") << ", lying "
            << lying(world, owner, "Log") << "; planks stored " << stored(world, owner, "Plank") << "; trees "
            << trees(world, owner) << "\n";
}

class BundledContent : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(BundledContent, AnHourOfTheGuidesFirstStepsBesideAComputerFaction) {
  const std::uint64_t seed = GetParam();
  Scenario s(ormela::testing::bundled_registry(), seed);
  const std::string area = colony::player_map(kPlayer);
  std::vector<world::Rect> camp;
  std::uint32_t trees_at_start = 0;
  s.command([&](GameWorld& w) {
    found_the_colony(w, camp);
    ASSERT_TRUE(colony::debug_spawn_faction(w, kFaction, kFactionColonists).ok());
    trees_at_start = trees(w, kFaction);
  });
  const registry::Registry& registry = s.world().registry;
  ASSERT_EQ(registry.faction_goals.size(), std::size(colony::kDefaultDebugFactionGoals));
  ASSERT_TRUE(registry.faction_goals.contains(std::string(kLogGoal)));
  const std::uint32_t most_logs = kMostLogsPerLogTarget * log_target(registry.faction_goals.at(std::string(kLogGoal)));
  std::uint32_t logs_peak = 0;  // the faction's stored logs, highest from the deadline on

  ColonySamples player;
  ColonySamples computer;
  std::map<std::string, std::uint32_t> pick_ups;  // by the item's short id
  std::uint32_t flower_bed_relaxations = 0;
  std::uint32_t relaxations = 0;
  std::uint32_t saplings = 0;
  const std::string sapling_line = "[game] Planting 'PlantedTree' at ";
  const std::string in_player_area = " in '" + area + "'";
  std::optional<std::uint64_t> workbench_at;
  std::optional<std::uint64_t> planks_at;
  std::optional<std::uint32_t> food_at_baseline;
  std::map<std::string, std::uint64_t> met_at;
  std::map<std::string, std::uint64_t> lost_at;  // first tick from the deadline on that a goal was not met
  std::size_t read = 0;

  std::cout << "seed " << seed << "\n";
  while (s.next_tick() < kHourTicks) {
    s.run(kLookEvery);
    for (; read < s.history().size(); ++read) {
      for (const std::string& line : s.history()[read].log) {
        constexpr std::string_view kPickUp = "[jobs] PickUp: ";
        if (line.starts_with(kPickUp)) ++pick_ups[line.substr(kPickUp.size())];
        if (line.starts_with("[jobs] Relaxed at quality ")) ++relaxations;
        if (line.starts_with("[jobs] Relaxed at quality 0.6:")) ++flower_bed_relaxations;
        if (line.starts_with(sapling_line) && line.ends_with(in_player_area)) ++saplings;
      }
    }
    GameWorld& w = s.world();
    const std::uint64_t tick = s.next_tick();
    if (!workbench_at) {
      if (const std::optional<Entity> bench = standing_workbench(w)) {
        workbench_at = tick;
        once_the_workbench_stands(w, *bench, camp);
      }
    }
    if (!planks_at && lying(w, kPlayer, "Plank") > 0) planks_at = tick;

    ASSERT_EQ(pawns_of(w, kPlayer).size(), kPlayerColonists)
        << "seed " << seed << ": " << ::testing::PrintToString(s.lines_with("[death]"));
    ASSERT_EQ(pawns_of(w, kFaction).size(), kFactionColonists)
        << "seed " << seed << ": " << ::testing::PrintToString(s.lines_with("[death]"));
    if (tick % kSampleEvery != 0) continue;
    player.take(w, kPlayer);
    computer.take(w, kFaction);
    for (const auto& [id, goal] : registry.faction_goals) {
      const bool met = goal_met(w, goal);
      if (met && !met_at.contains(id)) met_at[id] = tick;
      if (!met && tick >= kGoalDeadline && !lost_at.contains(id)) lost_at[id] = tick;
    }
    if (tick >= kGoalDeadline) logs_peak = std::max(logs_peak, stored(w, kFaction, "Log"));
    if (tick == kFoodBaselineTick) food_at_baseline = stored(w, kPlayer, faction::kEdibleFilter);
    if (tick % kFigureEvery == 0) {
      print_figures(w, tick, kPlayer);
      print_figures(w, tick, kFaction);
    }
  }

  std::uint32_t most_pick_ups = 0;
  std::string most_picked;
  for (const auto& [item, count] : pick_ups) {
    if (count > most_pick_ups) {
      most_pick_ups = count;
      most_picked = item;
    }
  }
  std::cout << "seed " << seed << " after " << kHourTicks << " ticks:\n"
            << "  player: hauling " << player.hauling << " of " << player.activities << " activity samples ("
            << player.share(player.hauling, player.activities) * 100 << " %), a stockpile full in " << player.full
            << " of " << player.looks << " looks, asleep " << player.asleep << " samples, in a bed " << player.in_bed
            << "\n  faction: hauling " << computer.hauling << " of " << computer.activities << " ("
            << computer.share(computer.hauling, computer.activities) * 100 << " %), a stockpile full in "
            << computer.full << " of " << computer.looks << " looks, asleep " << computer.asleep
            << " samples, in a bed " << computer.in_bed << "\n  relaxations " << relaxations << ", at a Flower Bed "
            << flower_bed_relaxations << "; saplings sown " << saplings << "; most pick-ups of one item "
            << most_pick_ups << " (" << most_picked << "); workbench stood at tick " << workbench_at.value_or(0)
            << ", first planks at tick " << planks_at.value_or(0) << "\n  goals met at tick:";
  for (const auto& [id, tick] : met_at) std::cout << " " << id << " " << tick;
  std::cout << "\n  goals lost from tick " << kGoalDeadline << " on:";
  for (const auto& [id, tick] : lost_at) std::cout << " " << id << " " << tick;
  const std::uint32_t trees_at_end = trees(s.world(), kFaction);
  std::cout << "\n  faction: trees " << trees_at_start << " at the start, " << trees_at_end << " at the end; stored logs "
            << "at most " << logs_peak << " from tick " << kGoalDeadline << " on (goal " << most_logs / kMostLogsPerLogTarget
            << ")\n";

  EXPECT_GT(flower_bed_relaxations, 0u) << "seed " << seed;
  EXPECT_GT(saplings, 0u) << "seed " << seed;
  ASSERT_TRUE(workbench_at.has_value()) << "seed " << seed;
  ASSERT_TRUE(planks_at.has_value()) << "seed " << seed;
  EXPECT_LE(*planks_at, *workbench_at + kPlanksAfterWorkbench) << "seed " << seed;
  EXPECT_LE(player.share(player.full, player.looks), kMostFullShare) << "seed " << seed;
  EXPECT_LE(computer.share(computer.full, computer.looks), kMostFullShare) << "seed " << seed;
  EXPECT_LE(most_pick_ups, kMostPickUpsOfAnItem) << "seed " << seed;
  ASSERT_TRUE(food_at_baseline.has_value());
  EXPECT_GT(stored(s.world(), kPlayer, faction::kEdibleFilter), *food_at_baseline) << "seed " << seed;
  for (const auto& [id, goal] : registry.faction_goals) {
    EXPECT_TRUE(met_at.contains(id) && met_at[id] <= kGoalDeadline) << "seed " << seed << ": goal " << id;
    EXPECT_FALSE(lost_at.contains(id)) << "seed " << seed << ": goal " << id << " not met at tick " << lost_at[id];
  }
  EXPECT_GT(computer.in_bed, 0u) << "seed " << seed;
  EXPECT_GE(trees_at_end, kLeastTreesKept * trees_at_start) << "seed " << seed;
  EXPECT_LE(logs_peak, most_logs) << "seed " << seed;
}

// ---- Players following the guide through the command dispatch -----------------------------------

// A player who gives every order as a client message.
struct GuidePlayer {
  GuidePlayer(std::string who, std::uint64_t connection) : name(std::move(who)), conn(connection) {}
  std::string name;
  std::uint64_t conn = 0;
  std::string area;  // the home island, from PlayerInitialized
  world::Rect stockpile{0, 0, 0, 0};
  std::vector<world::Rect> taken;  // the camp's layout
  bool queued = false;             // the workshop's recipes
  std::optional<SerializedEntity> portal;  // the linkable portal, once the gate stands
};

// Clients of the real command dispatch: each request is handled as the game loop handles a client
// message, and what the server sent back to that connection is answered.
class Clients {
 public:
  std::vector<ServerMessage> send(GameWorld& world, std::uint64_t conn, ClientMessage message) {
    auto& queue = queues_[conn];
    if (queue == nullptr) {
      queue = std::make_shared<testing_support::RecordingQueue<ServerMessage>>();
      connections_.register_connection(conn, queue);
    }
    server::commands::process_message(conn, std::move(message), world, connections_, metrics_);
    return queue->take();
  }

 private:
  server::network::ConnectionManager connections_;
  server::metrics::Metrics metrics_;
  std::map<std::uint64_t, std::shared_ptr<testing_support::RecordingQueue<ServerMessage>>> queues_;
};

template <class Message>
std::optional<Message> reply_of(const std::vector<ServerMessage>& replies) {
  for (const ServerMessage& reply : replies) {
    if (const auto* found = std::get_if<Message>(&reply)) return *found;
  }
  return std::nullopt;
}

// An order that the server takes without a word: no reply at all.
void order(Clients& clients, GameWorld& world, const GuidePlayer& player, ClientMessage message) {
  const std::string text = ::testing::PrintToString(message.index());
  EXPECT_EQ(clients.send(world, player.conn, std::move(message)).size(), 0u) << player.name << ", message " << text;
}

server_msg::AreaState area_state(Clients& clients, GameWorld& world, const GuidePlayer& player,
                                 const std::string& area) {
  const auto state = reply_of<server_msg::AreaState>(clients.send(world, player.conn, client::FetchAreaState{area}));
  EXPECT_TRUE(state.has_value()) << player.name << " in " << area;
  return state.value_or(server_msg::AreaState{});
}

bool is_type(const SerializedEntity& record, std::string_view type) {
  return record.entity_type.has_value() && record.entity_type->as_str() == type;
}

std::int64_t squared_distance_to_camp(const SerializedEntity& record) {
  const std::int64_t dx = std::int64_t{record.position->x} - kCampX;
  const std::int64_t dy = std::int64_t{record.position->y} - kCampY;
  return dx * dx + dy * dy;
}

using RecordTest = std::function<bool(const SerializedEntity&)>;

// The player connects, founds an island with three colonists and looks at it, lays out a stockpile
// by the camp and a Haul zone over the island (which brings what is mined and chopped in), and marks
// the entities the test takes that lie nearest the camp for the work. Answers the player's first
// look at the island.
server_msg::AreaState found_and_mark(Clients& clients, GameWorld& world, GuidePlayer& player, const RecordTest& kind,
                                     std::string_view work, std::uint32_t how_many) {
  EXPECT_TRUE(reply_of<server_msg::Welcome>(clients.send(world, player.conn, client::Connect{player.name})));
  std::vector<ColonistSetup> colonists;
  for (std::uint32_t i = 0; i < kPlayerColonists; ++i) colonists.push_back({player.name + std::to_string(i), "Guide", 10, 1});
  const auto founded = reply_of<server_msg::PlayerInitialized>(
      clients.send(world, player.conn, client::InitializeNewPlayer{"", colonists}));
  EXPECT_TRUE(founded.has_value()) << player.name;
  player.area = founded ? founded->starting_area_id : std::string();
  const auto view = reply_of<server_msg::AreaState>(clients.send(world, player.conn, client::GoToArea{player.area}));
  EXPECT_TRUE(view.has_value()) << player.name;
  if (!view) return server_msg::AreaState{};

  player.stockpile = free_rect(world, player.area, kStockpileSide, kStockpileSide, player.taken);
  const auto& [sx, sy, sw, sh] = player.stockpile;
  order(clients, world, player, client::CreateZone{"", sx, sy, sw, sh, ZoneType::Stockpile, false});
  order(clients, world, player, client::CreateZone{"", 0, 0, view->map_width, view->map_height, ZoneType::Haul, false});

  std::vector<SerializedEntity> targets;
  std::copy_if(view->entities.begin(), view->entities.end(), std::back_inserter(targets),
               [&](const SerializedEntity& e) { return kind(e) && e.position.has_value(); });
  std::sort(targets.begin(), targets.end(), [](const SerializedEntity& a, const SerializedEntity& b) {
    return squared_distance_to_camp(a) < squared_distance_to_camp(b);
  });
  EXPECT_GE(targets.size(), how_many) << player.name << ": " << work;
  for (std::uint32_t i = 0; i < how_many && i < targets.size(); ++i) {
    order(clients, world, player, client::CreateDesignation{targets[i].id, std::string(work)});
  }
  return *view;
}

// ---- Two players joined by portal gates ----------------------------------------------------------

// The guide's road to a portal: 16 stones (4 for the Stonecutter, 12 for six stone blocks) from
// mined rocks at 2 stones each, six `stone_blocks` entries at the Stonecutter, a Portal Gate whose
// linkable portal opens on the cell to its right.
constexpr std::uint32_t kRocksToMine = 8;
constexpr std::uint32_t kStoneBlockEntries = 6;
constexpr std::uint32_t kStonecutterWidth = 2;
// The gate goes in the middle of the left part of a free 4x3 rectangle, so that open ground rings
// the gate and its portal cell and colonists can walk onto the portal from every side.
constexpr std::uint32_t kGateGroundWidth = 4;
constexpr std::uint32_t kGateGroundHeight = 3;

// As the guide's portal section says, after the first steps: Mine designations on the rocks nearest
// the camp, a Stonecutter, and a Portal Gate with open ground around the cell on its right. The gate
// waits for its stone blocks.
void start_the_road_to_a_portal(Clients& clients, GameWorld& world, GuidePlayer& player) {
  (void)found_and_mark(clients, world, player, [](const SerializedEntity& e) { return is_type(e, "Rocks"); }, "Mine",
                       kRocksToMine);
  const auto [cx, cy, cw, ch] = free_rect(world, player.area, kStonecutterWidth, 1, player.taken);
  order(clients, world, player, client::CreateConstruction{"", "Stonecutter", cx, cy, std::nullopt});
  const auto [gx, gy, gw, gh] = free_rect(world, player.area, kGateGroundWidth, kGateGroundHeight, player.taken);
  order(clients, world, player, client::CreateConstruction{"", "PortalGate", gx + 1, gy + 1, std::nullopt});
}

bool owns_standing(const GameWorld& world, const GuidePlayer& player, std::string_view type) {
  for (const Entity e : world.candidates().of_type_in_area(type, player.area)) {
    if (owned_by(world, e, player.name) && !world.ecs.has<UnderConstruction>(e)) return true;
  }
  return false;
}

bool owns_a_portal(const GameWorld& world, const GuidePlayer& player) {
  for (const Entity e : world.entities_in_area(player.area)) {
    if (world.ecs.has<PortalLink>(e) && owned_by(world, e, player.name)) return true;
  }
  return false;
}

// Once the workshop stands: the recipe queued at it so many times (its pickup radius is 0, so the
// inputs come from the player's stockpile).
void queue_at(Clients& clients, GameWorld& world, GuidePlayer& player, std::string_view workshop,
              const std::string& recipe, std::uint32_t entries) {
  const server_msg::AreaState view = area_state(clients, world, player, player.area);
  const auto table = std::find_if(view.entities.begin(), view.entities.end(), [&](const SerializedEntity& e) {
    return is_type(e, workshop) && e.workshop.has_value();
  });
  ASSERT_NE(table, view.entities.end()) << player.name;
  for (std::uint32_t i = 0; i < entries; ++i) order(clients, world, player, client::QueueRecipe{table->id, recipe});
  player.queued = true;
}

// Once the gate stands: the portal to link is the entity beside it with `portal_link`, an id of its
// own, and the player as owner; the gate itself is no portal.
void find_own_portal(Clients& clients, GameWorld& world, GuidePlayer& player) {
  const server_msg::AreaState view = area_state(clients, world, player, player.area);
  const auto gate = std::find_if(view.entities.begin(), view.entities.end(),
                                 [](const SerializedEntity& e) { return is_type(e, "PortalGate"); });
  const auto portal = std::find_if(view.entities.begin(), view.entities.end(), [&](const SerializedEntity& e) {
    return e.portal_link.has_value() && e.owner_id == player.name;
  });
  ASSERT_NE(gate, view.entities.end()) << player.name;
  ASSERT_NE(portal, view.entities.end()) << player.name;
  EXPECT_FALSE(gate->portal_link.has_value()) << player.name;
  EXPECT_NE(gate->id, portal->id) << player.name;
  EXPECT_EQ(portal->position->x, gate->position->x + 1) << player.name << ": the portal opens right of the gate";
  EXPECT_EQ(portal->position->y, gate->position->y) << player.name;
  player.portal = *portal;
}

// What ListAvailablePortals shows the player: its id and status, when it lists exactly one portal.
std::optional<std::pair<std::string, PortalStatus>> the_one_listed(Clients& clients, GameWorld& world,
                                                                   const GuidePlayer& player) {
  const auto listed = reply_of<server_msg::PortalList>(clients.send(world, player.conn, client::ListAvailablePortals{}));
  EXPECT_TRUE(listed && listed->portals.size() == 1) << player.name;
  if (!listed || listed->portals.size() != 1) return std::nullopt;
  return std::pair{listed->portals[0].portal_id, listed->portals[0].status};
}

// The first player finds the second's portal with ListAvailablePortals and offers a link; the
// second sees the offer there and accepts it.
void link_portals(Clients& clients, GameWorld& world, const GuidePlayer& from, const GuidePlayer& to) {
  EXPECT_EQ(the_one_listed(clients, world, from), std::pair(to.portal->id, PortalStatus::Free));
  order(clients, world, from, client::OfferPortalLink{from.portal->id, to.portal->id});
  EXPECT_EQ(the_one_listed(clients, world, to), std::pair(from.portal->id, PortalStatus::PendingOutgoingToMe));
  order(clients, world, to, client::AcceptPortalLink{to.portal->id, from.portal->id});
}

std::optional<Position> position_of(const GameWorld& world, std::string_view id) {
  const std::optional<Entity> e = world.entity_by_id(id);
  const Position* at = e ? world.ecs.get<Position>(*e) : nullptr;
  return at != nullptr ? std::optional<Position>(*at) : std::nullopt;
}

std::int64_t chebyshev(const Position& a, const SerializedEntity& b) {
  return std::max(std::abs(std::int64_t{a.x} - b.position->x), std::abs(std::int64_t{a.y} - b.position->y));
}

TEST_P(BundledContent, TwoPlayersBuildPortalGatesFromTheirRocksAndAColonistWalksAcrossAndBack) {
  const std::uint64_t seed = GetParam();
  Scenario s(ormela::testing::bundled_registry(), seed);
  Clients clients;
  GuidePlayer ann("ann", 1);
  GuidePlayer bob("bob", 2);
  s.command([&](GameWorld& w) {
    start_the_road_to_a_portal(clients, w, ann);
    start_the_road_to_a_portal(clients, w, bob);
  });
  s.run(1);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // The players look every 5 s: queue the blocks once the table stands, note the portal once the
  // gate stands, and link the portals once both stand.
  bool linked = false;
  std::optional<std::uint64_t> linked_at;
  while (!linked && s.next_tick() < kHourTicks) {
    s.run(kLookEvery);
    for (GuidePlayer* player : {&ann, &bob}) {
      if (!player->queued && owns_standing(s.world(), *player, "Stonecutter")) {
        s.command([&clients, player](GameWorld& w) {
          queue_at(clients, w, *player, "Stonecutter", "stone_blocks", kStoneBlockEntries);
        });
      }
      if (!player->portal && owns_a_portal(s.world(), *player)) {
        s.command([&clients, player](GameWorld& w) { find_own_portal(clients, w, *player); });
      }
    }
    if (ann.portal && bob.portal) {
      s.command([&](GameWorld& w) { link_portals(clients, w, ann, bob); });
      s.run(1);
      linked = true;
      linked_at = s.next_tick();
    }
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
  }
  ASSERT_TRUE(linked) << "seed " << seed << ": no link within the hour";
  EXPECT_EQ(s.lines_with("[portal] Link established: ").size(), 1u);

  // Ann's first colonist walks to the corner of Bob's stockpile and back to the corner of Ann's.
  const auto mine = reply_of<server_msg::MyColonists>(clients.send(s.world(), ann.conn, client::GetMyColonists{}));
  ASSERT_TRUE(mine.has_value() && !mine->colonists.empty());
  const std::string walker = mine->colonists[0].id;
  const auto& [bx, by, bw, bh] = bob.stockpile;
  s.command([&](GameWorld& w) { order(clients, w, ann, client::Move{walker, bx, by, bob.area}); });
  std::optional<Position> arrived;
  const auto across = [&] {
    const std::optional<Position> at = position_of(s.world(), walker);
    if (!arrived && at && at->area == bob.area) arrived = at;
    return at == Position{bx, by, bob.area};
  };
  const bool got_across = s.run_until(across, kHourTicks - s.next_tick());
  ASSERT_TRUE(got_across) << "seed " << seed << ": never reached Bob's island";
  ASSERT_TRUE(arrived.has_value());
  EXPECT_EQ(chebyshev(*arrived, *bob.portal), 1) << "seed " << seed << ": colonists arrive beside the far portal";
  const std::uint64_t across_at = s.next_tick();
  const auto& [ax, ay, aw, ah] = ann.stockpile;
  s.command([&](GameWorld& w) { order(clients, w, ann, client::Move{walker, ax, ay, ann.area}); });
  const auto back = [&] { return position_of(s.world(), walker) == Position{ax, ay, ann.area}; };
  const bool came_back = s.run_until(back, kHourTicks - s.next_tick());
  ASSERT_TRUE(came_back) << "seed " << seed << ": never came back";

  std::cout << "seed " << seed << ": portals linked at tick " << linked_at.value_or(0) << ", across at tick "
            << across_at << ", back at tick " << s.next_tick() << "; deaths "
            << s.lines_with("[death]").size() << "\n";
  EXPECT_TRUE(s.lines_with("[death]").empty()) << "seed " << seed;
  EXPECT_EQ(pawns_of(s.world(), ann.name).size(), kPlayerColonists);
  EXPECT_EQ(pawns_of(s.world(), bob.name).size(), kPlayerColonists);
}

// ---- A cabin, found, entered and furnished --------------------------------------------------------

// The guide's cabin takes 20 planks and 10 logs; the planks are sawn from logs at a workbench. The
// trees nearest the camp are chopped for 20 logs: 10 for the cabin, 4 for the workbench and 6 sawn
// into 24 planks (20 for the cabin, 4 for a bed inside).
constexpr std::uint32_t kTreesToChop = 8;
constexpr std::uint32_t kPlankEntriesForCabin = 6;
// The cabin stands one cell in from the left of a free 5x5 rectangle: open ground rings it, and
// its door cell, (x+1, y+3), opens onto the rectangle's free bottom row.
constexpr std::uint32_t kCabinGround = 5;
constexpr std::int32_t kDoorDx = 1;
constexpr std::int32_t kDoorDy = 3;
// The interior as the guide tells it: 8x10 cells of grass, walled round but for its door in the
// middle of the bottom row.
constexpr std::uint32_t kInteriorWidth = 8;
constexpr std::uint32_t kInteriorHeight = 10;
constexpr std::int32_t kInsideDoorX = 4;
constexpr std::int32_t kInsideDoorY = 9;
// A floor cell to walk to, and one for a bed.
constexpr std::int32_t kFloorX = 4;
constexpr std::int32_t kFloorY = 5;
constexpr std::int32_t kBedX = 2;
constexpr std::int32_t kBedY = 2;

bool has_interior_door(const GameWorld& world, const std::string& area) {
  for (const Entity e : world.entities_in_area(area)) {
    const Teleporter* door = world.ecs.get<Teleporter>(e);
    if (door != nullptr && door->to_area.starts_with("interior_")) return true;
  }
  return false;
}

const SerializedEntity* record_at(const server_msg::AreaState& view, std::int32_t x, std::int32_t y,
                                  const RecordTest& test) {
  for (const SerializedEntity& e : view.entities) {
    if (e.position && e.position->x == x && e.position->y == y && test(e)) return &e;
  }
  return nullptr;
}

// Whether a colonist of the player sleeps on the cell.
bool asleep_at(const GameWorld& world, std::string_view player, const Position& cell) {
  for (const Entity pawn : pawns_of(world, player)) {
    const Position* at = world.ecs.get<Position>(pawn);
    if (world.ecs.has<Sleeping>(pawn) && at != nullptr && *at == cell) return true;
  }
  return false;
}

TEST_P(BundledContent, ACabinsInteriorIsFoundEnteredAndFurnishedAsTheGuideSays) {
  const std::uint64_t seed = GetParam();
  Scenario s(ormela::testing::bundled_registry(), seed);
  Clients clients;
  GuidePlayer ada("ada", 1);
  std::int32_t cabin_x = 0;
  std::int32_t cabin_y = 0;
  s.command([&](GameWorld& w) {
    (void)found_and_mark(clients, w, ada, [](const SerializedEntity& e) { return e.choppable.has_value(); }, "Chop",
                         kTreesToChop);
    const auto [bx, by, bw, bh] = free_rect(w, ada.area, kWorkbenchWidth, 1, ada.taken);
    order(clients, w, ada, client::CreateConstruction{"", "Workbench", bx, by, std::nullopt});
    const auto [gx, gy, gw, gh] = free_rect(w, ada.area, kCabinGround, kCabinGround, ada.taken);
    cabin_x = gx + 1;
    cabin_y = gy;
    order(clients, w, ada, client::CreateConstruction{"", "Cabin", cabin_x, cabin_y, std::nullopt});
  });
  s.run(1);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // The player looks every 5 s: planks are queued once the workbench stands, until the cabin stands.
  while (!has_interior_door(s.world(), ada.area) && s.next_tick() < kHourTicks) {
    s.run(kLookEvery);
    if (!ada.queued && owns_standing(s.world(), ada, "Workbench")) {
      s.command([&](GameWorld& w) { queue_at(clients, w, ada, "Workbench", "planks", kPlankEntriesForCabin); });
    }
  }
  ASSERT_TRUE(has_interior_door(s.world(), ada.area)) << "seed " << seed << ": no cabin within the hour";
  const std::uint64_t built_at = s.next_tick();

  // The interior's area id is told by the record on the door cell, below the cabin's middle; the
  // cabin's own record has no teleporter.
  const server_msg::AreaState island = area_state(clients, s.world(), ada, ada.area);
  const SerializedEntity* door = record_at(island, cabin_x + kDoorDx, cabin_y + kDoorDy,
                                           [](const SerializedEntity& e) { return e.teleporter.has_value(); });
  ASSERT_NE(door, nullptr) << "seed " << seed;
  const std::string interior = door->teleporter->to_area;
  EXPECT_TRUE(interior.starts_with("interior_" + ada.area + "_")) << interior;
  EXPECT_EQ(door->teleporter->label, "Go to Cabin (Interior)");
  EXPECT_EQ((std::pair{door->teleporter->to_x, door->teleporter->to_y}), (std::pair{kInsideDoorX, kInsideDoorY}));
  const SerializedEntity* cabin =
      record_at(island, cabin_x, cabin_y, [](const SerializedEntity& e) { return e.size.has_value(); });
  ASSERT_NE(cabin, nullptr) << "seed " << seed;
  EXPECT_FALSE(cabin->teleporter.has_value());
  EXPECT_FALSE(cabin->entity_type.has_value());

  // Building inside waits for the connection to join the interior.
  EXPECT_EQ(clients.send(s.world(), ada.conn, client::CreateConstruction{interior, "Bed", kBedX, kBedY, std::nullopt}),
            std::vector<ServerMessage>{server_msg::Error{
                "Subscribe to that area before building (use GoToArea / SubscribeToArea)"}});

  // A colonist walks in and steps off next to the inside door.
  const auto mine = reply_of<server_msg::MyColonists>(clients.send(s.world(), ada.conn, client::GetMyColonists{}));
  ASSERT_TRUE(mine.has_value() && !mine->colonists.empty());
  const std::string walker = mine->colonists[0].id;
  s.command([&](GameWorld& w) { order(clients, w, ada, client::Move{walker, kFloorX, kFloorY, interior}); });
  std::optional<Position> arrived;
  const auto inside = [&] {
    const std::optional<Position> at = position_of(s.world(), walker);
    if (!arrived && at && at->area == interior) arrived = at;
    return at == Position{kFloorX, kFloorY, interior};
  };
  ASSERT_TRUE(s.run_until(inside, kHourTicks - s.next_tick())) << "seed " << seed << ": never walked in";
  ASSERT_TRUE(arrived.has_value());
  EXPECT_EQ(std::max(std::abs(arrived->x - kInsideDoorX), std::abs(arrived->y - kInsideDoorY)), 1) << "seed " << seed;

  // The room: grass, a wall on every ring cell but the door, which leads back out.
  const auto room = reply_of<server_msg::AreaState>(clients.send(s.world(), ada.conn, client::GoToArea{interior}));
  ASSERT_TRUE(room.has_value());
  EXPECT_EQ((std::pair{room->map_width, room->map_height}), (std::pair{kInteriorWidth, kInteriorHeight}));
  EXPECT_EQ(room->map_display_name, "Cabin (Interior)");
  EXPECT_EQ(room->map_owner_id, std::optional<std::string>(ada.name));
  for (const std::vector<TileKind>& tiles : room->grid) {
    EXPECT_TRUE(std::all_of(tiles.begin(), tiles.end(), [](TileKind t) { return t == TileKind::Grass; }));
  }
  for (std::int32_t y = 0; y < std::int32_t{kInteriorHeight}; ++y) {
    for (std::int32_t x = 0; x < std::int32_t{kInteriorWidth}; ++x) {
      const bool ring = x == 0 || y == 0 || x == std::int32_t{kInteriorWidth} - 1 || y == std::int32_t{kInteriorHeight} - 1;
      const bool doorway = x == kInsideDoorX && y == kInsideDoorY;
      const bool walled = record_at(*room, x, y, [](const SerializedEntity& e) { return is_type(e, "InteriorWall"); });
      EXPECT_EQ(walled, ring && !doorway) << "(" << x << "," << y << ")";
    }
  }
  const SerializedEntity* way_out = record_at(*room, kInsideDoorX, kInsideDoorY,
                                              [](const SerializedEntity& e) { return e.teleporter.has_value(); });
  ASSERT_NE(way_out, nullptr);
  EXPECT_EQ(*way_out->teleporter, (Teleporter{ada.area, cabin_x + kDoorDx, cabin_y + kDoorDy, "Go to ada's Island"}));

  // Once joined, a bed goes inside; with no other bed of theirs, the colonists sleep there.
  order(clients, s.world(), ada, client::CreateConstruction{interior, "Bed", kBedX, kBedY, std::nullopt});
  const Position bed{kBedX, kBedY, interior};
  ASSERT_TRUE(s.run_until([&] { return asleep_at(s.world(), ada.name, bed); }, kHourTicks - s.next_tick()))
      << "seed " << seed << ": nobody slept in the cabin";
  std::cout << "seed " << seed << ": cabin stood at tick " << built_at << ", slept in at tick " << s.next_tick()
            << "; deaths " << s.lines_with("[death]").size() << "\n";
  EXPECT_TRUE(s.lines_with("[death]").empty()) << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Seed, BundledContent, ::testing::ValuesIn(kSeeds));

}  // namespace bundled_content_test
}  // namespace ormela::content
