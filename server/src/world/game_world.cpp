/*
 * Keeps the entity store and the indexes derived from it in step as entities are made, placed,
 * moved and removed. Each placement goes through file_position and is undone by unfile_position,
 * which update the cell index, the candidate index, the occupancy bits and the stockpile watch
 * together from one Placement record per store slot. Loading empties that state first and then
 * files the entities again. Removal normally runs in two steps, a queue filled after on_destroy
 * and a later pass that despawns. Questions about places turn the area name into its small id and
 * read the index, and events run their handlers through a dispatch of bounded depth.
 */
#include "world/game_world.hpp"

#include <algorithm>
#include <string>

#include "utils/fatal_error.hpp"
#include "utils/ids.hpp"

namespace ormela::world {
namespace {

constexpr std::uint32_t kDefaultPawnEyesRadius = 10;

// Length of the UTF-8 white-space code point at the start (or end) of `s`, 0 when there is none.
std::size_t leading_space(std::string_view s) {
  // Keeps s[0] below within bounds; trim_space also relies on the 0 to end its loops once the text
  // is used up.
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  if (s.size() >= 2 && c == 0xc2) {
    const auto d = static_cast<unsigned char>(s[1]);
    if (d == 0x85 || d == 0xa0) return 2;  // U+0085, U+00A0
  }
  // All three bytes must match, so a sequence cut short at the end of the text is never taken for
  // white space.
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

// Tries the last one, two and three bytes and accepts a tail only when one white-space code point
// fills it exactly. For "a" followed by c2 a0, the tail a0 alone matches nothing, then c2 a0 gives
// 2.
std::size_t trailing_space(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    const std::string_view tail = s.substr(s.size() - n);
    if (n > 1 && (static_cast<unsigned char>(tail[0]) & 0xc0) == 0x80) continue;  // not a lead byte
    // Equality matters: for a text ending in " b" the two-byte tail starts with a space, but
    // leading_space answers 1, not 2, so the letter is not cut off.
    if (leading_space(tail) == n) return n;
  }
  return 0;
}

// The text with Unicode white space removed at both ends.
std::string_view trim_space(std::string_view s) {
  while (std::size_t n = leading_space(s)) s.remove_prefix(n);
  while (std::size_t n = trailing_space(s)) s.remove_suffix(n);
  // The result is a view into the caller's text, not a copy, so it lasts only as long as that text
  // does.
  return s;
}

}  // namespace

// A second borrow throws before the flag is touched. The destructor does not run for an object
// whose constructor threw, so the first holder's flag stays set until that holder ends.
RngBorrow::RngBorrow(WorldRng& rng) : rng_(&rng) {
  if (rng.borrowed) throw utils::FatalError("already borrowed");
  rng.borrowed = true;
}

GameWorld::GameWorld(registry::Registry registry_in, Events events_in)
    : rng{utils::ChaChaRng::from_os_entropy()},
      registry(std::move(registry_in)),
      events(std::move(events_in)),
      candidates_(std::make_unique<CandidateIndex>()) {
  // Attached while the store is still empty, so that the index hears of the first entity too.
  candidates_->attach(ecs.ecs_);
}

// ---- Identity -----------------------------------------------------------------------------------

std::string GameWorld::new_id() {
  // The borrow lasts until the return, so asking for an id while already holding an RngBorrow
  // throws. Let go of the generator before calling anything that makes an entity with an id.
  RngBorrow generator = rng_mut();
  return utils::random_entity_id(*generator);
}

std::optional<Entity> GameWorld::register_id(Entity entity, const std::string& id) {
  if (!ecs.contains(entity)) return std::nullopt;  // a stale handle names no entity
  return ids_.assign(entity, id);
}

// Copies the id, so the answer outlives later changes to the id table, unlike the view that
// id_text gives.
std::optional<std::string> GameWorld::get_string_id(Entity entity) const {
  const std::optional<std::string_view> id = ids_.find(entity);
  if (!id) return std::nullopt;
  return std::string(*id);
}

std::optional<std::string> GameWorld::get_area_for_entity(Entity entity) const {
  const Position* pos = ecs.get<Position>(entity);
  if (pos == nullptr) return std::nullopt;
  return pos->area;
}

// ---- Lifecycle -----------------------------------------------------------------------------------

bool GameWorld::is_counted(Entity entity) const {
  return !ecs.has<Pawn>(entity) && !ecs.has<Zone>(entity);
}

void GameWorld::finalize_spawn(Entity entity) {
  // Eyes that came with the bundle are kept. This step comes before on_create so that the handlers
  // already find the pawn able to see.
  if (ecs.has<Pawn>(entity) && !ecs.has<Eyes>(entity)) ecs.insert(entity, Eyes{kDefaultPawnEyesRadius});
  mark_dirty(entity);
  NoData none;
  emit(entity, Event::on_create, none);
}

// ---- Loading -------------------------------------------------------------------------------------

void GameWorld::reset_for_load(std::uint64_t loaded_tick) {
  // The old store goes before the old candidate index, since the store holds a pointer to that
  // index as its observer.
  ecs = EntityStore();
  // The candidate index follows the new store from its first entity on.
  candidates_ = std::make_unique<CandidateIndex>();
  candidates_->attach(ecs.ecs_);
  ids_.clear();
  dirty.clear();
  destroy_list_.clear();
  doomed_.clear();
  area_departures_.clear();
  // Area ids are handed out afresh from here, so whatever is keyed by them must be emptied as
  // well. A leftover entry in known_cells_, for instance, could answer with the cells of another
  // area that had the same id before the load, because the layout version does not change here.
  area_ids_ = AreaIds();
  index_ = SpatialIndex();
  placements_.clear();
  placed_counted_.clear();
  stockpile_watch_ = StockpileWatch();
  stockpile_room_.reset();
  known_cells_.clear();
  mark_reach_ = U32Pair{1, 1};
  tick = loaded_tick;
}

Entity GameWorld::restore_entity(const std::string& id, std::optional<Position> position, std::optional<Pawn> pawn,
                                 std::optional<Zone> zone) {
  const Entity e = ecs.ecs_.spawn();
  if (pawn) ecs.ecs_.insert(e, std::move(*pawn));
  if (zone) ecs.ecs_.insert(e, std::move(*zone));
  // Placed only once the pawn and zone records are in the store: file_position reads them to
  // decide whether the entity counts in occupancy and whether it is a stockpile. Placed earlier, a
  // zone would be counted as an item on its cell.
  if (position) set_position(e, std::move(*position));
  // When two saved entities carry the same id, the later one keeps it and the earlier one is left
  // without.
  register_id(e, id);
  return e;
}

void GameWorld::adopt_loaded_store(Ecs store, std::uint64_t loaded_tick, std::size_t expected_ids) {
  reset_for_load(loaded_tick);
  // Replaces the store that reset_for_load had just attached an index to, which is why a fresh
  // index is attached to the new contents below.
  ecs.ecs_ = std::move(store);
  // The candidate index hears of every later change. It counts the store's owners as it attaches
  // (zones and sites need no place) and reads each placed entity's classes as it is filed below.
  candidates_ = std::make_unique<CandidateIndex>();
  candidates_->attach(ecs.ecs_);
  ecs.ecs_.each<Position>([this](Entity e, const Position& position) { file_position(e, position); });
  ids_.reserve(expected_ids);
}

void GameWorld::destroy_entity(Entity entity) {
  const Position* pos = ecs.get<Position>(entity);
  // The area is copied before on_destroy runs, so the removal is announced where the entity stood
  // even if a handler moves it. An entity without a position is queued with an empty area.
  destroy_entity_in_area(entity, pos != nullptr ? pos->area : std::string());
}

void GameWorld::destroy_entity_in_area(Entity entity, std::string area) {
  NoData none;
  emit(entity, Event::on_destroy, none);
  // A handler of on_destroy may itself have removed the entity, and then nothing is left to queue.
  if (!ecs.contains(entity)) return;
  // Queued whether or not the entity still holds an id: one whose id was taken over by another
  // entity must still go.
  destroy_list_.push_back(DestroyEntry{entity, std::string(id_text(entity)), std::move(area)});
  doomed_.insert(entity);
  // A stack queued for destruction takes no more merges.
  note_cell_change(entity);
}

// Raises no event, since on_destroy already ran when each entry was queued.
void GameWorld::finalize_destroy_list(std::vector<DestroyEntry> list) {
  for (const DestroyEntry& entry : list) {
    doomed_.erase(entry.entity);
    remove_from_world(entry.entity);
  }
}

// If the entity was also queued, its entry stays in the destroy list, and the later pass finds the
// entity gone and skips it.
void GameWorld::remove_entity_now(Entity entity) {
  doomed_.erase(entity);
  remove_from_world(entity);
}

void GameWorld::remove_from_world(Entity entity) {
  // Also covers an entity queued twice: the second entry stops here.
  if (!ecs.contains(entity)) return;
  // The indexes and the id table let go before the despawn, so none of them still names a handle
  // that has ended. No departure is recorded, as those are for entities that leave an area alive.
  unfile_position(entity);
  ids_.erase(entity);
  ecs.ecs_.despawn(entity);
}

// ---- Position ------------------------------------------------------------------------------------

void GameWorld::file_position(Entity entity, const Position& position) {
  // Slots are addressed by entity index, so an entity with index 5 makes a table of 3 grow to 6.
  if (entity.index >= placements_.size()) placements_.resize(entity.index + 1);
  Placement& p = placements_[entity.index];
  const Zone* zone = ecs.get<Zone>(entity);
  const bool stockpile = zone != nullptr && zone->zone_type == ZoneType::Stockpile;
  // Overwrites the whole record, so nothing of an earlier entity in a reused slot remains. Whether
  // the entity counts is settled here and read back from the record on every move and removal, so
  // that occupancy loses exactly what it gained.
  p = Placement{entity.generation, true, is_counted(entity), stockpile, area_ids_.intern(position.area),
                position.x, position.y};
  index_.insert(entity, p.area, p.x, p.y, p.counted);
  placed_counted_.set(entity, p.counted);
  candidates_->filed(ecs.ecs_, entity, position.area, position.x, position.y);
  watch_placed(entity, p);
}

// The two branches cannot both apply, because a zone is never counted. Pawns and zones of other
// types report nothing.
void GameWorld::watch_placed(Entity entity, const Placement& p) {
  if (p.counted) {
    stockpile_watch_.cell_changed(p.area, p.x, p.y);
  } else if (p.stockpile) {
    if (const Zone* zone = ecs.get<Zone>(entity)) stockpile_watch_.zone_placed(p.area, entity, p.x, p.y, *zone);
  }
}

void GameWorld::watch_removed(Entity entity, const Placement& p) {
  if (p.counted) {
    stockpile_watch_.cell_changed(p.area, p.x, p.y);
  } else if (p.stockpile) {
    stockpile_watch_.zone_removed(p.area, entity);
  }
}

std::uint64_t GameWorld::stockpile_version(std::string_view area) const {
  const std::optional<AreaId> id = area_ids_.find(area);
  // An area without an id has never had an entity placed in it, so its version is 0.
  return id ? stockpile_watch_.version(*id) : 0;
}

void GameWorld::unfile_position(Entity entity) {
  if (entity.index >= placements_.size()) return;
  Placement& p = placements_[entity.index];
  // The generation check keeps a stale handle from unfiling the entity that now uses its slot. A
  // second call for the same entity also ends here.
  if (!p.placed || p.generation != entity.generation) return;
  index_.erase(entity, p.area, p.x, p.y, p.counted);
  candidates_->unfiled(entity, area_ids_.name(p.area));
  // Reads the area and cell from the record, so the record is marked as not placed only at the
  // end.
  watch_removed(entity, p);
  placed_counted_.set(entity, false);
  p.placed = false;
}

bool GameWorld::set_position(Entity entity, Position position) {
  if (!ecs.contains(entity)) return false;
  // The same place again changes no index and records no departure, yet still answers true because
  // the entity exists.
  if (const Position* old = ecs.get<Position>(entity);
      old != nullptr && old->x == position.x && old->y == position.y && old->area == position.area) {
    return true;
  }
  if (entity.index < placements_.size()) {
    Placement& p = placements_[entity.index];
    if (p.placed && p.generation == entity.generation && area_ids_.name(p.area) == position.area) {
      // A step within the area: the entity keeps its place in the area's list.
      index_.move_within(entity, p.area, p.x, p.y, position.x, position.y, p.counted);
      candidates_->moved(entity, position.x, position.y);
      // Must run while the record still holds the old cell. A counted entity stepping from (3, 4)
      // to (4, 4) thus reports a change on both cells, once here and once through watch_placed.
      watch_removed(entity, p);
      p.x = position.x;
      p.y = position.y;
      watch_placed(entity, p);
      ecs.ecs_.insert(entity, std::move(position));
      return true;
    }
  }
  // Must come before the insert below, which replaces the position that `old` points to. A first
  // placement has no old position and so records nothing.
  if (const Position* old = ecs.get<Position>(entity); old != nullptr && old->area != position.area) {
    record_departure(entity, old->area);
  }
  unfile_position(entity);
  // Reads the position before the next line moves it into the store.
  file_position(entity, position);
  ecs.ecs_.insert(entity, std::move(position));
  return true;
}

void GameWorld::clear_position(Entity entity) {
  const Position* old = ecs.get<Position>(entity);
  if (old == nullptr) return;
  // Read from the component before it is removed; the area name would be gone afterwards.
  record_departure(entity, old->area);
  unfile_position(entity);
  ecs.ecs_.remove<Position>(entity);
}

void GameWorld::record_departure(Entity entity, const std::string& area) {
  if (std::optional<std::string> id = get_string_id(entity)) {
    area_departures_.push_back(AreaDeparture{std::move(*id), area});
  }
}

// ---- Questions about places --------------------------------------------------------------------------

const AreaCells* GameWorld::cells_of(AreaId area) const {
  const auto i = static_cast<std::size_t>(area);
  // Grows to cover every area id given so far, so the table is not resized again for each new area
  // asked about.
  if (i >= known_cells_.size()) known_cells_.resize(area_ids_.size());
  KnownCells& known = known_cells_[i];
  const std::uint64_t layout = cartographer.layout_version() + 1;
  // A null answer is kept too, so an area without a map is not looked up again until the layout
  // changes.
  if (known.layout != layout) known = KnownCells{cartographer.area_cells(area_ids_.name(area)), layout};
  return known.cells;
}

bool GameWorld::step_open_within(Entity walker, std::string_view area, I32Pair from, I32Pair to) const {
  if (walker.index < placements_.size()) {
    const Placement& p = placements_[walker.index];
    // The shortcut holds only when the walker is filed in the very area asked about; otherwise the
    // cells are found by name.
    if (p.placed && p.generation == walker.generation && area_ids_.name(p.area) == area) {
      return cartographer.step_open_in(area, cells_of(p.area), from, to);
    }
  }
  return cartographer.step_open(area, from, to);
}

std::uint32_t GameWorld::tile_occupancy_count(std::string_view area, std::int32_t x, std::int32_t y) const {
  // Looks the name up without adding it, so asking about an unknown area gives it no id and
  // answers 0.
  const std::optional<AreaId> id = area_ids_.find(area);
  return id ? index_.occupancy(*id, x, y) : 0;
}

bool GameWorld::tile_occupied(std::string_view area, std::int32_t x, std::int32_t y) const {
  return tile_occupancy_count(area, x, y) > 0;
}

// The span owns nothing. Copy it before placing, moving or removing entities while walking through
// it.
std::span<const Entity> GameWorld::entities_in_area(std::string_view area) const {
  const std::optional<AreaId> id = area_ids_.find(area);
  return id ? index_.in_area(*id) : std::span<const Entity>();
}

std::span<const Entity> GameWorld::entities_at(std::string_view area, std::int32_t x, std::int32_t y) const {
  const std::optional<AreaId> id = area_ids_.find(area);
  return id ? index_.at_cell(*id, x, y) : std::span<const Entity>();
}

std::vector<Entity> GameWorld::entities_in_rect(std::string_view area, std::int64_t left, std::int64_t top,
                                                std::int64_t right, std::int64_t bottom) const {
  std::vector<Entity> out;
  entities_in_rect(area, left, top, right, bottom, out);
  return out;
}

void GameWorld::entities_in_rect(std::string_view area, std::int64_t left, std::int64_t top, std::int64_t right,
                                 std::int64_t bottom, std::vector<Entity>& out) const {
  if (const std::optional<AreaId> id = area_ids_.find(area)) index_.in_rect(*id, left, top, right, bottom, out);
}

void GameWorld::entities_in_rects(std::string_view area, std::span<const PlotRect> rects,
                                  std::vector<Entity>& out) const {
  out.clear();
  const std::optional<AreaId> id = area_ids_.find(area);
  if (!id) return;
  for (const auto& [x, y, w, h] : rects) {
    if (w == 0 || h == 0) continue;
    // The bounds are inclusive, so x = 10 with w = 3 covers 10 to 12. Widening to 64 bits before
    // adding keeps a rectangle near the largest coordinate from overflowing.
    index_.in_rect(*id, x, y, std::int64_t{x} + w - 1, std::int64_t{y} + h - 1, out);
  }
  // Each rectangle's run is in store order; overlapping rectangles list an entity once for each.
  if (rects.size() > 1) {
    // std::unique drops only neighbouring duplicates, so the sort has to come first. A single
    // rectangle needs neither step.
    std::sort(out.begin(), out.end(), store_order);
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
}

std::string GameWorld::new_interior_area_id(std::string_view building_area) {
  // The name is only checked, not claimed: it counts as taken once a map exists under it.
  for (;;) {
    std::string area =
        "interior_" + std::string(building_area) + "_" + std::string(utils::entity_id_short_suffix(new_id()));
    if (cartographer.get_map(area) == nullptr) return area;
  }
}

// ---- Reservations --------------------------------------------------------------------------------

void GameWorld::reserve(Entity target, Entity by) {
  // Keeps the reserver's id as text rather than its handle; the text is empty when the reserver
  // has no id.
  ecs.insert(target, Reserved{std::string(id_text(by))});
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
    // Drops the prefix wherever it occurs, not only at the front: "map_alice" gives "alice", and
    // "interior_map_alice_x" gives "interior_alice_x".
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
  // Matches are gathered first and changed afterwards, so nothing is altered during the walk over
  // the store. Teleporters without a position are passed over.
  ecs.each<Position, Teleporter>([&](Entity e, const Position&, Teleporter& t) {
    if (t.to_area == area) found.push_back(e);
  });
  for (Entity e : found) {
    Teleporter* t = ecs.get<Teleporter>(e);
    if (t == nullptr) continue;
    std::string label = teleporter_label_for(*t);
    // Only a label that really differs is marked, which spares the broadcast entities whose text
    // stayed the same.
    if (t->label != label) {
      t->label = std::move(label);
      mark_dirty(e);
    }
  }
}


// ---- Events --------------------------------------------------------------------------------------

void GameWorld::panic_event_recursion_limit(std::uint32_t depth, Entity entity, Event event) {
  throw utils::FatalError("event recursion limit exceeded at depth " + std::to_string(depth) + " while dispatching " +
                          std::string(as_str(event)) + "(" + to_string(entity) + ")");
}

void GameWorld::dispatch(Entity entity, Event event, Payload& payload) {
  const std::uint32_t depth = event_depth_;
  // With the limit at 32, a dispatch that finds depth 31 still runs, while one nested inside it
  // finds 32 and throws, reporting 33. The counter has not been raised yet at this point.
  if (depth >= kMaxEventDepth) panic_event_recursion_limit(depth + 1, entity, event);
  // Puts the depth back on every way out, including a handler that throws; otherwise the counter
  // would creep up towards the limit.
  struct DepthGuard {
    std::uint32_t& depth;
    std::uint32_t before;
    ~DepthGuard() { depth = before; }
  } guard{event_depth_, depth};
  event_depth_ = depth + 1;
  // Taken once, so a handler added to this event's row during the dispatch waits for the next one.
  const std::size_t count = events.handler_count(event);
  for (std::size_t i = 0; i < count; ++i) {
    // Copied out of the table, so the running handler does not depend on its entry if the table
    // changes meanwhile.
    const Handler handler = events.handler_at(event, i).handler;
    // The entity is not checked again between handlers, so a later handler may receive one that an
    // earlier handler removed. They all share the same payload.
    handler(*this, entity, payload);
  }
}

}  // namespace ormela::world
