/*
 * Finds, creates and classifies faction entities, and answers which buildings and zones an owner
 * holds in an area. Creation and the name checks go through find_faction or the world's id map, so
 * a faction must be registered under its id for later lookups to take the short path. The
 * ownership queries read the world's candidate index and filter by owner, and the rectangles they
 * return can be handed to the point tests at the end.
 */
#include "world/faction_ownership.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::world {

std::optional<Entity> find_faction(const GameWorld& world, std::string_view id) {
  // The id map also holds entities that are not factions, so a hit without Faction falls through
  // to the scan.
  if (const std::optional<Entity> named = world.entity_by_id(id); named && world.ecs.has<Faction>(*named)) {
    return *named;
  }
  std::optional<Entity> found;
  world.ecs.each<Faction>([&](Entity e, const Faction& f) {
    // The walk runs over every faction, so the test on found is what keeps the first match rather
    // than the last.
    if (!found && f.id == id) found = e;
  });
  return found;
}

Entity find_or_create_faction(GameWorld& world, std::string_view id, std::string_view display_name) {
  if (const std::optional<Entity> found = find_faction(world, id)) return *found;

  // Owner carries the faction's own id, so the new entity belongs to itself.
  const Entity e = world.ecs.spawn(Faction{std::string(id), std::string(display_name)}, Owner{std::string(id)},
                                   FactionGoals{}, FactionWorkOrders{}, PlannerState{});
  world.register_id(e, std::string(id));
  return e;
}

bool player_name_available(const GameWorld& world, std::string_view name) {
  const std::optional<Entity> named = world.entity_by_id(name);
  if (!named) return true;
  const Faction* f = world.ecs.get<Faction>(*named);
  // A faction registered under this name but carrying another id still makes the name unavailable.
  return f != nullptr && f->id == name;
}

bool player_name_available_to_player(const GameWorld& world, std::string_view name) {
  if (!player_name_available(world, name)) return false;
  const std::optional<Entity> faction = find_faction(world, name);
  // A name with no faction yet passes; one whose faction is a computer faction does not.
  return !faction || !is_computer_faction(world, *faction);
}

std::string computer_faction_display_name(std::string_view id) {
  return std::string(id) + std::string(kComputerFactionSuffix);
}

bool is_computer_faction(const Faction& faction) {
  // The length test stops the id and the suffix from overlapping: with id " Camp", the display
  // name " Camp" both starts with the id and ends with the suffix, but has 5 characters instead of
  // 10.
  return faction.display_name.size() == faction.id.size() + kComputerFactionSuffix.size() &&
         faction.display_name.starts_with(faction.id) && faction.display_name.ends_with(kComputerFactionSuffix);
}

bool is_computer_faction(const GameWorld& world, Entity faction) {
  const Faction* f = world.ecs.get<Faction>(faction);
  return f != nullptr && is_computer_faction(*f);
}

std::size_t count_computer_factions(const GameWorld& world) {
  std::size_t count = 0;
  world.ecs.each<Faction>([&](Entity, const Faction& faction) {
    if (is_computer_faction(faction)) ++count;
  });
  return count;
}

std::string player_name_not_available_text(std::string_view name) {
  return "Player name '" + std::string(name) + "' is not available";
}

std::uint32_t count_faction_buildings(const GameWorld& world, std::string_view owner_id, std::string_view area,
                                      std::string_view building) {
  // The candidate index lists the area's entities of each type, so only buildings of that type
  // are read, not the whole area.
  std::uint32_t count = 0;
  for (const Entity e : world.candidates().of_type_in_area(building, area)) {
    if (!owned_by(world, e, owner_id)) continue;
    // Stops at the largest value instead of wrapping round to 0.
    if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
  }
  return count;
}

namespace {

// The rectangles of the zones of one of the candidate index's lists of the area (every zone, or the
// stockpiles) owned by `owner_id` whose type `keep` takes. The index lists an area's zones in store
// order, as a walk of the whole area would meet them.
template <class Keep>
std::vector<Rect> owned_rects(const GameWorld& world, CandidateClass list, std::string_view owner_id,
                              std::string_view area, const Keep& keep) {
  std::vector<Rect> rects;
  for (const Entity e : world.candidates().in_area(list, area)) {
    const Zone* zone = world.ecs.get<Zone>(e);
    // The zone's own type is tested before ownership, so owned_by runs only for zones that keep
    // accepts.
    if (zone == nullptr || !keep(zone->zone_type) || !owned_by(world, e, owner_id)) continue;
    const Position* pos = world.ecs.get<Position>(e);
    rects.emplace_back(pos->x, pos->y, zone->width, zone->height);
  }
  return rects;
}

}  // namespace

std::vector<Rect> faction_owned_zone_rects(const GameWorld& world, std::string_view owner_id,
                                           std::string_view area) {
  return owned_rects(world, CandidateClass::Zone, owner_id, area, [](ZoneType) { return true; });
}

std::vector<Rect> faction_owned_zone_rects_except(const GameWorld& world, std::string_view owner_id,
                                                  std::string_view area, ZoneType left_out) {
  return owned_rects(world, CandidateClass::Zone, owner_id, area, [left_out](ZoneType type) { return type != left_out; });
}

std::vector<Rect> faction_stockpile_rects(const GameWorld& world, std::string_view owner_id, std::string_view area) {
  return owned_rects(world, CandidateClass::Stockpile, owner_id, area,
                     [](ZoneType type) { return type == ZoneType::Stockpile; });
}

bool point_in_rect(std::int32_t px, std::int32_t py, const Rect& rect) {
  const auto& [x, y, w, h] = rect;
  const std::int64_t left = x;
  const std::int64_t top = y;
  // The right and bottom edges are exclusive: x = 2 with w = 3 covers 2, 3 and 4, and a width of 0
  // covers nothing. The sums are 64-bit because x = 2147483647 with w = 1 ends at 2147483648,
  // which 32 signed bits cannot hold.
  return left <= px && px < left + std::int64_t{w} && top <= py && py < top + std::int64_t{h};
}

bool tile_in_any_rect(std::int32_t px, std::int32_t py, const std::vector<Rect>& rects) {
  // Stops at the first rectangle that holds the tile; an empty list gives false.
  return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return point_in_rect(px, py, r); });
}

}  // namespace ormela::world
