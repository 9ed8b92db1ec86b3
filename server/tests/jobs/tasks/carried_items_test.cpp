// The no-loss rules of the carrying completions: whatever pawns try with items that moved, vanished
// or cannot be split, every unit ends up either on the map or in exactly one inventory, and no
// inventory keeps an entry for nothing.

#include "jobs/tasks/carried_items.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "carrying_fixture.hpp"
#include "jobs/tasks/consume.hpp"
#include "jobs/tasks/deliver.hpp"
#include "jobs/tasks/drop.hpp"
#include "jobs/tasks/pick_up.hpp"

namespace ormela::jobs::tasks {
namespace carried_items_test {

using world::Entity;
namespace task = world::task;

using testing::account;
using testing::CarryWorld;
using testing::Ledger;

// Carries the destruction through at once, so the entity has left the world before the completion
// runs. Its id stays behind in an inventory that listed it, which is how the dangling cases are
// made. Calling destroy_entity alone only queues the entity.
void gone(CarryWorld& w, Entity e) {
  w.destroy_entity(e);
  w.finalize_destroy_list(w.take_destroy_list());
}

TEST(CarriedItemsTest, NoUnitIsLostOrMadeTwice) {
  struct Case {
    const char* name;
    // Builds the situation and answers what the pawns then complete.
    std::function<std::function<void()>(CarryWorld&)> setup;
    std::uint64_t on_ground;  // units of "Berry" on the map afterwards
    std::uint64_t carried;    // and in hands
    std::size_t entities;     // entities of "Berry" left (a failed split makes none)
  };
  const std::vector<Case> cases = {
      {"two pawns pick up the same stack in one tick",
       [](CarryWorld& w) {
         // A count of nullopt takes the whole stack, which moves as the same entity, so one entity
         // of 4 remains. The order of the calls decides who gets it: by the second call the stack
         // is no longer on the map, and b must end with nothing.
         const Entity a = w.pawn(1, 1);
         const Entity b = w.pawn(1, 2);
         const Entity stack = w.ground(1, 1, "Berry", 4);
         return [&w, a, b, stack] {
           pick_up::complete(w, a, task::PickUp{stack, 0, std::nullopt});
           pick_up::complete(w, b, task::PickUp{stack, 0, std::nullopt});
           EXPECT_TRUE(w.items(b).empty());
         };
       },
       0, 4, 1},
      {"pick-up of an item another pawn already carries",
       [](CarryWorld& w) {
         // Asks for 1 of the 3 that b holds. A split made before checking that the item lies on
         // the map would leave a second entity.
         const Entity a = w.pawn(1, 1);
         const Entity b = w.pawn(1, 2);
         const Entity item = w.carried(b, "Berry", 3);
         return [&w, a, item] { pick_up::complete(w, a, task::PickUp{item, 0, 1}); };
       },
       0, 3, 1},
      {"pick-up of an item that is gone",
       [](CarryWorld& w) {
         // The other stack of 2 is the control: it must be all that is left, untouched by the
         // stale handle.
         const Entity a = w.pawn(1, 1);
         const Entity stack = w.ground(1, 1, "Berry", 4);
         w.ground(3, 3, "Berry", 2);
         gone(w, stack);
         return [&w, a, stack] {
           pick_up::complete(w, a, task::PickUp{stack, 0, std::nullopt});
           EXPECT_TRUE(w.items(a).empty());
         };
       },
       2, 0, 1},
      {"pick-up of an item being destroyed this tick",
       [](CarryWorld& w) {
         // The stack is only queued here, so it still exists when the pawn reaches for 2 of it.
         // Splitting it would save 2 units from destruction and show up as 2 carried in 1 entity.
         const Entity a = w.pawn(1, 1);
         const Entity stack = w.ground(1, 1, "Berry", 4);
         w.destroy_entity(stack);
         return [&w, a, stack] {
           pick_up::complete(w, a, task::PickUp{stack, 0, 2});
           EXPECT_TRUE(w.items(a).empty());
         };
       },
       0, 0, 0},
      {"pick-up of the whole stack by a pawn without inventory",
       [](CarryWorld& w) {
         // The false leaves out the Inventory. The stack has to keep its Position, or its 4 units
         // would be neither on the map nor in an inventory.
         const Entity a = w.pawn(1, 1, false);
         const Entity stack = w.ground(1, 1, "Berry", 4);
         return [&w, a, stack] { pick_up::complete(w, a, task::PickUp{stack, 0, std::nullopt}); };
       },
       4, 0, 1},
      {"partial pick-up by a pawn without inventory",
       [](CarryWorld& w) {
         // With nowhere to put the unit, no split may happen: the stack stays at 4 and no second
         // entity appears.
         const Entity a = w.pawn(1, 1, false);
         const Entity stack = w.ground(1, 1, "Berry", 4);
         return [&w, a, stack] { pick_up::complete(w, a, task::PickUp{stack, 0, 1}); };
       },
       4, 0, 1},
      {"partial pick-up whose split fails",
       [](CarryWorld& w) {
         const Entity a = w.pawn(1, 1);
         const Entity stack = w.ground(1, 1, "Berry", 10);
         // Without Render the split cannot be made. The 3 units must then not be taken off the
         // stack either, so all 10 stay on the ground.
         w.ecs.remove<Render>(stack);
         return [&w, a, stack] {
           pick_up::complete(w, a, task::PickUp{stack, 0, 3});
           EXPECT_TRUE(w.items(a).empty());
         };
       },
       10, 0, 1},
      {"drop with a dangling inventory entry",
       [](CarryWorld& w) {
         const Entity a = w.pawn(1, 1);
         w.carried(a, "Berry", 2);
         // Added last, so the dangling entry is the one the drop meets. That drop is used up by
         // removing it, and the 2 live units stay in hand.
         const Entity ghost = w.carried(a, "Berry", 1);
         gone(w, ghost);
         return [&w, a] {
           drop::complete(w, a, task::Drop{});
           EXPECT_EQ(w.items(a).size(), 1u) << "only the dangling entry goes";
         };
       },
       0, 2, 1},
      {"deliver with a dangling inventory entry",
       [](CarryWorld& w) {
         const Entity a = w.pawn(1, 1);
         w.carried(a, "Berry", 2);
         const Entity ghost = w.carried(a, "Berry", 1);
         // The site needs 5 and receives the live stack of 2, which leaves 3. The delivered item
         // entity is used up, so no Berry entity remains, unlike in the drop case where the live
         // item is kept.
         const Entity site = w.spawn_raw(Position{2, 1, "a"}, UnderConstruction{0.0, {{EntityType("Berry"), 5}}}).first;
         gone(w, ghost);
         return [&w, a, site] {
           deliver::complete(w, a, task::Deliver{site, 0});
           // The dangling entry goes and the live item behind it is handed over: its 2 units are
           // the site's now, none lost and none counted twice.
           EXPECT_EQ(w.ecs.get<UnderConstruction>(site)->needed.front().second, 3u);
           EXPECT_TRUE(w.items(a).empty());
         };
       },
       0, 0, 0},
      {"deliver to a site that no longer needs the item",
       [](CarryWorld& w) {
         const Entity a = w.pawn(1, 1);
         w.carried(a, "Berry", 2);
         // An empty list of needs, so the pawn must keep its 2 units instead of having them vanish
         // into the site.
         const Entity site = w.spawn_raw(Position{2, 1, "a"}, UnderConstruction{0.0, {}}).first;
         return [&w, a, site] { deliver::complete(w, a, task::Deliver{site, 0}); };
       },
       0, 2, 1},
      {"eating food another pawn carries",
       [](CarryWorld& w) {
         // Being in another pawn's inventory protects the food: a eats nothing and b still holds
         // both units.
         const Entity a = w.pawn(1, 1);
         const Entity b = w.pawn(1, 2);
         const Entity food = w.carried(b, "Berry", 2);
         return [&w, a, food] { consume::complete(w, a, task::Consume{food, 2}); };
       },
       0, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CarryWorld w;
    // The setup and the action are separate steps, and the returned function refers to w, so it
    // must run while this world is alive.
    const std::function<void()> act = c.setup(w);
    act();
    const Ledger after = account(w, "Berry");
    EXPECT_EQ(after.on_ground, c.on_ground);
    EXPECT_EQ(after.carried, c.carried);
    EXPECT_TRUE(after.lost.empty());
    EXPECT_TRUE(after.doubled.empty());
    // Holds also for the rows that start with a dangling entry, so those completions have to clean
    // it up and not just skip it.
    EXPECT_TRUE(after.dangling.empty());
    std::size_t entities = 0;
    // Queued items count as gone, as they do in the ledger. The kind is not compared, because the
    // setups give EntityType to nothing but "Berry" items.
    w.ecs.each<EntityType>([&](Entity e, const EntityType&) { entities += w.queued(e) ? 0 : 1; });
    EXPECT_EQ(entities, c.entities);
  }
}

}  // namespace carried_items_test
}  // namespace ormela::jobs::tasks
