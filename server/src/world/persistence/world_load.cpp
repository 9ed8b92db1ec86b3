#include "world/persistence/world_load.hpp"

#include <utility>
#include <vector>

#include "world/pathfinding.hpp"
#include "utils/log.hpp"
#include "world/persistence/derived_state.hpp"
#include "world/persistence/load_document.hpp"
#include "world/persistence/loaded_entities.hpp"
#include "world/persistence/saved_references.hpp"

namespace ormela::world::persistence {
namespace {

// A map is usable only with exactly `height` rows of exactly `width` tiles: every reader of a
// tile counts on it.
std::optional<std::string> grid_shape_fault(const std::vector<SavedMap>& maps) {
  for (const SavedMap& map : maps) {
    bool fits = map.grid.size() == map.height;
    for (const auto& row : map.grid) fits = fits && row.size() == map.width;
    if (!fits) return "map '" + utils::log_safe(map.id) + "' grid does not match its width and height";
  }
  return std::nullopt;
}

void load_cartographer(world::GameWorld& world, LoadDocument& document) {
  std::vector<world::Carte> maps;
  maps.reserve(document.maps.size());
  for (SavedMap& map : document.maps) {
    maps.push_back(world::Carte{std::move(map.id), std::move(map.grid), map.width, map.height,
                                std::move(map.display_name), std::move(map.owner_id)});
  }
  std::vector<world::PortalEdge> edges;
  edges.reserve(document.portals.size());
  for (SavedPortalEdge& edge : document.portals) {
    edges.push_back(world::PortalEdge{std::move(edge.area_a), edge.pos_a, std::move(edge.area_b), edge.pos_b});
  }
  world.cartographer.load_from_snapshot(std::move(maps), std::move(edges));
}

// Registers the loaded entities' ids in the order of their records: of two entities with one id,
// the later keeps it.
void register_ids(world::GameWorld& world, const LoadedEntities& loaded) {
  for (const auto& [entity, id] : loaded.ids) {
    if (world.register_id(entity, id)) {
      utils::log_line("[load] Duplicate id '" + utils::log_safe(id) + "': the earlier entity loses it");
    }
  }
}

}  // namespace

std::optional<std::string> load_from_json(world::GameWorld& world, std::string_view text) {
  LoadedEntities loaded;
  LoadDocument document;
  document.entities = &loaded;
  if (std::optional<std::string> fault = read_load_document(text, document)) return "JSON parse error: " + *fault;
  if (document.version != kSnapshotVersion) return "Unsupported save version: " + std::to_string(document.version);
  if (std::optional<std::string> fault = grid_shape_fault(document.maps)) return fault;

  // From here on nothing fails.
  world.adopt_loaded_store(std::move(loaded.store), document.current_tick, loaded.ids.size());
  load_cartographer(world, document);
  register_ids(world, loaded);
  resolve_saved_references(world, std::move(loaded.deferred));
  rebuild_derived_state(world);
  // Every map is in its final shape: its path groups are worked out before the first tick.
  for (const auto& [area, map] : world.cartographer.maps()) world::prepare_path_groups(area, world.cartographer);
  return std::nullopt;
}

}  // namespace ormela::world::persistence
