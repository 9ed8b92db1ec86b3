#include "events/wander.hpp"

namespace ormela::events::wander {

void on_get_job_offers(GameWorld&, Entity, Payload& payload) {
  auto* asked = payload.get_if<GetJobOffersData>();
  if (asked == nullptr) return;
  asked->offers.push_back(IdleOffer{world::job_data::None{}, std::nullopt, kWanderPriority, world::JobType::Wander});
}

void register_handlers(Events& events) { events.on(Event::get_job_offers, "Wander", on_get_job_offers); }

}  // namespace ormela::events::wander
