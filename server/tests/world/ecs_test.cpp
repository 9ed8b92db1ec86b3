#include "world/ecs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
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

// Stored by entity row, one owning memory, one plain and one empty.
struct Tale {
  static constexpr bool kStoredByRow = true;
  std::string text;
};
struct Gauge {
  static constexpr bool kStoredByRow = true;
  double v = 0;
};
struct Mark {
  static constexpr bool kStoredByRow = true;
};
static_assert(StoredByRow<Tale> && StoredByRow<Gauge> && StoredByRow<Mark> && !StoredByRow<Pos> && !StoredByRow<Tag>);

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
  EXPECT_THROW(ecs.each<Pos>([&](Entity, Pos&) { ecs.remove<Hp>(e); }), utils::FatalError);
  EXPECT_THROW(ecs.each<Pos>([&](Entity, Pos&) { ecs.spawn(Tag{}); }), utils::FatalError);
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
  EXPECT_THROW(ecs.insert(a, Tag{}), utils::FatalError) << "the store cannot be changed from inside a report";
}


// ---- Row-stored and slot-paged types side by side, against a model of the store -----------------

// What an entity holds, as the model keeps it (nullopt: absent).
struct Held {
  std::optional<std::string> pos;
  std::optional<double> hp;
  std::optional<std::string> tale;
  std::optional<double> gauge;
  bool mark = false;
};

enum class Kind : std::uint8_t { Pos, Hp, Tale, Gauge, Mark };
inline constexpr Kind kKinds[] = {Kind::Pos, Kind::Hp, Kind::Tale, Kind::Gauge, Kind::Mark};

// One step of a sequence: spawn (holding `kinds`), insert one kind, remove one kind, despawn.
// `who` names an entity of the sequence by the order it was spawned in.
struct Step {
  enum Op : std::uint8_t { Spawn, Insert, Remove, Despawn } op;
  std::size_t who = 0;
  std::vector<Kind> kinds;
};

class ModelledStore {
 public:
  void apply(const Step& step, int value) {
    if (step.op == Step::Spawn) {
      made_.push_back(spawn_holding(step.kinds, value));
      return;
    }
    const Entity e = made_.at(step.who);
    const bool live = model_.contains(e);
    switch (step.op) {
      case Step::Insert:
        for (const Kind k : step.kinds) EXPECT_EQ(insert(e, k, value), live);
        break;
      case Step::Remove:
        for (const Kind k : step.kinds) {
          const bool held = live && address(e, k) != nullptr;
          EXPECT_EQ(remove(e, k), held);
          if (held) forget(e, k);
        }
        break;
      case Step::Despawn:
        ecs_.despawn(e);
        if (live) {
          for (const Kind k : kKinds) forget(e, k);
          model_.erase(e);
        }
        break;
      case Step::Spawn:
        break;
    }
  }

  // Every handle ever made answers as the model does; every component kept its address; every walk
  // visits the entities holding its types in slot order.
  void check() {
    EXPECT_EQ(ecs_.size(), model_.size());
    for (const Entity e : made_) {
      SCOPED_TRACE(to_string(e));
      const auto it = model_.find(e);
      const Held none;
      const Held& held = it != model_.end() ? it->second : none;
      EXPECT_EQ(ecs_.contains(e), it != model_.end());
      const Ecs::EntityReader reader = ecs_.reader(e);
      expect_value(ecs_.get<Pos>(e), reader.get<Pos>(), held.pos, [](const Pos& p) { return p.area; });
      expect_value(ecs_.get<Hp>(e), reader.get<Hp>(), held.hp, [](const Hp& h) { return h.v; });
      expect_value(ecs_.get<Tale>(e), reader.get<Tale>(), held.tale, [](const Tale& t) { return t.text; });
      expect_value(ecs_.get<Gauge>(e), reader.get<Gauge>(), held.gauge, [](const Gauge& g) { return g.v; });
      EXPECT_EQ(ecs_.has<Mark>(e), held.mark);
      EXPECT_EQ(reader.has<Mark>(), held.mark);
    }
    for (const auto& [key, at] : addresses_) EXPECT_EQ(address(key.first, key.second), at) << to_string(key.first);

    EXPECT_EQ(ecs_.count<Tale>(), expected_walk([](const Held& h) { return h.tale.has_value(); }).size());
    EXPECT_EQ(ecs_.count<Mark>(), expected_walk([](const Held& h) { return h.mark; }).size());
    EXPECT_EQ(ecs_.collect<Tale>(), expected_walk([](const Held& h) { return h.tale.has_value(); }));
    EXPECT_EQ(ecs_.collect<Gauge>(), expected_walk([](const Held& h) { return h.gauge.has_value(); }));
    EXPECT_EQ((ecs_.collect<Pos, Tale>()),
              expected_walk([](const Held& h) { return h.pos.has_value() && h.tale.has_value(); }));
    EXPECT_EQ((ecs_.collect<Gauge, Hp, Mark>()),
              expected_walk([](const Held& h) { return h.gauge.has_value() && h.hp.has_value() && h.mark; }));
    // Walks that pass over the holders of a second type, paged and row-stored either way round,
    // and one whose second type no entity ever held.
    EXPECT_EQ((lacking<Pos, Tale>()), expected_walk([](const Held& h) { return h.pos && !h.tale; }));
    EXPECT_EQ((lacking<Gauge, Hp>()), expected_walk([](const Held& h) { return h.gauge && !h.hp; }));
    EXPECT_EQ((lacking<Tale, Mark>()), expected_walk([](const Held& h) { return h.tale && !h.mark; }));
    EXPECT_EQ((lacking<Hp, Pos>()), expected_walk([](const Held& h) { return h.hp && !h.pos; }));
    EXPECT_EQ((lacking<Pos, Tag>()), expected_walk([](const Held& h) { return h.pos.has_value(); }));
    // Lent lists gathered while another is still out, and single-type ones.
    {
      const Ecs::LentHandles outer = ecs_.gather<Tale>();
      EXPECT_EQ(copy(ecs_.gather_lacking<Gauge, Hp>()), expected_walk([](const Held& h) { return h.gauge && !h.hp; }));
      EXPECT_EQ(copy(outer), expected_walk([](const Held& h) { return h.tale.has_value(); }));
    }
    EXPECT_EQ(copy(ecs_.gather<Pos>()), expected_walk([](const Held& h) { return h.pos.has_value(); }));
    EXPECT_EQ((copy(ecs_.gather_lacking<Tale, Mark>())), expected_walk([](const Held& h) { return h.tale && !h.mark; }));
    // A walk hands out the same components that get does.
    ecs_.each<Tale, Pos>([&](Entity e, const Tale& t, const Pos& p) {
      EXPECT_EQ(&t, ecs_.get<Tale>(e));
      EXPECT_EQ(&p, ecs_.get<Pos>(e));
    });
    // A walk by row meets every holder once, each with its own components (rows are reused, so
    // each row must name the entity that holds it now).
    std::vector<Entity> by_row;
    ecs_.each_by_row<Gauge, Tale>([&](Ecs::RowEntity row, const Gauge& g, const Tale* t) {
      const Entity e = row.entity();
      by_row.push_back(e);
      EXPECT_EQ(&g, ecs_.get<Gauge>(e));
      EXPECT_EQ(t, ecs_.get<Tale>(e));
    });
    std::sort(by_row.begin(), by_row.end(), store_order);
    EXPECT_EQ(by_row, expected_walk([](const Held& h) { return h.gauge.has_value(); }));
  }

  Ecs& ecs() { return ecs_; }
  Entity made(std::size_t i) const { return made_.at(i); }

 private:
  using Key = std::pair<Entity, Kind>;

  Entity spawn_holding(const std::vector<Kind>& kinds, int value) {
    const Entity e = ecs_.spawn();
    model_[e];
    for (const Kind k : kinds) EXPECT_TRUE(insert(e, k, value));
    return e;
  }

  bool insert(Entity e, Kind k, int value) {
    const std::string text = "v" + std::to_string(value) + std::string(20, 'x');  // past the short-string buffer
    const auto v = static_cast<double>(value);
    bool done = false;
    switch (k) {
      case Kind::Pos: done = ecs_.insert(e, Pos{value, text}); break;
      case Kind::Hp: done = ecs_.insert(e, Hp{v}); break;
      case Kind::Tale: done = ecs_.insert(e, Tale{text}); break;
      case Kind::Gauge: done = ecs_.insert(e, Gauge{v}); break;
      case Kind::Mark: done = ecs_.insert(e, Mark{}); break;
    }
    if (!done) return false;
    Held& held = model_.at(e);
    switch (k) {
      case Kind::Pos: held.pos = text; break;
      case Kind::Hp: held.hp = v; break;
      case Kind::Tale: held.tale = text; break;
      case Kind::Gauge: held.gauge = v; break;
      case Kind::Mark: held.mark = true; break;
    }
    // A replacement keeps the address the first insertion gave.
    addresses_.try_emplace(Key{e, k}, address(e, k));
    return true;
  }

  bool remove(Entity e, Kind k) {
    switch (k) {
      case Kind::Pos: return ecs_.remove<Pos>(e);
      case Kind::Hp: return ecs_.remove<Hp>(e);
      case Kind::Tale: return ecs_.remove<Tale>(e);
      case Kind::Gauge: return ecs_.remove<Gauge>(e);
      case Kind::Mark: return ecs_.remove<Mark>(e);
    }
    return false;
  }

  void forget(Entity e, Kind k) {
    addresses_.erase(Key{e, k});
    auto it = model_.find(e);
    if (it == model_.end()) return;
    Held& held = it->second;
    switch (k) {
      case Kind::Pos: held.pos.reset(); break;
      case Kind::Hp: held.hp.reset(); break;
      case Kind::Tale: held.tale.reset(); break;
      case Kind::Gauge: held.gauge.reset(); break;
      case Kind::Mark: held.mark = false; break;
    }
  }

  const void* address(Entity e, Kind k) const {
    switch (k) {
      case Kind::Pos: return ecs_.get<Pos>(e);
      case Kind::Hp: return ecs_.get<Hp>(e);
      case Kind::Tale: return ecs_.get<Tale>(e);
      case Kind::Gauge: return ecs_.get<Gauge>(e);
      case Kind::Mark: return ecs_.get<Mark>(e);
    }
    return nullptr;
  }

  template <class C, class V, class Field>
  static void expect_value(const C* got, const C* read, const std::optional<V>& want, Field field) {
    EXPECT_EQ(read, got);
    ASSERT_EQ(got != nullptr, want.has_value());
    if (got != nullptr) {
      EXPECT_EQ(field(*got), *want);
    }
  }

  static std::vector<Entity> copy(const Ecs::LentHandles& lent) { return {lent.begin(), lent.end()}; }

  template <class C, class Absent>
  std::vector<Entity> lacking() {
    return copy(ecs_.gather_lacking<C, Absent>());
  }

  template <class Pred>
  std::vector<Entity> expected_walk(Pred pred) const {
    std::vector<Entity> out;
    for (const auto& [e, held] : model_) {
      if (pred(held)) out.push_back(e);
    }
    std::sort(out.begin(), out.end(), [](Entity a, Entity b) { return a.index < b.index; });
    return out;
  }

  Ecs ecs_;
  std::vector<Entity> made_;
  std::map<Entity, Held> model_;
  std::map<Key, const void*> addresses_;
};

struct StoreCase {
  const char* name;
  std::vector<Step> steps;
};

TEST(EcsTest, RowStoredAndPagedComponentsAnswerAsTheModelDoes) {
  using K = Kind;
  const std::vector<StoreCase> cases = {
      {"row types only, then removed one by one (the row goes back with the last)",
       {{Step::Spawn, 0, {K::Tale, K::Gauge, K::Mark}},
        {Step::Spawn, 0, {K::Gauge}},
        {Step::Remove, 0, {K::Gauge}},
        {Step::Remove, 0, {K::Tale, K::Mark}},
        {Step::Spawn, 0, {K::Tale, K::Mark}},
        {Step::Insert, 0, {K::Gauge}}}},
      {"mixed bundles, replacements keep their place",
       {{Step::Spawn, 0, {K::Pos, K::Tale}},
        {Step::Spawn, 0, {K::Pos}},
        {Step::Spawn, 0, {K::Hp, K::Gauge, K::Mark}},
        {Step::Insert, 0, {K::Tale, K::Pos, K::Hp}},
        {Step::Insert, 1, {K::Tale}},
        {Step::Insert, 2, {K::Gauge, K::Tale}},
        {Step::Remove, 0, {K::Pos, K::Hp}}}},
      {"despawns give rows and slots back; stale handles reach nothing",
       {{Step::Spawn, 0, {K::Pos, K::Tale, K::Gauge}},
        {Step::Spawn, 0, {K::Tale}},
        {Step::Spawn, 0, {K::Pos, K::Hp}},
        {Step::Despawn, 0, {}},
        {Step::Despawn, 2, {}},
        {Step::Spawn, 0, {K::Gauge}},
        {Step::Spawn, 0, {K::Pos, K::Tale, K::Mark}},
        {Step::Insert, 0, {K::Tale}},
        {Step::Remove, 0, {K::Tale}},
        {Step::Despawn, 0, {}},
        {Step::Insert, 1, {K::Pos, K::Gauge}}}},
      {"an entity gets a row only when it first takes a row type, and keeps it while it holds one",
       {{Step::Spawn, 0, {K::Pos}},
        {Step::Spawn, 0, {K::Hp}},
        {Step::Insert, 1, {K::Mark}},
        {Step::Insert, 0, {K::Tale}},
        {Step::Remove, 1, {K::Mark}},
        {Step::Insert, 1, {K::Gauge}},
        {Step::Remove, 0, {K::Pos}},
        {Step::Insert, 0, {K::Gauge}}}},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelledStore store;
    int value = 0;
    for (const Step& step : c.steps) {
      store.apply(step, ++value);
      store.check();
    }
  }
}

// A long seeded run over more than one page of slots and one chunk of rows: every step is checked
// against the model.
TEST(EcsTest, ALongRunOfChangesAnswersAsTheModelDoes) {
  ModelledStore store;
  std::mt19937 rng(7);
  std::size_t spawned = 0;
  for (int i = 0; i < 1500; ++i) {
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    Step step{Step::Spawn, 0, {}};
    const std::uint32_t roll = pick(10);
    if (spawned < 20 || roll < 4) {
      for (const Kind k : kKinds) {
        if (pick(2) == 0) step.kinds.push_back(k);
      }
      ++spawned;
    } else {
      step.op = roll < 6 ? Step::Insert : roll < 8 ? Step::Remove : Step::Despawn;
      step.who = pick(static_cast<std::uint32_t>(spawned));
      step.kinds.push_back(kKinds[pick(static_cast<std::uint32_t>(std::size(kKinds)))]);
    }
    store.apply(step, i);
    if (i % 50 == 0) store.check();
  }
  store.check();
}

// Entities holding row types take consecutive rows whatever their slots, and a row given back is
// the next one handed out.
TEST(EcsTest, RowsArePackedAndTheLowestFreeRowIsReused) {
  Ecs ecs;
  const Entity first = ecs.spawn(Pos{0, "a"}, Gauge{1});
  for (int i = 0; i < 600; ++i) ecs.spawn(Pos{i, "filler"});  // no row types: no rows
  const Entity second = ecs.spawn(Gauge{2}, Hp{2});
  const Entity third = ecs.spawn(Tale{"t"});
  const Entity fourth = ecs.spawn(Gauge{4});
  ASSERT_GT(second.index, first.index + 600);
  EXPECT_EQ(ecs.get<Gauge>(second), ecs.get<Gauge>(first) + 1);
  EXPECT_EQ(ecs.get<Gauge>(fourth), ecs.get<Gauge>(first) + 3) << "the third entity's row is the one in between";

  const Gauge* second_at = ecs.get<Gauge>(second);
  const Tale* third_at = ecs.get<Tale>(third);
  ecs.despawn(second);
  ecs.remove<Tale>(third);  // its last row type: the row goes back too
  const Entity fifth = ecs.spawn(Pos{5, "b"}, Gauge{5});
  EXPECT_EQ(ecs.get<Gauge>(fifth), second_at) << "the lowest free row";
  EXPECT_EQ(ecs.get<Gauge>(fifth)->v, 5);
  EXPECT_EQ(ecs.get<Gauge>(second), nullptr);
  EXPECT_TRUE(ecs.insert(fourth, Tale{"moved on"}));
  EXPECT_NE(ecs.get<Tale>(fourth), third_at) << "the fourth entity keeps its own row";
  const Entity sixth = ecs.spawn(Tale{"six"});
  EXPECT_EQ(ecs.get<Tale>(sixth), third_at);
  EXPECT_EQ(ecs.collect<Gauge>(), (std::vector<Entity>{first, fifth, fourth}));
  EXPECT_EQ(ecs.count<Gauge>(), 3u);
}

// A lent list's room goes back to the store with it and is lent again, emptied; a list moved on
// gives its room back from where it ended up.
TEST(EcsTest, ALentListsRoomIsLentAgain) {
  Ecs ecs;
  std::vector<Entity> all;
  for (int i = 0; i < 300; ++i) all.push_back(ecs.spawn(Pos{i, "a"}));
  const Entity* room = nullptr;
  {
    const Ecs::LentHandles first = ecs.gather<Pos>();
    ASSERT_EQ(first.size(), all.size());
    room = &*first.begin();
  }
  {
    const Ecs::LentHandles again = ecs.gather_lacking<Pos, Hp>();
    EXPECT_EQ(&*again.begin(), room);
    EXPECT_EQ(std::vector<Entity>(again.begin(), again.end()), all);
  }
  for (std::size_t i = 1; i < all.size(); ++i) ecs.despawn(all[i]);
  {
    Ecs::LentHandles moved = [&] {
      Ecs::LentHandles held = ecs.gather<Pos>();
      return Ecs::LentHandles(std::move(held));
    }();
    EXPECT_EQ(&*moved.begin(), room);
    EXPECT_EQ(std::vector<Entity>(moved.begin(), moved.end()), std::vector<Entity>{all[0]});
  }
  const Ecs::LentHandles last = ecs.gather<Pos>();
  EXPECT_EQ(&*last.begin(), room) << "the room came back from the list it was moved to";
  EXPECT_EQ(last.size(), 1u);
  const Ecs::LentHandles none = ecs.gather<Hp>();
  EXPECT_TRUE(none.empty());
}

}  // namespace ecs_test
}  // namespace ormela::world
