/*
 * Answers a pawn's request for job offers with at most one construction, one planting and one
 * crafting offer, each naming a concrete target. Each handler resolves the pawn's id once and
 * hands first_open_site a predicate that tests permission, claims and remaining work, while the
 * search itself adds areas and walking reach. The chosen site's data is then read again to fill
 * the offer. The handlers reserve nothing themselves; they only append to the list in the payload.
 */
#include "events/site_offers.hpp"

#include <optional>
#include <string>
#include <vector>

#include "jobs/target_search.hpp"
#include "work_kinds.hpp"
#include "world/game_world.hpp"

namespace ormela::events::site_offers {
namespace {

using world::CandidateClass;

// The first member of the class in store order, among the areas the pawn can reach, that `open`
// accepts and that the pawn can walk to; none for a pawn without `Position`.
template <class Open>
std::optional<Entity> first_open_site(const GameWorld& world, Entity pawn, CandidateClass cls, Open&& open) {
  const Position* at = world.ecs.get<Position>(pawn);
  if (at == nullptr) return std::nullopt;
  const Position here = *at;
  std::optional<Entity> first;
  for (const std::string& area : world.cartographer.reachable_group(here.area)) {
    // Each area's list is in store order: its first open site is the only one that can come first.
    for (const Entity site : world.candidates().in_area(cls, area)) {
      // The lowest index found so far is kept across areas, so the order in which the areas come
      // does not matter. With 40 in hand, an area listing 12 and 55 can still win with 12, but one
      // that starts at 55 is dropped at once, since its later sites have higher indices still.
      if (first && site.index > first->index) break;
      // The predicate runs before the reach test, so footprints and walking are examined only for
      // sites that are otherwise open.
      if (open(site) && !jobs::target_out_of_reach(world, here, jobs::footprint_of(world, site))) {
        first = site;
        break;
      }
    }
  }
  return first;
}

// Claimed and suspended sites are left alone until released or resumed.
bool free_to_take(const GameWorld& world, Entity site) {
  return !world.ecs.has<Reserved>(site) && !world.ecs.has<SuspendedWorkOrder>(site);
}

// Keeps the input order: counts 3, 0, 2 give 3, 2. An empty result does not withdraw an offer,
// because a site that needs no more material can still have work left.
std::vector<MaterialCount> rows_still_needed(const std::vector<MaterialCount>& needed) {
  std::vector<MaterialCount> rows;
  for (const MaterialCount& row : needed) {
    if (row.second > 0) rows.push_back(row);
  }
  return rows;
}

}  // namespace

void on_get_job_offers_construction(GameWorld& world, Entity entity, world::Payload& payload) {
  auto* offers = payload.get_if<world::GetJobOffersData>();
  if (offers == nullptr) return;
  const std::string owner = jobs::get_pawn_id(world, entity).value_or(std::string());
  const std::optional<Entity> site = first_open_site(world, entity, CandidateClass::Blueprint, [&](Entity bp) {
    const UnderConstruction* progress = world.ecs.get<UnderConstruction>(bp);
    const Buildable* buildable = world.ecs.get<Buildable>(bp);
    // Membership in the Blueprint class is taken to imply both components, so the pointers are
    // used directly. Work of 9 out of 10 keeps the site open, 10 out of 10 closes it.
    return jobs::pawn_can_work_target(world, owner, bp) && free_to_take(world, bp) &&
           !(progress->work_done >= buildable->work_required);
  });
  if (!site) return;
  std::vector<MaterialCount> rows = rows_still_needed(world.ecs.get<UnderConstruction>(*site)->needed);
  // The rows are a snapshot taken when the offer is made; later deliveries do not change them.
  offers->offers.push_back(world::IdleOffer{world::job_data::Construction{*site, std::move(rows)},
                                     work_kind_name(WorkKind::Construction),
                                     kConstructionPriority, world::JobType::Construct});
}

void on_get_job_offers_planting(GameWorld& world, Entity entity, world::Payload& payload) {
  auto* offers = payload.get_if<world::GetJobOffersData>();
  if (offers == nullptr) return;
  const std::string owner = jobs::get_pawn_id(world, entity).value_or(std::string());
  const std::optional<Entity> site = first_open_site(world, entity, CandidateClass::PlantingSite, [&](Entity ps) {
    const BeingPlanted* progress = world.ecs.get<BeingPlanted>(ps);
    const Plantable* plantable = world.ecs.get<Plantable>(ps);
    // PlantingSite members must likewise carry both BeingPlanted and Plantable, or the comparison
    // has nothing to read.
    return jobs::pawn_can_work_target(world, owner, ps) && free_to_take(world, ps) &&
           !(progress->work_done >= plantable->work_required);
  });
  if (!site) return;
  std::vector<MaterialCount> rows = rows_still_needed(world.ecs.get<BeingPlanted>(*site)->needed);
  offers->offers.push_back(world::IdleOffer{world::job_data::Planting{*site, std::move(rows)},
                                     work_kind_name(WorkKind::Growing), kPlantingPriority,
                                     world::JobType::Plant});
}

void on_get_job_offers_craft(GameWorld& world, Entity entity, world::Payload& payload) {
  auto* offers = payload.get_if<world::GetJobOffersData>();
  if (offers == nullptr) return;
  // Crafting, like every other work, is offered only to the pawns of the workshop's owner.
  const std::string owner = jobs::get_pawn_id(world, entity).value_or(std::string());
  const std::optional<Entity> workshop = first_open_site(world, entity, CandidateClass::Workshop, [&](Entity ws) {
    const WorkshopState* state = world.ecs.get<WorkshopState>(ws);
    // Here the state may be absent, so it is tested before the queue is read. An empty queue means
    // there is nothing to craft.
    return jobs::pawn_can_work_target(world, owner, ws) && free_to_take(world, ws) && state != nullptr &&
           !state->queue.empty();
  });
  if (!workshop) return;
  // The predicate has just seen a state with a non-empty queue, so front() is valid. The recipe is
  // copied and stays in the queue.
  std::string recipe = world.ecs.get<WorkshopState>(*workshop)->queue.front();
  offers->offers.push_back(world::IdleOffer{world::job_data::CraftJob{*workshop, std::move(recipe)},
                                     work_kind_name(WorkKind::Craft),
                                     kCraftPriority, world::JobType::Craft});
}

// The three labels share one event, so a single request can bring a pawn up to three offers from
// here.
void register_handlers(world::Events& events) {
  events.on(world::Event::get_job_offers, "Construction", on_get_job_offers_construction);
  events.on(world::Event::get_job_offers, "Planting", on_get_job_offers_planting);
  events.on(world::Event::get_job_offers, "Craft", on_get_job_offers_craft);
}

}  // namespace ormela::events::site_offers
