#pragma once

// Forestry plots: trees grow in blocks of 2 x 2 cells with a corridor one cell wide after every two
// rows and every two columns. Counting what a plot already holds for its owner, and sowing new
// plantings into its free cells from the top-left block onward.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "components.hpp"
#include "world/cartographer.hpp"
#include "world/ecs.hpp"
#include "world/zone_cover.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::building {

using world::CellSet;
using world::Entity;
using world::GameWorld;

// Row or column index (counted from the plot's top-left cell) of a corridor.
bool is_corridor_tile(std::int64_t index);

// Cells of a w x h plot outside the corridors; 0 when w <= 0 or h <= 0. Saturates at the largest
// 32-bit count.
std::uint32_t corridor_capacity(std::int64_t w, std::int64_t h);

// What a plot holds for one owner: the growing plants and the plantings in progress of that owner
// standing in it, and the cells they stand on.
struct PlotOccupancy {
  std::uint32_t count = 0;
  CellSet cells;  // packed with pack_cell
};

PlotOccupancy forestry_plot_occupancy(const GameWorld& world, std::string_view owner_id, std::string_view area,
                                      const PlotRect& plot);

struct SowResult {
  std::uint32_t occupied = 0;  // the owner's plants and plantings in the plot afterwards
  std::uint32_t planted = 0;   // plantings made by this call
};

// Plants `plant_def` for the faction on free non-corridor cells of the plot, row by row and left to
// right, until the owner holds `max_count` in it. Cells that block, hold one of the owner's plants
// or lie in one of the excluded rectangles are passed over, and so is a cell where the planting is
// refused. Only the part of the plot inside the area's map is visited: every other cell blocks.
// With a bounding rectangle, cells outside it are passed over too. The excluded rectangles are
// given as their cover of the area's map (area_cover), so a cell costs one lookup however many
// there are; a caller that sows several plots of one area builds it once.
SowResult sow_forestry_trees(GameWorld& world, Entity faction, std::string_view owner_id, std::string_view area,
                             const PlotRect& plot, std::string_view plant_def, std::uint32_t max_count,
                             const world::FirstCover& excluded,
                             const std::optional<PlotRect>& bounding = std::nullopt);
// The same with the excluded rectangles as a list, covered here.
SowResult sow_forestry_trees(GameWorld& world, Entity faction, std::string_view owner_id, std::string_view area,
                             const PlotRect& plot, std::string_view plant_def, std::uint32_t max_count,
                             const std::vector<PlotRect>& excluded,
                             const std::optional<PlotRect>& bounding = std::nullopt);

}  // namespace ormela::building
