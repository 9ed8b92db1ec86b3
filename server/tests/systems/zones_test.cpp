// The zone systems through the whole tick pipeline: what owned harvest, haul and forestry zones
// designate on their period, what they pass over, and the saplings forestry zones sow.

#include "systems/zones.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../support/scenario.hpp"
#include "orders/actions.hpp"
#include "world/designation.hpp"

namespace ormela::systems {
namespace zones_test {

using namespace ormela::testing::scenario_names;

constexpr std::string_view kArea = "map_a";

// Berry: a growing plant whose harvest state tests set. Tree: choppable, not growing. Pine: grows
// into a choppable tree, back to stage 1 after a harvest. PlantedTree: the sapling forestry zones
// sow. Log (base content): a haulable item.
Registry zone_registry() {
  Registry registry = scenario_registry();
  EntityDef berry = scenario_def("Berry");
  berry.growable = GrowableDef{10.0, {{0, 0}, {1, 0}}, std::nullopt};
  add_def(registry, berry);
  EntityDef tree = scenario_def("Tree");
  tree.choppable = ChoppableDef{30};
  add_def(registry, tree);
  EntityDef pine = scenario_def("Pine");
  pine.growable = GrowableDef{10.0, {{0, 0}, {1, 0}, {2, 0}}, 1};
  pine.choppable = ChoppableDef{30};
  add_def(registry, pine);
  EntityDef sapling = scenario_def("PlantedTree");
  sapling.plantable = PlantableDef{{}, 15.0, false};
  sapling.growable = GrowableDef{10.0, {{0, 0}}, std::nullopt};
  sapling.choppable = ChoppableDef{30};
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

// The plain form of the first-zone rule: each area's entities in store order, each tested against
// every zone of the list in turn; areas in the order the list first names them.
std::vector<ZoneHit> per_zone_reference(const GameWorld& w, const std::vector<OwnedZone>& zones) {
  std::vector<std::string> areas;
  for (const OwnedZone& zone : zones) {
    if (std::find(areas.begin(), areas.end(), zone.area) == areas.end()) areas.push_back(zone.area);
  }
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

TEST(ZoneSystemsTest, FirstZoneHitsMatchAPlainPerZoneReferenceOnRandomWorlds) {
  std::mt19937 random(53);
  const auto between = [&random](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  // Few zones take the cell-index path, more the map of first zones; both must agree with the
  // reference, including zones off the map, partly off it, far larger than it or without cells.
  for (const std::size_t zone_count : {1u, 2u, 4u, 5u, 9u, 40u, 300u}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::to_string(zone_count) + " zones, round " + std::to_string(round));
      ZoneScenario z;
      GameWorld& w = z.s.world();
      z.s.area("map_b", 12, 9);
      for (int i = 0; i < 120; ++i) {
        const bool in_a = between(0, 2) > 0;
        z.s.spawn("Log", in_a ? kArea : "map_b", static_cast<std::int32_t>(between(0, in_a ? 29 : 11)),
                  static_cast<std::int32_t>(between(0, in_a ? 19 : 8)));
      }
      std::vector<OwnedZone> zones;
      for (std::size_t i = 0; i < zone_count; ++i) {
        const bool huge = between(0, 9) == 0;
        const auto width = static_cast<std::uint32_t>(huge ? 65535 : between(0, 12));
        const auto height = static_cast<std::uint32_t>(huge ? 65535 : between(0, 12));
        zones.push_back(OwnedZone{between(0, 3) > 0 ? std::string(kArea) : std::string("map_b"),
                                  world::Rect{static_cast<std::int32_t>(between(huge ? -40000 : -5, 32)),
                                                static_cast<std::int32_t>(between(huge ? -40000 : -5, 22)), width,
                                                height},
                                  "owner" + std::to_string(i % 3)});
      }
      const std::vector<ZoneHit> expected = per_zone_reference(w, zones);
      EXPECT_EQ(first_zone_hits(w, zones), expected);
    }
  }
}

TEST(ZoneSystemsTest, FirstZoneHitsReadOnHelperThreadsMatchTheReferenceOverManyAreas) {
  std::mt19937 random(530);
  const auto between = [&random](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  // Enough areas to be split among the threads, the zones of an area scattered through the list
  // (an area's group follows its first zone), some areas with many zones, some with none.
  constexpr std::size_t kAreas = kMinAreasToSplit + 13;
  ZoneScenario z;
  GameWorld& w = z.s.world();
  std::vector<std::string> areas;
  for (std::size_t a = 0; a < kAreas; ++a) {
    areas.push_back("map_many_" + std::to_string(a));
    z.s.area(areas.back(), 10, 8);
    for (int i = 0; i < 12; ++i) {
      z.s.spawn("Log", areas.back(), static_cast<std::int32_t>(between(0, 9)), static_cast<std::int32_t>(between(0, 7)));
    }
  }
  std::vector<OwnedZone> zones;
  for (std::size_t i = 0; i < 3 * kAreas; ++i) {
    const std::size_t a = i % 7 == 0 ? 5 : static_cast<std::size_t>(between(0, kAreas - 2));
    zones.push_back(OwnedZone{areas[a],
                              world::Rect{static_cast<std::int32_t>(between(-2, 9)),
                                            static_cast<std::int32_t>(between(-2, 7)),
                                            static_cast<std::uint32_t>(between(0, 6)),
                                            static_cast<std::uint32_t>(between(0, 6))},
                              "owner" + std::to_string(i % 4)});
  }
  std::set<std::string> zoned;
  for (const OwnedZone& zone : zones) zoned.insert(zone.area);
  ASSERT_GE(zoned.size(), kMinAreasToSplit);
  const std::vector<ZoneHit> expected = per_zone_reference(w, zones);
  ASSERT_FALSE(expected.empty());
  utils::ShareWorkers workers(3);
  for (int run = 0; run < 3; ++run) EXPECT_EQ(first_zone_hits(w, zones, &workers), expected);
  EXPECT_EQ(first_zone_hits(w, zones), expected);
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
  constexpr ZoneType kTypes[] = {ZoneType::Harvest, ZoneType::Haul, ZoneType::Forestry, ZoneType::Stockpile};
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
                         kTypes[between(0, 3)], between(0, 1) == 1);
    }
    for (int i = 0; i < 14; ++i) {
      const auto x = static_cast<std::int32_t>(between(0, 11));
      const auto y = static_cast<std::int32_t>(between(0, 9));
      const auto kind = between(0, 5);
      const Entity e = z.s.spawn(kind == 0 ? "Berry" : kind == 1 ? "Tree" : kind == 2 ? "Pine" : "Log", area, x, y);
      if (kind == 0) w.ecs.insert(e, Harvestable{between(0, 1) == 1, 5});
      if (between(0, 9) == 0) w.ecs.insert(e, Reserved{"someone"});
      if (between(0, 9) == 0) w.ecs.insert(e, Designated{DesignationKind::Mine, "dee"});
    }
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

// The zones with an Owner whose type passes `keep`, in store order: the plain form of the zone
// tick's walk over the zones.
std::vector<OwnedZone> collect_owned_zones(const GameWorld& w, const std::function<bool(ZoneType)>& keep) {
  std::vector<OwnedZone> zones;
  w.ecs.each<Position, Zone>([&](Entity e, const Position& pos, const Zone& zone) {
    if (!keep(zone.zone_type)) return;
    const Owner* owner = w.ecs.get<Owner>(e);
    if (owner == nullptr) return;
    zones.push_back(OwnedZone{pos.area, world::Rect{pos.x, pos.y, zone.width, zone.height}, owner->id});
  });
  return zones;
}

// The plain form of the three zone systems of one zone tick, each pass reading the world as the
// one before it left it: harvest, haul, then the forestry zones' chop and haul.
void plain_zone_tick(GameWorld& w) {
  const auto zones_of = [&w](std::initializer_list<ZoneType> types) {
    return collect_owned_zones(w, [types](ZoneType t) { return std::find(types.begin(), types.end(), t) != types.end(); });
  };
  const auto in_stockpile = [&w](const Position& at) {
    bool inside = false;
    w.ecs.each<Position, Zone>([&](Entity, const Position& pos, const Zone& zone) {
      inside = inside || (zone.zone_type == ZoneType::Stockpile && pos.area == at.area && at.x >= pos.x &&
                          at.y >= pos.y && at.x < std::int64_t{pos.x} + zone.width && at.y < std::int64_t{pos.y} + zone.height);
    });
    return inside;
  };
  const auto wants_haul = [&](Entity e) {
    return w.ecs.has<EntityType>(e) && w.ecs.has<Haulable>(e) && !w.ecs.has<Designated>(e) && !w.ecs.has<Reserved>(e) &&
           !in_stockpile(*w.ecs.get<Position>(e));
  };
  const auto pass = [&](const std::vector<OwnedZone>& zones, DesignationKind kind, auto wants) {
    for (const ZoneHit& hit : per_zone_reference(w, zones)) {
      if (wants(hit.entity)) world::designate_entity(w, hit.entity, kind, zones[hit.zone].owner_id);
    }
  };
  pass(zones_of({ZoneType::Harvest}), DesignationKind::Harvest, [&](Entity e) {
    const Harvestable* h = w.ecs.get<Harvestable>(e);
    return h != nullptr && h->harvestable && w.ecs.has<Growable>(e) && !w.ecs.has<Designated>(e);
  });
  pass(zones_of({ZoneType::Harvest, ZoneType::Haul}), DesignationKind::Haul, wants_haul);
  const std::vector<OwnedZone> forestry = zones_of({ZoneType::Forestry});
  pass(forestry, DesignationKind::Chop, [&](Entity e) { return is_chop_eligible(w, e) && !w.ecs.has<Designated>(e); });
  pass(forestry, DesignationKind::Haul, wants_haul);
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
  constexpr ZoneType kTypes[] = {ZoneType::Harvest, ZoneType::Haul, ZoneType::Forestry, ZoneType::Stockpile};
  for (int i = 0; i < 6; ++i) {
    orders::create_zone(w, "bob", island(), static_cast<std::int32_t>(between(-1, 9)),
                        static_cast<std::int32_t>(between(-1, 7)), static_cast<std::uint32_t>(between(1, 8)),
                        static_cast<std::uint32_t>(between(1, 8)), kTypes[between(0, 3)], false);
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

}  // namespace zones_test
}  // namespace ormela::systems
