/*
 * Lets a pawn's needs compete for its next job. Each handler checks one need and appends at most
 * one offer to the shared list in the payload; none of them picks a winner or starts a job. The
 * component tests come before any target search, so the world is not searched for a pawn whose
 * need is not pressing.
 */
#include "events/need_offers.hpp"

#include "jobs/target_search.hpp"
#include "world/game_world.hpp"

namespace ormela::events::need_offers {
namespace {

// A pawn with all three needs pressing and targets known gets three offers, Eat at 110, Sleep at
// 108 and Leisure at 107.
world::IdleOffer need_offer(world::JobType type, std::uint32_t priority) {
  return world::IdleOffer{world::job_data::None{}, std::nullopt, priority, type};
}

}  // namespace

void on_get_job_offers_hunger(GameWorld& world, Entity entity, world::Payload& payload) {
  auto* offers = payload.get_if<world::GetJobOffersData>();
  if (offers == nullptr) return;
  if (world.ecs.has<world::EatNeedCooldown>(entity)) return;
  const Hunger* hunger = world.ecs.get<Hunger>(entity);
  if (hunger == nullptr || hunger->current < kHungerThreshold) return;
  if (!jobs::has_edible_target(world, entity)) return;
  offers->offers.push_back(need_offer(world::JobType::Eat, kEatPriority));
}

void on_get_job_offers_tiredness(GameWorld& world, Entity entity, world::Payload& payload) {
  auto* offers = payload.get_if<world::GetJobOffersData>();
  if (offers == nullptr) return;
  const Tiredness* tiredness = world.ecs.get<Tiredness>(entity);
  // Written as a negation so that a NaN tiredness counts as not tired.
  if (tiredness == nullptr || !(tiredness->current >= kTirednessThreshold)) return;
  offers->offers.push_back(need_offer(world::JobType::Sleep, kSleepPriority));
}

void on_get_job_offers_mood(GameWorld& world, Entity entity, world::Payload& payload) {
  auto* offers = payload.get_if<world::GetJobOffersData>();
  if (offers == nullptr) return;
  const Mood* mood = world.ecs.get<Mood>(entity);
  if (mood == nullptr || !(mood->current <= kMoodThreshold)) return;
  // Just the existence of an item counts here; the one found is dropped and does not travel with
  // the offer.
  if (!jobs::find_best_leisure(world, entity, {})) return;
  offers->offers.push_back(need_offer(world::JobType::Leisure, kLeisurePriority));
}

void register_handlers(world::Events& events) {
  events.on(world::Event::get_job_offers, "Hunger", on_get_job_offers_hunger);
  events.on(world::Event::get_job_offers, "Tiredness", on_get_job_offers_tiredness);
  events.on(world::Event::get_job_offers, "Mood", on_get_job_offers_mood);
}

}  // namespace ormela::events::need_offers
