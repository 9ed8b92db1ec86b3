/*
 * Pins the exact MessagePack bytes of the server messages. encoded() turns a message into hex
 * text, and several tests compare that with a hand-written string passed through norm, in which
 * quoted text stands for its own characters. A message without fields is a bare name; one with
 * fields is a one-entry map from its name to an array of the fields in fixed order. Later tests
 * check that writing in pieces, copying a message and capping the output size agree with the plain
 * encoding, mostly on the shared message built by rich_state_update().
 */
#include "messages.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_bytes.hpp"

namespace ormela {
namespace messages_test {

using namespace server_msg;
using testing::norm;
using testing::to_hex;

// A failed encoding becomes "<encode error>", which is not hex, so a comparison with expected
// bytes reports it as an ordinary mismatch instead of throwing.
std::string encoded(const ServerMessage& msg) {
  const EncodeResult result = encode_server_message(msg);
  const auto* bytes = std::get_if<EncodedMessage>(&result);
  if (bytes == nullptr) return "<encode error>";
  return to_hex(*bytes);
}

// A float64 zero: the marker cb and eight zero bytes. The leading space lets it be appended
// directly to hex text.
constexpr const char* kF64Zero = " cb 00 00 00 00 00 00 00 00";

// The bytes of a default SerializedEntity, with `id_bytes` as its already encoded id. An entity is
// an array of 46 fields (2e), too many for the one-byte header that ends at 15, hence dc. The id
// is field 1; field 19 is a list and encodes as an empty array (90), and each other unset field is
// a nil (c0), so positions never shift.
std::string empty_entity(const char* id_bytes) {
  std::string out = std::string("dc 00 2e ") + id_bytes;
  for (int field = 2; field <= 46; ++field) out += field == 19 ? " 90" : " c0";
  return out;
}

// The bytes of a default DebugServerPerf, an array of 13 (9d): 50 (32), 0, two floats, 0, an empty
// map (80) and seven floats, which is 1 + 1 + 2 + 1 + 1 + 7.
std::string default_perf() {
  std::string out = "9d 32 00";
  out += kF64Zero;
  out += kF64Zero;
  out += " 00 80";
  for (int i = 0; i < 7; ++i) out += kF64Zero;
  return out;
}

// One row of a table test: `what` labels a failure, and `bytes` is the expected encoding in the
// notation norm accepts.
struct Case {
  const char* what;
  ServerMessage msg;
  std::string bytes;
};

// Covers both message forms and the nesting inside StateUpdate, where each event is a pair of
// entity id and delta. A delta follows the same rule as a message: "Destroy" is a bare string,
// while "Position" and "Full" are one-entry maps.
TEST(ServerMessages, EncodeToTheirExactBytes) {
  // An absent optional is written as nil (c0) and keeps its place, so PlayerStatus has two
  // elements either way. Integers take their shortest form: 200 is cc c8, 3 is 03 and -1 is ff.
  const Case cases[] = {
      {"Pong", Pong{}, "a4 50 6f 6e 67"},
      {"Ok", Ok{}, "a2 4f 6b"},
      {"SaveComplete", SaveComplete{}, "ac \"SaveComplete\""},
      {"Welcome", Welcome{"ann"}, "81 a7 \"Welcome\" 91 a3 \"ann\""},
      {"Error", Error{"x"}, "81 a5 \"Error\" 91 a1 78"},
      {"WorldClock 200", WorldClock{200}, "81 aa \"WorldClock\" 91 cc c8"},
      {"WorldClock 0", WorldClock{0}, "81 aa \"WorldClock\" 91 00"},
      {"PlayerStatus new", PlayerStatus{true, std::nullopt}, "81 ac \"PlayerStatus\" 92 c3 c0"},
      {"PlayerStatus known", PlayerStatus{false, "map_a"},
       "81 ac \"PlayerStatus\" 92 c2 a5 \"map_a\""},
      {"PlayerInitialized", PlayerInitialized{"map_a"},
       "81 b1 \"PlayerInitialized\" 91 a5 \"map_a\""},
      {"BuildableList empty", BuildableList{}, "81 ad \"BuildableList\" 91 90"},
      {"PlantableList empty", PlantableList{}, "81 ad \"PlantableList\" 91 90"},
      {"RecipeList empty", RecipeList{}, "81 aa \"RecipeList\" 91 90"},
      {"MyColonists empty", MyColonists{}, "81 ab \"MyColonists\" 91 90"},
      {"MyFactionGoals", MyFactionGoals{{FactionGoal{"farm", "map_a"}}},
       "81 ae \"MyFactionGoals\" 91 91 92 a4 \"farm\" a5 \"map_a\""},
      {"MapMetaUpdated unowned", MapMetaUpdated{"map_a", "Isle", std::nullopt},
       "81 ae \"MapMetaUpdated\" 93 a5 \"map_a\" a4 \"Isle\" c0"},
      {"MapMetaUpdated owned", MapMetaUpdated{"map_a", "Isle", "a"},
       "81 ae \"MapMetaUpdated\" 93 a5 \"map_a\" a4 \"Isle\" a1 61"},
      {"StateUpdate destroy",
       StateUpdate{"a", {EntityDelta{"e", DeltaDestroy{}}}},
       "81 ab \"StateUpdate\" 92 a1 61 91 92 a1 65 a7 \"Destroy\""},
      {"StateUpdate position",
       StateUpdate{"a", {EntityDelta{"e", DeltaPosition{Position{3, -1, "a"}}}}},
       "81 ab \"StateUpdate\" 92 a1 61 91 92 a1 65 81 a8 \"Position\" 93 03 ff a1 61"},
      {"StateUpdate full",
       StateUpdate{"a", {EntityDelta{"", DeltaFull{SerializedEntity{}}}}},
       "81 ab \"StateUpdate\" 92 a1 61 91 92 a0 81 a4 \"Full\" " + empty_entity("a0")},
      {"MyColonists one", MyColonists{{SerializedEntity{}}},
       "81 ab \"MyColonists\" 91 91 " + empty_entity("a0")},
  };
  for (const auto& c : cases) EXPECT_EQ(encoded(c.msg), norm(c.bytes)) << c.what;
}

// Records are arrays without field names, so a reader depends on their length and order: 13 fields
// for a buildable (9d), 10 for a plantable (9a), 5 for a recipe (95) and 7 for a portal (97).
// Adding or moving a field changes these bytes.
TEST(ServerMessages, ListRecordsEncodeWithTheirFixedHeaders) {
  // Neighbouring fields with different values, such as 3 and 4 here or 5 and 6 in the plantable,
  // make a swap of the two show up in the bytes.
  BuildableInfo building{"Wall", "Wall", {{EntityType("Log"), 2}}, 1, 1, false, 0, 0, 3, 4, 1,
                         1, true};
  PlantableInfo plant{"Wheat", "Wheat", {}, 1, 1, 5, 6, 1, 1, false};
  RecipeInfo recipe{"plank", "Plank", {{"Log", 1, 2, 3, 1, 1}}, {}, 2.0};
  const Case cases[] = {
      {"BuildableInfo", BuildableList{{building}},
       "81 ad \"BuildableList\" 91 91 9d a4 \"Wall\" a4 \"Wall\" 91 92 a3 \"Log\" 02 01 01 c2 00 "
       "00 03 04 01 01 c3"},
      {"PlantableInfo", PlantableList{{plant}},
       "81 ad \"PlantableList\" 91 91 9a a5 \"Wheat\" a5 \"Wheat\" 90 01 01 05 06 01 01 c2"},
      {"RecipeInfo", RecipeList{{recipe}},
       "81 aa \"RecipeList\" 91 91 95 a5 \"plank\" a5 \"Plank\" 91 96 a3 \"Log\" 01 02 03 01 01 "
       "90 cb 40 00 00 00 00 00 00 00"},
      {"PortalSummary boundaries",
       PortalList{{PortalSummary{"p", "o", "a", "A", -33, 128, PortalStatus::Linked},
                   PortalSummary{"p", "o", "a", "A", 0, -32768, PortalStatus::PendingOutgoingToMe}}},
       "81 aa \"PortalList\" 91 92 97 a1 70 a1 6f a1 61 a1 41 d0 df cc 80 a6 \"Linked\" "
       "97 a1 70 a1 6f a1 61 a1 41 00 d1 80 00 b3 \"PendingOutgoingToMe\""},
  };
  for (const auto& c : cases) EXPECT_EQ(encoded(c.msg), norm(c.bytes)) << c.what;
}

// These names are also the status strings inside an encoded PortalSummary, so renaming one changes
// the wire format.
TEST(ServerMessages, PortalStatusNames) {
  EXPECT_EQ(as_str(PortalStatus::Free), "Free");
  EXPECT_EQ(as_str(PortalStatus::Linked), "Linked");
  EXPECT_EQ(as_str(PortalStatus::PendingIncomingFromMe), "PendingIncomingFromMe");
  EXPECT_EQ(as_str(PortalStatus::PendingOutgoingToMe), "PendingOutgoingToMe");
}

// The grid is an array of rows, each an array of tile names, so the first inner list of `grid`
// comes out first. The eight fields (98) are the area id, entities, grid, width, height, display
// name, owner and tick; the unset owner is c0, and 65536 is the first tick that needs the
// five-byte form ce.
TEST(ServerMessages, AreaStateWritesItsGridRowByRow) {
  AreaState state;
  state.area_id = "map_a";
  state.grid = {{TileKind::Water, TileKind::Grass}, {TileKind::Sand, TileKind::DirtPath}};
  state.map_width = 2;
  state.map_height = 2;
  state.map_display_name = "A";
  state.world_tick = 65536;
  EXPECT_EQ(encoded(state),
            norm("81 a9 \"AreaState\" 98 a5 \"map_a\" 90 92 92 a5 \"Water\" a5 \"Grass\" "
                 "92 a4 \"Sand\" a8 \"DirtPath\" 02 02 a1 41 c0 ce 00 01 00 00"));
}

TEST(ServerMessages, AreaStateGridHeadersCountWhatTheGridHolds) {
  // A grid that disagrees with its recorded size still gives a well-formed value.
  AreaState state;
  state.area_id = "a";
  state.grid = {{TileKind::Stone}};
  // The recorded size is 3 by 2 while the grid is 1 by 1. The headers (91 91) come from the grid
  // itself, and 03 02 are still written as recorded; headers taken from the recorded size would
  // promise elements that never follow.
  state.map_width = 3;
  state.map_height = 2;
  EXPECT_EQ(encoded(state),
            norm("81 a9 \"AreaState\" 98 a1 61 90 91 91 a5 \"Stone\" 03 02 a0 c0 00"));
}

// First the whole message with a default perf, then a perf record on its own with filled-in slots,
// checked at chosen offsets rather than in full.
TEST(ServerMessages, DebugWorldMetaBeforeAndAfterTheFirstWindow) {
  DebugWorldMeta meta;
  meta.tick = 7;
  meta.area_ids = {"map_a", "map_b"};
  meta.registry_entity_defs = 30;
  meta.registry_recipes = 4;
  meta.ecs_entities = 300;
  meta.connections = 1;
  meta.connected_players = {DebugConnectionInfo{"ann", 0, {"map_a"}}};
  EXPECT_EQ(encoded(meta),
            norm("81 ae \"DebugWorldMeta\" 98 07 92 a5 \"map_a\" a5 \"map_b\" 1e 04 cd 01 2c 01 "
                 "91 93 a3 \"ann\" 00 91 a5 \"map_a\" " +
                 default_perf()));

  // A window of 200 ticks takes two bytes (cc c8), one more than the 0 of a default record, which
  // moves everything after it by one.
  DebugServerPerf perf;
  perf.window_ticks = 200;
  for (const char* slot : {"eat_cd", "ambient", "faction", "job", "pawn_act", "needs", "blue",
                           "craft", "decay", "growth", "harvest_z", "haul_z", "forestry_z",
                           "bcast"}) {
    // The entries must come out in insertion order: "eat_cd" is added first and expected first,
    // though "ambient" sorts before it.
    perf.systems_ms_per_tick.insert_or_assign(slot, 0.5);
  }
  MsgpackWriter w;
  write(w, perf);
  const auto& b = w.bytes();
  // 9d, 32, cc c8, two floats, 00, then the 14-entry map header.
  ASSERT_GT(b.size(), 24u);
  EXPECT_EQ(to_hex({b.begin(), b.begin() + 4}), "9d 32 cc c8");
  // Offset 23 follows the four bytes above, two floats of nine bytes each and the single 00. 8e is
  // a map of 14 entries, one per slot name.
  EXPECT_EQ(b[4 + 18 + 1], 0x8e);
  // The first entry is 16 bytes long: a one-byte string header with six characters, then a
  // nine-byte float holding 0.5.
  EXPECT_EQ(to_hex({b.begin() + 24, b.begin() + 24 + 7 + 9}),
            norm("a6 \"eat_cd\" cb 3f e0 00 00 00 00 00 00"));
}

// Ties each variant index to its name, so reordering the alternatives of ServerMessage without the
// list fails here.
TEST(ServerMessages, VariantNamesInDeclarationOrder) {
  const char* names[] = {"Welcome",       "Pong",          "Ok",           "Error",
                         "AreaState",     "StateUpdate",   "PlayerInitialized",
                         "PlayerStatus",  "BuildableList", "PlantableList", "RecipeList",
                         "MyColonists",   "MyFactionGoals", "PortalList",  "DebugWorldMeta",
                         "SaveComplete",  "WorldClock",    "MapMetaUpdated"};
  // A new alternative stops the build at this line; the count, the index sequence below and
  // `names` must then change together.
  static_assert(std::variant_size_v<ServerMessage> == 18);
  std::vector<std::string_view> actual;
  // Builds a default message for each index in turn, so every alternative must be
  // default-constructible. The collected views outlive these temporaries, so message_name must
  // return text that is not stored inside the message.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (actual.push_back(message_name(ServerMessage(std::in_place_index<I>))), ...);
  }(std::make_index_sequence<18>{});
  EXPECT_EQ(actual, std::vector<std::string_view>(std::begin(names), std::end(names)));
}

// A StateUpdate with one full entity and one removal, shared by the tests on pieces, copies and
// size caps. It fills in nested records and keyed collections, where a difference in order or a
// shallow copy could change the bytes.
ServerMessage rich_state_update() {
  SerializedEntity pawn;
  pawn.id = "0f0e0d0c-0000-0000-0000-000000000001";
  pawn.position = Position{12, 15, "map_ann"};
  pawn.skills = Skills{};
  for (const char* skill : {"Mining", "Cooking", "Building", "Alchemy"}) {
    pawn.skills->xp.insert_or_assign(skill, 100);
  }
  pawn.work_preferences = WorkPreferences{};
  pawn.workshop_state = WorkshopState{{"plank"}, 1, 2, {}};
  pawn.workshop_state->craft_inputs_delivered.insert_or_assign(EntityType("Log"), 3);
  pawn.workshop_state->craft_inputs_delivered.insert_or_assign(EntityType("Nail"), 1);
  return StateUpdate{"map_ann",
                     {EntityDelta{pawn.id, DeltaFull{pawn}}, EntityDelta{"x", DeltaDestroy{}}}};
}

// The broadcast writes each StateUpdate in pieces (head, full records, removals) and an area's view
// is written around its entity views; the pieces must give the bytes of the whole message.
TEST(ServerMessages, MessagesWrittenInPiecesHaveTheBytesOfTheWholeMessage) {
  const StateUpdate update = std::get<StateUpdate>(rich_state_update());
  MsgpackWriter pieces;
  // The event count goes into the array header, so it has to be known before the first event is
  // written.
  write_state_update_head(pieces, update.area_id, update.events.size());
  for (const EntityDelta& event : update.events) {
    if (const auto* full = std::get_if<DeltaFull>(&event.delta)) {
      // This head ends where the entity's value belongs, so the entity must be written next with
      // nothing between. A removal has no such second part.
      write_full_delta_head(pieces, event.id);
      write(pieces, full->entity);
    } else {
      write_destroy_delta(pieces, event.id);
    }
  }
  EXPECT_EQ(to_hex(pieces.bytes()), encoded(update));

  SerializedEntity tree;
  tree.id = "t";
  tree.position = Position{1, 2, "map_a"};
  const AreaState state{"map_a", {tree}, {{TileKind::Grass}}, 1, 1, "Isle", "ann", 9};
  MsgpackWriter area;
  write_area_state_head(area, state.area_id);
  // The entity list lies between head and tail, and its array header is the caller's to write;
  // neither helper adds it.
  area.write_array_header(state.entities.size());
  for (const SerializedEntity& view : state.entities) write(area, view);
  write_area_state_tail(area, state.grid, state.map_width, state.map_height, state.map_display_name,
                        state.map_owner_id, state.world_tick);
  EXPECT_EQ(to_hex(area.bytes()), encoded(state));
}

TEST(ServerMessages, CopiesAndRepeatedEncodingsGiveIdenticalBytes) {
  const ServerMessage original = rich_state_update();
  ServerMessage copy = original;
  EXPECT_EQ(encoded(copy), encoded(original));
  // Encoding must leave the message unchanged, so a second run gives the same bytes.
  EXPECT_EQ(encoded(original), encoded(original));

  DebugWorldMeta meta;
  for (const char* slot : {"job", "bcast", "eat_cd", "needs"}) {
    // Keyed slots are copied too: the copy must keep the entry order, since that order is visible
    // in the bytes.
    meta.perf.systems_ms_per_tick.insert_or_assign(slot, 1.25);
  }
  const ServerMessage meta_msg = meta;
  const ServerMessage meta_copy = meta_msg;
  EXPECT_EQ(encoded(meta_copy), encoded(meta_msg));

  // The copy owns its data: changing it leaves the source's bytes as they were.
  const std::string before = encoded(original);
  std::get<StateUpdate>(copy).events.clear();
  EXPECT_EQ(encoded(original), before);
}

// The cap is inclusive: a limit equal to the message's size succeeds with the same bytes, and one
// byte less fails.
TEST(ServerMessages, OutputThatCannotGrowGivesTheEncodeError) {
  const ServerMessage msg = rich_state_update();
  const EncodeResult full = encode_server_message(msg);
  const auto& bytes = std::get<EncodedMessage>(full);

  const EncodeResult exact = encode_server_message(msg, bytes.size());
  ASSERT_TRUE(std::holds_alternative<EncodedMessage>(exact));
  EXPECT_EQ(std::get<EncodedMessage>(exact), bytes);

  // Wherever the cut falls, from the first byte to the last, the result is an EncodeError with the
  // same text and never a partial message.
  for (std::size_t cap : {std::size_t{0}, std::size_t{1}, bytes.size() / 2, bytes.size() - 1}) {
    const EncodeResult cut = encode_server_message(msg, cap);
    ASSERT_TRUE(std::holds_alternative<EncodeError>(cut)) << cap;
    EXPECT_EQ(std::get<EncodeError>(cut).text(),
              "invalid value write: error while writing multi-byte MessagePack value");
  }
}

}  // namespace messages_test
}  // namespace ormela
