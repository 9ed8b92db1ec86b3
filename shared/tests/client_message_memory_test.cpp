#include "client_message_memory.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <variant>

#include "client_message_decoder.hpp"
#include "client_message_encoding.hpp"
#include "long_list_frames.hpp"

namespace ormela {
namespace client_message_memory_test {

// The largest frame a client may send, and what its list may take of it (the rest is the heads
// around the list).
constexpr std::size_t kFrameBytes = 1024 * 1024;
constexpr std::size_t kListBytes = kFrameBytes - 64;

// A Cabin's construction whose layout has `rows` rows of `cells` cells each.
std::string construction_of_rows(std::size_t rows, std::size_t cells) {
  return test::construction_with_walls("", "Cabin", 0, 0, {{rows, cells}}, 0, 0);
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
      {"colonists with empty names", test::colonists_frame(kListBytes / 5)},
      // Keys of 16 bytes, each just too long to sit inside its string.
      {"work preferences with keys on the heap", test::preferences_frame(kListBytes / 20, 0, 16)},
      {"a long name", test::encode_message(client::Connect{std::string(kListBytes, 'n')})},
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
