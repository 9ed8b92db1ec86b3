#include "interior_layout.hpp"

#include <cstddef>
#include <cstdint>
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

namespace {

// How many rows the client sent: those kept and those let go.
std::uint64_t rows_sent(const InteriorLayout& layout) {
  return std::uint64_t{layout.walls.size()} + layout.rows_not_kept;
}

// How many cells the client sent in row `y`, for a row up to the first one kept longer than any
// interior (no later row is looked at): that row's cut cells, if it was cut, were counted.
std::uint64_t cells_sent(const InteriorLayout& layout, std::size_t y) {
  const std::size_t kept = layout.walls[y].size();
  return kept > kMaxInteriorSide ? std::uint64_t{kept} + layout.cells_not_kept : std::uint64_t{kept};
}

}  // namespace

std::optional<std::string> validate_interior_layout(const InteriorLayout& layout, std::uint32_t width,
                                                    std::uint32_t height) {
  if (width == 0 || height == 0) return "interior dimensions must be positive";
  // The kept rows and cells are compared too: a layout cut short never passes, even against an
  // interior larger than any the content may hold.
  if (const std::uint64_t rows = rows_sent(layout); rows != height || layout.walls.size() != height) {
    return "walls height " + std::to_string(rows) + " does not match interior height " + std::to_string(height);
  }
  for (std::size_t y = 0; y < layout.walls.size(); ++y) {
    if (const std::uint64_t cells = cells_sent(layout, y); cells != width || layout.walls[y].size() != width) {
      return "walls row " + std::to_string(y) + " width " + std::to_string(cells) +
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
