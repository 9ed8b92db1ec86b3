// The debug summary and the debug faction spawn over a real WebSocket connection to the real
// server on the bundled content: the summary's figures follow the world as it changes.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/client_frames.hpp"
#include "../support/running_server.hpp"
#include "../support/stderr_capture.hpp"
#include "../support/ws_client.hpp"
#include "msgpack_reader.hpp"
#include "msgpack_writer.hpp"
#include "registry/registry.hpp"
#include "startup/server_app.hpp"

namespace ormela::server {
namespace debug_world_meta_e2e_test {

using testing_support::client_frame;
using testing_support::server_bytes;
using testing_support::spawn_faction_frame;
using testing_support::unit_frame;
using testing_support::WsClient;

// The figures of a DebugWorldMeta reply that this test follows.
struct Meta {
  std::uint64_t tick = 0;
  std::vector<std::string> area_ids;
  std::uint64_t entity_defs = 0;
  std::uint64_t recipes = 0;
  std::uint64_t ecs_entities = 0;
  std::uint64_t connections = 0;
};

std::uint64_t read_uint(MsgpackReader& reader) { return reader.read_head().uint; }

Meta parse_meta(const std::vector<std::uint8_t>& bytes) {
  MsgpackReader reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  Meta meta;
  EXPECT_EQ(reader.read_head().length, 1u);  // { "DebugWorldMeta": [ ... ] }
  const MsgpackHead name = reader.read_head();
  EXPECT_EQ(reader.take(name.length), "DebugWorldMeta");
  EXPECT_EQ(reader.read_head().length, 8u);
  meta.tick = read_uint(reader);
  const std::uint32_t areas = reader.read_head().length;
  for (std::uint32_t i = 0; i < areas; ++i) meta.area_ids.emplace_back(reader.take(reader.read_head().length));
  meta.entity_defs = read_uint(reader);
  meta.recipes = read_uint(reader);
  meta.ecs_entities = read_uint(reader);
  meta.connections = read_uint(reader);
  return meta;
}

bool holds(const std::vector<std::uint8_t>& bytes, const std::string& text) {
  return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
}

// Whether the frame is an update of an area the connection has joined, which the server sends on
// its own rather than as a reply.
bool is_state_update(const std::vector<std::uint8_t>& bytes) {
  MsgpackReader reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const MsgpackHead head = reader.read_head();
  if (head.type != MsgpackHead::Type::Map) return false;
  return reader.take(reader.read_head().length) == "StateUpdate";
}

// Sends one request and answers the next reply, passing over the clock and area updates.
std::vector<std::uint8_t> ask(WsClient& client, const std::vector<std::uint8_t>& request) {
  client.send_binary(request);
  for (;;) {
    std::vector<std::uint8_t> bytes = testing_support::read_reply(client);
    if (bytes.empty() || !is_state_update(bytes)) return bytes;
  }
}

TEST(DebugWorldMetaEndToEnd, FiguresFollowTheWorld) {
  testing_support::StderrCapture log;
  const std::string data = std::string(ORMELA_SOURCE_DIR) + "/data";
  const registry::Registry registry = std::get<registry::Registry>(registry::Registry::load(data));
  {
    testing_support::RunningServer server(data);
    WsClient ann(server.port());
    WsClient quiet(server.port());  // connected, never names itself
    EXPECT_EQ(ask(ann, client_frame("Connect", {"ann"})), server_bytes(server_msg::Welcome{"ann"}));
    const Meta before = parse_meta(ask(ann, unit_frame("GetDebugWorldMeta")));
    EXPECT_TRUE(before.area_ids.empty());
    EXPECT_EQ(before.entity_defs, registry.entities.size());
    EXPECT_EQ(before.recipes, registry.recipes.size());
    EXPECT_EQ(before.connections, 2u);

    const std::vector<std::uint8_t> state = ask(ann, spawn_faction_frame("", 0));
    EXPECT_TRUE(holds(state, "AreaState"));
    EXPECT_TRUE(holds(state, "map_npc:bandits"));
    EXPECT_EQ(ask(ann, spawn_faction_frame("", 0)),
              testing_support::error_bytes("Faction 'npc:bandits' already exists"));
    EXPECT_EQ(ask(ann, spawn_faction_frame("crowd", 19)), testing_support::error_bytes("Too many colonists (at most 18)"));

    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few ticks
    const Meta after = parse_meta(ask(ann, unit_frame("GetDebugWorldMeta")));
    EXPECT_EQ(after.area_ids, std::vector<std::string>{"map_npc:bandits"});
    EXPECT_GT(after.tick, before.tick);
    // The faction, its three colonists and its island's trees and rocks.
    EXPECT_GT(after.ecs_entities, before.ecs_entities + 4);
    EXPECT_EQ(after.connections, 2u);
  }
}

}  // namespace debug_world_meta_e2e_test
}  // namespace ormela::server
