/*
 * Checks how resolve_build_area picks the area for a player's build order. An empty name means the
 * player's home: a map the player owns or, failing that, the area where an entity of theirs
 * stands. A named area must exist and must have been joined by the asking connection, and
 * existence is tested first. All cases share one world and one connection manager.
 */
#include "commands/build_area.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <memory>
#include <vector>

#include "../orders/orders_fixture.hpp"
#include "network/out_queue.hpp"

namespace ormela::server::commands {
namespace build_area_test {

using namespace world::testing;
using Manager = network::ConnectionManager;

TEST(BuildAreaTest, HomeAreaOrAJoinedExistingArea) {
  boost::asio::io_context io;
  world::GameWorld world = orders_world();
  world.cartographer.create_map("map_bob", 4, 4);
  world.cartographer.set_owner("map_bob", "bob");
  Manager manager;
  stderr_of([&] {
    manager.register_connection(1, std::make_shared<network::OutQueue<ServerMessage>>(io.get_executor()));
    manager.join_room(1, "map_bob");
    // A room can be joined under a name that has no map. The case below then shows that joining is
    // not enough: "not_a_map" is still refused as unknown.
    manager.join_room(1, "not_a_map");
  });
  // "carl" owns nothing but an entity standing in bob's area; "" owns nothing at all.
  place(world, "Rock", 0, 0, "carl", "map_bob");

  struct Case {
    std::string player;
    std::string area;
    world::Result<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"ana", "", std::string(kArea)},  // her island, not joined
      {"carl", "", std::string("map_bob")},
      {"", "", world::Refused{"No home area for player"}},
      {"ana", "map_bob", std::string("map_bob")},
      {"ana", std::string(kArea), world::Refused{std::string(kSubscribeBeforeBuilding)}},
      {"ana", "not_a_map", world::Refused{"Unknown area 'not_a_map'"}},
      {"ana", "nowhere", world::Refused{"Unknown area 'nowhere'"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_build_area(world, manager, 1, c.player, c.area), c.expected) << c.player << "/" << c.area;
  }
  // Another connection has joined nothing.
  EXPECT_EQ(resolve_build_area(world, manager, 2, "ana", "map_bob"),
            (world::Result<std::string>(world::Refused{std::string(kSubscribeBeforeBuilding)})));
}

}  // namespace build_area_test
}  // namespace ormela::server::commands
