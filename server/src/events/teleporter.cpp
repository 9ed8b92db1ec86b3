#include "events/teleporter.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::events::teleporter {
namespace {

constexpr std::string_view kLabel = "Teleporter";

// The first teleporter, in store order, standing exactly on the cell.
std::optional<Entity> teleporter_at(GameWorld& world, const std::string& area, std::int32_t x, std::int32_t y) {
  std::optional<Entity> found;
  world.ecs.each<Position, Teleporter>([&](Entity e, Position& pos, Teleporter&) {
    if (!found && pos.x == x && pos.y == y && pos.area == area) found = e;
  });
  return found;
}

}  // namespace

void scrub_portal_offers(GameWorld& world, std::string_view portal_id) {
  for (Entity holder : world.ecs.collect<PendingPortalOffers>()) {
    PendingPortalOffers* offers = world.ecs.get<PendingPortalOffers>(holder);
    if (offers == nullptr) continue;
    const std::size_t before = offers->incoming.size();
    std::erase_if(offers->incoming, [&](const PortalOfferRef& ref) { return ref.portal_id == portal_id; });
    bool changed = offers->incoming.size() != before;
    if (offers->outgoing && offers->outgoing->portal_id == portal_id) {
      offers->outgoing.reset();
      changed = true;
    }
    if (changed) world.mark_dirty(holder);
  }
}

void on_destroy(GameWorld& world, Entity entity, Payload&) {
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
  if (!linked) return;

  if (has_destination) {
    if (auto partner = teleporter_at(world, destination->to_area, destination->to_x, destination->to_y)) {
      if (Teleporter* t = world.ecs.get<Teleporter>(*partner)) {
        t->to_area.clear();
        t->to_x = 0;
        t->to_y = 0;
        t->label = std::string(kFreePortalLabel);
        world.mark_dirty(*partner);
      }
    }
  }
  if (id) scrub_portal_offers(world, *id);
}

void register_handlers(Events& events) { events.on(Event::on_destroy, std::string(kLabel), on_destroy); }

}  // namespace ormela::events::teleporter
