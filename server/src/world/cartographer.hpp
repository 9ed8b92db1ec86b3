#pragma once

// The geography of the world: one tile map per area, the cells that block movement, the extra
// movement cost of cells, and the undirected portal edges joining cells of two areas.

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "components.hpp"
#include "world/cell_moves.hpp"
#include "world/cell_groups.hpp"
#include "world/cells.hpp"
#include "world/placement_misses.hpp"
#include "world/string_hash.hpp"

namespace ormela::world {

// One area's tile map: row y, column x holds the tile of cell (x, y).
struct Carte {
  std::string id;
  std::vector<std::vector<TileKind>> grid;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string display_name;
  std::optional<std::string> owner_id;
  friend bool operator==(const Carte&, const Carte&) = default;
};

// An undirected link between a cell of one area and a cell of another.
struct PortalEdge {
  std::string area_a;
  I32Pair pos_a;
  std::string area_b;
  I32Pair pos_b;
  friend bool operator==(const PortalEdge&, const PortalEdge&) = default;
};

// How the route with the fewest portal crossings from a start area enters one area of its group
// (see Cartographer::portal_routes).
struct PortalRouteStep {
  std::uint32_t parent = 0;     // the area entered from, by index in the group (the start: its own)
  std::uint32_t crossings = 0;  // portals crossed from the start area; 0 for the start area itself
  I32Pair exit{};               // the portal cell the last crossing leaves from, in the parent area
  I32Pair arrival{};            // the cell the last crossing arrives on, in this area
  I32Pair first_exit{};         // the portal cell the route leaves the start area from
  // The straight lengths (straight_length) from each arrival cell to the next crossing's exit, after
  // the first crossing, summed in the route's order from 0: what the route walks between crossings,
  // whatever cell in the start area it is walked from.
  double inner_length = 0.0;
  friend bool operator==(const PortalRouteStep&, const PortalRouteStep&) = default;
};

// The straight distance between two cells: the square root of dx² + dy², the squared distance
// summed exactly (held at the largest 64-bit value) and then taken as a double.
double straight_length(I32Pair a, I32Pair b);

// The index of `area` among the sorted members of a group (Cartographer::reachable_group), or none.
std::optional<std::size_t> index_in_group(const std::vector<std::string>& members, std::string_view area);

// The group number of a cell that blocks (see AreaCells::CellGroups).
inline constexpr std::uint32_t kNoCellGroup = std::numeric_limits<std::uint32_t>::max();

// The marks and stored movement costs of one area's map cells, in flat row-major arrays over the
// map's width and height (cell (x, y) at y * width + x). The Cartographer keeps them in step with its
// blocked set and costs in the functions that change those, so a path search reads a cell's mark and
// cost without a keyed lookup and without copying the sets first.
struct AreaCells {
  // The area's walkable cells split into groups that path searches can cross between (cells joined
  // by a chain of the moves a search takes share a group). Worked out whole by the path finder when
  // first asked while they are out of date, and kept here so that they live and die with the area.
  // A change to one cell keeps them current (see cell_groups.hpp); a change to the whole map
  // leaves them out of date. Like the Cartographer's other lazily kept answers, read and
  // filled by one thread at a time.
  struct CellGroups {
    std::uint64_t version = 0;         // the map version they are current for; 0: never
    std::vector<std::uint32_t> group;  // by cell index; kNoCellGroup where the cell blocks
    std::uint32_t labels = 0;          // group numbers given out so far (some may be unused)
  };

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> marked;  // 1 where the cell is in the blocked set
  std::vector<std::uint32_t> costs;  // the stored movement cost; empty while the area has none
  // The moves a path may take out of each cell (see cell_moves.hpp), worked out again around every
  // cell whose tile or mark changes, so a search reads one byte per cell it expands.
  std::vector<MoveSet> moves;
  // Goes up by one whenever the area's tiles or marks change (never 0 once the area has a map), so a
  // copy of anything worked out from them knows it is current by comparing one number.
  std::uint64_t map_version = 0;
  mutable CellGroups groups;
  // The placement searches that found no place on the map at its current version. Read and
  // filled by one thread at a time, as the groups are.
  mutable PlacementMisses placement_misses;
};

class Cartographer;

// The blocking rule of one area, its map and marks looked up once: for loops that ask about many
// cells of one area. Answers as Cartographer::is_blocking does, reading the area's tiles and marks
// as they are at each call; keep it no longer than such a loop (loading a snapshot replaces the
// maps it points into).
class AreaBlocking {
 public:
  // True when the cell lies outside the area's map, is marked blocked, or is water; every cell
  // blocks in an area without a map.
  bool blocks(std::int32_t x, std::int32_t y) const;
  // The area's map; null when it has none.
  const Carte* map() const { return map_; }

 private:
  friend class Cartographer;
  AreaBlocking(const Cartographer& owner, std::string_view area, const Carte* map, const AreaCells* cells)
      : owner_(&owner), area_(area), map_(map), cells_(cells) {}

  const Cartographer* owner_;
  std::string_view area_;
  const Carte* map_;
  const AreaCells* cells_;
};

class Cartographer {
 public:
  Cartographer() = default;

  // A new all-Grass map named after its id, with no owner; replaces a map of the same id. Blocked
  // cells, costs and edges naming the id are kept.
  const Carte& create_map(std::string_view area, std::uint32_t width, std::uint32_t height);
  const Carte* get_map(std::string_view area) const;
  void set_display_name(std::string_view area, std::string_view name);
  void set_owner(std::string_view area, std::optional<std::string> owner_id);
  // The only ways a map's tiles change once it exists (besides create_map and load_from_snapshot),
  // so that its map version follows every change. set_tile ignores a cell outside the map's rows;
  // set_tiles replaces the whole grid (rows shorter than the map's width, or fewer rows than its
  // height, leave the missing cells blocking). Both do nothing for an area without a map.
  void set_tile(std::string_view area, std::int32_t x, std::int32_t y, TileKind kind);
  void set_tiles(std::string_view area, std::vector<std::vector<TileKind>> grid);

  // True when the cell lies outside every known map, is marked blocked, or is water.
  bool is_blocking(std::string_view area, std::int32_t x, std::int32_t y) const;
  // The same rule for many cells of one area, the area looked up once.
  AreaBlocking blocking_in(std::string_view area) const;
  void set_blocking(std::string_view area, std::int32_t x, std::int32_t y, bool blocked);
  // The stored cost becomes the larger of the current one and `cost`.
  void set_movement_cost(std::string_view area, std::int32_t x, std::int32_t y, std::uint32_t cost);
  void clear_movement_cost(std::string_view area, std::int32_t x, std::int32_t y);
  std::uint32_t movement_cost_at(std::string_view area, std::int32_t x, std::int32_t y) const;
  // None for a blocking cell, else its movement cost.
  std::optional<std::uint32_t> step_cost(std::string_view area, std::int32_t x, std::int32_t y) const;

  // Whether a walker standing on `from` may take its next step to `to`, both cells of `area`: the
  // step is one of the moves a path search takes (`to` does not block, and a corner step does not
  // pass between two cells that block). `from` itself may block, so a walker left on a cell that
  // came to block can step off it. A step that is no move to a neighbour is refused only when `to`
  // blocks. One lookup of the area and one of the cell, whatever the map's size.
  bool step_open(std::string_view area, I32Pair from, I32Pair to) const;
  // The same answer with the area's flat cells already looked up (area_cells(area), null when the
  // area has no map): a walker's checks find them once by the area's id, not by its name at every step.
  bool step_open_in(std::string_view area, const AreaCells* cells, I32Pair from, I32Pair to) const;

  void add_portal(std::string area_a, I32Pair pos_a, std::string area_b, I32Pair pos_b);
  // Removes every edge equal to these values in either orientation.
  void remove_portal_link(std::string_view area_a, I32Pair pos_a, std::string_view area_b, I32Pair pos_b);
  const std::vector<PortalEdge>& portals() const { return portals_; }
  // Whether a walker standing on `from` in `area` can cross to the cell `to` of `to_area`: a portal
  // edge joins `from` to `to` or to a cell next to it, or to an arrival cell that is itself the
  // departure cell of an edge onward (a walk passes such a cell without stopping), and so on. Costs
  // the edges met on the way, not all edges.
  bool portal_leads(std::string_view area, I32Pair from, std::string_view to_area, I32Pair to) const;
  std::vector<const PortalEdge*> portals_in_area(std::string_view area) const;
  // The indexes in portals() of the edges with an end in `area`, ascending (the order portals()
  // lists them), found through the edges filed by cell rather than by a walk over every edge.
  std::vector<std::size_t> portal_indexes_in_area(std::string_view area) const;
  // Whether a portal edge has an end on the cell. Such a cell stays passable whatever stands on it.
  bool is_portal_end(std::string_view area, I32Pair cell) const { return portals_at(area, cell) != nullptr; }
  // Every area reachable from `area` over portal edges, `area` itself not included. Unordered.
  std::vector<std::string> reachable_areas(std::string_view area) const;
  // The areas joined to `area` over portal edges, `area` itself included, in ascending name order.
  // Worked out once per group of joined areas and kept until the portal edges change, so the
  // searches that run for every pawn every tick do not walk the edges again. Valid until then.
  const std::vector<std::string>& reachable_group(std::string_view area) const;
  // The route with the fewest crossings from `area` to every area of its group: entry i for
  // reachable_group(area)[i]. The routes are those of a breadth-first search from `area` that takes
  // the edges of each area in the order portals() lists them, so the route to an area is the same
  // whatever else is asked. Worked out once per start area and kept until the portal edges change;
  // valid until then.
  const std::vector<PortalRouteStep>& portal_routes(std::string_view area) const;

  // Replaces the whole geography: maps and edges as given, no blocked cells or costs.
  void load_from_snapshot(std::vector<Carte> maps, std::vector<PortalEdge> edges);

  // Counts for those who keep answers worked out from the geography, to tell whether they are
  // still current. The layout version goes up whenever a map is made, replaced or loaded and
  // whenever a portal edge is added or removed; map_changes with every change to the tiles or
  // marks of any area, whose own count is its map version (0 for an area without a map).
  std::uint64_t layout_version() const { return layout_version_; }
  std::uint64_t map_changes() const { return map_changes_; }
  std::uint64_t map_version(std::string_view area) const;

  const std::unordered_map<std::string, Carte, StringHash, std::equal_to<>>& maps() const { return maps_; }
  // Whether the cell's key is in the blocked set (whatever its map says).
  bool is_marked_blocked(std::string_view area, std::int32_t x, std::int32_t y) const;
  // The area's marked cells and stored costs, or null when it has none; lets a search look the
  // area up once instead of once per cell.
  const CellSet* blocked_cells(std::string_view area) const;
  const CellMap<std::uint32_t>* movement_costs_in(std::string_view area) const;
  // The flat marks and costs of the area's map cells, or null when the area has no map.
  const AreaCells* area_cells(std::string_view area) const;

 private:
  friend class AreaBlocking;
  // Whether the cell is marked, its area's flat cells already looked up (null when it has none).
  bool is_marked_in(std::string_view area, const AreaCells* cells, std::int32_t x, std::int32_t y) const;
  // Lays out the area's flat cells afresh from its blocked set and costs, for its map.
  void index_area_cells(std::string_view area, const Carte& map);
  // Follows a change to the area's tiles or marks in the columns x0..x1 and rows y0..y1 (clamped to
  // the map): works out the moves around them again and counts the change. Every writer of tiles or
  // marks ends here.
  void cells_changed(AreaCells& cells, const Carte& map, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                     std::int64_t y1);
  void whole_map_changed(AreaCells& cells, const Carte& map);
  // Follows a change to the tile or mark of the one cell (x, y) of the map, which blocked before it
  // when `blocked_before`: the moves around it, the map version and the cell groups.
  void cell_changed(AreaCells& cells, const Carte& map, std::int32_t x, std::int32_t y, bool blocked_before);
  Carte* map_for_write(std::string_view area);
  // Files the edge portals_[index] under both of its cells.
  void index_portal(std::size_t index);
  // Files every edge afresh (after edges were removed or replaced).
  void index_portals();
  // The indexes in portals_ of the edges with an end on the cell; null when none has.
  const std::vector<std::size_t>* portals_at(std::string_view area, I32Pair cell) const;

  std::unordered_map<std::string, Carte, StringHash, std::equal_to<>> maps_;
  std::unordered_map<std::string, CellSet, StringHash, std::equal_to<>> blocked_;
  std::unordered_map<std::string, CellMap<std::uint32_t>, StringHash, std::equal_to<>> movement_costs_;
  std::vector<PortalEdge> portals_;
  // The edges by the cells they join: per area, per packed cell, indexes into portals_.
  std::unordered_map<std::string, CellMap<std::vector<std::size_t>>, StringHash, std::equal_to<>> portal_cells_;
  std::unordered_map<std::string, AreaCells, StringHash, std::equal_to<>> cells_;
  // The groups of joined areas found so far: each area's group, and the groups' sorted members.
  // Forgotten whenever an edge is added or removed.
  mutable std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>> group_of_;
  mutable std::deque<std::vector<std::string>> groups_;  // a deque keeps earlier groups in place
  // The routes found so far, by start area. Forgotten with the groups.
  mutable std::unordered_map<std::string, std::vector<PortalRouteStep>, StringHash, std::equal_to<>> routes_;
  // The room of the floods that keep the cell groups current through a change to one cell.
  CellFlood flood_;
  std::uint64_t layout_version_ = 0;
  std::uint64_t map_changes_ = 0;
};

}  // namespace ormela::world
