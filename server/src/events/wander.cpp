/*
 * Adds a Wander offer to every request it receives, without looking at the world or the entity, so
 * the list is not left empty after it has run.
 */
#include "events/wander.hpp"

namespace ormela::events::wander {

void on_get_job_offers(GameWorld&, Entity, world::Payload& payload) {
  auto* asked = payload.get_if<world::GetJobOffersData>();
  if (asked == nullptr) return;
  asked->offers.push_back(
      world::IdleOffer{world::job_data::None{}, std::nullopt, kWanderPriority, world::JobType::Wander});
}

void register_handlers(world::Events& events) { events.on(world::Event::get_job_offers, "Wander", on_get_job_offers); }

}  // namespace ormela::events::wander
