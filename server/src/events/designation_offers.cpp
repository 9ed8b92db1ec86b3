#include "events/designation_offers.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>

#include "jobs/target_search.hpp"
#include "work_kind_name.hpp"
#include "world/game_world.hpp"

namespace ormela::events::designation_offers {
namespace {

// One handler per row, so that each registration is a plain function.
template <std::size_t Row>
void on_get_job_offers(GameWorld& world, Entity entity, Payload& payload) {
  offer_designated_work(world, entity, payload, kDesignationOffers[Row]);
}

template <std::size_t... Row>
void register_rows(Events& events, std::index_sequence<Row...>) {
  (events.on(Event::get_job_offers, std::string(kDesignationOffers[Row].label), on_get_job_offers<Row>), ...);
}

// Every designation kind has exactly one row, and each row's work category is a work kind pawns
// have a preference for.
constexpr bool one_row_per_designation_kind() {
  for (std::size_t kind = 0; kind < kDesignationKindNames.size(); ++kind) {
    std::size_t rows = 0;
    for (const DesignationOffer& row : kDesignationOffers) {
      if (static_cast<std::size_t>(row.designation) == kind) ++rows;
    }
    if (rows != 1) return false;
  }
  return std::size(kDesignationOffers) == kDesignationKindNames.size();
}
constexpr bool categories_are_work_kinds() {
  for (const DesignationOffer& row : kDesignationOffers) {
    if (std::find(std::begin(kDefaultWorkKinds), std::end(kDefaultWorkKinds), row.work_category) ==
        std::end(kDefaultWorkKinds)) {
      return false;
    }
  }
  return true;
}
static_assert(one_row_per_designation_kind());
static_assert(categories_are_work_kinds());

}  // namespace

void offer_designated_work(GameWorld& world, Entity entity, Payload& payload, const DesignationOffer& row) {
  auto* offers = payload.get_if<GetJobOffersData>();
  if (offers == nullptr) return;
  if (!jobs::has_designated_target(world, entity, row.designation)) return;
  offers->offers.push_back(IdleOffer{jobs::job_data::None{}, row.work_category, row.priority, row.job_type});
}

void register_handlers(Events& events) {
  register_rows(events, std::make_index_sequence<std::size(kDesignationOffers)>{});
}

}  // namespace ormela::events::designation_offers
