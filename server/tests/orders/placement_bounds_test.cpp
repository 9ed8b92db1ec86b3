// What one owner may lay out: zones, open sites, faction goals, queued recipes and computer
// factions. Orders past a bound are refused with its text and change nothing; faction directives
// that would pass one place nothing and are blocked with the same text.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../commands/dispatch_session.hpp"
#include "../faction/directive_fixture.hpp"
#include "colony/init.hpp"
#include "orders/actions.hpp"
#include "orders/placement_bounds.hpp"
#include "world/spawn.hpp"

namespace ormela {
namespace placement_bounds_test {

using server::commands::testing::error;
using server::commands::testing::kAna;
using server::commands::testing::no_reply;
using server::commands::testing::Session;
using world::Entity;
using world::testing::kArea;

// The numbers are spelled out here, while the tests fill up to the constants in orders. A refusal
// that states another number therefore fails the comparison even though the fill loops have
// followed the constant.
const std::string kTooManyZones = "Too many zones (at most 256)";
const std::string kTooManySites = "Too many construction sites (at most 1024)";
const std::string kTooManyGoals = "Too many faction goals (at most 32)";
const std::string kTooManyRecipes = "Too many queued recipes (at most 64)";

template <class C>
std::size_t count_of(const world::GameWorld& w) {
  return w.ecs.collect<C>().size();
}

// Calls spawn_zone directly instead of sending orders through a session, which lets a test put an
// owner past the bound. The zones lie on the same 2 x 2 cells, so what adds up is the number of
// entities, not the ground covered.
void add_zones(world::GameWorld& w, std::string_view owner, std::size_t n) {
  const Entity faction = world::find_or_create_faction(w, owner, owner);
  for (std::size_t i = 0; i < n; ++i) world::spawn_zone(w, kArea, 0, 0, 2, 2, ZoneType::Haul, false, faction);
}

// `constructions` blueprints and `plantings` planting sites of the owner, all on the map.
void add_sites(world::GameWorld& w, std::string_view owner, std::size_t constructions, std::size_t plantings) {
  // The ASSERTs below return from this helper alone. A test that calls it goes on after a failed
  // fill, so read the first reported failure before the later ones.
  const Entity faction = world::find_or_create_faction(w, owner, owner);
  for (std::size_t i = 0; i < constructions; ++i) {
    // Sites of one kind are stacked on one cell, which is how 1024 of them fit on a map of 12 x 12
    // = 144 cells.
    auto made = orders::create_faction_construction(w, faction, kArea, "Bench", 1, 1);
    // The streamed message is evaluated only when the assertion fails, so moving out of `made`
    // there does not affect a successful pass.
    ASSERT_TRUE(made.ok()) << std::move(made).refusal().message;
  }
  for (std::size_t i = 0; i < plantings; ++i) {
    ASSERT_TRUE(orders::create_planting(w, faction, kArea, "Sapling", 2, 2).ok());
  }
}

TEST(PlacementBoundsTest, ZonesArePerOwnerAndThe257thIsRefused) {
  Session s;
  // One short of the bound: 255 zones stand, the first order takes the 256th place and the second
  // would be the 257th.
  add_zones(s.world, "ana", orders::kMaxZonesPerOwner - 1);
  add_zones(s.world, "bob", orders::kMaxZonesPerOwner + 10);  // another owner's zones do not count
  const client::CreateZone zone{"", 1, 1, 2, 2, ZoneType::Stockpile, false};
  EXPECT_EQ(s.request(kAna, zone), no_reply());
  // Taken after the accepted order and over both owners, so the refused order must leave the total
  // exactly as it is.
  const std::size_t zones = count_of<Zone>(s.world);
  EXPECT_EQ(s.request(kAna, zone), error(kTooManyZones));
  EXPECT_EQ(count_of<Zone>(s.world), zones);
}

TEST(PlacementBoundsTest, ConstructionAndPlantingSitesCountTogether) {
  struct Case {
    std::string what;
    ClientMessage order;
  };
  const std::vector<Case> cases = {
      {"construction", client::CreateConstruction{"", "Wall", 3, 3, std::nullopt}},
      {"planting", client::CreatePlanting{"", "Sapling", 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    // With a bound of 1024 this makes 512 blueprints and 511 planting sites, 1023 together.
    // Neither kind is near the bound alone, so the second order is refused only if the two are
    // added up.
    add_sites(s.world, "ana", orders::kMaxSitesPerOwner / 2, orders::kMaxSitesPerOwner / 2 - 1);
    add_sites(s.world, "bob", 3, 3);
    EXPECT_EQ(s.request(kAna, c.order), no_reply());
    // Both kinds are counted whichever was ordered, so a refused planting that left a blueprint
    // behind, or the reverse, would show.
    const std::size_t blueprints = count_of<UnderConstruction>(s.world);
    const std::size_t plantings = count_of<BeingPlanted>(s.world);
    EXPECT_EQ(s.request(kAna, c.order), error(kTooManySites));
    EXPECT_EQ(count_of<UnderConstruction>(s.world), blueprints);
    EXPECT_EQ(count_of<BeingPlanted>(s.world), plantings);
  }
}

TEST(PlacementBoundsTest, AFinishedSiteFreesItsPlace) {
  Session s;
  add_sites(s.world, "ana", orders::kMaxSitesPerOwner, 0);
  const client::CreateConstruction order{"", "Wall", 3, 3, std::nullopt};
  EXPECT_EQ(s.request(kAna, order), error(kTooManySites));
  // Only the component goes; the entity stays in the store. Every site here is ana's, so it does
  // not matter which one front() returns: 1023 open sites remain and the next order fits.
  s.world.ecs.remove<UnderConstruction>(s.world.ecs.collect<UnderConstruction>().front());
  EXPECT_EQ(s.request(kAna, order), no_reply());
}

TEST(PlacementBoundsTest, The33rdFactionGoalIsRefused) {
  Session s;
  // Runs one past the bound to define Goal0 to Goal32. The 33rd goal has to exist in the registry,
  // or its refusal could come from an unknown id instead of the bound.
  for (std::size_t i = 0; i <= orders::kMaxGoalsPerFaction; ++i) {
    const std::string id = "Goal" + std::to_string(i);
    s.world.registry.faction_goals.emplace(id, registry::GoalDef{id, {}});
  }
  for (std::size_t i = 0; i < orders::kMaxGoalsPerFaction; ++i) {
    const std::vector<ServerMessage> reply = s.request(kAna, client::AddFactionGoal{"Goal" + std::to_string(i), ""});
    // Guards the reply[0] below, which must not be read from an empty reply.
    ASSERT_EQ(reply.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<server_msg::MyFactionGoals>(reply[0])) << i;
  }
  const std::string last = "Goal" + std::to_string(orders::kMaxGoalsPerFaction);
  EXPECT_EQ(s.request(kAna, client::AddFactionGoal{last, ""}), error(kTooManyGoals));
  EXPECT_EQ(colony::list_faction_goals(s.world, "ana").size(), orders::kMaxGoalsPerFaction);
}

TEST(PlacementBoundsTest, AWorkshopQueuesAtMost64Recipes) {
  Session s;
  const Entity bench = world::testing::place(s.world, "Bench", 4, 4, "ana");
  const client::QueueRecipe order{s.id(bench), "Plank"};
  for (std::size_t i = 0; i < orders::kMaxQueuedRecipes; ++i) ASSERT_EQ(s.request(kAna, order), no_reply()) << i;
  EXPECT_EQ(s.request(kAna, order), error(kTooManyRecipes));
  // The queue length is held twice, as the list in WorkshopState and as queue_count in Workshop.
  // Both must still read 64 after the refused order.
  EXPECT_EQ(s.world.ecs.get<WorkshopState>(bench)->queue.size(), orders::kMaxQueuedRecipes);
  EXPECT_EQ(s.world.ecs.get<Workshop>(bench)->queue_count, orders::kMaxQueuedRecipes);
}

TEST(PlacementBoundsTest, The257thComputerFactionIsRefused) {
  Session s;
  for (std::size_t i = 0; i < colony::kMaxComputerFactions; ++i) {
    const std::string id = "npc:" + std::to_string(i);
    (void)world::find_or_create_faction(s.world, id, id + " Camp");
  }
  // Taken before the refused spawn, which must not leave a map behind for a faction that was never
  // made.
  const std::size_t maps = s.world.cartographer.maps().size();
  EXPECT_EQ(s.request(kAna, client::DebugSpawnFaction{"npc:late", 1}), error("Too many factions (at most 256)"));
  EXPECT_EQ(s.world.cartographer.maps().size(), maps);
}

TEST(PlacementBoundsTest, DirectivesPastABoundPlaceNothingAndAreBlocked) {
  using faction::testing::blocked_by;
  using faction::testing::directive_of;
  using faction::testing::DirectiveWorld;
  struct Case {
    std::string what;
    registry::DirectiveDef directive;
    // Brings a fresh world exactly to the bound, so the directive run afterwards would be the
    // first to pass it.
    std::function<void(DirectiveWorld&)> fill;
    WorkOrder expected;
  };
  registry::DirectiveDef zone = directive_of("ensure_zone");
  zone.zone_type = "Stockpile";
  registry::DirectiveDef build = directive_of("ensure_build");
  build.building = "Wall";
  registry::DirectiveDef crop = directive_of("ensure_crop");
  crop.plant = "Sapling";
  registry::DirectiveDef craft = directive_of("ensure_craft");
  craft.recipe = "Plank";
  craft.workshop = "Bench";
  // Serves the crop case as well as the build case: 1024 blueprints without a single planting site
  // must still block a Sapling.
  const auto full_of_sites = [](DirectiveWorld& w) { add_sites(w.world, "ana", orders::kMaxSitesPerOwner, 0); };
  const std::vector<Case> cases = {
      {"zone", zone, [](DirectiveWorld& w) { add_zones(w.world, "ana", orders::kMaxZonesPerOwner); },
       blocked_by("ensure_zone:Stockpile", kTooManyZones)},
      {"build", build, full_of_sites, blocked_by("ensure_build:Wall", kTooManySites)},
      {"crop", crop, full_of_sites, blocked_by("ensure_crop:Sapling", kTooManySites)},
      {"craft", craft,
       [](DirectiveWorld& w) {
         const Entity bench = world::testing::place(w.world, "Bench", 5, 5, "ana");
         // Filled with a recipe other than the wanted Plank, so the directive cannot take its own
         // recipe for already queued and has to meet the bound.
         w.world.ecs.get<WorkshopState>(bench)->queue.assign(orders::kMaxQueuedRecipes, "Other");
       },
       blocked_by("ensure_craft:Plank", kTooManyRecipes)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirectiveWorld w;
    c.fill(w);
    // Counts the whole store after the fill, so a stray entity of whatever kind left by a blocked
    // directive is caught.
    const std::size_t entities = w.world.ecs.size();
    EXPECT_EQ(w.run(c.directive, 6, 6), c.expected);
    EXPECT_EQ(w.world.ecs.size(), entities);
  }
}

}  // namespace placement_bounds_test
}  // namespace ormela
