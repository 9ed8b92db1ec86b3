#include "world/game_world.hpp"

#include <algorithm>
#include <string>

#include "utils/fatal_error.hpp"
#include "utils/ids.hpp"

namespace ormela::world {
namespace {

constexpr std::uint32_t kDefaultPawnEyesRadius = 10;
constexpr std::string_view kPlayerMapPrefix = "map_";

const std::unordered_set<Entity>& empty_entity_set() {
  static const std::unordered_set<Entity> empty;
  return empty;
}

// Length of the UTF-8 white-space code point at the start (or end) of `s`, 0 when there is none.
std::size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  if (s.size() >= 2 && c == 0xc2) {
    const auto d = static_cast<unsigned char>(s[1]);
    if (d == 0x85 || d == 0xa0) return 2;  // U+0085, U+00A0
  }
  if (s.size() >= 3) {
    const auto d = static_cast<unsigned char>(s[1]);
    const auto e = static_cast<unsigned char>(s[2]);
    if (c == 0xe1 && d == 0x9a && e == 0x80) return 3;                             // U+1680
    if (c == 0xe2 && d == 0x80 && ((e >= 0x80 && e <= 0x8a) || e == 0xa8 || e == 0xa9 || e == 0xaf))
      return 3;                                                                      // U+2000..200A, 2028, 2029, 202F
    if (c == 0xe2 && d == 0x81 && e == 0x9f) return 3;                             // U+205F
    if (c == 0xe3 && d == 0x80 && e == 0x80) return 3;                             // U+3000
  }
  return 0;
}

std::size_t trailing_space(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    const std::string_view tail = s.substr(s.size() - n);
    if (n > 1 && (static_cast<unsigned char>(tail[0]) & 0xc0) == 0x80) continue;  // not a lead byte
    if (leading_space(tail) == n) return n;
  }
  return 0;
}

// The text with Unicode white space removed at both ends.
std::string_view trim_space(std::string_view s) {
  while (std::size_t n = leading_space(s)) s.remove_prefix(n);
  while (std::size_t n = trailing_space(s)) s.remove_suffix(n);
  return s;
}

}  // namespace

RngBorrow::RngBorrow(WorldRng& rng) : rng_(&rng) {
  if (rng.borrowed) throw FatalError("already borrowed");
  rng.borrowed = true;
}

GameWorld::GameWorld(Registry registry_in, events::Events events_in)
    : rng{ChaChaRng::from_os_entropy()},
      registry(std::move(registry_in)),
      events(std::move(events_in)),
      candidates_(std::make_unique<CandidateIndex>()) {
  candidates_->attach(ecs);
}

// ---- Identity -----------------------------------------------------------------------------------

std::string GameWorld::new_id() {
  RngBorrow generator = rng_mut();
  return random_entity_id(*generator);
}

void GameWorld::register_id(Entity entity, const std::string& id) {
  if (auto it = entity_ids.find(entity); it != entity_ids.end()) {
    if (it->second == id && entities_by_id.contains(id)) return;
    auto back = entities_by_id.find(it->second);
    if (back != entities_by_id.end() && back->second == entity) entities_by_id.erase(back);
  }
  if (auto it = entities_by_id.find(id); it != entities_by_id.end() && it->second != entity) {
    auto other = entity_ids.find(it->second);
    if (other != entity_ids.end() && other->second == id) entity_ids.erase(other);
  }
  entity_ids.insert_or_assign(entity, id);
  entities_by_id.insert_or_assign(id, entity);
}

std::optional<std::string> GameWorld::get_string_id(Entity entity) const {
  auto it = entity_ids.find(entity);
  if (it == entity_ids.end()) return std::nullopt;
  return it->second;
}

std::optional<Entity> GameWorld::entity_by_id(std::string_view id) const {
  auto it = entities_by_id.find(id);
  if (it == entities_by_id.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> GameWorld::get_area_for_entity(Entity entity) const {
  const Position* pos = ecs.get<Position>(entity);
  if (pos == nullptr) return std::nullopt;
  return pos->area;
}

void GameWorld::erase_ids(Entity entity, std::string_view id) {
  auto fwd = entity_ids.find(entity);
  if (fwd != entity_ids.end()) entity_ids.erase(fwd);
  auto back = entities_by_id.find(id);
  if (back != entities_by_id.end() && back->second == entity) entities_by_id.erase(back);
}

// ---- Lifecycle -----------------------------------------------------------------------------------

bool GameWorld::is_counted(Entity entity) const {
  return !ecs.has<Pawn>(entity) && !ecs.has<Zone>(entity);
}

void GameWorld::finalize_spawn(Entity entity) {
  if (ecs.has<Pawn>(entity) && !ecs.has<Eyes>(entity)) ecs.insert(entity, Eyes{kDefaultPawnEyesRadius});
  mark_dirty(entity);
  track_tile_occupancy_for_new_entity(entity);
  track_entity_area_on_spawn(entity);
  events::NoData none;
  emit(entity, events::Event::on_create, none);
}

void GameWorld::reset_for_load(std::uint64_t loaded_tick) {
  ecs = Ecs();
  // The candidate index follows the new store from its first entity on.
  candidates_ = std::make_unique<CandidateIndex>();
  candidates_->attach(ecs);
  entity_ids.clear();
  entities_by_id.clear();
  dirty.clear();
  moved.clear();
  destroy_list.clear();
  area_departures.clear();
  tile_occupancy.clear();
  cell_entities_.clear();
  tick = loaded_tick;
}

void GameWorld::track_tile_occupancy_for_new_entity(Entity entity) {
  const Position* pos = ecs.get<Position>(entity);
  if (pos != nullptr && is_counted(entity)) tile_occupancy_inc(pos->area, pos->x, pos->y);
}

void GameWorld::track_entity_area_on_spawn(Entity entity) {
  if (const Position* pos = ecs.get<Position>(entity)) {
    const Position copy = *pos;
    file_position(entity, copy, false);
  }
}

void GameWorld::destroy_entity(Entity entity) {
  const Position* pos = ecs.get<Position>(entity);
  destroy_entity_in_area(entity, pos != nullptr ? pos->area : std::string());
}

void GameWorld::destroy_entity_in_area(Entity entity, std::string area) {
  events::NoData none;
  emit(entity, events::Event::on_destroy, none);
  auto it = entity_ids.find(entity);
  if (it != entity_ids.end()) destroy_list.push_back(DestroyEntry{entity, it->second, std::move(area)});
}

void GameWorld::finalize_destroy_list(std::vector<DestroyEntry> list) {
  for (DestroyEntry& entry : list) {
    if (const Position* pos = ecs.get<Position>(entry.entity)) {
      const Position copy = *pos;
      unfile_position(entry.entity, copy, is_counted(entry.entity));
    }
    erase_ids(entry.entity, entry.id);
    ecs.despawn(entry.entity);
  }
}

void GameWorld::remove_entity_now(Entity entity) {
  if (const Position* pos = ecs.get<Position>(entity)) {
    const Position copy = *pos;
    unfile_position(entity, copy, is_counted(entity));
  }
  if (auto it = entity_ids.find(entity); it != entity_ids.end()) {
    const std::string id = it->second;
    erase_ids(entity, id);
  }
  ecs.despawn(entity);
}

// ---- Position ------------------------------------------------------------------------------------

void GameWorld::file_position(Entity entity, const Position& position, bool counted) {
  if (counted) tile_occupancy_inc(position.area, position.x, position.y);
  auto it = area_entities.find(position.area);
  if (it == area_entities.end()) it = area_entities.emplace(position.area, std::unordered_set<Entity>{}).first;
  it->second.insert(entity);
  candidates_->filed(ecs, entity, position.area);
  file_cell(entity, position.area, position.x, position.y);
}

void GameWorld::unfile_position(Entity entity, const Position& position, bool counted) {
  if (counted) tile_occupancy_dec(position.area, position.x, position.y);
  unfile_cell(entity, position.area, position.x, position.y);
  unfile_area(entity, position.area);
}

bool GameWorld::set_position(Entity entity, Position position) {
  if (!ecs.contains(entity)) return false;
  const bool counted = is_counted(entity);
  if (Position* old = ecs.get<Position>(entity)) {
    if (old->area == position.area) {
      // A step within the area: the index stays, only the counted cell moves.
      if (counted) {
        tile_occupancy_dec(old->area, old->x, old->y);
        tile_occupancy_inc(position.area, position.x, position.y);
      }
      if (old->x != position.x || old->y != position.y) {
        unfile_cell(entity, old->area, old->x, old->y);
        file_cell(entity, old->area, position.x, position.y);
      }
      old->x = position.x;
      old->y = position.y;
      return true;
    }
    const Position copy = *old;
    unfile_position(entity, copy, counted);
  }
  file_position(entity, position, counted);
  ecs.insert(entity, std::move(position));
  return true;
}

void GameWorld::clear_position(Entity entity) {
  const Position* old = ecs.get<Position>(entity);
  if (old == nullptr) return;
  const Position copy = *old;
  unfile_position(entity, copy, is_counted(entity));
  ecs.remove<Position>(entity);
}

// ---- Derived indexes -----------------------------------------------------------------------------

void GameWorld::tile_occupancy_inc(std::string_view area, std::int32_t x, std::int32_t y) {
  auto it = tile_occupancy.find(area);
  if (it == tile_occupancy.end()) it = tile_occupancy.emplace(std::string(area), AreaOccupancy{}).first;
  ++it->second[pack_cell(x, y)];
}

void GameWorld::tile_occupancy_dec(std::string_view area, std::int32_t x, std::int32_t y) {
  auto it = tile_occupancy.find(area);
  if (it == tile_occupancy.end()) return;
  auto cell = it->second.find(pack_cell(x, y));
  if (cell == it->second.end()) return;
  if (cell->second <= 1) {
    it->second.erase(cell);
    if (it->second.empty()) tile_occupancy.erase(it);
  } else {
    --cell->second;
  }
}

std::uint32_t GameWorld::tile_occupancy_count(std::string_view area, std::int32_t x, std::int32_t y) const {
  auto it = tile_occupancy.find(area);
  if (it == tile_occupancy.end()) return 0;
  auto cell = it->second.find(pack_cell(x, y));
  return cell == it->second.end() ? 0 : cell->second;
}

bool GameWorld::tile_occupied(std::string_view area, std::int32_t x, std::int32_t y) const {
  return tile_occupancy_count(area, x, y) > 0;
}

const std::unordered_set<Entity>& GameWorld::entities_in_area(std::string_view area) const {
  auto it = area_entities.find(area);
  return it == area_entities.end() ? empty_entity_set() : it->second;
}

std::span<const Entity> GameWorld::entities_at(std::string_view area, std::int32_t x, std::int32_t y) const {
  const auto cells = cell_entities_.find(area);
  if (cells == cell_entities_.end()) return {};
  const auto cell = cells->second.find(pack_cell(x, y));
  if (cell == cells->second.end()) return {};
  return cell->second;
}

void GameWorld::file_cell(Entity entity, std::string_view area, std::int32_t x, std::int32_t y) {
  auto cells = cell_entities_.find(area);
  if (cells == cell_entities_.end()) cells = cell_entities_.emplace(std::string(area), CellMap<std::vector<Entity>>{}).first;
  std::vector<Entity>& here = cells->second[pack_cell(x, y)];
  const auto by_slot = [](Entity a, Entity b) { return a.index < b.index; };
  const auto at = std::lower_bound(here.begin(), here.end(), entity, by_slot);
  if (at != here.end() && *at == entity) return;
  here.insert(at, entity);
}

void GameWorld::unfile_cell(Entity entity, std::string_view area, std::int32_t x, std::int32_t y) {
  const auto cells = cell_entities_.find(area);
  if (cells == cell_entities_.end()) return;
  const auto cell = cells->second.find(pack_cell(x, y));
  if (cell == cells->second.end()) return;
  std::erase(cell->second, entity);
  if (!cell->second.empty()) return;
  cells->second.erase(cell);
  if (cells->second.empty()) cell_entities_.erase(cells);
}

void GameWorld::untrack_entity_area_on_destroy(Entity entity, std::string_view area) {
  if (const Position* pos = ecs.get<Position>(entity)) unfile_cell(entity, area, pos->x, pos->y);
  unfile_area(entity, area);
}

void GameWorld::unfile_area(Entity entity, std::string_view area) {
  candidates_->unfiled(entity, area);
  auto it = area_entities.find(area);
  if (it == area_entities.end()) return;
  it->second.erase(entity);
  if (it->second.empty()) area_entities.erase(it);
}

void GameWorld::entity_area_moved(Entity entity, std::string_view old_area, std::string_view new_area) {
  if (old_area == new_area) return;
  untrack_entity_area_on_destroy(entity, old_area);
  auto it = area_entities.find(new_area);
  if (it == area_entities.end()) it = area_entities.emplace(std::string(new_area), std::unordered_set<Entity>{}).first;
  it->second.insert(entity);
  candidates_->filed(ecs, entity, new_area);
  if (const Position* pos = ecs.get<Position>(entity)) file_cell(entity, new_area, pos->x, pos->y);
}

std::string GameWorld::new_interior_area_id(std::string_view building_area) {
  for (;;) {
    std::string area = "interior_" + std::string(building_area) + "_" + std::string(entity_id_short_suffix(new_id()));
    if (cartographer.get_map(area) == nullptr) return area;
  }
}

// ---- Reservations --------------------------------------------------------------------------------

void GameWorld::reserve(Entity target, Entity by) {
  auto it = entity_ids.find(by);
  ecs.insert(target, Reserved{it != entity_ids.end() ? it->second : std::string()});
}

void GameWorld::unreserve(Entity entity) { ecs.remove<Reserved>(entity); }

// ---- Teleporter labels ---------------------------------------------------------------------------

std::string GameWorld::map_destination_display_name(std::string_view area) const {
  if (const Carte* map = cartographer.get_map(area)) {
    const std::string_view trimmed = trim_space(map->display_name);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  std::string out;
  out.reserve(area.size());
  std::size_t i = 0;
  while (i < area.size()) {
    if (area.substr(i, kPlayerMapPrefix.size()) == kPlayerMapPrefix) {
      i += kPlayerMapPrefix.size();
    } else {
      out.push_back(area[i++]);
    }
  }
  return out;
}

std::string GameWorld::teleporter_label_for(const Teleporter& teleporter) const {
  if (teleporter.to_area.empty()) return teleporter.label;
  return "Go to " + map_destination_display_name(teleporter.to_area);
}

void GameWorld::refresh_teleporter_labels_for_destination(std::string_view area) {
  std::vector<Entity> found;
  ecs.each<Position, Teleporter>([&](Entity e, Position&, Teleporter& t) {
    if (t.to_area == area) found.push_back(e);
  });
  for (Entity e : found) {
    Teleporter* t = ecs.get<Teleporter>(e);
    if (t == nullptr) continue;
    std::string label = teleporter_label_for(*t);
    if (t->label != label) {
      t->label = std::move(label);
      mark_dirty(e);
    }
  }
}

void GameWorld::refresh_all_teleporter_labels() {
  ecs.each<Position, Teleporter>([this](Entity, Position&, Teleporter& t) {
    std::string label = teleporter_label_for(t);
    if (t.label != label) t.label = std::move(label);
  });
}

// ---- Events --------------------------------------------------------------------------------------

void GameWorld::panic_event_recursion_limit(std::uint32_t depth, Entity entity, events::Event event) {
  throw FatalError("event recursion limit exceeded at depth " + std::to_string(depth) + " while dispatching " +
                   std::string(events::as_str(event)) + "(" + to_string(entity) + ")");
}

void GameWorld::dispatch(Entity entity, events::Event event, events::Payload& payload) {
  const std::uint32_t depth = event_depth;
  if (depth >= kMaxEventDepth) panic_event_recursion_limit(depth + 1, entity, event);
  struct DepthGuard {
    std::uint32_t& depth;
    std::uint32_t before;
    ~DepthGuard() { depth = before; }
  } guard{event_depth, depth};
  event_depth = depth + 1;
  const std::size_t count = events.handler_count(event);
  for (std::size_t i = 0; i < count; ++i) {
    const events::Handler handler = events.handler_at(event, i).handler;
    handler(*this, entity, payload);
  }
}

}  // namespace ormela::world
