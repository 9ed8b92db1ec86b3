#include "world/persistence/world_save.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "world/faction_member.hpp"
#include "world/job_model.hpp"
#include "world/persistence/entity_fields.hpp"
#include "world/persistence/json_writer.hpp"
#include "world/persistence/save_text_sizes.hpp"
#include "world/persistence/saved_job_conversion.hpp"
#include "world/persistence/saved_record_tables.hpp"
#include "world/persistence/snapshot_codec.hpp"

namespace ormela::world::persistence {
namespace {

SavedEntity save_entity(const world::GameWorld& world, world::Entity entity, const std::string& id,
                        const IdOfEntity& id_of) {
  const world::EntityStore& ecs = world.ecs;
  SavedEntity saved;
  saved.id = id;
  PlainComponentFields::each([&]<auto Field>() {
    using C = FieldComponent<Field>;
    if (const C* component = ecs.get<C>(entity)) saved.*Field = *component;
  });
  if (ecs.has<Blocking>(entity)) saved.blocking = true;
  if (ecs.has<Hostile>(entity)) saved.hostile = true;
  if (ecs.has<Haulable>(entity)) saved.haulable = true;
  if (const world::Job* job = ecs.get<world::Job>(entity)) saved.job = job_to_saved(*job, id_of);
  if (const world::ActiveTask* task = ecs.get<world::ActiveTask>(entity)) {
    saved.active_task = active_task_to_saved(*task, id_of);
  }
  if (const world::EatNeedCooldown* cooldown = ecs.get<world::EatNeedCooldown>(entity)) {
    saved.eat_need_cooldown = cooldown->ticks_left;
  }
  if (const world::FactionMember* member = ecs.get<world::FactionMember>(entity)) {
    if (std::optional<std::string> faction_id = world.get_string_id(member->faction)) {
      saved.faction_member = std::move(*faction_id);
    }
  }
  return saved;
}

using E = SavedEntity;

template <auto A, auto B>
constexpr bool same_field() {
  if constexpr (std::is_same_v<decltype(A), decltype(B)>) {
    return A == B;
  } else {
    return false;
  }
}

// `,"key":` of each field of the saved entity's record (the text before a present field's value),
// so that a field is opened with one append.
using EntityKeyOpenings = std::array<std::string, RecordTable<SavedEntity>::fields.size()>;
const EntityKeyOpenings& entity_key_openings() {
  static const EntityKeyOpenings openings = [] {
    EntityKeyOpenings out;
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = ",\"" + std::string(RecordTable<SavedEntity>::fields[i].key) + "\":";
    }
    return out;
  }();
  return openings;
}

// A tile as a grid holds it: its name quoted, as Json<TileKind> writes it, and the same after a
// comma. The grids are most of a save's values: each tile is written with one append.
struct TileTexts {
  std::array<std::string, kTileKindNames.size()> first;
  std::array<std::string, kTileKindNames.size()> next;
};
const TileTexts& tile_texts() {
  static const TileTexts texts = [] {
    TileTexts out;
    for (std::size_t i = 0; i < kTileKindNames.size(); ++i) {
      out.first[i] = "\"" + std::string(kTileKindNames[i]) + "\"";
      out.next[i] = "," + out.first[i];
    }
    return out;
  }();
  return texts;
}

void write_grid(JsonWriter& w, const std::vector<std::vector<TileKind>>& grid) {
  const TileTexts& texts = tile_texts();
  w.raw('[');
  for (std::size_t y = 0; y < grid.size(); ++y) {
    if (y > 0) w.raw(',');
    w.raw('[');
    const std::vector<TileKind>& row = grid[y];
    for (std::size_t x = 0; x < row.size(); ++x) {
      const auto kind = static_cast<std::size_t>(row[x]);
      w.raw(x == 0 ? texts.first[kind] : texts.next[kind]);
    }
    w.raw(']');
  }
  w.raw(']');
}

// A map's record as Json<SavedMap> writes it, read from the map itself rather than from a copy.
void write_map(JsonWriter& w, const world::Carte& map) {
  constexpr auto& fields = RecordTable<SavedMap>::fields;
  static_assert(fields.size() == 6 && fields[0].key == "id" && fields[1].key == "grid" && fields[2].key == "width" &&
                fields[3].key == "height" && fields[4].key == "display_name" && fields[5].key == "owner_id");
  w.raw('{');
  w.key(fields[0].key);
  w.string(map.id);
  w.raw(',');
  w.key(fields[1].key);
  write_grid(w, map.grid);
  w.raw(',');
  w.key(fields[2].key);
  w.unsigned_integer(map.width);
  w.raw(',');
  w.key(fields[3].key);
  w.unsigned_integer(map.height);
  w.raw(',');
  w.key(fields[4].key);
  w.string(map.display_name);
  w.raw(',');
  w.key(fields[5].key);
  Json<std::optional<std::string>>::write(w, map.owner_id);
  w.raw('}');
}

// One entity's record, written field by field from its components: the same text as its
// SavedEntity written by the codec, without the copy of every component.
void write_entity(JsonWriter& w, const world::GameWorld& world, world::Entity entity, std::string_view id,
                  const IdOfEntity& id_of) {
  const world::EntityStore& ecs = world.ecs;
  w.raw(R"({"id":)");
  w.string(id);
  const EntityKeyOpenings& openings = entity_key_openings();
  std::size_t index = 1;  // the table's place of the field at hand; 0 is `id`
  FieldsInRecordOrder::each([&]<auto Field>() {
    const std::string& opening = openings[index++];
    const auto open = [&] { w.raw(opening); };
    if constexpr (same_field<Field, &E::blocking>() || same_field<Field, &E::hostile>() ||
                  same_field<Field, &E::haulable>()) {
      using Marker = std::conditional_t<same_field<Field, &E::blocking>(), Blocking,
                                        std::conditional_t<same_field<Field, &E::hostile>(), Hostile, Haulable>>;
      if (ecs.has<Marker>(entity)) {
        open();
        w.boolean(true);
      }
    } else if constexpr (same_field<Field, &E::sleeping>()) {
      if (ecs.has<Sleeping>(entity)) {
        open();
        w.null();
      }
    } else if constexpr (same_field<Field, &E::job>()) {
      if (const world::Job* job = ecs.get<world::Job>(entity)) {
        open();
        Json<SavedJob>::write(w, job_to_saved(*job, id_of));
      }
    } else if constexpr (same_field<Field, &E::active_task>()) {
      if (const world::ActiveTask* task = ecs.get<world::ActiveTask>(entity)) {
        open();
        Json<SavedActiveTask>::write(w, active_task_to_saved(*task, id_of));
      }
    } else if constexpr (same_field<Field, &E::eat_need_cooldown>()) {
      if (const world::EatNeedCooldown* cooldown = ecs.get<world::EatNeedCooldown>(entity)) {
        open();
        w.unsigned_integer(cooldown->ticks_left);
      }
    } else if constexpr (same_field<Field, &E::faction_member>()) {
      if (const world::FactionMember* member = ecs.get<world::FactionMember>(entity)) {
        if (const std::optional<std::string> faction = world.get_string_id(member->faction)) {
          open();
          w.string(*faction);
        }
      }
    } else {
      using C = FieldComponent<Field>;
      if (const C* component = ecs.get<C>(entity)) {
        open();
        Json<C>::write(w, *component);
      }
    }
  });
  w.raw('}');
}

}  // namespace

WorldSnapshot snapshot_world(const world::GameWorld& world) {
  WorldSnapshot snapshot;
  snapshot.current_tick = world.tick;
  snapshot.maps.reserve(world.cartographer.maps().size());
  for (const auto& [area, map] : world.cartographer.maps()) {
    snapshot.maps.push_back(SavedMap{map.id, map.grid, map.width, map.height, map.display_name, map.owner_id});
  }
  snapshot.portals.reserve(world.cartographer.portals().size());
  for (const world::PortalEdge& edge : world.cartographer.portals()) {
    snapshot.portals.push_back(SavedPortalEdge{edge.area_a, edge.pos_a, edge.area_b, edge.pos_b});
  }
  const IdOfEntity id_of = [&world](world::Entity e) { return world.get_string_id(e); };
  snapshot.entities.reserve(world.ids().size());
  world.ecs.each_entity([&](world::Entity entity) {
    const std::optional<std::string_view> id = world.ids().find(entity);
    if (!id) return;
    snapshot.entities.push_back(save_entity(world, entity, std::string(*id), id_of));
  });
  return snapshot;
}

namespace {

// The document up to the opening bracket of its map list: version and tick.
void write_head(JsonWriter& w, const world::GameWorld& world) {
  w.raw(R"({"version":)");
  w.unsigned_integer(kSnapshotVersion);
  w.raw(R"(,"current_tick":)");
  w.unsigned_integer(world.tick);
  w.raw(R"(,"maps":[)");
}

// The records of `maps`, each after a comma but the list's first.
void write_maps(JsonWriter& w, std::span<const world::Carte* const> maps, bool list_started) {
  for (const world::Carte* map : maps) {
    if (list_started) w.raw(',');
    list_started = true;
    write_map(w, *map);
  }
}

// The end of the map list, the portal edges and the opening bracket of the entity list.
void write_portals(JsonWriter& w, const world::GameWorld& world) {
  w.raw(R"(],"portals":[)");
  bool first = true;
  for (const world::PortalEdge& edge : world.cartographer.portals()) {
    if (!first) w.raw(',');
    first = false;
    Json<SavedPortalEdge>::write(w, SavedPortalEdge{edge.area_a, edge.pos_a, edge.area_b, edge.pos_b});
  }
  w.raw(R"(],"entities":[)");
}

constexpr std::string_view kDocumentEnd = "]}";

// The record of each of `entities` (handles of entities with an id), each after a comma but the
// list's first (`list_started` tells whether it was written already). Answers the refusal for the
// first of them that holds a number that is not finite.
std::optional<std::string> write_entities(JsonWriter& w, const world::GameWorld& world,
                                          std::span<const world::Entity> entities, bool& list_started) {
  const IdOfEntity id_of = [&world](world::Entity e) { return world.get_string_id(e); };
  std::optional<std::string> refusal;
  for (const world::Entity entity : entities) {
    const std::string_view id = *world.ids().find(entity);
    if (list_started) w.raw(',');
    list_started = true;
    const bool clean_before = !w.wrote_non_finite();
    write_entity(w, world, entity, id, id_of);
    if (clean_before && w.wrote_non_finite()) {
      refusal = "entity '" + std::string(id) + "' holds a number that is not finite";
    }
  }
  return refusal;
}

std::size_t map_size_estimate(const world::Carte& map) {
  std::size_t bytes = kSaveBytesPerMap;
  for (const auto& row : map.grid) bytes += row.size() * kSaveBytesPerTile;
  return bytes;
}

std::size_t portals_size_estimate(const world::GameWorld& world) {
  return kSaveDocumentBytes + world.cartographer.portals().size() * kSaveBytesPerPortal;
}

// Maps are written in pieces of about this many tiles (a few megabytes), beside the entity pieces.
constexpr std::size_t kTilesPerMapPiece = 256 * 1024;
// Before any save has shown how long records are, this many records spread over the list are
// written aside to tell, so that every piece reserves about its size from the start.
constexpr std::size_t kSampledRecords = 128;

// The maps in the order they are saved, cut into pieces of about kTilesPerMapPiece tiles: each
// piece's first map and the room its text takes.
struct MapPieces {
  std::vector<const world::Carte*> maps;
  std::vector<std::size_t> starts;     // each piece's first map; the last entry is the map count
  std::vector<std::size_t> estimates;  // each piece's estimated text size
};

MapPieces cut_map_pieces(const world::GameWorld& world) {
  MapPieces cut;
  cut.maps.reserve(world.cartographer.maps().size());
  std::size_t tiles = 0;
  std::size_t estimate = 0;
  for (const auto& [area, map] : world.cartographer.maps()) {
    if (tiles >= kTilesPerMapPiece) {
      cut.starts.push_back(cut.maps.size());
      cut.estimates.push_back(estimate);
      tiles = 0;
      estimate = 0;
    }
    if (cut.maps.empty()) cut.starts.push_back(0);
    cut.maps.push_back(&map);
    for (const auto& row : map.grid) tiles += row.size();
    estimate += map_size_estimate(map);
  }
  if (!cut.maps.empty()) cut.estimates.push_back(estimate);
  // starts now holds each piece's first map; close it with the count.
  cut.starts.push_back(cut.maps.size());
  return cut;
}

// How many bytes a saved entity takes, from kSampledRecords records spread over `entities`.
std::size_t sampled_bytes_per_entity(const world::GameWorld& world, std::span<const world::Entity> entities) {
  if (entities.empty()) return kFirstSaveBytesPerEntity;
  const std::size_t sampled = std::min(kSampledRecords, entities.size());
  JsonWriter w;
  bool list_started = true;
  for (std::size_t i = 0; i < sampled; ++i) {
    (void)write_entities(w, world, entities.subspan(i * entities.size() / sampled, 1), list_started);
  }
  return std::max<std::size_t>(1, w.text().size() / sampled);
}

// A piece reserves its last text's length and this share more, so that a world that grew a little
// between saves does not make its pieces outgrow their rooms (a copy each) while the loop waits.
constexpr std::size_t kPieceMarginDivisor = 8;
// A piece without a last text reserves its estimate and this share more: the estimate comes from
// other records, and later ones may be longer (ids grow longer).
constexpr std::size_t kEstimateMarginDivisor = 4;
// A new region has this share more than its rooms: a world that grows between saves goes on writing
// in the same region, only its growth in memory not touched before.
constexpr std::size_t kRegionHeadroomDivisor = 4;
// Every room begins on a cache line of its own, so that threads writing neighbouring pieces never
// share one.
constexpr std::size_t kRoomAlignment = 64;

// The room a piece takes in the region: the length of its last text, or `estimate` when there is
// none, with the margins above.
std::size_t piece_room(std::size_t last_text, std::size_t estimate) {
  const std::size_t room = last_text != 0 ? last_text + last_text / kPieceMarginDivisor
                                          : estimate + estimate / kEstimateMarginDivisor;
  return (room + kRoomAlignment - 1) / kRoomAlignment * kRoomAlignment;
}

// The length of the piece of the last text at `index` of `sizes`; 0 when it had none.
std::size_t last_size(const std::vector<std::size_t>& sizes, std::size_t index) {
  return index < sizes.size() ? sizes[index] : 0;
}

}  // namespace

std::size_t SaveTextPieces::size() const {
  std::size_t bytes = 0;
  for (const std::string_view piece : pieces) bytes += piece.size();
  return bytes;
}

utils::MappedRegion kept_region(SaveTextPieces save) {
  // The rooms the next save lays out (every piece but the end has one).
  std::size_t next_rooms = 0;
  for (std::size_t piece = 0; piece + 1 < save.pieces.size(); ++piece) {
    next_rooms += piece_room(save.pieces[piece].size(), 0);
  }
  utils::MappedRegion region = std::move(save.region);
  region.release_from(next_rooms);
  return region;
}

WorldSaveText save_to_json(const world::GameWorld& world) {
  SaveTextRoom room;
  const SaveTextPieces pieces = save_to_pieces(world, room, nullptr);
  WorldSaveText save;
  save.text.reserve(pieces.size());
  for (const std::string_view piece : pieces.pieces) save.text += piece;
  save.refusal = pieces.refusal;
  return save;
}

SaveTextPieces save_to_pieces(const world::GameWorld& world, SaveTextRoom& room, utils::ShareWorkers* workers) {
  // Taken from the room at once: when the build fails, the region goes with it.
  utils::MappedRegion region = std::move(room.region);
  std::vector<world::Entity>& entities = room.entities;
  entities.clear();
  // Every entity with an id is saved: reserved at once, the list is never copied while it grows.
  // A list outgrown reserves the region's headroom too, so that a world grown a little since its
  // last save (the stop save after a tick that ran out of memory, say) saves in the list kept.
  if (entities.capacity() < world.ids().size()) {
    entities.reserve(world.ids().size() + world.ids().size() / kRegionHeadroomDivisor);
  }
  world.ecs.each_entity([&](world::Entity entity) {
    if (world.ids().find(entity)) entities.push_back(entity);
  });
  const MapPieces maps = cut_map_pieces(world);
  const std::size_t map_pieces = maps.estimates.size();
  const std::size_t entity_pieces = (entities.size() + kSavedEntitiesPerPiece - 1) / kSavedEntitiesPerPiece;
  // The head, the map pieces, the portals, the entity pieces and the end.
  const std::size_t first_map_piece = 1;
  const std::size_t portals_piece = first_map_piece + map_pieces;
  const std::size_t first_entity_piece = portals_piece + 1;
  const std::size_t end_piece = first_entity_piece + entity_pieces;
  // Without an earlier text, a sample of the records tells how long they are, so that the pieces
  // reserve about their size instead of outgrowing a guess (each a copy while the loop waits).
  const std::size_t bytes_per_entity =
      room.bytes_per_entity != 0 ? room.bytes_per_entity : sampled_bytes_per_entity(world, entities);

  // Every piece but the end has a room in the region, one after the other: room p runs from
  // starts[p] to starts[p + 1].
  const SavePieceSizes& last = room.sizes;
  std::vector<std::size_t> starts(end_piece + 1, 0);
  const auto lay_out = [&](std::size_t piece, std::size_t last_text, std::size_t estimate) {
    starts[piece + 1] = starts[piece] + piece_room(last_text, estimate);
  };
  lay_out(0, last.head, kSaveDocumentBytes);
  for (std::size_t m = 0; m < map_pieces; ++m) {
    lay_out(first_map_piece + m, last_size(last.maps, m), maps.estimates[m]);
  }
  lay_out(portals_piece, last.portals, portals_size_estimate(world));
  for (std::size_t piece = 0; piece < entity_pieces; ++piece) {
    const std::size_t count = std::min(kSavedEntitiesPerPiece, entities.size() - piece * kSavedEntitiesPerPiece);
    lay_out(first_entity_piece + piece, last_size(last.entities, piece), count * bytes_per_entity);
  }
  if (region.size() < starts.back()) {
    region = utils::MappedRegion();  // the old memory goes back before the new is asked for
    region = utils::MappedRegion(starts.back() + starts.back() / kRegionHeadroomDivisor);
  }

  SaveTextPieces save;
  save.pieces.resize(end_piece + 1);
  save.outgrown.resize(end_piece + 1);
  // Writes piece `piece` with write(writer) in its room; a text that outgrew the room is kept in
  // its own buffer. Answers whether the text holds a number that is not finite.
  const auto write_in_room = [&](std::size_t piece, const auto& write) {
    JsonWriter w(std::span(region.data() + starts[piece], starts[piece + 1] - starts[piece]));
    write(w);
    if (w.in_room()) {
      save.pieces[piece] = w.text();
    } else {
      save.outgrown[piece] = w.take();
      save.pieces[piece] = save.outgrown[piece];
    }
    return w.wrote_non_finite();
  };
  write_in_room(0, [&](JsonWriter& w) { write_head(w, world); });
  const bool head_non_finite = write_in_room(portals_piece, [&](JsonWriter& w) { write_portals(w, world); });

  // The map pieces first (the largest), then the entity pieces; each piece writes a comma before
  // every record it holds but its list's first.
  std::vector<std::optional<std::string>> refusals(entity_pieces);
  const auto write_piece = [&](std::size_t job) {
    if (job < map_pieces) {
      const std::size_t first = maps.starts[job];
      write_in_room(first_map_piece + job, [&](JsonWriter& w) {
        write_maps(w, std::span(maps.maps).subspan(first, maps.starts[job + 1] - first), job > 0);
      });
      return;
    }
    const std::size_t piece = job - map_pieces;
    const std::size_t first = piece * kSavedEntitiesPerPiece;
    const std::size_t count = std::min(kSavedEntitiesPerPiece, entities.size() - first);
    write_in_room(first_entity_piece + piece, [&](JsonWriter& w) {
      bool list_started = piece > 0;
      refusals[piece] = write_entities(w, world, std::span(entities).subspan(first, count), list_started);
    });
  };
  const std::size_t jobs = map_pieces + entity_pieces;
  if (workers == nullptr || workers->threads() == 1 || jobs <= 1) {
    for (std::size_t job = 0; job < jobs; ++job) write_piece(job);
  } else {
    workers->run(jobs, [&](std::size_t job) { write_piece(job); });
  }
  save.pieces[end_piece] = kDocumentEnd;

  // The lengths of this text's pieces, for the next save's rooms.
  SavePieceSizes& sizes = room.sizes;
  sizes.head = save.pieces[0].size();
  sizes.maps.resize(map_pieces);
  for (std::size_t m = 0; m < map_pieces; ++m) sizes.maps[m] = save.pieces[first_map_piece + m].size();
  sizes.portals = save.pieces[portals_piece].size();
  sizes.entities.resize(entity_pieces);
  std::size_t entity_bytes = 0;
  for (std::size_t piece = 0; piece < entity_pieces; ++piece) {
    sizes.entities[piece] = save.pieces[first_entity_piece + piece].size();
    entity_bytes += sizes.entities[piece];
  }
  if (!entities.empty()) room.bytes_per_entity = std::max<std::size_t>(1, entity_bytes / entities.size());

  // The first refusal in store order is the save's.
  for (std::optional<std::string>& refusal : refusals) {
    if (refusal) {
      save.refusal = std::move(refusal);
      break;
    }
  }
  if (!save.refusal && head_non_finite) save.refusal = "entity '' holds a number that is not finite";
  save.region = std::move(region);
  return save;
}

}  // namespace ormela::world::persistence
