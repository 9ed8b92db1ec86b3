/*
 * Holds the area maps, their blocked cells and movement costs, and the portals that join areas.
 * Marks and costs live in keyed sets, which also take cells off the map, and are copied into flat
 * per-area arrays for quick reads. A change of tile or mark must pass through cells_changed, which
 * works out the allowed moves again and raises the area's version; step_open then needs one bit.
 * Portal edges are indexed by end cell, and the groups and routes drawn from them are cached until
 * a portal is added or removed or a snapshot is loaded.
 */
#include "world/cartographer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <optional>

#include "world/cell_groups.hpp"

namespace ormela::world {
namespace {

// The flat index of (x, y) in `cells`, or none when the cell lies outside its map.
std::optional<std::size_t> flat_index(const AreaCells& cells, std::int32_t x, std::int32_t y) {
  // Negative values are turned away before the casts, which would otherwise make huge unsigned
  // numbers of them. The index runs row by row: on a map 10 wide, (3, 2) is 2 * 10 + 3 = 23.
  if (x < 0 || y < 0) return std::nullopt;
  const auto ux = static_cast<std::uint32_t>(x);
  const auto uy = static_cast<std::uint32_t>(y);
  if (ux >= cells.width || uy >= cells.height) return std::nullopt;
  return std::size_t{uy} * cells.width + ux;
}

}  // namespace

// Makes an all-grass map, replacing one of the same name together with its owner and display name.
// Marks and costs set earlier for the area are kept apart from the map, and index_area_cells
// applies them to the new one.
const Carte& Cartographer::create_map(std::string_view area, std::uint32_t width, std::uint32_t height) {
  Carte map;
  map.id = std::string(area);
  map.grid.assign(height, std::vector<TileKind>(width, TileKind::Grass));
  map.width = width;
  map.height = height;
  map.display_name = std::string(area);
  auto it = maps_.find(area);
  if (it != maps_.end()) {
    it->second = std::move(map);
  } else {
    it = maps_.emplace(std::string(area), std::move(map)).first;
  }
  // Has to follow the storing of the map, since the flat arrays take their size and the moves
  // their tiles from it.
  index_area_cells(area, it->second);
  ++layout_version_;
  return it->second;
}

const Carte* Cartographer::get_map(std::string_view area) const {
  auto it = maps_.find(area);
  return it == maps_.end() ? nullptr : &it->second;
}

// Gives write access without any bookkeeping: whoever changes tiles through it must report that
// with cell_changed or whole_map_changed, or the stored moves go stale.
Carte* Cartographer::map_for_write(std::string_view area) {
  auto it = maps_.find(area);
  return it == maps_.end() ? nullptr : &it->second;
}

void Cartographer::set_display_name(std::string_view area, std::string_view name) {
  if (Carte* map = map_for_write(area)) map->display_name = std::string(name);
}

void Cartographer::set_owner(std::string_view area, std::optional<std::string> owner_id) {
  if (Carte* map = map_for_write(area)) map->owner_id = std::move(owner_id);
}

void Cartographer::set_tile(std::string_view area, std::int32_t x, std::int32_t y, TileKind kind) {
  Carte* map = map_for_write(area);
  if (map == nullptr || x < 0 || y < 0) return;
  const auto ux = static_cast<std::size_t>(x);
  const auto uy = static_cast<std::size_t>(y);
  // The grid's real row lengths are checked, not the stated width and height. Setting the same
  // kind again ends here, so it raises no version.
  if (uy >= map->grid.size() || ux >= map->grid[uy].size() || map->grid[uy][ux] == kind) return;
  auto it = cells_.find(area);
  // Must be asked while the old tile is still in place; after the write the earlier state can't be
  // worked out.
  const bool blocked_before = it != cells_.end() && blocks_path(*map, it->second, x, y);
  map->grid[uy][ux] = kind;
  if (it != cells_.end()) cell_changed(it->second, *map, x, y, blocked_before);
}

void Cartographer::set_tiles(std::string_view area, std::vector<std::vector<TileKind>> grid) {
  Carte* map = map_for_write(area);
  if (map == nullptr) return;
  map->grid = std::move(grid);
  // Any cell may differ, so all moves are worked out again instead of following single cells. The
  // map's stated width and height stay as they were.
  if (auto it = cells_.find(area); it != cells_.end()) whole_map_changed(it->second, *map);
}

// Works out the moves of each cell in the box, both corners included, after clipping it to the
// map. The corners are 64-bit so that a caller can pass x - 1 or x + 1 at the limits of 32 bits
// without overflow.
void Cartographer::cells_changed(AreaCells& cells, const Carte& map, std::int64_t x0, std::int64_t y0,
                                 std::int64_t x1, std::int64_t y1) {
  // A cell's moves depend on its eight neighbours only, so a changed cell changes the moves of the
  // cells around it and no others.
  const std::int64_t first_x = std::max<std::int64_t>(x0, 0);
  const std::int64_t first_y = std::max<std::int64_t>(y0, 0);
  const std::int64_t last_x = std::min<std::int64_t>(x1, std::int64_t{cells.width} - 1);
  const std::int64_t last_y = std::min<std::int64_t>(y1, std::int64_t{cells.height} - 1);
  if (first_x <= last_x && first_y <= last_y) {
    // Whether each cell of the box and of the ring around it blocks, worked out once: the moves of
    // every cell read eight of these.
    const std::int64_t span = last_x - first_x + 3;
    // The scratch grid is the box plus one cell on each side. Around an inner cell (4, 4) the box
    // runs from 3 to 5, so span is 5 and the grid holds 25 cells.
    std::vector<std::uint8_t> blocked(static_cast<std::size_t>(span * (last_y - first_y + 3)));
    for (std::int64_t y = first_y - 1; y <= last_y + 1; ++y) {
      for (std::int64_t x = first_x - 1; x <= last_x + 1; ++x) {
        blocked[static_cast<std::size_t>((y - first_y + 1) * span + (x - first_x + 1))] =
            blocks_path(map, cells, x, y) ? 1 : 0;
      }
    }
    for (std::int64_t y = first_y; y <= last_y; ++y) {
      for (std::int64_t x = first_x; x <= last_x; ++x) {
        // The + 1 skips the ring: the box's first cell sits at row 1, column 1, so with a span of
        // 5 its index is 6, and all eight neighbours fall inside the scratch grid.
        const std::int64_t here = (y - first_y + 1) * span + (x - first_x + 1);
        unsigned neighbours = 0;
        for (std::size_t m = 0; m < kCellMoves.size(); ++m) {
          const std::int64_t at = here + std::int64_t{kCellMoves[m].dy} * span + kCellMoves[m].dx;
          // Bit m is set when the neighbour in direction m blocks: directions 0 and 2 blocked give
          // binary 101, so entry 5 of kAllowedMoves holds the moves left open.
          neighbours |= static_cast<unsigned>(blocked[static_cast<std::size_t>(at)]) << m;
        }
        cells.moves[static_cast<std::size_t>(y) * cells.width + static_cast<std::size_t>(x)] =
            kAllowedMoves[neighbours];
      }
    }
  }
  // Raised even when clipping leaves no cell, so an unchanged version means that no change was
  // reported, and not the other way round.
  ++cells.map_version;
  ++map_changes_;
}

void Cartographer::cell_changed(AreaCells& cells, const Carte& map, std::int32_t x, std::int32_t y,
                                bool blocked_before) {
  // Read before cells_changed raises it, so that the group update gets the version from before
  // this change.
  const std::uint64_t version_before = cells.map_version;
  // The box is the changed cell and its eight neighbours, as their moves are the ones that read
  // it.
  cells_changed(cells, map, std::int64_t{x} - 1, std::int64_t{y} - 1, std::int64_t{x} + 1, std::int64_t{y} + 1);
  follow_cell_in_groups(cells, map, x, y, blocked_before, version_before, flood_);
}

void Cartographer::whole_map_changed(AreaCells& cells, const Carte& map) {
  cells_changed(cells, map, 0, 0, std::int64_t{cells.width} - 1, std::int64_t{cells.height} - 1);
}

bool Cartographer::is_marked_blocked(std::string_view area, std::int32_t x, std::int32_t y) const {
  return is_marked_in(area, area_cells(area), x, y);
}

bool Cartographer::is_marked_in(std::string_view area, const AreaCells* cells, std::int32_t x, std::int32_t y) const {
  // A cell of the area's map reads its flat mark (kept equal to the set by set_blocking), without
  // a keyed lookup; only a cell off the map needs the set itself.
  if (cells != nullptr) {
    if (const auto i = flat_index(*cells, x, y)) return cells->marked[*i] != 0;
  }
  auto it = blocked_.find(area);
  return it != blocked_.end() && it->second.contains(pack_cell(x, y));
}

const CellSet* Cartographer::blocked_cells(std::string_view area) const {
  auto it = blocked_.find(area);
  return it == blocked_.end() ? nullptr : &it->second;
}

const CellMap<std::uint32_t>* Cartographer::movement_costs_in(std::string_view area) const {
  auto it = movement_costs_.find(area);
  return it == movement_costs_.end() ? nullptr : &it->second;
}

// 0 stands for an area without flat cells; indexing a map raises the version to at least 1, so the
// two can't be confused.
std::uint64_t Cartographer::map_version(std::string_view area) const {
  const AreaCells* cells = area_cells(area);
  return cells == nullptr ? 0 : cells->map_version;
}

const AreaCells* Cartographer::area_cells(std::string_view area) const {
  auto it = cells_.find(area);
  return it == cells_.end() ? nullptr : &it->second;
}

// Rebuilds the flat arrays of an area from its map and the keyed sets. An existing entry is
// reused, so its version goes on rising instead of starting over.
void Cartographer::index_area_cells(std::string_view area, const Carte& map) {
  auto it = cells_.find(area);
  if (it == cells_.end()) it = cells_.emplace(std::string(area), AreaCells{}).first;
  AreaCells& cells = it->second;
  cells.width = map.width;
  cells.height = map.height;
  cells.marked.assign(std::size_t{map.width} * map.height, 0);
  cells.moves.assign(cells.marked.size(), 0);
  // Left empty while the area has no costs at all; set_movement_cost gives it its full size when
  // the first one arrives.
  cells.costs.clear();
  if (const CellSet* blocked = blocked_cells(area)) {
    for (const std::uint64_t key : *blocked) {
      const auto [x, y] = unpack_cell(key);
      // The set may hold cells outside the map, which have no flat place and are passed over.
      if (const auto i = flat_index(cells, x, y)) cells.marked[*i] = 1;
    }
  }
  if (const CellMap<std::uint32_t>* costs = movement_costs_in(area)) {
    cells.costs.assign(cells.marked.size(), 0);
    for (const auto& [key, cost] : *costs) {
      const auto [x, y] = unpack_cell(key);
      if (const auto i = flat_index(cells, x, y)) cells.costs[*i] = cost;
    }
  }
  // Comes last because the moves depend on the marks just filled in.
  whole_map_changed(cells, map);
}

bool Cartographer::is_blocking(std::string_view area, std::int32_t x, std::int32_t y) const {
  return blocking_in(area).blocks(x, y);
}

// Looks up the map and its flat cells once, so that a caller testing many cells of one area
// doesn't repeat the search by name.
AreaBlocking Cartographer::blocking_in(std::string_view area) const {
  const Carte* map = get_map(area);
  return AreaBlocking(*this, area, map, map != nullptr ? area_cells(area) : nullptr);
}

// Whatever can't be read counts as blocked: an area without a map, a cell outside it, a missing
// grid cell. Only an unmarked cell with a walkable tile is free.
bool AreaBlocking::blocks(std::int32_t x, std::int32_t y) const {
  if (map_ == nullptr) return true;
  if (x < 0 || y < 0) return true;
  const auto ux = static_cast<std::uint32_t>(x);
  const auto uy = static_cast<std::uint32_t>(y);
  if (ux >= map_->width || uy >= map_->height) return true;
  if (owner_->is_marked_in(area_, cells_, x, y)) return true;
  // A grid shorter than its stated size never lets a read run past its end: a missing cell blocks.
  if (uy >= map_->grid.size() || ux >= map_->grid[uy].size()) return true;
  return !walkable(map_->grid[uy][ux]);
}

// Writes the flat mark first and the keyed set after it; both must change, since is_marked_in
// reads the mark for cells on the map and the set for the others.
void Cartographer::set_blocking(std::string_view area, std::int32_t x, std::int32_t y, bool blocked) {
  if (auto cells = cells_.find(area); cells != cells_.end()) {
    if (const auto i = flat_index(cells->second, x, y)) {
      const std::uint8_t mark = blocked ? 1 : 0;
      // Marking a marked cell again changes no moves, so it raises no version.
      if (cells->second.marked[*i] != mark) {
        // Every area with flat cells has a map: both are made together.
        const Carte& map = *get_map(area);
        // Must precede the new mark, because cell_changed needs to know how the cell stood before.
        const bool blocked_before = blocks_path(map, cells->second, x, y);
        cells->second.marked[*i] = mark;
        cell_changed(cells->second, map, x, y, blocked_before);
      }
    }
  }
  if (blocked) {
    auto it = blocked_.find(area);
    if (it == blocked_.end()) it = blocked_.emplace(std::string(area), CellSet{}).first;
    it->second.insert(pack_cell(x, y));
    return;
  }
  auto it = blocked_.find(area);
  if (it == blocked_.end()) return;
  it->second.erase(pack_cell(x, y));
  // An emptied set is dropped, so blocked_cells answers null again for an area whose last mark was
  // cleared.
  if (it->second.empty()) blocked_.erase(it);
}

void Cartographer::set_movement_cost(std::string_view area, std::int32_t x, std::int32_t y, std::uint32_t cost) {
  auto it = movement_costs_.find(area);
  if (it == movement_costs_.end()) it = movement_costs_.emplace(std::string(area), CellMap<std::uint32_t>{}).first;
  std::uint32_t& stored = it->second[pack_cell(x, y)];
  // Costs don't add up, the highest wins: 3 followed by 2 stays 3. To lower a cost, clear it
  // first. A cell seen for the first time starts at 0.
  stored = std::max(stored, cost);
  if (auto cells = cells_.find(area); cells != cells_.end()) {
    if (const auto i = flat_index(cells->second, x, y)) {
      if (cells->second.costs.empty()) cells->second.costs.assign(cells->second.marked.size(), 0);
      // Takes the stored maximum, not the cost passed in, so the flat copy agrees with the map of
      // costs. Costs don't affect moves, so no version is raised.
      cells->second.costs[*i] = stored;
    }
  }
}

// Clears the whole cost of the cell, however many calls contributed to it. The flat array keeps
// its size and only this cell goes back to 0.
void Cartographer::clear_movement_cost(std::string_view area, std::int32_t x, std::int32_t y) {
  auto it = movement_costs_.find(area);
  if (it == movement_costs_.end()) return;
  if (auto cells = cells_.find(area); cells != cells_.end() && !cells->second.costs.empty()) {
    if (const auto i = flat_index(cells->second, x, y)) cells->second.costs[*i] = 0;
  }
  it->second.erase(pack_cell(x, y));
  if (it->second.empty()) movement_costs_.erase(it);
}

std::uint32_t Cartographer::movement_cost_at(std::string_view area, std::int32_t x, std::int32_t y) const {
  auto it = movement_costs_.find(area);
  if (it == movement_costs_.end()) return 0;
  auto cell = it->second.find(pack_cell(x, y));
  return cell == it->second.end() ? 0 : cell->second;
}

// None means the cell can't be entered; 0 means it can, at no extra cost. Callers must not treat
// the two alike.
std::optional<std::uint32_t> Cartographer::step_cost(std::string_view area, std::int32_t x, std::int32_t y) const {
  if (is_blocking(area, x, y)) return std::nullopt;
  return movement_cost_at(area, x, y);
}

bool Cartographer::step_open(std::string_view area, I32Pair from, I32Pair to) const {
  return step_open_in(area, area_cells(area), from, to);
}

bool Cartographer::step_open_in(std::string_view area, const AreaCells* cells, I32Pair from, I32Pair to) const {
  if (cells != nullptr) {
    const std::optional<std::size_t> here = flat_index(*cells, from.first, from.second);
    // The differences are taken in 64 bits, since two 32-bit coordinates can lie further apart
    // than 32 bits hold.
    const std::optional<std::size_t> move =
        cell_move_index(std::int64_t{to.first} - from.first, std::int64_t{to.second} - from.second);
    // The moves out of every cell of the map are kept current with its tiles and marks.
    if (here && move) return ((cells->moves[*here] >> *move) & 1U) != 0;
  }
  // Reached when there are no flat cells, the start lies off the map or the step isn't one of the
  // known moves. Here only the destination is tested, not the cells beside the way.
  return !is_blocking(area, to.first, to.second);
}

void Cartographer::add_portal(std::string area_a, I32Pair pos_a, std::string area_b, I32Pair pos_b) {
  // A new edge can join two groups or shorten a route, so everything drawn from the portals is
  // dropped and worked out again when next asked for.
  ++layout_version_;
  group_of_.clear();
  groups_.clear();
  routes_.clear();
  portals_.push_back(PortalEdge{std::move(area_a), pos_a, std::move(area_b), pos_b});
  index_portal(portals_.size() - 1);
}

void Cartographer::index_portal(std::size_t index) {
  const PortalEdge& edge = portals_[index];
  portal_cells_[edge.area_a][pack_cell(edge.pos_a.first, edge.pos_a.second)].push_back(index);
  // An edge is listed under both of its ends, but only once when they are the same cell, or
  // portals_at would give its number twice there.
  if (edge.area_b != edge.area_a || edge.pos_b != edge.pos_a) {
    portal_cells_[edge.area_b][pack_cell(edge.pos_b.first, edge.pos_b.second)].push_back(index);
  }
}

void Cartographer::index_portals() {
  portal_cells_.clear();
  for (std::size_t i = 0; i < portals_.size(); ++i) index_portal(i);
}

const std::vector<std::size_t>* Cartographer::portals_at(std::string_view area, I32Pair cell) const {
  const auto in_area = portal_cells_.find(area);
  if (in_area == portal_cells_.end()) return nullptr;
  const auto at = in_area->second.find(pack_cell(cell.first, cell.second));
  return at == in_area->second.end() ? nullptr : &at->second;
}

// Answers whether crossing portals from the cell can bring a walker onto the target or one of its
// eight neighbours, possibly over several portals in a row. It first tries the single crossings,
// then searches on from the landing cells.
bool Cartographer::portal_leads(std::string_view area, I32Pair from, std::string_view to_area, I32Pair to) const {
  // The cell an edge leads to from one of its ends.
  const auto far_end = [this](std::size_t index, std::string_view here_area, I32Pair here) {
    const PortalEdge& edge = portals_[index];
    // Edges work both ways, so the end that isn't the starting one is the far end.
    const bool leaves_a = edge.area_a == here_area && edge.pos_a == here;
    return std::pair<std::string_view, I32Pair>{leaves_a ? edge.area_b : edge.area_a, leaves_a ? edge.pos_b : edge.pos_a};
  };
  const auto arrives = [&](const std::pair<std::string_view, I32Pair>& end) {
    return end.first == to_area && std::abs(std::int64_t{end.second.first} - to.first) <= 1 &&
           std::abs(std::int64_t{end.second.second} - to.second) <= 1;
  };
  const std::vector<std::size_t>* edges = portals_at(area, from);
  if (edges == nullptr) return false;
  // Nearly always an edge from the walker's own cell arrives there.
  for (const std::size_t index : *edges) {
    if (arrives(far_end(index, area, from))) return true;
  }
  // Else the cells a crossing lands on, breadth first, each edge followed once: a walk passes an
  // arrival cell that is itself a departure cell without stopping.
  std::vector<std::pair<std::string_view, I32Pair>> landed{{area, from}};
  std::vector<std::size_t> followed;
  for (std::size_t next = 0; next < landed.size(); ++next) {
    // Copied, not referenced: the push_back below may move the elements of landed.
    const auto [here_area, here] = landed[next];
    const std::vector<std::size_t>* onward = portals_at(here_area, here);
    if (onward == nullptr) continue;
    for (const std::size_t index : *onward) {
      // Following each edge at most once ends the search even when portals form a ring.
      if (std::find(followed.begin(), followed.end(), index) != followed.end()) continue;
      followed.push_back(index);
      const std::pair<std::string_view, I32Pair> there = far_end(index, here_area, here);
      if (arrives(there)) return true;
      landed.push_back(there);
    }
  }
  return false;
}

void Cartographer::remove_portal_link(std::string_view area_a, I32Pair pos_a, std::string_view area_b,
                                      I32Pair pos_b) {
  ++layout_version_;
  group_of_.clear();
  groups_.clear();
  routes_.clear();
  // The link may have been stored from either side, so both orders of its ends are matched, and
  // duplicates go with it.
  const std::size_t removed = std::erase_if(portals_, [&](const PortalEdge& e) {
    return (e.area_a == area_a && e.pos_a == pos_a && e.area_b == area_b && e.pos_b == pos_b) ||
           (e.area_a == area_b && e.pos_a == pos_b && e.area_b == area_a && e.pos_b == pos_a);
  });
  // Removing an edge shifts the positions of those after it, so the stored numbers are all rebuilt
  // instead of being patched.
  if (removed != 0) index_portals();
}

// The pointers lead into portals_, so they must not be kept past the next change of the portals.
std::vector<const PortalEdge*> Cartographer::portals_in_area(std::string_view area) const {
  std::vector<const PortalEdge*> out;
  for (const PortalEdge& e : portals_) {
    if (e.area_a == area || e.area_b == area) out.push_back(&e);
  }
  return out;
}

std::vector<std::size_t> Cartographer::portal_indexes_in_area(std::string_view area) const {
  std::vector<std::size_t> out;
  const auto in_area = portal_cells_.find(area);
  if (in_area == portal_cells_.end()) return out;
  // An edge with both ends in this area, on different cells, turns up twice; sorting and unique
  // below reduce 4, 1, 4 to 1, 4 and give a fixed order whatever order the cells are stored in.
  for (const auto& [cell, indexes] : in_area->second) out.insert(out.end(), indexes.begin(), indexes.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Searches breadth first over the edges in both directions, without asking whether the cells
// between portals can be walked. The start is left out, and the order of the answer is unspecified
// because it comes from a hash set.
std::vector<std::string> Cartographer::reachable_areas(std::string_view area) const {
  std::unordered_set<std::string, StringHash, std::equal_to<>> visited;
  std::deque<std::string> queue;
  visited.emplace(area);
  queue.emplace_back(area);
  while (!queue.empty()) {
    const std::string current = std::move(queue.front());
    queue.pop_front();
    for (const PortalEdge& e : portals_) {
      const std::string* next = nullptr;
      if (e.area_a == current) {
        next = &e.area_b;
      } else if (e.area_b == current) {
        next = &e.area_a;
      }
      // insert tells whether the area is new, so each one is queued once and rings of portals come
      // to an end.
      if (next != nullptr && visited.insert(*next).second) queue.push_back(*next);
    }
  }
  std::vector<std::string> out;
  out.reserve(visited.size());
  for (const std::string& id : visited) {
    if (id != area) out.push_back(id);
  }
  return out;
}

// Returns the area and all it is joined to, sorted by name as index_in_group needs. Links work
// both ways, so all members share one group, and a single search fills the cache for each of them.
// An area without portals forms a group of one.
const std::vector<std::string>& Cartographer::reachable_group(std::string_view area) const {
  if (auto it = group_of_.find(area); it != group_of_.end()) return groups_[it->second];
  std::vector<std::string> members = reachable_areas(area);
  members.emplace_back(area);
  std::sort(members.begin(), members.end());
  const std::size_t group = groups_.size();
  for (const std::string& member : members) group_of_.insert_or_assign(member, group);
  groups_.push_back(std::move(members));
  return groups_.back();
}

// For each area of the group, in the group's order, gives the way there from the start with the
// fewest crossings. Distance doesn't choose between ways: among equally short ones the first found
// wins, which follows the order of areas in the queue and of edges in portals_.
const std::vector<PortalRouteStep>& Cartographer::portal_routes(std::string_view area) const {
  if (auto it = routes_.find(area); it != routes_.end()) return it->second;
  const std::vector<std::string>& members = reachable_group(area);
  // The lookup can't fail, since reachable_group includes the area itself; the same goes for the
  // areas at either end of an edge below.
  const auto start = static_cast<std::uint32_t>(*index_in_group(members, area));
  std::vector<PortalRouteStep> steps(members.size());
  std::vector<std::uint8_t> reached(members.size(), 0);
  std::vector<std::uint32_t> queue;
  queue.reserve(members.size());
  // The start is its own parent, which marks the end when a route is followed back.
  steps[start].parent = start;
  reached[start] = 1;
  queue.push_back(start);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t from = queue[head];
    // A reference is fine here because steps has its full size from the beginning and never moves.
    const PortalRouteStep& here = steps[from];
    for (const PortalEdge& edge : portals_) {
      const bool forward = edge.area_a == members[from];
      if (!forward && edge.area_b != members[from]) continue;
      const auto next = static_cast<std::uint32_t>(*index_in_group(members, forward ? edge.area_b : edge.area_a));
      if (reached[next] != 0) continue;
      reached[next] = 1;
      PortalRouteStep& step = steps[next];
      step.parent = from;
      step.crossings = here.crossings + 1;
      step.exit = forward ? edge.pos_a : edge.pos_b;
      step.arrival = forward ? edge.pos_b : edge.pos_a;
      // The first exit is handed down unchanged from the first crossing, so each step tells which
      // portal to head for when leaving the start.
      step.first_exit = from == start ? step.exit : here.first_exit;
      // Counts only the walks inside areas passed through, not the one to the first exit or from
      // the last arrival. Arriving at (5, 5) and leaving from (8, 9) adds 5.
      step.inner_length = from == start ? 0.0 : here.inner_length + straight_length(here.arrival, step.exit);
      queue.push_back(next);
    }
  }
  return routes_.emplace(std::string(area), std::move(steps)).first->second;
}

double straight_length(I32Pair a, I32Pair b) {
  // The squared distance is summed exactly in unsigned 64 bits (held at the largest value), so the
  // length grows with it step for step: a bound worked out from a squared distance never exceeds
  // the length of a cell at least that far.
  const auto dx = static_cast<std::uint64_t>(std::llabs(std::int64_t{b.first} - a.first));
  const auto dy = static_cast<std::uint64_t>(std::llabs(std::int64_t{b.second} - a.second));
  // A difference of two 32-bit coordinates is at most 4294967295, whose square still fits in 64
  // bits; only the sum can overflow, hence the test before adding.
  const std::uint64_t dx2 = dx * dx;
  const std::uint64_t dy2 = dy * dy;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t sum = dy2 > kMax - dx2 ? kMax : dx2 + dy2;
  return std::sqrt(static_cast<double>(sum));
}

// A binary search, so the members must be sorted ascending, as reachable_group leaves them.
std::optional<std::size_t> index_in_group(const std::vector<std::string>& members, std::string_view area) {
  const auto it = std::lower_bound(members.begin(), members.end(), area,
                                   [](const std::string& member, std::string_view key) { return member < key; });
  if (it == members.end() || *it != area) return std::nullopt;
  return static_cast<std::size_t>(it - members.begin());
}

// Replaces the whole state. Old marks and costs are dropped before the maps are indexed, or they
// would be carried into the new ones; those of the loaded world have to be set afterwards.
void Cartographer::load_from_snapshot(std::vector<Carte> maps, std::vector<PortalEdge> edges) {
  maps_.clear();
  blocked_.clear();
  movement_costs_.clear();
  cells_.clear();
  portals_ = std::move(edges);
  ++layout_version_;
  index_portals();
  group_of_.clear();
  groups_.clear();
  routes_.clear();
  for (Carte& map : maps) {
    // Copied out first, because the map holding it is moved in the same call. When two maps share
    // an id, the later one wins.
    std::string id = map.id;
    const Carte& stored = maps_.insert_or_assign(std::move(id), std::move(map)).first->second;
    // Reads the id from the stored map, as the local string has been moved away.
    index_area_cells(stored.id, stored);
  }
}

}  // namespace ormela::world
