#include "client_message_memory.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "client_message_decoder.hpp"
#include "layout_frames.hpp"
#include "msgpack_writer.hpp"

namespace ormela {
namespace client_message_memory_test {

// The largest frame a client may send, and what its list may take of it (the rest is the heads
// around the list).
constexpr std::size_t kFrameBytes = 1024 * 1024;
constexpr std::size_t kListBytes = kFrameBytes - 64;

std::string bytes_of(const MsgpackWriter& w) {
  const auto bytes = w.bytes();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A Cabin's construction whose layout has `rows` rows of `cells` cells each.
std::string construction_of_rows(std::size_t rows, std::size_t cells) {
  return test::construction_with_walls("", "Cabin", 0, 0, {{rows, cells}}, 0, 0);
}

// `InitializeNewPlayer` with as many colonists of empty names as the list's bytes hold.
std::string colonists_frame() {
  MsgpackWriter w;
  w.write_map_header(1);
  w.write_str("InitializeNewPlayer");
  w.write_array_header(2);
  w.write_str("isle");
  const std::size_t colonists = kListBytes / 5;
  w.write_array_header(colonists);
  for (std::size_t i = 0; i < colonists; ++i) {
    w.write_array_header(4);
    w.write_str("");
    w.write_str("");
    w.write_uint(0);
    w.write_uint(0);
  }
  return bytes_of(w);
}

// `SetWorkPreferences` with keys just too long to sit inside their strings.
std::string preferences_frame() {
  MsgpackWriter w;
  w.write_map_header(1);
  w.write_str("SetWorkPreferences");
  w.write_array_header(2);
  w.write_str("e");
  const std::size_t entries = kListBytes / 20;
  w.write_map_header(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    std::string key = std::to_string(i);
    key.resize(16, 'k');
    w.write_str(key);
    w.write_uint(1);
  }
  return bytes_of(w);
}

std::string long_name_frame() {
  MsgpackWriter w;
  w.write_map_header(1);
  w.write_str("Connect");
  w.write_array_header(1);
  w.write_str(std::string(kListBytes, 'n'));
  return bytes_of(w);
}

// Whatever a frame holds, its decoded request takes no more than the bound on a frame of its size:
// lists past what any request can use are counted, not kept.
TEST(DecodedBytesBound, HoldsForTheCostliestRequestsAFrameCanCarry) {
  struct Case {
    const char* what;
    std::string frame;
  };
  const Case cases[] = {
      {"a frame of empty wall rows", construction_of_rows(kListBytes, 0)},
      {"one-cell wall rows", construction_of_rows(kListBytes / 2, 1)},
      {"wall rows one cell past any interior",
       construction_of_rows(kListBytes / (kMaxInteriorSide + 4), kMaxInteriorSide + 1)},
      {"the most wall rows any interior has, each a frame's share of cells",
       construction_of_rows(kMaxInteriorSide, kListBytes / kMaxInteriorSide - 8)},
      {"the few smallest wall rows", construction_of_rows(kMaxInteriorSide, 1)},
      {"colonists with empty names", colonists_frame()},
      {"work preferences with keys just too long to sit in their strings", preferences_frame()},
      {"a long name", long_name_frame()},
      {"a Ping", std::string(1, '\x01')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(c.frame.size(), kFrameBytes);
    const DecodeResult result = decode_client_message(c.frame);
    ASSERT_TRUE(std::holds_alternative<ClientMessage>(result)) << std::get<DecodeError>(result).text();
    const std::size_t decoded = sizeof(ClientMessage) + heap_bytes(std::get<ClientMessage>(result));
    EXPECT_LE(decoded, decoded_bytes_bound(c.frame.size())) << "a frame of " << c.frame.size() << " bytes";
  }
}

}  // namespace client_message_memory_test
}  // namespace ormela
