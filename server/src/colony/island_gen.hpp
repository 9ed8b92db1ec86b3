#pragma once

// Island generation: a new area of 48 x 36 cells whose land is drawn at random and smoothed, then
// populated with tree clusters, scattered resources and the starting colonists.
//
// The grid helpers take the generator as a template parameter: anything with
// `next_unit_double()` (uniform in [0, 1)) and `uniform_int<T>(lo, hi)` (both bounds included).
// The order of the draws below is part of the behaviour: the same generator state gives the same
// island.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "components.hpp"
#include "utils/chacha_rng.hpp"
#include "client_messages.hpp"
#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::colony {

inline constexpr std::int32_t kIslandWidth = 48;
inline constexpr std::int32_t kIslandHeight = 36;
inline constexpr double kIslandCentreX = 24.0;
inline constexpr double kIslandCentreY = 18.0;
inline constexpr double kIslandFalloffRadius = 30.0;  // land chance reaches 0 at this distance
inline constexpr double kIslandLandBias = 1.6;
inline constexpr int kIslandMaskAttempts = 12;
inline constexpr int kIslandSmoothPasses = 10;
inline constexpr std::size_t kIslandMinLandCells = 80;

// Random land picks keep this far from every edge.
inline constexpr std::int32_t kLandPickMargin = 3;
inline constexpr std::int32_t kLandPickMinX = kLandPickMargin;
inline constexpr std::int32_t kLandPickMaxX = kIslandWidth - 1 - kLandPickMargin;   // 44
inline constexpr std::int32_t kLandPickMinY = kLandPickMargin;
inline constexpr std::int32_t kLandPickMaxY = kIslandHeight - 1 - kLandPickMargin;  // 32

// Tree clusters.
inline constexpr std::size_t kTreeClusterMaxCentres = 5;
inline constexpr int kTreeClusterCentreRounds = 100;
inline constexpr std::int64_t kTreeClusterCentreMinDist2 = 16;
inline constexpr std::size_t kTreeTarget = 75;
inline constexpr std::int32_t kTreeClusterReach = 5;       // box of +-5 cells around a centre
inline constexpr std::int64_t kTreeClusterMaxDist2 = 25;   // and within 5 cells of it
inline constexpr int kTreeClusterCellDraws = 8;
inline constexpr std::size_t kTreeClusterRoundsPerCell = 12;
inline constexpr int kTreeFillRounds = 900;
inline constexpr int kTreeFillFallbackTries = 8;

// Resource placement draws per unit.
inline constexpr int kResourcePlacementDraws = 96;

// Colonists stand in a row: the i-th at (12 + 2i, 15), or, when that cell blocks or is shut in, on
// the nearest open cell joined to the heart of the island.
inline constexpr std::int32_t kColonistRowX = 12;
inline constexpr std::int32_t kColonistRowStep = 2;
inline constexpr std::int32_t kColonistRowY = 15;
// How many colonists fit on that row inside the island.
inline constexpr std::size_t kMaxColonists = 18;

inline constexpr std::string_view kTreeDefs[] = {"Tree", "TreeAlt2"};
inline constexpr std::string_view kColonistDef = "Colonist";

// One row of the resource table: the definitions to choose from, how many, and the margin kept
// from the map's edges.
struct ResourceRow {
  std::string_view def;
  int count;
  std::int32_t margin;
};
inline constexpr std::array<ResourceRow, 11> kIslandResources = {{
    {"Rocks", 25, 4},
    {"Flowers", 8, 5},
    {"Apple", 6, 5},
    {"Log", 4, 5},
    {"Stone", 3, 5},
    {"Berry", 3, 5},
    {"BerrySeed", 3, 5},
    {"CarrotSeed", 3, 5},
    {"CornSeed", 3, 5},
    {"AppleSeed", 3, 5},
    {"FlowerSeed", 3, 5},
}};

// Row y, column x.
using LandMask = std::array<std::array<bool, kIslandWidth>, kIslandHeight>;
using TileGrid = std::vector<std::vector<TileKind>>;
using CellFlags = LandMask;  // cells already used by a placement

// ---- Masks ----------------------------------------------------------------------------------------

// The number of land cells among the 8 neighbours; neighbours outside the mask count as water.
inline int count_land_neighbors(const LandMask& mask, std::int32_t x, std::int32_t y) {
  int n = 0;
  for (std::int32_t dy = -1; dy <= 1; ++dy) {
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const std::int32_t nx = x + dx;
      const std::int32_t ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= kIslandWidth || ny >= kIslandHeight) continue;
      if (mask[ny][nx]) ++n;
    }
  }
  return n;
}

// One smoothing pass: land stays land with at least 4 land neighbours, water turns to land with
// at least 5. Reads only the given mask.
inline LandMask smooth_grid(const LandMask& mask) {
  LandMask out{};
  for (std::int32_t y = 0; y < kIslandHeight; ++y) {
    for (std::int32_t x = 0; x < kIslandWidth; ++x) {
      const int n = count_land_neighbors(mask, x, y);
      out[y][x] = n > 4 - (mask[y][x] ? 1 : 0);
    }
  }
  return out;
}

// One draw per cell, row by row: land where (1 - d / 30) * 1.6 exceeds the draw, d being the
// distance to the centre; then 10 smoothing passes.
template <class Rng>
LandMask generate_island_mask(Rng& rng) {
  LandMask mask{};
  for (std::int32_t y = 0; y < kIslandHeight; ++y) {
    for (std::int32_t x = 0; x < kIslandWidth; ++x) {
      const double r = rng.next_unit_double();
      const double dx = x - kIslandCentreX;
      const double dy = y - kIslandCentreY;
      const double d = std::sqrt(dx * dx + dy * dy);
      const double p = (1.0 - d / kIslandFalloffRadius) * kIslandLandBias;
      mask[y][x] = p > r;
    }
  }
  for (int pass = 0; pass < kIslandSmoothPasses; ++pass) mask = smooth_grid(mask);
  return mask;
}

// The first and last rows and columns become water.
inline void apply_water_rim_to_mask(LandMask& mask) {
  for (std::int32_t x = 0; x < kIslandWidth; ++x) {
    mask[0][x] = false;
    mask[kIslandHeight - 1][x] = false;
  }
  for (std::int32_t y = 0; y < kIslandHeight; ++y) {
    mask[y][0] = false;
    mask[y][kIslandWidth - 1] = false;
  }
}

inline std::size_t land_tile_count(const LandMask& mask) {
  std::size_t n = 0;
  for (const auto& row : mask) n += static_cast<std::size_t>(std::count(row.begin(), row.end(), true));
  return n;
}

// Water stays Water; land is Grass when all 8 neighbours are inside and land, else Sand.
TileGrid tiles_from_land_mask(const LandMask& mask);

// Grass framed by one ring of Sand inside two rings of Water.
TileGrid fallback_rectangular_tiles();

// Up to 12 masks; the first with at least 80 land cells after the rim is used, else the rectangle.
template <class Rng>
TileGrid build_island_tile_grid(Rng& rng) {
  for (int attempt = 0; attempt < kIslandMaskAttempts; ++attempt) {
    LandMask mask = generate_island_mask(rng);
    apply_water_rim_to_mask(mask);
    if (land_tile_count(mask) >= kIslandMinLandCells) return tiles_from_land_mask(mask);
  }
  return fallback_rectangular_tiles();
}

// ---- Picking cells --------------------------------------------------------------------------------

inline bool grid_walkable(const TileGrid& grid, std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0) return false;
  const auto ux = static_cast<std::size_t>(x);
  const auto uy = static_cast<std::size_t>(y);
  return uy < grid.size() && ux < grid[uy].size() && walkable(grid[uy][ux]);
}

// Up to `tries` draws of x in [3, 44] then y in [3, 32]; the first cell that is not water.
template <class Rng>
std::optional<I32Pair> pick_random_land_tile(const TileGrid& grid, int tries, Rng& rng) {
  for (int i = 0; i < tries; ++i) {
    const auto x = rng.template uniform_int<std::int32_t>(kLandPickMinX, kLandPickMaxX);
    const auto y = rng.template uniform_int<std::int32_t>(kLandPickMinY, kLandPickMaxY);
    if (grid_walkable(grid, x, y)) return I32Pair{x, y};
  }
  return std::nullopt;
}

// Up to `draws` draws of x in [m, 48 - m) then y in [m, 36 - m); the first cell that is not water
// and for which the predicate holds. None for a margin of 0 or less or one that leaves no cell.
template <class Rng, class Pred>
std::optional<I32Pair> pick_random_land_tile_if(const TileGrid& grid, std::int32_t margin, int draws, Rng& rng,
                                                Pred&& accept) {
  if (margin <= 0 || margin >= kIslandWidth - margin || margin >= kIslandHeight - margin) return std::nullopt;
  for (int i = 0; i < draws; ++i) {
    const auto x = rng.template uniform_int<std::int32_t>(margin, kIslandWidth - margin - 1);
    const auto y = rng.template uniform_int<std::int32_t>(margin, kIslandHeight - margin - 1);
    if (grid_walkable(grid, x, y) && accept(x, y)) return I32Pair{x, y};
  }
  return std::nullopt;
}

// Up to 8 draws in the box of +-5 cells around the centre (kept inside [3, 44] x [3, 32]); a cell
// is taken when it is not water, not used and within 5 cells of the centre.
template <class Rng>
std::optional<I32Pair> pick_random_land_tile_near(const TileGrid& grid, I32Pair centre, const CellFlags& used,
                                                  Rng& rng) {
  const auto [cx, cy] = centre;
  const std::int32_t x0 = std::max(cx - kTreeClusterReach, kLandPickMinX);
  const std::int32_t x1 = std::min(cx + kTreeClusterReach, kLandPickMaxX);
  const std::int32_t y0 = std::max(cy - kTreeClusterReach, kLandPickMinY);
  const std::int32_t y1 = std::min(cy + kTreeClusterReach, kLandPickMaxY);
  if (x0 > x1 || y0 > y1) return std::nullopt;
  for (int i = 0; i < kTreeClusterCellDraws; ++i) {
    const auto x = rng.template uniform_int<std::int32_t>(x0, x1);
    const auto y = rng.template uniform_int<std::int32_t>(y0, y1);
    if (!grid_walkable(grid, x, y) || used[y][x]) continue;
    const std::int64_t dx = std::int64_t{x} - cx;
    const std::int64_t dy = std::int64_t{y} - cy;
    if (dx * dx + dy * dy > kTreeClusterMaxDist2) continue;
    return I32Pair{x, y};
  }
  return std::nullopt;
}

// Up to 5 land cells, from at most 100 single draws, each at least 4 cells from the others.
template <class Rng>
std::vector<I32Pair> pick_scattered_land_centers(const TileGrid& grid, Rng& rng) {
  std::vector<I32Pair> centres;
  for (int round = 0; round < kTreeClusterCentreRounds; ++round) {
    if (centres.size() >= kTreeClusterMaxCentres) break;
    const std::optional<I32Pair> cell = pick_random_land_tile(grid, 1, rng);
    if (!cell) continue;
    const bool apart = std::all_of(centres.begin(), centres.end(), [&](const I32Pair& c) {
      const std::int64_t dx = std::int64_t{c.first} - cell->first;
      const std::int64_t dy = std::int64_t{c.second} - cell->second;
      return dx * dx + dy * dy >= kTreeClusterCentreMinDist2;
    });
    if (apart) centres.push_back(*cell);
  }
  return centres;
}

// Up to 75 distinct land cells grouped around the scattered centres, in the order they were found.
template <class Rng>
std::vector<I32Pair> generate_clustered_land_positions(const TileGrid& grid, Rng& rng) {
  const std::vector<I32Pair> centres = pick_scattered_land_centers(grid, rng);
  if (centres.empty()) return {};
  CellFlags used{};
  std::vector<I32Pair> cells;
  cells.reserve(kTreeTarget);
  auto take = [&](I32Pair cell) {
    used[cell.second][cell.first] = true;
    cells.push_back(cell);
  };
  for (const I32Pair& c : centres) take(c);

  const std::size_t n = centres.size();
  const std::size_t quota_base = kTreeTarget / n;
  std::size_t rest = kTreeTarget % n;
  for (const I32Pair& centre : centres) {
    std::size_t quota = quota_base;
    if (rest > 0) {
      ++quota;
      --rest;
    }
    std::size_t have = 1;  // the centre itself
    const std::size_t rounds = std::max(kTreeClusterRoundsPerCell * quota, kTreeClusterRoundsPerCell);
    for (std::size_t round = 0; round < rounds; ++round) {
      if (have >= quota || cells.size() >= kTreeTarget) break;
      if (const std::optional<I32Pair> cell = pick_random_land_tile_near(grid, centre, used, rng)) {
        take(*cell);
        ++have;
      }
    }
  }

  for (int round = 0; round < kTreeFillRounds && cells.size() < kTreeTarget; ++round) {
    const auto pick = rng.template uniform_int<std::size_t>(0, n - 1);
    if (const std::optional<I32Pair> cell = pick_random_land_tile_near(grid, centres[pick], used, rng)) {
      take(*cell);
    } else if (const std::optional<I32Pair> any = pick_random_land_tile(grid, kTreeFillFallbackTries, rng)) {
      if (!used[any->second][any->first]) take(*any);
    }
  }
  return cells;
}

// ---- On the world ---------------------------------------------------------------------------------

// The colonists of a new island: one per record, or a bare number with nothing chosen for them.
using ColonistRequest = std::variant<std::span<const ColonistSetup>, std::uint32_t>;

// Files a new 48 x 36 map under `area` (replacing one of that id) with this display name and
// owner, and lays out its tiles. Answers a copy of the tile grid.
TileGrid build_island_map(world::GameWorld& world, const std::string& area, std::string_view display_name,
                          std::string_view owner_id, utils::ChaChaRng& rng);
// Tree or TreeAlt2 on each clustered cell.
void spawn_tree_clusters(world::GameWorld& world, const std::string& area, const TileGrid& grid, utils::ChaChaRng& rng);
// The resource table, each unit on a free land cell of the new area when one is found.
void spawn_island_resources(world::GameWorld& world, const std::string& area, const TileGrid& grid,
                            utils::ChaChaRng& rng);

// A whole island for one owner: map "map_{owner}", trees, resources, then the colonists.
// Answers the area id. A missing tree or resource definition is fatal ("entity def"), a missing
// colonist definition too ("Colonist def"). Callers limit the number of colonists.
std::string init_island(world::GameWorld& world, world::Entity faction, std::string_view owner_id,
                        std::string_view display_name, ColonistRequest colonists);
// A player's island: named after `island_name`, or "{player}'s Island" when it is empty; exactly
// the given colonists.
std::string init_island_for_new_player(world::GameWorld& world, world::Entity faction, std::string_view player_id,
                                       std::string_view island_name, std::span<const ColonistSetup> colonists);
// A computer faction's island with `colonist_count` colonists, at least 1.
std::string init_island_for_faction(world::GameWorld& world, world::Entity faction, std::string_view owner_id,
                                    std::string_view display_name, std::uint32_t colonist_count);

}  // namespace ormela::colony
