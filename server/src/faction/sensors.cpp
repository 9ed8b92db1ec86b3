#include "faction/sensors.hpp"

#include <algorithm>
#include <limits>
#include <span>

#include "world/game_world.hpp"
#include "world/queries.hpp"
#include "world/zone_cover.hpp"

namespace ormela::faction {

using world::Entity;
using world::Rect;

namespace {

// Up to this many stockpiles, the items on their cells are found through the cell index (or,
// when fewer, by testing the matching entities against each stockpile); more are counted against
// the cells they cover, worked out once.
constexpr std::size_t kStockpilesReadByCell = 4;

// The entities of the area that match the filter, in store order: the candidate index keeps the
// edible ones and those of each type per area.
std::span<const Entity> items_matching_in_area(const world::GameWorld& world, std::string_view area,
                                               std::string_view filter) {
  if (filter == kEdibleFilter) return world.candidates().in_area(world::CandidateClass::Edible, area);
  return world.candidates().of_type_in_area(filter, area);
}

// The cells the rectangles cover, overlaps counted twice, saturating.
std::uint64_t covered_cells(const std::vector<Rect>& rects) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t cells = 0;
  for (const auto& [x, y, w, h] : rects) {
    const std::uint64_t area = std::uint64_t{w} * h;  // at most (2^32 - 1)^2: fits
    cells = area > kMax - cells ? kMax : cells + area;
  }
  return cells;
}

}  // namespace

std::optional<CombinedSensorResult> run_sensors(const world::GameWorld& world, std::string_view faction_id,
                                                std::string_view area, const registry::DirectiveDef& directive) {
  if (directive.sensors.empty()) return std::nullopt;
  CombinedSensorResult combined;
  combined.results.reserve(directive.sensors.size());
  for (const registry::SensorDef& sensor : directive.sensors)
    combined.results.push_back(run_sensor(world, faction_id, area, sensor));
  const auto satisfied = [](const SensorResult& r) { return r.satisfied; };
  combined.satisfied = directive.gate_mode == kGateModeAny
                           ? std::any_of(combined.results.begin(), combined.results.end(), satisfied)
                           : std::all_of(combined.results.begin(), combined.results.end(), satisfied);
  return combined;
}

SensorResult run_sensor(const world::GameWorld& world, std::string_view faction_id, std::string_view area,
                        const registry::SensorDef& sensor) {
  std::uint32_t value = 0;
  if (sensor.kind == kSensorBuiltCount) {
    value = world::count_faction_buildings(world, faction_id, area, sensor.building.value_or(std::string()));
  } else if (sensor.kind == kSensorStockpileCount) {
    value = count_items_in_faction_stockpiles(world, faction_id, area,
                                              sensor.item ? std::string_view(*sensor.item) : kEdibleFilter);
  } else {
    return SensorResult{0, false};
  }
  return SensorResult{value, value >= sensor.target};
}

std::uint32_t count_items_in_faction_stockpiles(const world::GameWorld& world, std::string_view faction_id,
                                                std::string_view area, std::string_view filter) {
  const std::vector<Rect> rects = world::faction_stockpile_rects(world, faction_id, area);
  if (rects.empty()) return 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t count = 0;
  const auto add = [&](Entity e) {
    const ItemStack* stack = world.ecs.get<ItemStack>(e);
    count = std::min(count + (stack != nullptr ? stack->count : 1), kMax);
  };
  // The entities that match the filter, wherever they lie in the area, in store order.
  const std::span<const Entity> matching = items_matching_in_area(world, area, filter);
  if (rects.size() <= kStockpilesReadByCell) {
    if (matching.size() <= covered_cells(rects)) {
      // Fewer matching entities than stockpile cells: each is tested against the rectangles, and
      // one where stockpiles overlap is counted once.
      for (const Entity e : matching) {
        const Position* pos = world.ecs.get<Position>(e);
        if (pos != nullptr && world::tile_in_any_rect(pos->x, pos->y, rects)) add(e);
      }
    } else {
      // Only what lies on the stockpiles' cells is read, through the world's cell index; an item
      // where stockpiles overlap is listed once.
      std::vector<Entity> on_stockpiles;
      world.entities_in_rects(area, rects, on_stockpiles);
      for (const Entity e : on_stockpiles) {
        if (item_matches_filter(world, e, filter)) add(e);
      }
    }
  } else {
    // Many stockpiles: the cells they cover are worked out once and the matching entities read
    // once each, so overlapping stockpiles cost nothing more.
    const world::Carte* map = world.cartographer.get_map(area);
    if (map == nullptr) return 0;
    const world::FirstCover cover(rects, map->width, map->height);
    for (const Entity e : matching) {
      const Position* pos = world.ecs.get<Position>(e);
      if (pos != nullptr && cover.first_at(pos->x, pos->y)) add(e);
    }
  }
  return static_cast<std::uint32_t>(count);
}

bool item_matches_filter(const world::GameWorld& world, Entity entity, std::string_view filter) {
  if (filter == kEdibleFilter) return world.ecs.has<Edible>(entity);
  const EntityType* type = world.ecs.get<EntityType>(entity);
  return type != nullptr && type->as_str() == filter;
}

}  // namespace ormela::faction
