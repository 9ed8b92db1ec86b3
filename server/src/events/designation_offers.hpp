#pragma once

// The offers of designated work: a pawn that knows of a target designated for its owner is offered
// the job of that designation (harvest, chop, mine or haul), weighed by its work preferences. The
// target found is not kept: the job searches again when it plans its first step.

#include <cstdint>
#include <string_view>

#include "world/job_events.hpp"

namespace ormela::events::designation_offers {

inline constexpr std::uint32_t kGatherPriority = 5;  // Harvest, Chop, Mine
inline constexpr std::uint32_t kHaulPriority = 3;

// One designation offer: the kind of designation it looks for and what it offers.
struct DesignationOffer {
  std::string_view label;
  DesignationKind designation;
  jobs::JobType job_type;
  std::uint32_t priority;
  std::string_view work_category;
};

// The four offers, in registration order.
inline constexpr DesignationOffer kDesignationOffers[] = {
    {"Harvest", DesignationKind::Harvest, jobs::JobType::Harvest, kGatherPriority, "Harvest"},
    {"Chop", DesignationKind::Chop, jobs::JobType::Chop, kGatherPriority, "Chop"},
    {"Mine", DesignationKind::Mine, jobs::JobType::Mine, kGatherPriority, "Mine"},
    {"Haul", DesignationKind::Haul, jobs::JobType::Haul, kHaulPriority, "Haul"},
};

// The offer of `row` when the pawn finds a target designated that way for its owner.
void offer_designated_work(GameWorld& world, Entity entity, Payload& payload, const DesignationOffer& row);

// Adds "Harvest", "Chop", "Mine" and "Haul" to `get_job_offers`, in that order.
void register_handlers(Events& events);

}  // namespace ormela::events::designation_offers
