// The bundled content as a whole: generated islands played through the full tick pipeline for an
// hour of real time (15 in-game days). A new player does exactly what docs/gameplay.md tells a new
// player to do first, in its order, beside a computer faction of ten that pursues the bundled
// goals. The test checks what the guide promises and prints its figures (food, seeds, what the
// colonists were doing, how full the stockpiles were, the tick each goal was met). Each seed is a
// test of its own, so that the islands are played side by side.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../support/scenario.hpp"
#include "colony/init.hpp"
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
// From this tick to the end the computer faction keeps every goal met.
constexpr std::uint64_t kGoalDeadline = 30000;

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
            << lying(world, owner, "Log") << "; planks stored " << stored(world, owner, "Plank") << "\n";
}

class BundledContent : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(BundledContent, AnHourOfTheGuidesFirstStepsBesideAComputerFaction) {
  const std::uint64_t seed = GetParam();
  Scenario s(ormela::testing::bundled_registry(), seed);
  const std::string area = colony::player_map(kPlayer);
  std::vector<world::Rect> camp;
  s.command([&](GameWorld& w) {
    found_the_colony(w, camp);
    ASSERT_TRUE(colony::debug_spawn_faction(w, kFaction, kFactionColonists).ok());
  });
  const registry::Registry& registry = s.world().registry;
  ASSERT_EQ(registry.faction_goals.size(), std::size(colony::kDefaultDebugFactionGoals));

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
  std::cout << "\n";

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
}

INSTANTIATE_TEST_SUITE_P(Seed, BundledContent, ::testing::ValuesIn(kSeeds));

}  // namespace bundled_content_test
}  // namespace ormela::content
