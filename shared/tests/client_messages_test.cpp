/*
 * Checks two sides of the client messages: the text debug_text gives for a message, and the order,
 * names and default marks of the message catalogue. The first test pairs hand-built messages with
 * literal text. The second reads variant indices and the MessageSchema field tables, and involves
 * no encoding or decoding.
 */
#include "client_messages.hpp"

#include <gtest/gtest.h>

namespace ormela {
namespace client_messages_test {

// A request without fields prints as its bare name, with no braces. Quotes, newlines, tabs and
// backslashes inside strings come out escaped. An absent optional prints None, and a float keeps
// its decimal point or exponent, so 1.0 gives Some(1.0) rather than Some(1).
TEST(ClientMessages, DebugText) {
  const std::pair<ClientMessage, std::string> cases[] = {
      {client::Connect{"ann"}, "Connect { player_name: \"ann\" }"},
      {client::Ping{}, "Ping"},
      {client::SaveGame{}, "SaveGame"},
      {client::Connect{"say \"hi\"\nnow\t\\"}, "Connect { player_name: \"say \\\"hi\\\"\\nnow\\t\\\\\" }"},
      {client::Move{"e1", -3, 7, ""}, "Move { entity_id: \"e1\", x: -3, y: 7, area_id: \"\" }"},
      {client::TagLeisure{"e", std::nullopt}, "TagLeisure { entity_id: \"e\", quality: None }"},
      {client::TagLeisure{"e", 1.0}, "TagLeisure { entity_id: \"e\", quality: Some(1.0) }"},
      {client::TagLeisure{"e", 5e-5}, "TagLeisure { entity_id: \"e\", quality: Some(5e-5) }"},
      {client::InitializeNewPlayer{"Isle", {{"A", "B", 10, 1}, {"C", "D", 11, 2}}},
       "InitializeNewPlayer { island_name: \"Isle\", colonists: [ColonistSetup { name_first: \"A\", "
       "name_last: \"B\", sprite_x: 10, sprite_y: 1 }, ColonistSetup { name_first: \"C\", name_last: "
       "\"D\", sprite_x: 11, sprite_y: 2 }] }"},
      {client::CreateZone{"", 1, 2, 3, 4, ZoneType::Stockpile, false},
       "CreateZone { area_id: \"\", x: 1, y: 2, width: 3, height: 4, zone_type: Stockpile, "
       "replant_trees: false }"},
      {client::CreateConstruction{"a", "hut", 0, 0, InteriorLayout{{{false, true}, {false, false}}, 1, 1}},
       "CreateConstruction { area_id: \"a\", building_type: \"hut\", x: 0, y: 0, interior_layout: "
       "Some(InteriorLayout { walls: [[false, true], [false, false]], door_x: 1, door_y: 1 }) }"},
      {client::SetWorkPreferences{"e", WorkPriorityMap{{"Harvest", 5}, {"Mine", 0}}},
       "SetWorkPreferences { entity_id: \"e\", preferences: {\"Harvest\": 5, \"Mine\": 0} }"},
      {client::SetPortalOpen{"p", true}, "SetPortalOpen { portal_id: \"p\", is_open: true }"},
      {client::DebugSpawnFaction{}, "DebugSpawnFaction { faction_id: \"\", colonist_count: 0 }"},
  };
  for (const auto& [message, text] : cases) EXPECT_EQ(debug_text(message), text);
}

TEST(ClientMessages, CatalogueShape) {
  // Positions matter as well as names: a variant inserted in the middle shifts every later index,
  // and encode_message can send the index in place of the name. With 41 variants the last index is
  // 40.
  EXPECT_EQ(kClientMessageVariantCount, 41u);
  EXPECT_EQ(client_message_name(ClientMessage(std::in_place_index<0>)), "Connect");
  EXPECT_EQ(client_message_name(ClientMessage(std::in_place_index<22>)), "SetWorkPreferences");
  EXPECT_EQ(client_message_name(ClientMessage(std::in_place_index<40>)), "ResumeSuspendedWork");
  // Defaults a client may leave out, and the fields that may be.
  const client::CreateZone zone;
  EXPECT_EQ(zone.area_id, "");
  EXPECT_FALSE(zone.replant_trees);
  // The mark belongs to a request's field, not to a field name: area_id is defaulted in CreateZone
  // (field 0) and AddFactionGoal (field 1), but not in Move (field 3).
  EXPECT_TRUE(field_at<0>(MessageSchema<client::CreateZone>::fields).defaulted);
  EXPECT_FALSE(field_at<1>(MessageSchema<client::CreateZone>::fields).defaulted);
  EXPECT_TRUE(field_at<1>(MessageSchema<client::AddFactionGoal>::fields).defaulted);
  EXPECT_FALSE(field_at<0>(MessageSchema<client::AddFactionGoal>::fields).defaulted);
  EXPECT_FALSE(field_at<3>(MessageSchema<client::Move>::fields).defaulted);
}

}  // namespace client_messages_test
}  // namespace ormela
