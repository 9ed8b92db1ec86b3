#include "events/designation_offers.hpp"

#include <string>

#include "jobs/target_search.hpp"
#include "world/game_world.hpp"

namespace ormela::events::designation_offers {
namespace {

// One handler per row, so that each registration is a plain function.
template <std::size_t Row>
void on_get_job_offers(GameWorld& world, Entity entity, Payload& payload) {
  offer_designated_work(world, entity, payload, kDesignationOffers[Row]);
}

}  // namespace

void offer_designated_work(GameWorld& world, Entity entity, Payload& payload, const DesignationOffer& row) {
  auto* offers = payload.get_if<GetJobOffersData>();
  if (offers == nullptr) return;
  if (!jobs::has_designated_target(world, entity, row.designation)) return;
  offers->offers.push_back(IdleOffer{jobs::job_data::None{}, row.work_category, row.priority, row.job_type});
}

void register_handlers(Events& events) {
  events.on(Event::get_job_offers, std::string(kDesignationOffers[0].label), on_get_job_offers<0>);
  events.on(Event::get_job_offers, std::string(kDesignationOffers[1].label), on_get_job_offers<1>);
  events.on(Event::get_job_offers, std::string(kDesignationOffers[2].label), on_get_job_offers<2>);
  events.on(Event::get_job_offers, std::string(kDesignationOffers[3].label), on_get_job_offers<3>);
}

}  // namespace ormela::events::designation_offers
