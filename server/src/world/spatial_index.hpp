#pragma once

// Where the placed entities are: per area, the entities filed there and, per cell, the entities on
// it and how many of them count in the cell's occupancy. Every list is kept in store order (by
// slot), so a question about an area, a cell or a block of cells costs what it answers instead of
// the size of the area, and its answer comes in the order a walk of the store would give.
//
// The world files and unfiles entities here as their positions change; nothing else writes it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "components.hpp"
#include "world/area_ids.hpp"
#include "world/cell_table.hpp"
#include "world/cells.hpp"
#include "world/ecs.hpp"

namespace ormela::world {

class SpatialIndex {
 public:
  // Files the entity on the cell; a counted entity adds one to the cell's occupancy.
  void insert(Entity entity, AreaId area, std::int32_t x, std::int32_t y, bool counted);
  // Takes the entity off the cell it was filed on, with the same `counted` it was filed with.
  void erase(Entity entity, AreaId area, std::int32_t x, std::int32_t y, bool counted);
  // Moves a filed entity to another cell of the same area; its place in the area list stays.
  void move_within(Entity entity, AreaId area, std::int32_t from_x, std::int32_t from_y, std::int32_t to_x,
                   std::int32_t to_y, bool counted);

  // The entities filed under the area, in store order.
  std::span<const Entity> in_area(AreaId area) const;
  // The entities on the cell, in store order.
  std::span<const Entity> at_cell(AreaId area, std::int32_t x, std::int32_t y) const;
  // The number of counted entities on the cell.
  std::uint32_t occupancy(AreaId area, std::int32_t x, std::int32_t y) const;
  // Appends the entities on the cells left..right by top..bottom (bounds included) to `out`, in
  // store order. Visits the block's cells or the area's list, whichever is less to read.
  void in_rect(AreaId area, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
               std::vector<Entity>& out) const;

 private:
  struct Area {
    // Parallel lists in store order: each filed entity and its packed cell.
    std::vector<Entity> entities;
    std::vector<std::uint64_t> cells;
    CellTable by_cell;
  };

  const Area* find(AreaId area) const;

  std::vector<Area> areas_;  // by AreaId
};

}  // namespace ormela::world
