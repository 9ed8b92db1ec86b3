#pragma once
// `CreateConstruction` frames whose interior layout has walls of any shape, down to sizes no
// interior has: the rows are given as runs of equal rows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgpack_writer.hpp"

namespace ormela::test {

// `rows` rows of `cells` cells each; the first cell of a row is a wall, the others floor.
struct WallRun {
  std::size_t rows = 0;
  std::size_t cells = 0;
};

// The building `building` at (x, y) of `area` ("" for the sender's home island), its layout's rows
// as the runs give them and its door at (door_x, door_y).
inline std::string construction_with_walls(std::string_view area, std::string_view building, std::uint32_t x,
                                           std::uint32_t y, const std::vector<WallRun>& runs,
                                           std::uint32_t door_x, std::uint32_t door_y) {
  std::size_t rows = 0;
  for (const WallRun& run : runs) rows += run.rows;
  MsgpackWriter w;
  w.write_map_header(1);
  w.write_str("CreateConstruction");
  w.write_array_header(5);
  w.write_str(area);
  w.write_str(building);
  w.write_uint(x);
  w.write_uint(y);
  w.write_array_header(3);
  w.write_array_header(rows);
  for (const WallRun& run : runs) {
    for (std::size_t row = 0; row < run.rows; ++row) {
      w.write_array_header(run.cells);
      for (std::size_t cell = 0; cell < run.cells; ++cell) w.write_bool(cell == 0);
    }
  }
  w.write_uint(door_x);
  w.write_uint(door_y);
  const auto bytes = w.bytes();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace ormela::test
