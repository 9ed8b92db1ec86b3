// Factions planning through the whole tick pipeline: a computer faction of the bundled content
// laying out its camp, the planner's cadence and sensor lines, the camp anchor, designations capped
// per pass, a farm plot sown and counted live, suspended work lifted when due, and a craft
// directive held back by its sensor.

#include "faction/planner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../support/scenario.hpp"
#include "commands/dispatch.hpp"
#include "metrics/metrics.hpp"
#include "faction/placement.hpp"
#include "orders/actions.hpp"

namespace ormela::faction {
namespace planner_test {

using namespace ormela::testing::scenario_names;
using world::Rect;

constexpr std::string_view kArea = "map_a";

WorkOrder done_with(std::string label, std::string detail) {
  return WorkOrder{std::move(label), WorkOrderStatus::done(), std::move(detail)};
}
WorkOrder blocked_by(std::string label, std::string reason) {
  return WorkOrder{std::move(label), WorkOrderStatus::blocked(std::move(reason)), std::nullopt};
}

registry::DirectiveDef directive_of(std::string kind) {
  registry::DirectiveDef d;
  d.kind = std::move(kind);
  return d;
}

void add_goal(registry::Registry& registry, std::string id, std::vector<registry::DirectiveDef> directives) {
  std::string key = id;
  registry.faction_goals.insert_or_assign(std::move(key), registry::GoalDef{std::move(id), std::move(directives)});
}

// The faction "id" (created when missing) pursues these goals in the area.
void give_goals(GameWorld& world, std::string_view id, const std::vector<std::string>& goal_ids,
                std::string_view area = kArea) {
  const Entity faction = world::find_or_create_faction(world, id, id);
  std::vector<FactionGoal>& goals = world.ecs.get<FactionGoals>(faction)->goals;
  for (const std::string& goal : goal_ids) goals.push_back(FactionGoal{goal, std::string(area)});
}

const std::vector<WorkOrder>& orders_of(Scenario& s, std::string_view id) {
  return s.world().ecs.get<FactionWorkOrders>(s.world().entity_by_id(id).value())->orders;
}

std::size_t count_lines(const std::vector<std::string>& log, std::string_view fragment) {
  return static_cast<std::size_t>(std::count_if(
      log.begin(), log.end(), [&](const std::string& line) { return line.find(fragment) != std::string::npos; }));
}

// The faction's island turned into plain grass: one map of the same size without water or blocked
// cells, and everything but the faction's own members taken off it.
void flatten_to_grass(GameWorld& world, std::string_view area, Entity faction) {
  const world::Carte old = *world.cartographer.get_map(area);
  world.cartographer.create_map(area, old.width, old.height);
  world.cartographer.set_display_name(area, old.display_name);
  world.cartographer.set_owner(area, old.owner_id);
  if (const world::CellSet* blocked = world.cartographer.blocked_cells(area)) {
    for (const std::uint64_t cell : world::CellSet(*blocked)) {
      const auto [x, y] = world::unpack_cell(cell);
      world.cartographer.set_blocking(area, x, y, false);
    }
  }
  const auto& filed = world.entities_in_area(area);
  for (const Entity e : std::vector<Entity>(filed.begin(), filed.end())) {
    const world::FactionMember* member = world.ecs.get<world::FactionMember>(e);
    if (member == nullptr || member->faction != faction) world.clear_position(e);
  }
}

TEST(FactionPlannerScenarioTest, BundledComputerFactionLaysOutItsCampOnItsFirstPassAndThenHoldsStill) {
  Scenario s(ormela::testing::bundled_registry());
  const std::string camp = "map_npc:bandits";
  // One tick before a planning tick: the colonists still stand in their row when the planner runs.
  s.start_at(19);
  s.command([&](GameWorld& w) {
    // The request as a client sends it with both fields left out: the bandits, with 3 colonists.
    server::network::ConnectionManager connections;
    server::metrics::Metrics metrics;
    server::commands::process_message(0, client::DebugSpawnFaction{}, w, connections, metrics);
    ASSERT_TRUE(w.entity_by_id("npc:bandits").has_value());
    flatten_to_grass(w, camp, w.entity_by_id("npc:bandits").value());
  });
  s.run(2);
  EXPECT_EQ(s.lines_with("[game] DebugSpawnFaction"),
            std::vector<std::string>{"[game] DebugSpawnFaction 'npc:bandits' -> area 'map_npc:bandits' (3 colonists)"});

  // The first colonist, at (12, 15), anchors the camp; every rect is the nearest free one.
  const std::vector<std::string> lines = s.last().log;
  std::vector<std::string> faction_lines;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(faction_lines),
               [](const std::string& l) { return l.starts_with("[faction]"); });
  EXPECT_EQ(faction_lines, (std::vector<std::string>{
                               "[faction] 'npc:bandits' established Stockpile zone in 'map_npc:bandits' at (12, 15, 7, 7)",
                               "[faction] 'npc:bandits' established Harvest zone in 'map_npc:bandits' at (6, 9, 6, 6)",
                               "[faction] 'npc:bandits' sowed 8 BerryBush in farm plot (6, 9, 6, 6) (8/8)",
                               "[faction] 'npc:bandits' placed Workbench blueprint at (12,14) in 'map_npc:bandits'",
                               "[faction] 'npc:bandits' placed Bed blueprint at (11,15) in 'map_npc:bandits'",
                               // Over the whole island, after everything that needs free ground.
                               "[faction] 'npc:bandits' established Haul zone in 'map_npc:bandits' at (0, 0, 48, 36)",
                           }));
  EXPECT_EQ(count_lines(lines, "[game] Planting 'BerryBush'"), 8u);
  // The farm plot fills the Harvest zone in its pattern: its first cell, and the last of the eight.
  EXPECT_EQ(count_lines(lines, "[game] Planting 'BerryBush' at (6,9) in 'map_npc:bandits'"), 1u);
  EXPECT_EQ(count_lines(lines, "[game] Planting 'BerryBush' at (10,10) in 'map_npc:bandits'"), 1u);

  GameWorld& w = s.world();
  const auto stockpile = faction_owned_zone(w, "npc:bandits", camp, ZoneType::Stockpile);
  const auto harvest = faction_owned_zone(w, "npc:bandits", camp, ZoneType::Harvest);
  const auto haul = faction_owned_zone(w, "npc:bandits", camp, ZoneType::Haul);
  const std::vector<Entity> blueprints = w.ecs.collect<UnderConstruction>();
  ASSERT_TRUE(stockpile && harvest && haul);
  // The workbench and the bed.
  ASSERT_EQ(blueprints.size(), 2u);
  EXPECT_EQ(*w.ecs.get<Position>(blueprints[0]), (Position{12, 14, camp}));
  EXPECT_EQ(*w.ecs.get<Position>(blueprints[1]), (Position{11, 15, camp}));
  EXPECT_EQ(w.ecs.get<PlannerState>(w.entity_by_id("npc:bandits").value())->last_run_tick, 20u);
  EXPECT_EQ(orders_of(s, "npc:bandits"),
            (std::vector<WorkOrder>{
                done_with("ensure_zone:Stockpile", stockpile->first),
                done_with("ensure_zone:Harvest", harvest->first),
                done_with("ensure_crop:BerryBush", "8/8 live (+8)"),
                done_with("ensure_zone:Stockpile", stockpile->first),
                done_with("ensure_designation:Chop", "+0 this pass (cap 1)"),
                done_with("ensure_build:Workbench", s.id(blueprints[0])),
                done_with("ensure_build:Bed", s.id(blueprints[1])),
                done_with("ensure_zone:Haul", haul->first),
                // A blueprint is no workshop yet.
                blocked_by("ensure_craft:planks", "no faction-owned Workbench in 'map_npc:bandits'"),
            }));

  // The next pass finds everything in place and makes nothing new.
  const std::size_t entities = w.ecs.size();
  s.run(20);
  EXPECT_EQ(s.last().tick, 40u);
  EXPECT_EQ(s.lines_with("[faction]").size(), faction_lines.size());
  EXPECT_EQ(w.ecs.size(), entities);
  EXPECT_EQ(orders_of(s, "npc:bandits"),
            (std::vector<WorkOrder>{
                done_with("ensure_zone:Stockpile", stockpile->first),
                done_with("ensure_zone:Harvest", harvest->first),
                done_with("ensure_crop:BerryBush", "8/8 live (+0)"),
                done_with("ensure_zone:Stockpile", stockpile->first),
                done_with("ensure_designation:Chop", "+0 this pass (cap 1)"),
                done_with("ensure_build:Workbench", "already exists"),
                done_with("ensure_build:Bed", "already exists"),
                done_with("ensure_zone:Haul", haul->first),
                blocked_by("ensure_craft:planks", "no faction-owned Workbench in 'map_npc:bandits'"),
            }));
}

TEST(FactionPlannerScenarioTest, PlansEveryTwentyTicksAndReportsSensorsEveryTwoHundred) {
  registry::Registry registry = scenario_registry();
  registry::DirectiveDef probe = directive_of("ensure_designation");
  probe.designation = "Chop";
  probe.gate_mode = "any";
  probe.sensors = {registry::SensorDef{"stockpile_count", "Log", std::nullopt, 5},
                   registry::SensorDef{"built_count", std::nullopt, "Hut", 0}};
  add_goal(registry, "Probe", {probe});
  Scenario s(std::move(registry));
  s.area(kArea, 10, 10);
  give_goals(s.world(), "ann", {"Missing", "Probe"});
  s.run(201);

  for (std::uint64_t tick = 0; tick <= 200; ++tick) {
    SCOPED_TRACE(tick);
    const bool planned = tick % 20 == 0;
    EXPECT_EQ(count_lines(s.at(tick)->log, "[faction] 'ann' goal references unknown def 'Missing"), planned ? 1u : 0u);
    EXPECT_EQ(count_lines(s.at(tick)->log, "sensor["), tick % 200 == 0 ? 2u : 0u);
  }
  std::vector<std::string> at_200;
  for (const std::string& line : s.at(200)->log) {
    if (line.starts_with("[faction]")) at_200.push_back(line);
  }
  EXPECT_EQ(at_200, (std::vector<std::string>{
                                "[faction] 'ann' goal references unknown def 'Missing",
                                "[faction] 'ann' goal 'Probe' directive 'ensure_designation' sensor[0] in 'map_a': 0/5 (working)",
                                "[faction] 'ann' goal 'Probe' directive 'ensure_designation' sensor[1] in 'map_a': 0/0 (satisfied)",
                            }));
  // The unknown goal adds no order; "any" is satisfied by the second sensor, so the gate holds.
  EXPECT_EQ(orders_of(s, "ann"), std::vector<WorkOrder>{done_with("ensure_designation:Chop", "satisfied")});
  EXPECT_EQ(s.world().ecs.get<PlannerState>(s.world().entity_by_id("ann").value())->last_run_tick, 200u);
}

TEST(FactionPlannerScenarioTest, CampIsTheFirstMemberInTheAreaElseTheMapCentreElseTheIslandCentre) {
  registry::Registry registry = scenario_registry();
  registry::EntityDef herb = scenario_def("Herb");
  herb.plantable = registry::PlantableDef{{}, 5.0, false};
  add_def(registry, herb);
  // Plants nothing, but reserves its plot at the free rect nearest the camp: the camp itself here.
  registry::DirectiveDef crop = directive_of("ensure_crop");
  crop.plant = "Herb";
  crop.plot_size = U32Pair{2, 2};
  crop.max_plants = 0;
  add_goal(registry, "Mark", {crop});
  Scenario s(std::move(registry));
  s.area("map_members", 20, 16).area("map_empty", 20, 16);
  s.spawn("Colonist", "map_members", 9, 9, "bob");  // another faction's member
  s.spawn("Colonist", "map_members", 3, 4, "ann");
  s.spawn("Colonist", "map_members", 7, 7, "ann");
  s.spawn("Colonist", "map_empty", 18, 1, "bob");
  FactionGoals& goals = *s.world().ecs.get<FactionGoals>(s.world().entity_by_id("ann").value());
  for (std::string area : {"map_members", "map_empty", "nowhere"}) goals.goals.push_back(FactionGoal{"Mark", area});
  s.run(1);

  EXPECT_EQ(s.world().ecs.get<PlannerState>(s.world().entity_by_id("ann").value())->farm_plots,
            (std::vector<FarmPlot>{{"map_members", "Herb", Rect{3, 4, 2, 2}},
                                   {"map_empty", "Herb", Rect{10, 8, 2, 2}},
                                   {"nowhere", "Herb", Rect{24, 18, 2, 2}}}));
  EXPECT_EQ(orders_of(s, "ann"), std::vector<WorkOrder>(3, done_with("ensure_crop:Herb", "0/0 live (+0)")));
}

TEST(FactionPlannerScenarioTest, DesignatesAtMostTheCapPerPassNearestFirst) {
  registry::Registry registry = scenario_registry();
  registry::EntityDef tree = scenario_def("Tree");
  tree.choppable = registry::ChoppableDef{30};
  add_def(registry, tree);
  registry::DirectiveDef chop = directive_of("ensure_designation");
  chop.designation = "Chop";
  add_goal(registry, "Chop", {chop});
  Scenario s(std::move(registry));
  s.area(kArea, 40, 30);  // no member here: the camp is the map's centre, (20, 15)
  s.subscribe(kArea);
  std::vector<Entity> trees;
  for (std::int32_t i = 0; i < 10; ++i) trees.push_back(s.spawn("Tree", kArea, 20 + i, 15 - i));  // distance i
  const Entity too_far = s.spawn("Tree", kArea, 33, 15);  // distance 13
  give_goals(s.world(), "ann", {"Chop"});

  // Clients have seen the trees before the first pass.
  s.start_at(1);
  s.run(19);

  const std::vector<std::string> details = {"+6 this pass (cap 6)", "+4 this pass (cap 6)", "+0 this pass (cap 6)"};
  for (std::size_t pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    s.run(pass == 0 ? 1 : 20);
    const std::uint64_t tick = s.last().tick;
    EXPECT_EQ(tick, (pass + 1) * 20);
    EXPECT_EQ(orders_of(s, "ann"), std::vector<WorkOrder>{done_with("ensure_designation:Chop", details[pass])});
    const std::size_t first = pass == 0 ? 0 : 6;
    const std::size_t end = pass == 0 ? 6 : 10;
    for (std::size_t i = 0; i < trees.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(s.world().ecs.has<Designated>(trees[i]), i < end);
      // Clients see each tree in the pass that designates it.
      EXPECT_EQ(ormela::testing::delta_kinds(s.update(tick, kArea), s.id(trees[i])),
                (i >= first && i < end && pass < 2) ? std::vector<std::string>{"Full"} : std::vector<std::string>{});
    }
  }
  EXPECT_EQ(*s.world().ecs.get<Designated>(trees[0]), (Designated{DesignationKind::Chop, "ann"}));
  EXPECT_FALSE(s.world().ecs.has<Designated>(too_far));
  EXPECT_EQ(s.lines_with("[faction]"),
            (std::vector<std::string>{"[faction] 'ann' designated 6 Chop targets near camp in 'map_a'",
                                      "[faction] 'ann' designated 4 Chop targets near camp in 'map_a'"}));
}

TEST(FactionPlannerScenarioTest, SowsAFarmPlotInItsPatternAndCountsItsPlantsLive) {
  registry::Registry registry = scenario_registry();
  registry::EntityDef herb = scenario_def("Herb");
  herb.plantable = registry::PlantableDef{{}, 5.0, false};
  herb.growable = registry::GrowableDef{10.0, {{0, 0}}, std::nullopt};
  add_def(registry, herb);
  add_goal(registry, "Herbs", {[] {
             registry::DirectiveDef d = directive_of("ensure_crop");
             d.plant = "Herb";
             return d;
           }()});
  Scenario s(std::move(registry));
  s.area(kArea, 20, 20);  // the camp is the centre, (10, 10)
  s.subscribe(kArea);
  s.spawn("Herb", kArea, 10, 10, "bob");  // another faction's plant: neither counted nor in the way
  give_goals(s.world(), "ann", {"Herbs"});
  s.run(1);

  std::vector<Position> expected;
  for (std::int32_t dy : {0, 1, 3, 4}) {
    for (std::int32_t dx : {0, 1, 3, 4}) expected.push_back(Position{10 + dx, 10 + dy, std::string(kArea)});
  }
  auto sites = [&] {
    std::vector<std::pair<Entity, Position>> out;
    s.world().ecs.each<BeingPlanted, Position>([&](Entity e, const BeingPlanted&, const Position& p) {
      if (s.world().ecs.get<Owner>(e)->id == "ann") out.emplace_back(e, p);
    });
    return out;
  };
  std::vector<Position> planted;
  for (const auto& [e, p] : sites()) {
    planted.push_back(p);
    EXPECT_EQ(ormela::testing::delta_kinds(s.update(0, kArea), s.id(e)), std::vector<std::string>{"Full"});
  }
  std::sort(planted.begin(), planted.end(), [](const Position& a, const Position& b) {
    return std::pair(a.y, a.x) < std::pair(b.y, b.x);
  });
  EXPECT_EQ(planted, expected);
  EXPECT_EQ(orders_of(s, "ann"), std::vector<WorkOrder>{done_with("ensure_crop:Herb", "16/16 live (+16)")});
  EXPECT_EQ(s.lines_with("[faction]"),
            std::vector<std::string>{"[faction] 'ann' sowed 16 Herb in farm plot (10, 10, 5, 5) (16/16)"});

  s.run(20);
  EXPECT_EQ(orders_of(s, "ann"), std::vector<WorkOrder>{done_with("ensure_crop:Herb", "16/16 live (+0)")});

  // Two plantings go; the next pass counts 14 and sows their two cells again.
  const auto before = sites();
  s.command([&](GameWorld& w) {
    w.destroy_entity(before[0].first);
    w.destroy_entity(before[5].first);
  });
  s.run(20);
  EXPECT_EQ(orders_of(s, "ann"), std::vector<WorkOrder>{done_with("ensure_crop:Herb", "16/16 live (+2)")});
  EXPECT_EQ(s.lines_with("sowed").back(), "[faction] 'ann' sowed 2 Herb in farm plot (10, 10, 5, 5) (16/16)");
  EXPECT_EQ(sites().size(), 16u);
}

// A goal builds a 3x2 cabin whose door opens below its bottom row, and the faction's colonist
// stands on the map's bottom row: the spots nearest to it would put the door off the map, so the
// search passes over them and the first pass places the cabin where its door lies on the map.
TEST(FactionPlannerScenarioTest, ABuildingWhoseDoorWouldFallOffTheMapIsPlacedWhereItsDoorLiesOnIt) {
  constexpr std::int32_t kWidth = 12;
  constexpr std::int32_t kHeight = 10;
  constexpr I32Pair kDoorOffset{1, 2};
  constexpr I32Pair kColonistAt{5, kHeight - 1};
  registry::Registry registry = scenario_registry();
  registry::EntityDef cabin = scenario_def("Cabin");
  cabin.render = {3, 2, 1};
  cabin.size = U32Pair{3, 2};
  cabin.blocking = true;
  cabin.buildable = registry::BuildableDef{{}, 5.0, true, kDoorOffset, U32Pair{4, 4}, std::nullopt, false};
  add_def(registry, cabin);
  registry::DirectiveDef build = directive_of("ensure_build");
  build.building = "Cabin";
  add_goal(registry, "Shelter", {build});
  Scenario s(std::move(registry));
  s.area(kArea, kWidth, kHeight);
  s.start_at(kPlanningPeriod);
  s.spawn("Colonist", std::string(kArea), kColonistAt.first, kColonistAt.second, "ann");
  give_goals(s.world(), "ann", {"Shelter"});
  s.run(1);  // one planning pass, the colonist where it was put

  const std::vector<Entity> sites = s.world().ecs.collect<UnderConstruction>();
  ASSERT_EQ(sites.size(), 1u) << "placed on the first pass; refused: "
                              << (orders_of(s, "ann").empty() ? "nothing" : orders_of(s, "ann").front().status.reason);
  const Position at = *s.world().ecs.get<Position>(sites.front());
  const std::int32_t door_x = at.x + kDoorOffset.first;
  const std::int32_t door_y = at.y + kDoorOffset.second;
  EXPECT_TRUE(door_x >= 0 && door_x < kWidth && door_y >= 0 && door_y < kHeight)
      << "door at (" << door_x << "," << door_y << ")";
  // Ring 1 around the colonist fits the footprint only on its top row, where the door falls below
  // the map; ring 2's top row, walked from its left end, is the first with the door on the map.
  EXPECT_EQ(at, (Position{kColonistAt.first - 2, kColonistAt.second - 2, std::string(kArea)}));
  EXPECT_EQ(orders_of(s, "ann"), std::vector<WorkOrder>{done_with("ensure_build:Cabin", s.id(sites.front()))});
}

TEST(FactionPlannerScenarioTest, LiftsOneDueSuspendedWorkOrderPerPass) {
  registry::Registry registry = scenario_registry();
  registry::EntityDef hut = scenario_def("Hut");
  hut.buildable.emplace();
  hut.buildable->requirements = {{"Log", 2, std::nullopt}};
  add_def(registry, hut);
  Scenario s(std::move(registry));
  s.area(kArea, 10, 10);
  s.subscribe(kArea);
  give_goals(s.world(), "ann", {});  // no goals: still planned
  std::vector<Entity> suspended;
  s.start_at(100);
  // Three construction sites whose work stopped at tick 100 for want of logs; the last is cid's.
  s.command([&](GameWorld& w) {
    const std::vector<std::pair<std::string, std::int32_t>> sites = {{"ann", 1}, {"ann", 3}, {"cid", 5}};
    for (const auto& [owner, x] : sites) {
      const Entity faction = world::find_or_create_faction(w, owner, owner);
      if (owner == "cid") w.ecs.remove<FactionGoals>(faction);  // a faction that does not plan
      const auto made = orders::create_faction_construction(w, faction, kArea, "Hut", x, 1);
      ASSERT_TRUE(std::holds_alternative<std::string>(made));
      const Entity site = w.entity_by_id(std::get<std::string>(made)).value();
      w.ecs.insert(site, SuspendedWorkOrder{100, "Missing materials"});
      suspended.push_back(site);
    }
  });
  s.run(41);  // ticks 100 to 140
  for (const Entity e : suspended) EXPECT_TRUE(s.world().ecs.has<SuspendedWorkOrder>(e));
  EXPECT_TRUE(orders_of(s, "ann").empty());

  s.run(20);  // 160: the first is due and lifted
  EXPECT_FALSE(s.world().ecs.has<SuspendedWorkOrder>(suspended[0]));
  EXPECT_TRUE(s.world().ecs.has<SuspendedWorkOrder>(suspended[1]));
  EXPECT_EQ(ormela::testing::delta_kinds(s.update(160, kArea), s.id(suspended[0])), std::vector<std::string>{"Full"});

  s.run(20);  // 180: the next one
  EXPECT_FALSE(s.world().ecs.has<SuspendedWorkOrder>(suspended[1]));
  s.run(100);
  EXPECT_TRUE(s.world().ecs.has<SuspendedWorkOrder>(suspended[2]));  // ann never lifts cid's
}

// Of the due orders, each pass lifts the one paused longest ago, those paused at one tick in store
// order: an order lifted and suspended again goes behind the others, so none waits for ever behind
// orders that keep failing.
TEST(FactionPlannerScenarioTest, EachPassLiftsTheDueOrderPausedLongestAgo) {
  constexpr std::uint64_t kTick = 400;
  struct Case {
    const char* name;
    std::vector<std::uint64_t> paused;  // the orders' pause ticks, in store order
    std::vector<std::size_t> lifted;    // which order each of the passes lifts
  };
  const std::vector<Case> cases = {
      {"oldest first", {300, 100, 200}, {1, 2, 0}},
      {"ties in store order", {200, 100, 100, 200}, {1, 2, 0, 3}},
      {"the last in store order paused first", {330, 320, 310, 10}, {3, 2, 1, 0}},
      {"one not yet due stays", {100, kTick - 1, 50}, {2, 0}},
  };
  for (const bool whole_pass : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (whole_pass ? ", a whole pass" : ", one faction planned"));
      GameWorld world(scenario_registry(), world::Events{});
      world.cartographer.create_map(kArea, 10, 10);
      give_goals(world, "ann", {});
      std::vector<Entity> orders;
      for (const std::uint64_t paused : c.paused) {
        orders.push_back(world.ecs.spawn(Owner{"ann"}, SuspendedWorkOrder{paused, "Missing Log"}));
      }
      std::vector<std::size_t> lifted;
      for (std::size_t pass = 0; pass < c.paused.size(); ++pass) {
        if (whole_pass) {
          faction_planner_system(world, kTick);
        } else {
          plan_faction(world, world.entity_by_id("ann").value(), kTick);
        }
        for (std::size_t i = 0; i < orders.size(); ++i) {
          if (!world.ecs.has<SuspendedWorkOrder>(orders[i]) &&
              std::find(lifted.begin(), lifted.end(), i) == lifted.end()) {
            lifted.push_back(i);
          }
        }
      }
      EXPECT_EQ(lifted, c.lifted);
    }
  }
}

// A planning pass lifts, for each faction in store order, the due order it paused longest ago
// (ties in store order), exactly as planning the factions one by one with their own walks of the
// store does; the
// two are compared on random worlds (owners, pause ticks, entities without a position, a faction
// planned twice under one id, owners that do not plan).
TEST(FactionPlannerScenarioTest, APassLiftsWhatPlanningEachFactionAloneLifts) {
  constexpr std::uint64_t kTick = 200;
  const std::vector<std::string> owners = {"ann", "bob", "cid", "dan"};
  std::size_t lifted = 0;
  for (unsigned seed = 1; seed <= 30; ++seed) {
    // Builds the same world twice from the seed and answers the suspended entities after a pass.
    const auto run = [&](bool whole_pass) {
      std::mt19937 rng(seed);
      const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
      GameWorld world(scenario_registry(), world::Events{});
      world.cartographer.create_map(kArea, 10, 10);
      for (const std::string& id : owners) {
        if (id != "dan") give_goals(world, id, {});  // dan owns orders but does not plan
      }
      // A second faction entity of bob's, planned after the first.
      if (pick(2) == 0) world.ecs.spawn(Faction{"bob", "bob"}, Owner{"bob"}, FactionGoals{});
      std::vector<Entity> made;
      const std::size_t count = 5 + pick(25);
      for (std::size_t i = 0; i < count; ++i) {
        const std::string& owner = owners[pick(owners.size())];
        const std::uint64_t paused = kTick - pick(2 * kSuspendedWorkDelay);  // about half are due
        const Entity e = pick(3) == 0 ? world.ecs.spawn(Owner{owner}, SuspendedWorkOrder{paused, "Missing Log"})
                                      : world.store_entity(Position{static_cast<std::int32_t>(i % 10), 0,
                                                                    std::string(kArea)});
        if (!world.ecs.has<Owner>(e)) {
          world.ecs.insert(e, Owner{owner});
          world.ecs.insert(e, SuspendedWorkOrder{paused, "Missing Log"});
        }
        made.push_back(e);
      }
      // Some entities are freed and their slots taken again, so store order is not spawn order.
      for (std::size_t i = 0; i < made.size(); i += 4) world.remove_entity_now(made[i]);
      for (std::size_t i = 0; i < 3; ++i) {
        world.ecs.spawn(Owner{owners[pick(owners.size())]}, SuspendedWorkOrder{kTick - kSuspendedWorkDelay, "x"});
      }
      const std::size_t before = world.ecs.count<SuspendedWorkOrder>();
      if (whole_pass) {
        faction_planner_system(world, kTick);
      } else {
        for (const Entity faction : world.ecs.collect<FactionGoals>()) plan_faction(world, faction, kTick);
      }
      return std::pair{before, world.ecs.collect<SuspendedWorkOrder>()};
    };
    const auto [before, after_pass] = run(true);
    EXPECT_EQ(after_pass, run(false).second) << "seed " << seed;
    lifted += before - after_pass.size();
  }
  EXPECT_GT(lifted, 30u) << "the worlds hold due orders to lift";
}

TEST(FactionPlannerScenarioTest, GatedCraftIsQueuedWhileItsSensorIsBelowTarget) {
  registry::Registry registry = scenario_registry();
  registry::EntityDef bench = scenario_def("Bench");
  bench.workshop = "Bench";
  add_def(registry, bench);
  registry::EntityDef plank = scenario_def("Plank");
  plank.item_stack = registry::ItemStackDef{10};
  add_def(registry, plank);
  registry.recipes.push_back(registry::RecipeDef{
      "planks", "Saw planks", {{"Log", 1, std::nullopt}}, {{"Plank", 4, std::nullopt}}, 30.0, {"Bench"}});
  registry::DirectiveDef craft = directive_of("ensure_craft");
  craft.recipe = "planks";
  craft.workshop = "Bench";
  craft.sensors = {registry::SensorDef{"stockpile_count", "Plank", std::nullopt, 5}};
  add_goal(registry, "Planks", {craft});
  Scenario s(std::move(registry));
  s.area(kArea, 10, 10);
  const Entity workshop = s.spawn("Bench", kArea, 6, 6, "ann");
  s.command([](GameWorld& w) {
    orders::create_zone(w, "ann", kArea, 0, 0, 3, 3, ZoneType::Stockpile, false);
  });
  give_goals(s.world(), "ann", {"Planks"});
  const auto queue = [&] { return s.world().ecs.get<WorkshopState>(workshop)->queue; };

  s.run(1);
  EXPECT_EQ(orders_of(s, "ann"), std::vector<WorkOrder>{done_with("ensure_craft:planks", "queued")});
  EXPECT_EQ(queue(), std::vector<std::string>{"planks"});
  s.run(20);
  EXPECT_EQ(orders_of(s, "ann"), std::vector<WorkOrder>{done_with("ensure_craft:planks", "already queued")});

  // The workshop works the recipe off and 4 planks reach the stockpile: still below 5, queued again.
  s.command([&](GameWorld& w) {
    w.ecs.get<WorkshopState>(workshop)->queue.clear();
    const Entity planks = s.spawn("Plank", kArea, 1, 1);
    w.ecs.get<ItemStack>(planks)->count = 4;
    s.spawn("Plank", kArea, 5, 5);  // outside the stockpile
  });
  s.run(20);
  EXPECT_EQ(orders_of(s, "ann"), std::vector<WorkOrder>{done_with("ensure_craft:planks", "queued")});

  s.command([&](GameWorld& w) {
    w.ecs.get<WorkshopState>(workshop)->queue.clear();
    s.spawn("Plank", kArea, 2, 2);
  });
  s.run(20);
  EXPECT_EQ(orders_of(s, "ann"), std::vector<WorkOrder>{done_with("ensure_craft:planks", "satisfied")});
  EXPECT_TRUE(queue().empty());
}

}  // namespace planner_test
}  // namespace ormela::faction
