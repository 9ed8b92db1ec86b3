// The wire layout of every client request, written out by hand from the protocol as clients see
// it (not from the field tables the decoder is built on): each request's name, then its fields'
// names and types in the order they travel. Frames are built from this table alone and must
// decode to requests whose debug text names the same fields, in the same order, with the values
// that were sent; a field moved, renamed or retyped in the decoder's tables fails here.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "client_message_decoder.hpp"
#include "client_messages.hpp"
#include "msgpack_writer.hpp"

namespace ormela {
namespace client_message_wire_table_test {

enum class Wire {
  Str,        // string
  I32,        // signed 32-bit integer
  U32,        // unsigned 32-bit integer
  OptF64,     // 64-bit float or nil
  Bool,       // boolean
  BoolRows,   // array of arrays of booleans
  Zone,       // zone type, by name
  Colonists,  // array of ColonistSetup records
  OptLayout,  // InteriorLayout record or nil
  Prefs,      // map from string to unsigned 32-bit integer
};

struct Field {
  std::string_view name;
  Wire type;
};

struct Row {
  std::string_view name;
  std::vector<Field> fields;
};

using enum Wire;

const std::vector<Field> kColonistSetup = {
    {"name_first", Str}, {"name_last", Str}, {"sprite_x", U32}, {"sprite_y", U32}};
const std::vector<Field> kInteriorLayout = {{"walls", BoolRows}, {"door_x", U32}, {"door_y", U32}};

const std::vector<Row> kRequests = {
    {"Connect", {{"player_name", Str}}},
    {"Ping", {}},
    {"SubscribeToArea", {{"area_id", Str}}},
    {"UnsubscribeFromArea", {{"area_id", Str}}},
    {"FetchAreaState", {{"area_id", Str}}},
    {"Move", {{"entity_id", Str}, {"x", I32}, {"y", I32}, {"area_id", Str}}},
    {"CheckPlayer", {}},
    {"InitializeNewPlayer", {{"island_name", Str}, {"colonists", Colonists}}},
    {"GoToArea", {{"area_id", Str}}},
    {"CreateDesignation", {{"entity_id", Str}, {"kind", Str}}},
    {"TagLeisure", {{"entity_id", Str}, {"quality", OptF64}}},
    {"UntagLeisure", {{"entity_id", Str}}},
    {"CreateZone",
     {{"area_id", Str}, {"x", I32}, {"y", I32}, {"width", U32}, {"height", U32}, {"zone_type", Zone},
      {"replant_trees", Bool}}},
    {"CreateConstruction",
     {{"area_id", Str}, {"building_type", Str}, {"x", I32}, {"y", I32}, {"interior_layout", OptLayout}}},
    {"CancelConstruction", {{"entity_id", Str}}},
    {"CreatePlanting", {{"area_id", Str}, {"plant_type", Str}, {"x", I32}, {"y", I32}}},
    {"CancelPlanting", {{"entity_id", Str}}},
    {"GetBuildables", {}},
    {"GetPlantables", {}},
    {"GetMyColonists", {}},
    {"QueueRecipe", {{"workshop_entity_id", Str}, {"recipe_id", Str}}},
    {"GetRecipes", {{"workshop_entity_id", Str}}},
    {"SetWorkPreferences", {{"entity_id", Str}, {"preferences", Prefs}}},
    {"UpdateWorkshopRadius", {{"entity_id", Str}, {"pickup_radius", U32}}},
    {"RemoveZone", {{"entity_id", Str}}},
    {"DebugSpawnGoblin", {{"area_id", Str}, {"x", I32}, {"y", I32}}},
    {"DebugSpawnFaction", {{"faction_id", Str}, {"colonist_count", U32}}},
    {"AddFactionGoal", {{"def_id", Str}, {"area_id", Str}}},
    {"GetMyFactionGoals", {}},
    {"RemoveFactionGoal", {{"def_id", Str}, {"area_id", Str}}},
    {"ListAvailablePortals", {}},
    {"OfferPortalLink", {{"from_portal_id", Str}, {"to_portal_id", Str}}},
    {"CancelPortalOffer", {{"from_portal_id", Str}}},
    {"AcceptPortalLink", {{"my_portal_id", Str}, {"from_portal_id", Str}}},
    {"RejectPortalLink", {{"my_portal_id", Str}, {"from_portal_id", Str}}},
    {"BreakPortalLink", {{"portal_id", Str}}},
    {"SetPortalOpen", {{"portal_id", Str}, {"is_open", Bool}}},
    {"GetDebugWorldMeta", {}},
    {"SaveGame", {}},
    {"RenameOwnedMap", {{"area_id", Str}, {"display_name", Str}}},
    {"ResumeSuspendedWork", {{"entity_id", Str}}},
};

// A record's fields with a sample value each (distinct per position, so two fields of one type
// cannot trade places unnoticed), written to `w`; the expected debug text goes to `text`.
void write_record(MsgpackWriter& w, std::string& text, std::string_view name, const std::vector<Field>& fields,
                  int base);

void write_value(MsgpackWriter& w, std::string& text, const Field& field, int at) {
  switch (field.type) {
    case Str: {
      const std::string value = "s" + std::to_string(at);
      w.write_str(value);
      text += "\"" + value + "\"";
      return;
    }
    case I32:
      // Negative, so a field the decoder reads as unsigned fails.
      w.write_int(-7 - at);
      text += std::to_string(-7 - at);
      return;
    case U32:
      w.write_uint(static_cast<std::uint64_t>(1000 + at));
      text += std::to_string(1000 + at);
      return;
    case OptF64:
      w.write_f64(0.5 + at);
      text += "Some(" + std::to_string(at) + ".5)";
      return;
    case Bool:
      w.write_bool(true);
      text += "true";
      return;
    case BoolRows:
      // One row of two cells.
      w.write_array_header(1);
      w.write_array_header(2);
      w.write_bool(true);
      w.write_bool(false);
      text += "[[true, false]]";
      return;
    case Zone:
      w.write_str("Forestry");
      text += "Forestry";
      return;
    case Colonists:
      w.write_array_header(1);
      text += "[";
      write_record(w, text, "ColonistSetup", kColonistSetup, 100 + at);
      text += "]";
      return;
    case OptLayout:
      text += "Some(";
      write_record(w, text, "InteriorLayout", kInteriorLayout, 200 + at);
      text += ")";
      return;
    case Prefs:
      w.write_map_header(1);
      w.write_str("Mine");
      w.write_uint(static_cast<std::uint64_t>(at));
      text += "{\"Mine\": " + std::to_string(at) + "}";
      return;
  }
}

void write_record(MsgpackWriter& w, std::string& text, std::string_view name, const std::vector<Field>& fields,
                  int base) {
  w.write_array_header(static_cast<std::uint32_t>(fields.size()));
  text += std::string(name) + " { ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::string(fields[i].name) + ": ";
    write_value(w, text, fields[i], base + static_cast<int>(i));
  }
  text += " }";
}

// The frame of one request as the table describes it, and the debug text it must decode to.
std::pair<std::string, std::string> frame_of(const Row& row) {
  MsgpackWriter w;
  std::string text;
  if (row.fields.empty()) {
    w.write_str(row.name);
    text = std::string(row.name);
  } else {
    w.write_map_header(1);
    w.write_str(row.name);
    write_record(w, text, row.name, row.fields, 0);
  }
  return {std::string(w.bytes().begin(), w.bytes().end()), text};
}

TEST(ClientMessageWireTable, EveryRequestInOrder) {
  ASSERT_EQ(kRequests.size(), kClientMessageVariantCount);
  const std::vector<std::string_view> names = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::vector<std::string_view>{client_message_name(ClientMessage(std::in_place_index<I>))...};
  }(std::make_index_sequence<kClientMessageVariantCount>());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], kRequests[i].name) << i;
}

TEST(ClientMessageWireTable, FramesBuiltFromTheTableDecodeFieldByField) {
  for (const Row& row : kRequests) {
    const auto [frame, expected] = frame_of(row);
    DecodeResult decoded = decode_client_message(frame);
    if (const auto* error = std::get_if<DecodeError>(&decoded)) {
      ADD_FAILURE() << row.name << ": " << error->text();
      continue;
    }
    EXPECT_EQ(debug_text(std::get<ClientMessage>(decoded)), expected) << row.name;
  }
}

TEST(ClientMessageWireTable, AFrameWithTwoFieldsSwappedDoesNotDecodeToTheSameRequest) {
  // The check above would notice a swap: a frame that swaps Move's x and y gives other values.
  Row swapped = kRequests[5];
  ASSERT_EQ(swapped.name, "Move");
  std::swap(swapped.fields[1], swapped.fields[2]);
  const auto [frame, text_if_swapped] = frame_of(swapped);
  DecodeResult decoded = decode_client_message(frame);
  ASSERT_TRUE(std::holds_alternative<ClientMessage>(decoded));
  EXPECT_NE(debug_text(std::get<ClientMessage>(decoded)), text_if_swapped);
}

}  // namespace client_message_wire_table_test
}  // namespace ormela
