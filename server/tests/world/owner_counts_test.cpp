// The per-owner counts of zones and open sites, and the per-owner lists of stockpiles, stay equal to
// a count of the whole store through every way a zone or site comes and goes, and through a save
// and load.

#include "world/owner_counts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../orders/orders_fixture.hpp"
#include "building/construction_completion.hpp"
#include "items/work_completion.hpp"
#include "orders/actions.hpp"
#include "orders/placement_bounds.hpp"
#include "world/faction_ownership.hpp"
#include "world/persistence/world_load.hpp"
#include "world/persistence/world_save.hpp"
#include "world/queries.hpp"
#include "world/spawn.hpp"

namespace ormela::world {
namespace owner_counts_test {

using testing::kArea;
using orders::create_planting;

// The slow answer the kept counts are held against: it visits the entities that carry C and asks
// owned_by about each, without reading OwnerCounts.
template <class C>
std::size_t brute_count(const GameWorld& w, std::string_view owner) {
  std::size_t count = 0;
  w.ecs.each<C>([&](Entity e, const C&) {
    if (owned_by(w, e, owner)) ++count;
  });
  return count;
}

// Steps take [0] or [1] of the result without a size check, so they rely on earlier steps having
// left enough entities of that kind.
template <class C>
std::vector<Entity> owned(GameWorld& w, std::string_view owner) {
  std::vector<Entity> out;
  for (Entity e : w.ecs.collect<C>()) {
    if (owned_by(w, e, owner)) out.push_back(e);
  }
  return out;
}

// Carries a destruction through in one go: the entity goes on the destroy list, then the list is
// taken and finalized, so the next check sees it gone rather than pending.
void destroy_now(GameWorld& w, Entity e) {
  w.destroy_entity(e);
  w.finalize_destroy_list(w.take_destroy_list());
}

// The checks are EXPECTs, so a mismatch for one owner still lets the other owners and the later
// steps report theirs.
void expect_counts_match(const GameWorld& w, const std::vector<std::string>& owners) {
  const OwnerCounts& counts = w.candidates().owner_counts();
  for (const std::string& owner : owners) {
    SCOPED_TRACE(owner);
    // Constructions and plantings are both open sites and draw on one allowance: with 3 of one and
    // 1 of the other, sites_left must be the maximum less 4.
    const std::size_t sites = brute_count<UnderConstruction>(w, owner) + brute_count<BeingPlanted>(w, owner);
    EXPECT_EQ(counts.zones(owner), brute_count<Zone>(w, owner));
    EXPECT_EQ(counts.open_sites(owner), sites);
    EXPECT_EQ(orders::sites_left(w, owner), orders::kMaxSitesPerOwner - sites);
    std::vector<Entity> stockpiles;
    w.ecs.each<Zone>([&](Entity e, const Zone& zone) {
      if (zone.zone_type == ZoneType::Stockpile && owned_by(w, e, owner)) stockpiles.push_back(e);
    });
    std::vector<Entity> listed(counts.stockpiles(owner).begin(), counts.stockpiles(owner).end());
    // The order of the kept list is not under test, so both sides are sorted by slot first; a
    // duplicate or leftover entry still makes them differ.
    const auto by_slot = [](Entity a, Entity b) { return a.index < b.index; };
    std::sort(listed.begin(), listed.end(), by_slot);
    std::sort(stockpiles.begin(), stockpiles.end(), by_slot);
    EXPECT_EQ(listed, stockpiles);
  }
}

// The steps run in order on one world, so each starts from what the earlier ones left. The owner
// "nobody" is given nothing and must stay at zero throughout.
TEST(OwnerCountsTest, CountsEqualAWholeStoreCountThroughEveryChange) {
  GameWorld w = testing::orders_world();
  const Entity ana = world::find_or_create_faction(w, "ana", "ana");
  const Entity bob = world::find_or_create_faction(w, "bob", "bob");
  const std::vector<std::string> owners = {"ana", "bob", "nobody"};

  struct Step {
    std::string what;
    std::function<void(GameWorld&)> run;
  };
  const std::vector<Step> steps = {
      {"zones made",
       [&](GameWorld& g) {
         for (int i = 0; i < 3; ++i) spawn_zone(g, kArea, i, 0, 2, 2, ZoneType::Stockpile, false, ana);
         // Haul zones raise bob's zone count but must stay out of his stockpile list.
         for (int i = 0; i < 2; ++i) spawn_zone(g, kArea, i, 3, 2, 2, ZoneType::Haul, false, bob);
       }},
      {"sites made",
       [&](GameWorld& g) {
         // Ana's three walls are used up one each by the steps that finish, cancel and unmark a
         // construction.
         for (int i = 0; i < 3; ++i) ASSERT_TRUE(orders::create_faction_construction(g, ana, kArea, "Wall", 1 + i, 6).ok());
         for (int i = 0; i < 3; ++i) ASSERT_TRUE(create_planting(g, bob, kArea, "Sapling", 1 + i, 8).ok());
         ASSERT_TRUE(create_planting(g, ana, kArea, "Sapling", 5, 8).ok());
       }},
      {"construction finished", [](GameWorld& g) { building::finalize_construction(g, owned<UnderConstruction>(g, "ana")[0]); }},
      {"planting finished", [](GameWorld& g) { items::finalize_planting(g, owned<BeingPlanted>(g, "bob")[0]); }},
      {"site cancelled", [](GameWorld& g) { destroy_now(g, owned<UnderConstruction>(g, "ana")[0]); }},
      {"site removed at once", [](GameWorld& g) { g.remove_entity_now(owned<BeingPlanted>(g, "ana")[0]); }},
      {"zone removed", [](GameWorld& g) { destroy_now(g, owned<Zone>(g, "ana")[1]); }},
      {"stockpile handed to another owner",
       [&](GameWorld& g) { g.ecs.insert(spawn_zone(g, kArea, 10, 0, 2, 2, ZoneType::Stockpile, false, ana), Owner{"bob"}); }},
      {"site handed to another owner",
       [](GameWorld& g) { g.ecs.insert(owned<BeingPlanted>(g, "bob")[0], Owner{"ana"}); }},
      {"site marker taken off", [](GameWorld& g) { g.ecs.remove<UnderConstruction>(owned<UnderConstruction>(g, "ana")[0]); }},
      {"zone's owner taken off", [](GameWorld& g) { g.ecs.remove<Owner>(owned<Zone>(g, "bob")[0]); }},
      {"more made after changes",
       [&](GameWorld& g) {
         spawn_zone(g, kArea, 6, 0, 2, 2, ZoneType::Haul, false, bob);
         ASSERT_TRUE(orders::create_faction_construction(g, bob, kArea, "Wall", 8, 6).ok());
       }},
      {"saved and loaded",
       [](GameWorld& g) {
         const world::persistence::WorldSaveText saved = world::persistence::save_to_json(g);
         ASSERT_FALSE(saved.refusal.has_value());
         ASSERT_EQ(world::persistence::load_from_json(g, saved.text), std::nullopt);
       }},
      {"made after a load",
       [&](GameWorld& g) {
         // Looked up by name again, since the handle captured at the top was taken before the
         // load.
         const Entity loaded_ana = world::find_or_create_faction(g, "ana", "ana");
         ASSERT_TRUE(create_planting(g, loaded_ana, kArea, "Sapling", 9, 8).ok());
         destroy_now(g, owned<Zone>(g, "ana")[0]);
       }},
  };
  std::size_t last_zones = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run(w);
    // An ASSERT inside a step returns from that step's lambda only, so the loop has to stop here
    // itself.
    if (::testing::Test::HasFatalFailure()) return;
    expect_counts_match(w, owners);
    last_zones = w.candidates().owner_counts().zones("ana");
  }
  // Ana starts with 3 zones, loses one, gains another and hands it to bob, then loses one more
  // after the load: 3 - 1 + 1 - 1 - 1 = 1.
  EXPECT_EQ(last_zones, 1u);  // the table did reach the end with ana's zones counted
}

}  // namespace owner_counts_test
}  // namespace ormela::world
