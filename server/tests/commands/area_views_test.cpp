#include "commands/area_views.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/dispatch.hpp"
#include "metrics/metrics.hpp"
#include "../support/recording_queue.hpp"
#include "../support/stderr_capture.hpp"
#include "views/serialize.hpp"

namespace ormela::server::commands {
namespace area_views_test {

using Queue = testing_support::RecordingQueue<ServerMessage>;

// A world with the area "a" (its map owned by ann) holding two stacks, at tick 7.
world::GameWorld area_world() {
  world::GameWorld world(registry::Registry{}, world::Events{});
  world.cartographer.create_map("a", 3, 2);
  world.cartographer.set_display_name("a", "Ann's");
  world.cartographer.set_owner("a", "ann");
  world.spawn_raw(Position{0, 0, "a"}, ItemStack{1, 5});
  world.spawn_raw(Position{2, 1, "a"}, ItemStack{3, 5}, EntityType("Log"));
  world.spawn_raw(Position{1, 1, "elsewhere"}, ItemStack{1, 1});
  world.tick = 7;
  return world;
}

// The area's view built as a message and encoded.
EncodedMessage built_view(const world::GameWorld& world, const std::string& area) {
  const world::Carte& map = *world.cartographer.get_map(area);
  server_msg::AreaState state{area, views::serialize_entities_in_area(world, area), map.grid, map.width,
                              map.height, map.display_name, map.owner_id, world.tick};
  return std::get<EncodedMessage>(encode_server_message(ServerMessage{std::move(state)}));
}

TEST(AreaViewsTest, AViewWrittenFromTheWorldHasTheBytesOfTheBuiltMessage) {
  const auto pool = FramePool::create();
  world::GameWorld world = area_world();
  world.cartographer.create_map("empty", 1, 1);
  // Every tile kind, rows and columns past the short array header, and a ragged last row.
  std::vector<std::vector<TileKind>> wide = world.cartographer.create_map("wide", 20, 17).grid;
  for (std::size_t y = 0; y < wide.size(); ++y) {
    for (std::size_t x = 0; x < wide[y].size(); ++x) {
      wide[y][x] = static_cast<TileKind>((x + y) % kTileKindNames.size());
    }
  }
  wide.back().resize(3);
  world.cartographer.set_tiles("wide", std::move(wide));
  for (const std::string area : {"a", "empty", "wide"}) {
    SCOPED_TRACE(area);
    const AreaView view = encode_area_view(world, area, *world.cartographer.get_map(area), *pool);
    ASSERT_NE(view.frame, nullptr);
    EXPECT_EQ(*view.frame, built_view(world, area));
    EXPECT_EQ(view.entity_count, area == "a" ? 2u : 0u);
  }
}

TEST(AreaViewsTest, OneViewPerAreaAndTickIsSharedByEveryRequest) {
  world::GameWorld world = area_world();
  const world::Carte& map = *world.cartographer.get_map("a");
  const auto pool = FramePool::create();
  AreaViews views;
  const SharedEncodedMessage first = views.view_of(world, "a", map, *pool).frame;
  const EncodedMessage before = built_view(world, "a");

  // A change later in the same tick does not rebuild the view: it goes out in the tick's update.
  world.spawn_raw(Position{1, 0, "a"}, ItemStack{1, 5});
  EXPECT_EQ(views.view_of(world, "a", map, *pool).frame, first);
  EXPECT_EQ(*first, before);

  // The next tick builds it anew, with the change.
  world.tick = 8;
  const AreaView next = views.view_of(world, "a", map, *pool);
  EXPECT_NE(next.frame, first);
  EXPECT_EQ(*next.frame, built_view(world, "a"));
  EXPECT_EQ(next.entity_count, 3u);

  // Clearing forgets the tick's views.
  views.clear();
  EXPECT_NE(views.view_of(world, "a", map, *pool).frame, next.frame);
}

TEST(AreaViewsTest, ViewRequestsOfOneTickReceiveTheSameFrame) {
  testing_support::StderrCapture log;
  world::GameWorld world = area_world();
  network::ConnectionManager connections;
  std::vector<std::shared_ptr<Queue>> queues;
  for (std::uint64_t id = 1; id <= 3; ++id) {
    queues.push_back(std::make_shared<Queue>());
    connections.register_connection(id, queues.back());
  }
  AreaViews views;
  const SaveSettings saves;
  server::metrics::Metrics metrics;
  process_message(1, client::FetchAreaState{"a"}, world, connections, metrics, saves, &views);
  process_message(2, client::GoToArea{"a"}, world, connections, metrics, saves, &views);
  // Without the tick's views a request builds its own.
  process_message(3, client::FetchAreaState{"a"}, world, connections, metrics, saves);

  for (const auto& queue : queues) {
    ASSERT_EQ(queue->size(), 1u);
    const auto* state = std::get_if<server_msg::AreaState>(&queue->messages()[0]);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->entities.size(), 2u);
    EXPECT_EQ(*queue->frames()[0], built_view(world, "a"));
  }
  EXPECT_EQ(queues[0]->frames()[0], queues[1]->frames()[0]);
  EXPECT_NE(queues[0]->frames()[0], queues[2]->frames()[0]);
  EXPECT_TRUE(log.contains("[game] FetchAreaState 'a': 2 entities\n"));
  EXPECT_TRUE(log.contains("[game] GoToArea 'a': 2 entities (conn 2)\n"));
}

}  // namespace area_views_test
}  // namespace ormela::server::commands
