/*
 * Carries out orders on single entities. The player's orders turn an id into an entity through the
 * find helpers, which answer either the entity or the refusal to hand back. Checks come before
 * writes, so a refused order leaves the world as it was. Ownership is strict for colonists,
 * workshops, zones and suspended work, while designations and leisure tags also admit entities
 * without an owner. The two queue functions keep the count in Workshop in step with the queue in
 * WorkshopState.
 */
#include "orders/colony_orders.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "float_text.hpp"
#include "jobs/job_ops.hpp"
#include "utils/ids.hpp"
#include "utils/log.hpp"
#include "world/designation.hpp"
#include "orders/area_access.hpp"
#include "orders/placement_bounds.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::orders {

using world::Refused;

namespace {

constexpr std::string_view kEntityNotFound = "Entity not found";
constexpr std::string_view kYouDontOwn = "You don't own that entity";
constexpr std::string_view kNotOwnerOfTarget = "Not owner of target entity";
constexpr std::string_view kNotYourWorkshop = "Not your workshop";
constexpr std::string_view kDesignatedByAnother = "Designated by another player";

// An entity as log lines show it: the start of its id, made safe for a log line.
std::string short_id(std::string_view id) { return utils::log_safe(utils::logged_id_prefix(id)); }

// Lenient ownership: an entity without an owner belongs to everyone.
bool open_to(const GameWorld& world, Entity entity, std::string_view player) {
  return !world.ecs.has<Owner>(entity) || owned_by(world, entity, player);
}

// Looks the id up and applies an ownership rule; the refusal text of each failed step.
Result<Entity> find_entity(const GameWorld& world, std::string_view entity_id, std::string_view not_found) {
  const std::optional<Entity> found = world.entity_by_id(entity_id);
  if (!found) return Refused{std::string(not_found)};
  return *found;
}

// The strict rule: the entity must pass owned_by. A failed lookup skips the ownership test and
// keeps its own refusal, so an unknown id answers `not_found` and someone else's entity answers
// `not_yours`.
Result<Entity> find_owned(const GameWorld& world, std::string_view player, std::string_view entity_id,
                             std::string_view not_yours, std::string_view not_found = kEntityNotFound) {
  Result<Entity> found = find_entity(world, entity_id, not_found);
  if (found && !owned_by(world, *found, player)) {
    return Refused{std::string(not_yours)};
  }
  return found;
}

// Takes the same path as find_owned but tests with open_to, for orders on things that may have no
// owner.
Result<Entity> find_open(const GameWorld& world, std::string_view player, std::string_view entity_id) {
  Result<Entity> found = find_entity(world, entity_id, kEntityNotFound);
  if (found && !open_to(world, *found, player)) {
    return Refused{std::string(kNotOwnerOfTarget)};
  }
  return found;
}

// Whether the first recipe with this id lists the workshop's kind among its workshops.
bool made_at(const registry::RecipeDef& recipe, const Workshop* workshop) {
  // Without a Workshop component the kind is empty text, so the search below needs no null branch
  // of its own.
  const std::string_view kind = workshop != nullptr ? std::string_view(workshop->workshop_type) : std::string_view();
  return std::find(recipe.workshops.begin(), recipe.workshops.end(), kind) != recipe.workshops.end();
}

// Copies the queue length into the Workshop component. Nothing here works the count out on
// reading, so code that changes the queue has to call this afterwards. An entity without a
// Workshop is passed over.
void sync_queue_count(GameWorld& world, Entity workshop, std::size_t length) {
  if (Workshop* w = world.ecs.get<Workshop>(workshop)) w->queue_count = static_cast<std::uint32_t>(length);
}

}  // namespace

Result<Done> move_colonist(GameWorld& world, std::string_view player, std::string_view entity_id, std::int32_t x,
                              std::int32_t y, std::string_view area) {
  Result<Entity> found = find_owned(world, player, entity_id, kYouDontOwn);
  if (!found) return std::move(found).refusal();
  const Entity pawn = *found;

  utils::log_line("[game] Move command: '" + utils::log_safe(entity_id) + "' -> (" + std::to_string(x) + "," +
                  std::to_string(y) + ")");
  // The old job goes through clear_job before the new one is put on the pawn, so that clear_job
  // meets the job being given up and not the move.
  jobs::clear_job(world, pawn);
  // The job keeps its own copy of the area name, because `area` is only a view of text that the
  // caller may release before the walk ends.
  world.ecs.insert(pawn, world::Job{world::JobType::MoveCommand, 0,
                                   world::job_data::MoveCommand{x, y, std::string(area)}, {}});
  return Done{};
}

// The first failed check decides the text: access to the entity, the name of the kind, whether the
// kind fits, whose map it stands on, then who designated it earlier. A misspelt kind on another
// player's entity therefore answers with the ownership refusal.
Result<Done> create_designation(GameWorld& world, std::string_view player, std::string_view entity_id,
                                   std::string_view kind) {
  Result<Entity> found = find_open(world, player, entity_id);
  if (!found) return std::move(found).refusal();
  const std::optional<DesignationKind> parsed = designation_kind_from_str(kind);
  if (!parsed) return Refused{"Unknown designation kind '" + std::string(kind) + "'"};
  if (!designation_fits(world, *found, *parsed)) {
    return Refused{"Cannot designate '" + std::string(kind) + "' on this entity"};
  }
  // Work on another player's or a computer faction's island is theirs to order: a designation
  // there would lock the target away from its owner's orders for good.
  if (const Position* at = world.ecs.get<Position>(*found)) {
    // Only an entity with a Position can be tied to a map; one without it skips this check.
    Result<Done> open = check_area_is_open_to(world, player, at->area);
    if (!open) return std::move(open).refusal();
  }
  // Another player's order stays theirs: their pawns take only their own designations.
  if (const Designated* earlier = world.ecs.get<Designated>(*found);
      earlier != nullptr && !earlier->owner_id.empty() && earlier->owner_id != player) {
    return Refused{std::string(kDesignatedByAnother)};
  }

  // An earlier designation that gets this far has no owner or is the player's own, so a player may
  // order a second kind on a target already designated.
  designate_entity(world, *found, *parsed, std::string(player));
  utils::log_line("[game] Designation '" + utils::log_safe(kind) + "' on '" + short_id(entity_id) + "'");
  return Done{};
}

Result<Done> tag_leisure(GameWorld& world, std::string_view player, std::string_view entity_id,
                            std::optional<double> quality) {
  Result<Entity> found = find_open(world, player, entity_id);
  if (!found) return std::move(found).refusal();
  // Only an absent quality becomes 1.0. A sent value, zero and negative ones included, is stored
  // unchanged once it proves finite.
  const double q = quality.value_or(kDefaultLeisureQuality);
  // A non-finite quality could not be written to a save.
  if (!std::isfinite(q)) return Refused{"Leisure quality must be a finite number"};

  const Entity spot = *found;
  world.ecs.insert(spot, LeisureItem{q});
  world.mark_dirty(spot);
  utils::log_line("[game] LeisureItem (quality " + plain_float(q) + ") on '" + short_id(entity_id) + "'");
  return Done{};
}

// Also succeeds on an entity that carries no tag: the outcome of the removal is not looked at, and
// the entity is marked dirty either way.
Result<Done> untag_leisure(GameWorld& world, std::string_view player, std::string_view entity_id) {
  Result<Entity> found = find_open(world, player, entity_id);
  if (!found) return std::move(found).refusal();
  const Entity spot = *found;
  world.ecs.remove<LeisureItem>(spot);
  world.mark_dirty(spot);
  utils::log_line("[game] LeisureItem removed from '" + short_id(entity_id) + "'");
  return Done{};
}

// The same recipe may be queued several times here, unlike in queue_recipe_on_workshop.
Result<Done> queue_recipe(GameWorld& world, std::string_view player, std::string_view workshop_id,
                             std::string_view recipe_id) {
  Result<Entity> found = find_owned(world, player, workshop_id, kNotYourWorkshop, "Workshop not found");
  if (!found) return std::move(found).refusal();
  const Entity workshop = *found;

  // An entry the crafting job cannot work off would block the queue for good.
  const registry::RecipeDef* recipe = world.registry.find_recipe(recipe_id);
  if (recipe == nullptr) return Refused{"Unknown recipe '" + std::string(recipe_id) + "'"};
  WorkshopState* state = world.ecs.get<WorkshopState>(workshop);
  // This test sits between the two recipe checks. While the workshop has no state, an unknown
  // recipe is still refused, but a known one meant for another kind of workshop is answered with
  // success and nothing is queued.
  if (state == nullptr) return Done{};
  if (!made_at(*recipe, world.ecs.get<Workshop>(workshop))) {
    return Refused{"Recipe '" + std::string(recipe_id) + "' cannot be made at this workshop"};
  }

  // Asked with the length before the append: at 63 entries one more goes in, at 64 the order is
  // refused.
  if (std::optional<std::string> full = queue_bound_refusal(state->queue.size())) return Refused{std::move(*full)};
  state->queue.emplace_back(recipe_id);
  sync_queue_count(world, workshop, state->queue.size());
  world.mark_dirty(workshop);
  utils::log_line("[game] Recipe '" + utils::log_safe(recipe_id) + "' queued");
  return Done{};
}

// Takes the entity as given: the caller answers for its owner and for the recipe suiting this kind
// of workshop. Unlike in queue_recipe, a missing WorkshopState is a refusal, so the planner can
// tell it from a recipe that was already queued.
Result<bool> queue_recipe_on_workshop(GameWorld& world, Entity workshop, std::string_view recipe_id) {
  if (world.registry.find_recipe(recipe_id) == nullptr) {
    return Refused{"Unknown recipe '" + std::string(recipe_id) + "'"};
  }
  WorkshopState* state = world.ecs.get<WorkshopState>(workshop);
  if (state == nullptr) return Refused{"Entity has no workshop state"};
  // Looked up before the bound is asked, so a full queue that already holds the recipe answers
  // false and not a refusal.
  const bool queued = std::find(state->queue.begin(), state->queue.end(), recipe_id) == state->queue.end();
  if (queued) {
    if (std::optional<std::string> full = queue_bound_refusal(state->queue.size())) return Refused{std::move(*full)};
    state->queue.emplace_back(recipe_id);
  }
  // Runs even when nothing was added, which brings a count that had drifted back to the real
  // length.
  sync_queue_count(world, workshop, state->queue.size());
  world.mark_dirty(workshop);
  return queued;
}

// Built from the constants, so the text follows the limits when they change.
std::string too_many_work_preferences_text() {
  return "Too many work preferences (at most " + std::to_string(kMaxWorkPreferenceEntries) + " entries of at most " +
         std::to_string(kMaxWorkPreferenceNameBytes) + " bytes)";
}

Result<Done> set_work_preferences(GameWorld& world, std::string_view player, std::string_view entity_id,
                                  const WorkPriorityMap& preferences) {
  // Length is counted in bytes, not characters: a name of 64 bytes passes, and a single one of 65
  // refuses the whole map.
  const bool too_long = std::any_of(preferences.begin(), preferences.end(), [](const auto& entry) {
    return entry.first.size() > kMaxWorkPreferenceNameBytes;
  });
  if (preferences.size() > kMaxWorkPreferenceEntries || too_long) return Refused{too_many_work_preferences_text()};
  Result<Entity> found = find_owned(world, player, entity_id, kYouDontOwn);
  if (!found) return std::move(found).refusal();
  const Entity pawn = *found;

  // The keys of a decoded map are distinct already, so the copy keeps them without searching.
  std::vector<std::pair<WorkKindName, std::uint32_t>> entries;
  entries.reserve(preferences.size());
  for (const auto& [kind, priority] : preferences) {
    // A priority of 9 is stored as 5, while 0 to 5 stay as sent. The type is unsigned, so no lower
    // limit is needed.
    entries.emplace_back(WorkKindName(kind), std::min(priority, kMaxWorkPriority));
  }
  // from_distinct relies on the caller for keys that differ. If the entries ever come from
  // something other than a map, duplicates have to be removed first.
  WorkPriorityTable capped = WorkPriorityTable::from_distinct(std::move(entries));
  if (WorkPreferences* stored = world.ecs.get<WorkPreferences>(pawn)) stored->preferences = std::move(capped);
  world.mark_dirty(pawn);
  utils::log_line("[game] WorkPreferences updated for '" + short_id(entity_id) + "'");
  return Done{};
}

Result<Done> update_workshop_radius(GameWorld& world, std::string_view player, std::string_view entity_id,
                                       std::uint32_t pickup_radius) {
  Result<Entity> found = find_owned(world, player, entity_id, kNotYourWorkshop);
  if (!found) return std::move(found).refusal();
  const Entity entity = *found;
  // A radius of 80 becomes 50 without a refusal, and 0 is kept.
  const std::uint32_t radius = std::min(pickup_radius, kMaxPickupRadius);
  Workshop* workshop = world.ecs.get<Workshop>(entity);
  // Ownership was settled above, so someone else's entity is answered with "Not your workshop"
  // whatever it is.
  if (workshop == nullptr) return Refused{"Not a workshop"};

  workshop->pickup_radius = radius;
  world.mark_dirty(entity);
  utils::log_line("[game] Workshop '" + short_id(entity_id) + "' pickup_radius set to " + std::to_string(radius));
  return Done{};
}

Result<Done> resume_suspended_work(GameWorld& world, std::string_view player, std::string_view entity_id) {
  Result<Entity> found = find_entity(world, entity_id, kEntityNotFound);
  if (!found) return std::move(found).refusal();
  const Entity entity = *found;
  // Tested before the owner, so an entity with nothing suspended gives every player the same
  // answer. That order is why the lookup uses find_entity and not find_owned.
  if (!world.ecs.has<SuspendedWorkOrder>(entity)) return Refused{"Nothing suspended here"};
  if (!owned_by(world, entity, player)) return Refused{"Not your work order"};

  // Only the suspension is lifted; no job is handed out here.
  world.ecs.remove<SuspendedWorkOrder>(entity);
  world.mark_dirty(entity);
  return Done{};
}

Result<Done> remove_zone(GameWorld& world, std::string_view player, std::string_view entity_id) {
  Result<Entity> found = find_owned(world, player, entity_id, "Not your zone");
  if (!found) return std::move(found).refusal();
  const Entity zone = *found;
  // Guards the destroy below: the id may name anything the player owns, and without this test a
  // zone order could destroy a colonist or a workshop.
  if (!world.ecs.has<Zone>(zone)) return Refused{"Not a zone"};

  utils::log_line("[game] Zone '" + short_id(entity_id) + "' removed by player '" + utils::log_safe(player) + "'");
  world.destroy_entity(zone);
  return Done{};
}

}  // namespace ormela::orders
