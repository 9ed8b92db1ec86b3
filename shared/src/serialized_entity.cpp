/*
 * Encodes an inventory slot as a positional array; the snapshot overload only unpacks its fields
 * into the shared writer.
 */
#include "serialized_entity.hpp"

namespace ormela {

void write_inventory_slot(MsgpackWriter& w, std::string_view item_id, std::string_view entity_type,
                          std::uint32_t count, std::uint32_t max,
                          std::optional<std::uint64_t> perishable_expires_at_tick) {
  // Exactly this many values must follow, in field-table order.
  w.write_array_header(kInventorySlotFieldCount);
  w.write_str(item_id);
  w.write_str(entity_type);
  w.write_uint(count);
  w.write_uint(max);
  if (perishable_expires_at_tick) {
    w.write_uint(*perishable_expires_at_tick);
  } else {
    // Nil holds the fifth position, so the array length never varies.
    w.write_nil();
  }
}

void write(MsgpackWriter& w, const InventorySlotSnapshot& v) {
  write_inventory_slot(w, v.item_id, v.entity_type.as_str(), v.count, v.max, v.perishable_expires_at_tick);
}

}  // namespace ormela
