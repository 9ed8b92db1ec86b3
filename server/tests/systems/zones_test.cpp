// The zone systems through the whole tick pipeline: what owned harvest, haul and forestry zones
// designate on their period, what they pass over, and the saplings forestry zones sow.

#include "systems/zones.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../support/scenario.hpp"
#include "orders/actions.hpp"
#include "world/designation.hpp"
#include "world/spawn.hpp"

namespace ormela::systems {
namespace zones_test {

using namespace ormela::testing::scenario_names;

constexpr std::string_view kArea = "map_a";

// Berry: a growing plant whose harvest state tests set. Tree: choppable, not growing. Pine: grows
// into a choppable tree, back to stage 1 after a harvest. PlantedTree: the sapling forestry zones
// sow. Log (base content): a haulable item.
registry::Registry zone_registry() {
  registry::Registry registry = scenario_registry();
  registry::EntityDef berry = scenario_def("Berry");
  berry.growable = registry::GrowableDef{10.0, {{0, 0}, {1, 0}}, std::nullopt};
  add_def(registry, berry);
  registry::EntityDef tree = scenario_def("Tree");
  tree.choppable = registry::ChoppableDef{30};
  add_def(registry, tree);
  registry::EntityDef pine = scenario_def("Pine");
  pine.growable = registry::GrowableDef{10.0, {{0, 0}, {1, 0}, {2, 0}}, 1};
  pine.choppable = registry::ChoppableDef{30};
  add_def(registry, pine);
  registry::EntityDef sapling = scenario_def("PlantedTree");
  sapling.plantable = registry::PlantableDef{{}, 15.0, false};
  sapling.growable = registry::GrowableDef{10.0, {{0, 0}}, std::nullopt};
  sapling.choppable = registry::ChoppableDef{30};
  add_def(registry, sapling);
  return registry;
}

struct ZoneScenario {
  ZoneScenario() : s(zone_registry()) {
    s.area(kArea, 30, 20);
    s.subscribe(kArea);
  }
  void zone(std::string_view owner, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, ZoneType type,
            bool replant = false) {
    orders::create_zone(s.world(), owner, kArea, x, y, w, h, type, replant);
  }
  std::optional<Designated> designation(Entity e) {
    const Designated* d = s.world().ecs.get<Designated>(e);
    return d != nullptr ? std::optional<Designated>(*d) : std::nullopt;
  }
  Scenario s;
};

Designated by(DesignationKind kind, std::string owner) { return Designated{kind, std::move(owner)}; }

TEST(ZoneSystemsTest, RunOnMultiplesOfTenAndDesignateOnlyUndesignatedTargetsInOwnedZones) {
  ZoneScenario z;
  Scenario& s = z.s;
  GameWorld& w = s.world();
  z.zone("ann", 0, 0, 5, 5, ZoneType::Harvest);
  z.zone("bob", 3, 3, 5, 5, ZoneType::Harvest);  // overlaps ann's: ann's zone comes first
  z.zone("ann", 10, 0, 5, 5, ZoneType::Haul);
  z.zone("ann", 20, 0, 0, 5, ZoneType::Harvest);  // covers nothing
  z.zone("nobody", 20, 10, 5, 5, ZoneType::Harvest);
  w.ecs.remove<Owner>(w.ecs.collect<Zone>().back());  // a zone without owner

  auto ripe = [&](std::int32_t x, std::int32_t y, bool harvestable = true) {
    const Entity e = s.spawn("Berry", kArea, x, y);
    w.ecs.insert(e, Harvestable{harvestable, 5});
    return e;
  };
  const Entity plant = ripe(1, 1);
  const Entity unripe = ripe(2, 1, false);
  const Entity no_growth = s.spawn("Log", kArea, 3, 1);
  w.ecs.insert(no_growth, Harvestable{true, 5});
  const Entity claimed_plant = ripe(1, 2);
  w.ecs.insert(claimed_plant, Reserved{"someone"});
  const Entity already = ripe(2, 2);
  w.ecs.insert(already, Designated{DesignationKind::Chop, "cid"});
  const Entity in_overlap = ripe(4, 4);
  const Entity bobs_only = ripe(7, 7);
  const Entity outside = ripe(9, 9);
  const Entity in_empty_zone = ripe(20, 1);
  const Entity in_unowned_zone = ripe(21, 11);
  const Entity item_in_harvest = s.spawn("Log", kArea, 0, 4);
  const Entity item_in_haul = s.spawn("Log", kArea, 11, 1);

  s.start_at(1);
  s.run(9);  // ticks 1 to 9
  for (const Entity e : {plant, item_in_haul}) EXPECT_EQ(z.designation(e), std::nullopt);
  s.run(1);  // tick 10

  struct Case {
    std::string name;
    Entity entity;
    std::optional<Designated> expected;
  };
  const std::vector<Case> cases = {
      {"a ripe plant", plant, by(DesignationKind::Harvest, "ann")},
      {"an unripe plant", unripe, std::nullopt},
      {"a harvestable thing that does not grow", no_growth, by(DesignationKind::Haul, "ann")},
      {"a claimed plant", claimed_plant, by(DesignationKind::Harvest, "ann")},
      {"a plant designated before", already, by(DesignationKind::Chop, "cid")},
      {"two owners' zones: the first decides", in_overlap, by(DesignationKind::Harvest, "ann")},
      {"bob's zone", bobs_only, by(DesignationKind::Harvest, "bob")},
      {"outside every zone", outside, std::nullopt},
      {"a zone of width 0", in_empty_zone, std::nullopt},
      {"a zone without owner", in_unowned_zone, std::nullopt},
      {"an item in a harvest zone", item_in_harvest, by(DesignationKind::Haul, "ann")},
      {"an item in a haul zone", item_in_haul, by(DesignationKind::Haul, "ann")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(z.designation(c.entity), c.expected);
    // Every new designation goes out with this tick's update.
    const bool changed = c.expected && c.entity != already;
    EXPECT_EQ(ormela::testing::delta_kinds(s.update(10, kArea), s.id(c.entity)),
              changed ? std::vector<std::string>{"Full"} : std::vector<std::string>{});
  }
  // The systems log nothing of their own (the pipeline's statistics lines aside).
  for (const std::string& line : s.last().log) EXPECT_TRUE(line.starts_with("[tick ")) << line;
}

TEST(ZoneSystemsTest, HaulZonesPassOverItemsInAnyStockpileAndClaimedItems) {
  ZoneScenario z;
  Scenario& s = z.s;
  GameWorld& w = s.world();
  z.zone("ann", 0, 0, 10, 10, ZoneType::Haul);
  z.zone("ann", 0, 0, 2, 2, ZoneType::Stockpile);
  z.zone("bob", 4, 4, 2, 2, ZoneType::Stockpile);
  z.zone("nobody", 8, 8, 2, 2, ZoneType::Stockpile);
  w.ecs.remove<Owner>(w.ecs.collect<Zone>().back());  // a stockpile without owner

  const Entity loose = s.spawn("Log", kArea, 3, 3);
  const Entity in_own_stockpile = s.spawn("Log", kArea, 1, 1);
  const Entity in_bobs_stockpile = s.spawn("Log", kArea, 5, 5);
  const Entity in_unowned_stockpile = s.spawn("Log", kArea, 9, 9);
  const Entity claimed = s.spawn("Log", kArea, 6, 2);
  w.ecs.insert(claimed, Reserved{"someone"});
  const Entity not_haulable = s.spawn("Rock", kArea, 7, 2);
  // A stockpile of another area on the loose item's cell keeps nothing out of this one.
  s.area("map_b", 30, 20);
  orders::create_zone(w, "ann", "map_b", 3, 3, 1, 1, ZoneType::Stockpile, false);
  s.run(1);  // tick 0

  EXPECT_EQ(z.designation(loose), by(DesignationKind::Haul, "ann"));
  for (const Entity e : {in_own_stockpile, in_bobs_stockpile, in_unowned_stockpile, claimed, not_haulable}) {
    EXPECT_EQ(z.designation(e), std::nullopt);
  }
  // Once the claim is gone, the next run designates the item: tick 10, not before.
  w.ecs.remove<Reserved>(claimed);
  s.run(9);
  EXPECT_EQ(z.designation(claimed), std::nullopt);
  s.run(1);
  EXPECT_EQ(z.designation(claimed), by(DesignationKind::Haul, "ann"));
}

TEST(ZoneSystemsTest, ForestryZonesDesignateTreesThatMayBeChoppedAndLooseItems) {
  ZoneScenario z;
  Scenario& s = z.s;
  GameWorld& w = s.world();
  z.zone("ann", 0, 0, 10, 10, ZoneType::Forestry);  // no replanting
  z.zone("ann", 8, 8, 2, 2, ZoneType::Stockpile);
  z.zone("bob", 6, 7, 1, 1, ZoneType::Stockpile);

  const Entity tree = s.spawn("Tree", kArea, 1, 1);
  const Entity claimed_tree = s.spawn("Tree", kArea, 2, 1);
  w.ecs.insert(claimed_tree, Reserved{"someone"});
  auto pine = [&](std::int32_t x, double current, std::uint32_t stage) {
    const Entity e = s.spawn("Pine", kArea, x, 3);
    w.ecs.insert(e, Choppable{30});
    *w.ecs.get<Growable>(e) = Growable{current, 10.0, stage, 3};
    return e;
  };
  const Entity grown = pine(1, 10.0, 2);
  const Entity growing = pine(2, 2.0, 0);  // below its first stage: growth keeps it at 0
  const Entity cut_back = pine(3, 4.0, 1);  // at its post-harvest stage
  const Entity outside = s.spawn("Tree", kArea, 12, 1);
  const Entity log = s.spawn("Log", kArea, 5, 5);
  const Entity stored = s.spawn("Log", kArea, 9, 9);
  const Entity in_bobs_stockpile = s.spawn("Log", kArea, 6, 7);
  const Entity claimed_log = s.spawn("Log", kArea, 6, 5);
  w.ecs.insert(claimed_log, Reserved{"someone"});
  s.run(1);

  struct Case {
    std::string name;
    Entity entity;
    std::optional<Designated> expected;
  };
  const std::vector<Case> cases = {
      {"a tree", tree, by(DesignationKind::Chop, "ann")},
      {"a claimed tree", claimed_tree, by(DesignationKind::Chop, "ann")},
      {"a grown pine", grown, by(DesignationKind::Chop, "ann")},
      {"a growing pine", growing, std::nullopt},
      {"a pine cut back", cut_back, by(DesignationKind::Chop, "ann")},
      {"a tree outside the zone", outside, std::nullopt},
      {"a loose log", log, by(DesignationKind::Haul, "ann")},
      {"a log in a stockpile", stored, std::nullopt},
      {"a log in another owner's stockpile", in_bobs_stockpile, std::nullopt},
      {"a claimed log", claimed_log, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(z.designation(c.entity), c.expected);
  }
  // Without replanting nothing is sown.
  EXPECT_TRUE(w.ecs.collect<BeingPlanted>().empty());

  // Fully grown, the pine becomes choppable at the next growth run (tick 100), and the forestry
  // run of that tick designates it; the zone runs before it leave it alone.
  w.ecs.get<Growable>(growing)->current = 10.0;
  s.run(99);
  EXPECT_EQ(z.designation(growing), std::nullopt);
  s.run(1);
  EXPECT_EQ(s.last().tick, 100u);
  EXPECT_EQ(z.designation(growing), by(DesignationKind::Chop, "ann"));
}

TEST(ZoneSystemsTest, ReplantingForestryZonesSowUpToEightOfTheirOwnersPlants) {
  ZoneScenario z;
  Scenario& s = z.s;
  GameWorld& w = s.world();
  z.zone("ann", 2, 2, 5, 5, ZoneType::Forestry, true);
  z.zone("ann", 2, 2, 1, 1, ZoneType::Harvest);    // ann's own zone keeps its cell
  z.zone("bob", 3, 2, 1, 1, ZoneType::Stockpile);  // bob's does not
  s.spawn("PlantedTree", kArea, 5, 3, "bob");        // bob's sapling does not count
  s.run(1);

  std::set<std::pair<std::int32_t, std::int32_t>> sown;
  w.ecs.each<BeingPlanted, Position>([&](Entity e, const BeingPlanted&, const Position& p) {
    EXPECT_EQ(w.ecs.get<Owner>(e)->id, "ann");
    sown.insert({p.x, p.y});
  });
  // Offsets 0, 1, 3, 4 of rows 0 and 1, then row 3, skipping (2, 2), until 8 stand.
  EXPECT_EQ(sown, (std::set<std::pair<std::int32_t, std::int32_t>>{
                      {3, 2}, {5, 2}, {6, 2}, {2, 3}, {3, 3}, {5, 3}, {6, 3}, {2, 5}}));
  EXPECT_EQ(s.lines_with("[game] Planting 'PlantedTree'").size(), 8u);

  // Full: nothing more until one goes.
  s.run(10);
  EXPECT_EQ(w.ecs.collect<BeingPlanted>().size(), 8u);
  s.command([&](GameWorld& world) {
    (void)orders::cancel_planting(world, "ann", s.id(w.ecs.collect<BeingPlanted>().front()));
  });
  s.run(10);  // ticks 11 to 20: the site goes at 11, the run at 20 sows its cell again
  EXPECT_EQ(w.ecs.collect<BeingPlanted>().size(), 8u);
  EXPECT_EQ(s.lines_with("[game] Planting 'PlantedTree'").size(), 9u);
}

// The plain form of the first-zone rule: the entities of each area in store order, each tested
// against every zone of the list in turn; the areas in the order given.
std::vector<ZoneHit> per_zone_reference(const GameWorld& w, const std::vector<OwnedZone>& zones,
                                        const std::vector<std::string>& areas) {
  std::vector<ZoneHit> hits;
  for (const std::string& area : areas) {
    for (const Entity e : w.entities_in_area(area)) {
      const Position& at = *w.ecs.get<Position>(e);
      for (std::size_t i = 0; i < zones.size(); ++i) {
        const auto& [x, y, width, height] = zones[i].rect;
        const bool inside = zones[i].area == area && at.x >= x && at.y >= y && at.x < std::int64_t{x} + width &&
                            at.y < std::int64_t{y} + height;
        if (!inside) continue;
        hits.push_back(ZoneHit{e, i});
        break;
      }
    }
  }
  return hits;
}

// The areas the lists name, in the order they first name them, the first list first.
std::vector<std::string> areas_named(std::initializer_list<const std::vector<OwnedZone>*> lists) {
  std::vector<std::string> areas;
  for (const std::vector<OwnedZone>* zones : lists) {
    for (const OwnedZone& zone : *zones) {
      if (std::find(areas.begin(), areas.end(), zone.area) == areas.end()) areas.push_back(zone.area);
    }
  }
  return areas;
}

// The zones with an Owner of one of the types, in store order: the plain form of the zone tick's
// walk over the zones.
std::vector<OwnedZone> owned_zones_of(const GameWorld& w, std::initializer_list<ZoneType> types) {
  std::vector<OwnedZone> zones;
  w.ecs.each<Position, Zone>([&](Entity e, const Position& pos, const Zone& zone) {
    if (std::find(types.begin(), types.end(), zone.zone_type) == types.end()) return;
    const Owner* owner = w.ecs.get<Owner>(e);
    if (owner == nullptr) return;
    zones.push_back(OwnedZone{pos.area, world::Rect{pos.x, pos.y, zone.width, zone.height}, owner->id});
  });
  return zones;
}

bool same_zones(const std::vector<OwnedZone>& read, const std::vector<OwnedZone>& plain) {
  return std::equal(read.begin(), read.end(), plain.begin(), plain.end(), [](const OwnedZone& l, const OwnedZone& r) {
    return l.area == r.area && l.rect == r.rect && l.owner_id == r.owner_id;
  });
}

// What each pass may pick, asked of the world as it stands, the stockpiles found by a walk over
// every zone.
bool plain_in_stockpile(const GameWorld& w, const Position& at) {
  bool inside = false;
  w.ecs.each<Position, Zone>([&](Entity, const Position& pos, const Zone& zone) {
    inside = inside || (zone.zone_type == ZoneType::Stockpile && pos.area == at.area && at.x >= pos.x &&
                        at.y >= pos.y && at.x < std::int64_t{pos.x} + zone.width && at.y < std::int64_t{pos.y} + zone.height);
  });
  return inside;
}
bool plain_wants_harvest(const GameWorld& w, Entity e) {
  const Harvestable* h = w.ecs.get<Harvestable>(e);
  return h != nullptr && h->harvestable && w.ecs.has<Growable>(e) && !w.ecs.has<Designated>(e);
}
bool plain_wants_haul(const GameWorld& w, Entity e) {
  return w.ecs.has<EntityType>(e) && w.ecs.has<Haulable>(e) && !w.ecs.has<Designated>(e) && !w.ecs.has<Reserved>(e) &&
         !plain_in_stockpile(w, *w.ecs.get<Position>(e));
}
bool plain_wants_chop(const GameWorld& w, Entity e) { return is_chop_eligible(w, e) && !w.ecs.has<Designated>(e); }

using PlainWants = bool (*)(const GameWorld&, Entity);

// Reads the zone tick into `tick` (with `workers`) and checks it against the plain reference: the
// three zone lists, and for each pass the entities it picks with the first zone of its list that
// covers each, in order (area by area as the lists first name them, store order within an area).
// Answers how many picks there were.
std::size_t expect_plain_picks(const GameWorld& w, utils::ShareWorkers* workers, ZoneTick& tick) {
  read_zone_tick(w, workers, tick);
  const std::vector<OwnedZone> harvest = owned_zones_of(w, {ZoneType::Harvest});
  const std::vector<OwnedZone> haul = owned_zones_of(w, {ZoneType::Harvest, ZoneType::Haul});
  const std::vector<OwnedZone> forestry = owned_zones_of(w, {ZoneType::Forestry});
  EXPECT_TRUE(same_zones(tick.harvest_zones, harvest));
  EXPECT_TRUE(same_zones(tick.haul_zones, haul));
  EXPECT_TRUE(same_zones(tick.forestry_zones, forestry));
  const std::vector<std::string> areas = areas_named({&harvest, &haul, &forestry});
  const auto plain_picks = [&](const std::vector<OwnedZone>& zones, PlainWants wants) {
    std::vector<ZoneHit> picks;
    for (const ZoneHit& hit : per_zone_reference(w, zones, areas)) {
      if (wants(w, hit.entity)) picks.push_back(hit);
    }
    return picks;
  };
  EXPECT_EQ(tick.harvest, plain_picks(harvest, plain_wants_harvest));
  EXPECT_EQ(tick.haul, plain_picks(haul, plain_wants_haul));
  EXPECT_EQ(tick.chop, plain_picks(forestry, plain_wants_chop));
  EXPECT_EQ(tick.forestry_haul, plain_picks(forestry, plain_wants_haul));
  return tick.harvest.size() + tick.haul.size() + tick.chop.size() + tick.forestry_haul.size();
}

// Spawns a thing at a random cell of the area's map (x in [0, max_x], y in [0, max_y]): a ripe or
// unripe berry, a tree, a pine or a log, now and then claimed or designated.
template <class Between>
void spawn_thing(ZoneScenario& z, const Between& between, std::string_view area, std::int64_t max_x,
                 std::int64_t max_y) {
  GameWorld& w = z.s.world();
  const auto x = static_cast<std::int32_t>(between(0, max_x));
  const auto y = static_cast<std::int32_t>(between(0, max_y));
  const auto kind = between(0, 5);
  const Entity e = z.s.spawn(kind == 0 ? "Berry" : kind == 1 ? "Tree" : kind == 2 ? "Pine" : "Log", area, x, y);
  if (kind == 0) w.ecs.insert(e, Harvestable{between(0, 1) == 1, 5});
  if (between(0, 9) == 0) w.ecs.insert(e, Reserved{"someone"});
  if (between(0, 9) == 0) w.ecs.insert(e, Designated{DesignationKind::Mine, "dee"});
}

constexpr ZoneType kZoneTypes[] = {ZoneType::Harvest, ZoneType::Haul, ZoneType::Forestry, ZoneType::Stockpile};

TEST(ZoneSystemsTest, ZoneTickPicksMatchAPlainPerZoneReferenceOnRandomWorlds) {
  std::mt19937 random(53);
  const auto between = [&random](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  // Few and many zones of a list in an area (and few and many stockpiles) must agree with the
  // reference, including zones off the map, partly off it, far larger than it or without cells.
  std::size_t picks = 0;
  for (const std::size_t zone_count : {1u, 2u, 4u, 5u, 9u, 40u, 300u}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::to_string(zone_count) + " zones, round " + std::to_string(round));
      ZoneScenario z;
      GameWorld& w = z.s.world();
      z.s.area("map_b", 12, 9);
      for (int i = 0; i < 120; ++i) {
        const bool in_a = between(0, 2) > 0;
        spawn_thing(z, between, in_a ? kArea : "map_b", in_a ? 29 : 11, in_a ? 19 : 8);
      }
      for (std::size_t i = 0; i < zone_count; ++i) {
        const bool huge = between(0, 9) == 0;
        const auto width = static_cast<std::uint32_t>(huge ? 65535 : between(0, 12));
        const auto height = static_cast<std::uint32_t>(huge ? 65535 : between(0, 12));
        const std::string owner = "owner" + std::to_string(i % 3);
        world::spawn_zone(w, between(0, 3) > 0 ? kArea : "map_b",
                          static_cast<std::int32_t>(between(huge ? -40000 : -5, 32)),
                          static_cast<std::int32_t>(between(huge ? -40000 : -5, 22)), width, height,
                          kZoneTypes[between(0, 3)], false, world::find_or_create_faction(w, owner, owner));
      }
      ZoneTick tick;
      picks += expect_plain_picks(w, nullptr, tick);
    }
  }
  EXPECT_GT(picks, 200u);
}

TEST(ZoneSystemsTest, ZoneTickPicksReadOnHelperThreadsMatchTheReferenceOverManyAreas) {
  std::mt19937 random(530);
  const auto between = [&random](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  // Enough areas to be split among the threads, the zones of an area scattered through the store
  // (an area's group follows its first zone), some areas with many zones, some with none.
  constexpr std::size_t kAreas = kMinAreasToSplit + 13;
  ZoneScenario z;
  GameWorld& w = z.s.world();
  std::vector<std::string> areas;
  for (std::size_t a = 0; a < kAreas; ++a) {
    areas.push_back("map_many_" + std::to_string(a));
    z.s.area(areas.back(), 10, 8);
    for (int i = 0; i < 12; ++i) spawn_thing(z, between, areas.back(), 9, 7);
  }
  for (std::size_t i = 0; i < 4 * kAreas; ++i) {
    const std::size_t a = i % 7 == 0 ? 5 : static_cast<std::size_t>(between(0, kAreas - 2));
    const std::string owner = "owner" + std::to_string(i % 4);
    world::spawn_zone(w, areas[a], static_cast<std::int32_t>(between(-2, 9)), static_cast<std::int32_t>(between(-2, 7)),
                      static_cast<std::uint32_t>(between(0, 6)), static_cast<std::uint32_t>(between(0, 6)),
                      kZoneTypes[between(0, 3)], false, world::find_or_create_faction(w, owner, owner));
  }
  utils::ShareWorkers workers(3);
  ZoneTick tick;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("helper threads, run " + std::to_string(run));
    EXPECT_GT(expect_plain_picks(w, &workers, tick), 50u);
    ASSERT_GE(tick.room.group_count, kMinAreasToSplit);
    EXPECT_GT(tick.room.piece_count, 1u);
  }
  SCOPED_TRACE("this thread alone");
  expect_plain_picks(w, nullptr, tick);
  EXPECT_EQ(tick.room.piece_count, 1u);
}

// Many islands, each with a few zones of every kind (some overlapping, some sowing) and a mix of
// ripe and unripe plants, trees, loose, claimed, stocked and already designated items, laid out
// the same for the same seed.
void lay_out_islands(ZoneScenario& z, std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto between = [&random](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  GameWorld& w = z.s.world();
  const std::vector<std::string> owners = {"ann", "bob", "cid"};
  for (std::size_t a = 0; a < kMinAreasToSplit + 9; ++a) {
    const std::string area = "isle_" + std::to_string(a);
    z.s.area(area, 12, 10);
    // A sowing forestry zone on every island, then a few zones of any kind.
    orders::create_zone(w, owners[a % owners.size()], area, static_cast<std::int32_t>(between(0, 6)),
                       static_cast<std::int32_t>(between(0, 4)), 6, 6, ZoneType::Forestry, true);
    const auto zones = between(0, 4);
    for (std::int64_t i = 0; i < zones; ++i) {
      orders::create_zone(w, owners[static_cast<std::size_t>(between(0, 2))], area,
                         static_cast<std::int32_t>(between(-1, 9)), static_cast<std::int32_t>(between(-1, 7)),
                         static_cast<std::uint32_t>(between(1, 8)), static_cast<std::uint32_t>(between(1, 8)),
                         kZoneTypes[between(0, 3)], between(0, 1) == 1);
    }
    for (int i = 0; i < 14; ++i) spawn_thing(z, between, area, 11, 9);
  }
}

// Every designated entity with its designation ("slot kind owner"), in store order.
std::vector<std::string> designations(ZoneScenario& z) {
  std::vector<std::string> out;
  z.s.world().ecs.each<Designated>([&](Entity e, const Designated& d) {
    out.push_back(std::to_string(e.index) + " " + std::string(as_str(d.kind)) + " " + d.owner_id);
  });
  return out;
}

// The cells sown, area by area.
std::set<std::pair<std::string, std::pair<std::int32_t, std::int32_t>>> sown(ZoneScenario& z) {
  std::set<std::pair<std::string, std::pair<std::int32_t, std::int32_t>>> out;
  z.s.world().ecs.each<BeingPlanted, Position>(
      [&](Entity, const BeingPlanted&, const Position& p) { out.insert({p.area, {p.x, p.y}}); });
  return out;
}

// The plain form of the three zone systems of one zone tick, each pass reading the world as the
// one before it left it: harvest, haul, then the forestry zones' chop and haul.
void plain_zone_tick(GameWorld& w) {
  const auto pass = [&](const std::vector<OwnedZone>& zones, DesignationKind kind, PlainWants wants) {
    for (const ZoneHit& hit : per_zone_reference(w, zones, areas_named({&zones}))) {
      if (wants(w, hit.entity)) world::designate_entity(w, hit.entity, kind, zones[hit.zone].owner_id);
    }
  };
  pass(owned_zones_of(w, {ZoneType::Harvest}), DesignationKind::Harvest, plain_wants_harvest);
  pass(owned_zones_of(w, {ZoneType::Harvest, ZoneType::Haul}), DesignationKind::Haul, plain_wants_haul);
  const std::vector<OwnedZone> forestry = owned_zones_of(w, {ZoneType::Forestry});
  pass(forestry, DesignationKind::Chop, plain_wants_chop);
  pass(forestry, DesignationKind::Haul, plain_wants_haul);
}

TEST(ZoneSystemsTest, AZoneTickReadOnHelperThreadsDesignatesAndSowsWhatAPlainPassDoes) {
  utils::ShareWorkers workers(3);
  ZoneTick reused;
  for (const std::uint32_t seed : {56u, 57u, 58u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ZoneScenario plain;
    lay_out_islands(plain, seed);
    plain_zone_tick(plain.s.world());

    ZoneScenario alone;
    lay_out_islands(alone, seed);
    ZoneScenario shared;
    lay_out_islands(shared, seed);
    for (auto [z, helpers] : {std::pair{&alone, static_cast<utils::ShareWorkers*>(nullptr)}, std::pair{&shared, &workers}}) {
      GameWorld& w = z->s.world();
      // The shared world's read reuses the lists of the last seed's reads.
      ZoneTick fresh;
      ZoneTick& tick = helpers != nullptr ? reused : fresh;
      read_zone_tick(w, helpers, tick);
      ASSERT_GE(tick.sowing.size(), kMinAreasToSplit);
      harvest_zone_system(w, tick);
      haul_zone_system(w, tick);
      forestry_zone_system(w, tick);
    }
    const std::vector<std::string> expected = designations(plain);
    ASSERT_GT(expected.size(), 100u);
    EXPECT_EQ(designations(alone), expected);
    EXPECT_EQ(designations(shared), expected);
    EXPECT_FALSE(sown(alone).empty());
    EXPECT_EQ(sown(shared), sown(alone));
  }
}

// Changes a world laid out by lay_out_islands the way play between zone ticks does, the same way
// for the same seed and the same world: designations done or dropped, claims, plants ripening or
// harvested, items picked up, carried to other islands or used up, trees felled, things spawned and
// zones laid down.
void change_islands(ZoneScenario& z, std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto between = [&random](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  GameWorld& w = z.s.world();
  const auto island = [&between] { return "isle_" + std::to_string(between(0, kMinAreasToSplit + 8)); };
  std::vector<Entity> things;
  w.ecs.each<Position>([&](Entity e, const Position&) {
    if (!w.ecs.has<Zone>(e)) things.push_back(e);
  });
  for (const Entity e : things) {
    switch (between(0, 19)) {
      case 0: world::clear_designation(w, e); break;
      case 1: w.ecs.insert(e, Reserved{"someone"}); break;
      case 2: w.ecs.remove<Reserved>(e); break;
      case 3: w.ecs.insert(e, Harvestable{between(0, 1) == 1, 5}); break;
      case 4: w.set_position(e, Position{static_cast<std::int32_t>(between(0, 11)), static_cast<std::int32_t>(between(0, 9)),
                                         w.ecs.get<Position>(e)->area});
        break;
      case 5: w.set_position(e, Position{static_cast<std::int32_t>(between(0, 11)), static_cast<std::int32_t>(between(0, 9)), island()}); break;
      case 6: w.clear_position(e); break;
      case 7: w.ecs.remove<Haulable>(e); break;
      case 8: w.ecs.remove<Choppable>(e); break;
      case 9: w.remove_entity_now(e); break;
      default: break;
    }
  }
  constexpr const char* kDefs[] = {"Berry", "Tree", "Pine", "Log"};
  for (int i = 0; i < 40; ++i) {
    z.s.spawn(kDefs[between(0, 3)], island(), static_cast<std::int32_t>(between(0, 11)),
              static_cast<std::int32_t>(between(0, 9)));
  }
  for (int i = 0; i < 6; ++i) {
    orders::create_zone(w, "bob", island(), static_cast<std::int32_t>(between(-1, 9)),
                        static_cast<std::int32_t>(between(-1, 7)), static_cast<std::uint32_t>(between(1, 8)),
                        static_cast<std::uint32_t>(between(1, 8)), kZoneTypes[between(0, 3)], false);
  }
}

// The zone tick reads the lists of pickable entities the world keeps as it changes: through ticks
// of a world that changes between them, it designates what the plain pass designates and sows what
// the plain world sows.
TEST(ZoneSystemsTest, ZoneTicksOfAChangingWorldDesignateWhatAPlainPassDoes) {
  utils::ShareWorkers workers(3);
  ZoneTick reused;
  for (const std::uint32_t seed : {61u, 62u}) {
    ZoneScenario plain;
    lay_out_islands(plain, seed);
    ZoneScenario indexed;
    lay_out_islands(indexed, seed);
    for (std::uint32_t round = 0; round < 4; ++round) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
      GameWorld& p = plain.s.world();
      plain_zone_tick(p);
      // The plain world sows too, so that both worlds go on holding the same entities; its
      // designations are all made by then, so sowing adds none.
      const std::vector<std::string> designated_plainly = designations(plain);
      ZoneTick sowing;
      read_zone_tick(p, nullptr, sowing);
      forestry_zone_system(p, sowing);
      ASSERT_EQ(designations(plain), designated_plainly);

      GameWorld& w = indexed.s.world();
      read_zone_tick(w, round % 2 == 0 ? &workers : nullptr, reused);
      harvest_zone_system(w, reused);
      haul_zone_system(w, reused);
      forestry_zone_system(w, reused);
      ASSERT_GT(designated_plainly.size(), 50u);
      EXPECT_EQ(designations(indexed), designated_plainly);
      EXPECT_EQ(sown(indexed), sown(plain));

      change_islands(plain, seed * 10 + round);
      change_islands(indexed, seed * 10 + round);
    }
  }
}

TEST(ZoneSystemsTest, AThousandOverlappingFullIslandZonesDesignateEachItemOnceForTheFirstZone) {
  ZoneScenario z;
  Scenario& s = z.s;
  constexpr int kZones = 1000;
  const std::vector<std::string> owners = {"ann", "bob", "cid", "dee"};
  for (int i = 0; i < kZones; ++i) z.zone(owners[i % owners.size()], 0, 0, 30, 20, ZoneType::Haul);
  // Many stockpiles of their own, overlapping too: what lies in them stays where it is.
  for (int i = 0; i < 50; ++i) z.zone(owners[i % owners.size()], 0, 0, 5, 5, ZoneType::Stockpile);
  std::vector<Entity> loose;
  std::vector<Entity> stocked;
  for (std::int32_t y = 0; y < 20; y += 2) {
    for (std::int32_t x = 0; x < 30; x += 3) (x < 5 && y < 5 ? stocked : loose).push_back(s.spawn("Log", kArea, x, y));
  }
  s.run(1);  // tick 0
  for (const Entity e : loose) EXPECT_EQ(z.designation(e), by(DesignationKind::Haul, "ann"));
  for (const Entity e : stocked) EXPECT_EQ(z.designation(e), std::nullopt);
}

// An entity off its area's map, or in an area without a map, stands in no zone, however large the
// zones and however many the area has: the passes designate the same with 3 zones as with 300.
TEST(ZoneSystemsTest, EntitiesOffTheMapAreTreatedAlikeWithThreeZonesAndThreeHundred) {
  constexpr std::string_view kNoMap = "interior_without_map";
  constexpr std::uint32_t kHuge = 65535;
  struct Thing {
    const char* def;
    std::string_view area;
    std::int32_t x;
    std::int32_t y;
  };
  const std::vector<Thing> things = {
      {"Log", kArea, 5, 5},  {"Log", kArea, -3, 4},  {"Log", kArea, 40, 5},  {"Log", kNoMap, 1, 1},
      {"Tree", kArea, 6, 6}, {"Tree", kArea, 6, -2}, {"Tree", kArea, 31, 7}, {"Tree", kNoMap, 2, 2},
  };
  std::vector<std::vector<std::optional<Designated>>> designated_by_count;
  for (const std::size_t zone_count : {3u, 300u}) {
    SCOPED_TRACE(std::to_string(zone_count) + " zones");
    ZoneScenario z;
    GameWorld& w = z.s.world();
    const Entity ana = world::find_or_create_faction(w, "ana", "ana");
    const Entity bo = world::find_or_create_faction(w, "bo", "bo");
    world::spawn_zone(w, kArea, -1000, -1000, kHuge, kHuge, ZoneType::Harvest, false, ana);
    world::spawn_zone(w, kArea, -1000, -1000, kHuge, kHuge, ZoneType::Forestry, false, ana);
    world::spawn_zone(w, kNoMap, -1000, -1000, kHuge, kHuge, ZoneType::Forestry, false, ana);
    // The rest, in both areas, lie where nothing stands.
    for (std::size_t i = 3; i < zone_count; ++i) {
      const bool on_map = i % 2 == 0;
      world::spawn_zone(w, on_map ? kArea : kNoMap, on_map ? 29 : 500, on_map ? 19 : 500, 1, 1, kZoneTypes[i % 3],
                        false, bo);
    }
    std::vector<Entity> spawned;
    for (const Thing& thing : things) spawned.push_back(z.s.spawn(thing.def, thing.area, thing.x, thing.y));
    z.s.run(1);  // tick 0
    std::vector<std::optional<Designated>> designated;
    for (const Entity e : spawned) designated.push_back(z.designation(e));
    designated_by_count.push_back(std::move(designated));
  }
  ASSERT_EQ(designated_by_count.size(), 2u);
  EXPECT_EQ(designated_by_count[0], designated_by_count[1]);
  const std::vector<std::optional<Designated>> expected = {
      by(DesignationKind::Haul, "ana"), std::nullopt, std::nullopt, std::nullopt,
      by(DesignationKind::Chop, "ana"), std::nullopt, std::nullopt, std::nullopt,
  };
  EXPECT_EQ(designated_by_count[0], expected);
}

}  // namespace zones_test
}  // namespace ormela::systems
