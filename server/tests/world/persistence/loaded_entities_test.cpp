#include "world/persistence/loaded_entities.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/job_model.hpp"

namespace ormela::world::persistence {
namespace loaded_entities_test {

// Each record becomes the store's next entity with exactly its components: markers only when
// true, the place, pawn and zone records like any other; its id, job, task and membership wait.
TEST(LoadedEntitiesTest, EachRecordBecomesTheNextEntityWithItsComponentsAndItsReferencesWait) {
  LoadedEntities loaded;
  SavedEntity placed;
  placed.id = "placed";
  placed.position = Position{1, 2, "map_a"};
  placed.pawn = Pawn{5.0, "Idle"};
  placed.blocking = true;
  placed.hostile = false;
  placed.eat_need_cooldown = 4;
  placed.job = SavedJob{};
  placed.faction_member = "f";
  SavedEntity bare;
  bare.id = "bare";
  bare.zone = Zone{};
  bare.haulable = false;
  bare.active_task = SavedActiveTask{};
  loaded.add(placed);
  loaded.add(bare);

  ASSERT_EQ(loaded.ids.size(), 2u);
  const world::Entity first = loaded.ids[0].first;
  const world::Entity second = loaded.ids[1].first;
  EXPECT_EQ(loaded.ids[0].second, "placed");
  EXPECT_EQ(loaded.ids[1].second, "bare");
  EXPECT_TRUE(world::store_order(first, second));
  EXPECT_EQ(*loaded.store.get<Position>(first), (Position{1, 2, "map_a"}));
  EXPECT_TRUE(loaded.store.has<Pawn>(first));
  EXPECT_TRUE(loaded.store.has<Blocking>(first));
  EXPECT_FALSE(loaded.store.has<Hostile>(first));
  EXPECT_EQ(loaded.store.get<world::EatNeedCooldown>(first)->ticks_left, 4u);
  EXPECT_FALSE(loaded.store.has<world::Job>(first));  // waits for every entity to exist
  EXPECT_TRUE(loaded.store.has<Zone>(second));
  EXPECT_FALSE(loaded.store.has<Haulable>(second));
  EXPECT_FALSE(loaded.store.has<Position>(second));

  ASSERT_EQ(loaded.deferred.jobs.size(), 1u);
  EXPECT_EQ(loaded.deferred.jobs[0].entity, first);
  ASSERT_EQ(loaded.deferred.tasks.size(), 1u);
  EXPECT_EQ(loaded.deferred.tasks[0].entity, second);
  ASSERT_EQ(loaded.deferred.faction_members.size(), 1u);
  EXPECT_EQ(loaded.deferred.faction_members[0].faction_id, "f");
}

}  // namespace loaded_entities_test
}  // namespace ormela::world::persistence
