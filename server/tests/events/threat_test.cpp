/*
 * Checks how a pawn finds the nearest pawn it may attack and which combat jobs it is offered as a
 * result. Each test builds its own ThreatWorld, spawns pawns with the disposition, hostility,
 * vitality or sight that matters, and then emits the search event or asks for job offers. The
 * offer handlers also write to stderr, so a test that compares log lines starts its capture before
 * it asks for offers. The last offer in a list is the wander fallback, and combat offers come in
 * front of it.
 */
#include "events/threat.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../support/behaviours.hpp"
#include "../support/stderr_capture.hpp"
#include "jobs/tasks/claims.hpp"
#include "world/game_world.hpp"

namespace ormela::events {
namespace threat_test {

using world::Entity;
using world::Event;
using world::FindAttackableResult;
using world::GameWorld;
using world::GetJobOffersData;
using world::IdleOffer;
using world::Payload;

using world::JobType;

// The map is created in the constructor body, after the world and its registered behaviours exist,
// so the helpers below can place pawns on map_a at once.
struct ThreatWorld {
  GameWorld world{registry::Registry{}, testing::registered_behaviours()};
  ThreatWorld() { world.cartographer.create_map("map_a", 40, 40); }

  // The common base for the other spawners: it gives vitality but neither a disposition nor
  // hostility, so a test adds or removes just the component it is about.
  Entity pawn(std::int32_t x, std::int32_t y, const std::string& name) {
    return world.spawn_raw(Position{x, y, "map_a"}, Pawn{}, Name{name, name, ""}, Vitality{100.0, 100.0}).first;
  }
  Entity colonist(std::int32_t x, std::int32_t y, const std::string& name, CombatDisposition disposition) {
    const Entity e = pawn(x, y, name);
    world.ecs.insert(e, disposition);
    return e;
  }
  Entity hostile(std::int32_t x, std::int32_t y, const std::string& name) {
    const Entity e = pawn(x, y, name);
    world.ecs.insert(e, Hostile{});
    return e;
  }
  std::vector<IdleOffer> offers_for(Entity e) { return testing::job_offers(world, e); }
};

TEST(ThreatTest, TheGlobalSearchWritesTheNearestAttackablePawnOrNoneOverWhatWasThere) {
  ThreatWorld w;
  const Entity ana = w.colonist(5, 5, "Ana", CombatDisposition::Brave);
  const Entity wolf = w.hostile(8, 5, "Wolf");
  const Entity bear = w.hostile(9, 5, "Bear");

  // One request object is reused for the three searches below, so each answer has to replace the
  // one before it.
  FindAttackableResult asked;
  w.world.emit(ana, Event::get_nearest_attackable_pawn, asked);
  ASSERT_TRUE(asked.target);
  // The last field matches the squared distance: Wolf is 8 - 5 = 3 cells away, and 3 * 3 = 9. Bear
  // is 4 cells away and loses.
  EXPECT_EQ(*asked.target, (world::NearestTarget{wolf, 8, 5, "map_a", 9}));

  asked.excluded = {wolf};
  w.world.emit(ana, Event::get_nearest_attackable_pawn, asked);
  EXPECT_EQ(asked.target->entity, bear) << "the exclusion set is honoured";

  w.world.ecs.remove<Eyes>(ana);
  w.world.emit(ana, Event::get_nearest_attackable_pawn, asked);
  EXPECT_FALSE(asked.target) << "no sight: none, written over the earlier answer";

  // A payload of another kind, handed straight to the handler, must be left as it was.
  GetJobOffersData other;
  Payload wrong(other);
  threat::on_get_nearest_attackable_pawn(w.world, ana, wrong);
  EXPECT_TRUE(other.offers.empty());
}

TEST(ThreatTest, CombatOffersByDispositionAndHostilityWithTheirLogLines) {
  // A disposition of nullopt means the component is not inserted. The offers field holds just the
  // combat offers, without the closing wander fallback, and lines holds the stderr output in
  // order.
  struct Case {
    const char* name;
    std::optional<CombatDisposition> disposition;
    bool vital;
    bool hostile_self;
    bool hostile_near;
    std::vector<std::pair<JobType, std::uint32_t>> offers;
    std::vector<std::string> lines;
  };
  const std::string em = " \u2014 ";
  // Vitality matters to the disposition rule but not to the hostility rule: a Brave pawn without
  // it gets no combat offer, while a hostile one without it still attacks.
  const std::vector<Case> cases = {
      {"brave near a hostile", CombatDisposition::Brave, true, false, true, {{JobType::Attack, 218}},
       {"[idle_combat] CombatDisposition pawn=Ana Attack priority=218" + em + "Brave: fight nearest Hostile pawn"}},
      {"timid near a hostile", CombatDisposition::Timid, true, false, true, {{JobType::Flee, 220}},
       {"[idle_combat] CombatDisposition pawn=Ana Flee priority=220" + em + "Timid: flee from nearest Hostile pawn"}},
      {"brave with nobody near", CombatDisposition::Brave, true, false, false, {}, {}},
      {"brave without vitality", CombatDisposition::Brave, false, false, true, {}, {}},
      {"no disposition", std::nullopt, true, false, true, {}, {}},
      {"hostile near a pawn", std::nullopt, true, true, true, {{JobType::Attack, 217}},
       {"[idle_combat] Hostile pawn=Ana Attack priority=217" + em + "Hostile: vital pawn in range (any faction)"}},
      {"hostile without vitality still attacks", std::nullopt, false, true, true, {{JobType::Attack, 217}},
       {"[idle_combat] Hostile pawn=Ana Attack priority=217" + em + "Hostile: vital pawn in range (any faction)"}},
      {"hostile alone wanders, and says so", std::nullopt, true, true, false, {{JobType::Wander, 1}},
       {"[idle_combat] Hostile pawn=Ana Wander priority=1" + em + "Hostile: no vital pawn in range, wander"}},
      {"both, near a hostile: two offers, disposition first", CombatDisposition::Timid, true, true, true,
       {{JobType::Flee, 220}, {JobType::Attack, 217}},
       {"[idle_combat] CombatDisposition pawn=Ana Flee priority=220" + em + "Timid: flee from nearest Hostile pawn",
        "[idle_combat] Hostile pawn=Ana Attack priority=217" + em + "Hostile: vital pawn in range (any faction)"}},
  };
  for (const Case& c : cases) {
    ThreatWorld w;
    const Entity ana = w.pawn(5, 5, "Ana");
    if (c.disposition) w.world.ecs.insert(ana, *c.disposition);
    if (!c.vital) w.world.ecs.remove<Vitality>(ana);
    if (c.hostile_self) w.world.ecs.insert(ana, Hostile{});
    if (c.hostile_near) w.hostile(7, 7, "Wolf");
    // Capturing starts after the setup, so the text compared below comes from the offer request
    // alone.
    testing_support::StderrCapture capture;
    const std::vector<IdleOffer> offers = w.offers_for(ana);
    std::vector<std::pair<JobType, std::uint32_t>> combat;
    // The last offer is skipped because it is the wander fallback. A lone hostile therefore has
    // two offers, and its own Wander at priority 1 is the one compared. Writing i + 1 < size()
    // keeps an empty list from wrapping around, as size() - 1 would.
    for (std::size_t i = 0; i + 1 < offers.size(); ++i) combat.emplace_back(offers[i].job_type, offers[i].priority);
    EXPECT_EQ(combat, c.offers) << c.name;
    std::vector<std::string> lines;
    std::string text = capture.text();
    // Cuts the text at each newline. Anything after the last newline would be dropped, so a log
    // line counts only when it is terminated.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(lines, c.lines) << c.name;
    for (std::size_t i = 0; i + 1 < offers.size(); ++i) {
      EXPECT_FALSE(offers[i].work_category) << c.name;
      EXPECT_EQ(offers[i].data, world::JobData(world::job_data::None{})) << c.name;
    }
  }
}

TEST(ThreatTest, TwoPeacefulPawnsNeverOfferToFightAndAClaimedHostileIsStillFought) {
  ThreatWorld w;
  const Entity ana = w.colonist(5, 5, "Ana", CombatDisposition::Brave);
  const Entity bo = w.colonist(6, 5, "Bo", CombatDisposition::Brave);
  EXPECT_EQ(w.offers_for(ana).size(), 1u) << "Wander only";
  const Entity wolf = w.hostile(7, 5, "Wolf");
  EXPECT_EQ(w.offers_for(bo).front().job_type, JobType::Attack);
  jobs::tasks::claim_if_free(w.world, wolf, ana);  // ana's attack claims it
  const std::vector<IdleOffer> offers = w.offers_for(bo);
  // Two offers are the attack and the wander fallback.
  ASSERT_EQ(offers.size(), 2u) << "several pawns may attack one foe: the claim hides it from nobody";
  EXPECT_EQ(offers.front().job_type, JobType::Attack);
}

TEST(ThreatTest, WithoutSightNobodyIsFoundSoABlindHostileWandersAndSaysSo) {
  ThreatWorld w;
  const Entity mole = w.hostile(5, 5, "Mole");
  w.world.ecs.remove<Eyes>(mole);
  const Entity ana = w.colonist(6, 5, "Ana", CombatDisposition::Brave);
  w.world.ecs.remove<Eyes>(ana);
  testing_support::StderrCapture capture;
  const std::vector<IdleOffer> mole_offers = w.offers_for(mole);
  // The first Wander comes from the hostility rule, which also logs it; the second is the
  // fallback.
  ASSERT_EQ(mole_offers.size(), 2u);
  EXPECT_EQ(mole_offers[0].job_type, JobType::Wander);
  EXPECT_EQ(mole_offers[0].priority, 1u);
  EXPECT_EQ(w.offers_for(ana).size(), 1u) << "a blind colonist sees no threat";
  // The capture spans both requests, so this also shows that Ana's request logged nothing.
  EXPECT_EQ(capture.text(), "[idle_combat] Hostile pawn=Mole Wander priority=1 \u2014 Hostile: no vital pawn in range, wander\n");
}

}  // namespace threat_test
}  // namespace ormela::events
