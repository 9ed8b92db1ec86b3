/*
 * Sends damage events to entities and checks what the blow does to their job, their vitality and,
 * when too little is left, their life. DamageWorld supplies a world with the registered
 * behaviours, so a single hit runs through the damage handlers and on into death, whose traces are
 * the line on stderr and the entry in the destroy list. The last test calls the two damage
 * handlers directly, to hand them a payload of the wrong type.
 */
#include "events/damage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "../support/behaviours.hpp"
#include "../support/stderr_capture.hpp"
#include "world/game_world.hpp"
#include "../support/world_lists.hpp"

namespace ormela::events {
namespace damage_test {

using world::DamageData;
using world::DeathData;
using world::Entity;
using world::Event;
using world::GameWorld;
using world::Payload;

using world::JobType;

struct DamageWorld {
  GameWorld world{registry::Registry{}, testing::registered_behaviours()};
  DamageWorld() { world.cartographer.create_map("map_a", 20, 20); }

  Entity pawn(double vitality) {
    return world.spawn_raw(Position{3, 3, "map_a"}, Pawn{}, Name{"Ana Smith", "Ana", "Smith"},
                           Vitality{vitality, 100.0})
        .first;
  }
  // The payload refers to a DamageData, so it is a named local that lives until emit returns.
  void hit(Entity target, double amount, bool interrupt) {
    DamageData blow{amount, Entity{}, interrupt};
    world.emit(target, Event::damage, blow);
  }
};

TEST(DamageTest, AnInterruptingBlowCancelsEveryJobButOrdersFightsAndFlight) {
  struct Case {
    JobType kind;
    bool interrupt;
    bool keeps_job;
  };
  const std::vector<Case> cases = {
      {JobType::MoveCommand, true, true}, {JobType::Attack, true, true}, {JobType::Flee, true, true},
      {JobType::Construct, true, false},  {JobType::Wander, true, false}, {JobType::Eat, true, false},
      {JobType::Sleep, true, false},      {JobType::Construct, false, true},
  };
  for (const Case& c : cases) {
    DamageWorld w;
    const Entity pawn = w.pawn(100.0);
    const Entity site = w.world.spawn_raw(Position{4, 3, "map_a"}).first;
    // Every kind gets the same Construction data, whatever its name, so that each job has the site
    // as a target whose reservation can be released or kept.
    w.world.ecs.insert(pawn, world::Job{c.kind, 3, world::job_data::Construction{site, {}}, {}});
    w.world.ecs.insert(pawn, world::ActiveTask{world::task::Wait{10}, 2});
    w.world.reserve(site, pawn);
    w.hit(pawn, 1.0, c.interrupt);
    const std::string name = std::string(world::as_str(c.kind)) + (c.interrupt ? "" : " (no interrupt)");
    EXPECT_EQ(w.world.ecs.has<world::Job>(pawn), c.keeps_job) << name;
    EXPECT_EQ(w.world.ecs.has<world::ActiveTask>(pawn), c.keeps_job) << name;
    EXPECT_EQ(w.world.ecs.has<Reserved>(site), c.keeps_job) << name << ": a cancelled job releases its target";
    EXPECT_DOUBLE_EQ(w.world.ecs.get<Vitality>(pawn)->current, 99.0) << name;
  }

  DamageWorld w;
  const Entity idle = w.pawn(100.0);
  // A task without a job: an interrupting blow has to remove it even though there is no job to
  // cancel.
  w.world.ecs.insert(idle, world::ActiveTask{world::task::Wait{10}, 2});
  w.hit(idle, 1.0, true);
  EXPECT_FALSE(w.world.ecs.has<world::ActiveTask>(idle)) << "without a job only the running task goes";
}

TEST(DamageTest, VitalityFallsToZeroAtMostAndDeathComesAtTheMachineEpsilon) {
  struct Case {
    const char* name;
    double before;
    double amount;
    double after;
    bool dies;
  };
  // 2 to the power -52 is about 2.2e-16. A pawn left with exactly that much, or with 1e-16, dies
  // although its vitality is not zero, while 3e-16 is enough to live on.
  const double epsilon = std::ldexp(1.0, -52);
  const std::vector<Case> cases = {
      {"a blow larger than what is left", 10.0, 12.0, 0.0, true},
      {"exactly what is left", 12.0, 12.0, 0.0, true},
      {"leaves 1e-16", 1e-16, 0.0, 1e-16, true},
      {"leaves the epsilon itself", epsilon, 0.0, epsilon, true},
      {"leaves 3e-16", 3e-16, 0.0, 3e-16, false},
      {"an ordinary blow", 100.0, 12.0, 88.0, false},
      {"a negative blow heals past the maximum", 99.0, -5.0, 104.0, false},
  };
  for (const Case& c : cases) {
    DamageWorld w;
    const Entity pawn = w.pawn(c.before);
    // Spawning may have marked the pawn already, so the set is emptied to let the later check see
    // the blow's mark alone.
    w.world.dirty.clear();
    testing_support::StderrCapture capture;
    w.hit(pawn, c.amount, false);
    EXPECT_DOUBLE_EQ(w.world.ecs.get<Vitality>(pawn)->current, c.after) << c.name;
    EXPECT_TRUE(w.world.dirty.contains(pawn)) << c.name;
    EXPECT_EQ(capture.contains("[death] Ana Smith has died"), c.dies) << c.name;
    // The dead pawn is queued and not yet gone, which is why its Vitality could still be read
    // above.
    EXPECT_EQ(w.world.destroy_list().size(), c.dies ? 1u : 0u) << c.name;
  }

  DamageWorld w;
  const Entity rock = w.world.spawn_raw(Position{5, 5, "map_a"}, Name{"Rock", "Rock", ""}).first;
  w.world.dirty.clear();
  w.hit(rock, 1000.0, true);
  EXPECT_TRUE(w.world.destroy_list().empty()) << "without vitality nothing dies";
  EXPECT_FALSE(w.world.dirty.contains(rock));
}

TEST(DamageTest, APayloadOfAnotherTypeChangesNothing) {
  DamageWorld w;
  const Entity pawn = w.pawn(5.0);
  w.world.ecs.insert(pawn, world::Job{JobType::Wander, 0, world::job_data::None{}, {}});
  DeathData other;
  Payload wrong(other);
  // Called without emit, since the event would otherwise carry its proper DamageData. Both
  // handlers have to leave the job and the 5.0 vitality as they are.
  damage::on_damage_interrupt(w.world, pawn, wrong);
  damage::on_damage_vitality(w.world, pawn, wrong);
  EXPECT_TRUE(w.world.ecs.has<world::Job>(pawn));
  EXPECT_DOUBLE_EQ(w.world.ecs.get<Vitality>(pawn)->current, 5.0);
}

}  // namespace damage_test
}  // namespace ormela::events
