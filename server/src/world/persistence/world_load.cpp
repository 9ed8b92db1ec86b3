#include "world/persistence/world_load.hpp"

#include <utility>
#include <vector>

#include "world/job_model.hpp"
#include "world/pathfinding.hpp"
#include "utils/log.hpp"
#include "world/persistence/derived_state.hpp"
#include "world/persistence/entity_fields.hpp"
#include "world/persistence/saved_references.hpp"
#include "world/persistence/snapshot_codec.hpp"

namespace ormela::persistence {
namespace {

// A map is usable only with exactly `height` rows of exactly `width` tiles: every reader of a
// tile counts on it.
std::optional<std::string> grid_shape_fault(const std::vector<SavedMap>& maps) {
  for (const SavedMap& map : maps) {
    bool fits = map.grid.size() == map.height;
    for (const auto& row : map.grid) fits = fits && row.size() == map.width;
    if (!fits) return "map '" + log_safe(map.id) + "' grid does not match its width and height";
  }
  return std::nullopt;
}

void load_cartographer(world::GameWorld& world, WorldSnapshot& snapshot) {
  std::vector<world::Carte> maps;
  maps.reserve(snapshot.maps.size());
  for (SavedMap& map : snapshot.maps) {
    maps.push_back(world::Carte{std::move(map.id), std::move(map.grid), map.width, map.height,
                                std::move(map.display_name), std::move(map.owner_id)});
  }
  std::vector<world::PortalEdge> edges;
  edges.reserve(snapshot.portals.size());
  for (SavedPortalEdge& edge : snapshot.portals) {
    edges.push_back(world::PortalEdge{std::move(edge.area_a), edge.pos_a, std::move(edge.area_b), edge.pos_b});
  }
  world.cartographer.load_from_snapshot(std::move(maps), std::move(edges));
}

// Re-creates one saved entity with its components; its job, task and membership wait in
// `deferred` until every entity exists. No event, no registry lookup, no default component.
void load_entity(world::GameWorld& world, SavedEntity& saved, DeferredReferences& deferred) {
  // The place, pawn and zone records go in through the world, which files the entity under them.
  const auto take = [](auto& field) { return field ? std::optional(std::move(*field)) : std::nullopt; };
  if (world.entity_by_id(saved.id)) {
    log_line("[load] Duplicate id '" + log_safe(saved.id) + "': the earlier entity loses it");
  }
  const world::Entity entity = world.restore_entity(saved.id, take(saved.position), take(saved.pawn), take(saved.zone));
  world::EntityStore& ecs = world.ecs;
  PlainComponentFields::each([&]<auto Field>() {
    if constexpr (world::FreeComponent<FieldComponent<Field>>) {
      auto& field = saved.*Field;
      if (field) ecs.insert(entity, std::move(*field));
    }
  });
  if (saved.blocking.value_or(false)) ecs.insert(entity, Blocking{});
  if (saved.hostile.value_or(false)) ecs.insert(entity, Hostile{});
  if (saved.haulable.value_or(false)) ecs.insert(entity, Haulable{});
  if (saved.eat_need_cooldown) ecs.insert(entity, jobs::EatNeedCooldown{*saved.eat_need_cooldown});
  if (saved.job) deferred.jobs.push_back(DeferredJob{entity, std::move(*saved.job)});
  if (saved.active_task) deferred.tasks.push_back(DeferredTask{entity, std::move(*saved.active_task)});
  if (saved.faction_member) {
    deferred.faction_members.push_back(DeferredFactionMember{entity, std::move(*saved.faction_member)});
  }
}

}  // namespace

std::optional<std::string> load_from_json(world::GameWorld& world, std::string_view text) {
  SnapshotRead read = read_snapshot(text);
  if (!read.snapshot) return "JSON parse error: " + read.error;
  WorldSnapshot& snapshot = *read.snapshot;
  if (snapshot.version != kSnapshotVersion) return "Unsupported save version: " + std::to_string(snapshot.version);
  if (std::optional<std::string> fault = grid_shape_fault(snapshot.maps)) return fault;

  // From here on nothing fails.
  world.reset_for_load(snapshot.current_tick);
  load_cartographer(world, snapshot);
  DeferredReferences deferred;
  for (SavedEntity& saved : snapshot.entities) load_entity(world, saved, deferred);
  resolve_saved_references(world, std::move(deferred));
  rebuild_derived_state(world);
  // Every map is in its final shape: its path groups are worked out before the first tick.
  for (const auto& [area, map] : world.cartographer.maps()) utils::prepare_path_groups(area, world.cartographer);
  return std::nullopt;
}

}  // namespace ormela::persistence
