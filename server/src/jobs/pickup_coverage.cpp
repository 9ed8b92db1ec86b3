#include "jobs/pickup_coverage.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "jobs/job_ops.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"
#include "world/zone_cover.hpp"

namespace ormela::jobs {
namespace {

using world::GameWorld;

// The eight king moves, in the order the flood tries them.
constexpr std::array<I32Pair, 8> kSteps = {
    I32Pair{-1, -1}, I32Pair{0, -1}, I32Pair{1, -1}, I32Pair{-1, 0},
    I32Pair{1, 0},   I32Pair{-1, 1}, I32Pair{0, 1},  I32Pair{1, 1},
};

// A cell coordinate that fits 32 bits; beyond it lies no map.
std::optional<std::int32_t> narrow(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(v);
}

// The flood's bookkeeping. Areas are numbered as the flood meets them, so the queue carries no
// strings and each area's tables are looked up once.
class Flood {
 public:
  Flood(const world::Cartographer& map, const PortalExits& exits) : map_(map), exits_(exits) {}

  void seed(const Tile& tile, std::uint32_t budget) {
    const std::uint32_t a = area_index(tile.area);
    record(a, tile.x, tile.y, budget);
    cover(a, tile.x, tile.y);
    queue_.push_back(Entry{a, tile.x, tile.y, budget});
  }

  void run() {
    while (!queue_.empty()) {
      const Entry at = queue_.front();
      queue_.pop_front();
      step_through_portals(at);
      if (at.budget == 0) continue;
      for (const I32Pair& step : kSteps) {
        const std::optional<std::int32_t> x = narrow(std::int64_t{at.x} + step.first);
        const std::optional<std::int32_t> y = narrow(std::int64_t{at.y} + step.second);
        if (!x || !y) continue;
        if (map_.is_blocking(areas_[at.area].name, *x, *y)) continue;
        if (!improves(at.area, *x, *y, at.budget - 1)) continue;
        record(at.area, *x, *y, at.budget - 1);
        cover(at.area, *x, *y);
        queue_.push_back(Entry{at.area, *x, *y, at.budget - 1});
      }
    }
  }

  // The covered tiles; areas the flood only passed through are left out.
  jobs::TileSet take() {
    std::erase_if(covered_, [](const auto& area) { return area.second.empty(); });
    return std::move(covered_);
  }

 private:
  struct Area {
    std::string name;
    world::CellMap<std::uint32_t> best;                        // best budget recorded per cell
    const world::CellMap<std::vector<Tile>>* exits = nullptr;  // portal ends of this area
    world::CellSet* covered = nullptr;                         // this area's cells of the result
  };
  struct Entry {
    std::uint32_t area;
    std::int32_t x;
    std::int32_t y;
    std::uint32_t budget;
  };

  std::uint32_t area_index(std::string_view name) {
    for (std::uint32_t i = 0; i < areas_.size(); ++i) {
      if (areas_[i].name == name) return i;
    }
    Area area;
    area.name = std::string(name);
    if (const auto it = exits_.find(name); it != exits_.end()) area.exits = &it->second;
    area.covered = &covered_[area.name];  // nodes of the map stay where they are
    areas_.push_back(std::move(area));
    return static_cast<std::uint32_t>(areas_.size() - 1);
  }

  // Whether `budget` is more than the cell has been reached with so far.
  bool improves(std::uint32_t a, std::int32_t x, std::int32_t y, std::uint32_t budget) const {
    const auto& best = areas_[a].best;
    const auto it = best.find(world::pack_cell(x, y));
    return it == best.end() || it->second < budget;
  }
  void record(std::uint32_t a, std::int32_t x, std::int32_t y, std::uint32_t budget) {
    areas_[a].best.insert_or_assign(world::pack_cell(x, y), budget);
  }
  void cover(std::uint32_t a, std::int32_t x, std::int32_t y) { areas_[a].covered->insert(world::pack_cell(x, y)); }

  // A portal costs nothing: its far ends are reached with the whole budget.
  void step_through_portals(const Entry& at) {
    const auto* exits = areas_[at.area].exits;
    if (exits == nullptr) return;
    const auto it = exits->find(world::pack_cell(at.x, at.y));
    if (it == exits->end()) return;
    for (const Tile& far : it->second) {
      const std::uint32_t a = area_index(far.area);
      if (!improves(a, far.x, far.y, at.budget)) continue;
      if (!map_.is_blocking(far.area, far.x, far.y)) cover(a, far.x, far.y);
      record(a, far.x, far.y, at.budget);
      queue_.push_back(Entry{a, far.x, far.y, at.budget});
    }
  }

  const world::Cartographer& map_;
  const PortalExits& exits_;
  std::vector<Area> areas_;  // a flood meets few areas: a short list beats a hash table
  jobs::TileSet covered_;
  std::deque<Entry> queue_;
};

}  // namespace

PortalExits build_portal_exits(const std::vector<world::PortalEdge>& edges) {
  PortalExits exits;
  for (const world::PortalEdge& edge : edges) {
    exits[edge.area_a][world::pack_cell(edge.pos_a.first, edge.pos_a.second)].push_back(
        Tile{edge.area_b, edge.pos_b.first, edge.pos_b.second});
    exits[edge.area_b][world::pack_cell(edge.pos_b.first, edge.pos_b.second)].push_back(
        Tile{edge.area_a, edge.pos_a.first, edge.pos_a.second});
  }
  return exits;
}

jobs::TileSet flood_coverage(const world::Cartographer& map, const std::vector<Tile>& seeds, std::uint32_t radius,
                             const PortalExits& exits) {
  Flood flood(map, exits);
  for (const Tile& seed : seeds) flood.seed(seed, radius);
  flood.run();
  return flood.take();
}

jobs::TileSet workshop_pickup_coverage(const GameWorld& world, Entity workshop, std::uint32_t radius) {
  const Position* at = world.ecs.get<Position>(workshop);
  if (at == nullptr || !world.ecs.has<Workshop>(workshop)) return {};
  const U32Pair size = world::entity_footprint(world, workshop);
  const std::uint32_t width = std::max<std::uint32_t>(size.first, 1);
  const std::uint32_t height = std::max<std::uint32_t>(size.second, 1);
  std::vector<Tile> seeds;
  for (std::uint32_t dy = 0; dy < height; ++dy) {
    const std::optional<std::int32_t> y = narrow(std::int64_t{at->y} + dy);
    if (!y) break;
    for (std::uint32_t dx = 0; dx < width; ++dx) {
      const std::optional<std::int32_t> x = narrow(std::int64_t{at->x} + dx);
      if (!x) break;
      seeds.push_back(Tile{at->area, *x, *y});
    }
  }
  return flood_coverage(world.cartographer, seeds, radius, build_portal_exits(world.cartographer.portals()));
}

jobs::TileSet owned_stockpile_coverage(const GameWorld& world, std::string_view owner) {
  // The owner's stockpile rectangles by area, read from the owner's own list of stockpiles (other
  // owners' zones are never looked at).
  std::map<std::string_view, std::vector<PlotRect>, std::less<>> piles;
  for (const Entity e : world.candidates().owner_counts().stockpiles(owner)) {
    const Position* at = world.ecs.get<Position>(e);
    const Zone* zone = world.ecs.get<Zone>(e);
    if (at == nullptr || zone == nullptr || zone->width == 0 || zone->height == 0) continue;
    piles[at->area].emplace_back(at->x, at->y, zone->width, zone->height);
  }
  // Only cells on the area's map are covered (the others block, so nothing lies there), and a
  // cell under several stockpiles is worked out once.
  jobs::TileSet tiles;
  for (const auto& [area, rects] : piles) {
    const world::Carte* map = world.cartographer.get_map(area);
    if (map == nullptr) continue;
    const world::FirstCover cover(rects, map->width, map->height);
    world::CellSet* cells = nullptr;
    cover.each_covered([&](std::int32_t x, std::int32_t y) {
      if (cells == nullptr) cells = &tiles[std::string(area)];
      cells->insert(world::pack_cell(x, y));
    });
  }
  return tiles;
}

jobs::TileSet craft_pickup_whitelist(const GameWorld& world, Entity workshop) {
  const Workshop* ws = world.ecs.get<Workshop>(workshop);
  if (ws != nullptr && ws->pickup_radius >= 1) return workshop_pickup_coverage(world, workshop, ws->pickup_radius);
  return owned_stockpile_coverage(world, jobs::owner_id_of(world, workshop).value_or(std::string()));
}

}  // namespace ormela::jobs
