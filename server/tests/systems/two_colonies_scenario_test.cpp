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

#include "../support/job_churn.hpp"
#include "../support/scenario.hpp"
#include "../support/task_starts.hpp"
#include "building/construction_completion.hpp"
#include "colony/init.hpp"
#include "colony/island_gen.hpp"
#include "world/faction_ownership.hpp"
#include "faction/placement.hpp"
#include "orders/actions.hpp"
#include "orders/colony_orders.hpp"
#include "systems/decay.hpp"
#include "world/job_model.hpp"
#include "world/pathfinding.hpp"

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
constexpr std::size_t kMostJobsLostInARow = 100;
constexpr std::uint32_t kMostPickUpsPerItem = 3;
constexpr std::size_t kMostReported = 20;
constexpr std::uint32_t kCabinSide = 3;
constexpr std::uint32_t kWalledStockpileSide = 2;
// The random worlds played for where tasks begin, and for how long each.
constexpr std::array<std::uint64_t, 4> kBesideSeeds{3, 5, 13, 17};
constexpr std::uint64_t kBesideTicks = 6000;
// The square around a portal end laid out with targets on and beside its cells.
constexpr std::uint32_t kPortalSquareSide = 3;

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

// Where a colony was laid out: its island and the rectangles its orders took.
struct Layout {
  std::string area;
  std::vector<world::Rect> taken;
};

// A free rectangle of the island near the camp, kept from the layout's later choices. Nothing lies
// or stands on its cells: the walls, the workbench and the water rings laid there bury nothing.
std::pair<std::int32_t, std::int32_t> clear_rect(const GameWorld& world, Layout& layout, std::uint32_t w,
                                                 std::uint32_t h) {
  std::vector<world::Rect> avoided = layout.taken;
  for (const Entity e : world.entities_in_area(layout.area)) {
    if (const Position* at = world.ecs.get<Position>(e)) avoided.emplace_back(at->x, at->y, 1u, 1u);
  }
  const world::Rect rect = faction::find_clear_rect(world, layout.area, colony::kColonistRowX,
                                                    colony::kColonistRowY + 2, w, h, avoided, std::nullopt);
  layout.taken.push_back(rect);
  return std::pair{std::get<0>(rect), std::get<1>(rect)};
}

// A player's colony of five with the usual orders laid out near the camp.
Layout found_colony(Scenario& s, const std::string& player, bool with_trouble) {
  GameWorld& world = s.world();
  const world::Result<std::string> founded = colony::initialize_player(world, player, player + " Isle", crew());
  EXPECT_TRUE(std::holds_alternative<std::string>(founded));
  if (!std::holds_alternative<std::string>(founded)) return {};
  Layout layout{std::get<std::string>(founded), {}};
  const std::string& area = layout.area;
  const Entity faction = world::find_or_create_faction(world, player, player);

  const auto clear_corner = [&](std::uint32_t w, std::uint32_t h) { return clear_rect(world, layout, w, h); };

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
  if (!with_trouble) return layout;
  // Ore nobody can walk to, designated all the same, and a goblin out of reach in sight of the camp.
  const auto [ore_x, ore_y] = clear_corner(3, 3);
  ring_with_water(world, area, ore_x + 1, ore_y + 1);
  const Entity ore = s.spawn("Rocks", area, ore_x + 1, ore_y + 1);
  EXPECT_TRUE(orders::create_designation(world, player, s.id(ore), "Mine"));
  const auto [goblin_x, goblin_y] = clear_corner(3, 3);
  ring_with_water(world, area, goblin_x + 1, goblin_y + 1);
  s.spawn("Goblin", area, goblin_x + 1, goblin_y + 1);
  return layout;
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

std::string cell_text(const Position& at) {
  return "(" + std::to_string(at.x) + "," + std::to_string(at.y) + ") in '" + at.area + "'";
}

// The items the pawns carry, each with its carrier, and the put-downs of the last tick that left an
// item where its carrier could not walk: on another area than the carrier's, on a cell that blocks,
// or on one that no walk from the carrier's cell reaches. Only the items just put down are looked
// at, and each with one look-up of its area's cell groups.
struct PutDownWatch {
  std::map<Entity, Entity> carried;  // item -> carrier, as of the last tick
  std::vector<std::string> misplaced;
  void watch(Scenario& s, const std::vector<Entity>& pawns) {
    const GameWorld& world = s.world();
    for (const auto& [item, carrier] : carried) {
      const Position* put = world.ecs.get<Position>(item);
      const Position* by = world.ecs.get<Position>(carrier);
      if (put == nullptr || by == nullptr || world.queued_for_destruction(item)) continue;  // still held, or used up
      if (misplaced.size() < kMostReported && !walkable_from(world, *by, *put)) {
        misplaced.push_back("tick " + std::to_string(s.last().tick) + ": " + s.id(item) + " put at " +
                            cell_text(*put) + " by " + s.id(carrier) + " at " + cell_text(*by));
      }
    }
    carried.clear();
    for (const Entity pawn : pawns) {
      const Inventory* held = world.ecs.get<Inventory>(pawn);
      if (held == nullptr) continue;
      for (const std::string& id : held->items) {
        if (const std::optional<Entity> item = world.entity_by_id(id)) carried.emplace(*item, pawn);
      }
    }
  }
  // Whether a walk from `from` can end on `cell`: in the same area, on a cell that does not block,
  // the walker's own or one its walk reaches.
  static bool walkable_from(const GameWorld& world, const Position& from, const Position& cell) {
    if (from.area != cell.area || world.cartographer.is_blocking(cell.area, cell.x, cell.y)) return false;
    if (from.x == cell.x && from.y == cell.y) return true;
    return !world::path_ruled_out({from.x, from.y}, {cell.x, cell.y}, cell.area, world.cartographer);
  }
};

// Plays the world for kTicks ticks and checks, tick by tick: no pawn stays stuck on one job and
// cell, nor takes and loses one kind of job kMostJobsLostInARow times in a row; no item unit
// appears or vanishes but by the work that makes or uses it; no pawn leaves the world without its
// death line; no item lies on a blocked cell, nor is picked up more than kMostPickUpsPerItem times,
// nor put down where its carrier could not walk to it; no walk fails.
void play_and_check(Scenario& s, std::size_t pawn_count) {
  GameWorld& world = s.world();

  struct Stay {
    std::optional<world::JobType> job;
    Position at;
    std::uint64_t since = 0;
  };
  std::map<Entity, Stay> stays;
  std::set<Entity> pawns;
  world.ecs.each<Pawn>([&](Entity e, const Pawn&) { pawns.insert(e); });
  ASSERT_EQ(pawns.size(), pawn_count);
  const std::vector<Entity> all_pawns(pawns.begin(), pawns.end());
  testing::JobChurn churn;
  std::map<Entity, std::uint32_t> pick_ups;
  std::map<Entity, bool> on_ground;
  std::vector<std::string> misplaced;
  PutDownWatch put_downs;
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
    churn.watch(world, all_pawns);
    put_downs.watch(s, all_pawns);

    // Items: none on a blocked cell; each lifted off the ground only a few times.
    world.ecs.each<Haulable, ItemStack>([&](Entity e, const Haulable&, const ItemStack&) {
      if (world.ecs.has<Blocking>(e)) return;  // a thing that blocks its own cell is no item put down
      const Position* at = world.ecs.get<Position>(e);
      const bool lying = at != nullptr;
      if (lying && world.cartographer.is_blocking(at->area, at->x, at->y) && misplaced.size() < kMostReported) {
        misplaced.push_back("tick " + std::to_string(tick) + ": " + s.id(e) + " at (" + std::to_string(at->x) +
                            "," + std::to_string(at->y) + ") in '" + at->area + "'");
      }
      auto [was, fresh] = on_ground.try_emplace(e, lying);
      if (!fresh && was->second && !lying) ++pick_ups[e];
      was->second = lying;
    });
  }

  EXPECT_TRUE(stuck.empty()) << stuck.size() << " stuck, first: " << stuck.front();
  EXPECT_TRUE(unaccounted.empty()) << unaccounted.size() << " ticks, first: " << unaccounted.front();
  EXPECT_EQ(departures, deaths);
  const std::vector<std::string> failed = s.lines_with("MoveTo failed");
  EXPECT_TRUE(failed.empty()) << failed.size() << " failed walks, first: " << failed.front();
  // The colonies did work: things were made, eaten and built.
  EXPECT_GT(made, 0u);
  EXPECT_GT(delivered_total, 0u);
  ::testing::Test::RecordProperty("eaten", std::to_string(eaten_total));
  EXPECT_TRUE(misplaced.empty()) << misplaced.size() << " items on blocked cells, first: " << misplaced.front();
  EXPECT_TRUE(put_downs.misplaced.empty())
      << put_downs.misplaced.size() << " items put down out of their carrier's reach, first: "
      << put_downs.misplaced.front();
  for (const auto& [item, count] : pick_ups) {
    EXPECT_LE(count, kMostPickUpsPerItem) << s.id(item) << " picked up " << count << " times";
  }
  EXPECT_LT(churn.longest_run(), kMostJobsLostInARow);
}

TEST(TwoColoniesScenarioTest, TwentyThousandTicksWithoutAStuckPawnALostUnitOrASilentDeparture) {
  Scenario s(testing::bundled_registry(), 7);
  found_colony(s, "ana", true);
  found_colony(s, "bo", false);
  play_and_check(s, 2 * kColonists + 1);
}

// A cabin of the player's, finished at once: a room of its own joined to the island by its door.
void build_cabin(Scenario& s, const std::string& player, Layout& layout) {
  GameWorld& world = s.world();
  const auto [x, y] = clear_rect(world, layout, kCabinSide, kCabinSide + 1);  // the door below it too
  ASSERT_TRUE(orders::create_construction(world, player, layout.area, "Cabin", x, y, std::nullopt));
  for (const Entity site : world.ecs.collect<UnderConstruction>()) {
    const Position* at = world.ecs.get<Position>(site);
    const EntityType* type = world.ecs.get<EntityType>(site);
    if (at != nullptr && type != nullptr && *type == "Cabin" && at->area == layout.area) {
      building::finalize_construction(world, site);
    }
  }
}

// The cell inside the cabin on the island that its outside door leads to.
std::optional<Position> inside_door_of(const GameWorld& world, const std::string& island) {
  std::optional<Position> found;
  world.ecs.each<Teleporter, Position>([&](Entity, const Teleporter& door, const Position& at) {
    if (!found && at.area == island && door.to_area.starts_with("interior_")) {
      found = Position{door.to_x, door.to_y, door.to_area};
    }
  });
  return found;
}

// The colony's first colonist wakes indoors, on the inside door of the cabin on its island.
void wake_first_colonist_indoors(GameWorld& world, const std::string& island) {
  const std::optional<Position> indoors = inside_door_of(world, island);
  ASSERT_TRUE(indoors.has_value());
  std::optional<Entity> sleeper;
  for (const Entity e : world.entities_in_area(island)) {
    if (!sleeper && world.ecs.has<Pawn>(e)) sleeper = e;
  }
  ASSERT_TRUE(sleeper.has_value());
  ASSERT_TRUE(world.set_position(*sleeper, *indoors));
}

// A stockpile near the camp walled in on every side: the nearest stockpile, which no walk reaches.
void walled_stockpile(Scenario& s, const std::string& player, Layout& layout) {
  const auto [x, y] = clear_rect(s.world(), layout, kWalledStockpileSide + 2, kWalledStockpileSide + 2);
  for (std::int32_t dy = 0; dy < std::int32_t{kWalledStockpileSide} + 2; ++dy) {
    for (std::int32_t dx = 0; dx < std::int32_t{kWalledStockpileSide} + 2; ++dx) {
      const bool edge = dx == 0 || dy == 0 || dx == std::int32_t{kWalledStockpileSide} + 1 ||
                        dy == std::int32_t{kWalledStockpileSide} + 1;
      if (edge) s.world().cartographer.set_blocking(layout.area, x + dx, y + dy, true);
    }
  }
  orders::create_zone(s.world(), player, layout.area, x + 1, y + 1,
                      kWalledStockpileSide, kWalledStockpileSide, ZoneType::Stockpile, false);
}

TEST(TwoColoniesScenarioTest, TwoIslandsJoinedByPortalsWithCabinsAGoblinAndAWalledStockpile) {
  // Play crosses portals: a colonist of each colony wakes in its cabin, the islands are joined, a
  // goblin idles in ana's stockpile, and each colony's nearest stockpile is walled in.
  Scenario s(testing::bundled_registry(), 11);
  std::array<Layout, 2> colonies{found_colony(s, "ana", false), found_colony(s, "bo", false)};
  GameWorld& world = s.world();
  for (std::size_t i = 0; i < colonies.size(); ++i) {
    const std::string player = i == 0 ? "ana" : "bo";
    build_cabin(s, player, colonies[i]);
    walled_stockpile(s, player, colonies[i]);
    ASSERT_NO_FATAL_FAILURE(wake_first_colonist_indoors(world, colonies[i].area));
  }
  const auto [ana_x, ana_y] = clear_rect(world, colonies[0], 1, 1);
  const auto [bo_x, bo_y] = clear_rect(world, colonies[1], 1, 1);
  s.portal(colonies[0].area, {ana_x, ana_y}, colonies[1].area, {bo_x, bo_y});
  // The goblin idles in ana's open stockpile (the one her colony's orders laid out first).
  const Position stockpile =
      *world.ecs.get<Position>(world.candidates().in_area(world::CandidateClass::Stockpile, colonies[0].area).front());
  s.spawn("Goblin", stockpile.area, stockpile.x + 1, stockpile.y + 1);
  play_and_check(s, 2 * kColonists + 1);
}

// A portal end in the middle of a clear square of the colony's island, with a log on the end's own
// cell, another beside it and a flower bed on its other side: targets that pawns from across the
// portal could be tempted to work, relax at or pick up from where they arrive.
I32Pair portal_square(Scenario& s, Layout& layout) {
  const auto [x, y] = clear_rect(s.world(), layout, kPortalSquareSide, kPortalSquareSide);
  const I32Pair end{x + 1, y + 1};
  s.spawn("Log", layout.area, end.first, end.second);
  s.spawn("Log", layout.area, x, y + 1);
  s.spawn("FlowerBed", layout.area, x + 2, y + 1);
  return end;
}

TEST(TwoColoniesScenarioTest, EveryTaskDoneBesideATargetBeginsBesideItInItsOwnArea) {
  // Random islands with cabins, each colony's first colonist indoors, joined by a portal whose ends
  // have targets on and beside them: every pick-up, hand-over and piece of work on a target begins
  // with its pawn on or next to the target, in the target's area.
  for (const std::uint64_t seed : kBesideSeeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Scenario s(testing::bundled_registry(), seed);
    std::array<Layout, 2> colonies{found_colony(s, "ana", false), found_colony(s, "bo", false)};
    GameWorld& world = s.world();
    std::array<I32Pair, 2> ends;
    for (std::size_t i = 0; i < colonies.size(); ++i) {
      const std::string player = i == 0 ? "ana" : "bo";
      build_cabin(s, player, colonies[i]);
      ASSERT_NO_FATAL_FAILURE(wake_first_colonist_indoors(world, colonies[i].area));
      ends[i] = portal_square(s, colonies[i]);
    }
    s.portal(colonies[0].area, ends[0], colonies[1].area, ends[1]);
    std::vector<Entity> pawns;
    world.ecs.each<Pawn>([&](Entity e, const Pawn&) { pawns.push_back(e); });

    testing::TaskStarts starts;
    for (std::uint64_t tick = 0; tick < kBesideTicks; ++tick) {
      s.run();
      starts.watch(world, pawns);
    }

    EXPECT_EQ(starts.away().size(), 0u) << "first begun away from its target: " << starts.away().front();
    // The colonies fetched, delivered and worked: the check above looked at real work.
    for (const char* kind : {"PickUp", "Deliver", "Build", "Plant", "Chop", "Mine", "Harvest", "Relax"}) {
      EXPECT_GT(starts.counts().count(kind) != 0 ? starts.counts().at(kind) : 0, 0u) << kind;
    }
    for (const auto& [kind, count] : starts.counts()) {
      ::testing::Test::RecordProperty("seed " + std::to_string(seed) + " " + kind, std::to_string(count));
    }
  }
}

}  // namespace two_colonies_scenario_test
}  // namespace ormela::systems
