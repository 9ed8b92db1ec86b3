/*
 * Decides whether a pawn should fight, flee or roam and offers it the matching job. Both offer
 * handlers ask by emitting get_nearest_attackable_pawn, which is answered here through the target
 * search, so they share one rule for who may be fought. The answer serves them only as a yes or
 * no: the offers carry a job type and a priority, but no target.
 */
#include "events/threat.hpp"

#include <string>
#include <string_view>

#include "jobs/target_search.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::events::threat {
namespace {

// Whether the pawn finds a pawn to fight, asked the way every combat decision asks it.
bool finds_attackable_pawn(GameWorld& world, Entity pawn) {
  // The handlers fill this payload while emit runs, so the target can be read straight afterwards.
  world::FindAttackableResult asked;
  world.emit(pawn, world::Event::get_nearest_attackable_pawn, asked);
  return asked.target.has_value();
}

void log_offer(GameWorld& world, std::string_view handler, Entity pawn, const world::IdleOffer& offer,
               std::string_view reason) {
  utils::log_line("[idle_combat] " + std::string(handler) +
                  " pawn=" + utils::log_safe(world::pawn_log_label(world, pawn)) + " " +
                  std::string(world::as_str(offer.job_type)) + " priority=" + std::to_string(offer.priority) +
                  " \u2014 " + std::string(reason));
}

world::IdleOffer offer_of(world::JobType type, std::uint32_t priority) {
  return world::IdleOffer{world::job_data::None{}, std::nullopt, priority, type};
}

}  // namespace

void on_get_nearest_attackable_pawn(GameWorld& world, Entity entity, world::Payload& payload) {
  auto* asked = payload.get_if<world::FindAttackableResult>();
  if (asked == nullptr) return;
  // The target is assigned outright, so an answer left by an earlier handler is replaced, even by
  // an empty one.
  asked->target = jobs::find_nearest_attackable_pawn(world, entity, asked->excluded);
}

void on_get_job_offers_disposition(GameWorld& world, Entity entity, world::Payload& payload) {
  auto* offers = payload.get_if<world::GetJobOffersData>();
  if (offers == nullptr) return;
  const CombatDisposition* disposition = world.ecs.get<CombatDisposition>(entity);
  if (disposition == nullptr) return;
  const bool timid = *disposition == CombatDisposition::Timid;
  // Tested before the search, so an entity without Vitality causes neither a search nor a log
  // line.
  if (!world.ecs.has<Vitality>(entity)) return;
  if (!finds_attackable_pawn(world, entity)) return;
  // Whatever is not Timid takes the Attack branch, so a further disposition would fight unless it
  // is handled here.
  const world::IdleOffer offer =
      timid ? offer_of(world::JobType::Flee, kFleePriority) : offer_of(world::JobType::Attack, kBraveAttackPriority);
  log_offer(world, "CombatDisposition", entity, offer,
            timid ? "Timid: flee from nearest Hostile pawn" : "Brave: fight nearest Hostile pawn");
  offers->offers.push_back(offer);
}

void on_get_job_offers_hostile(GameWorld& world, Entity entity, world::Payload& payload) {
  auto* offers = payload.get_if<world::GetJobOffersData>();
  if (offers == nullptr) return;
  if (!world.ecs.has<Hostile>(entity)) return;
  const bool found = finds_attackable_pawn(world, entity);
  // An entity with both Hostile and a disposition can receive offers from both handlers; its
  // attack here has priority 217, just below the 218 of a Brave pawn.
  const world::IdleOffer offer = found ? offer_of(world::JobType::Attack, kHostileAttackPriority)
                                : offer_of(world::JobType::Wander, kHostileWanderPriority);
  log_offer(world, "Hostile", entity, offer,
            found ? "Hostile: vital pawn in range (any faction)" : "Hostile: no vital pawn in range, wander");
  offers->offers.push_back(offer);
}

void register_handlers(world::Events& events) {
  events.on(world::Event::get_nearest_attackable_pawn, "Global", on_get_nearest_attackable_pawn);
  events.on(world::Event::get_job_offers, "CombatDisposition", on_get_job_offers_disposition);
  events.on(world::Event::get_job_offers, "Hostile", on_get_job_offers_hostile);
}

}  // namespace ormela::events::threat
