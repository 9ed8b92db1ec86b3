#pragma once
// Requests whose lists run as long as a test needs, up to a whole frame and past what any handler
// accepts: colonists, work preferences, and interior walls of any shape (their rows given as runs of
// equal rows).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgpack_writer.hpp"

namespace ormela::test {

inline std::string bytes_of(const MsgpackWriter& w) {
  const auto bytes = w.bytes();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A frame of `name` whose body is an array: `first`, then a list written by `list`.
template <class WriteList>
std::string frame_with_list(std::string_view name, std::string_view first, const WriteList& list) {
  MsgpackWriter w;
  w.write_map_header(1);
  w.write_str(name);
  w.write_array_header(2);
  w.write_str(first);
  list(w);
  return bytes_of(w);
}

// `InitializeNewPlayer` of the island "isle" with `count` colonists of empty names (5 bytes each),
// the one at `bad` (when in range) a string instead.
inline std::string colonists_frame(std::size_t count, std::size_t bad = static_cast<std::size_t>(-1)) {
  return frame_with_list("InitializeNewPlayer", "isle", [&](MsgpackWriter& w) {
    w.write_array_header(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (i == bad) {
        w.write_str("x");
        continue;
      }
      w.write_array_header(4);
      w.write_str("");
      w.write_str("");
      w.write_uint(10);
      w.write_uint(1);
    }
  });
}

// `SetWorkPreferences` of entity "e1": `distinct` preferences k0, k1, ..., then `repeats` more of
// k0. Each key is padded with 'k' to `key_bytes` when it is shorter.
inline std::string preferences_frame(std::size_t distinct, std::size_t repeats, std::size_t key_bytes = 0) {
  const auto key = [key_bytes](std::size_t i) {
    std::string text = "k" + std::to_string(i);
    if (text.size() < key_bytes) text.resize(key_bytes, 'k');
    return text;
  };
  return frame_with_list("SetWorkPreferences", "e1", [&](MsgpackWriter& w) {
    w.write_map_header(distinct + repeats);
    for (std::size_t i = 0; i < distinct; ++i) {
      w.write_str(key(i));
      w.write_uint(1);
    }
    for (std::size_t i = 0; i < repeats; ++i) {
      w.write_str(key(0));
      w.write_uint(2);
    }
  });
}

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
  return bytes_of(w);
}

}  // namespace ormela::test
