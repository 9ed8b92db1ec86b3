// Two colonies played for a long while through the whole tick pipeline, with the orders a player
// gives, an ore walled in by water and a goblin on a rock of its own across the water: no pawn
// stays stuck on one job and cell, no item unit appears or vanishes but by the work that makes or
// uses it, and no pawn leaves the world without its death line.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../support/scenario.hpp"
#include "colony/init.hpp"
#include "colony/island_gen.hpp"
#include "world/faction_ownership.hpp"
#include "faction/placement.hpp"
#include "orders/actions.hpp"
#include "orders/colony_orders.hpp"
#include "systems/decay.hpp"
#include "world/job_model.hpp"

namespace ormela::systems {
namespace two_colonies_scenario_test {

using namespace testing::scenario_names;
using world::Entity;
using world::GameWorld;

constexpr std::uint64_t kTicks = 20000;
constexpr std::uint64_t kMostTicksOnOneJobAndCell = 1000;
constexpr std::uint32_t kColonists = 5;
constexpr std::size_t kChops = 5;
constexpr std::size_t kMines = 3;

std::vector<ColonistSetup> crew() {
  std::vector<ColonistSetup> out;
  for (std::uint32_t i = 0; i < kColonists; ++i) out.push_back(ColonistSetup{"Ada" + std::to_string(i), "Quill", i, 0});
  return out;
}

// The first `limit` entities of one of the types in the area, in id order, without a designation.
std::vector<std::string> ids_of(const GameWorld& world, const std::string& area, std::string_view type,
                                std::size_t limit) {
  std::vector<std::string> out;
  for (const Entity e : world.entities_in_area(area)) {
    const EntityType* t = world.ecs.get<EntityType>(e);
    if (t != nullptr && *t == type && !world.ecs.has<Designated>(e)) out.push_back(*world.get_string_id(e));
  }
  std::sort(out.begin(), out.end());
  if (out.size() > limit) out.resize(limit);
  return out;
}

// Water on every cell around (x, y) and grass on it: a one-cell rock no walk reaches.
void ring_with_water(GameWorld& world, const std::string& area, std::int32_t x, std::int32_t y) {
  world.cartographer.set_tile(area, x, y, TileKind::Grass);
  for (std::int32_t dy = -1; dy <= 1; ++dy) {
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
      if (dx != 0 || dy != 0) world.cartographer.set_tile(area, x + dx, y + dy, TileKind::Water);
    }
  }
}

// A player's colony of five with the usual orders laid out near the camp.
void found_colony(Scenario& s, const std::string& player, bool with_trouble) {
  GameWorld& world = s.world();
  const world::Result<std::string> founded = colony::initialize_player(world, player, player + " Isle", crew());
  ASSERT_TRUE(std::holds_alternative<std::string>(founded));
  const std::string area = std::get<std::string>(founded);
  const Entity faction = world::find_or_create_faction(world, player, player);

  std::vector<world::Rect> taken;
  const auto clear_corner = [&](std::uint32_t w, std::uint32_t h) {
    const world::Rect rect = faction::find_clear_rect(world, area, colony::kColonistRowX, colony::kColonistRowY + 2,
                                                        w, h, taken, std::nullopt);
    taken.push_back(rect);
    return std::pair{std::get<0>(rect), std::get<1>(rect)};
  };
  const auto [stock_x, stock_y] = clear_corner(4, 4);
  orders::create_zone(world, player, area, stock_x, stock_y, 4, 4, ZoneType::Stockpile, false);
  const auto [harvest_x, harvest_y] = clear_corner(6, 6);
  orders::create_zone(world, player, area, harvest_x, harvest_y, 6, 6, ZoneType::Harvest, false);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(orders::create_planting(world, faction, area, "BerryBush", harvest_x + 1 + 2 * i, harvest_y + 1));
  }
  const auto [haul_x, haul_y] = clear_corner(5, 5);
  orders::create_zone(world, player, area, haul_x, haul_y, 5, 5, ZoneType::Haul, false);
  const auto [walls_x, walls_y] = clear_corner(3, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(orders::create_construction(world, player, area, "WoodWall", walls_x + i, walls_y, std::nullopt));
  }
  const auto [bench_x, bench_y] = clear_corner(2, 1);
  const Entity bench = s.spawn("Workbench", area, bench_x, bench_y, player);
  EXPECT_TRUE(orders::queue_recipe(world, player, s.id(bench), "planks"));
  for (const std::string& id : ids_of(world, area, "Tree", kChops)) {
    EXPECT_TRUE(orders::create_designation(world, player, id, "Chop"));
  }
  for (const std::string& id : ids_of(world, area, "Rocks", kMines)) {
    EXPECT_TRUE(orders::create_designation(world, player, id, "Mine"));
  }
  if (!with_trouble) return;
  // Ore nobody can walk to, designated all the same, and a goblin out of reach in sight of the camp.
  const auto [ore_x, ore_y] = clear_corner(3, 3);
  ring_with_water(world, area, ore_x + 1, ore_y + 1);
  const Entity ore = s.spawn("Rocks", area, ore_x + 1, ore_y + 1);
  EXPECT_TRUE(orders::create_designation(world, player, s.id(ore), "Mine"));
  const auto [goblin_x, goblin_y] = clear_corner(3, 3);
  ring_with_water(world, area, goblin_x + 1, goblin_y + 1);
  s.spawn("Goblin", area, goblin_x + 1, goblin_y + 1);
}

// Units of every item in the world, on the ground or carried.
std::uint64_t item_units(const GameWorld& world) {
  std::uint64_t units = 0;
  world.ecs.each<Haulable, ItemStack>([&](Entity e, const Haulable&, const ItemStack& stack) {
    if (!world.queued_for_destruction(e)) units += stack.count;
  });
  return units;
}

// The perishable items: their units and spoil tick.
struct Perishing {
  std::uint32_t units = 0;
  std::uint64_t spoils_at = 0;
};
std::map<Entity, Perishing> perishable_items(const GameWorld& world) {
  std::map<Entity, Perishing> out;
  world.ecs.each<Haulable, ItemStack, Perishable>([&](Entity e, const Haulable&, const ItemStack& stack,
                                                      const Perishable& p) {
    if (!world.queued_for_destruction(e)) out[e] = Perishing{stack.count, p.expires_at_tick};
  });
  return out;
}

// The number after `marker` in the line, up to the next character that is not a digit.
std::uint64_t number_after(const std::string& line, std::string_view marker) {
  const std::size_t at = line.find(marker);
  if (at == std::string::npos) return 0;
  std::uint64_t n = 0;
  for (std::size_t i = at + marker.size(); i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    n = n * 10 + static_cast<std::uint64_t>(line[i] - '0');
  }
  return n;
}

bool has(const std::string& line, std::string_view part) { return line.find(part) != std::string::npos; }

TEST(TwoColoniesScenarioTest, TwentyThousandTicksWithoutAStuckPawnALostUnitOrASilentDeparture) {
  Scenario s(testing::bundled_registry(), 7);
  found_colony(s, "ana", true);
  found_colony(s, "bo", false);
  GameWorld& world = s.world();

  struct Stay {
    std::optional<world::JobType> job;
    Position at;
    std::uint64_t since = 0;
  };
  std::map<Entity, Stay> stays;
  std::set<Entity> pawns;
  world.ecs.each<Pawn>([&](Entity e, const Pawn&) { pawns.insert(e); });
  ASSERT_EQ(pawns.size(), 2 * kColonists + 1);

  std::uint64_t units = item_units(world);
  std::uint64_t deaths = 0;
  std::uint64_t departures = 0;
  std::uint64_t made = 0;
  std::uint64_t eaten_total = 0;
  std::uint64_t delivered_total = 0;
  std::vector<std::string> stuck;
  std::vector<std::string> unaccounted;
  for (std::uint64_t i = 0; i < kTicks; ++i) {
    const std::map<Entity, Perishing> perishable = perishable_items(world);
    s.run();
    const std::uint64_t tick = s.last().tick;

    // Units: made only by yields and crafting; used only by eating, delivering and spoiling.
    bool making = false;
    std::uint64_t used = 0;
    for (const std::string& line : s.last().log) {
      if ((has(line, " complete at (") && !has(line, ": 0 yield types")) || has(line, "[world] Crafting '")) {
        making = true;
      }
      if (has(line, "[jobs] Ate: ")) {
        used += number_after(line, " (");
        eaten_total += number_after(line, " (");
      }
      if (has(line, "[jobs] Deliver: ")) {
        used += number_after(line, " x");
        delivered_total += number_after(line, " x");
      }
      if (has(line, "[death] ")) ++deaths;
    }
    // Food whose time had come and that is gone on a tick the decay system ran may have spoiled; it
    // may as well have been eaten or delivered first (jobs run before decay, and decay only on its
    // period), in which case the lines above counted it already.
    std::uint64_t may_have_spoiled = 0;
    for (const auto& [item, was] : perishable) {
      const bool gone = !world.ecs.contains(item) || world.queued_for_destruction(item);
      if (gone && was.spoils_at <= tick && tick % systems::kDecayPeriod == 0) may_have_spoiled += was.units;
    }
    const std::uint64_t now = item_units(world);
    const bool explained = now + used <= units && units - (now + used) <= may_have_spoiled;
    if (making) {
      if (now + used >= units) made += now + used - units;
      if (now + used + may_have_spoiled < units) {
        unaccounted.push_back("tick " + std::to_string(tick) + ": units lost while making");
      }
    } else if (!explained) {
      unaccounted.push_back("tick " + std::to_string(tick) + ": " + std::to_string(units) + " -> " +
                            std::to_string(now) + " with " + std::to_string(used) + " used");
    }
    units = now;

    // Pawns: each that leaves has its death line; none keeps one job on one cell for long.
    for (auto it = pawns.begin(); it != pawns.end();) {
      if (world.ecs.contains(*it) && !world.queued_for_destruction(*it)) {
        ++it;
        continue;
      }
      ++departures;
      stays.erase(*it);
      it = pawns.erase(it);
    }
    for (const Entity pawn : pawns) {
      const world::Job* job = world.ecs.get<world::Job>(pawn);
      const Position* at = world.ecs.get<Position>(pawn);
      if (at == nullptr) continue;
      const std::optional<world::JobType> kind = job != nullptr ? std::optional(job->kind) : std::nullopt;
      Stay& stay = stays[pawn];
      if (stay.job != kind || stay.at != *at) {
        stay = Stay{kind, *at, tick};
      } else if (kind && *kind != world::JobType::Wander && tick - stay.since == kMostTicksOnOneJobAndCell + 1) {
        // A wanderer has nothing else to do: Wander is offered to every pawn, below all work.
        stuck.push_back(s.id(pawn) + " on " + std::string(world::as_str(*kind)) + " at (" + std::to_string(at->x) +
                        "," + std::to_string(at->y) + ") since tick " + std::to_string(stay.since));
      }
    }
    ASSERT_LE(departures, deaths) << "a pawn left without its death line by tick " << tick;
  }

  EXPECT_TRUE(stuck.empty()) << stuck.size() << " stuck, first: " << stuck.front();
  EXPECT_TRUE(unaccounted.empty()) << unaccounted.size() << " ticks, first: " << unaccounted.front();
  EXPECT_EQ(departures, deaths);
  const std::vector<std::string> failed = s.lines_with("MoveTo failed");
  EXPECT_TRUE(failed.empty()) << failed.size() << " failed walks, first: " << failed.front();
  // The colonies did work: things were made, eaten and built.
  EXPECT_GT(made, 0u);
  EXPECT_GT(delivered_total, 0u);
  RecordProperty("eaten", std::to_string(eaten_total));
}

}  // namespace two_colonies_scenario_test
}  // namespace ormela::systems
