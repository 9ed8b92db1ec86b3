#include "commands/dispatch.hpp"

#include <gtest/gtest.h>


#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/recording_queue.hpp"
#include "../support/save_settings.hpp"
#include "../support/scratch_dir.hpp"
#include "../support/stderr_capture.hpp"
#include "commands/handlers.hpp"
#include "metrics/metrics.hpp"
#include "network/out_queue.hpp"
#include "components.hpp"
#include "world/faction_ownership.hpp"

namespace ormela::server::commands {
namespace dispatch_test {

using Queue = testing_support::RecordingQueue<ServerMessage>;

template <class M, class... Ms>
inline constexpr bool is_one_of = (std::is_same_v<M, Ms> || ...);

// A world with one map owned by ann, connections registered with their own queues, and the
// replies each connection received.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() : world_(registry::Registry{}, world::Events{}) {
    world_.cartographer.create_map("map_ann", 4, 3);
    world_.cartographer.set_owner("map_ann", "ann");
    world_.cartographer.set_display_name("map_ann", "Ann's Isle");
  }

  std::shared_ptr<Queue> connect(std::uint64_t conn_id,
                                 std::size_t capacity = network::kOutgoingQueueCapacity) {
    auto queue = std::make_shared<Queue>(capacity);
    connections_.register_connection(conn_id, queue);
    queues_[conn_id] = queue;
    return queue;
  }

  void send(std::uint64_t conn_id, ClientMessage message) {
    process_message(conn_id, std::move(message), world_, connections_, metrics_, saves_);
  }

  // Takes every reply queued for the connection.
  std::vector<ServerMessage> replies(std::uint64_t conn_id) { return queues_.at(conn_id)->take(); }

  static ServerMessage error(std::string text) { return server_msg::Error{std::move(text)}; }

  testing_support::StderrCapture log_;
  world::GameWorld world_;
  network::ConnectionManager connections_;
  server::metrics::Metrics metrics_;
  std::map<std::uint64_t, std::shared_ptr<Queue>> queues_;
  testing_support::ScratchDir save_folder_{"dispatch-saves"};
  SaveSettings saves_ = testing_support::saves_in(save_folder_.path());
};

TEST_F(DispatchTest, EveryMessageKindIsAnswered) {
  connect(1);
  send(1, client::Connect{"ann"});
  replies(1);
  // The default-built Connect names the empty player; an island of that name exists, so setting
  // the player up again is refused instead of generating one from this test's empty content.
  world_.cartographer.create_map("map_", 1, 1);
  // Orders whose success is announced only by the tick's broadcast of changes: a default-built
  // one may succeed (the empty player owns the faction registered under the empty id) and then
  // answers nothing, or is refused with one Error.
  const std::set<std::size_t> silent_on_success = {5, 9, 10, 11, 12, 13, 14, 15, 16, 20, 22, 23, 24, 40};
  // Each of the 41 kinds, default-built, gets at least one reply unless it succeeded silently:
  // none is dropped.
  // Left out below: the debug spawns and the set-up of a player, which generate islands and
  // creatures from content this world does not have; each has tests of its own.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (([&] {
       using Kind = std::variant_alternative_t<I, ClientMessage>;
       if constexpr (is_one_of<Kind, client::DebugSpawnGoblin, client::DebugSpawnFaction,
                               client::InitializeNewPlayer>) {
         return;
       }
       send(1, ClientMessage(std::in_place_index<I>));
       const std::vector<ServerMessage> got = replies(1);
       if (silent_on_success.contains(I)) {
         EXPECT_LE(got.size(), 1u) << "message kind " << I;
         if (!got.empty()) {
           EXPECT_TRUE(std::holds_alternative<server_msg::Error>(got[0])) << "message kind " << I;
         }
       } else {
         EXPECT_FALSE(got.empty()) << "message kind " << I;
       }
     }()),
     ...);
  }(std::make_index_sequence<kClientMessageVariantCount>());
}

TEST_F(DispatchTest, PlayerNameRules) {
  connect(1);
  connect(2);
  send(1, client::CheckPlayer{});
  send(1, client::InitializeNewPlayer{});
  send(1, client::RenameOwnedMap{"map_ann", "New"});
  EXPECT_EQ(replies(1), (std::vector<ServerMessage>{error("Not connected"), error("Not connected"),
                                                    error("Not connected")}));
  // A name that is another entity's id is refused; the own faction's id is fine.
  const world::Entity colonist = world_.store_entity(Owner{"x"});
  world_.register_id(colonist, "bob");
  send(2, client::Connect{"bob"});
  EXPECT_EQ(replies(2), std::vector<ServerMessage>{error("Player name 'bob' is not available")});
  EXPECT_EQ(connections_.player_name(2), nullptr);
  const world::Entity faction = world_.store_entity(Faction{"cid", "Cid"});
  world_.register_id(faction, "cid");
  send(2, client::Connect{"cid"});
  send(2, client::Connect{"ann"});  // a second Connect replaces the name
  EXPECT_EQ(replies(2), (std::vector<ServerMessage>{server_msg::Welcome{"cid"}, server_msg::Welcome{"ann"}}));
  EXPECT_EQ(*connections_.player_name(2), "ann");
  // The player's own map is the home area.
  send(2, client::CheckPlayer{});
  EXPECT_EQ(replies(2), (std::vector<ServerMessage>{server_msg::PlayerStatus{false, "map_ann"}}));
  EXPECT_TRUE(log_.contains("[game] CheckPlayer 'ann': is_new=false\n"));
}

TEST_F(DispatchTest, RoomsOfViewCommands) {
  connect(1);
  send(1, client::GoToArea{"map_later"});
  send(1, client::GoToArea{"map_ann"});
  send(1, client::FetchAreaState{"map_other"});
  send(1, client::SubscribeToArea{"anything"});
  send(1, client::UnsubscribeFromArea{"never_joined"});
  const std::vector<ServerMessage> got = replies(1);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], error("Area 'map_later' not found"));
  EXPECT_EQ(got[2], error("Area 'map_other' not found"));
  EXPECT_EQ(got[3], ServerMessage(server_msg::Ok{}));
  EXPECT_EQ(got[4], ServerMessage(server_msg::Ok{}));
  // GoToArea joined both rooms, also the one without a map; FetchAreaState joined none.
  EXPECT_EQ(connections_.subscribed_areas(1), (std::vector<std::string>{"anything", "map_ann", "map_later"}));
}

TEST_F(DispatchTest, AConnectionJoinsAtMost64Rooms) {
  connect(1);
  for (int i = 0; i < 63; ++i) send(1, client::SubscribeToArea{"area_" + std::to_string(i)});
  send(1, client::GoToArea{"map_ann"});  // the 64th
  ASSERT_EQ(replies(1).size(), 64u);
  const ServerMessage refused = error("Too many subscriptions (at most 64)");
  send(1, client::SubscribeToArea{"one_more"});
  send(1, client::GoToArea{"map_more"});
  send(1, client::DebugSpawnFaction{"raiders", 1});  // would join the raiders' island
  send(1, client::SubscribeToArea{"area_7"});         // a member already: fine
  send(1, client::GoToArea{"map_ann"});
  const std::vector<ServerMessage> got = replies(1);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], refused);
  EXPECT_EQ(got[1], refused);
  EXPECT_EQ(got[2], refused);
  EXPECT_EQ(got[3], ServerMessage(server_msg::Ok{}));
  EXPECT_TRUE(std::holds_alternative<server_msg::AreaState>(got[4]));
  EXPECT_EQ(connections_.subscribed_areas(1).size(), 64u);
  EXPECT_FALSE(connections_.is_subscribed_to_area(1, "map_more"));
  EXPECT_EQ(world_.cartographer.get_map("map_raiders"), nullptr);  // nothing was spawned
  // Leaving one room makes room for another.
  send(1, client::UnsubscribeFromArea{"area_0"});
  send(1, client::SubscribeToArea{"one_more"});
  EXPECT_EQ(replies(1), (std::vector<ServerMessage>{server_msg::Ok{}, server_msg::Ok{}}));
}

TEST_F(DispatchTest, AViewThatWouldBeDroppedIsNotBuilt) {
  connect(1, 1);
  send(1, client::Ping{});  // fills the queue
  send(1, client::FetchAreaState{"map_ann"});
  send(1, client::GoToArea{"map_ann"});
  EXPECT_EQ(replies(1), std::vector<ServerMessage>{server_msg::Pong{}});
  EXPECT_TRUE(connections_.is_subscribed_to_area(1, "map_ann"));  // GoToArea still joined the room
  const std::string text = log_.text();
  EXPECT_EQ(text.find("[game] FetchAreaState"), std::string::npos);
  EXPECT_EQ(text.find("[game] GoToArea"), std::string::npos);
  // Each dropped view counts as a dropped message: the first is logged at once, the second waits
  // for the count of the next second and is logged when the connection goes.
  EXPECT_NE(text.find("[net] Dropped 1 messages to connection 1\n"), std::string::npos);
  EXPECT_EQ(text.find("[net] Dropped 2"), std::string::npos);
  connections_.unregister_connection(1);
  const std::string after = log_.text();
  const std::size_t first = after.find("[net] Dropped 1 messages to connection 1\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(after.find("[net] Dropped 1 messages to connection 1\n", first + 1), std::string::npos);
}

TEST_F(DispatchTest, ADebugFactionNeverTakesAConnectedPlayersName) {
  connect(1);
  connect(2);
  send(1, client::Connect{"ann"});
  replies(1);
  send(2, client::DebugSpawnFaction{"ann", 1});
  EXPECT_EQ(replies(2), std::vector<ServerMessage>{error("Player name 'ann' is not available")});
  // Nothing was taken over: ann's faction keeps its own name.
  const std::optional<world::Entity> faction = world_.entity_by_id("ann");
  ASSERT_TRUE(faction.has_value());
  EXPECT_EQ(world_.ecs.get<Faction>(*faction)->display_name, "ann");
}

TEST_F(DispatchTest, ComputerAndPlayerFactionsNeverTakeEachOtherOver) {
  connect(1);
  connect(2);
  // bob connects, then the same client comes back as carl: bob's faction stays, unconnected and
  // without an island. A debug faction of bob's id would adopt it, keep bob's name and count
  // toward no bound.
  send(1, client::Connect{"bob"});
  send(1, client::Connect{"carl"});
  replies(1);
  const std::size_t computer_factions = world::count_computer_factions(world_);
  send(2, client::DebugSpawnFaction{"bob", 1});
  EXPECT_EQ(replies(2), std::vector<ServerMessage>{error("Player name 'bob' is not available")});
  EXPECT_EQ(world::count_computer_factions(world_), computer_factions);
  EXPECT_EQ(world_.cartographer.get_map("map_bob"), nullptr);
  EXPECT_EQ(world_.ecs.get<Faction>(*world_.entity_by_id("bob"))->display_name, "bob");

  // A computer faction's id is no player name: connecting under it would take its island and
  // colonists over while its planner still runs.
  const world::Entity camp = world_.store_entity(Faction{"npc:raiders", "npc:raiders Camp"});
  world_.register_id(camp, "npc:raiders");
  send(2, client::Connect{"npc:raiders"});
  EXPECT_EQ(replies(2), std::vector<ServerMessage>{error("Player name 'npc:raiders' is not available")});
  EXPECT_EQ(connections_.player_name(2), nullptr);
  EXPECT_EQ(world::count_computer_factions(world_), computer_factions + 1);
}

TEST_F(DispatchTest, RenameOwnedMap) {
  connect(1);
  connect(2);
  connect(3);
  send(1, client::Connect{"ann"});
  send(2, client::Connect{"bob"});
  send(2, client::SubscribeToArea{"map_ann"});
  send(3, client::SubscribeToArea{"map_elsewhere"});
  replies(1);
  replies(2);
  replies(3);
  send(1, client::RenameOwnedMap{"map_none", "   "});  // the empty name is tested before the area
  send(1, client::RenameOwnedMap{"map_none", "Name"});
  send(2, client::RenameOwnedMap{"map_ann", "Bob's now"});
  EXPECT_EQ(replies(1), (std::vector<ServerMessage>{error("Map name cannot be empty"), error("Area 'map_none' not found")}));
  EXPECT_EQ(replies(2), std::vector<ServerMessage>{error("You do not own this map")});
  send(1, client::RenameOwnedMap{"map_ann", "  Sunny \t Bay "});
  EXPECT_EQ(world_.cartographer.get_map("map_ann")->display_name, "Sunny Bay");
  EXPECT_EQ(replies(1), std::vector<ServerMessage>{server_msg::Ok{}});
  EXPECT_EQ(replies(2), (std::vector<ServerMessage>{server_msg::MapMetaUpdated{"map_ann", "Sunny Bay", "ann"}}));
  EXPECT_TRUE(replies(3).empty());
}

}  // namespace dispatch_test
}  // namespace ormela::server::commands
