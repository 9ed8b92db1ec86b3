/*
 * Carries out orders that place zones, building blueprints and planting sites, and that take
 * blueprints back. Placing a building or plant checks the definition and other limits first and
 * spawns after, so a refused order seldom touches the world; the new entity then gets its
 * blueprint look and a progress component. Cancelling looks for that same component, checks the
 * owner, clears the jobs aimed at the entity and destroys it. Refusals travel back as text in a
 * `Result`. Some functions take a player and find or create the faction, others are handed the
 * faction.
 */
#include "orders/actions.hpp"

#include <utility>
#include <vector>

#include "world/events.hpp"
#include "world/faction_ownership.hpp"
#include "interior_layout.hpp"
#include "jobs/job_ops.hpp"
#include "utils/fatal_error.hpp"
#include "utils/log.hpp"
#include "orders/placement_bounds.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"
#include "world/spawn.hpp"

namespace ormela::orders {

using world::Refused;
using world::SpawnContext;

namespace {

// The leading space belongs to the suffix, since it is joined straight to the display name: "Hut"
// becomes "Hut (building)".
constexpr std::string_view kBuildingSuffix = " (building)";
constexpr std::string_view kPlantingSuffix = " (planting)";

std::string quoted(std::string_view client_text) { return "'" + utils::log_safe(client_text) + "'"; }

std::string cell_text(std::int32_t x, std::int32_t y) {
  return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// One (kind, count) row per requirement, in the definition's order; chances are not carried over.
std::vector<MaterialCount> material_list(const std::vector<registry::ItemCount>& items) {
  std::vector<MaterialCount> out;
  out.reserve(items.size());
  for (const registry::ItemCount& item : items) out.emplace_back(EntityType(item.type), item.count);
  return out;
}

// The blueprint sprite cell and the name "{display name}{suffix}", each only where the entity has
// that component.
void dress_blueprint(GameWorld& world, Entity blueprint, std::string_view display_name, std::string_view suffix) {
  if (Render* render = world.ecs.get<Render>(blueprint)) {
    render->sprite_x = kBlueprintSpriteX;
    render->sprite_y = kBlueprintSpriteY;
  }
  if (Name* name = world.ecs.get<Name>(blueprint)) {
    name->full = std::string(display_name) + std::string(suffix);
    name->first = std::string(display_name);
  }
}

// Checks shared by both ways of placing a construction: the definition exists, is not planted and
// is buildable.
Result<const registry::EntityDef*> buildable_def(const GameWorld& world, std::string_view building_type) {
  const registry::EntityDef* def = world.registry.get(building_type);
  if (def == nullptr) return Refused{"Unknown buildable: " + std::string(building_type)};
  // Tested before `buildable`, so a plant gets a pointer to the right menu. `create_planting` in
  // turn refuses whatever is buildable, so a definition with both parts can be placed by neither
  // order.
  if (def->plantable) {
    return Refused{"'" + std::string(building_type) + "' is planted via the plant menu, not construction"};
  }
  if (!def->buildable) return Refused{"Unknown buildable: " + std::string(building_type)};
  return def;
}

// The cell `offset` away from (x, y), in 64 bits so that no sum wraps onto the map.
std::pair<std::int64_t, std::int64_t> cell_at_offset(std::int32_t x, std::int32_t y, I32Pair offset) {
  // For x = 2147483647 and an offset of 1 this gives 2147483648, where a 32-bit sum would
  // overflow.
  return {std::int64_t{x} + offset.first, std::int64_t{y} + offset.second};
}

bool lies_on_map(const GameWorld& world, std::string_view area, std::pair<std::int64_t, std::int64_t> cell) {
  // An area without a map contains no cell, so the answer is false. Cells count from 0: on a map
  // 50 wide, column 49 is the last one inside.
  const world::Carte* map = world.cartographer.get_map(area);
  return map != nullptr && cell.first >= 0 && cell.second >= 0 && cell.first < std::int64_t{map->width} &&
         cell.second < std::int64_t{map->height};
}

std::string off_map_text(std::string_view what, std::pair<std::int64_t, std::int64_t> cell) {
  return std::string(what) + " cell (" + std::to_string(cell.first) + "," + std::to_string(cell.second) +
         ") lies outside the map";
}

U32Pair interior_size_of(const registry::BuildableDef& buildable) {
  return buildable.interior_size ? *buildable.interior_size : U32Pair{kDefaultInteriorWidth, kDefaultInteriorHeight};
}

// The sprite, name and `UnderConstruction` of a new construction blueprint.
void outfit_construction_blueprint(GameWorld& world, Entity blueprint, const registry::EntityDef& def) {
  dress_blueprint(world, blueprint, def.display_name, kBuildingSuffix);
  // Work starts at 0.0. `def.buildable` must be set; both callers take `def` from `buildable_def`,
  // which has checked it.
  world.ecs.insert(blueprint, UnderConstruction{0.0, material_list(def.buildable->requirements)});
}

template <class Data>
bool job_aims_at(const world::Job& job, Entity target) {
  // `get_if` gives null when the job holds another kind of data, so a job of a different kind is
  // not matched even if it concerns the same entity.
  const Data* data = std::get_if<Data>(&job.data);
  return data != nullptr && data->entity == target;
}

// The common steps of taking a blueprint back. `Marker` is the component that makes the entity a
// blueprint of this kind, `Data` the job data of the work on it.
template <class Marker, class Data>
Result<Done> cancel_blueprint(GameWorld& world, std::string_view player, std::string_view entity_id,
                                 std::string_view not_this_kind, std::string_view not_yours,
                                 std::string_view log_word) {
  const std::optional<Entity> found = world.entity_by_id(entity_id);
  if (!found) return Refused{"Entity not found"};
  const Entity blueprint = *found;
  // The kind is tested before the owner, so another player's finished building is refused with
  // `not_this_kind`, not `not_yours`. Nothing has changed in the world up to the end of these
  // checks.
  if (!world.ecs.has<Marker>(blueprint)) return Refused{std::string(not_this_kind)};
  if (!owned_by(world, blueprint, player)) return Refused{std::string(not_yours)};

  // Collect first: clearing a job changes the store and raises events.
  std::vector<Entity> workers;
  world.ecs.each<world::Job>([&](Entity pawn, const world::Job& job) {
    if (job_aims_at<Data>(job, blueprint)) workers.push_back(pawn);
  });
  // Jobs are cleared while the blueprint still exists, so no pawn keeps a job of this kind whose
  // target is gone.
  for (const Entity pawn : workers) jobs::clear_job(world, pawn);

  world.destroy_entity(blueprint);
  utils::log_line("[game] " + std::string(log_word) + " " + quoted(entity_id) + " cancelled by " + quoted(player));
  return Done{};
}

}  // namespace

std::vector<Opening> building_openings(const registry::BuildableDef& buildable) {
  std::vector<Opening> openings;
  // The two tests are independent, giving none, one or two openings, the door first. A door
  // without its own offset falls back to the default, while a portal exists only where its offset
  // is given.
  if (buildable.creates_interior) openings.push_back(Opening{"Door", buildable.door_offset.value_or(kDefaultDoorOffset)});
  if (buildable.portal_offset) openings.push_back(Opening{"Portal", *buildable.portal_offset});
  return openings;
}

std::optional<std::string> opening_off_map_refusal(const GameWorld& world, std::string_view area,
                                                   const registry::BuildableDef& buildable, std::int32_t x,
                                                   std::int32_t y) {
  // The first opening off the map decides the text. A building at (0,5) with a door offset of
  // (-1,0) is refused with "Door cell (-1,5) lies outside the map"; one without openings passes.
  for (const Opening& opening : building_openings(buildable)) {
    const auto cell = cell_at_offset(x, y, opening.offset);
    if (!lies_on_map(world, area, cell)) return off_map_text(opening.what, cell);
  }
  return std::nullopt;
}

void create_zone(GameWorld& world, std::string_view player, std::string_view area, std::int32_t x, std::int32_t y,
                 std::uint32_t width, std::uint32_t height, ZoneType zone_type, bool replant_trees) {
  const Entity faction = world::find_or_create_faction(world, player, player);
  spawn_zone(world, area, x, y, width, height, zone_type, replant_trees, faction);
  utils::log_line("[game] Zone '" + std::string(as_str(zone_type)) + "' created at " + cell_text(x, y) + " " +
                  std::to_string(width) + "x" + std::to_string(height) + " in " + quoted(area) +
                  " (replant=" + (replant_trees ? "true" : "false") + ")");
}

std::string create_faction_zone(GameWorld& world, Entity faction, std::string_view area, std::int32_t x,
                                std::int32_t y, std::uint32_t width, std::uint32_t height, ZoneType zone_type) {
  // Unlike `create_zone`, this takes no replant choice and passes false. The caller gets the
  // zone's string id, or an empty string if it has none.
  const Entity zone = spawn_zone(world, area, x, y, width, height, zone_type, false, faction);
  return world.get_string_id(zone).value_or(std::string());
}

Result<Done> create_construction(GameWorld& world, std::string_view player, std::string_view area,
                                    std::string_view building_type, std::int32_t x, std::int32_t y,
                                    const std::optional<InteriorLayout>& sent_layout) {
  Result<const registry::EntityDef*> checked = buildable_def(world, building_type);
  if (!checked) return std::move(checked).refusal();
  // The registry is read-only once loaded, so the definition outlives this operation.
  const registry::EntityDef& def = *checked.value();
  const registry::BuildableDef& buildable = *def.buildable;
  // Used only for a layout; a building without an interior never has one past the checks below, so
  // the defaults do no harm there.
  const auto [width, height] = interior_size_of(buildable);

  std::optional<InteriorLayout> layout;
  // A sent layout wins over the default, but is refused for a building without an interior. Sent
  // or default, the layout goes through the same validation against the interior size.
  if (sent_layout) {
    if (!buildable.creates_interior) return Refused{"Interior layout is only for buildings with an interior"};
    layout = *sent_layout;
  } else if (buildable.creates_interior) {
    layout = default_interior_layout(width, height);
  }
  if (layout) {
    if (std::optional<std::string> error = validate_interior_layout(*layout, width, height)) {
      return Refused{std::move(*error)};
    }
  }

  if (std::optional<std::string> off_map = opening_off_map_refusal(world, area, buildable, x, y)) {
    return Refused{std::move(*off_map)};
  }
  if (std::optional<std::string> full = site_bound_refusal(world, player)) return Refused{std::move(*full)};

  // Looked up only after the checks above, so an order they refuse does not create a faction.
  const Entity faction = world::find_or_create_faction(world, player, player);
  SpawnContext ctx = SpawnContext::at(area, x, y);
  ctx.faction = faction;
  ctx.construction_blueprint = true;
  const std::optional<Entity> spawned = world.spawn(building_type, std::move(ctx));
  // The definition was found and checked above, so a failed spawn means a broken invariant and not
  // a bad order; it throws instead of refusing.
  if (!spawned) throw utils::FatalError("validated buildable def");
  const Entity blueprint = *spawned;
  outfit_construction_blueprint(world, blueprint, def);

  if (layout) {
    world.ecs.insert(blueprint, *layout);
    world::ValidateInteriorLayoutData check{*layout, width, height, false};
    world.emit(blueprint, world::Event::validate_interior_layout, check);
    // Handlers of the event answer through `rejected`. This is the one refusal that comes after
    // the spawn, so the blueprint has to be destroyed again.
    if (check.rejected) {
      world.destroy_entity(blueprint);
      return Refused{"Interior layout rejected"};
    }
  }
  world.mark_dirty(blueprint);
  utils::log_line("[game] Blueprint " + quoted(building_type) + " placed at " + cell_text(x, y) + " in " +
                  quoted(area));
  return Done{};
}

Result<std::string> create_faction_construction(GameWorld& world, Entity faction, std::string_view area,
                                                   std::string_view building_type, std::int32_t x, std::int32_t y) {
  Result<const registry::EntityDef*> checked = buildable_def(world, building_type);
  if (!checked) return std::move(checked).refusal();
  const registry::EntityDef& def = *checked.value();
  // The site bound comes before the openings here, so an order that fails both is refused for the
  // bound; `create_construction` tests them the other way round. This path also takes no layout
  // and attaches none.
  if (std::optional<std::string> full = site_bound_refusal(world, faction_owner_id(world, faction))) {
    return Refused{std::move(*full)};
  }
  if (std::optional<std::string> off_map = opening_off_map_refusal(world, area, *def.buildable, x, y)) {
    return Refused{std::move(*off_map)};
  }

  SpawnContext ctx = SpawnContext::at(area, x, y);
  ctx.faction = faction;
  ctx.construction_blueprint = true;
  const std::optional<Entity> spawned = world.spawn(building_type, std::move(ctx));
  if (!spawned) return Refused{"Failed to spawn " + std::string(building_type)};
  outfit_construction_blueprint(world, *spawned, def);
  world.mark_dirty(*spawned);
  return world.get_string_id(*spawned).value_or(std::string());
}

Result<Done> create_planting(GameWorld& world, Entity faction, std::string_view area,
                                std::string_view plant_type, std::int32_t x, std::int32_t y) {
  const registry::EntityDef* def = world.registry.get(plant_type);
  if (def == nullptr) return Refused{"Unknown plant: " + std::string(plant_type)};
  if (def->buildable) {
    return Refused{"'" + std::string(plant_type) + "' is built via construction, not planting"};
  }
  if (!def->plantable) return Refused{"Unknown plant: " + std::string(plant_type)};
  if (std::optional<std::string> full = site_bound_refusal(world, faction_owner_id(world, faction))) {
    return Refused{std::move(*full)};
  }
  // The checks above give a single order its precise refusal and its site bound; spawning and
  // outfitting are left to the shared function.
  return create_planting_in_checked_batch(world, faction, area, plant_type, x, y);
}

Result<Done> create_planting_in_checked_batch(GameWorld& world, Entity faction, std::string_view area,
                                              std::string_view plant_type, std::int32_t x, std::int32_t y) {
  const registry::EntityDef* def = world.registry.get(plant_type);
  // The definition is tested again because it is read below, but the site bound is not: a caller
  // that comes here directly must have checked it for its whole batch.
  if (def == nullptr || def->buildable || !def->plantable) return Refused{"Unknown plant: " + std::string(plant_type)};

  SpawnContext ctx = SpawnContext::at(area, x, y);
  ctx.faction = faction;
  ctx.planting_blueprint = true;
  const std::optional<Entity> site = world.spawn(plant_type, std::move(ctx));
  if (!site) return Refused{"Failed to spawn plant " + std::string(plant_type)};
  outfit_planting_blueprint(world, *site, def->display_name, *def);
  utils::log_line("[game] Planting " + quoted(plant_type) + " at " + cell_text(x, y) + " in " + quoted(area));
  return Done{};
}

void outfit_planting_blueprint(GameWorld& world, Entity site, std::string_view display_name,
                               const registry::EntityDef& def) {
  dress_blueprint(world, site, display_name, kPlantingSuffix);
  // A definition that is not plantable gets an empty material list, so its unset `plantable` is
  // never read.
  world.ecs.insert(site, BeingPlanted{0.0, def.plantable ? material_list(def.plantable->requirements)
                                                         : std::vector<MaterialCount>{}});
  world.mark_dirty(site);
}

Result<Done> cancel_construction(GameWorld& world, std::string_view player, std::string_view entity_id) {
  // The marker and the job data must name the same kind of work: with a mismatched pair, the
  // builders' jobs would outlive the blueprint.
  return cancel_blueprint<UnderConstruction, world::job_data::Construction>(
      world, player, entity_id, "Not under construction", "Not your construction", "Construction");
}

Result<Done> cancel_planting(GameWorld& world, std::string_view player, std::string_view entity_id) {
  // A construction blueprint has no `BeingPlanted`, so its id is refused here with "Not being
  // planted".
  return cancel_blueprint<BeingPlanted, world::job_data::Planting>(world, player, entity_id, "Not being planted",
                                                                   "Not your planting site", "Planting");
}

}  // namespace ormela::orders
