#pragma once

// The single owner of the simulation state: the entity store, the maps, the string ids, what the
// broadcast is to send, the random generator, the derived indexes of placed entities (per area,
// per cell, each cell's occupancy, and the target-search candidates by area and class), the
// content registry and the event handlers.
//
// Where an entity is changes only here: `create_entity` places a bundle that holds a `Position`,
// `set_position` and `clear_position` move it, and the removals take it off. Each keeps the area
// index, the cell index and occupancy in step with the entity's `Position`, so every question
// about a place costs what it answers. An entity counts in its cell's occupancy when it is placed
// and is neither a pawn nor a zone (both are given when it is made and never change).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "components.hpp"
#include "registry/registry.hpp"
#include "utils/chacha_rng.hpp"
#include "world/area_ids.hpp"
#include "world/candidate_index.hpp"
#include "world/cartographer.hpp"
#include "world/changed_set.hpp"
#include "world/kept_answers.hpp"
#include "world/ecs.hpp"
#include "world/entity_store.hpp"
#include "world/events.hpp"
#include "world/id_table.hpp"
#include "world/slot_bits.hpp"
#include "world/slot_table.hpp"
#include "world/spatial_index.hpp"
#include "world/spawn.hpp"
#include "world/stockpile_watch.hpp"
#include "world/string_hash.hpp"

namespace ormela::world {

// Dispatch may nest this deep; one more is a fatal error.
inline constexpr std::uint32_t kMaxEventDepth = 32;
// A player's home map is named by this prefix followed by the player's id ("map_alice").
inline constexpr std::string_view kPlayerMapPrefix = "map_";

// One requested destruction: the entity, its id (empty when it has none) and the area its removal
// is announced to.
struct DestroyEntry {
  Entity entity;
  std::string id;
  std::string area;
};

// One entity that left an area's view without being destroyed: its id and that area.
struct AreaDeparture {
  std::string id;
  std::string area;
};

// The world's generator behind a run-time exclusive-borrow flag.
struct WorldRng {
  utils::ChaChaRng generator;
  bool borrowed = false;
};

// Exclusive access to the world's generator for the duration of one operation.
class RngBorrow {
 public:
  explicit RngBorrow(WorldRng& rng);
  ~RngBorrow() { rng_->borrowed = false; }
  RngBorrow(const RngBorrow&) = delete;
  RngBorrow& operator=(const RngBorrow&) = delete;

  utils::ChaChaRng& operator*() const { return rng_->generator; }
  utils::ChaChaRng* operator->() const { return &rng_->generator; }

 private:
  WorldRng* rng_;
};

class GameWorld {
 public:
  GameWorld(registry::Registry registry, Events events);
  GameWorld(const GameWorld&) = delete;
  GameWorld& operator=(const GameWorld&) = delete;
  GameWorld(GameWorld&&) = default;
  GameWorld& operator=(GameWorld&&) = default;

  // ---- Identity ------------------------------------------------------------------------------
  RngBorrow rng_mut() { return RngBorrow(rng); }
  std::string new_id();
  // Gives the entity this id. The entity's older id is dropped, and so is the id's older owner's
  // hold on it (an id names one entity): answers that older owner, if any. A stale handle gets
  // nothing.
  std::optional<Entity> register_id(Entity entity, const std::string& id);
  std::optional<std::string> get_string_id(Entity entity) const;
  // The entity's id (empty when it has none), read by its store slot: no hashing and, for ids of
  // the usual length, no hop to another piece of memory. Valid until the id or the entity changes.
  std::string_view id_text(Entity entity) const { return ids_.find(entity).value_or(std::string_view()); }
  // The entity registered under `id`, if any.
  std::optional<Entity> entity_by_id(std::string_view id) const { return ids_.owner(id); }
  // Every entity's id, read-only.
  const IdTable& ids() const { return ids_; }
  std::optional<std::string> get_area_for_entity(Entity entity) const;
  // Marks the entity changed for the broadcast. Every change to a placed entity that clients see
  // comes here, so it also counts for the stockpile cell the entity lies on (see stockpile_watch.hpp).
  void mark_dirty(Entity entity) {
    dirty.insert(entity);
    note_cell_change(entity);
  }

  // ---- Spawning (the doors into the world) ------------------------------------------------------
  // Spawns the definition `def_id` and finishes the spawn. None (and no change at all, not even a
  // draw from the generator) when the registry has no such definition.
  std::optional<Entity> spawn(std::string_view def_id, SpawnContext ctx);
  // Stores the bundle as a new entity, placed and indexed when it holds a `Position`, without an
  // id. The one way to make an entity whose bundle holds `Position`, `Pawn` or `Zone`.
  template <class... Cs>
  Entity store_entity(Cs&&... components) {
    const Entity e = ecs.ecs_.spawn(std::forward<Cs>(components)...);
    if (const Position* pos = ecs.ecs_.get<Position>(e)) file_position(e, *pos);
    return e;
  }
  // store_entity, then draws an id and registers it. Does not finish the spawn.
  template <class... Cs>
  std::pair<Entity, std::string> create_entity(Cs&&... components) {
    const Entity e = store_entity(std::forward<Cs>(components)...);
    std::string id = new_id();
    register_id(e, id);
    return {e, std::move(id)};
  }
  // create_entity, then finalize_spawn.
  template <class... Cs>
  std::pair<Entity, std::string> spawn_raw(Cs&&... components) {
    auto made = create_entity(std::forward<Cs>(components)...);
    finalize_spawn(made.first);
    return made;
  }
  // The tail of every spawn: eyes for a pawn without them, marked changed, then `on_create`.
  void finalize_spawn(Entity entity);

  // ---- Loading ----------------------------------------------------------------------------------
  // Empties the simulation state before a snapshot is loaded into it: a new, empty entity store
  // (the old one is dropped with every entity in it), no ids, nothing marked, no destruction or
  // departure pending, every index of places empty, and the given tick. The maps, the generator,
  // the registry and the events are left as they are.
  void reset_for_load(std::uint64_t loaded_tick);
  // Re-creates a saved entity with its place, pawn and zone records (each may be absent), filed
  // in every index as a created entity is, and registers its id. No event and no spawn tail: the
  // loader inserts the other components and rebuilds what the world derives from them.
  Entity restore_entity(const std::string& id, std::optional<Position> position, std::optional<Pawn> pawn,
                        std::optional<Zone> zone);
  // reset_for_load, then takes `store` whole as the world's entities: a store a load filled in
  // store order, each entity with every component it was saved with (its place, pawn and zone
  // records too), no observer and no ids. Every placed entity is then filed in the area and cell
  // indexes, occupancy and the candidate index, one after another in store order: each list is
  // built by appending, where filing each entity as it was made would file it once per change.
  // The loader registers the ids next; `expected_ids` of them find room made in the id table.
  void adopt_loaded_store(Ecs store, std::uint64_t loaded_tick, std::size_t expected_ids);

  // ---- Destruction in two phases --------------------------------------------------------------
  void destroy_entity(Entity entity);
  // Raises `on_destroy`, then queues the entity for removal at the end of the tick, with its id
  // (or none, when its id was taken over by another entity) and the area to announce it to. The
  // entity stays whole and placed until then.
  void destroy_entity_in_area(Entity entity, std::string area);
  // The queued destructions, in the order they were asked for.
  const std::vector<DestroyEntry>& destroy_list() const { return destroy_list_; }
  // Hands the queue over (for the broadcast, which announces the removals), leaving it empty. The
  // entities stay queued for destruction until `finalize_destroy_list` removes them.
  std::vector<DestroyEntry> take_destroy_list() { return std::exchange(destroy_list_, {}); }
  // Whether the entity is queued for destruction and not removed yet.
  bool queued_for_destruction(Entity entity) const { return doomed_.contains(entity); }
  // Carries out destructions that the broadcast has announced.
  void finalize_destroy_list(std::vector<DestroyEntry> list);
  // Removes an entity at once, without `on_destroy` and without the destroy list (a carried item
  // used up): it leaves the indexes, both id maps and the store.
  void remove_entity_now(Entity entity);

  // ---- Position: the one way to change where an entity is ----------------------------------------
  // Gives the entity this position (inserting or replacing `Position`) and keeps the area index,
  // the cell index and occupancy in step. Answers false for an entity that does not exist. An
  // entity with an id that moves into another area leaves the old area's view: the departure is
  // recorded for the broadcast.
  bool set_position(Entity entity, Position position);
  // Takes the entity off the map: removes `Position`, unfiles it and lowers its cell's count; an
  // entity with an id leaves its area's view, and the departure is recorded for the broadcast.
  void clear_position(Entity entity);
  // The departures recorded since the last broadcast took them, in the order they happened.
  const std::vector<AreaDeparture>& area_departures() const { return area_departures_; }
  // Hands the recorded departures over and forgets them.
  std::vector<AreaDeparture> take_area_departures() { return std::exchange(area_departures_, {}); }

  // ---- Questions about places (each costs what it answers) -----------------------------------------
  // Whether the walker, standing on `from` in `area`, may take its next step to `to` of the same
  // area (see Cartographer::step_open). Asked at every step of every walk: the area's cells are
  // found by the id the walker is filed under, without hashing its name.
  bool step_open_within(Entity walker, std::string_view area, I32Pair from, I32Pair to) const;
  // Counted entities on the cell.
  std::uint32_t tile_occupancy_count(std::string_view area, std::int32_t x, std::int32_t y) const;
  bool tile_occupied(std::string_view area, std::int32_t x, std::int32_t y) const;
  // The entities placed in the area, in store order; empty for an area where none is.
  std::span<const Entity> entities_in_area(std::string_view area) const;
  // The entities on the cell, in store order.
  std::span<const Entity> entities_at(std::string_view area, std::int32_t x, std::int32_t y) const;
  // The same two questions of an area known by its id (see area_id), for loops over many cells.
  std::uint32_t tile_occupancy_count(AreaId area, std::int32_t x, std::int32_t y) const {
    return index_.occupancy(area, x, y);
  }
  std::span<const Entity> entities_at(AreaId area, std::int32_t x, std::int32_t y) const {
    return index_.at_cell(area, x, y);
  }
  // The entities on the cells left..right by top..bottom (bounds included), in store order.
  std::vector<Entity> entities_in_rect(std::string_view area, std::int64_t left, std::int64_t top,
                                       std::int64_t right, std::int64_t bottom) const;
  // The same, appended to `out` (the appended run in store order).
  void entities_in_rect(std::string_view area, std::int64_t left, std::int64_t top, std::int64_t right,
                        std::int64_t bottom, std::vector<Entity>& out) const;
  // The entities on the cells of any of the rectangles (x, y, width, height; one without cells
  // covers none) into `out`, which is cleared first: each entity once, in store order.
  void entities_in_rects(std::string_view area, std::span<const PlotRect> rects, std::vector<Entity>& out) const;
  // Counted in tile occupancy: placed entities that are neither pawns nor zones.
  bool is_counted(Entity entity) const;
  // The id of the area the entity is placed in (where its `Position` is); none for an entity that
  // is not placed or does not exist. Reads the placement by slot: no string is hashed.
  std::optional<AreaId> placed_area(Entity entity) const {
    if (entity.index >= placements_.size()) return std::nullopt;
    const Placement& placement = placements_[entity.index];
    if (!placement.placed || placement.generation != entity.generation) return std::nullopt;
    return placement.area;
  }
  // The small id of an area that ever held an entity, and the name behind an id.
  std::optional<AreaId> area_id(std::string_view area) const { return area_ids_.find(area); }
  const std::string& area_name(AreaId id) const { return area_ids_.name(id); }
  // How many area ids were given (every id is below this).
  std::size_t area_id_count() const { return area_ids_.size(); }
  // The filed entities by area and search class, kept in step with the store and the area index.
  const CandidateIndex& candidates() const { return *candidates_; }

  // ---- The reach of marking footprints -------------------------------------------------------------
  // The widest and the tallest footprint of any entity with `Blocking` or `MovementCost` whose cells
  // were marked since the world was made or loaded (1 by 1 at least): such a footprint that covers a
  // cell starts at most this far left of it and above it, so what marks a cell is found among the
  // entities placed that near. Raised by whoever marks such a footprint; never lowered until a load.
  U32Pair mark_reach() const { return mark_reach_; }
  void note_marking_footprint(U32Pair size) {
    mark_reach_.first = std::max(mark_reach_.first, size.first);
    mark_reach_.second = std::max(mark_reach_.second, size.second);
  }

  // ---- What lies on the stockpiles ----------------------------------------------------------------
  // How often what lies on the area's stockpile cells has changed, and how often in all areas
  // together (see stockpile_watch.hpp): the position door, mark_dirty and destroy_entity_in_area
  // count every change there.
  std::uint64_t stockpile_version(std::string_view area) const;
  std::uint64_t stockpile_changes() const { return stockpile_watch_.changes(); }
  // The slot where the rules keep what they worked out about the stockpiles' room (see
  // jobs/stockpile_room.hpp). Empty until first asked, emptied by a load; filled and read by one
  // thread at a time, like the Cartographer's lazily kept answers.
  std::unique_ptr<KeptAnswers>& stockpile_room_state() const { return stockpile_room_; }

  // A fresh interior area id for a building in `building_area`: "interior_{area}_{short id}" from
  // a freshly drawn id, drawn again while a map already has that id.
  std::string new_interior_area_id(std::string_view building_area);

  // ---- Reservations ---------------------------------------------------------------------------
  void reserve(Entity target, Entity by);
  void unreserve(Entity entity);

  // ---- Teleporter labels ----------------------------------------------------------------------
  std::string map_destination_display_name(std::string_view area) const;
  // The label clients see: "Go to {destination}" when linked, else the stored label.
  std::string teleporter_label_for(const Teleporter& teleporter) const;
  void refresh_teleporter_labels_for_destination(std::string_view area);

  // ---- Events ---------------------------------------------------------------------------------
  // Calls every handler of the event's row in registration order with this payload.
  template <PayloadRecord T>
  void emit(Entity entity, Event event, T& payload) {
    Payload p(payload);
    dispatch(entity, event, p);
  }
  void dispatch(Entity entity, Event event, Payload& payload);
  [[noreturn]] static void panic_event_recursion_limit(std::uint32_t depth, Entity entity, Event event);
  // How deeply dispatches are nested right now.
  std::uint32_t event_depth() const { return event_depth_; }

  // ---- State ---------------------------------------------------------------------------------
  EntityStore ecs;
  Cartographer cartographer;
  ChangedSet dirty;
  WorldRng rng;
  registry::Registry registry;
  Events events;
  std::uint64_t tick = 0;

 private:
  // Records that the entity, standing in `area`, left that area's view (nothing for one without an id).
  void record_departure(Entity entity, const std::string& area);

  std::vector<AreaDeparture> area_departures_;
  U32Pair mark_reach_{1, 1};
  // Where an entity is filed: its area, cell and whether it counts, by store slot.
  struct Placement {
    std::uint32_t generation = 0;
    bool placed = false;
    bool counted = false;
    bool stockpile = false;  // a Stockpile zone, reported to the stockpile watch
    AreaId area{};
    std::int32_t x = 0;
    std::int32_t y = 0;
  };

  // The indexes' invariant lives in these two: an entity is filed under the area and cell of its
  // Position exactly while it has one, counted in the cell's occupancy when it counts.
  void file_position(Entity entity, const Position& position);
  void unfile_position(Entity entity);
  // Takes the entity off every index and out of the id table, then out of the store.
  void remove_from_world(Entity entity);
  // Reports a placed entity's cell, or a stockpile zone, to the stockpile watch as it is placed
  // there or taken off.
  void watch_placed(Entity entity, const Placement& p);
  void watch_removed(Entity entity, const Placement& p);
  // Counts a change on the cell of a placed entity that counts in occupancy (pawns and zones never
  // lie on a stockpile as what it holds).
  // Asked at every mark, of every pawn each tick: a pawn or zone costs one bit.
  void note_cell_change(Entity entity) {
    if (!placed_counted_.test(entity)) return;
    const Placement& p = placements_[entity.index];
    if (p.counted && p.placed && p.generation == entity.generation) stockpile_watch_.cell_changed(p.area, p.x, p.y);
  }

  // The flat cells of the area of the id (Cartographer::area_cells), looked up by its name once
  // per layout of the maps; null when the area has no map.
  const AreaCells* cells_of(AreaId area) const;

  IdTable ids_;
  std::vector<DestroyEntry> destroy_list_;
  std::unordered_set<Entity> doomed_;  // queued for destruction, not removed yet
  AreaIds area_ids_;
  SpatialIndex index_;
  SlotTable<Placement> placements_;  // by slot
  // One bit per slot: set while the slot's placement is placed and counted. Kept by file_position and
  // unfile_position beside placements_, so that note_cell_change skips pawns and zones without
  // reading their placement.
  SlotBits placed_counted_;
  // On the heap so that the store's observer pointer stays valid when the world is moved.
  std::unique_ptr<CandidateIndex> candidates_;
  StockpileWatch stockpile_watch_;
  mutable std::unique_ptr<KeptAnswers> stockpile_room_;
  // What cells_of found, by AreaId, with the Cartographer's layout version it found it at plus one
  // (0: never looked up). A layout version never seen before (a map made or loaded) looks up again;
  // the cells of an area stay where they are until then. Filled by one thread at a time, like the
  // Cartographer's lazily kept answers.
  struct KnownCells {
    const AreaCells* cells = nullptr;
    std::uint64_t layout = 0;
  };
  mutable std::vector<KnownCells> known_cells_;
  std::uint32_t event_depth_ = 0;
};

}  // namespace ormela::world
