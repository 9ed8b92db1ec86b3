/*
 * Cleans up the portal network when an entity is destroyed. The handler copies what it needs from
 * the entity, removes the link between the two cells, and for an entity with PortalLink also frees
 * the partner and withdraws the offers naming its id. The entity must still have its components
 * when the event arrives.
 */
#include "events/teleporter.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "world/game_world.hpp"
#include "portals/portals.hpp"

namespace ormela::events::teleporter {
namespace {

constexpr std::string_view kLabel = "Teleporter";

}  // namespace

void on_destroy(GameWorld& world, Entity entity, world::Payload& payload) {
  if (payload.get_if<world::NoData>() == nullptr) return;
  // Values are copied instead of keeping pointers, because the steps below change the world.
  std::optional<Teleporter> destination;
  if (const Teleporter* t = world.ecs.get<Teleporter>(entity)) destination = *t;
  std::optional<Position> cell;
  if (const Position* pos = world.ecs.get<Position>(entity)) cell = *pos;
  const bool linked = world.ecs.has<PortalLink>(entity);
  const std::optional<std::string> id = world.get_string_id(entity);

  const bool has_destination = destination.has_value() && !destination->to_area.empty();
  if (has_destination && cell) {
    world.cartographer.remove_portal_link(cell->area, I32Pair{cell->x, cell->y}, destination->to_area,
                                          I32Pair{destination->to_x, destination->to_y});
  }
  // Without PortalLink the work ends here: partners and offers concern linked portals only.
  if (!linked) return;

  // Only the portal that points back here is unlinked, never another teleporter (a door) on
  // that cell.
  if (has_destination && cell) {
    if (auto partner = ormela::world::find_portal_partner(world, *cell, *destination); partner && *partner != entity) {
      if (Teleporter* t = world.ecs.get<Teleporter>(*partner)) {
        // An empty to_area is what counts as having no destination, by the same test as
        // has_destination above.
        t->to_area.clear();
        t->to_x = 0;
        t->to_y = 0;
        t->label = std::string(kFreePortalLabel);
        world.mark_dirty(*partner);
      }
    }
  }
  if (id) ormela::portals::scrub_portal_offers_globally(world, *id);
}

void register_handlers(world::Events& events) { events.on(world::Event::on_destroy, std::string(kLabel), on_destroy); }

}  // namespace ormela::events::teleporter
