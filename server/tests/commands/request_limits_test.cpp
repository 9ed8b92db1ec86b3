// The bounds on the names a client gives and on the area ids it sends, through the real dispatch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace request_limits_test
}  // namespace ormela::server::commands
