#pragma once

// Cells as hash keys: a cell (x, y) packed into one 64-bit number, and the sets and maps of the
// cells of one area that the maps and the world's indexes keep.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ormela::world {

// Cells of one area, keyed by their packed (x, y).
using CellSet = std::unordered_set<std::uint64_t>;
template <class V>
using CellMap = std::unordered_map<std::uint64_t, V>;

constexpr std::uint64_t pack_cell(std::int32_t x, std::int32_t y) {
  return (std::uint64_t{static_cast<std::uint32_t>(x)} << 32) | static_cast<std::uint32_t>(y);
}

// The (x, y) of a packed cell.
constexpr std::pair<std::int32_t, std::int32_t> unpack_cell(std::uint64_t key) {
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32)),
          static_cast<std::int32_t>(static_cast<std::uint32_t>(key))};
}

}  // namespace ormela::world
