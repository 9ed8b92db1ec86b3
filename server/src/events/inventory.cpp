/*
 * Binds the item spill directly to the death event, with no handler in between.
 */
#include "events/inventory.hpp"

#include "items/item_stack.hpp"

namespace ormela::events::inventory {

void register_handlers(world::Events& events) {
  events.on(world::Event::death, "Inventory", items::spill_inventory_on_death);
}

}  // namespace ormela::events::inventory
