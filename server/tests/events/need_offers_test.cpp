/*
 * Checks which jobs a pawn's needs offer it, and with what priority. need_offers builds a world
 * where hunger, tiredness and low mood all call for something, lets a case change it through a
 * callback, and returns the offers without Wander. The cases each take something away and compare
 * the rest, order included.
 */
#include "events/need_offers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../support/behaviours.hpp"
#include "world/game_world.hpp"

namespace ormela::events {
namespace need_offers_test {

using world::Entity;
using world::GameWorld;
using world::IdleOffer;

using world::JobType;

// The need offers a pawn gets in a world set up by `arrange`: hungry (80), tired (70) and unhappy
// (10), with food and a leisure item in sight unless `arrange` changes that.
std::vector<std::pair<JobType, std::uint32_t>> need_offers(const std::function<void(GameWorld&, Entity)>& arrange) {
  GameWorld world(registry::Registry{}, testing::registered_behaviours());
  world.cartographer.create_map("map_a", 40, 40);
  const Entity pawn = world.spawn_raw(Position{5, 5, "map_a"}, Pawn{}, Hunger{80.0, 100.0},
                                      Tiredness{70.0, 100.0}, Mood{10.0})
                          .first;
  // The food is two cells from the pawn and the leisure item three, so the case with Eyes{1} loses
  // sight of both.
  world.spawn_raw(Position{7, 5, "map_a"}, Edible{5.0});
  world.spawn_raw(Position{5, 8, "map_a"}, LeisureItem{2.0});
  // Runs after the spawns and before the offers are gathered, so a case can replace or remove what
  // the pawn already has.
  arrange(world, pawn);
  std::vector<std::pair<JobType, std::uint32_t>> out;
  for (const IdleOffer& o : testing::job_offers(world, pawn)) {
    // An offer that comes from a need belongs to no work category, and neither does Wander.
    EXPECT_FALSE(o.work_category);
    if (o.job_type != JobType::Wander) out.emplace_back(o.job_type, o.priority);
  }
  return out;
}

TEST(NeedOffersTest, NeedsOfferEatSleepAndLeisureWhenTheirConditionsHold) {
  using Offers = std::vector<std::pair<JobType, std::uint32_t>>;
  struct Case {
    const char* name;
    std::function<void(GameWorld&, Entity)> arrange;
    Offers offers;
  };
  // The order is part of the expectation, highest priority first, since the vectors are compared
  // element by element.
  const Offers all = {{JobType::Eat, 110}, {JobType::Sleep, 108}, {JobType::Leisure, 107}};
  const std::vector<Case> cases = {
      {"every need, everything known", [](GameWorld&, Entity) {}, all},
      {"an eating cooldown withholds Eat however hungry",
       [](GameWorld& w, Entity p) { w.ecs.insert(p, world::EatNeedCooldown{3}); },
       {{JobType::Sleep, 108}, {JobType::Leisure, 107}}},
      {"no food known",
       [](GameWorld& w, Entity p) { w.ecs.insert(p, Eyes{1}); },
       {{JobType::Sleep, 108}}},
      {"no sight: Sleep is all (a bed is the Sleep job's concern)",
       [](GameWorld& w, Entity p) { w.ecs.remove<Eyes>(p); },
       {{JobType::Sleep, 108}}},
      {"no need components",
       [](GameWorld& w, Entity p) {
         // With all three components gone, only Wander is left, which need_offers drops, so the
         // list is empty.
         w.ecs.remove<Hunger>(p);
         w.ecs.remove<Tiredness>(p);
         w.ecs.remove<Mood>(p);
       },
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(need_offers(c.arrange), c.offers) << c.name;
}

}  // namespace need_offers_test
}  // namespace ormela::events
