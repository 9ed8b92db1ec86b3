#pragma once

// The single owner of the simulation state: the entity store, the maps, the string ids, what the
// broadcast is to send, the random generator, the derived indexes of placed entities (tile
// occupancy, the per-area entity index and the per-cell entity index), the content registry and the
// event handlers.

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
#include "events/mod.hpp"
#include "registry/registry.hpp"
#include "utils/chacha_rng.hpp"
#include "world/candidate_index.hpp"
#include "world/cartographer.hpp"
#include "world/ecs.hpp"
#include "world/spawn.hpp"
#include "world/string_hash.hpp"

namespace ormela::world {

// Dispatch may nest this deep; one more is a fatal error.
inline constexpr std::uint32_t kMaxEventDepth = 32;

// One requested destruction: the entity, its id and the area its removal is announced to.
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
  ChaChaRng generator;
  bool borrowed = false;
};

// Exclusive access to the world's generator for the duration of one operation.
class RngBorrow {
 public:
  explicit RngBorrow(WorldRng& rng);
  ~RngBorrow() { rng_->borrowed = false; }
  RngBorrow(const RngBorrow&) = delete;
  RngBorrow& operator=(const RngBorrow&) = delete;

  ChaChaRng& operator*() const { return rng_->generator; }
  ChaChaRng* operator->() const { return &rng_->generator; }

 private:
  WorldRng* rng_;
};

// Occupancy counts of one area, keyed by packed cell.
using AreaOccupancy = CellMap<std::uint32_t>;

class GameWorld {
 public:
  GameWorld(Registry registry, events::Events events);
  GameWorld(const GameWorld&) = delete;
  GameWorld& operator=(const GameWorld&) = delete;
  GameWorld(GameWorld&&) = default;
  GameWorld& operator=(GameWorld&&) = default;

  // ---- Identity ------------------------------------------------------------------------------
  RngBorrow rng_mut() { return RngBorrow(rng); }
  std::string new_id();
  // Files (entity, id) in both id maps. An older id of the entity and an older owner of the id
  // are dropped from both maps, so the two maps stay mirror images.
  void register_id(Entity entity, const std::string& id);
  std::optional<std::string> get_string_id(Entity entity) const;
  // The entity registered under `id`, if any.
  std::optional<Entity> entity_by_id(std::string_view id) const;
  std::optional<std::string> get_area_for_entity(Entity entity) const;
  void mark_dirty(Entity entity) { dirty.insert(entity); }

  // ---- Spawning (the doors into the world) ------------------------------------------------------
  // Spawns the definition `def_id` and finishes the spawn. None (and no change at all, not even a
  // draw from the generator) when the registry has no such definition.
  std::optional<Entity> spawn(std::string_view def_id, SpawnContext ctx);
  // Stores the bundle as a new entity, draws an id and registers it. Does not finish the spawn.
  template <class... Cs>
  std::pair<Entity, std::string> create_entity(Cs&&... components) {
    Entity e = ecs.spawn(std::forward<Cs>(components)...);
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
  // The tail of every spawn: eyes for a pawn without them, marked changed, counted and filed by
  // its position, then `on_create`.
  void finalize_spawn(Entity entity);

  // ---- Loading ----------------------------------------------------------------------------------
  // Empties the simulation state before a snapshot is loaded into it: a new, empty entity store
  // (the old one is dropped with every entity in it), no ids, nothing marked, no destruction or
  // departure pending, no occupancy, and the given tick. The maps, the area index, the generator,
  // the registry and the events are left as they are.
  void reset_for_load(std::uint64_t loaded_tick);

  // ---- Destruction in two phases --------------------------------------------------------------
  void destroy_entity(Entity entity);
  void destroy_entity_in_area(Entity entity, std::string area);
  // Carries out destructions that the broadcast has announced.
  void finalize_destroy_list(std::vector<DestroyEntry> list);
  // Removes an entity at once, without `on_destroy` and without the destroy list (a carried item
  // used up): it leaves the indexes, both id maps and the store.
  void remove_entity_now(Entity entity);

  // ---- Position: the one way to change where an entity is ----------------------------------------
  // Gives the entity this position (inserting or replacing `Position`) and keeps the area index and
  // tile occupancy true. Answers false for an entity that does not exist.
  bool set_position(Entity entity, Position position);
  // Takes the entity off the map: removes `Position`, unfiles it and lowers its cell's count.
  void clear_position(Entity entity);

  // ---- Derived indexes ------------------------------------------------------------------------
  void tile_occupancy_inc(std::string_view area, std::int32_t x, std::int32_t y);
  void tile_occupancy_dec(std::string_view area, std::int32_t x, std::int32_t y);
  bool tile_occupied(std::string_view area, std::int32_t x, std::int32_t y) const;
  std::uint32_t tile_occupancy_count(std::string_view area, std::int32_t x, std::int32_t y) const;
  // The entities filed under the area; empty for an area without an entry.
  const std::unordered_set<Entity>& entities_in_area(std::string_view area) const;
  // The entities lying on the cell, in store order; empty when none does. A question about a cell
  // costs what lies on it, whatever the rest of the area holds. Valid until the next position change.
  std::span<const Entity> entities_at(std::string_view area, std::int32_t x, std::int32_t y) const;
  // Unfiles the entity from the area (and from its cell there, at its current position).
  void untrack_entity_area_on_destroy(Entity entity, std::string_view area);
  // Refiles the entity from one area to the other (its cell, at its current position, with it).
  void entity_area_moved(Entity entity, std::string_view old_area, std::string_view new_area);
  // The derived indexes of a newly placed entity: +1 on its cell when it is counted, and filed
  // under its area. Finishing a spawn runs both; a rebuild after a load runs them per entity.
  void track_tile_occupancy_for_new_entity(Entity entity);
  void track_entity_area_on_spawn(Entity entity);
  // Counted in tile occupancy: positioned entities that are neither pawns nor zones.
  bool is_counted(Entity entity) const;
  // The filed entities by area and search class, kept in step with the store and the area index.
  const CandidateIndex& candidates() const { return *candidates_; }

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
  void refresh_all_teleporter_labels();

  // ---- Events ---------------------------------------------------------------------------------
  // Calls every handler of the event's row in registration order with this payload.
  template <events::PayloadRecord T>
  void emit(Entity entity, events::Event event, T& payload) {
    events::Payload p(payload);
    dispatch(entity, event, p);
  }
  void dispatch(Entity entity, events::Event event, events::Payload& payload);
  [[noreturn]] static void panic_event_recursion_limit(std::uint32_t depth, Entity entity, events::Event event);

  // ---- State, in this order --------------------------------------------------------------------
  Ecs ecs;
  Cartographer cartographer;
  std::unordered_map<Entity, std::string> entity_ids;
  std::unordered_map<std::string, Entity, StringHash, std::equal_to<>> entities_by_id;
  std::unordered_set<Entity> dirty;
  std::unordered_set<Entity> moved;
  std::vector<DestroyEntry> destroy_list;
  std::vector<AreaDeparture> area_departures;
  WorldRng rng;
  std::unordered_map<std::string, AreaOccupancy, StringHash, std::equal_to<>> tile_occupancy;
  std::unordered_map<std::string, std::unordered_set<Entity>, StringHash, std::equal_to<>> area_entities;
  Registry registry;
  events::Events events;
  std::uint64_t tick = 0;
  std::uint32_t event_depth = 0;

 private:
  // On the heap so that the store's observer pointer stays valid when the world is moved.
  std::unique_ptr<CandidateIndex> candidates_;

  // The invariants of the derived indexes live here: an entity is filed under the area of its
  // Position (in the area index, the candidate index and the cell index) exactly while it has one,
  // and a counted entity adds one to its anchor cell.
  void file_position(Entity entity, const Position& position, bool counted);
  void unfile_position(Entity entity, const Position& position, bool counted);
  void file_cell(Entity entity, std::string_view area, std::int32_t x, std::int32_t y);
  void unfile_cell(Entity entity, std::string_view area, std::int32_t x, std::int32_t y);
  void unfile_area(Entity entity, std::string_view area);

  // Per area, per packed cell: the entities lying there, in store order (ascending slot).
  std::unordered_map<std::string, CellMap<std::vector<Entity>>, StringHash, std::equal_to<>> cell_entities_;
  // Drops the entity's id from both maps; an id now owned by another entity is left alone.
  void erase_ids(Entity entity, std::string_view id);
};

}  // namespace ormela::world
