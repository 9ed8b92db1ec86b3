/*
 * Keeps each entity's id in its slot's entry: storing grows the table when needed and overwrites
 * the entry, erasing only marks it.
 */
#include "world/slot_ids.hpp"

#include <algorithm>

namespace ormela::world {

void SlotIds::set(Entity entity, std::string_view id) {
  if (entity.index >= slots_.size()) slots_.resize(static_cast<std::size_t>(entity.index) + 1);
  Slot& slot = slots_[entity.index];
  slot.generation = entity.generation;
  if (!holds(id)) {
    slot.length = kLongId;
    return;
  }
  slot.length = static_cast<std::uint8_t>(id.size());
  std::copy(id.begin(), id.end(), slot.text.begin());
}

void SlotIds::erase(Entity entity) {
  if (entity.index >= slots_.size()) return;
  Slot& slot = slots_[entity.index];
  // A handle from an older generation must not wipe its successor's id.
  if (slot.generation == entity.generation) slot.length = kNoId;
}

}  // namespace ormela::world
