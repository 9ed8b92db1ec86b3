/*
 * Splits one record into what can enter the store at once and what has to wait, tying the two
 * together by the entity spawned first.
 */
#include "world/persistence/loaded_entities.hpp"

#include "world/job_model.hpp"
#include "world/persistence/entity_fields.hpp"

namespace ormela::world::persistence {

void LoadedEntities::add(SavedEntity& saved) {
  // No event, no registry lookup, no default component: the entity is what the record says.
  const world::Entity entity = store.spawn();
  // An optional without a value inserts nothing, so the entity simply lacks that component.
  PlainComponentFields::each([&]<auto Field>() {
    auto& field = saved.*Field;
    if (field) store.insert(entity, std::move(*field));
  });
  // A marker saved as false ends like a missing one: no component is inserted.
  if (saved.blocking.value_or(false)) store.insert(entity, Blocking{});
  if (saved.hostile.value_or(false)) store.insert(entity, Hostile{});
  if (saved.haulable.value_or(false)) store.insert(entity, Haulable{});
  if (saved.eat_need_cooldown) store.insert(entity, world::EatNeedCooldown{*saved.eat_need_cooldown});
  if (saved.job) deferred.jobs.push_back(DeferredJob{entity, std::move(*saved.job)});
  if (saved.active_task) deferred.tasks.push_back(DeferredTask{entity, std::move(*saved.active_task)});
  if (saved.faction_member) {
    deferred.faction_members.push_back(DeferredFactionMember{entity, std::move(*saved.faction_member)});
  }
  // Each record leaves one pair here, whatever components it held.
  ids.emplace_back(entity, std::move(saved.id));
}

}  // namespace ormela::world::persistence
