// Fetching material to a site, through the whole tick pipeline: a builder, planter or crafter picks
// up only the item it stands beside, in the item's own area, and hands it over only beside the
// site. When the item it walked to is taken by someone else on the way, the nearest other one (8
// cells off, or on another island across a portal) is walked to and picked up there, never from
// where the pawn stands; a delivery begun across a portal from its site is refused, and the pawn
// walks over and hands it over beside the site; an input a crafter still carries goes to its
// workshop.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "../support/scenario.hpp"
#include "../support/task_starts.hpp"
#include "jobs/craft.hpp"
#include "jobs/site_work.hpp"
#include "jobs/tasks/claims.hpp"
#include "jobs/tasks/pick_up.hpp"
#include "orders/actions.hpp"
#include "orders/colony_orders.hpp"
#include "world/faction_ownership.hpp"
#include "world/job_model.hpp"

namespace ormela::jobs {
namespace fetch_scenario_test {

using namespace testing::scenario_names;

// Time enough to walk to the farther item and back, deliver and do the work.
constexpr std::uint64_t kTicks = 300;
constexpr double kWork = 5.0;
// The workshop's pickup radius: it reaches both items, across the portal too.
constexpr std::uint32_t kRadius = 12;

// A "Shed" built of one "Log", a "Sapling" planted from one "Seed", and a "Bench" whose "planks"
// recipe takes one "Log".
registry::Registry fetch_registry() {
  registry::Registry r = testing::scenario_registry();
  add_def(r, haulable_item_def("Seed", 10));
  add_def(r, haulable_item_def("Plank", 10));
  add_def(r, testing::buildable_def("Shed", {testing::items("Log", 1)}, kWork));
  add_def(r, testing::plantable_def("Sapling", {testing::items("Seed", 1)}, kWork));
  add_def(r, testing::workshop_def("Bench", std::nullopt, false));
  r.recipes.push_back(
      testing::recipe_def("planks", "Planks", {testing::items("Log", 1)}, {testing::items("Plank", 4)}, kWork, "Bench"));
  return r;
}

enum class SiteKind { Build, Plant, Craft };

// What sets each kind of site apart: its name, the material it takes, the job a pawn works it
// with, and that job's steps that pick up and deliver.
struct SiteRow {
  const char* name;
  const char* material;
  world::JobType job;
  std::uint32_t pick_up_state;
  std::uint32_t deliver_state;
};
constexpr SiteRow kSiteRows[] = {
    {"build", "Log", world::JobType::Construct, site_work::kPickUpMaterial, site_work::kDeliverAtSite},
    {"plant", "Seed", world::JobType::Plant, site_work::kPickUpMaterial, site_work::kDeliverAtSite},
    {"craft", "Log", world::JobType::Craft, craft::kPickUpInput, craft::kDeliverAtWorkshop},
};
const SiteRow& row_of(SiteKind kind) { return kSiteRows[static_cast<std::size_t>(kind)]; }

// Island "map_a" (16 x 7) and island "map_b" (6 x 4), joined by a portal from (5,1) to (1,1).
void two_islands(Scenario& s) {
  s.area("map_a", 16, 7).area("map_b", 6, 4);
  s.portal("map_a", {5, 1}, "map_b", {1, 1});
}

// The site of the kind at (x, y) of map_a, ana's.
Entity place_site(Scenario& s, SiteKind kind, I32Pair at) {
  if (kind == SiteKind::Build) {
    EXPECT_TRUE(std::holds_alternative<world::Done>(
        orders::create_construction(s.world(), "ana", "map_a", "Shed", at.first, at.second, std::nullopt)));
    return s.world().ecs.collect<UnderConstruction>().front();
  }
  if (kind == SiteKind::Plant) {
    const Entity faction = world::find_or_create_faction(s.world(), "ana", "ana");
    EXPECT_TRUE(std::holds_alternative<world::Done>(
        orders::create_planting(s.world(), faction, "map_a", "Sapling", at.first, at.second)));
    return s.world().ecs.collect<BeingPlanted>().front();
  }
  const Entity bench = s.spawn("Bench", "map_a", at.first, at.second, "ana");
  EXPECT_TRUE(std::holds_alternative<world::Done>(
      orders::update_workshop_radius(s.world(), "ana", s.id(bench), kRadius)));
  EXPECT_TRUE(std::holds_alternative<world::Done>(orders::queue_recipe(s.world(), "ana", s.id(bench), "planks")));
  return bench;
}

// Whether the site's work is done: built, planted, or the recipe crafted.
bool site_done(Scenario& s, SiteKind kind, Entity site) {
  if (kind == SiteKind::Build) return !s.world().ecs.has<UnderConstruction>(site);
  if (kind == SiteKind::Plant) return !s.world().ecs.has<BeingPlanted>(site);
  return !s.lines_with("[world] Crafting 'planks' complete").empty();
}

// A stack of one unit of the kind.
Entity single(Scenario& s, std::string_view kind, std::string_view area, I32Pair at) {
  const Entity item = s.spawn(kind, area, at.first, at.second);
  s.world().ecs.get<ItemStack>(item)->count = 1;
  return item;
}

// The tasks `pawn` began beside a target, as "Kind" names.
std::vector<std::string> kinds_begun(const testing::TaskStarts& starts) {
  std::vector<std::string> kinds;
  for (const testing::TaskStart& start : starts.all()) kinds.push_back(start.kind);
  return kinds;
}

TEST(FetchScenarioTest, AnItemTakenOnTheWayIsReplacedByTheNextOneWalkedToNeverPickedUpFromAfar) {
  // The worker at (1,3) walks to the item at (3,3), beside its cell at (2,3). Just after it sets
  // off, another's job claims that item: the nearest one left lies 8 cells from where the worker
  // arrives, or on map_b across the portal, in a stockpile there (which makes it known from afar).
  struct Farther {
    const char* name;
    std::string area;
    I32Pair at;
    bool stockpiled;
  };
  const std::vector<Farther> farther = {
      {"8 cells off", "map_a", {10, 3}, false},
      {"across the portal", "map_b", {3, 2}, true},
  };
  for (const SiteKind kind : {SiteKind::Build, SiteKind::Plant, SiteKind::Craft}) {
    for (const Farther& other : farther) {
      const SiteRow& row = row_of(kind);
      SCOPED_TRACE(std::string(row.name) + ", the next item " + other.name);
      Scenario s(fetch_registry());
      two_islands(s);
      const Entity worker = s.spawn("Colonist", "map_a", 1, 3, "ana");
      const Entity walked_to = single(s, row.material, "map_a", {3, 3});
      const Entity next = single(s, row.material, other.area, other.at);
      if (other.stockpiled) {
        orders::create_zone(s.world(), "ana", other.area, other.at.first, other.at.second, 1, 1,
                            ZoneType::Stockpile, false);
      }
      const Entity claimant = s.spawn("Rock", "map_a", 15, 0);
      const Entity site = place_site(s, kind, {6, 5});

      testing::TaskStarts starts;
      bool claimed = false;
      for (std::uint64_t tick = 0; tick < kTicks && !site_done(s, kind, site); ++tick) {
        s.run();
        starts.watch(s.world(), {worker});
        const world::Job* job = s.world().ecs.get<world::Job>(worker);
        const world::ActiveTask* active = s.world().ecs.get<world::ActiveTask>(worker);
        if (!claimed && job != nullptr && job->state == row.pick_up_state && active != nullptr &&
            std::holds_alternative<world::task::MoveTo>(active->task)) {
          claimed = tasks::claim_if_free(s.world(), walked_to, claimant);
        }
      }

      ASSERT_TRUE(claimed) << "the worker set off for the first item";
      EXPECT_TRUE(site_done(s, kind, site)) << "the site got its material and its work";
      EXPECT_EQ(starts.away(), std::vector<std::string>{}) << "every pick-up and hand-over from beside";
      ASSERT_EQ(kinds_begun(starts).size(), 3u);
      EXPECT_EQ(kinds_begun(starts)[0], "PickUp");
      EXPECT_EQ(starts.all()[0].target, next) << "the item walked to, never the one taken";
      EXPECT_EQ(starts.all()[0].at.area, other.area) << "picked up on its island";
      EXPECT_EQ(kinds_begun(starts)[1], "Deliver");
      EXPECT_EQ(starts.all()[1].target, site);
      EXPECT_FALSE(s.world().ecs.contains(next)) << "the unit went to the site";
      EXPECT_TRUE(s.world().ecs.contains(walked_to)) << "the claimed item stays where it lay";
      EXPECT_FALSE(s.world().ecs.has<SuspendedWorkOrder>(site));
      EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
    }
  }
}

TEST(FetchScenarioTest, ADeliveryBegunAcrossAPortalFromItsSiteIsRefusedAndHandedOverBesideTheSite) {
  // The worker stands on map_b, its material in hand, with a job at its delivering step for a site
  // on map_a (a job planned before a portal walk, say): it walks over and delivers beside the site.
  for (const SiteKind kind : {SiteKind::Build, SiteKind::Plant, SiteKind::Craft}) {
    const SiteRow& row = row_of(kind);
    SCOPED_TRACE(row.name);
    Scenario s(fetch_registry());
    two_islands(s);
    const Entity worker = s.spawn("Colonist", "map_b", 2, 2, "ana");
    const Entity carried = single(s, row.material, "map_b", {2, 2});
    tasks::pick_up::complete(s.world(), worker, world::task::PickUp{carried, 0, std::nullopt});
    ASSERT_FALSE(s.world().ecs.has<Position>(carried)) << "in the worker's hands";
    const Entity site = place_site(s, kind, {6, 5});
    const std::vector<MaterialCount> needs = {MaterialCount{EntityType(row.material), 1}};
    world::JobData data = world::job_data::CraftJob{site, "planks"};
    if (kind == SiteKind::Build) data = world::job_data::Construction{site, needs};
    if (kind == SiteKind::Plant) data = world::job_data::Planting{site, needs};
    s.world().ecs.insert(worker, world::Job{row.job, row.deliver_state, std::move(data), {}});
    tasks::claim_job_target(s.world(), worker);

    testing::TaskStarts starts;
    for (std::uint64_t tick = 0; tick < kTicks && !site_done(s, kind, site); ++tick) {
      s.run();
      starts.watch(s.world(), {worker});
    }

    EXPECT_TRUE(site_done(s, kind, site));
    EXPECT_EQ(starts.away(), std::vector<std::string>{}) << "nothing handed over across the portal";
    ASSERT_FALSE(starts.all().empty());
    EXPECT_EQ(starts.all().front().kind, "Deliver");
    EXPECT_EQ(starts.all().front().at.area, "map_a") << "delivered on the site's island";
    EXPECT_TRUE(s.world().ecs.get<Inventory>(worker)->items.empty());
    EXPECT_FALSE(s.world().ecs.has<SuspendedWorkOrder>(site));
    EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
  }
}

TEST(FetchScenarioTest, AnInputACrafterStillCarriesGoesToTheWorkshopWithNoneLyingAround) {
  // A crafter whose job ended after it picked up a log holds it when it takes the job again: the
  // log is crafted, though none lies within the workshop's reach.
  Scenario s(fetch_registry());
  s.area("map_a", 12, 6);
  const Entity crafter = s.spawn("Colonist", "map_a", 1, 3, "ana");
  const Entity log = single(s, "Log", "map_a", {1, 3});
  tasks::pick_up::complete(s.world(), crafter, world::task::PickUp{log, 0, std::nullopt});
  const Entity bench = place_site(s, SiteKind::Craft, {8, 3});

  ASSERT_TRUE(s.run_until([&] { return site_done(s, SiteKind::Craft, bench); }, kTicks));
  EXPECT_TRUE(s.world().ecs.get<Inventory>(crafter)->items.empty()) << "the log went into the planks";
  EXPECT_FALSE(s.world().ecs.has<SuspendedWorkOrder>(bench));
}

}  // namespace fetch_scenario_test
}  // namespace ormela::jobs
