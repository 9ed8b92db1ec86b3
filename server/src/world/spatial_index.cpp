#include "world/spatial_index.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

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

// A rectangle's cells as half-open bounds in 64 bits, so that no edge wraps.
struct CellBounds {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;   // one past the last column
  std::int64_t bottom = 0;  // one past the last row
  bool holds(std::int64_t x, std::int64_t y) const { return left <= x && x < right && top <= y && y < bottom; }
};

CellBounds cell_bounds(const PlotRect& rect) {
  const auto& [left, top, w, h] = rect;
  return CellBounds{left, top, std::int64_t{left} + w, std::int64_t{top} + h};
}

// The first of the bounds that holds the cell, or none.
std::optional<std::uint32_t> first_cover_of(std::span<const CellBounds> bounds, std::int64_t x, std::int64_t y) {
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    if (bounds[i].holds(x, y)) return static_cast<std::uint32_t>(i);
  }
  return std::nullopt;
}

// Up to this many rectangles, a scan keeps their bounds on the stack; more take a list of their own.
constexpr std::size_t kBoundsOnStack = 8;

// The bounds of a list of rectangles, worked out once for a scan that tests many cells against them.
class RectBounds {
 public:
  explicit RectBounds(std::span<const PlotRect> rects) {
    CellBounds* out = on_stack_.data();
    if (rects.size() > kBoundsOnStack) {
      on_heap_.resize(rects.size());
      out = on_heap_.data();
    }
    for (std::size_t r = 0; r < rects.size(); ++r) out[r] = cell_bounds(rects[r]);
    bounds_ = std::span<const CellBounds>(out, rects.size());
  }
  RectBounds(const RectBounds&) = delete;
  RectBounds& operator=(const RectBounds&) = delete;
  std::span<const CellBounds> all() const { return bounds_; }

 private:
  std::array<CellBounds, kBoundsOnStack> on_stack_{};
  std::vector<CellBounds> on_heap_;
  std::span<const CellBounds> bounds_;
};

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

void SpatialIndex::first_covers(AreaId area, std::span<const PlotRect> rects, std::vector<RectHit>& out) const {
  const Area* a = find(area);
  if (a == nullptr || a->entities.empty() || rects.empty()) return;
  // The cells the rectangles cover (overlaps counted twice), up to what reading the list costs.
  const std::uint64_t cell_budget = a->entities.size() / kListEntriesPerCellVisit;
  std::uint64_t cells = 0;
  for (const auto& [x, y, w, h] : rects) {
    if (cells > cell_budget) break;
    if (w != 0 && h != 0) cells += (w > cell_budget || h > cell_budget) ? cell_budget + 1 : std::uint64_t{w} * h;
  }
  // The rectangles' edges are worked out once, not once per entity or cell.
  const RectBounds bounds(rects);
  if (cells > cell_budget) {
    for (std::size_t i = 0; i < a->entities.size(); ++i) {
      const auto [x, y] = unpack_cell(a->cells[i]);
      if (const std::optional<std::uint32_t> first = first_cover_of(bounds.all(), x, y)) {
        out.push_back(RectHit{a->entities[i], *first});
      }
    }
    return;
  }
  // Few cells: each cell of each rectangle once, an entity taken with the first rectangle that
  // covers its cell (a cell of a later rectangle that an earlier one covers was taken there).
  const std::size_t start = out.size();
  for (std::size_t r = 0; r < rects.size(); ++r) {
    const auto& [left, top, w, h] = rects[r];
    const std::int64_t right = std::int64_t{left} + w - 1;
    const std::int64_t bottom = std::int64_t{top} + h - 1;
    for (std::int64_t y = top; y <= std::min<std::int64_t>(bottom, std::numeric_limits<std::int32_t>::max()); ++y) {
      for (std::int64_t x = left; x <= std::min<std::int64_t>(right, std::numeric_limits<std::int32_t>::max()); ++x) {
        if (first_cover_of(bounds.all().first(r), x, y)) continue;
        for (const Entity e : a->by_cell.entities(pack_cell(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)))) {
          out.push_back(RectHit{e, static_cast<std::uint32_t>(r)});
        }
      }
    }
  }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
            [](const RectHit& l, const RectHit& r) { return store_order(l.entity, r.entity); });
}

}  // namespace ormela::world
