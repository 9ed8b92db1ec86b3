/*
 * Turns the rows of the designation table into job-offer handlers. A handler is a bare function
 * pointer and cannot carry a row with it, so the row number is a template argument: one handler is
 * instantiated per row, and each forwards to a single shared function that does the search and
 * appends the offer.
 */
#include "events/designation_offers.hpp"

#include <cstddef>
#include <string>
#include <utility>

#include "jobs/target_search.hpp"
#include "work_kinds.hpp"
#include "world/game_world.hpp"

namespace ormela::events::designation_offers {
namespace {

// One handler per row, so that each registration is a plain function.
template <std::size_t Row>
void on_get_job_offers(GameWorld& world, Entity entity, world::Payload& payload) {
  offer_designated_work(world, entity, payload, world::kDesignationKinds[Row]);
}

// The fold runs over the comma operator, which evaluates left to right, so the handlers are
// registered in table order.
template <std::size_t... Row>
void register_rows(world::Events& events, std::index_sequence<Row...>) {
  (events.on(world::Event::get_job_offers, std::string(as_str(world::kDesignationKinds[Row].kind)),
             on_get_job_offers<Row>),
   ...);
}

}  // namespace

void offer_designated_work(GameWorld& world, Entity entity, world::Payload& payload,
                           const world::DesignationKindRow& row) {
  auto* offers = payload.get_if<world::GetJobOffersData>();
  if (offers == nullptr) return;
  if (!jobs::has_designated_target(world, entity, row.kind)) return;
  offers->offers.push_back(
      world::IdleOffer{world::job_data::None{}, work_kind_name(row.work_kind), row.offer_priority, row.job});
}

void register_handlers(world::Events& events) {
  register_rows(events, std::make_index_sequence<world::kDesignationKinds.size()>{});
}

}  // namespace ormela::events::designation_offers
