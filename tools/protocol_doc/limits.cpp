/*
 * Gives the rows of the limits table: what is limited, the value, and what happens at or past it.
 * Values are read from the constants of the server, colony, orders and reader headers, and most
 * refusal sentences from the functions that supply them, so those follow a change once the table
 * is generated again. The sentences around them are typed here. A change in behaviour that moves
 * no constant, such as another order of serving clients, therefore has to be brought into the rows
 * by hand.
 */
#include "limits.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "client_message_memory.hpp"
#include "commands/area_state.hpp"
#include "commands/map_name.hpp"
#include "commands/request_limits.hpp"
#include "game_loop.hpp"
#include "msgpack_reader.hpp"
#include "network/command_queue.hpp"
#include "network/connection_settings.hpp"
#include "network/out_queue.hpp"
#include "network/outgoing_budget.hpp"
#include "sprites.hpp"
#include "startup/server_app.hpp"
#include "systems/broadcast.hpp"
#include "colony/island_gen.hpp"
#include "orders/colony_orders.hpp"
#include "orders/placement_bounds.hpp"
#include "colony/init.hpp"

namespace ormela::protocol_doc {
namespace {

// One short name for the many integer types the constants have. std::to_string promotes small
// ones, so an 8-bit constant prints as a number, where a stream would print a character. It suits
// whole numbers: a floating 0.5 would come out as "0.500000". Durations do not fit and are passed
// as their count() after conversion to the unit the row names.
template <class Number>
std::string text(Number n) {
  return std::to_string(n);
}

// Marks a text as the literal message a client receives, to set it off from the explanation around
// it. The quotes are added as they are and nothing inside is escaped.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// 1048576 bytes, the binary unit, in keeping with the "MiB" that bytes_text prints.
constexpr std::size_t kMebibyte = 1024 * 1024;

// The exact byte count comes first, and the MiB figure is added only when it is whole, so the
// table holds no rounded size. 4194304 gives "4194304 bytes (4 MiB)", while 1572864, one and a
// half MiB, gives just "1572864 bytes", as does anything else that is no multiple, such as 65536.
std::string bytes_text(std::size_t bytes) {
  std::string out = text(bytes) + " bytes";
  // The remainder is zero here, so the division loses nothing. Zero passes the test as well and
  // would read "0 bytes (0 MiB)".
  if (bytes % kMebibyte == 0) out += " (" + text(bytes / kMebibyte) + " MiB)";
  return out;
}

}  // namespace

// Rows appear in the order they are listed, each with its three texts in the same order: subject,
// value, effect. The effect should say which kind of limit it is, since they differ: some requests
// are refused with a message, some values are cut or lowered to the limit (map names, work
// priority, pickup radius), some requests wait, and some connections are closed. Names and field
// names of requests stand in backquotes because the texts are Markdown. In the long texts,
// neighbouring literals join by themselves, but a number between them needs + on both sides.
std::vector<LimitRow> client_limits() {
  // Made once because the rows of InitializeNewPlayer and DebugSpawnFaction share it, as value and
  // inside the refusal, so the figures cannot drift apart.
  const std::string colonists = text(colony::kMaxColonists);
  // The one refusal whose words are put together in this function; the other rows ask a function
  // for theirs. Only its number follows the constant, so the wording has to be kept equal to what
  // the server sends.
  const std::string too_many_colonists = quoted("Too many colonists (at most " + colonists + ")");
  // The conversion to milliseconds compiles only if it is exact, so a tick budget declared in
  // microseconds would stop the build instead of being rounded. The rows in seconds work the same
  // way: a timeout declared in milliseconds would not compile there, even at 2000 ms, and the row
  // would need another unit. count() then gives the bare number, and the unit is written next to
  // it by hand, so the two must be changed together.
  const auto tick_ms = std::chrono::milliseconds(server::kTickBudget).count();
  // Some figures are derived. The nesting row takes one off the reader's budget for the map around
  // the body: a budget of 10 would show 9 levels. The decoding estimate is a product plus a fixed
  // part: at 8 bytes per byte and 1000 fixed, a 100-byte message counts as 1800. The backlog's
  // growth is a fraction with a floor: with a divisor of 4 and a least turn of 2, a turn of 40
  // grows by 10, but one of 4 grows by 2 rather than 1. The same least turn also bounds the
  // halving.
  return {
      {"TCP port", text(server::kServerPort), "fixed; the server has no option to change it"},
      {"Tick", text(tick_ms) + " ms",
       "the world advances once per tick; requests that arrive during a tick are handled at the start of the next"},
      {"`WorldClock`", "every " + text(world::kTicksPerHour) + " ticks",
       "sent to every connection on each tick that is a multiple of it (one in-game hour)"},
      {"WebSocket opening handshake", text(std::chrono::seconds(server::network::kHandshakeTimeout).count()) + " s",
       "a connection that has not completed it is closed"},
      {"Size of one client message", bytes_text(server::network::kMaxClientMessageBytes),
       "a larger message ends the connection"},
      {"Nesting of arrays and maps in a request", text(MsgpackReader::kNestingBudget - 1) + " levels",
       "the body of a request is the first level (the one-entry map around it does not count); deeper is a decode "
       "error and the request is dropped"},
      {"Messages waiting to be sent to one client",
       text(server::network::kOutgoingQueueCapacity) + " messages or " +
           bytes_text(server::network::kOutgoingQueueBytes),
       "past either, every further message to that client is dropped (a reply that would be dropped is not even "
       "built)"},
      {"Bytes waiting to be sent, all clients together", bytes_text(server::network::kAllOutgoingQueuesBytes),
       "a message that would pass it (and that its client's own queue would take) first closes connections one at a "
       "time until it fits, the one with the highest share of what waits first (each waiting message counts its size "
       "divided by the number of clients it waits for), so clients that share what they do not read go before a "
       "client whose own small reply waits; a message larger than the whole bound closes nobody; a message counts "
       "until it is written or dropped, once however many clients it is sent to, and a client that leaves drops what "
       "waits for it"},
      {"A write to one client that makes no progress",
       text(std::chrono::seconds(server::network::kWriteTimeout).count()) + " s", "the connection is closed"},
      {"Requests waiting for the game loop from one client",
       text(server::network::kQueuedPerSource) + " requests or " + bytes_text(server::network::kQueuedBytesPerSource),
       "past either (a single larger request still goes in alone), the server stops reading that client's requests "
       "until some of them are handled; other clients go on, none is lost. After `SaveGame` a client's further "
       "requests wait until its save is on disk, so its replies keep their order; they count toward these "
       "bounds, so a client holds at most these and one request more"},
      {"Requests waiting for the game loop, all clients together",
       bytes_text(server::network::kCommandQueueBytes) + " of memory",
       "a request counts from the moment it is read until it is handled, whether it waits for its turn, for its "
       "client's room or for its client's save: before it is decoded, at the most a message of its size can "
       "decode to (" + text(kDecodedBytesPerFrameByte) + " bytes per byte of the message, plus " +
           bytes_text(kDecodedFixedBytes) +
           "), then at the memory it takes once decoded; a request that finds no room waits, with its "
           "client's later requests behind it, until the requests read before it have gone in and there is "
           "room for it (a request larger than all the room goes in once nothing else counts); none is lost. The "
           "requests of clients waiting for their save take at most " +
           bytes_text(server::network::kHeldCommandBytes) +
           " of it all together: past that only those clients' further requests wait to be read, so they never "
           "keep another client's requests out. Of "
           "a request's list only one entry more than its handler accepts is kept (colonists of "
           "`InitializeNewPlayer`, entries of `SetWorkPreferences`), and of `CreateConstruction`'s "
           "`interior_layout` at most " + text(kMaxInteriorSide) + " rows of at most " +
           text(kMaxInteriorSide + 1) +
           " cells (no interior is larger), so a longer list is refused as before, with the count sent"},
      {"Requests handled per tick from one client", text(server::network::kDrainPerSource),
       "the rest wait, in their order, for the next tick; requests also wait once " +
           text(std::chrono::milliseconds(server::kCommandDrainBudget).count()) +
           " ms of a tick have gone to them (sooner, down to " +
           text(std::chrono::milliseconds(server::kMinCommandDrain).count()) +
           " ms, after a tick whose simulation ran long), and at most " + text(server::network::kDrainTotal) +
           " requests of all clients together. Each kind of request is light or heavy work for the server (the "
           "work column of the table of client messages). Clients whose next request is light take their turns "
           "first, then those whose next request is heavy; a client's light requests are handled up to its first "
           "heavy one, which waits for the heavy turns of a later tick. Within each kind, first the clients whose "
           "requests found none of theirs waiting when they arrived, then those whose requests already waited "
           "through a tick (the backlog); within each group the one whose requests were last handled longest ago "
           "goes first (however long ago it sent its request). While a heavy request waits, the light take at most "
           "half of the tick's requests and time; while a backlog waits, the others of its kind take at most half of "
           "theirs, and those left waiting join the backlog. So a light request is handled in the next tick whoever "
           "else has heavy requests or a backlog"},
      {"Requests handled per tick from the backlog",
       text(server::kLeastBacklogTurn) + " to " + text(server::network::kDrainTotal),
       "the backlog's turn: a tick takes at most this many requests of clients whose requests already waited "
       "through a tick (the others are served in their share either way). It starts at " +
           text(server::kFirstBacklogTurn) + ", is halved (down to " + text(server::kLeastBacklogTurn) +
           ") after a tick whose replies waited longer than " +
           text(std::chrono::milliseconds(server::kMostWriteLag).count()) +
           " ms for the server's network threads, and grows by 1/" + text(server::kBacklogTurnGrowthDivisor) +
           " of itself (by at least " +
           text(server::kLeastBacklogTurn) +
           ") after a tick that used it all while they kept up. The backlog always moves, but while requests "
           "arrive faster than the server can handle them, a client with a backlog may wait many seconds for "
           "each of its answers"},
      {"Rooms one connection is in (`SubscribeToArea`, `GoToArea`, `DebugSpawnFaction`)",
       text(server::network::kMaxRoomsPerConnection),
       "joining another is refused with " + quoted(server::commands::too_many_subscriptions_text())},
      {"Colonists in `InitializeNewPlayer`", colonists, "more are refused with " + too_many_colonists},
      {"`colonist_count` of `DebugSpawnFaction`", colonists, "more are refused with " + too_many_colonists},
      {"Names a client gives (`player_name` of `Connect`, `faction_id` of `DebugSpawnFaction`, `island_name` and "
       "each colonist's `name_first` and `name_last` of `InitializeNewPlayer`)",
       bytes_text(server::commands::kMaxNameBytes),
       "a longer one is refused with " + quoted(server::commands::name_too_long_text())},
      {"`area_id` of any request", bytes_text(server::commands::kMaxAreaIdBytes),
       "a longer one is refused with " + quoted(server::commands::area_id_too_long_text())},
      {"Zones of one player (`CreateZone`)", text(orders::kMaxZonesPerOwner),
       "another is refused with " + quoted(orders::too_many_zones_text())},
      {"Open construction and planting sites of one player, together (`CreateConstruction`, `CreatePlanting`)",
       text(orders::kMaxSitesPerOwner), "another is refused with " + quoted(orders::too_many_sites_text())},
      {"Goals of one faction (`AddFactionGoal`)", text(orders::kMaxGoalsPerFaction),
       "another is refused with " + quoted(orders::too_many_goals_text())},
      {"Recipes queued at one workshop (`QueueRecipe`)", text(orders::kMaxQueuedRecipes),
       "another is refused with " + quoted(orders::too_many_queued_recipes_text())},
      {"Computer factions in the world (`DebugSpawnFaction`)", text(colony::kMaxComputerFactions),
       "another is refused with " + quoted(colony::too_many_factions_text())},
      {"Colonist sprite cell (`sprite_x`, `sprite_y`)",
       "columns " + text(kColonistSpriteMinX) + " to " + text(kColonistSpriteMaxX) + ", rows " +
           text(kColonistSpriteMinY) + " to " + text(kColonistSpriteMaxY),
       "another cell is replaced by (" + text(kDefaultColonistSprite.x) + ", " + text(kDefaultColonistSprite.y) + ")"},
      {"Map display name of `RenameOwnedMap`", text(server::commands::kMaxMapNameChars) + " characters",
       "a longer name is cut after that many characters"},
      {"Work priority in `SetWorkPreferences`", text(orders::kMaxWorkPriority),
       "a higher priority counts as " + text(orders::kMaxWorkPriority)},
      {"Entries of `SetWorkPreferences`",
       text(orders::kMaxWorkPreferenceEntries) + " entries, each named in at most " +
           text(orders::kMaxWorkPreferenceNameBytes) + " bytes",
       "a larger map is refused with " + quoted(orders::too_many_work_preferences_text()) + " and changes nothing"},
      {"`pickup_radius` of `UpdateWorkshopRadius`", text(orders::kMaxPickupRadius) + " tiles",
       "a larger radius counts as " + text(orders::kMaxPickupRadius)},
  };
}

}  // namespace ormela::protocol_doc
