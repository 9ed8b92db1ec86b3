// Hauling through the whole tick pipeline: a designated item offered, planned, picked up, carried
// and put down on a stockpile or, with none, next to where it lay; and an item one pawn carries
// stays out of every other pawn's reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../support/scenario.hpp"
#include "jobs/haul.hpp"
#include "world/job_model.hpp"
#include "orders/actions.hpp"
#include "portals/portals.hpp"
#include "world/designation.hpp"
#include "world/pathfinding.hpp"

namespace ormela::jobs {
namespace haul_scenario_test {

using world::ActiveTask;
using world::Entity;
using world::Job;
using world::JobType;
namespace job_data = world::job_data;
namespace task = world::task;

using namespace testing::scenario_names;

using Cell = std::pair<std::int32_t, std::int32_t>;

// The base content and a pebble: an item nobody hauls, lying on its cell without blocking it.
registry::Registry pebble_registry() {
  registry::Registry r = testing::scenario_registry();
  registry::EntityDef pebble = scenario_def("Pebble");
  pebble.item_stack = registry::ItemStackDef{1};
  add_def(r, pebble);
  return r;
}

// A stack of three logs at (x, y) designated for hauling by "ana".
Entity loose_logs(Scenario& s, std::int32_t x, std::int32_t y) {
  const Entity logs = s.spawn("Log", "map_a", x, y);
  s.world().ecs.get<ItemStack>(logs)->count = 3;
  world::designate_entity(s.world(), logs, DesignationKind::Haul, "ana");
  return logs;
}

// Where the entity lies on map_a; none while it is carried (or on another map).
std::optional<Cell> on_map(Scenario& s, Entity e) {
  const Position* at = s.world().ecs.get<Position>(e);
  if (at == nullptr || at->area != "map_a") return std::nullopt;
  return Cell{at->x, at->y};
}

const std::vector<std::string>& carried(Scenario& s, Entity pawn) {
  return s.world().ecs.get<Inventory>(pawn)->items;
}

// The first tick whose record has a line containing `fragment`.
std::optional<std::uint64_t> tick_of(const Scenario& s, std::string_view fragment) {
  for (const testing::TickRecord& r : s.history()) {
    for (const std::string& line : r.log) {
      if (line.find(fragment) != std::string::npos) return r.tick;
    }
  }
  return std::nullopt;
}

TEST(HaulScenarioTest, ADesignatedItemIsCarriedToTheNearestStockpileCell) {
  Scenario s;
  s.area("map_a", 12, 6).subscribe("map_a");
  orders::create_zone(s.world(), "ana", "map_a", 8, 1, 2, 2, ZoneType::Stockpile, false);
  const Entity logs = loose_logs(s, 3, 4);
  const Entity ana = s.spawn("Colonist", "map_a", 1, 1, "ana");
  const std::string logs_id = s.id(logs);
  const std::string ana_id = s.id(ana);

  ASSERT_TRUE(s.run_until([&] { return on_map(s, logs) == Cell{8, 1} && carried(s, ana).empty(); }, 200));

  EXPECT_EQ(s.lines_with("[jobs] Haul:"),
            std::vector<std::string>{"[jobs] Haul: found designated item at (3,4) -> move to (2,3)"});
  EXPECT_EQ(s.lines_with("[jobs] PickUp").size(), 1u);
  EXPECT_EQ(s.lines_with("[jobs] Drop"), std::vector<std::string>{"[jobs] Drop: placed item at (8,1)"});
  EXPECT_EQ(s.world().ecs.get<ItemStack>(logs)->count, 3u) << "the whole stack moved";
  EXPECT_FALSE(s.world().ecs.has<Designated>(logs));
  EXPECT_FALSE(s.world().ecs.has<Reserved>(logs)) << "the claim ends with the job";

  // Clients see the pawn take the stack into its inventory, and the stack reappear on the stockpile.
  const std::optional<std::uint64_t> picked = tick_of(s, "[jobs] PickUp");
  const std::optional<std::uint64_t> dropped = tick_of(s, "[jobs] Drop");
  ASSERT_TRUE(picked && dropped);
  EXPECT_LT(*picked, *dropped);
  const SerializedEntity* holder = testing::full_record(s.update(*picked, "map_a"), ana_id);
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(holder->inventory.has_value());
  EXPECT_EQ(holder->inventory->items, std::vector<std::string>{logs_id});
  const SerializedEntity* put = testing::full_record(s.update(*dropped, "map_a"), logs_id);
  ASSERT_NE(put, nullptr) << "the stack is sent again where it was put down";
  ASSERT_TRUE(put->position.has_value());
  EXPECT_EQ(put->position->x, 8);
  EXPECT_EQ(put->position->y, 1);

  s.run(20);
  EXPECT_EQ(on_map(s, logs), (Cell{8, 1})) << "an item on a stockpile is not hauled again";
  EXPECT_EQ(s.lines_with("[jobs] Haul:").size(), 1u);
}

TEST(HaulScenarioTest, WithNoStockpileADesignatedItemStaysWhereItLies) {
  // Nowhere to carry it: picking it up would only end in putting it down again.
  Scenario s;
  s.area("map_a", 8, 7);
  const Entity logs = loose_logs(s, 3, 4);
  s.spawn("Colonist", "map_a", 3, 1, "ana");
  s.run(100);
  EXPECT_TRUE(s.lines_with("[jobs] Haul:").empty());
  EXPECT_TRUE(s.lines_with("[jobs] PickUp").empty());
  EXPECT_EQ(on_map(s, logs), (Cell{3, 4}));
  EXPECT_TRUE(s.world().ecs.has<Designated>(logs)) << "the order stays for a stockpile made later";

  orders::create_zone(s.world(), "ana", "map_a", 6, 0, 2, 2, ZoneType::Stockpile, false);
  ASSERT_TRUE(s.run_until([&] { return on_map(s, logs) == Cell{6, 0}; }, 200));
}

TEST(HaulScenarioTest, AStockpileFilledWhileTheHaulerWalksHasTheItemPutDownNextToIt) {
  Scenario s(pebble_registry());
  s.area("map_a", 12, 6);
  orders::create_zone(s.world(), "ana", "map_a", 9, 1, 1, 1, ZoneType::Stockpile, false);
  const Entity logs = loose_logs(s, 3, 4);
  const Entity ana = s.spawn("Colonist", "map_a", 3, 1, "ana");
  ASSERT_TRUE(s.run_until([&] { return !s.lines_with("[jobs] PickUp").empty(); }, 200));
  s.spawn("Pebble", "map_a", 9, 1);
  ASSERT_TRUE(s.run_until([&] { return on_map(s, logs).has_value(); }, 200));
  EXPECT_EQ(on_map(s, logs), (Cell{9, 0})) << "north of the stockpile cell the hauler stands on";
  EXPECT_TRUE(carried(s, ana).empty());
  EXPECT_EQ(s.world().ecs.get<ItemStack>(logs)->count, 3u);
}

TEST(HaulScenarioTest, AStockpileFilledWhileTheHaulerWalksBesideASealedPocketHasTheLoadPutWhereItCanBeFetched) {
  // The one-cell stockpile at (4,3) fills while the hauler walks; every cell around it is taken or
  // walled, and of the cells two away the first in line, (2,1), is a pocket walled in on all sides.
  Scenario s(pebble_registry());
  s.area("map_a", {".###......",
                   ".#.#......",
                   ".###......",
                   "..........",
                   "..........",
                   "..........",
                   ".........."});
  orders::create_zone(s.world(), "ana", "map_a", 4, 3, 1, 1, ZoneType::Stockpile, false);
  for (const auto& [x, y] : std::vector<Cell>{{4, 2}, {5, 2}, {3, 3}, {5, 3}, {3, 4}, {4, 4}, {5, 4}}) {
    s.spawn("Pebble", "map_a", x, y);
  }
  const Entity logs = loose_logs(s, 8, 5);
  const Entity ana = s.spawn("Colonist", "map_a", 8, 6, "ana");
  ASSERT_TRUE(s.run_until([&] { return !s.lines_with("[jobs] PickUp").empty(); }, 200));
  s.spawn("Pebble", "map_a", 4, 3);
  ASSERT_TRUE(s.run_until([&] { return on_map(s, logs).has_value(); }, 200));

  EXPECT_EQ(on_map(s, logs), (Cell{4, 1})) << "the nearest cell the hauler can walk to, not the pocket";
  EXPECT_EQ(s.lines_with("[jobs] Drop"), std::vector<std::string>{"[jobs] Drop: placed item at (4,1)"})
      << "the line names the cell the load went to";
  EXPECT_TRUE(carried(s, ana).empty());
  EXPECT_EQ(s.world().ecs.get<ItemStack>(logs)->count, 3u);
  const Position* hauler = s.world().ecs.get<Position>(ana);
  EXPECT_FALSE(world::path_ruled_out({hauler->x, hauler->y}, {4, 1}, "map_a", s.world().cartographer));
}

// How often each item left the ground for a pawn's hands, counted tick by tick.
struct PickUpCounter {
  std::map<Entity, std::uint32_t> lifts;
  std::map<Entity, bool> was_on_map;
  void watch(Scenario& s, const std::vector<Entity>& items) {
    for (const Entity e : items) {
      const bool now = s.world().ecs.has<Position>(e);
      auto [it, fresh] = was_on_map.try_emplace(e, now);
      if (!fresh && it->second && !now) ++lifts[e];
      it->second = now;
    }
  }
};

// Whether the cell lies in the rectangle (x, y, width, height).
bool inside(const std::optional<Cell>& cell, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  return cell && cell->first >= x && cell->first < x + w && cell->second >= y && cell->second < y + h;
}

TEST(HaulScenarioTest, ItemsGoToAReachableStockpileWhenTheNearestIsWalledIn) {
  Scenario s;
  s.area("map_a", {"..............",
                   ".######.......",
                   ".#....#.......",
                   ".#....#.......",
                   ".######.......",
                   "..............",
                   ".............."});
  orders::create_zone(s.world(), "ana", "map_a", 2, 2, 4, 2, ZoneType::Stockpile, false);   // walled in
  orders::create_zone(s.world(), "ana", "map_a", 11, 5, 3, 2, ZoneType::Stockpile, false);  // far, open
  std::vector<Entity> items;
  for (const std::int32_t x : {1, 3, 5}) items.push_back(loose_logs(s, x, 5));
  s.spawn("Colonist", "map_a", 0, 6, "ana");
  s.spawn("Colonist", "map_a", 8, 0, "ana");

  // Stacks hauled after the first merge into it, so the units are counted where they lie.
  const auto units_in_open_stockpile = [&] {
    std::uint32_t units = 0;
    s.world().ecs.each<Position, ItemStack>([&](Entity, const Position& at, const ItemStack& stack) {
      if (inside(Cell{at.x, at.y}, 11, 5, 3, 2)) units += stack.count;
    });
    return units;
  };
  PickUpCounter counter;
  const auto all_stored = [&] {
    counter.watch(s, items);
    return units_in_open_stockpile() == 9;
  };
  ASSERT_TRUE(s.run_until(all_stored, 1000));
  s.run(100);
  EXPECT_EQ(units_in_open_stockpile(), 9u);
  for (const Entity e : items) EXPECT_LE(counter.lifts[e], 2u) << s.id(e);
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
}

TEST(HaulScenarioTest, AHaulZoneOnAnIslandWithoutStockpileHasNothingPickedUp) {
  // Two islands joined by nothing: the stockpile on the other one is no destination.
  Scenario s;
  s.area("map_a", {"......~.....",
                   "......~.....",
                   "......~.....",
                   "......~....."});
  orders::create_zone(s.world(), "ana", "map_a", 0, 0, 6, 4, ZoneType::Haul, false);
  orders::create_zone(s.world(), "ana", "map_a", 9, 0, 2, 2, ZoneType::Stockpile, false);
  std::vector<Entity> items;
  for (const std::int32_t x : {1, 4}) items.push_back(s.spawn("Log", "map_a", x, 2));
  s.spawn("Colonist", "map_a", 2, 0, "ana");
  PickUpCounter counter;
  for (int tick = 0; tick < 300; ++tick) {
    s.run();
    counter.watch(s, items);
  }
  EXPECT_TRUE(s.lines_with("[jobs] PickUp").empty());
  for (const Entity e : items) {
    EXPECT_EQ(counter.lifts[e], 0u);
    EXPECT_TRUE(s.world().ecs.has<Designated>(e)) << "the zone designated it; it waits there";
  }
}

// Log units lying on the cells (x, x+1, ..., x+width-1) of row y of the area.
std::uint32_t logs_in_row(Scenario& s, std::string_view area, std::int32_t x, std::int32_t width, std::int32_t y) {
  std::uint32_t units = 0;
  s.world().ecs.each<Position, EntityType, ItemStack>(
      [&](Entity, const Position& at, const EntityType& type, const ItemStack& stack) {
        if (type == "Log" && at.area == area && at.y == y && at.x >= x && at.x < x + width) units += stack.count;
      });
  return units;
}

TEST(HaulScenarioTest, ADoorsFarCellIsNoPlaceForALoadFromTheNearSide) {
  // Walking onto map_a's (7,2) steps into map_b beside (1,1), the door's far cell, and a walk from
  // map_a never ends on that cell. A stockpile starts there and a Log stack with room lies on it; a
  // Haul zone covers map_a, where a log lies. The log goes to a stockpile cell a walk ends on,
  // picked up once; with no other cell it stays where it lies, designated.
  struct Case {
    std::string name;
    std::uint32_t stockpile_width;
    bool stored;
  };
  const std::vector<Case> cases = {{"other cells have room", 3, true}, {"only the far cell has room", 1, false}};
  for (const Case& c : cases) {
    Scenario s;
    s.area("map_a", 10, 5).area("map_b", 6, 6);
    s.portal("map_a", {7, 2}, "map_b", {1, 1});
    orders::create_zone(s.world(), "ana", "map_b", 1, 1, c.stockpile_width, 1, ZoneType::Stockpile, false);
    orders::create_zone(s.world(), "ana", "map_a", 0, 0, 10, 5, ZoneType::Haul, false);
    const Entity far_stack = s.spawn("Log", "map_b", 1, 1);
    s.world().ecs.get<ItemStack>(far_stack)->count = 5;
    const Entity log = s.spawn("Log", "map_a", 2, 2);
    s.world().ecs.get<ItemStack>(log)->count = 3;
    s.spawn("Colonist", "map_a", 0, 4, "ana");

    PickUpCounter counter;
    for (int tick = 0; tick < 1500; ++tick) {
      s.run();
      counter.watch(s, {log});
    }
    EXPECT_TRUE(s.lines_with("MoveTo failed").empty()) << c.name;
    if (c.stored) {
      EXPECT_EQ(counter.lifts[log], 1u) << c.name;
      EXPECT_EQ(logs_in_row(s, "map_b", 1, 3, 1), 8u) << c.name << ": every unit in the stockpile";
      EXPECT_EQ(logs_in_row(s, "map_a", 0, 10, 2), 0u) << c.name;
    } else {
      EXPECT_EQ(counter.lifts[log], 0u) << c.name;
      EXPECT_EQ(on_map(s, log), (Cell{2, 2})) << c.name;
      EXPECT_TRUE(s.world().ecs.has<Designated>(log)) << c.name << ": it waits for room, designated";
      EXPECT_EQ(s.world().ecs.get<ItemStack>(far_stack)->count, 5u) << c.name;
    }
  }
}

// Two players' islands for the gates below: ana's and bo's, all grass.
constexpr std::string_view kAnaIsle = "isle_ana";
constexpr std::string_view kBoIsle = "isle_bo";
constexpr std::uint32_t kIsleWidth = 12;
constexpr std::uint32_t kIsleHeight = 7;
// The stone blocks a Portal Gate is built from.
constexpr std::uint32_t kGateBlocks = 6;
// How long the gates may take to build, and how long ana's colonist hauls once they are linked.
constexpr std::uint64_t kMostTicksToBuildTheGates = 1000;
constexpr std::uint64_t kHaulTicksAfterLink = 3000;

// A Portal Gate of the player's ordered at (x, y), its stone blocks lying at `blocks`; answers the site.
Entity ordered_gate(Scenario& s, std::string_view player, std::string_view area, Cell gate, Cell blocks) {
  const Entity stones = s.spawn("StoneBlock", area, blocks.first, blocks.second);
  s.world().ecs.get<ItemStack>(stones)->count = kGateBlocks;
  EXPECT_TRUE(std::holds_alternative<world::Done>(
      orders::create_construction(s.world(), player, area, "PortalGate", gate.first, gate.second, std::nullopt)));
  for (const Entity site : s.world().ecs.collect<UnderConstruction>()) {
    const Position* at = s.world().ecs.get<Position>(site);
    if (at != nullptr && at->area == area && Cell{at->x, at->y} == gate) return site;
  }
  ADD_FAILURE() << "no gate site at (" << gate.first << "," << gate.second << ") in " << area;
  return Entity{};
}

// The id of the player portal standing in the area.
std::string portal_in(Scenario& s, std::string_view area) {
  for (const Entity e : s.world().entities_in_area(area)) {
    if (s.world().ecs.has<PortalLink>(e)) return s.id(e);
  }
  return {};
}

// Units of the kind lying in the rectangle (x, y, width, height) of the area.
std::uint32_t units_in(Scenario& s, std::string_view area, std::string_view kind, std::int32_t x, std::int32_t y,
                       std::int32_t w, std::int32_t h) {
  std::uint32_t units = 0;
  s.world().ecs.each<Position, EntityType, ItemStack>(
      [&](Entity, const Position& at, const EntityType& type, const ItemStack& stack) {
        if (type == kind && at.area == area && inside(Cell{at.x, at.y}, x, y, w, h)) units += stack.count;
      });
  return units;
}

// Every item's lifts off the ground, watched tick by tick, and the lifts made by a pawn that did
// not stand on or beside the item in its area (one that picked it up across a portal).
struct LiftWatch {
  std::map<Entity, std::uint32_t> lifts;
  std::map<Entity, Position> lying;  // where each item lay after the last tick
  std::vector<std::string> from_afar;
  void watch(Scenario& s) {
    GameWorld& world = s.world();
    std::map<Entity, Position> now;
    world.ecs.each<Haulable, ItemStack, Position>(
        [&](Entity e, const Haulable&, const ItemStack&, const Position& at) { now.emplace(e, at); });
    for (const auto& [item, was] : lying) {
      if (now.contains(item) || !world.ecs.contains(item) || world.queued_for_destruction(item)) continue;
      ++lifts[item];
      const std::string id = s.id(item);
      world.ecs.each<Inventory, Position>([&](Entity pawn, const Inventory& held, const Position& at) {
        if (std::find(held.items.begin(), held.items.end(), id) == held.items.end()) return;
        if (at.area != was.area || std::abs(at.x - was.x) > 1 || std::abs(at.y - was.y) > 1) {
          from_afar.push_back(s.id(pawn) + " at (" + std::to_string(at.x) + "," + std::to_string(at.y) + ") in " +
                              at.area + " lifted " + id + " from (" + std::to_string(was.x) + "," +
                              std::to_string(was.y) + ") in " + was.area);
        }
      });
    }
    lying = std::move(now);
  }
};

TEST(HaulScenarioTest, LogsOnAPortalsFarCellArePickedUpOnlyFromTheirSide) {
  // The logs lie on map_b's end of the portal, where a walk from map_a comes out and steps off at
  // once; the stockpile and the hauler are on map_a. With the logs' other neighbours blocked, no
  // pick-up can be made from their side, and none is made from the near end of the portal.
  struct Case {
    const char* name;
    bool blocked;
    std::optional<Cell> stored;  // where the logs end up on map_a; none: they stay on map_b
  };
  const std::vector<Case> cases = {
      {"their other neighbours blocked", true, std::nullopt},
      {"their neighbours open", false, Cell{0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.area("map_a", 8, 6).area("map_b", 5, 5);
    s.portal("map_a", {6, 3}, "map_b", {2, 4});
    if (c.blocked) {
      for (const Cell& cell : {Cell{1, 3}, Cell{2, 3}, Cell{3, 3}, Cell{1, 4}, Cell{3, 4}}) {
        s.world().cartographer.set_blocking("map_b", cell.first, cell.second, true);
      }
    }
    orders::create_zone(s.world(), "ana", "map_a", 0, 0, 3, 3, ZoneType::Stockpile, false);
    const Entity logs = s.spawn("Log", "map_b", 2, 4);
    world::designate_entity(s.world(), logs, DesignationKind::Haul, "ana");
    s.spawn("Colonist", "map_a", 2, 3, "ana");

    s.run(300);
    EXPECT_EQ(on_map(s, logs), c.stored);
    EXPECT_EQ(s.lines_with("[jobs] PickUp").size(), c.stored ? 1u : 0u);
    EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
  }
}

TEST(HaulScenarioTest, LogsHauledThroughAPortalGateFinishedOverLooseLogsAtAStockpileCornerAreEachLiftedAtMostTwice) {
  // Bo orders a Portal Gate at (5,2), beside the corner of bo's stockpile, over three loose logs;
  // its portal opens on (6,2), the stockpile's corner, where three more lie. Finished, the gate
  // puts its logs onto the corner's stack: a stack with room on the cell that a walk from ana's
  // island arrives on and steps off at once. Ana orders a gate at (5,2) of her island over loose
  // logs too, between two more stacks; her Haul zone covers the island, and once the portals are
  // linked her colonist carries every log across, each walk ending on a cell of bo's stockpile
  // (where the load may join the corner's stack beside it, as a put-down does), and comes back
  // for the logs beside her own portal, walking onto her side to lift them.
  Scenario s(testing::bundled_registry());
  s.area(kAnaIsle, kIsleWidth, kIsleHeight).area(kBoIsle, kIsleWidth, kIsleHeight);
  const Cell bo_portal{6, 2};
  orders::create_zone(s.world(), "bo", kBoIsle, bo_portal.first, bo_portal.second, 3, 3, ZoneType::Stockpile, false);
  for (const Cell& cell : {Cell{5, 2}, bo_portal}) {
    const Entity logs = s.spawn("Log", kBoIsle, cell.first, cell.second);
    s.world().ecs.get<ItemStack>(logs)->count = 3;
  }
  const Entity bo_gate = ordered_gate(s, "bo", kBoIsle, {5, 2}, {2, 5});
  s.spawn("Colonist", kBoIsle, 1, 5, "bo");
  const Entity ana_gate = ordered_gate(s, "ana", kAnaIsle, {5, 2}, {1, 4});
  s.spawn("Colonist", kAnaIsle, 1, 5, "ana");
  orders::create_zone(s.world(), "ana", kAnaIsle, 0, 0, kIsleWidth, kIsleHeight, ZoneType::Haul, false);
  for (const Cell& cell : {Cell{5, 2}, Cell{5, 1}, Cell{5, 3}, Cell{9, 4}}) {
    const Entity logs = s.spawn("Log", kAnaIsle, cell.first, cell.second);
    s.world().ecs.get<ItemStack>(logs)->count = 3;
  }

  LiftWatch lifted;
  const auto gates_stand = [&] {
    lifted.watch(s);
    return !s.world().ecs.has<UnderConstruction>(bo_gate) && !s.world().ecs.has<UnderConstruction>(ana_gate);
  };
  ASSERT_TRUE(s.run_until(gates_stand, kMostTicksToBuildTheGates));
  ASSERT_EQ(units_in(s, kBoIsle, "Log", bo_portal.first, bo_portal.second, 1, 1), 6u)
      << "the gate's logs joined the stack on its portal's cell";
  EXPECT_EQ(units_in(s, kAnaIsle, "Log", 0, 0, kIsleWidth, kIsleHeight), 12u) << "nothing is hauled before the link";

  const std::string ana_portal = portal_in(s, kAnaIsle);
  const std::string bo_portal_id = portal_in(s, kBoIsle);
  ASSERT_TRUE(std::holds_alternative<world::Done>(
      portals::offer_portal_link(s.world(), "ana", ana_portal, bo_portal_id)));
  ASSERT_TRUE(std::holds_alternative<world::Done>(
      portals::accept_portal_link(s.world(), "bo", bo_portal_id, ana_portal)));
  for (std::uint64_t tick = 0; tick < kHaulTicksAfterLink; ++tick) {
    s.run();
    lifted.watch(s);
  }

  for (const auto& [item, lifts] : lifted.lifts) EXPECT_LE(lifts, 2u) << s.id(item) << " lifted " << lifts << " times";
  EXPECT_TRUE(lifted.from_afar.empty())
      << lifted.from_afar.size() << " lifts from afar, first: " << lifted.from_afar.front();
  const std::vector<std::string> failed = s.lines_with("MoveTo failed");
  EXPECT_TRUE(failed.empty()) << failed.size() << " failed walks, first: " << failed.front();
  EXPECT_EQ(units_in(s, kAnaIsle, "Log", 0, 0, kIsleWidth, kIsleHeight), 0u);
  EXPECT_EQ(units_in(s, kBoIsle, "Log", bo_portal.first, bo_portal.second, 3, 3), 18u)
      << "every log stored in bo's stockpile";
}

TEST(HaulScenarioTest, AnItemOnePawnCarriesCannotBePickedUpByAnother) {
  Scenario s;
  s.area("map_a", 12, 6);
  orders::create_zone(s.world(), "ana", "map_a", 9, 1, 2, 2, ZoneType::Stockpile, false);
  const Entity logs = loose_logs(s, 3, 4);
  const Entity first = s.spawn("Colonist", "map_a", 2, 4, "ana");
  const Entity second = s.spawn("Colonist", "map_a", 4, 4, "ana");
  const std::string logs_id = s.id(logs);

  // One hauler is offered the stack and claims it; the other gets no haul.
  ASSERT_TRUE(s.run_until([&] { return !on_map(s, logs).has_value(); }, 100));
  EXPECT_EQ(s.lines_with("[jobs] Haul: found").size(), 1u);
  const Entity holder = carried(s, first).empty() ? second : first;
  const Entity other = holder == first ? second : first;
  EXPECT_EQ(carried(s, holder), std::vector<std::string>{logs_id});

  // The other pawn told to pick the carried stack up gets nothing, and the holder keeps it.
  s.command([=](GameWorld& w) {
    w.ecs.insert(other, Job{JobType::Haul, haul::kDone, job_data::None{}, {}});
    w.ecs.insert(other, ActiveTask{task::PickUp{logs, 1, std::nullopt}, 0});
  });
  s.run(2);
  EXPECT_TRUE(carried(s, other).empty());
  EXPECT_EQ(carried(s, holder), std::vector<std::string>{logs_id});

  ASSERT_TRUE(s.run_until([&] { return on_map(s, logs).has_value(); }, 200));
  EXPECT_EQ(on_map(s, logs), (Cell{9, 1}));
  EXPECT_TRUE(carried(s, first).empty());
  EXPECT_TRUE(carried(s, second).empty());
  EXPECT_EQ(s.lines_with("[jobs] PickUp").size(), 1u);
  EXPECT_EQ(s.lines_with("[jobs] Drop").size(), 1u);
}

}  // namespace haul_scenario_test
}  // namespace ormela::jobs
