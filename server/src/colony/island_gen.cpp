#include "colony/island_gen.hpp"

#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "sprites.hpp"
#include "utils/fatal_error.hpp"
#include "world/game_world.hpp"
#include "world/pathfinding.hpp"

namespace ormela::colony {
namespace {

constexpr std::string_view kPlayerIslandSuffix = "'s Island";
constexpr std::string_view kMissingEntityDef = "entity def";
constexpr std::string_view kMissingColonistDef = "Colonist def";
// The fallback island: water where the edge distance is below 2, sand at 2, grass inside.
constexpr std::int32_t kFallbackWaterRings = 2;

void spawn_or_die(world::GameWorld& world, std::string_view def, const std::string& area, I32Pair cell,
                  std::string_view message) {
  if (!world.spawn(def, world::SpawnContext::at(area, cell.first, cell.second))) {
    throw utils::FatalError(std::string(message));
  }
}

world::SpawnContext colonist_at(const std::string& area, I32Pair cell, world::Entity faction) {
  world::SpawnContext ctx = world::SpawnContext::at(area, cell.first, cell.second);
  ctx.faction = faction;
  return ctx;
}

// The cells around (x, y) at Chebyshev distance `ring`, row by row, that lie on the island.
template <class Fn>
std::optional<I32Pair> first_on_ring(std::int32_t x, std::int32_t y, std::int32_t ring, Fn&& accept) {
  for (std::int32_t dy = -ring; dy <= ring; ++dy) {
    for (std::int32_t dx = -ring; dx <= ring; ++dx) {
      if (std::max(std::abs(dx), std::abs(dy)) != ring) continue;
      const I32Pair cell{x + dx, y + dy};
      if (cell.first < 0 || cell.second < 0 || cell.first >= kIslandWidth || cell.second >= kIslandHeight) continue;
      if (accept(cell)) return cell;
    }
  }
  return std::nullopt;
}

// The nearest cell to (x, y), ring by ring, that `accept` takes; none on the whole island.
template <class Fn>
std::optional<I32Pair> nearest_cell(std::int32_t x, std::int32_t y, Fn&& accept) {
  for (std::int32_t ring = 0; ring < std::max(kIslandWidth, kIslandHeight); ++ring) {
    if (const std::optional<I32Pair> cell = first_on_ring(x, y, ring, accept)) return cell;
  }
  return std::nullopt;
}

// The group of walkable cells (see world::cell_groups_in) that holds the most of the island's open
// cells, of equal ones the first met row by row; kAnyCellGroup where the map's cells are not grouped
// (then every open cell counts as joined).
std::uint32_t main_land_group(const world::AreaCellGroups& groups) {
  std::unordered_map<std::uint32_t, std::size_t> sizes;
  std::uint32_t best = world::kAnyCellGroup;
  std::size_t best_size = 0;
  for (std::int32_t y = 0; y < kIslandHeight; ++y) {
    for (std::int32_t x = 0; x < kIslandWidth; ++x) {
      const std::uint32_t group = groups.at(I32Pair{x, y});
      if (group == world::kNoCellGroup || group == world::kAnyCellGroup) continue;
      const std::size_t size = ++sizes[group];
      if (size > best_size) {
        best = group;
        best_size = size;
      }
    }
  }
  return best;
}

// Where the colonists start: each on its place in the row, (12 + 2i, 15), when that cell is open
// and joined by walks to the island's main land (the largest stretch of open cells that walks join,
// so that a cell walled in by trees and rocks, even at the island's centre, is never taken for it);
// the others on the nearest such cell no other colonist starts on, or failing that on the nearest
// open one. So no colonist starts on a tree, a rock or water, nor shut in by them.
std::vector<I32Pair> colonist_cells(const world::GameWorld& world, const std::string& area, std::size_t count) {
  const world::Cartographer& map = world.cartographer;
  const auto open = [&](I32Pair cell) { return !map.is_blocking(area, cell.first, cell.second); };
  const world::AreaCellGroups groups = world::cell_groups_in(area, map);
  const std::uint32_t main_land = main_land_group(groups);
  const auto joined = [&](I32Pair cell) {
    return open(cell) && (main_land == world::kAnyCellGroup || groups.at(cell) == main_land);
  };
  std::vector<I32Pair> row(count);
  std::vector<I32Pair> cells(count);
  std::vector<bool> placed(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    row[i] = I32Pair{static_cast<std::int32_t>(kColonistRowX + kColonistRowStep * static_cast<std::int64_t>(i)),
                     kColonistRowY};
    if (joined(row[i])) {
      cells[i] = row[i];
      placed[i] = true;
    }
  }
  const auto free = [&](I32Pair cell) {
    for (std::size_t j = 0; j < count; ++j) {
      if (placed[j] && cells[j] == cell) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (placed[i]) continue;
    const auto [x, y] = row[i];
    std::optional<I32Pair> cell = nearest_cell(x, y, [&](I32Pair c) { return joined(c) && free(c); });
    if (!cell) cell = nearest_cell(x, y, open);
    cells[i] = cell.value_or(row[i]);
    placed[i] = true;
  }
  return cells;
}

void spawn_colonist_or_die(world::GameWorld& world, world::SpawnContext ctx) {
  if (!world.spawn(kColonistDef, std::move(ctx))) throw utils::FatalError(std::string(kMissingColonistDef));
}

}  // namespace

TileGrid tiles_from_land_mask(const LandMask& mask) {
  TileGrid grid(kIslandHeight, std::vector<TileKind>(kIslandWidth, TileKind::Water));
  for (std::int32_t y = 0; y < kIslandHeight; ++y) {
    for (std::int32_t x = 0; x < kIslandWidth; ++x) {
      if (!mask[y][x]) continue;
      const bool inland = x > 0 && y > 0 && x < kIslandWidth - 1 && y < kIslandHeight - 1 &&
                          count_land_neighbors(mask, x, y) == 8;
      grid[y][x] = inland ? TileKind::Grass : TileKind::Sand;
    }
  }
  return grid;
}

TileGrid fallback_rectangular_tiles() {
  TileGrid grid(kIslandHeight, std::vector<TileKind>(kIslandWidth, TileKind::Water));
  for (std::int32_t y = 0; y < kIslandHeight; ++y) {
    for (std::int32_t x = 0; x < kIslandWidth; ++x) {
      const std::int32_t edge = std::min({x, kIslandWidth - 1 - x, y, kIslandHeight - 1 - y});
      if (edge < kFallbackWaterRings) continue;
      grid[y][x] = edge == kFallbackWaterRings ? TileKind::Sand : TileKind::Grass;
    }
  }
  return grid;
}

TileGrid build_island_map(world::GameWorld& world, const std::string& area, std::string_view display_name,
                          std::string_view owner_id, utils::ChaChaRng& rng) {
  world::Cartographer& cartographer = world.cartographer;
  cartographer.create_map(area, kIslandWidth, kIslandHeight);
  cartographer.set_display_name(area, display_name);
  cartographer.set_owner(area, std::string(owner_id));
  cartographer.set_tiles(area, build_island_tile_grid(rng));
  return cartographer.get_map(area)->grid;
}

void spawn_tree_clusters(world::GameWorld& world, const std::string& area, const TileGrid& grid,
                         utils::ChaChaRng& rng) {
  for (const I32Pair& cell : generate_clustered_land_positions(grid, rng)) {
    const auto pick = rng.uniform_int<std::size_t>(0, std::size(kTreeDefs) - 1);
    spawn_or_die(world, kTreeDefs[pick], area, cell, kMissingEntityDef);
  }
}

void spawn_island_resources(world::GameWorld& world, const std::string& area, const TileGrid& grid,
                            utils::ChaChaRng& rng) {
  const world::Cartographer& cartographer = world.cartographer;
  auto free_cell = [&](std::int32_t x, std::int32_t y) { return !cartographer.is_blocking(area, x, y); };
  for (const ResourceRow& row : kIslandResources) {
    for (int i = 0; i < row.count; ++i) {
      const std::optional<I32Pair> cell =
          pick_random_land_tile_if(grid, row.margin, kResourcePlacementDraws, rng, free_cell);
      if (!cell) continue;
      // Each row names one definition; the draw keeps the choice uniform should it name more.
      (void)rng.uniform_int<std::size_t>(0, 0);
      spawn_or_die(world, row.def, area, *cell, kMissingEntityDef);
    }
  }
}

std::string init_island(world::GameWorld& world, world::Entity faction, std::string_view owner_id,
                        std::string_view display_name, ColonistRequest colonists) {
  std::string area = std::string(world::kPlayerMapPrefix) + std::string(owner_id);

  // The island's own draws come from a copy of the world's generator, stored back once trees and
  // resources stand; the spawns draw their ids from the world's generator as every spawn does.
  utils::ChaChaRng rng = world.rng.generator;
  const TileGrid land = build_island_map(world, area, display_name, owner_id, rng);
  spawn_tree_clusters(world, area, land, rng);
  spawn_island_resources(world, area, land, rng);
  world.rng.generator = rng;

  if (const auto* setups = std::get_if<std::span<const ColonistSetup>>(&colonists)) {
    const std::vector<I32Pair> cells = colonist_cells(world, area, setups->size());
    for (std::size_t i = 0; i < setups->size(); ++i) {
      const ColonistSetup& setup = (*setups)[i];
      world::SpawnContext ctx = colonist_at(area, cells[i], faction);
      ctx.name = std::make_pair(setup.name_first, setup.name_last);
      ctx.sprites = is_valid_colonist_sprite(setup.sprite_x, setup.sprite_y)
                        ? U32Pair{setup.sprite_x, setup.sprite_y}
                        : U32Pair{kDefaultColonistSprite.x, kDefaultColonistSprite.y};
      spawn_colonist_or_die(world, std::move(ctx));
    }
  } else {
    const std::uint32_t count = std::get<std::uint32_t>(colonists);
    for (const I32Pair& cell : colonist_cells(world, area, count)) {
      spawn_colonist_or_die(world, colonist_at(area, cell, faction));
    }
  }
  // The island is laid out: its path groups are worked out now rather than in the first tick
  // that assigns its colonists jobs.
  world::prepare_path_groups(area, world.cartographer);
  return area;
}

std::string init_island_for_new_player(world::GameWorld& world, world::Entity faction, std::string_view player_id,
                                       std::string_view island_name, std::span<const ColonistSetup> colonists) {
  const std::string display_name =
      island_name.empty() ? std::string(player_id) + std::string(kPlayerIslandSuffix) : std::string(island_name);
  return init_island(world, faction, player_id, display_name, colonists);
}

std::string init_island_for_faction(world::GameWorld& world, world::Entity faction, std::string_view owner_id,
                                    std::string_view display_name, std::uint32_t colonist_count) {
  return init_island(world, faction, owner_id, display_name, std::max<std::uint32_t>(colonist_count, 1));
}

}  // namespace ormela::colony
