/*
 * Feeds hand-built MessagePack frames to `decode_client_message` and pins what comes out, down to
 * the exact error text. The table tests hand their rows to one shared loop, which turns each frame
 * into a line of text, either the message's debug text or the error kind with its wording, and
 * compares that with the expected line. The tests of large inputs look at the typed result
 * instead, because what matters there is how much was kept. The last test goes the other way
 * round: it builds messages from the schema, encodes them and expects equal messages back.
 */
#include "client_message_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "client_message_encoding.hpp"
#include "interior_layout.hpp"
#include "long_list_frames.hpp"
#include "msgpack_frames.hpp"

namespace ormela {
namespace client_message_decoder_test {

using namespace ormela::test;

// The name becomes the prefix of an expected line, so a row fails when the wording is right but
// the error comes under another kind.
std::string kind_name(DecodeError::Kind kind) {
  switch (kind) {
    case DecodeError::Kind::MarkerRead: return "MarkerRead";
    case DecodeError::Kind::DataRead: return "DataRead";
    case DecodeError::Kind::WrongMarker: return "WrongMarker";
    case DecodeError::Kind::LengthMismatch: return "LengthMismatch";
    case DecodeError::Kind::Message: return "Message";
    case DecodeError::Kind::InvalidUtf8: return "InvalidUtf8";
    case DecodeError::Kind::DepthLimit: return "DepthLimit";
  }
  // Reached only by a value outside the listed enumerators. There is no `default` label, so a
  // compiler that warns about unhandled enumerators can point at a kind added later; until it is
  // listed, "?" matches no expected line.
  return "?";
}

// The decoded message's debug text, or the error's kind and text.
std::string outcome(const std::string& frame) {
  // Kept in a local because `error` below points into it.
  const DecodeResult result = decode_client_message(frame);
  // `get_if` gives null unless the result holds an error, so the `std::get` at the end is reached
  // only without one; on a wrong alternative it would throw rather than return a wrong text.
  if (const auto* error = std::get_if<DecodeError>(&result)) {
    return kind_name(error->kind) + ": " + error->text();
  }
  return debug_text(std::get<ClientMessage>(result));
}

// One row of a table: a label for failure output, the bytes to decode and the line they must
// produce.
struct Case {
  const char* what;
  // Raw bytes, not text: a `std::string` carries its own length, so zero bytes and 0xff inside a
  // frame survive.
  std::string frame;
  std::string expected;
};

// The rows share this one assertion, so its source position does not tell which row failed; the
// streamed label does. `EXPECT_EQ` goes on after a mismatch, so one run shows the other failing
// rows too.
void expect_outcomes(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(outcome(c.frame), c.expected) << c.what;
}

// The list an unknown variant name is answered with. It stands in index order, counted from 0:
// `Connect` is 0, `Ping` 1 and `SaveGame` 38. A new or renamed variant has to be entered here at
// its place, or the unknown-name rows fail.
const std::string kAllVariants =
    "`Connect`, `Ping`, `SubscribeToArea`, `UnsubscribeFromArea`, `FetchAreaState`, `Move`, "
    "`CheckPlayer`, `InitializeNewPlayer`, `GoToArea`, `CreateDesignation`, `TagLeisure`, "
    "`UntagLeisure`, `CreateZone`, `CreateConstruction`, `CancelConstruction`, `CreatePlanting`, "
    "`CancelPlanting`, `GetBuildables`, `GetPlantables`, `GetMyColonists`, `QueueRecipe`, "
    "`GetRecipes`, `SetWorkPreferences`, `UpdateWorkshopRadius`, `RemoveZone`, `DebugSpawnGoblin`, "
    "`DebugSpawnFaction`, `AddFactionGoal`, `GetMyFactionGoals`, `RemoveFactionGoal`, "
    "`ListAvailablePortals`, `OfferPortalLink`, `CancelPortalOffer`, `AcceptPortalLink`, "
    "`RejectPortalLink`, `BreakPortalLink`, `SetPortalOpen`, `GetDebugWorldMeta`, `SaveGame`, "
    "`RenameOwnedMap`, `ResumeSuspendedWork`";

// The frame ends where the marker byte of a value is due, for instance after an array header that
// promises one more element.
const std::string kMarkerRead = "MarkerRead: IO error while reading marker: failed to fill whole buffer";
// The frame ends inside the fixed-size bytes behind a marker: a count, a string length, a number
// or an ext type byte.
const std::string kDataFill = "DataRead: IO error while reading data: failed to fill whole buffer";
// The length was read in full but the str, bin or ext payload is shorter than it says: 0xa4
// announces 4 bytes, and with only "Pi" behind it this is the result.
const std::string kDataEof = "DataRead: IO error while reading data: unexpected end of file";
const std::string kConnectAnn = "Connect { player_name: \"ann\" }";

// A frame is either a bare identifier, allowed for variants without fields, or a one-entry map
// from identifier to body. The identifier may be an unsigned integer of any width, a str or a bin.
// A signed marker is refused even for a valid number: 0xd0 0x01 is 1 as int8 and still not an
// identifier. In the length errors for maps, the "expected" number is the count the frame
// declared, so a two-entry map reports 2.
TEST(DecodeClientMessage, TopLevelShapesAndIdentifiers) {
  // Index example: 0xcf takes eight big-endian bytes, here 0x26, which is 38 and so `SaveGame`.
  // 0x29 is 41, the first index past the end. A str name must be valid UTF-8 or the frame fails
  // with `InvalidUtf8`, while a bad bin name gets as far as the lookup and is shown with the
  // replacement character EF BF BD in place of 0xff.
  expect_outcomes({
      {"empty frame", "", kMarkerRead},
      {"keyed unit", msg("Ping", nil()), "Ping"},
      {"keyed unit by index", cat(map(1), raw({0x01}), nil()), "Ping"},
      {"bare index", raw({0x01}), "Ping"},
      {"bare index as uint8", raw({0xcc, 0x01}), "Ping"},
      {"bare index as uint64", raw({0xcf, 0, 0, 0, 0, 0, 0, 0, 0x26}), "SaveGame"},
      {"bare name", str("Ping"), "Ping"},
      {"bare bin name", bin("Ping"), "Ping"},
      {"trailing bytes ignored", cat(raw({0x01}), raw({0xff, 0xc1})), "Ping"},
      {"bare struct variant", str("Connect"),
       "Message: invalid type: unit variant, expected struct variant"},
      {"bare struct variant by index", raw({0x00}),
       "Message: invalid type: unit variant, expected struct variant"},
      {"two-entry map", cat(map(2), str("Ping"), nil(), str("SaveGame"), nil()),
       "LengthMismatch: array had incorrect length, expected 2"},
      {"empty map", map(0), "LengthMismatch: array had incorrect length, expected 0"},
      {"map16 without its count", raw({0xde, 0x00}), kDataFill},
      {"index 41", raw({0x29}),
       "Message: invalid value: integer `41`, expected variant index 0 <= i < 41"},
      {"index as int8", raw({0xd0, 0x01}),
       "Message: invalid type: integer `1`, expected variant identifier"},
      {"negative fixint", raw({0xff}),
       "Message: invalid type: integer `-1`, expected variant identifier"},
      {"nil", nil(), "Message: invalid type: unit value, expected variant identifier"},
      {"true", raw({0xc3}), "Message: invalid type: boolean `true`, expected variant identifier"},
      {"float", raw({0xcb, 0x40, 0x08, 0, 0, 0, 0, 0, 0}),
       "Message: invalid type: floating point `3.0`, expected variant identifier"},
      {"array", arr(0), "Message: invalid type: sequence, expected variant identifier"},
      {"ext", raw({0xd4, 0x01, 0x00}),
       "Message: invalid type: newtype struct, expected variant identifier"},
      {"reserved byte", raw({0xc1}), "WrongMarker: wrong msgpack marker Reserved"},
      {"unknown name", str("ping"), "Message: unknown variant `ping`, expected one of " + kAllVariants},
      {"unknown bin name shown lossily", bin("P\xffng"),
       "Message: unknown variant `P\xEF\xBF\xBDng`, expected one of " + kAllVariants},
      {"unknown name with a line break is escaped", str("a\nb"),
       "Message: unknown variant `a\\nb`, expected one of " + kAllVariants},
      {"name not UTF-8", str("Pi\xff"),
       "InvalidUtf8: string found to be invalid utf8: invalid utf-8 sequence of 1 bytes from index 2"},
      {"name ends inside a sequence", str("Pi\xe2\x82"),
       "InvalidUtf8: string found to be invalid utf8: incomplete utf-8 byte sequence from index 2"},
      {"keyed unit with array", msg("Ping", arr(0)), "WrongMarker: wrong msgpack marker FixArray(0)"},
      {"keyed unit with false", msg("Ping", raw({0xc2})), "WrongMarker: wrong msgpack marker False"},
      {"keyed unit without body", map(1) + str("Ping"), kMarkerRead},
      {"name cut short", raw({0xa4, 'P', 'i'}), kDataEof},
      {"str8 without its length", raw({0xd9}), kDataFill},
      {"bin32 declaring 4 GiB", raw({0xc6, 0xff, 0xff, 0xff, 0xff, 'P'}), kDataEof},
  });
}

// A struct body may be an array in field order or a map keyed by name or position. A bin body is
// read as a sequence of integers, so bin "A" offers 65 where a string is wanted, and an empty bin
// behaves like an empty array. Too many elements give `LengthMismatch` with the allowed count; too
// few give a `Message` with the length reached.
TEST(DecodeClientMessage, ConnectBodies) {
  // In the row with unknown keys, "zz" holds `[1, {"a": [nil]}]` and key 5 holds an ext value;
  // both must be stepped over exactly for `player_name` to be found. In the row giving name and
  // position, the second value is the reserved byte 0xc1, so the duplicate error also proves that
  // the value of a repeated key is not read. UTF-8 errors count the bytes that were good so far:
  // in "x\xf0\x9f\x98x" three bytes from index 1.
  expect_outcomes({
      {"array", msg("Connect", arr(1) + str("ann")), kConnectAnn},
      {"keyed by index", cat(map(1), raw({0x00}), arr(1), str("ann")), kConnectAnn},
      {"map by name", msg("Connect", map(1) + str("player_name") + str("ann")), kConnectAnn},
      {"map by bin name", msg("Connect", map(1) + bin("player_name") + str("ann")), kConnectAnn},
      {"map by position", msg("Connect", cat(map(1), raw({0x00}), str("ann"))), kConnectAnn},
      {"map by uint16 position", msg("Connect", cat(map(1), raw({0xcd, 0, 0}), str("ann"))), kConnectAnn},
      {"bin value", msg("Connect", arr(1) + bin("ann")), kConnectAnn},
      {"unknown keys skipped",
       msg("Connect", cat(map(3), str("zz"), arr(2), raw({0x01}), map(1), str("a"), arr(1), nil(),
                          raw({0x05}), raw({0xd5, 0x01, 0xaa, 0xbb}), str("player_name"), str("ann"))),
       kConnectAnn},
      {"unknown key with invalid UTF-8 skipped",
       msg("Connect", cat(map(2), str("\xff"), str("\xfe"), str("player_name"), str("ann"))), kConnectAnn},
      {"two elements", msg("Connect", cat(arr(2), str("a"), str("b"))),
       "LengthMismatch: array had incorrect length, expected 1"},
      {"empty array", msg("Connect", arr(0)),
       "Message: invalid length 0, expected struct variant ClientMessage::Connect with 1 element"},
      {"empty bin", msg("Connect", bin("")),
       "Message: invalid length 0, expected struct variant ClientMessage::Connect with 1 element"},
      {"empty map", msg("Connect", map(0)), "Message: missing field `player_name`"},
      {"name given twice",
       msg("Connect", cat(map(2), str("player_name"), str("a"), str("player_name"), str("a"))),
       "Message: duplicate field `player_name`"},
      {"name and position given",
       msg("Connect", cat(map(2), str("player_name"), str("a"), raw({0x00}), raw({0xc1}))),
       "Message: duplicate field `player_name`"},
      {"nil body", msg("Connect", nil()),
       "Message: invalid type: unit value, expected struct variant ClientMessage::Connect"},
      {"str body", msg("Connect", str("x")),
       "Message: invalid type: string \"x\", expected struct variant ClientMessage::Connect"},
      {"str body not UTF-8", msg("Connect", str("\xc3")),
       "InvalidUtf8: string found to be invalid utf8: incomplete utf-8 byte sequence from index 0"},
      {"ext body", msg("Connect", raw({0xd4, 0x01, 0x00})),
       "Message: invalid type: newtype struct, expected struct variant ClientMessage::Connect"},
      {"non-empty bin body", msg("Connect", bin("A")),
       "Message: invalid type: integer `65`, expected a string"},
      {"integer name", msg("Connect", arr(1) + raw({0x05})),
       "Message: invalid type: integer `5`, expected a string"},
      {"nil name", msg("Connect", arr(1) + nil()), "Message: invalid type: unit value, expected a string"},
      {"array name", msg("Connect", arr(1) + arr(0)), "Message: invalid type: sequence, expected a string"},
      {"bin name not UTF-8", msg("Connect", arr(1) + bin("a\xff")),
       "Message: invalid value: byte array, expected a string"},
      {"str name not UTF-8", msg("Connect", arr(1) + str("ab\xed\xa0\x80")),
       "InvalidUtf8: string found to be invalid utf8: invalid utf-8 sequence of 1 bytes from index 2"},
      {"overlong name", msg("Connect", arr(1) + str("\xe0\x80\x80")),
       "InvalidUtf8: string found to be invalid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
      {"bad third byte", msg("Connect", arr(1) + str("\xe2\x82x")),
       "InvalidUtf8: string found to be invalid utf8: invalid utf-8 sequence of 2 bytes from index 0"},
      {"bad fourth byte", msg("Connect", arr(1) + str("x\xf0\x9f\x98x")),
       "InvalidUtf8: string found to be invalid utf8: invalid utf-8 sequence of 3 bytes from index 1"},
      {"key -1", msg("Connect", cat(map(1), raw({0xff}), str("a"))),
       "Message: invalid type: integer `-1`, expected field identifier"},
      {"key 0 as int8", msg("Connect", cat(map(1), raw({0xd0, 0x00}), str("a"))),
       "Message: invalid type: integer `0`, expected field identifier"},
      {"nil key", msg("Connect", cat(map(1), nil(), str("a"))),
       "Message: invalid type: unit value, expected field identifier"},
      {"escaped text", msg("Connect", arr(1) + str("a\"b\nc\\")),
       "Connect { player_name: \"a\\\"b\\nc\\\\\" }"},
  });
}

// CreateZone fields: area_id (default ""), x, y, width, height, zone_type, replant_trees (default
// false).
std::string zone_array(int n, const std::string& replace_at = "", int replace_index = -1) {
  // Elements 0 to 6 are the seven fields in order, with 0xfb for -5 and 0xc3 for true. The eighth,
  // 0xc2, belongs to no field and serves the row that sends one element too many, so `n` must not
  // exceed 8.
  const std::string fields[] = {str("home"), raw({0xfb}), raw({0x02}), raw({0x03}),
                                raw({0x04}), str("Stockpile"), raw({0xc3}), raw({0xc2})};
  // The header declares exactly the `n` elements appended below, so each row's outcome comes from
  // the count or from the replaced element, not from a frame whose header disagrees with its
  // contents.
  std::string body = arr(n);
  // The replacement is spliced in as raw bytes and may be several bytes long or no whole value at
  // all. The default index -1 matches no position and leaves the fields as they are.
  for (int i = 0; i < n; ++i) body += i == replace_index ? replace_at : fields[i];
  return msg("CreateZone", body);
}

// The debug text of `zone_array(7)`, with the two parts that rows vary as parameters. Zone type
// and boolean are printed without quotes, unlike `area_id`.
std::string zone_text(std::string_view zone_type = "Stockpile", std::string_view replant = "true") {
  return "CreateZone { area_id: \"home\", x: -5, y: 2, width: 3, height: 4, zone_type: " +
         std::string(zone_type) + ", replant_trees: " + std::string(replant) + " }";
}

// Only `area_id` and `replant_trees` may be missing. Six elements therefore pass with
// `replant_trees` false, while five lack the zone type and fail with length 5. An empty array
// fails with length 1, not 0: position 0 falls back to its default and position 1, `x`, is the
// first that cannot. For the same reason an empty map reports `x` as missing.
TEST(DecodeClientMessage, CreateZoneFieldsDefaultsAndTypes) {
  // Integer fields take any integer encoding and check the value, so -5 as int64 is fine, while
  // 2147483648 is one too large for i32 and 4294967295 is the largest accepted width. Where a
  // number or boolean is expected, nil and other plain scalars give a type message, but str, bin,
  // map, ext and reserved markers give `WrongMarker`. A zone type is itself an enum: bare, or
  // keyed with a nil body, by name or index, so 2 is `Stockpile`.
  expect_outcomes({
      {"seven elements", zone_array(7), zone_text()},
      {"six elements", zone_array(6), zone_text("Stockpile", "false")},
      {"five elements", zone_array(5),
       "Message: invalid length 5, expected struct variant ClientMessage::CreateZone with 7 elements"},
      {"empty array", msg("CreateZone", arr(0)),
       "Message: invalid length 1, expected struct variant ClientMessage::CreateZone with 7 elements"},
      {"eight elements", zone_array(8), "LengthMismatch: array had incorrect length, expected 7"},
      {"surplus element is not read", zone_array(8, raw({0xc1}), 7),
       "LengthMismatch: array had incorrect length, expected 7"},
      {"map without defaulted fields",
       msg("CreateZone", cat(map(5), str("x"), raw({0x01}), str("y"), raw({0x02}), str("width"),
                             raw({0x03}), str("height"), raw({0x04}), str("zone_type"), raw({0x03}))),
       "CreateZone { area_id: \"\", x: 1, y: 2, width: 3, height: 4, zone_type: Forestry, "
       "replant_trees: false }"},
      {"map by positions in any order, unknown keys skipped",
       msg("CreateZone", cat(map(7), raw({0x05}), str("Haul"), raw({0x02}), raw({0x02}), raw({0x07}),
                             arr(1), raw({0x09}), str("X"), raw({0x09}), raw({0x01}), raw({0x01}),
                             str("width"), raw({0x03}), str("height"), raw({0x04}))),
       "CreateZone { area_id: \"\", x: 1, y: 2, width: 3, height: 4, zone_type: Haul, "
       "replant_trees: false }"},
      {"empty map", msg("CreateZone", map(0)), "Message: missing field `x`"},
      {"only x and y", msg("CreateZone", cat(map(2), str("x"), raw({0x01}), str("y"), raw({0x02}))),
       "Message: missing field `width`"},
      {"x twice with equal values",
       msg("CreateZone", cat(map(2), str("x"), raw({0x01}), str("x"), raw({0x01}))),
       "Message: duplicate field `x`"},
      {"nil area id", msg("CreateZone", cat(map(1), str("area_id"), nil())),
       "Message: invalid type: unit value, expected a string"},
      {"nil replant", zone_array(7, nil(), 6), "Message: invalid type: unit value, expected a boolean"},
      {"x = -5 as int64", zone_array(7, raw({0xd3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfb}), 1),
       zone_text()},
      {"x = 2147483648", zone_array(7, raw({0xce, 0x80, 0, 0, 0}), 1),
       "Message: invalid value: integer `2147483648`, expected i32"},
      {"x = -2147483649", zone_array(7, raw({0xd3, 0xff, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff}), 1),
       "Message: invalid value: integer `-2147483649`, expected i32"},
      {"x = 1.0", zone_array(7, raw({0xca, 0x3f, 0x80, 0, 0}), 1),
       "Message: invalid type: floating point `1.0`, expected i32"},
      {"x = nil", zone_array(7, nil(), 1), "Message: invalid type: unit value, expected i32"},
      {"x = str", zone_array(7, str("1"), 1), "WrongMarker: wrong msgpack marker FixStr(1)"},
      {"x = str8 cut short", zone_array(7, raw({0xd9}), 1), "WrongMarker: wrong msgpack marker Str8"},
      {"x = map", zone_array(7, map(0), 1), "WrongMarker: wrong msgpack marker FixMap(0)"},
      {"x = ext", zone_array(7, raw({0xc7}), 1), "WrongMarker: wrong msgpack marker Ext8"},
      {"x = reserved", zone_array(7, raw({0xc1}), 1), "WrongMarker: wrong msgpack marker Reserved"},
      {"width = -1", zone_array(7, raw({0xff}), 3), "Message: invalid value: integer `-1`, expected u32"},
      {"width = 2^32", zone_array(7, raw({0xcf, 0, 0, 0, 1, 0, 0, 0, 0}), 3),
       "Message: invalid value: integer `4294967296`, expected u32"},
      {"width = 2^32-1", zone_array(7, raw({0xce, 0xff, 0xff, 0xff, 0xff}), 3),
       "CreateZone { area_id: \"home\", x: -5, y: 2, width: 4294967295, height: 4, zone_type: "
       "Stockpile, replant_trees: true }"},
      {"replant = 1", zone_array(7, raw({0x01}), 6), "Message: invalid type: integer `1`, expected a boolean"},
      {"replant = 0.5", zone_array(7, raw({0xcb, 0x3f, 0xe0, 0, 0, 0, 0, 0, 0}), 6),
       "Message: invalid type: floating point `0.5`, expected a boolean"},
      {"replant = bin", zone_array(7, bin(""), 6), "WrongMarker: wrong msgpack marker Bin8"},
      {"zone type by index", zone_array(7, raw({0x02}), 5), zone_text()},
      {"zone type by bin", zone_array(7, bin("Stockpile"), 5), zone_text()},
      {"zone type keyed", zone_array(7, cat(map(1), str("Stockpile"), nil()), 5), zone_text()},
      {"zone type keyed by index", zone_array(7, cat(map(1), raw({0x00}), nil()), 5),
       zone_text("Harvest")},
      {"zone type lower case", zone_array(7, str("stockpile"), 5),
       "Message: unknown variant `stockpile`, expected one of `Harvest`, `Haul`, `Stockpile`, `Forestry`"},
      {"zone type 4", zone_array(7, raw({0x04}), 5),
       "Message: invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {"zone type empty map", zone_array(7, map(0), 5),
       "LengthMismatch: array had incorrect length, expected 0"},
      {"zone type keyed with array", zone_array(7, cat(map(1), str("Haul"), arr(0)), 5),
       "WrongMarker: wrong msgpack marker FixArray(0)"},
      {"zone type float", zone_array(7, raw({0xca, 0x40, 0x00, 0, 0}), 5),
       "Message: invalid type: floating point `2.0`, expected variant identifier"},
      {"zone type not UTF-8", zone_array(7, str("\x80"), 5),
       "InvalidUtf8: string found to be invalid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
  });
}

// Covers fields that hold other structures: optional values, records inside records, lists and the
// string-keyed preference map. For optional fields, leaving the value out and sending nil must
// come to the same result, `None`.
TEST(DecodeClientMessage, OptionalRecordListAndMapFields) {
  // Two rows of two cells, `[false, true]` and `[false, false]`, then 1 for each door coordinate;
  // 0xc2 is false and 0xc3 true.
  const std::string layout = cat(arr(3), arr(2), arr(2), raw({0xc2, 0xc3}), arr(2), raw({0xc2, 0xc2}),
                                 raw({0x01}), raw({0x01}));
  const std::string layout_text =
      "Some(InteriorLayout { walls: [[false, true], [false, false]], door_x: 1, door_y: 1 })";
  // Writes the first four fields and lets the caller supply the fifth as raw bytes. `n` is the
  // declared element count and must agree with the tail: 4 with an empty tail, 5 with a layout
  // value.
  const auto construction = [](const std::string& tail, int n) {
    // The tail goes behind the finished message. This works because the body is the last thing in
    // the frame, so the added bytes are read as its next element.
    return msg("CreateConstruction", cat(arr(n), str(""), str("hut"), raw({0x01}), raw({0x02})) + tail);
  };
  const std::string construction_none =
      "CreateConstruction { area_id: \"\", building_type: \"hut\", x: 1, y: 2, interior_layout: None }";
  // The list is passed as encoded bytes, so a row can put something other than an array in its
  // place.
  const auto colonists = [](const std::string& list) {
    return msg("InitializeNewPlayer", cat(arr(2), str("Isle"), list));
  };
  // Likewise takes the encoded preference value, whether a map or not.
  const auto preferences = [](const std::string& map_value) {
    return msg("SetWorkPreferences", cat(arr(2), str("e1"), map_value));
  };
  // Integers are accepted for the f64 quality: 0xd1 0xff 0x00 is the int16 -256 and prints as
  // `-256.0`. The second colonist is a map mixing positions and names out of order: 3 is
  // `sprite_y`, 0 is `name_first`. A repeated preference key keeps its first place and takes its
  // last value, so Harvest 3, Chop 9, Harvest 1 prints Harvest 1 before Chop 9.
  // `DebugSpawnFaction` has a default for both fields, so an empty body is complete;
  // `UntagLeisure` has none and refuses it.
  expect_outcomes({
      {"quality left out", msg("TagLeisure", arr(1) + str("e")),
       "TagLeisure { entity_id: \"e\", quality: None }"},
      {"quality nil", msg("TagLeisure", cat(map(2), str("entity_id"), str("e"), str("quality"), nil())),
       "TagLeisure { entity_id: \"e\", quality: None }"},
      {"quality integer", msg("TagLeisure", cat(arr(2), str("e"), raw({0x02}))),
       "TagLeisure { entity_id: \"e\", quality: Some(2.0) }"},
      {"quality negative int16", msg("TagLeisure", cat(arr(2), str("e"), raw({0xd1, 0xff, 0x00}))),
       "TagLeisure { entity_id: \"e\", quality: Some(-256.0) }"},
      {"quality float32", msg("TagLeisure", cat(arr(2), str("e"), raw({0xca, 0x3e, 0x80, 0, 0}))),
       "TagLeisure { entity_id: \"e\", quality: Some(0.25) }"},
      {"quality 1e16", msg("TagLeisure", cat(arr(2), str("e"), raw({0xcb, 0x43, 0x41, 0xc3, 0x79, 0x37, 0xe0, 0x80, 0x00}))),
       "TagLeisure { entity_id: \"e\", quality: Some(1e16) }"},
      {"quality bool", msg("TagLeisure", cat(arr(2), str("e"), raw({0xc3}))),
       "Message: invalid type: boolean `true`, expected f64"},
      {"quality str", msg("TagLeisure", cat(arr(2), str("e"), str("1"))),
       "WrongMarker: wrong msgpack marker FixStr(1)"},
      {"layout left out", construction("", 4), construction_none},
      {"layout nil", construction(nil(), 5), construction_none},
      {"layout as array", construction(layout, 5),
       "CreateConstruction { area_id: \"\", building_type: \"hut\", x: 1, y: 2, interior_layout: " +
           layout_text + " }"},
      {"layout as map",
       construction(cat(map(3), str("door_y"), raw({0x01}), raw({0x01}), raw({0x01}), str("walls"),
                        cat(arr(2), arr(2), raw({0xc2, 0xc3}), arr(2), raw({0xc2, 0xc2}))),
                    5),
       "CreateConstruction { area_id: \"\", building_type: \"hut\", x: 1, y: 2, interior_layout: " +
           layout_text + " }"},
      {"layout with two fields", construction(cat(arr(2), arr(0), raw({0x01})), 5),
       "Message: invalid length 2, expected struct InteriorLayout with 3 elements"},
      {"layout with four fields", construction(cat(arr(4), arr(0), raw({0x01, 0x01, 0x01})), 5),
       "LengthMismatch: array had incorrect length, expected 3"},
      {"layout map without door_y", construction(cat(map(2), str("walls"), arr(0), str("door_x"), raw({0x01})), 5),
       "Message: missing field `door_y`"},
      {"layout as integer", construction(raw({0x07}), 5),
       "Message: invalid type: integer `7`, expected struct InteriorLayout"},
      {"layout as bin", construction(bin("\x01"), 5),
       "Message: invalid type: integer `1`, expected a sequence"},
      {"walls row as bin", construction(cat(arr(3), arr(1), bin("\x01"), raw({0x00, 0x00})), 5),
       "Message: invalid type: integer `1`, expected a boolean"},
      {"walls row as empty bin", construction(cat(arr(3), arr(1), bin(""), raw({0x00, 0x00})), 5),
       "CreateConstruction { area_id: \"\", building_type: \"hut\", x: 1, y: 2, interior_layout: "
       "Some(InteriorLayout { walls: [[]], door_x: 0, door_y: 0 }) }"},
      {"walls cell as integer", construction(cat(arr(3), arr(1), arr(1), raw({0x00, 0x00, 0x00})), 5),
       "Message: invalid type: integer `0`, expected a boolean"},
      {"walls rows of mixed booleans",
       construction(cat(arr(3), arr(2), arr(3), raw({0xc3, 0xc3, 0xc2}), arr(3), raw({0xc2, 0xc2, 0xc3}),
                        raw({0x02, 0x00})),
                    5),
       "CreateConstruction { area_id: \"\", building_type: \"hut\", x: 1, y: 2, interior_layout: "
       "Some(InteriorLayout { walls: [[true, true, false], [false, false, true]], door_x: 2, door_y: 0 }) }"},
      {"walls row with a number after booleans",
       construction(cat(arr(3), arr(1), arr(4), raw({0xc3, 0xc2, 0xc3, 0x05}), raw({0x00, 0x00})), 5),
       "Message: invalid type: integer `5`, expected a boolean"},
      {"walls row with a string among booleans",
       construction(cat(arr(3), arr(1), arr(3), raw({0xc3}), str("x"), raw({0xc2, 0x00, 0x00})), 5),
       "WrongMarker: wrong msgpack marker FixStr(1)"},
      {"walls row longer than the frame",
       construction(cat(arr(3), arr(1), raw({0xdc, 0x00, 0x40, 0xc3, 0xc2})), 5), kMarkerRead},
      {"walls row of booleans cut short",
       construction(cat(arr(3), arr(1), arr(4), raw({0xc3, 0xc2})), 5), kMarkerRead},
      {"walls as map", construction(cat(arr(3), map(0), raw({0x00, 0x00})), 5),
       "Message: invalid type: map, expected a sequence"},
      {"colonists", colonists(cat(arr(2), arr(4), str("A"), str("B"), raw({0x0a, 0x01}),
                                  cat(map(4), raw({0x03}), raw({0x07}), str("name_last"), str("D"),
                                      str("sprite_x"), raw({0x0e}), raw({0x00}), str("C")))),
       "InitializeNewPlayer { island_name: \"Isle\", colonists: [ColonistSetup { name_first: \"A\", "
       "name_last: \"B\", sprite_x: 10, sprite_y: 1 }, ColonistSetup { name_first: \"C\", name_last: "
       "\"D\", sprite_x: 14, sprite_y: 7 }] }"},
      {"no colonists", colonists(arr(0)), "InitializeNewPlayer { island_name: \"Isle\", colonists: [] }"},
      {"colonists as empty bin", colonists(bin("")),
       "InitializeNewPlayer { island_name: \"Isle\", colonists: [] }"},
      {"colonists as bin", colonists(bin("\x05")),
       "Message: invalid type: integer `5`, expected struct ColonistSetup"},
      {"colonist with three fields", colonists(cat(arr(1), arr(3), str("A"), str("B"), raw({0x0a}))),
       "Message: invalid length 3, expected struct ColonistSetup with 4 elements"},
      {"colonist as bin", colonists(cat(arr(1), bin("A"))),
       "Message: invalid type: integer `65`, expected a string"},
      {"colonist map key twice", colonists(cat(arr(1), map(2), raw({0x00}), str("A"), str("name_first"))),
       "Message: duplicate field `name_first`"},
      {"colonist missing sprite", colonists(cat(arr(1), map(2), raw({0x00}), str("A"), raw({0x01}), str("B"))),
       "Message: missing field `sprite_x`"},
      {"colonists as str", colonists(str("x")), "Message: invalid type: string \"x\", expected a sequence"},
      {"colonists nil", colonists(nil()), "Message: invalid type: unit value, expected a sequence"},
      {"preferences, repeated key keeps its last value",
       preferences(cat(map(3), str("Harvest"), raw({0x03}), str("Chop"), raw({0x09}), str("Harvest"),
                       raw({0x01}))),
       "SetWorkPreferences { entity_id: \"e1\", preferences: {\"Harvest\": 1, \"Chop\": 9} }"},
      {"preferences empty", preferences(map(0)), "SetWorkPreferences { entity_id: \"e1\", preferences: {} }"},
      {"preferences key as bin", preferences(cat(map(1), bin("Mine"), raw({0x02}))),
       "SetWorkPreferences { entity_id: \"e1\", preferences: {\"Mine\": 2} }"},
      {"preferences as array", preferences(arr(0)), "Message: invalid type: sequence, expected a map"},
      {"preference key integer", preferences(cat(map(1), raw({0x05}), raw({0x02}))),
       "Message: invalid type: integer `5`, expected a string"},
      {"preference value negative", preferences(cat(map(1), str("Mine"), raw({0xff}))),
       "Message: invalid value: integer `-1`, expected u32"},
      {"spawn faction empty array", msg("DebugSpawnFaction", arr(0)),
       "DebugSpawnFaction { faction_id: \"\", colonist_count: 0 }"},
      {"spawn faction empty map", msg("DebugSpawnFaction", map(0)),
       "DebugSpawnFaction { faction_id: \"\", colonist_count: 0 }"},
      {"spawn faction empty bin", msg("DebugSpawnFaction", bin("")),
       "DebugSpawnFaction { faction_id: \"\", colonist_count: 0 }"},
      {"spawn faction three elements", msg("DebugSpawnFaction", cat(arr(3), str(""), raw({0x00, 0x00}))),
       "LengthMismatch: array had incorrect length, expected 2"},
      {"untag two elements", msg("UntagLeisure", cat(arr(2), str("a"), str("b"))),
       "LengthMismatch: array had incorrect length, expected 1"},
      {"untag empty array", msg("UntagLeisure", arr(0)),
       "Message: invalid length 0, expected struct variant ClientMessage::UntagLeisure with 1 element"},
      {"move one element", msg("Move", cat(arr(1), str("e"))),
       "Message: invalid length 1, expected struct variant ClientMessage::Move with 4 elements"},
      {"move x as uint64", msg("Move", cat(arr(4), str("e"), raw({0xcf, 0, 0, 0, 0, 0, 0, 0, 3}), raw({0x04}), str("a"))),
       "Move { entity_id: \"e\", x: 3, y: 4, area_id: \"a\" }"},
      {"move x as float", msg("Move", cat(arr(4), str("e"), raw({0xcb, 0x40, 0x08, 0, 0, 0, 0, 0, 0}))),
       "Message: invalid type: floating point `3.0`, expected i32"},
      {"portal open as 1", msg("SetPortalOpen", cat(arr(2), str("p"), raw({0x01}))),
       "Message: invalid type: integer `1`, expected a boolean"},
  });
}

// Walks the whole index range, so a variant that gains its first field or loses its last one fails
// here until the set is adjusted.
TEST(DecodeClientMessage, ExactlyTheNineUnitVariantsStandBare) {
  // Indices of the variants without fields, in the order of `kAllVariants`: 1 is `Ping`, 6
  // `CheckPlayer`, 38 `SaveGame`.
  const std::set<int> unit = {1, 6, 17, 18, 19, 28, 30, 37, 38};
  for (int index = 0; index < 41; ++index) {
    // Indices up to 40 are below 0x80, so the number itself is the complete one-byte encoding.
    const std::string text = outcome(raw({index}));
    if (unit.contains(index)) {
      // A variant name alone has no space, whereas an error has one after its kind and a struct's
      // text one before its brace. The check thus accepts a bare unit variant without needing its
      // name here.
      EXPECT_EQ(text.find(' '), std::string::npos) << index << ": " << text;
      // The keyed form with a nil body must give the same message as the bare index.
      EXPECT_EQ(outcome(cat(map(1), raw({index}), nil())), text);
    } else {
      EXPECT_EQ(text, "Message: invalid type: unit variant, expected struct variant") << index;
    }
  }
}

// A Connect whose map body holds an unknown key whose value is `levels` nested arrays.
std::string connect_with_nested(int levels, bool complete = true) {
  // 0x91 is an array of one element, so a run of these bytes nests one level per byte. `levels`
  // must be at least 1, since `back()` below needs a character to work on.
  std::string nested(static_cast<std::size_t>(levels), static_cast<char>(0x91));
  // 0x90 is an empty array and closes the nest: 5 levels are 91 91 91 91 90.
  nested.back() = static_cast<char>(0x90);
  // With 0x91 in the innermost place, that array swallows the following "player_name" as its
  // element. "ann" is then taken for the second key, and the frame ends where that key's value
  // should start, which gives `kMarkerRead`.
  if (!complete) nested.back() = static_cast<char>(0x91);
  // The nest sits under a key that `Connect` does not know, so it is the skipping of values that
  // meets the depth limit, and `player_name` behind it shows that skipping stopped at the right
  // byte.
  return msg("Connect", cat(map(2), str("zz"), nested, str("player_name"), str("ann")));
}

// Nesting is refused at a fixed depth, so 100000 levels must end in the same plain error as 1023.
// The truncation rows cut frames at each kind of place and tell apart the three read errors.
TEST(DecodeClientMessage, NestingBudgetAndTruncation) {
  // Example of the cuts: 0xc7 0x05 0x01 0xaa is an ext of 5 bytes with its type and one byte
  // present, so the payload is short and the result is `kDataEof`; 0xd4 alone lacks even the type
  // byte and gives `kDataFill`. A list that declares 4294967295 elements and sends none fails at
  // the first missing marker.
  expect_outcomes({
      // The body map is level 1, so 1022 nested arrays reach level 1023: the deepest accepted.
      {"deepest accepted nesting", connect_with_nested(1022), kConnectAnn},
      {"first refused nesting", connect_with_nested(1023), "DepthLimit: depth limit exceeded"},
      {"far too deep", connect_with_nested(100000), "DepthLimit: depth limit exceeded"},
      {"skipped value cut short", connect_with_nested(5, false), kMarkerRead},
      {"truncated at body marker", map(1) + str("Connect"), kMarkerRead},
      {"truncated at field marker", msg("Connect", arr(1)), kMarkerRead},
      {"truncated inside str8 length", msg("Connect", arr(1) + raw({0xd9})), kDataFill},
      {"truncated inside str payload", msg("Connect", arr(1) + raw({0xd9, 0x05, 'a'})), kDataEof},
      {"truncated inside number", msg("CreateZone", cat(arr(7), str(""), raw({0xcd, 0x01}))), kDataFill},
      {"truncated inside array16 count", msg("Connect", raw({0xdc, 0x00})), kDataFill},
      {"truncated inside skipped ext type byte", msg("Connect", cat(map(1), str("zz"), raw({0xd4}))),
       kDataFill},
      {"truncated inside skipped ext payload",
       msg("Connect", cat(map(1), str("zz"), raw({0xc7, 0x05, 0x01, 0xaa}))), kDataEof},
      {"truncated inside skipped bin", msg("Connect", cat(map(1), str("zz"), raw({0xc4, 0x09, 0x01}))),
       kDataEof},
      {"reserved byte inside skipped value",
       msg("Connect", cat(map(2), str("zz"), arr(1), raw({0xc1}), str("player_name"), str("ann"))),
       "WrongMarker: wrong msgpack marker Reserved"},
      {"array32 declaring 4 billion colonists",
       msg("InitializeNewPlayer", cat(arr(2), str("I"), raw({0xdd, 0xff, 0xff, 0xff, 0xff}))), kMarkerRead},
      {"map32 declaring 4 billion preferences",
       msg("SetWorkPreferences", cat(arr(2), str("e"), raw({0xdf, 0xff, 0xff, 0xff, 0xff}), str("a"))),
       kMarkerRead},
      {"str32 declaring 4 GiB", msg("Connect", arr(1) + raw({0xdb, 0xff, 0xff, 0xff, 0xff, 'a'})), kDataEof},
  });
}

// The deepest accepted nesting, counted in skipped maps too, and an ext value taking a level.
TEST(DecodeClientMessage, NestingBudgetCountsMapsAndExtValues) {
  // Builds `levels` maps of one entry, each the value of the one before, with `innermost` as the
  // value of the last.
  const auto nested_maps = [](int levels, const std::string& innermost) {
    std::string value;
    // Only headers and keys are written; each value is supplied by the next turn, and the last by
    // `innermost`. MessagePack has no end markers, so nothing needs closing.
    for (int i = 0; i < levels; ++i) value += cat(map(1), str("k"));
    return msg("Connect", cat(map(2), str("zz"), value, innermost, str("player_name"), str("ann")));
  };
  // The body map takes one level of the 1023. With 1022 nested maps the budget is used up, and a
  // nil inside still passes because it takes no level. An ext does take one: 1 + 1021 + 1 = 1023
  // is accepted, and one map more is refused.
  expect_outcomes({
      {"1022 maps", nested_maps(1022, nil()), kConnectAnn},
      {"1023 maps", nested_maps(1023, nil()), "DepthLimit: depth limit exceeded"},
      {"ext inside 1021 maps", nested_maps(1021, raw({0xd4, 0x00, 0x00})), kConnectAnn},
      {"ext inside 1022 maps", nested_maps(1022, raw({0xd4, 0x00, 0x00})), "DepthLimit: depth limit exceeded"},
  });
}

// The three frames put the huge count in different places: a list of records, a struct body with a
// skipped list inside, and the preference map.
TEST(DecodeClientMessage, HugeDeclaredLengthsFailFast) {
  // A short frame whose counts promise billions of elements must fail at once, allocating nothing
  // large; 10000 such frames would take minutes if any of them reserved or looped by the count.
  const std::string frames[] = {
      msg("InitializeNewPlayer", cat(arr(2), str("I"), raw({0xdd, 0xff, 0xff, 0xff, 0xff}), arr(4))),
      msg("Connect", cat(raw({0xdf, 0xff, 0xff, 0xff, 0xff}), str("zz"), raw({0xdd, 0xff, 0xff, 0xff, 0xff}))),
      msg("SetWorkPreferences", cat(arr(2), str("e"), raw({0xdf, 0xff, 0xff, 0xff, 0xff}))),
  };
  // No time is measured; work proportional to the declared counts would show in how long the test
  // runs, not in a failed assertion.
  for (int i = 0; i < 10000; ++i) {
    for (const auto& frame : frames) {
      // Any error will do here, as the exact texts are pinned in the truncation rows. The
      // assertion ends the test at the first frame that decodes.
      ASSERT_TRUE(std::holds_alternative<DecodeError>(decode_client_message(frame)));
    }
  }
}

// Past the first kWorkPreferencesKept keys, new keys are read and left out; the kept ones still take
// the values given last.
TEST(DecodeClientMessage, LargePreferenceMapKeepsLastValues) {
  // 0xde is a map with a 16-bit count, and 0x2710 is 10000. The count has to equal the entries
  // written by the two loops below, 2 times 5000.
  std::string body = raw({0xde, 0x27, 0x10});  // 10000 entries: keys k0..k4999 twice
  for (int round = 0; round < 2; ++round) {
    // The value is the round number, so a key holds 0 after the first pass and 1 after the second,
    // which tells an updated entry from a stale one.
    for (int i = 0; i < 5000; ++i) body += str("k" + std::to_string(i)) + raw({round});
  }
  const DecodeResult result = decode_client_message(msg("SetWorkPreferences", cat(arr(2), str("e"), body)));
  ASSERT_TRUE(std::holds_alternative<ClientMessage>(result));
  // Refers into `result`, which must stay alive for the checks below.
  const auto& prefs = std::get<client::SetWorkPreferences>(std::get<ClientMessage>(result)).preferences;
  // Expects the map to be filled exactly to the limit, which holds as long as the limit is not
  // above the 5000 distinct keys sent.
  ASSERT_EQ(prefs.size(), kWorkPreferencesKept);
  // The key sent first must be among those kept.
  EXPECT_EQ(prefs.begin()->first, "k0");
  // By the second round the map is already full, so the value 1 shows that a full map still
  // updates the keys it has.
  for (const auto& [key, value] : prefs) EXPECT_EQ(value, 1u) << key;
}

// A layout's walls past any interior are read and checked but not kept; how many rows and cells
// were sent still shows in the refusal.
TEST(DecodeClientMessage, WallsPastAnyInteriorAreCountedForTheRefusalNotKept) {
  // The interior the layouts are checked against is 8 wide and 10 high, well below
  // `kMaxInteriorSide`. A layout can thus be wrong for this interior with or without passing the
  // decoder's own bound.
  constexpr std::uint32_t kWidth = 8;
  constexpr std::uint32_t kHeight = 10;
  // One layout, described by runs of equal rows, and the refusal it must lead to.
  struct WallsCase {
    const char* what;
    // Each run is a number of rows and the cells in each. `{3, kWidth}, {1, 100000}, {6, kWidth}`
    // gives ten rows, of which row 3, counted from 0, is too long.
    std::vector<WallRun> runs;
    std::string refusal;
  };
  // The cases about row width add up to ten rows, so the height fits and the width is what gets
  // refused. With several wrong rows the first is named, whether it was cut while decoding or kept
  // whole, and the width given is the one sent: a row of 100 cells reports 100.
  const WallsCase cases[] = {
      {"a million empty rows", {{1000000, 0}}, "walls height 1000000 does not match interior height 10"},
      {"one row more than any interior", {{kMaxInteriorSide + 1, kWidth}},
       "walls height 65 does not match interior height 10"},
      {"as many rows as the largest interior", {{kMaxInteriorSide, kWidth}},
       "walls height 64 does not match interior height 10"},
      {"one long row", {{3, kWidth}, {1, 100000}, {6, kWidth}},
       "walls row 3 width 100000 does not match interior width 8"},
      {"the first of two long rows is named", {{2, kWidth}, {1, 1000}, {2, kWidth}, {1, 2000}, {4, kWidth}},
       "walls row 2 width 1000 does not match interior width 8"},
      {"a short row before a long one", {{1, kWidth}, {1, 7}, {1, 5000}, {7, kWidth}},
       "walls row 1 width 7 does not match interior width 8"},
      {"a row one cell past any interior", {{4, kWidth}, {1, kMaxInteriorSide + 1}, {5, kWidth}},
       "walls row 4 width 65 does not match interior width 8"},
      {"a row two cells past any interior", {{4, kWidth}, {1, kMaxInteriorSide + 2}, {5, kWidth}},
       "walls row 4 width 66 does not match interior width 8"},
      {"a whole row one cell past any interior before a cut one",
       {{1, kMaxInteriorSide + 1}, {1, 100}, {8, kWidth}},
       "walls row 0 width 65 does not match interior width 8"},
      {"a cut row before a whole one one cell past any interior",
       {{1, 100}, {1, kMaxInteriorSide + 1}, {8, kWidth}},
       "walls row 0 width 100 does not match interior width 8"},
  };
  for (const WallsCase& c : cases) {
    // Names the case in the output of each assertion that fails in this pass of the loop.
    SCOPED_TRACE(c.what);
    // The number of rows sent, which can be far more than the decoded layout keeps.
    std::size_t rows = 0;
    for (const WallRun& run : c.runs) rows += run.rows;
    const DecodeResult result =
        decode_client_message(construction_with_walls("", "Cabin", 0, 0, c.runs, 1, kHeight - 1));
    // The text after `<<` is evaluated only when the assertion fails, so `std::get<DecodeError>`
    // is not run on a decoded message, where it would throw.
    ASSERT_TRUE(std::holds_alternative<ClientMessage>(result)) << std::get<DecodeError>(result).text();
    const auto& layout = std::get<client::CreateConstruction>(std::get<ClientMessage>(result)).interior_layout;
    ASSERT_TRUE(layout.has_value());
    // A million rows must leave no more than `kMaxInteriorSide` in memory, while a smaller count
    // is kept in full. The explicit `std::size_t` lets the two arguments have different types.
    EXPECT_EQ(layout->walls.size(), std::min<std::size_t>(rows, kMaxInteriorSide));
    for (const std::vector<bool>& row : layout->walls) {
      // One cell more than the largest side is allowed, so a kept row that is too wide for any
      // interior still has a size no interior has.
      EXPECT_LE(row.size(), kMaxInteriorSide + 1);
      // The case of a million empty rows has no first cell to look at, and indexing an empty
      // vector is undefined.
      if (!row.empty()) {
        EXPECT_TRUE(row[0]);
      }
    }
    // The refusal has to state sizes that `walls` no longer shows: for 65 rows sent, at most 64
    // are stored, yet the text says 65. The counts must therefore reach the validator along with
    // the layout.
    EXPECT_EQ(validate_interior_layout(*layout, kWidth, kHeight), c.refusal);
  }
}

// ---- Round trip through the server's own encoding conventions ------------------------------

// Field values unlike every default, so a field that is dropped or swapped shows.
struct Sampler {
  // Runs on through all fills of one sampler, so two strings or two numbers of the same type get
  // different values and a swap between them shows.
  int n = 0;
  // The first string is "sé1" followed by a quote and a line break. The é takes two bytes, so a
  // length counted in characters would cut the text short.
  void fill(std::string& v) { v = "s\xc3\xa9" + std::to_string(++n) + "\"\n"; }
  // Negative and too large for 16 bits, so a narrowed value or a lost sign shows.
  void fill(std::int32_t& v) { v = -100000 - ++n; }
  // Above the i32 maximum of 2147483647, so a pass through a signed 32-bit type would be noticed,
  // and still within u32.
  void fill(std::uint32_t& v) { v = 4000000000u + static_cast<std::uint32_t>(++n); }
  // Values such as 0.1 change when narrowed to 32 bits, so the comparison holds only if the full
  // double is carried.
  void fill(double& v) { v = 0.1 * ++n; }
  void fill(bool& v) { v = true; }
  // The last zone type, index 3, since a value-initialized enum would be index 0.
  void fill(ZoneType& v) { v = ZoneType::Forestry; }
  // Height 2 and width 3 differ, as do the door coordinates, so exchanging either pair changes the
  // layout.
  void fill(InteriorLayout& v) { v = {{{false, true, false}, {false, false, false}}, 1, 0}; }
  // The keys are not in alphabetical order and one is no work kind at all, as the decoder takes
  // any string. 70000 needs more than 16 bits, and 0 must survive as a real entry.
  void fill(WorkPriorityMap& v) { v = {{"Harvest", 5}, {"Chop", 0}, {"\xc3\xa9t\xc3\xa9", 70000}}; }
  template <class T>
  void fill(std::optional<T>& v) {
    // Must come before the fill, because dereferencing an empty optional is undefined.
    v.emplace();
    fill(*v);
  }
  template <class T>
  void fill(std::vector<T>& v) {
    // Two elements are enough to show a lost or reordered one, provided the element type draws on
    // the counter.
    v.resize(2);
    for (auto& e : v) fill(e);
  }
  template <SchemaRecord T>
  void fill(T& record) {
    // Visits the fields through the schema and calls `fill` again for each, so nested records are
    // filled the same way. The overloads take non-const references, which rules out conversions: a
    // field of a new type does not compile until it has an overload. A variant without fields is
    // left as it is.
    MessageSchema<T>::fields.for_each([&](const auto& f) { fill(record.*(f.member)); });
  }
};

// Makes one message for each index in the pack, in index order. The index has to be a compile-time
// constant to construct a chosen alternative, hence the pack and not a loop.
template <std::size_t... I>
std::vector<ClientMessage> all_variants(bool filled, std::index_sequence<I...>) {
  std::vector<ClientMessage> out;
  // Shared by all the messages, so the counter does not restart and samples differ between
  // variants too.
  Sampler sampler;
  (
      [&] {
        // Value-initializes alternative `I`: empty strings, zeros and absent optionals unless its
        // type sets other defaults.
        ClientMessage m(std::in_place_index<I>);
        if (filled) sampler.fill(std::get<I>(m));
        out.push_back(std::move(m));
      }(),
      ...);
  return out;
}

// Two fillings, 41 variants and two identifier forms make 164 round trips. The messages come from
// the schema, so a new variant is covered without adding a row.
TEST(DecodeClientMessage, EveryVariantRoundTripsThroughTheServerEncoding) {
  // The unfilled pass checks that empty and zero values survive; the filled one that no field is
  // dropped or confused with another.
  for (const bool filled : {false, true}) {
    const auto messages =
        all_variants(filled, std::make_index_sequence<kClientMessageVariantCount>{});
    // Ties the variant count to the 41 written out in the index rows and in the bare-index loop;
    // those must change together with it.
    ASSERT_EQ(messages.size(), 41u);
    for (const auto& message : messages) {
      for (const bool by_index : {false, true}) {
        // Both settings of `by_index` must lead back to the same message.
        const DecodeResult result = decode_client_message(encode_message(message, by_index));
        ASSERT_TRUE(std::holds_alternative<ClientMessage>(result))
            << debug_text(message) << " -> " << std::get<DecodeError>(result).text();
        // Compares the messages themselves, not their texts, so a difference that the debug text
        // does not show still fails.
        EXPECT_EQ(std::get<ClientMessage>(result), message) << debug_text(message);
      }
    }
  }
}

}  // namespace client_message_decoder_test
}  // namespace ormela
