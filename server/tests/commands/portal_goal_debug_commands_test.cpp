// The portal, faction-goal and debug-spawn commands, run through the real dispatch with the
// bundled content: what each answers, what it refuses and what it leaves in the world.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "../support/client_frames.hpp"
#include "network/out_queue.hpp"
#include "commands/dispatch.hpp"
#include "metrics/metrics.hpp"
#include "building/construction_completion.hpp"
#include "colony/init.hpp"
#include "world/game_world.hpp"

namespace ormela::server::commands {
namespace portal_goal_debug_commands_test {

using testing_support::error_bytes;
using testing_support::server_bytes;
using Bytes = std::vector<std::vector<std::uint8_t>>;

// Connection ids run from 1 without gaps because Server::send finds a connection's queue at index
// conn - 1. A new id must also join the constructor's loop, in the same order.
constexpr std::uint64_t kAnn = 1;
constexpr std::uint64_t kBob = 2;
constexpr std::uint64_t kStranger = 3;  // never sent Connect

// The data folder is read once, on the first call, and every Server in this file uses that one
// registry. If loading gave a fault instead, std::get throws, so broken bundled content shows up
// here before any command runs.
const registry::Registry& bundled() {
  static const registry::Registry registry = [] {
    registry::RegistryLoadResult loaded = registry::Registry::load(std::string(ORMELA_SOURCE_DIR) + "/data");
    return std::get<registry::Registry>(std::move(loaded));
  }();
  return registry;
}

// Ann and Bob, each with an island and a player portal on it, and a stranger; all connected.
struct Server {
  // Declared first so that it is destroyed last: the queues below are built on its executor.
  boost::asio::io_context io;
  world::GameWorld world{bundled(), world::Events{}};
  network::ConnectionManager connections;
  server::metrics::Metrics metrics;
  // The test keeps its own pointer to each queue it registers, so it can read what the dispatch
  // pushed for a connection.
  std::vector<std::shared_ptr<network::OutQueue<ServerMessage>>> queues;
  std::string ann_portal;
  std::string bob_portal;

  Server() {
    for (std::uint64_t conn : {kAnn, kBob, kStranger}) {
      queues.push_back(std::make_shared<network::OutQueue<ServerMessage>>(io.get_executor()));
      connections.register_connection(conn, queues.back());
    }
    // The stranger is registered like the others but gets no name, which is what the refusals for
    // a player before Connect rely on.
    connections.set_player_name(kAnn, "ann");
    connections.set_player_name(kBob, "bob");
    // The map id is "map_" plus the player name. The goal tests count on this: an empty area in
    // Ann's request comes back as "map_ann".
    for (const char* player : {"ann", "bob"}) {
      world.cartographer.create_map(std::string("map_") + player, 16, 16);
      world.cartographer.set_owner(std::string("map_") + player, player);
    }
    // The portals' cells, (3, 3) for Ann and (4, 4) for Bob, are written again in summary() below,
    // so the two places must change together.
    ann_portal = *world.get_string_id(building::spawn_building_portal(world, "map_ann", 3, 3, "ann"));
    bob_portal = *world.get_string_id(building::spawn_building_portal(world, "map_bob", 4, 4, "bob"));
  }

  // Processes the message and answers the encoded replies the connection received.
  Bytes send(std::uint64_t conn, ClientMessage message) {
    // The message is handled before this call returns, so the replies read below are those already
    // queued. Anything left by an earlier call would be mixed in, which is why the queue is always
    // emptied.
    process_message(conn, std::move(message), world, connections, metrics);
    Bytes out;
    network::OutQueue<ServerMessage>& queue = *queues.at(conn - 1);
    while (queue.size() > 0) {
      // pop() can only be awaited, so each pass starts a coroutine that takes one item. The size
      // check above means the pop finds an item and does not wait. Capturing locals by reference
      // works because io.run() finishes the coroutine within the same pass.
      boost::asio::co_spawn(
          io,
          [&]() -> boost::asio::awaitable<void> {
            if (auto item = co_await queue.pop()) out.push_back(**item);
          },
          boost::asio::detached);
      io.run();
      // Once run() has returned for lack of work the context counts as stopped, and without
      // restart() the next run() would return at once and this loop would never end.
      io.restart();
    }
    return out;
  }
};

// Expected replies are whole lists of encoded frames, so a missing or extra reply fails a
// comparison just as a wrong one does. An empty Bytes stands for no answer.
Bytes one(const ServerMessage& message) { return {server_bytes(message)}; }
Bytes refusal(std::string text) { return {error_bytes(std::move(text))}; }

// The expected listing entry for one portal. Any owner other than "ann" gives Bob's portal, so
// only those two names make sense here.
PortalSummary summary(const Server& s, const std::string& owner, PortalStatus status) {
  const bool ann = owner == "ann";
  return PortalSummary{ann ? s.ann_portal : s.bob_portal, owner, ann ? "map_ann" : "map_bob",
                       ann ? "map_ann" : "map_bob", ann ? 3 : 4, ann ? 3 : 4, status};
}

// The steps share one world and each builds on the one before: offer, accept, close, reopen,
// break. Moving or removing a step changes what the later ones should answer. A portal change that
// succeeds has an empty reply, so its effect is seen in the next listing or in the edge count.
TEST(PortalGoalDebugCommandsTest, PortalCommandsAnswerOnlyRefusalsAndListings) {
  Server s;
  struct Step {
    std::string what;
    std::uint64_t conn;
    ClientMessage message;
    Bytes replies;
    // How many portal edges the cartographer holds after the step. It is 0 while an offer is
    // pending, 1 once Bob accepts, 0 while Ann's end is closed, 1 when she opens it without a new
    // offer, and 0 after the break.
    std::size_t edges;
  };
  // The whole table is built before the first step runs. That works because summary() reads only
  // the portal ids, which the constructor has already set.
  const std::vector<Step> steps = {
      {"bob lists", kBob, client::ListAvailablePortals{},
       one(server_msg::PortalList{{summary(s, "ann", PortalStatus::Free)}}), 0},
      {"ann offers", kAnn, client::OfferPortalLink{s.ann_portal, s.bob_portal}, {}, 0},
      {"ann offers twice", kAnn, client::OfferPortalLink{s.ann_portal, s.bob_portal},
       refusal("Source portal already has a pending offer"), 0},
      {"bob sees the offer", kBob, client::ListAvailablePortals{},
       one(server_msg::PortalList{{summary(s, "ann", PortalStatus::PendingOutgoingToMe)}}), 0},
      {"ann sees her offer", kAnn, client::ListAvailablePortals{},
       one(server_msg::PortalList{{summary(s, "bob", PortalStatus::PendingIncomingFromMe)}}), 0},
      {"bob accepts", kBob, client::AcceptPortalLink{s.bob_portal, s.ann_portal}, {}, 1},
      {"ann sees the link", kAnn, client::ListAvailablePortals{},
       one(server_msg::PortalList{{summary(s, "bob", PortalStatus::Linked)}}), 1},
      {"bob closes ann's end", kBob, client::SetPortalOpen{s.ann_portal, false}, refusal("Not your portal"), 1},
      {"ann closes her end", kAnn, client::SetPortalOpen{s.ann_portal, false}, {}, 0},
      {"ann opens it again", kAnn, client::SetPortalOpen{s.ann_portal, true}, {}, 1},
      {"the stranger acts as nobody", kStranger, client::BreakPortalLink{s.ann_portal}, refusal("Not your portal"), 1},
      {"bob breaks", kBob, client::BreakPortalLink{s.bob_portal}, {}, 0},
      {"ann breaks too", kAnn, client::BreakPortalLink{s.ann_portal}, refusal("Portal is not linked"), 0},
      {"ann cancels nothing", kAnn, client::CancelPortalOffer{s.ann_portal}, refusal("No pending offer to cancel"), 0},
      {"bob rejects nothing", kBob, client::RejectPortalLink{s.bob_portal, s.ann_portal},
       refusal("No matching incoming offer"), 0},
      {"an unknown portal", kAnn, client::OfferPortalLink{"nope", s.bob_portal}, refusal("Source portal not found"),
       0},
      {"the stranger lists every portal", kStranger, client::ListAvailablePortals{},
       one(server_msg::PortalList{{summary(s, "ann", PortalStatus::Free), summary(s, "bob", PortalStatus::Free)}}), 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(s.send(step.conn, step.message), step.replies);
    // Checked after refusals too, so a command that answers with an error but still changes the
    // links is caught.
    EXPECT_EQ(s.world.cartographer.portals().size(), step.edges);
  }
}

// An add or remove that succeeds answers with all the player's goals, so each expected list
// depends on the steps above it. Goals come in the order they were added: log, then food, and food
// alone once log is removed.
TEST(PortalGoalDebugCommandsTest, GoalCommandsAnswerTheWholeListAfterTheChange) {
  Server s;
  // Bob joins his own map's room so that he can name it in a request. Ann joins none, so she
  // reaches her home only through the empty area, and naming "map_bob" is refused for want of a
  // subscription.
  s.connections.join_room(kBob, "map_bob");
  const FactionGoal log_home{"LogReserve", "map_ann"};
  const FactionGoal food_home{"FoodStockpile", "map_ann"};
  struct Step {
    std::string what;
    std::uint64_t conn;
    ClientMessage message;
    Bytes replies;
  };
  // The stranger shows both sides of having no name: asking for goals gives an empty list, while
  // an empty area in an add is refused because there is no home to put in its place.
  const std::vector<Step> steps = {
      {"nothing before Connect", kStranger, client::GetMyFactionGoals{}, one(server_msg::MyFactionGoals{})},
      {"ann has none yet", kAnn, client::GetMyFactionGoals{}, one(server_msg::MyFactionGoals{})},
      {"add at home", kAnn, client::AddFactionGoal{"LogReserve", ""}, one(server_msg::MyFactionGoals{{log_home}})},
      {"add another", kAnn, client::AddFactionGoal{"FoodStockpile", ""},
       one(server_msg::MyFactionGoals{{log_home, food_home}})},
      {"add twice", kAnn, client::AddFactionGoal{"FoodStockpile", ""},
       refusal("Goal 'FoodStockpile' already active in area 'map_ann'")},
      {"unknown goal", kAnn, client::AddFactionGoal{"Nope", ""}, refusal("Unknown faction goal 'Nope'")},
      {"an area not joined", kAnn, client::AddFactionGoal{"LogReserve", "map_bob"},
       refusal("Subscribe to that area before building (use GoToArea / SubscribeToArea)")},
      {"an unknown area", kAnn, client::RemoveFactionGoal{"LogReserve", "nowhere"}, refusal("Unknown area 'nowhere'")},
      {"no home before Connect", kStranger, client::AddFactionGoal{"LogReserve", ""},
       refusal("No home area for player")},
      {"a joined area", kBob, client::AddFactionGoal{"LogReserve", "map_bob"},
       one(server_msg::MyFactionGoals{{{"LogReserve", "map_bob"}}})},
      {"remove", kAnn, client::RemoveFactionGoal{"LogReserve", ""}, one(server_msg::MyFactionGoals{{food_home}})},
      {"remove again", kAnn, client::RemoveFactionGoal{"LogReserve", ""},
       refusal("No active goal 'LogReserve' in area 'map_ann'")},
      {"the list as it stands", kAnn, client::GetMyFactionGoals{}, one(server_msg::MyFactionGoals{{food_home}})},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(s.send(step.conn, step.message), step.replies);
  }
}

// Ann is in the room of Bob's map here, so the subscription refusal seen in the test above does
// not apply and ownership alone decides.
TEST(PortalGoalDebugCommandsTest, AGoalIsNotAddedOnAnotherPlayersMapButOneOfOnesOwnThereMayBeRemoved) {
  Server s;
  s.connections.join_room(kAnn, "map_bob");
  EXPECT_EQ(s.send(kAnn, client::AddFactionGoal{"LogReserve", "map_bob"}), refusal("Not your area"));
  // The goal does not exist either, yet the answer is about the area: ownership is checked before
  // the goal's name.
  EXPECT_EQ(s.send(kAnn, client::AddFactionGoal{"Nope", "map_bob"}), refusal("Not your area"));
  // Neither refused add left a goal behind.
  EXPECT_EQ(s.send(kAnn, client::GetMyFactionGoals{}), one(server_msg::MyFactionGoals{}));
  // A goal made there before (as a save may hold) can still be taken back.
  ASSERT_TRUE(colony::add_faction_goal(s.world, "ann", "LogReserve", "map_bob"));
  EXPECT_EQ(s.send(kAnn, client::RemoveFactionGoal{"LogReserve", "map_bob"}), one(server_msg::MyFactionGoals{}));
}

// Counts the entities of one kind in one area. An entity needs both a Position and an EntityType
// to be seen, and the area must match exactly, so an area with no map simply gives 0.
std::size_t count_in(world::GameWorld& world, std::string_view area, std::string_view kind) {
  std::size_t n = 0;
  world.ecs.each<Position, EntityType>([&](world::Entity, const Position& p, EntityType& t) {
    if (p.area == area && t.as_str() == kind) ++n;
  });
  return n;
}

TEST(PortalGoalDebugCommandsTest, DebugSpawnFactionShowsItsIslandOrRefuses) {
  Server s;
  // The message's defaults make the faction "npc:bandits", and its map id follows the same "map_"
  // rule as a player's.
  const std::string camp = "map_npc:bandits";
  const Bytes first = s.send(kAnn, client::DebugSpawnFaction{});
  ASSERT_EQ(first.size(), 1u);
  const world::Carte* map = s.world.cartographer.get_map(camp);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->display_name, "npc:bandits Camp");
  // The spawn also subscribes the sender to the new area, which no separate request did.
  EXPECT_TRUE(s.connections.is_subscribed_to_area(kAnn, camp));
  EXPECT_EQ(count_in(s.world, camp, "Colonist"), 3u);
  // The reply is the area's full state, built as FetchAreaState builds it.
  const Bytes fetched = s.send(kAnn, client::FetchAreaState{camp});
  EXPECT_EQ(first, fetched);

  struct Case {
    std::string what;
    client::DebugSpawnFaction message;
    std::string text;
  };
  // The first case sends the default message again, from Bob this time, so it is refused for the
  // faction and not for the sender. 19 is one past the bound of 18. The last case shows that a
  // faction id must not equal an existing entity's id, here that of Ann's portal.
  const std::vector<Case> cases = {
      {"the same faction again", {}, "Faction 'npc:bandits' already exists"},
      {"too many colonists", {"raiders", 19}, "Too many colonists (at most 18)"},
      {"an id another entity has", {s.ann_portal, 2}, "Player name '" + s.ann_portal + "' is not available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(s.send(kBob, c.message), refusal(c.text));
    // A refused spawn must not subscribe the sender either. Bob joined no room, so his list starts
    // empty and has to stay so.
    EXPECT_TRUE(s.connections.subscribed_areas(kBob).empty());
  }
  // The refused request for 19 made no map, so the same faction id is still free for the request
  // with 18 below, which is the largest number accepted.
  EXPECT_EQ(s.world.cartographer.get_map("map_raiders"), nullptr);
  EXPECT_TRUE(s.send(kBob, client::DebugSpawnFaction{"raiders", 18}).size() == 1);
  EXPECT_EQ(count_in(s.world, "map_raiders", "Colonist"), 18u);
}

// Success and failure look alike to the client, so the number of goblins in the area is the only
// evidence of what happened.
TEST(PortalGoalDebugCommandsTest, DebugSpawnGoblinNeverAnswers) {
  Server s;
  // The area used when the request names none and the connection is in no room. The fixture does
  // not make it, so it is made here, with one blocked cell for the second case.
  s.world.cartographer.create_map("map_0", 8, 8);
  s.world.cartographer.set_blocking("map_0", 2, 2, true);
  s.connections.join_room(kBob, "map_bob");
  struct Case {
    std::string what;
    std::uint64_t conn;
    client::DebugSpawnGoblin message;
    std::string area;
    // The total in the area after the case, not the number added. The blocked cell expects 1
    // because the goblin of the first case is still there.
    std::size_t goblins_after;
  };
  // The cases follow the choice of area: the one named in the request, else the connection's room,
  // else map_0. The stranger's goblin on "map_ann" shows that a named area needs neither a player
  // name nor a subscription.
  const std::vector<Case> cases = {
      {"no area and no room: map_0", kAnn, {"", 1, 1}, "map_0", 1},
      {"a blocked cell: nothing", kAnn, {"", 2, 2}, "map_0", 1},
      {"no area: the connection's room", kBob, {"", 1, 1}, "map_bob", 1},
      {"a named area", kStranger, {"map_ann", 5, 6}, "map_ann", 1},
      {"an area without a map: nothing", kStranger, {"nowhere", 1, 1}, "nowhere", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(s.send(c.conn, c.message).empty());
    EXPECT_EQ(count_in(s.world, c.area, "Goblin"), c.goblins_after);
  }
}

}  // namespace portal_goal_debug_commands_test
}  // namespace ormela::server::commands
