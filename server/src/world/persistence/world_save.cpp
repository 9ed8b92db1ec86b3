#include "world/persistence/world_save.hpp"

#include "faction/faction_member.hpp"
#include "jobs/job_model.hpp"
#include "world/persistence/entity_fields.hpp"
#include "world/persistence/saved_job_conversion.hpp"
#include "world/persistence/snapshot_codec.hpp"

namespace ormela::persistence {
namespace {

SavedEntity save_entity(const world::GameWorld& world, world::Entity entity, const std::string& id,
                        const IdOfEntity& id_of) {
  const world::Ecs& ecs = world.ecs;
  SavedEntity saved;
  saved.id = id;
  PlainComponentFields::each([&]<auto Field>() {
    using C = FieldComponent<Field>;
    if (const C* component = ecs.get<C>(entity)) saved.*Field = *component;
  });
  if (ecs.has<Blocking>(entity)) saved.blocking = true;
  if (ecs.has<Hostile>(entity)) saved.hostile = true;
  if (ecs.has<Haulable>(entity)) saved.haulable = true;
  if (const jobs::Job* job = ecs.get<jobs::Job>(entity)) saved.job = job_to_saved(*job, id_of);
  if (const jobs::ActiveTask* task = ecs.get<jobs::ActiveTask>(entity)) {
    saved.active_task = active_task_to_saved(*task, id_of);
  }
  if (const jobs::EatNeedCooldown* cooldown = ecs.get<jobs::EatNeedCooldown>(entity)) {
    saved.eat_need_cooldown = cooldown->ticks_left;
  }
  if (const faction::FactionMember* member = ecs.get<faction::FactionMember>(entity)) {
    if (std::optional<std::string> faction_id = world.get_string_id(member->faction)) {
      saved.faction_member = std::move(*faction_id);
    }
  }
  return saved;
}

// The id of the first entity whose record alone writes a number that is not finite.
std::string entity_with_non_finite_number(const WorldSnapshot& snapshot) {
  for (const SavedEntity& entity : snapshot.entities) {
    WorldSnapshot single;
    single.entities.push_back(entity);
    if (write_snapshot(single).holds_non_finite_float) return entity.id;
  }
  return {};
}

}  // namespace

WorldSnapshot snapshot_world(const world::GameWorld& world) {
  WorldSnapshot snapshot;
  snapshot.current_tick = world.tick;
  snapshot.maps.reserve(world.cartographer.maps().size());
  for (const auto& [area, map] : world.cartographer.maps()) {
    snapshot.maps.push_back(SavedMap{map.id, map.grid, map.width, map.height, map.display_name, map.owner_id});
  }
  snapshot.portals.reserve(world.cartographer.portals().size());
  for (const world::PortalEdge& edge : world.cartographer.portals()) {
    snapshot.portals.push_back(SavedPortalEdge{edge.area_a, edge.pos_a, edge.area_b, edge.pos_b});
  }
  const IdOfEntity id_of = [&world](world::Entity e) { return world.get_string_id(e); };
  snapshot.entities.reserve(world.entity_ids.size());
  world.ecs.each_entity([&](world::Entity entity) {
    const auto id = world.entity_ids.find(entity);
    if (id == world.entity_ids.end()) return;
    snapshot.entities.push_back(save_entity(world, entity, id->second, id_of));
  });
  return snapshot;
}

WorldSaveText save_to_json(const world::GameWorld& world) {
  const WorldSnapshot snapshot = snapshot_world(world);
  SnapshotText written = write_snapshot(snapshot);
  WorldSaveText result{std::move(written.text), std::nullopt};
  if (written.holds_non_finite_float) {
    result.refusal = "entity '" + entity_with_non_finite_number(snapshot) + "' holds a number that is not finite";
  }
  return result;
}

}  // namespace ormela::persistence
