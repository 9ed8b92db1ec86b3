// The requests that lay work out on a map, sent through the real command dispatch onto maps another
// player owns, against what the protocol reference says of each.

#include "commands/map_owner_check.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dispatch_session.hpp"

namespace ormela::server::commands {
namespace map_owner_check_test {

using namespace testing;

constexpr std::string_view kNotYourArea = "Not your area";
constexpr std::string_view kBobsCabin = "interior_bob_cabin";

// What docs/protocol.md says of the request: its generated block and the prose after it, up to the
// next request's block.
std::string reference_section(std::string_view request) {
  std::ifstream file(std::string(ORMELA_SOURCE_DIR) + "/docs/protocol.md");
  std::stringstream text;
  text << file.rdbuf();
  const std::string doc = text.str();
  const std::string begin = "<!-- BEGIN GENERATED client/" + std::string(request) + " -->";
  const std::size_t start = doc.find(begin);
  if (start == std::string::npos) return {};
  const std::size_t end = doc.find("<!-- BEGIN GENERATED ", start + begin.size());
  return doc.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct Request {
  std::string_view name;
  // The request aimed at `area`, where `rock` (a rock nobody owns) lies.
  std::function<ClientMessage(std::string area, std::string rock)> aimed_at;
  bool refused_on_anothers_map;
};

// Every request that names a map to work in, or a target on one: all but RemoveFactionGoal lay work
// out there. RemoveFactionGoal stays open, so that a goal added there before can be taken back.
const std::vector<Request>& requests() {
  static const std::vector<Request> kRequests = {
      {"CreateDesignation", [](std::string, std::string rock) { return client::CreateDesignation{rock, "Mine"}; },
       true},
      {"CreateZone",
       [](std::string area, std::string) {
         return client::CreateZone{std::move(area), 1, 1, 2, 2, ZoneType::Stockpile, false};
       },
       true},
      {"CreateConstruction",
       [](std::string area, std::string) { return client::CreateConstruction{std::move(area), "Wall", 5, 6, {}}; },
       true},
      {"CreatePlanting",
       [](std::string area, std::string) { return client::CreatePlanting{std::move(area), "Sapling", 7, 8}; }, true},
      {"AddFactionGoal", [](std::string area, std::string) { return client::AddFactionGoal{"LogReserve", area}; },
       true},
      {"RemoveFactionGoal",
       [](std::string area, std::string) { return client::RemoveFactionGoal{"LogReserve", area}; }, false},
  };
  return kRequests;
}

// On bob's island and inside a building of bob's, each request that lays work out is refused with
// the text its section of the reference lists, and the one that does not is neither refused with it
// nor listed with it.
TEST(MapOwnerCheckTest, EachRequestOnAnotherPlayersMapIsRefusedExactlyAsItsReferenceSectionSays) {
  for (const std::string_view map : {kBobArea, kBobsCabin}) {
    for (const Request& request : requests()) {
      SCOPED_TRACE(std::string(request.name) + " on " + std::string(map));
      Session s;
      s.world.cartographer.create_map(kBobsCabin, kMapSide, kMapSide);
      s.world.cartographer.set_owner(kBobsCabin, "bob");
      s.world.registry.entities.at("Rock").mineable = registry::MineableDef{5};
      const std::string rock = s.id(place(s.world, "Rock", 2, 2, std::nullopt, map));
      ASSERT_EQ(s.request(kAna, client::SubscribeToArea{std::string(map)}),
                std::vector<ServerMessage>{server_msg::Ok{}});

      const std::vector<ServerMessage> reply = s.request(kAna, request.aimed_at(std::string(map), rock));
      const std::string section = reference_section(request.name);
      ASSERT_FALSE(section.empty()) << "no section in docs/protocol.md";
      const bool listed = section.find("\"" + std::string(kNotYourArea) + "\"") != std::string::npos;
      if (request.refused_on_anothers_map) {
        EXPECT_EQ(reply, error(std::string(kNotYourArea)));
        EXPECT_TRUE(listed) << section;
      } else {
        EXPECT_NE(reply, error(std::string(kNotYourArea)));
        EXPECT_FALSE(listed) << section;
      }
    }
  }
}

// The same requests on the player's own island and on a map nobody owns are not refused for the
// map's sake.
TEST(MapOwnerCheckTest, TheSameRequestsAreOpenOnTheirOwnIslandAndOnAMapNobodyOwns) {
  constexpr std::string_view kWilds = "wilds";
  for (const std::string_view map : {kArea, kWilds}) {
    for (const Request& request : requests()) {
      SCOPED_TRACE(std::string(request.name) + " on " + std::string(map));
      Session s;
      s.world.cartographer.create_map(kWilds, kMapSide, kMapSide);
      s.world.registry.entities.at("Rock").mineable = registry::MineableDef{5};
      const std::string rock = s.id(place(s.world, "Rock", 2, 2, std::nullopt, map));
      ASSERT_EQ(s.request(kAna, client::SubscribeToArea{std::string(map)}),
                std::vector<ServerMessage>{server_msg::Ok{}});
      EXPECT_NE(s.request(kAna, request.aimed_at(std::string(map), rock)), error(std::string(kNotYourArea)));
    }
  }
}

}  // namespace map_owner_check_test
}  // namespace ormela::server::commands
