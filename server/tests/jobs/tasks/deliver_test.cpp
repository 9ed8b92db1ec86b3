/*
 * Runs deliver::complete, which hands a pawn's carried item over to a site, and checks both ends
 * of the transfer. Blueprints and planting sites keep rows of needed materials that shrink; a
 * workshop instead keeps a growing record of delivered craft inputs, limited by the recipe in the
 * pawn's craft job. Whatever the site does not want stays in the pawn's hands. Each case clears
 * the dirty marks after setup, makes one call and then compares the site, the item, the marks and
 * the log.
 */
#include "jobs/tasks/deliver.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../../support/stderr_capture.hpp"
#include "carrying_fixture.hpp"

namespace ormela::jobs::tasks {
namespace deliver_test {

using world::Entity;
using world::Job;
using world::JobType;
namespace job_data = world::job_data;
namespace task = world::task;

using testing::CarryWorld;
using testing_support::StderrCapture;

// Keeps order and repeated types as given, since the tests compare rows one by one and use the
// same type twice.
std::vector<MaterialCount> rows(std::initializer_list<std::pair<const char*, std::uint32_t>> list) {
  std::vector<MaterialCount> out;
  for (const auto& [type, count] : list) out.emplace_back(EntityType(type), count);
  return out;
}

TEST(DeliverCompletionTest, MaterialsFillTheSitesRowsInOrder) {
  struct Case {
    const char* name;
    bool planting;  // a planting site instead of a blueprint
    std::uint32_t carried;
    std::vector<MaterialCount> needed;
    std::vector<MaterialCount> left;
    std::optional<std::uint32_t> carried_left;  // none: used up
    const char* line;
  };
  // In the first case 7 planks fill the row of 5 and the last 2 go into the row of 4, which keeps
  // 2; the Stone row is passed over and the filled row is dropped. The line gives the amount
  // handed over, not the amount carried: x3 when 7 were carried and 3 wanted.
  const std::vector<Case> cases = {
      {"two plank rows, more than carried", false, 7, rows({{"Plank", 5}, {"Stone", 2}, {"Plank", 4}}),
       rows({{"Stone", 2}, {"Plank", 2}}), std::nullopt,
       "[jobs] Deliver: Plank x7 to blueprint (2 row(s) still needed)\n"},
      {"fewer wanted than carried", false, 7, rows({{"Plank", 3}}), {}, 4,
       "[jobs] Deliver: Plank x3 to blueprint (0 row(s) still needed)\n"},
      {"planting site", true, 2, rows({{"Plank", 2}, {"Seed", 1}}), rows({{"Seed", 1}}), std::nullopt,
       "[jobs] Deliver: Plank x2 to planting site (1 row(s) still needed)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CarryWorld w;
    const Entity pawn = w.pawn(1, 1);
    const Entity item = w.carried(pawn, "Plank", c.carried, 50);
    // Read before the call, because a used-up item is removed in it.
    const std::string item_id = w.id(item);
    const Entity site = w.spawn_raw(Position{2, 1, "a"}).first;
    if (c.planting) {
      w.ecs.insert(site, BeingPlanted{0.0, c.needed});
    } else {
      w.ecs.insert(site, UnderConstruction{0.0, c.needed});
    }
    w.dirty.clear();
    StderrCapture log;

    deliver::complete(w, pawn, task::Deliver{site, 8});

    // The same list type sits in two components, so the check below can share one reference.
    const std::vector<MaterialCount>& left =
        c.planting ? w.ecs.get<BeingPlanted>(site)->needed : w.ecs.get<UnderConstruction>(site)->needed;
    EXPECT_EQ(left, c.left);
    if (c.carried_left) {
      EXPECT_EQ(w.count(item), *c.carried_left);
      EXPECT_EQ(w.items(pawn), std::vector<std::string>{item_id});
      EXPECT_TRUE(w.dirty.contains(item));
    } else {
      EXPECT_FALSE(w.ecs.contains(item)) << "a used-up carried item is removed at once";
      EXPECT_FALSE(w.entity_by_id(item_id).has_value());
      EXPECT_TRUE(w.destroy_list().empty());
      EXPECT_TRUE(w.items(pawn).empty());
    }
    EXPECT_TRUE(w.dirty.contains(site));
    EXPECT_TRUE(w.dirty.contains(pawn));
    EXPECT_EQ(log.text(), c.line);
  }
}

TEST(DeliverCompletionTest, CraftInputsAreRecordedAtTheWorkshopUpToTheRecipesNeed) {
  struct Case {
    const char* name;
    std::vector<registry::ItemCount> inputs;
    std::optional<std::uint32_t> delivered_before;
    std::uint32_t carried;
    std::uint32_t delivered_after;
    std::optional<std::uint32_t> carried_left;
  };
  // The amount taken is the smaller of what is carried and what the recipe still lacks. With 4
  // needed and 3 delivered, 1 of 5 planks is taken, giving 4 delivered and 4 left. Listed as 2 +
  // 3, the need is 5; after 2 delivered, 3 of 5 are taken and 2 stay.
  const std::vector<Case> cases = {
      {"one missing, five carried", {{"Plank", 4, {}}}, 3, 5, 4, 4},
      {"nothing delivered yet", {{"Stone", 1, {}}, {"Plank", 2, {}}}, std::nullopt, 2, 2, std::nullopt},
      {"an input listed twice needs the sum", {{"Plank", 2, {}}, {"Plank", 3, {}}}, 2, 5, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry::Registry registry;
    registry.recipes.push_back(
        registry::RecipeDef{"bench", "Bench", c.inputs, {{"Bench", 1, {}}}, 10.0, {"Workbench"}});
    CarryWorld w(std::move(registry));
    const Entity pawn = w.pawn(1, 1);
    const Entity item = w.carried(pawn, "Plank", c.carried, 50);
    WorkshopState state;
    state.queue = {"bench"};
    // No entry at all, rather than a 0, stands for nothing delivered yet.
    if (c.delivered_before) state.craft_inputs_delivered.insert_or_assign(EntityType("Plank"), *c.delivered_before);
    const Entity workshop = w.spawn_raw(Position{2, 1, "a"}, std::move(state)).first;
    // complete needs this job to learn the recipe; a workshop delivery without a craft job there
    // takes nothing, as the next test shows.
    w.ecs.insert(pawn, Job{JobType::Craft, 3, job_data::CraftJob{workshop, "bench"}, {}});
    w.dirty.clear();
    StderrCapture log;

    deliver::complete(w, pawn, task::Deliver{workshop, 8});

    const std::uint32_t* delivered =
        w.ecs.get<WorkshopState>(workshop)->craft_inputs_delivered.get(EntityType("Plank"));
    // Stops here when no entry was recorded, as the next check reads through the pointer.
    ASSERT_NE(delivered, nullptr);
    EXPECT_EQ(*delivered, c.delivered_after);
    EXPECT_EQ(w.ecs.contains(item), c.carried_left.has_value());
    if (c.carried_left) {
      EXPECT_EQ(w.count(item), *c.carried_left);
    }
    EXPECT_TRUE(w.dirty.contains(workshop));
    EXPECT_TRUE(w.dirty.contains(pawn));
    EXPECT_EQ(log.text(), "") << "a workshop delivery writes no line";
  }
}

TEST(DeliverCompletionTest, ASiteThatTakesNothingOfTheItemLeavesThePawnCarryingIt) {
  struct Case {
    const char* name;
    int site_kind;  // 0: blueprint needing only stone, 1: a plain entity, 2: a workshop of no craft job, 3: gone
  };
  for (const Case c : {Case{"blueprint needing other things", 0}, Case{"no site at all", 1},
                       Case{"a workshop the pawn does not craft at", 2}, Case{"a site that is gone", 3}}) {
    SCOPED_TRACE(c.name);
    CarryWorld w;
    const Entity pawn = w.pawn(1, 1);
    const Entity item = w.carried(pawn, "Plank", 4);
    const Entity site = w.spawn_raw(Position{2, 1, "a"}).first;
    if (c.site_kind == 0) w.ecs.insert(site, UnderConstruction{0.0, rows({{"Stone", 2}})});
    if (c.site_kind == 2) w.ecs.insert(site, WorkshopState{});
    // Both destroy phases run, so the task holds a handle to an entity that no longer exists.
    if (c.site_kind == 3) {
      w.destroy_entity(site);
      w.finalize_destroy_list(w.take_destroy_list());
    }
    w.dirty.clear();
    StderrCapture log;

    deliver::complete(w, pawn, task::Deliver{site, 8});

    EXPECT_EQ(w.items(pawn), std::vector<std::string>{w.id(item)});
    EXPECT_EQ(w.count(item), 4u);
    // A refused delivery marks neither pawn, item nor site, since nothing changed.
    EXPECT_TRUE(w.dirty.empty());
    EXPECT_EQ(log.text(), "");
  }
}

}  // namespace deliver_test
}  // namespace ormela::jobs::tasks
