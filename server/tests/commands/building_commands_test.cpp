// Zones, blueprints, plantings and the catalogues, sent through the real command dispatch.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dispatch_session.hpp"
#include "interior_layout.hpp"
#include "colony/init.hpp"
#include "building/forestry.hpp"
#include "views/serialize.hpp"

namespace ormela::server::commands {
namespace building_commands_test {

using namespace testing;

constexpr std::string_view kSubscribeFirst = "Subscribe to that area before building (use GoToArea / SubscribeToArea)";

// What the building commands placed, by area: zones, construction blueprints, planting sites.
struct Placed {
  // An area gets a key when its first entity is counted, so a world with nothing placed gives
  // three empty maps and equals Placed{}. Something placed in the wrong area shows up as an
  // unexpected key.
  std::map<std::string, int> zones, blueprints, sites;
  friend bool operator==(const Placed&, const Placed&) = default;
};

Placed placed(world::GameWorld& w) {
  Placed out;
  w.ecs.each<Zone, Position>([&](world::Entity, const Zone&, const Position& p) { ++out.zones[p.area]; });
  w.ecs.each<UnderConstruction, Position>(
      [&](world::Entity, const UnderConstruction&, const Position& p) { ++out.blueprints[p.area]; });
  w.ecs.each<BeingPlanted, Position>([&](world::Entity, const BeingPlanted&, const Position& p) { ++out.sites[p.area]; });
  return out;
}

// The zone starts at (1, 2) and is 3 wide and 4 high, so it covers columns 1 to 3 and rows 2 to 5.
// The blueprint at (5, 6) and the planting at (7, 8) start outside it, and a later test puts all
// three on one map.
client::CreateZone zone_in(std::string area) { return {std::move(area), 1, 2, 3, 4, ZoneType::Stockpile, false}; }
// Without a layout the request carries nullopt. That is accepted both for Wall, which has no
// interior, and for Bench, whose 8 by 10 interior then takes its default.
client::CreateConstruction building_in(std::string area, std::string building = "Wall",
                                       std::optional<InteriorLayout> layout = std::nullopt) {
  return {std::move(area), std::move(building), 5, 6, std::move(layout)};
}
client::CreatePlanting planting_in(std::string area, std::string plant = "Sapling") {
  return {std::move(area), std::move(plant), 7, 8};
}

// An empty area name stands for the player's home and needs no subscription; the same area given
// by name does. So ana's zone with "" lands in her area, while the same zone naming that area is
// refused because her connection has not joined it.
TEST(BuildingCommandsTest, AreaResolutionAndOperationRefusals) {
  const std::string ana(kArea);
  struct Case {
    std::string what;
    std::uint64_t conn;
    ClientMessage message;
    std::vector<ServerMessage> reply;
    Placed after;
  };
  const std::vector<Case> cases = {
      {"zone at home", kAna, zone_in(""), no_reply(), {{{ana, 1}}, {}, {}}},
      {"zone at home, named", kAna, zone_in(ana), error(std::string(kSubscribeFirst)), {}},
      {"zone in an unjoined area", kAna, zone_in("map_bob"), error(std::string(kSubscribeFirst)), {}},
      {"zone in an unknown area", kAna, zone_in("nowhere"), error("Unknown area 'nowhere'"), {}},
      {"zone without a home", kNoName, zone_in(""), error("No home area for player"), {}},
      {"blueprint at home", kAna, building_in(""), no_reply(), {{}, {{ana, 1}}, {}}},
      {"blueprint with the default interior", kAna, building_in("", "Bench"), no_reply(), {{}, {{ana, 1}}, {}}},
      {"blueprint of an unknown building", kAna, building_in("", "Nope"), error("Unknown buildable: Nope"), {}},
      {"blueprint of a plant", kAna, building_in("", "Sapling"),
       error("'Sapling' is planted via the plant menu, not construction"), {}},
      {"layout for a building without interior", kAna, building_in("", "Wall", default_interior_layout(8, 10)),
       error("Interior layout is only for buildings with an interior"), {}},
      {"layout of the wrong size", kAna, building_in("", "Bench", default_interior_layout(4, 4)),
       error(*validate_interior_layout(default_interior_layout(4, 4), 8, 10)), {}},
      {"blueprint in an unjoined area", kAna, building_in("map_bob"), error(std::string(kSubscribeFirst)), {}},
      {"blueprint in an unknown area", kAna, building_in("x"), error("Unknown area 'x'"), {}},
      {"blueprint without a home", kNoName, building_in(""), error("No home area for player"), {}},
      {"planting at home", kAna, planting_in(""), no_reply(), {{}, {}, {{ana, 1}}}},
      {"planting of a building", kAna, planting_in("", "Bench"),
       error("'Bench' is built via construction, not planting"), {}},
      {"planting of an unknown plant", kAna, planting_in("", "Rock"), error("Unknown plant: Rock"), {}},
      {"planting in an unjoined area", kAna, planting_in("map_bob"), error(std::string(kSubscribeFirst)), {}},
      {"planting in an unknown area", kAna, planting_in("nowhere"), error("Unknown area 'nowhere'"), {}},
      {"planting without a home", kNoName, planting_in(""), error("No home area for player"), {}},
  };
  for (const Case& c : cases) {
    // A fresh session for each case keeps one case's placed entities and joined areas out of the
    // next.
    Session s;
    EXPECT_EQ(s.request(c.conn, c.message), c.reply) << c.what;
    EXPECT_EQ(placed(s.world), c.after) << c.what;
    // A request refused for want of a home must stop before a faction is made for the sender, or
    // the unnamed connection would leave one with the id "" behind.
    EXPECT_FALSE(s.world.entity_by_id("").has_value()) << c.what << ": no faction for the empty name";
  }
}

TEST(BuildingCommandsTest, AnotherPlayersMapTakesNoWorkEvenOnceJoinedWhileAnUnownedOneDoes) {
  Session s;
  // Joining first takes the subscription check out of the way, so the refusals that follow come
  // from the ownership check.
  ASSERT_EQ(s.request(kAna, client::SubscribeToArea{"map_bob"}), std::vector<ServerMessage>{server_msg::Ok{}});
  // Refused as soon as the area is known, before the building, plant or cell is looked at.
  EXPECT_EQ(s.request(kAna, zone_in("map_bob")), error("Not your area"));
  EXPECT_EQ(s.request(kAna, building_in("map_bob")), error("Not your area"));
  EXPECT_EQ(s.request(kAna, building_in("map_bob", "Nope")), error("Not your area"));
  EXPECT_EQ(s.request(kAna, planting_in("map_bob")), error("Not your area"));
  EXPECT_EQ(placed(s.world), Placed{});

  // A map a computer faction owns is closed the same way.
  s.world.cartographer.create_map("map_goblins", kMapSide, kMapSide);
  s.world.cartographer.set_owner("map_goblins", "goblins");
  ASSERT_EQ(s.request(kAna, client::SubscribeToArea{"map_goblins"}), std::vector<ServerMessage>{server_msg::Ok{}});
  EXPECT_EQ(s.request(kAna, building_in("map_goblins")), error("Not your area"));

  // A map nobody owns takes anyone's work, under the player's own name.
  s.world.cartographer.create_map("wilds", kMapSide, kMapSide);
  ASSERT_EQ(s.request(kAna, client::SubscribeToArea{"wilds"}), std::vector<ServerMessage>{server_msg::Ok{}});
  EXPECT_EQ(s.request(kAna, zone_in("wilds")), no_reply());
  EXPECT_EQ(s.request(kAna, building_in("wilds")), no_reply());
  EXPECT_EQ(s.request(kAna, planting_in("wilds")), no_reply());
  const Placed expected{{{"wilds", 1}}, {{"wilds", 1}}, {{"wilds", 1}}};
  EXPECT_EQ(placed(s.world), expected);
  // Colonists and other owned things can have Owner and Position too, so the filter picks out the
  // newly placed work. Its owner must be the sender although the map has none.
  for (const world::Entity e : s.world.ecs.collect<Owner, Position>()) {
    if (s.world.ecs.has<Zone>(e) || s.world.ecs.has<UnderConstruction>(e) || s.world.ecs.has<BeingPlanted>(e)) {
      EXPECT_EQ(s.world.ecs.get<Owner>(e)->id, "ana");
    }
  }
}

TEST(BuildingCommandsTest, PlantingBeforeConnectMakesTheEmptyNamesFactionEvenWhenRefused) {
  Session s;
  s.world.cartographer.create_map("wilds", kMapSide, kMapSide);
  // The unnamed connection has no home, so it must join the unowned map and then name it to get
  // past the area checks.
  ASSERT_EQ(s.request(kNoName, client::GoToArea{"wilds"}).size(), 1u);
  EXPECT_EQ(s.request(kNoName, planting_in("wilds", "Bench")),
            error("'Bench' is built via construction, not planting"));
  // The planting was refused for its plant name, yet the faction exists: it is made once the area
  // is settled and before the plant name is checked.
  const std::optional<world::Entity> faction = s.world.entity_by_id("");
  ASSERT_TRUE(faction.has_value());
  EXPECT_TRUE(s.world.ecs.has<Faction>(*faction));

  EXPECT_EQ(s.request(kNoName, planting_in("wilds")), no_reply());
  EXPECT_EQ(s.world.ecs.get<Owner>(s.world.ecs.collect<BeingPlanted>().at(0))->id, "");
}

TEST(BuildingCommandsTest, AZoneOfTwoBillionSquareCellsIsAcceptedAndSownOnlyOnItsMap) {
  Session s;
  // Two billion still fits a signed 32-bit integer (at most 2,147,483,647), but width times height
  // is 4,000,000,000,000,000,000 and needs 64 bits. Starting at x = -1,000,000,000, the zone ends
  // just before column 1,000,000,000, far past both sides of the map.
  constexpr std::uint32_t kHuge = 2'000'000'000;
  EXPECT_EQ(s.request(kAna, client::CreateZone{"", -1'000'000'000, 5, kHuge, kHuge, ZoneType::Forestry, true}),
            no_reply());
  const std::vector<world::Entity> zones = s.world.ecs.collect<Zone>();
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(*s.world.ecs.get<Zone>(zones[0]), (Zone{ZoneType::Forestry, kHuge, kHuge, true}));

  // One sowing pass over the zone's own rectangle plants every free cell of the map it covers
  // (columns keep the zone's corridor phase: index 1,000,000,000 + x) and nothing beyond.
  const Position& at = *s.world.ecs.get<Position>(zones[0]);
  const world::Entity faction = s.world.entity_by_id("ana").value();
  building::SowResult sown;
  stderr_of([&] {
    sown = building::sow_forestry_trees(s.world, faction, "ana", kArea, {at.x, at.y, kHuge, kHuge}, "Sapling",
                                     std::numeric_limits<std::uint32_t>::max(), {});
  });
  std::uint32_t expected = 0;
  for (std::int64_t y = 5; y < kMapSide; ++y) {
    for (std::int64_t x = 0; x < kMapSide; ++x) {
      // Every third column and row, counted from the zone's corner, stays free as a corridor.
      // 1,000,000,000 % 3 is 1, so column 0 is planted, column 1 is skipped, and columns 2 and 3
      // are planted. Rows 5 and 6 are planted and row 7 is skipped.
      if ((x + 1'000'000'000) % 3 != 2 && (y - 5) % 3 != 2) ++expected;
    }
  }
  EXPECT_EQ(sown.planted, expected);
  // Rules out a match of zero with zero, which would hold if the map ended above row 5.
  EXPECT_GT(expected, 0u);
}

TEST(BuildingCommandsTest, CancellingThroughTheDispatch) {
  Session s;
  ASSERT_EQ(s.request(kAna, building_in("")), no_reply());
  ASSERT_EQ(s.request(kAna, planting_in("")), no_reply());
  // Both ids are read before anything is cancelled. Index 0 is enough because the session has
  // placed one blueprint and one site.
  const std::string blueprint = s.id(s.world.ecs.collect<UnderConstruction>().at(0));
  const std::string site = s.id(s.world.ecs.collect<BeingPlanted>().at(0));

  struct Case {
    std::uint64_t conn;
    ClientMessage message;
    std::vector<ServerMessage> reply;
  };
  // The order matters, since all cases share one session: the refusals need the blueprint and the
  // site still in place, so the two cancellations that succeed come last. Each command is also
  // given the other's entity, which exists and was placed by ana, so that refusal comes from its
  // kind.
  const std::vector<Case> cases = {
      {kAna, client::CancelConstruction{"ghost"}, error("Entity not found")},
      {kAna, client::CancelConstruction{site}, error("Not under construction")},
      {kNoName, client::CancelConstruction{blueprint}, error("Not your construction")},
      {kAna, client::CancelPlanting{"ghost"}, error("Entity not found")},
      {kAna, client::CancelPlanting{blueprint}, error("Not being planted")},
      {kNoName, client::CancelPlanting{site}, error("Not your planting site")},
      {kAna, client::CancelConstruction{blueprint}, no_reply()},
      {kAna, client::CancelPlanting{site}, no_reply()},
  };
  for (const Case& c : cases) EXPECT_EQ(s.request(c.conn, c.message), c.reply);
  // A cancelled entity goes on the destroy list, in the order of the requests. A size of two also
  // shows that none of the six refused requests queued anything.
  ASSERT_EQ(s.world.destroy_list().size(), 2u);
  EXPECT_EQ(s.world.destroy_list()[0].id, blueprint);
  EXPECT_EQ(s.world.destroy_list()[1].id, site);
}

TEST(BuildingCommandsTest, Catalogues) {
  Session s;
  const world::Entity bench = place(s.world, "Bench", 9, 9, "bob");
  const world::Entity rock = place(s.world, "Rock", 9, 8, "bob");

  for (const std::uint64_t conn : {kAna, kNoName}) {
    EXPECT_EQ(s.request(conn, client::GetBuildables{}),
              std::vector<ServerMessage>{server_msg::BuildableList{colony::get_buildables(s.world)}});
    EXPECT_EQ(s.request(conn, client::GetPlantables{}),
              std::vector<ServerMessage>{server_msg::PlantableList{colony::get_plantables(s.world)}});
    // Any connection may list any workshop's recipes.
    const std::vector<ServerMessage> recipes = s.request(conn, client::GetRecipes{s.id(bench)});
    ASSERT_EQ(recipes.size(), 1u);
    const auto* list = std::get_if<server_msg::RecipeList>(&recipes[0]);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->recipes.size(), 1u);
    EXPECT_EQ(list->recipes[0].id, "Plank");
    // An entity that exists but offers no recipes gives an empty list, while an id that matches
    // nothing is an error.
    EXPECT_EQ(s.request(conn, client::GetRecipes{s.id(rock)}),
              std::vector<ServerMessage>{server_msg::RecipeList{}});
    EXPECT_EQ(s.request(conn, client::GetRecipes{"ghost"}), error("Workshop not found"));
  }
  // The replies above are compared with the result of the same function, so two empty lists would
  // match; the fixed count rules that out.
  EXPECT_EQ(colony::get_buildables(s.world).size(), 3u);

  // The player's colonists whether or not the connection joined a room; none without a name.
  EXPECT_EQ(s.request(kAna, client::GetMyColonists{}),
            std::vector<ServerMessage>{
                server_msg::MyColonists{{views::serialize_entity(s.world, s.ana_colonist)}}});
  EXPECT_EQ(s.request(kNoName, client::GetMyColonists{}), std::vector<ServerMessage>{server_msg::MyColonists{}});
}

}  // namespace building_commands_test
}  // namespace ormela::server::commands
