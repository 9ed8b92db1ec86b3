#include "serialized_entity.hpp"

#include "wire_writes.hpp"

namespace ormela {
namespace {

template <class T>
void write_opt(MsgpackWriter& w, const std::optional<T>& v) {
  if (v) {
    write(w, *v);
  } else {
    w.write_nil();
  }
}

void write_opt(MsgpackWriter& w, const std::optional<bool>& v) {
  if (v) {
    w.write_bool(*v);
  } else {
    w.write_nil();
  }
}

void write_opt(MsgpackWriter& w, const std::optional<std::string>& v) { wire::write_optional(w, v); }

}  // namespace

void write_inventory_slot(MsgpackWriter& w, std::string_view item_id, std::string_view entity_type,
                          std::uint32_t count, std::uint32_t max,
                          std::optional<std::uint64_t> perishable_expires_at_tick) {
  w.write_array_header(kInventorySlotFieldCount);
  w.write_str(item_id);
  w.write_str(entity_type);
  w.write_uint(count);
  w.write_uint(max);
  if (perishable_expires_at_tick) {
    w.write_uint(*perishable_expires_at_tick);
  } else {
    w.write_nil();
  }
}

void write(MsgpackWriter& w, const InventorySlotSnapshot& v) {
  write_inventory_slot(w, v.item_id, v.entity_type.as_str(), v.count, v.max, v.perishable_expires_at_tick);
}

void write(MsgpackWriter& w, const SerializedEntity& v) {
  w.write_array_header(kSerializedEntityFieldCount);
  w.write_str(v.id);
  write_opt(w, v.position);
  write_opt(w, v.render);
  write_opt(w, v.name);
  write_opt(w, v.tile);
  write_opt(w, v.pawn);
  write_opt(w, v.blocking);
  write_opt(w, v.owner_id);
  write_opt(w, v.teleporter);
  write_opt(w, v.hunger);
  write_opt(w, v.tiredness);
  write_opt(w, v.mood);
  write_opt(w, v.edible);
  write_opt(w, v.perishable);
  write_opt(w, v.leisure_item);
  write_opt(w, v.sleepable);
  write_opt(w, v.sleeping);
  write_opt(w, v.inventory);
  w.write_array_header(v.inventory_slots.size());
  for (const auto& slot : v.inventory_slots) write(w, slot);
  write_opt(w, v.item_stack);
  write_opt(w, v.entity_type);
  write_opt(w, v.harvestable);
  write_opt(w, v.choppable);
  write_opt(w, v.mineable);
  write_opt(w, v.haulable);
  write_opt(w, v.designated);
  write_opt(w, v.zone);
  write_opt(w, v.size);
  write_opt(w, v.buildable);
  write_opt(w, v.under_construction);
  write_opt(w, v.plantable);
  write_opt(w, v.being_planted);
  write_opt(w, v.interior_layout);
  write_opt(w, v.workshop);
  write_opt(w, v.growable);
  write_opt(w, v.growth_sprites);
  write_opt(w, v.work_preferences);
  write_opt(w, v.skills);
  write_opt(w, v.move_path);
  write_opt(w, v.workshop_state);
  write_opt(w, v.vitality);
  write_opt(w, v.combat_disposition);
  write_opt(w, v.hostile);
  write_opt(w, v.suspended_work_order);
  write_opt(w, v.portal_link);
  write_opt(w, v.pending_portal_offers);
}

}  // namespace ormela
