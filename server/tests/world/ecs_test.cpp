#include "world/ecs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ormela::world {
namespace ecs_test {

struct Pos {
  int x = 0;
  std::string area;
};
struct Hp {
  double v = 0;
};
struct Tag {};

TEST(EcsTest, InsertGetRemoveKeepOneComponentPerType) {
  Ecs ecs;
  Entity e = ecs.spawn(Pos{1, "a"});
  ASSERT_NE(ecs.get<Pos>(e), nullptr);
  EXPECT_EQ(ecs.get<Pos>(e)->x, 1);
  EXPECT_FALSE(ecs.has<Hp>(e));

  EXPECT_TRUE(ecs.insert(e, Pos{2, "b"}));  // replaces
  EXPECT_EQ(ecs.get<Pos>(e)->x, 2);
  EXPECT_EQ(ecs.count<Pos>(), 1u);

  EXPECT_TRUE(ecs.remove<Pos>(e));
  EXPECT_FALSE(ecs.remove<Pos>(e));  // absent: passed over
  EXPECT_FALSE(ecs.has<Pos>(e));
  EXPECT_TRUE(ecs.contains(e));
  EXPECT_EQ(ecs.count<Pos>(), 0u);
}

TEST(EcsTest, StaleHandleNeverReachesAReusedSlot) {
  Ecs ecs;
  Entity old = ecs.spawn(Pos{1, "old"}, Hp{5});
  ecs.despawn(old);
  Entity fresh = ecs.spawn(Pos{2, "new"});
  ASSERT_EQ(fresh.index, old.index);  // the slot is reused...
  EXPECT_NE(fresh.generation, old.generation);

  EXPECT_FALSE(ecs.contains(old));
  EXPECT_EQ(ecs.get<Pos>(old), nullptr);
  EXPECT_FALSE(ecs.has<Hp>(fresh));  // components of the old entity are gone
  EXPECT_FALSE(ecs.insert(old, Hp{9}));
  EXPECT_FALSE(ecs.has<Hp>(fresh));
  EXPECT_FALSE(ecs.remove<Pos>(old));
  ecs.despawn(old);  // no-op
  EXPECT_TRUE(ecs.contains(fresh));
  EXPECT_EQ(ecs.get<Pos>(fresh)->area, "new");
  EXPECT_EQ(ecs.size(), 1u);
  EXPECT_EQ(to_string(fresh), std::to_string(fresh.index) + "v1");
}

// A reader answers exactly as get does, for live handles with every mix of components, a handle
// whose slot was reused, a despawned one and one beyond the store.
TEST(EcsTest, AReaderAnswersAsGetDoes) {
  Ecs ecs;
  const Entity both = ecs.spawn(Pos{1, "a"}, Hp{2});
  const Entity pos_only = ecs.spawn(Pos{3, "b"});
  const Entity tag_only = ecs.spawn(Tag{});
  const Entity bare = ecs.spawn();
  const Entity gone = ecs.spawn(Pos{4, "c"}, Hp{5}, Tag{});
  ecs.despawn(gone);
  const Entity reused = ecs.spawn(Hp{6});  // takes the despawned slot
  ASSERT_EQ(reused.index, gone.index);
  const Entity beyond{1000, 0};
  for (const Entity e : {both, pos_only, tag_only, bare, gone, reused, beyond}) {
    SCOPED_TRACE(to_string(e));
    const Ecs::EntityReader reader = ecs.reader(e);
    EXPECT_EQ(reader.get<Pos>(), ecs.get<Pos>(e));
    EXPECT_EQ(reader.get<Hp>(), ecs.get<Hp>(e));
    EXPECT_EQ(reader.has<Tag>(), ecs.has<Tag>(e));
  }
  EXPECT_EQ(ecs.reader(both).get<Pos>()->area, "a");
  EXPECT_EQ(ecs.reader(reused).get<Hp>()->v, 6);
}

TEST(EcsTest, QueriesWalkMatchingEntitiesInSlotOrder) {
  Ecs ecs;
  std::vector<Entity> es;
  // More than one page of slots, with every third entity lacking Hp.
  for (int i = 0; i < 700; ++i) {
    if (i % 3 == 0) {
      es.push_back(ecs.spawn(Pos{i, "a"}));
    } else {
      es.push_back(ecs.spawn(Pos{i, "a"}, Hp{double(i)}));
    }
  }
  ecs.despawn(es[4]);
  ecs.remove<Hp>(es[5]);
  Entity reused = ecs.spawn(Hp{-1}, Pos{-1, "r"});  // takes slot 4 again

  std::vector<int> xs;
  ecs.each<Pos, Hp>([&](Entity e, Pos& p, Hp& h) {
    EXPECT_TRUE(ecs.contains(e));
    EXPECT_EQ(p.x, static_cast<int>(h.v));
    xs.push_back(p.x);
  });
  std::vector<int> expected;
  for (int i = 0; i < 700; ++i) {
    if (i == 4) expected.push_back(-1);
    else if (i % 3 != 0 && i != 5) expected.push_back(i);
  }
  EXPECT_EQ(xs, expected);
  EXPECT_EQ(ecs.collect<Tag>().size(), 0u);
  const Ecs& read_only = ecs;
  int walked = 0;
  read_only.each<Pos, Hp>([&](Entity, const Pos& p, const Hp& h) {
    EXPECT_EQ(p.x, static_cast<int>(h.v));
    ++walked;
  });
  EXPECT_EQ(walked, static_cast<int>(xs.size()));
  EXPECT_EQ(ecs.collect<Hp>().front(), es[1]);
  EXPECT_EQ(ecs.all_entities()[4], reused);
}

TEST(EcsTest, ChangingTheStoreDuringAQueryIsFatal) {
  Ecs ecs;
  Entity e = ecs.spawn(Pos{}, Hp{});
  EXPECT_THROW(ecs.each<Pos>([&](Entity, Pos&) { ecs.remove<Hp>(e); }), FatalError);
  EXPECT_THROW(ecs.each<Pos>([&](Entity, Pos&) { ecs.spawn(Tag{}); }), FatalError);
  // The guard is released after the walk, so collecting then acting works.
  for (Entity x : ecs.collect<Pos>()) ecs.despawn(x);
  EXPECT_EQ(ecs.size(), 0u);
}

TEST(EcsTest, ComponentsAreDestroyedWithTheirEntity) {
  // A component that owns memory must be freed on despawn and with the store (checked by ASan).
  Ecs ecs;
  for (int i = 0; i < 50; ++i) ecs.spawn(Pos{i, std::string(100, 'x')});
  ecs.despawn(Entity{3, 0});
  EXPECT_EQ(ecs.count<Pos>(), 49u);
}

// Records what the store reports, and tries to change the store from inside a report.
struct Recorder final : ComponentObserver {
  std::vector<std::string> seen;
  bool meddle = false;
  void on_watched_change(const Ecs& ecs, Entity e) override {
    seen.push_back("change " + std::to_string(e.index) + (ecs.has<Hp>(e) ? " hp" : "") + (ecs.has<Tag>(e) ? " tag" : ""));
    if (meddle) const_cast<Ecs&>(ecs).remove<Pos>(e);
  }
  void on_despawn(Entity e) override { seen.push_back("despawn " + std::to_string(e.index)); }
};

TEST(EcsTest, AnObserverHearsEveryChangeOfTheWatchedComponentsAfterItIsMade) {
  Ecs ecs;
  Recorder recorder;
  ecs.watch<Hp, Tag>(&recorder);
  const Entity a = ecs.spawn(Pos{}, Hp{1});  // made with a watched component
  const Entity b = ecs.spawn(Pos{});         // without one: not reported
  ecs.insert(b, Pos{2, "b"});                // unwatched
  ecs.insert(b, Tag{});
  ecs.insert(a, Hp{2});                      // a replacement is reported too
  ecs.remove<Hp>(a);
  ecs.remove<Hp>(a);                         // nothing removed: nothing reported
  ecs.remove<Pos>(b);
  ecs.despawn(b);
  ecs.despawn(b);                            // stale: nothing
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"change 0 hp", "change 1 tag", "change 0 hp", "change 0",
                                                     "despawn 1"}));

  recorder.meddle = true;
  EXPECT_THROW(ecs.insert(a, Tag{}), FatalError) << "the store cannot be changed from inside a report";
}

}  // namespace ecs_test
}  // namespace ormela::world
