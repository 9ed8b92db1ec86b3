#include "world/spatial_index.hpp"

#include <algorithm>
#include <limits>

namespace ormela::world {
namespace {

// The position of `entity` in a list kept in store order, or where it would go.
std::size_t slot_in(const std::vector<Entity>& list, Entity entity) {
  return static_cast<std::size_t>(std::lower_bound(list.begin(), list.end(), entity, store_order) - list.begin());
}

// How many entries of an area's list cost about as much to read as one cell looked up in its table.
constexpr std::size_t kListEntriesPerCellVisit = 16;

std::int64_t clamp_i32(std::int64_t v) {
  return std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

}  // namespace

const SpatialIndex::Area* SpatialIndex::find(AreaId area) const {
  const auto i = static_cast<std::size_t>(area);
  return i < areas_.size() ? &areas_[i] : nullptr;
}

void SpatialIndex::insert(Entity entity, AreaId area, std::int32_t x, std::int32_t y, bool counted) {
  const auto i = static_cast<std::size_t>(area);
  if (i >= areas_.size()) areas_.resize(i + 1);
  Area& a = areas_[i];
  const std::uint64_t key = pack_cell(x, y);
  // Entities are mostly made in slot order, so the common case appends.
  const std::size_t at = a.entities.empty() || store_order(a.entities.back(), entity) ? a.entities.size()
                                                                                      : slot_in(a.entities, entity);
  a.entities.insert(a.entities.begin() + static_cast<std::ptrdiff_t>(at), entity);
  a.cells.insert(a.cells.begin() + static_cast<std::ptrdiff_t>(at), key);
  a.by_cell.add(key, entity, counted);
}

void SpatialIndex::move_within(Entity entity, AreaId area, std::int32_t from_x, std::int32_t from_y,
                               std::int32_t to_x, std::int32_t to_y, bool counted) {
  const auto i = static_cast<std::size_t>(area);
  if (i >= areas_.size()) return;
  Area& a = areas_[i];
  const std::uint64_t to = pack_cell(to_x, to_y);
  const std::size_t at = slot_in(a.entities, entity);
  if (at < a.entities.size() && a.entities[at] == entity) a.cells[at] = to;
  a.by_cell.remove(pack_cell(from_x, from_y), entity, counted);
  a.by_cell.add(to, entity, counted);
}

void SpatialIndex::erase(Entity entity, AreaId area, std::int32_t x, std::int32_t y, bool counted) {
  const auto i = static_cast<std::size_t>(area);
  if (i >= areas_.size()) return;
  Area& a = areas_[i];
  const std::size_t at = slot_in(a.entities, entity);
  if (at < a.entities.size() && a.entities[at] == entity) {
    a.entities.erase(a.entities.begin() + static_cast<std::ptrdiff_t>(at));
    a.cells.erase(a.cells.begin() + static_cast<std::ptrdiff_t>(at));
  }
  a.by_cell.remove(pack_cell(x, y), entity, counted);
}

std::span<const Entity> SpatialIndex::in_area(AreaId area) const {
  const Area* a = find(area);
  if (a == nullptr) return {};
  return a->entities;
}

std::span<const Entity> SpatialIndex::at_cell(AreaId area, std::int32_t x, std::int32_t y) const {
  const Area* a = find(area);
  if (a == nullptr) return {};
  return a->by_cell.entities(pack_cell(x, y));
}

std::uint32_t SpatialIndex::occupancy(AreaId area, std::int32_t x, std::int32_t y) const {
  const Area* a = find(area);
  if (a == nullptr) return 0;
  return a->by_cell.counted(pack_cell(x, y));
}

void SpatialIndex::in_rect(AreaId area, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                           std::vector<Entity>& out) const {
  const Area* a = find(area);
  if (a == nullptr || a->entities.empty()) return;
  left = clamp_i32(left);
  top = clamp_i32(top);
  right = clamp_i32(right);
  bottom = clamp_i32(bottom);
  if (left > right || top > bottom) return;
  const std::size_t start = out.size();
  const auto width = static_cast<std::uint64_t>(right - left + 1);
  const auto height = static_cast<std::uint64_t>(bottom - top + 1);
  // Looking a cell up is a jump to somewhere in the cell table, while the area's list is read
  // front to back; a block is visited cell by cell only when that is much less to read.
  const std::size_t cell_budget = a->entities.size() / kListEntriesPerCellVisit;
  const bool few_cells = width <= cell_budget && height <= cell_budget / width;
  if (few_cells) {
    for (std::int64_t y = top; y <= bottom; ++y) {
      for (std::int64_t x = left; x <= right; ++x) {
        const std::span<const Entity> on_cell =
            a->by_cell.entities(pack_cell(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)));
        out.insert(out.end(), on_cell.begin(), on_cell.end());
      }
    }
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), store_order);
    return;
  }
  for (std::size_t i = 0; i < a->entities.size(); ++i) {
    const auto [x, y] = unpack_cell(a->cells[i]);
    if (x >= left && x <= right && y >= top && y <= bottom) out.push_back(a->entities[i]);
  }
}

}  // namespace ormela::world
