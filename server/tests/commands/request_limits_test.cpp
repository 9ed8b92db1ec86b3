// The bounds on the names a client gives, on the area ids it sends and on the lists of its
// requests, through the real dispatch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../shared/tests/long_list_frames.hpp"
#include "client_message_decoder.hpp"
#include "client_message_memory.hpp"
#include "dispatch_session.hpp"

namespace ormela::server::commands {
namespace request_limits_test {

using namespace testing;

const std::string kNameTooLong = "Name too long (at most 64 bytes)";
const std::string kAreaIdTooLong = "Area id too long (at most 128 bytes)";

std::string bytes(std::size_t n) { return std::string(n, 'n'); }

std::size_t count_factions(const world::GameWorld& w) {
  std::size_t n = 0;
  w.ecs.each<Faction>([&](world::Entity, const Faction&) { ++n; });
  return n;
}

TEST(RequestLimitsTest, NamesLongerThan64BytesAreRefusedAndNothingIsMade) {
  struct Case {
    std::string what;
    std::uint64_t conn;
    ClientMessage message;
  };
  const std::vector<Case> cases = {
      {"player name", kNoName, client::Connect{bytes(65)}},
      {"faction id", kAna, client::DebugSpawnFaction{bytes(65), 1}},
      {"island name", kAna, client::InitializeNewPlayer{bytes(65), {}}},
      {"a colonist's first name", kAna, client::InitializeNewPlayer{"isle", {{"ok", "ok", 10, 1}, {bytes(65), "ok", 10, 1}}}},
      {"a colonist's last name", kAna, client::InitializeNewPlayer{"isle", {{"ok", bytes(65), 10, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    const std::size_t factions = count_factions(s.world);
    const std::size_t maps = s.world.cartographer.maps().size();
    EXPECT_EQ(s.request(c.conn, c.message), error(kNameTooLong));
    EXPECT_EQ(count_factions(s.world), factions);
    EXPECT_EQ(s.world.cartographer.maps().size(), maps);
    EXPECT_EQ(s.manager.player_name(kNoName), nullptr);
  }
}

TEST(RequestLimitsTest, A64ByteNameIsAccepted) {
  Session s;
  EXPECT_EQ(s.request(kNoName, client::Connect{bytes(64)}),
            (std::vector<ServerMessage>{server_msg::Welcome{bytes(64)}}));
}

TEST(RequestLimitsTest, AreaIdsLongerThan128BytesAreRefusedInEveryRequest) {
  const std::string long_id = bytes(129);
  const std::vector<ClientMessage> requests = {
      client::SubscribeToArea{long_id},
      client::GoToArea{long_id},
      client::FetchAreaState{long_id},
      client::CreateZone{long_id, 0, 0, 1, 1, ZoneType::Stockpile, false},
      client::CreateConstruction{long_id, "Wall", 0, 0, std::nullopt},
      client::CreatePlanting{long_id, "Sapling", 0, 0},
      client::AddFactionGoal{"LogReserve", long_id},
      client::DebugSpawnGoblin{long_id, 0, 0},
      client::RenameOwnedMap{long_id, "x"},
  };
  for (const ClientMessage& request : requests) {
    SCOPED_TRACE(request.index());
    Session s;
    EXPECT_EQ(s.request(kAna, request), error(kAreaIdTooLong));
    EXPECT_TRUE(s.manager.subscribed_areas(kAna).empty());
    EXPECT_TRUE(s.world.dirty.empty());
  }
  // At the bound the request is handled as usual (the area is simply unknown).
  Session s;
  EXPECT_EQ(s.request(kAna, client::FetchAreaState{bytes(128)}), error("Area '" + bytes(128) + "' not found"));
}

using ormela::test::colonists_frame;
using ormela::test::preferences_frame;

// A Bench (its interior of the default size, 8 by 10) at (2, 2) of the sender's home island, its
// layout of `rows` rows of `cells` cells and the door where the default layout has it.
std::string layout_frame(std::size_t rows, std::size_t cells) {
  return ormela::test::construction_with_walls("", "Bench", 2, 2, {{rows, cells}}, 4, 9);
}

// A list longer than its handler accepts is read whole (a bad entry anywhere fails the decoding) but
// kept only to one entry past the bound: the request is refused with its own text as when every
// entry was kept, and what it holds stays small however long the frame's list is.
TEST(RequestLimitsTest, ListEntriesPastTheBoundAreCheckedNotKeptAndTheRefusalStays) {
  const std::string too_many_colonists = "Too many colonists (at most 18)";
  const std::string too_many_preferences = "Too many work preferences (at most 64 entries of at most 64 bytes)";
  const std::string not_found = "Entity not found";
  constexpr std::size_t kMiB = 1024 * 1024;
  // About 1 MiB of empty colonists: kept whole, they took about 15 MiB.
  constexpr std::size_t kFrameOfColonists = 209000;
  struct Case {
    std::string what;
    std::string frame;
    std::string refusal;   // empty: the frame does not decode
    std::size_t kept;      // of the list's entries
  };
  const std::vector<Case> cases = {
      {"19 colonists", colonists_frame(19), too_many_colonists, 19},
      {"a frame of colonists", colonists_frame(kFrameOfColonists), too_many_colonists, 19},
      {"a bad colonist past the kept ones", colonists_frame(kFrameOfColonists, kFrameOfColonists - 1), "", 0},
      {"65 preferences", preferences_frame(65, 0), too_many_preferences, 65},
      {"a frame of preferences", preferences_frame(110000, 0), too_many_preferences, 65},
      {"64 preferences given again and again", preferences_frame(64, 100000), not_found, 64},
      // Rows of a layout past any interior: kept whole, a frame of empty rows took 64 MiB.
      {"a frame of empty wall rows", layout_frame(kMiB - 64, 0),
       "walls height 1048512 does not match interior height 10", kMaxInteriorSide},
      {"wall rows a frame long", layout_frame(10, kMiB / 10 - 16),
       "walls row 0 width 104841 does not match interior width 8", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(c.frame.size(), kMiB);
    DecodeResult decoded = decode_client_message(c.frame);
    if (c.refusal.empty()) {
      EXPECT_TRUE(std::holds_alternative<DecodeError>(decoded));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ClientMessage>(decoded)) << std::get<DecodeError>(decoded).text();
    ClientMessage& message = std::get<ClientMessage>(decoded);
    const std::size_t kept = std::visit(
        [](const auto& body) -> std::size_t {
          if constexpr (requires { body.colonists; }) return body.colonists.size();
          if constexpr (requires { body.preferences; }) return body.preferences.size();
          if constexpr (requires { body.interior_layout; }) return body.interior_layout->walls.size();
          return 0;
        },
        message);
    EXPECT_EQ(kept, c.kept);
    EXPECT_LE(heap_bytes(message), c.frame.size() + 4096);
    EXPECT_LE(sizeof(ClientMessage) + heap_bytes(message), decoded_bytes_bound(c.frame.size()));
    Session s;
    EXPECT_EQ(s.request(kAna, std::move(message)), error(c.refusal));
  }
}

}  // namespace request_limits_test
}  // namespace ormela::server::commands
