#include "client_message_memory.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "client_message_decoder.hpp"
#include "msgpack_writer.hpp"

namespace ormela {
namespace client_message_memory_test {

// The largest frame a client may send.
constexpr std::size_t kFrameBytes = 1024 * 1024;

// A request built to cost the most memory per byte its frame takes, within one frame.
struct Hostile {
  const char* what;
  std::function<void(MsgpackWriter&)> write;
};

// `CreateConstruction` whose layout has `rows` rows of `cells` false cells each.
void construction_of_rows(MsgpackWriter& w, std::size_t rows, std::size_t cells) {
  w.write_map_header(1);
  w.write_str("CreateConstruction");
  w.write_array_header(5);
  w.write_str("");
  w.write_str("Cabin");
  w.write_uint(0);
  w.write_uint(0);
  w.write_array_header(3);
  w.write_array_header(rows);
  for (std::size_t y = 0; y < rows; ++y) {
    w.write_array_header(cells);
    for (std::size_t x = 0; x < cells; ++x) w.write_bool(false);
  }
  w.write_uint(0);
  w.write_uint(0);
}

std::string frame_of(const Hostile& request) {
  MsgpackWriter w;
  request.write(w);
  const auto bytes = w.bytes();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Whatever a frame holds, its decoded request takes no more than the bound on a frame of its size:
// lists past what any request can use are counted, not kept.
TEST(DecodedBytesBound, HoldsForTheCostliestRequestsAFrameCanCarry) {
  const std::size_t frame_budget = kFrameBytes - 64;  // room for the heads around the list
  const Hostile cases[] = {
      {"a frame of empty wall rows", [&](MsgpackWriter& w) { construction_of_rows(w, frame_budget, 0); }},
      {"one-cell wall rows", [&](MsgpackWriter& w) { construction_of_rows(w, frame_budget / 2, 1); }},
      {"wall rows one cell past any interior",
       [&](MsgpackWriter& w) { construction_of_rows(w, frame_budget / (kMaxInteriorSide + 4), kMaxInteriorSide + 1); }},
      {"the most wall rows any interior has, each a frame's share of cells",
       [&](MsgpackWriter& w) { construction_of_rows(w, kMaxInteriorSide, frame_budget / kMaxInteriorSide - 8); }},
      {"the few smallest wall rows", [&](MsgpackWriter& w) { construction_of_rows(w, kMaxInteriorSide, 1); }},
      {"colonists with empty names",
       [&](MsgpackWriter& w) {
         w.write_map_header(1);
         w.write_str("InitializeNewPlayer");
         w.write_array_header(2);
         w.write_str("isle");
         const std::size_t colonists = frame_budget / 5;
         w.write_array_header(colonists);
         for (std::size_t i = 0; i < colonists; ++i) {
           w.write_array_header(4);
           w.write_str("");
           w.write_str("");
           w.write_uint(0);
           w.write_uint(0);
         }
       }},
      {"work preferences with keys just too long to sit in their strings",
       [&](MsgpackWriter& w) {
         w.write_map_header(1);
         w.write_str("SetWorkPreferences");
         w.write_array_header(2);
         w.write_str("e");
         const std::size_t entries = frame_budget / 20;
         w.write_map_header(entries);
         for (std::size_t i = 0; i < entries; ++i) {
           std::string key = std::to_string(i);
           key.resize(16, 'k');
           w.write_str(key);
           w.write_uint(1);
         }
       }},
      {"a long name", [&](MsgpackWriter& w) {
         w.write_map_header(1);
         w.write_str("Connect");
         w.write_array_header(1);
         w.write_str(std::string(frame_budget, 'n'));
       }},
      {"a Ping", [](MsgpackWriter& w) { w.write_uint(1); }},
  };
  for (const Hostile& request : cases) {
    SCOPED_TRACE(request.what);
    const std::string frame = frame_of(request);
    ASSERT_LE(frame.size(), kFrameBytes);
    const DecodeResult result = decode_client_message(frame);
    ASSERT_TRUE(std::holds_alternative<ClientMessage>(result)) << std::get<DecodeError>(result).text();
    const std::size_t decoded = sizeof(ClientMessage) + heap_bytes(std::get<ClientMessage>(result));
    EXPECT_LE(decoded, decoded_bytes_bound(frame.size())) << "a frame of " << frame.size() << " bytes";
  }
}

}  // namespace client_message_memory_test
}  // namespace ormela
