#include "interior_layout.hpp"

#include <deque>
#include <utility>
#include <vector>

namespace ormela {

InteriorLayout default_interior_layout(std::uint32_t width, std::uint32_t height) {
  InteriorLayout layout;
  layout.walls.assign(height, std::vector<bool>(width, false));
  layout.door_x = width / 2;
  layout.door_y = height == 0 ? 0 : height - 1;
  return layout;
}

bool baseline_walkable(const InteriorLayout& layout, std::uint32_t width, std::uint32_t height,
                       std::uint32_t x, std::uint32_t y) {
  if (layout.walls[y][x]) return false;
  if (x == layout.door_x && y == layout.door_y) return true;
  // 64-bit so that a width or height of 0 or 1 cannot wrap.
  return x > 0 && std::uint64_t{x} + 1 < width && y > 0 && std::uint64_t{y} + 1 < height;
}

bool flood_fill_connected(const InteriorLayout& layout, std::uint32_t width, std::uint32_t height) {
  std::vector<std::vector<bool>> visited(height, std::vector<bool>(width, false));
  std::deque<std::pair<std::uint32_t, std::uint32_t>> queue;
  queue.emplace_back(layout.door_x, layout.door_y);
  visited[layout.door_y][layout.door_x] = true;
  const auto visit = [&](std::uint32_t x, std::uint32_t y) {
    if (!visited[y][x] && baseline_walkable(layout, width, height, x, y)) {
      visited[y][x] = true;
      queue.emplace_back(x, y);
    }
  };
  while (!queue.empty()) {
    const auto [x, y] = queue.front();
    queue.pop_front();
    if (x > 0) visit(x - 1, y);
    if (std::uint64_t{x} + 1 < width) visit(x + 1, y);
    if (y > 0) visit(x, y - 1);
    if (std::uint64_t{y} + 1 < height) visit(x, y + 1);
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      if (!visited[y][x] && baseline_walkable(layout, width, height, x, y)) return false;
    }
  }
  return true;
}

std::optional<std::string> validate_interior_layout(const InteriorLayout& layout, std::uint32_t width,
                                                    std::uint32_t height) {
  if (width == 0 || height == 0) return "interior dimensions must be positive";
  if (layout.walls.size() != height) {
    return "walls height " + std::to_string(layout.walls.size()) + " does not match interior height " +
           std::to_string(height);
  }
  for (std::size_t y = 0; y < layout.walls.size(); ++y) {
    if (layout.walls[y].size() != width) {
      return "walls row " + std::to_string(y) + " width " + std::to_string(layout.walls[y].size()) +
             " does not match interior width " + std::to_string(width);
    }
  }
  const std::uint32_t dx = layout.door_x;
  const std::uint32_t dy = layout.door_y;
  if (dx >= width || dy >= height) return "interior door out of bounds";
  const std::uint32_t last_x = width - 1;
  const std::uint32_t last_y = height - 1;
  const bool extreme_y = dy == 0 || dy == last_y;
  const bool extreme_x = dx == 0 || dx == last_x;
  // A door in an end column is a corner on an end row and on the ring otherwise; a door between
  // the end columns is on the ring only on an end row.
  if (extreme_x && extreme_y) return "interior door cannot be on a map corner";
  if (!extreme_x && !extreme_y) return "interior door must be on the outer edge of the interior map";
  if (layout.walls[dy][dx]) return "interior door cannot overlap a wall";
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto& row = layout.walls[y];
    bool ring_wall = false;
    if (y == 0 || y == last_y) {
      for (const bool wall : row) ring_wall = ring_wall || wall;
    } else {
      ring_wall = row[0] || row[last_x];
    }
    if (ring_wall) return "walls cannot be placed on the outer perimeter (default walls)";
  }
  if (!flood_fill_connected(layout, width, height)) {
    return "not all interior floor is reachable from the door (check walls)";
  }
  return std::nullopt;
}

}  // namespace ormela
