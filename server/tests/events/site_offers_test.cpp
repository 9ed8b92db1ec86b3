/*
 * Checks which construction, planting and workshop jobs a pawn is offered, and with what data,
 * category and priority. SiteWorld sets up three maps with builders for pawns and sites, and its
 * site_offers asks for the pawn's job offers and keeps the three kinds of interest. The order in
 * which a test creates its sites matters, because the first open site in store order is offered,
 * not the nearest. Sites are ruled out by being unreachable, claimed, suspended, finished or owned
 * by someone else.
 */
#include "events/site_offers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../support/behaviours.hpp"
#include "world/game_world.hpp"

namespace ormela::events {
namespace site_offers_test {

using world::Entity;
using world::GameWorld;
using world::IdleOffer;

using world::JobType;

struct SiteWorld {
  GameWorld world{registry::Registry{}, testing::registered_behaviours()};
  SiteWorld() {
    world.cartographer.create_map("map_a", 50, 50);
    world.cartographer.create_map("map_b", 50, 50);
    world.cartographer.create_map("map_far", 50, 50);
    // map_a and map_b are joined, while map_far gets no portal, so sites placed there cannot be
    // reached by the pawn on map_a.
    world.cartographer.add_portal("map_a", {0, 0}, "map_b", {0, 0});
  }
  Entity pawn() { return world.spawn_raw(Position{10, 10, "map_a"}, Pawn{}, Owner{"ana"}).first; }
  // Starts with 1.0 of 10.0 work done, two planks outstanding and a Stone row of count 0, which an
  // offer has to leave out. The default owner is the same as the pawn's.
  Entity blueprint(std::int32_t x, const std::string& area, std::string owner = "ana") {
    Buildable buildable;
    buildable.work_required = 10.0;
    return world
        .spawn_raw(Position{x, 10, area}, UnderConstruction{1.0, {{EntityType("Plank"), 2}, {EntityType("Stone"), 0}}},
                   buildable, Owner{std::move(owner)})
        .first;
  }
  Entity planting(std::int32_t x, const std::string& area) {
    return world.spawn_raw(Position{x, 10, area}, BeingPlanted{0.0, {{EntityType("Seed"), 1}}}, Plantable{{}, 5.0},
                           Owner{"ana"})
        .first;
  }
  // Passing no owner leaves the Owner component off entirely, which is how a workshop of nobody is
  // represented.
  Entity workshop(std::int32_t x, const std::string& area, std::optional<std::string> owner,
                  std::vector<std::string> queue) {
    const Entity e = world.spawn_raw(Position{x, 10, area}, Workshop{"Workbench", 0, 0},
                                     WorkshopState{std::move(queue), 0.0, 0.0, {}})
                         .first;
    if (owner) world.ecs.insert(e, Owner{*owner});
    return e;
  }
  // Other behaviours can add offers of their own, so they are filtered out here to let the tests
  // assert exact counts. The relative order of the remaining offers is kept.
  std::vector<IdleOffer> site_offers(Entity pawn) {
    std::vector<IdleOffer> out;
    for (IdleOffer& o : testing::job_offers(world, pawn)) {
      if (o.job_type == JobType::Construct || o.job_type == JobType::Plant || o.job_type == JobType::Craft) {
        out.push_back(std::move(o));
      }
    }
    return out;
  }
};

TEST(SiteOffersTest, EachSiteOfferNamesItsSiteAndWhatItStillNeeds) {
  SiteWorld w;
  const Entity pawn = w.pawn();
  const Entity bp = w.blueprint(12, "map_a");
  const Entity ps = w.planting(14, "map_a");
  const Entity ws = w.workshop(16, "map_a", "ana", {"plank", "chair"});
  const std::vector<IdleOffer> offers = w.site_offers(pawn);
  ASSERT_EQ(offers.size(), 3u);
  // The index checks rely on construction coming first, then planting, then craft, whatever their
  // priorities are. The offer's rows hold just the two planks.
  EXPECT_EQ(offers[0].data, world::JobData(world::job_data::Construction{bp, {{EntityType("Plank"), 2}}}))
      << "rows of count 0 are left out";
  EXPECT_EQ(offers[0].work_category, std::optional<std::string_view>("Construction"));
  EXPECT_EQ(offers[0].priority, 6u);
  EXPECT_EQ(offers[1].data, world::JobData(world::job_data::Planting{ps, {{EntityType("Seed"), 1}}}));
  // The category is "Growing" and not the name of the job type, so it must not be derived from
  // that name.
  EXPECT_EQ(offers[1].work_category, std::optional<std::string_view>("Growing"));
  EXPECT_EQ(offers[1].priority, 6u);
  // Just the front of the queue is named; "chair" has to wait until "plank" is done with.
  EXPECT_EQ(offers[2].data, world::JobData(world::job_data::CraftJob{ws, "plank"}));
  EXPECT_EQ(offers[2].work_category, std::optional<std::string_view>("Craft"));
  EXPECT_EQ(offers[2].priority, 4u);
}

TEST(SiteOffersTest, TheFirstOpenSiteInStoreOrderIsOfferedWhateverItsDistance) {
  struct Case {
    const char* name;
    // Spoils the first blueprint (in store order) or not; the second always qualifies.
    std::function<void(SiteWorld&, Entity first)> spoil;
    bool first_offered;
  };
  // The work limit is exact: 10.0 of 10.0 closes a site, while 9.99 leaves it open. A missing
  // owner keeps a site open to the pawn, but a different owner closes it. An empty list of needs
  // does not close it either, since the work itself remains to be done.
  const std::vector<Case> cases = {
      {"the first, in another reachable area and far away", [](SiteWorld&, Entity) {}, true},
      {"claimed", [](SiteWorld& w, Entity e) { w.world.ecs.insert(e, Reserved{"x"}); }, false},
      {"suspended", [](SiteWorld& w, Entity e) { w.world.ecs.insert(e, SuspendedWorkOrder{0, "Missing Plank"}); },
       false},
      {"work done equals work required",
       [](SiteWorld& w, Entity e) { w.world.ecs.get<UnderConstruction>(e)->work_done = 10.0; }, false},
      {"work done just below", [](SiteWorld& w, Entity e) { w.world.ecs.get<UnderConstruction>(e)->work_done = 9.99; },
       true},
      {"another owner's", [](SiteWorld& w, Entity e) { w.world.ecs.insert(e, Owner{"bo"}); }, false},
      {"without owner", [](SiteWorld& w, Entity e) { w.world.ecs.remove<Owner>(e); }, true},
      {"all rows delivered: offered with no rows",
       [](SiteWorld& w, Entity e) { w.world.ecs.get<UnderConstruction>(e)->needed.clear(); }, true},
  };
  for (const Case& c : cases) {
    SiteWorld w;
    w.blueprint(5, "map_far");  // first of all, but not reachable
    // The first blueprint lies at x 45 on another map and the second one tile from the pawn at x
    // 10. If distance counted, the second would win in each row.
    const Entity first = w.blueprint(45, "map_b");
    const Entity second = w.blueprint(11, "map_a");
    const Entity pawn = w.pawn();
    // Runs after both sites are placed, so the creation order is the same in each case and just
    // the one condition differs.
    c.spoil(w, first);
    const std::vector<IdleOffer> offers = w.site_offers(pawn);
    // Exactly one offer is expected even where both sites qualify, so the search ends at the first
    // match.
    ASSERT_EQ(offers.size(), 1u) << c.name;
    const auto* data = std::get_if<world::job_data::Construction>(&offers[0].data);
    ASSERT_NE(data, nullptr) << c.name;
    EXPECT_EQ(data->entity, c.first_offered ? first : second) << c.name;
  }
}

TEST(SiteOffersTest, WorkshopsAreOfferedToTheirOwnersPawnsWhenSomethingIsQueued) {
  struct Case {
    const char* name;
    std::optional<std::string> owner;
    std::vector<std::string> queue;
    bool offered;
  };
  // The ownership rule is the same as for blueprints: a workshop of nobody is open to the pawn.
  // The workshops stand on map_b, so an offer also depends on the portal being followed.
  const std::vector<Case> cases = {
      {"own workshop", "ana", {"plank"}, true},
      {"another player's workshop", "bo", {"plank"}, false},
      {"a workshop of nobody", std::nullopt, {"plank"}, true},
      {"nothing queued", "ana", {}, false},
  };
  for (const Case& c : cases) {
    SiteWorld w;
    const Entity pawn = w.pawn();
    const Entity ws = w.workshop(20, "map_b", c.owner, c.queue);
    const std::vector<IdleOffer> offers = w.site_offers(pawn);
    EXPECT_EQ(offers.size(), c.offered ? 1u : 0u) << c.name;
    if (c.offered && !offers.empty()) {
      EXPECT_EQ(offers[0].data, world::JobData(world::job_data::CraftJob{ws, "plank"}));
    }
  }

  SiteWorld w;
  const Entity pawn = w.pawn();
  const Entity stateless = w.world.spawn_raw(Position{20, 10, "map_a"}, Workshop{"Workbench", 0, 0}).first;
  EXPECT_TRUE(w.site_offers(pawn).empty()) << "a workshop without state offers nothing";
  // With state and a queued plank the workshop would qualify, as the ownerless row above does, so
  // the claim alone is what holds the offer back.
  w.world.ecs.insert(stateless, WorkshopState{{"plank"}, 0.0, 0.0, {}});
  w.world.ecs.insert(stateless, Reserved{"x"});
  EXPECT_TRUE(w.site_offers(pawn).empty()) << "nor a claimed one";
}

TEST(SiteOffersTest, APawnWithoutPositionIsOfferedNoSite) {
  SiteWorld w;
  w.blueprint(12, "map_a");
  // The blueprint is one that a pawn standing on map_a would be offered, so the missing Position
  // is the sole reason for the empty result.
  const Entity nowhere = w.world.spawn_raw(Pawn{}, Owner{"ana"}).first;
  EXPECT_TRUE(w.site_offers(nowhere).empty());
}

}  // namespace site_offers_test
}  // namespace ormela::events
