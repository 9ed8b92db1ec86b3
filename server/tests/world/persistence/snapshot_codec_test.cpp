/*
 * Checks the JSON text form of a WorldSnapshot in both directions. One group of tests builds
 * snapshots and compares what write_snapshot gives with exact text; the other hands text to
 * read_snapshot and expects either an equal snapshot or an error that ends in a line and column.
 * Exact wording and position are part of what is tested, so a change to the reader that moves a
 * fault by one character fails here. The tests share only a constant document and can run in any
 * order.
 */
#include "world/persistence/snapshot_codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "snapshot_text.hpp"

namespace ormela::world::persistence {
namespace snapshot_codec_test {

using test::at_column;
using test::document_with;
using test::read_error;

// Compared byte for byte with the written form of a default WorldSnapshot, so key order and the
// lack of spaces matter. The trailing characters case also builds on it, and needs it to be a
// document the reader accepts up to its last brace.
constexpr std::string_view kEmptyDocument =
    R"({"version":1,"current_tick":0,"maps":[],"portals":[],"entities":[]})";

TEST(SnapshotCodecTest, AnEmptyWorldIsOneExactLine) {
  const SnapshotText written = write_snapshot(WorldSnapshot{});
  EXPECT_EQ(written.text, kEmptyDocument);
  EXPECT_FALSE(written.holds_non_finite_float);
}

TEST(SnapshotCodecTest, MapsAndPortalEdgesAreWrittenInDeclarationOrder) {
  WorldSnapshot snapshot;
  snapshot.current_tick = 250;
  // The grid is a list of rows: one row of two tiles goes with width 2 and height 1. The empty
  // owner has to come out as an explicit null, not as a key left out.
  snapshot.maps.push_back(SavedMap{"map_ann", {{TileKind::Water, TileKind::Grass}}, 2, 1, "Ann's isle", std::nullopt});
  snapshot.portals.push_back(SavedPortalEdge{"map_ann", {3, 4}, "interior_x", {-1, 0}});
  const std::string expected =
      R"({"version":1,"current_tick":250,"maps":[{"id":"map_ann","grid":[["Water","Grass"]],"width":2,)"
      R"("height":1,"display_name":"Ann's isle","owner_id":null}],"portals":[{"area_a":"map_ann",)"
      R"("pos_a":[3,4],"area_b":"interior_x","pos_b":[-1,0]}],"entities":[]})";
  EXPECT_EQ(write_snapshot(snapshot).text, expected);

  // The exact text above covers the null owner; setting one here takes the string form through
  // writing and reading back.
  snapshot.maps[0].owner_id = "ann";
  const SnapshotRead read = read_snapshot(write_snapshot(snapshot).text);
  ASSERT_TRUE(read.snapshot.has_value()) << read.error;
  EXPECT_EQ(*read.snapshot, snapshot);
}

TEST(SnapshotCodecTest, AcceptedDocuments) {
  struct Case {
    std::string text;
    WorldSnapshot expected;
  };
  // The rows hold one tile and none while the size says 3 by 4, which pins down that the reader
  // does not check the grid against width and height.
  const SavedMap carte{"m", {{TileKind::Sand}, {}}, 3, 4, "M", std::nullopt};
  const SavedMap owned{"m", {{TileKind::Grass}}, 1, 1, "M", "ann"};
  // Version 7 is kept as read, not refused. The tick is 2^64 - 1, which a detour through double
  // would round. The skipped 2e400 is accepted although 1e400 is out of range for a mood below, so
  // a skipped number is checked for its form only.
  const Case cases[] = {
      // Keys in any order; current_tick may be left out.
      {R"({"entities":[],"portals":[],"maps":[],"version":1})", WorldSnapshot{}},
      // Unknown keys are skipped with any well-formed value; white space anywhere; a final line feed.
      {" {\"version\" : 7 ,\t\"x\":{\"y\":[1,2e400,{\"z\":null}],\"w\":\"\\u0041\"},\r\n"
       "\"maps\":[],\"portals\":[],\"entities\":[],\"current_tick\":18446744073709551615}\n",
       WorldSnapshot{7, std::numeric_limits<std::uint64_t>::max(), {}, {}, {}}},
      // A key spelled with escapes names the field.
      {R"({"\u0076ersion":1,"maps":[],"portals":[],"entities":[]})", WorldSnapshot{}},
      // A map without owner_id in the object form; the grid is taken as it stands.
      {R"({"version":1,"maps":[{"id":"m","grid":[["Sand"],[]],"width":3,"height":4,"display_name":"M"}],)"
       R"("portals":[],"entities":[]})",
       WorldSnapshot{1, 0, {carte}, {}, {}}},
      // A map as the array of its six values; a tile as an object of its name and null.
      {R"({"version":1,"maps":[["m",[[{"Grass":null}]],1,1,"M","ann"]],"portals":[],"entities":[]})",
       WorldSnapshot{1, 0, {owned}, {}, {}}},
      // The document itself in the array form, current_tick passed over.
      {R"([1,3,[],[["a",[0,0],"b",[1,-1]]],[]])",
       WorldSnapshot{1, 3, {}, {SavedPortalEdge{"a", {0, 0}, "b", {1, -1}}}, {}}},
  };
  for (const Case& c : cases) {
    const SnapshotRead read = read_snapshot(c.text);
    // ASSERT leaves the whole test at the first refused document, since there would be no snapshot
    // to dereference on the next line; later cases then do not run.
    ASSERT_TRUE(read.snapshot.has_value()) << c.text << "\n" << read.error;
    EXPECT_EQ(*read.snapshot, c.expected) << c.text;
  }
}

// Every message of the reader, at the place it names. `anchor` + `delta` is the offset of the
// character the fault points at; the anchor "$END" stands for the end of the text.
TEST(SnapshotCodecTest, EveryFaultAtItsPlace) {
  struct Case {
    std::string text;
    std::string anchor;
    int delta;
    std::string message;
  };
  // Completes the document after the maps, so that the fault planted before it is the only one.
  const std::string tail = R"(,"portals":[],"entities":[]})";
  // Stops inside an open entity record, after a comma; a case adds its field and closes the
  // record, list and document itself.
  const std::string entity = R"({"version":1,"maps":[],"portals":[],"entities":[{"id":"a",)";
  // A syntax fault can hide a later one, so each text should reach its planted fault first. With
  // both version and maps absent, version is the one reported, at the closing brace.
  const Case cases[] = {
      {"", "$END", 0, "EOF while parsing a value"},
      {R"({"version":)", "$END", 0, "EOF while parsing a value"},
      {R"({"version":1,"maps":[)", "$END", 0, "EOF while parsing a list"},
      {R"({"version":1)", "$END", 0, "EOF while parsing an object"},
      {R"({"vers)", "$END", 0, "EOF while parsing a string"},
      {R"({"version" 1})", " 1", 1, "expected `:`"},
      {R"({"version":1,"maps":[],"portals":[],"entities":[{"id":"a"} {"id":"b"}]})", " {", 1,
       "expected `,` or `]`"},
      {R"({"version":1 "maps":[]})", " \"", 1, "expected `,` or `}`"},
      {entity + R"("blocking":tru}]})", "tru}", 3, "expected ident"},
      {R"({"version":})", ":}", 1, "expected value"},
      {R"({version:1})", "version", 0, "key must be a string"},
      {R"({"ver\sion":1})", "\\s", 1, "invalid escape"},
      {R"({"version":01})", "01", 1, "invalid number"},
      {entity + R"("mood":{"current":1e400}}]})", "1e400", 4, "number out of range"},
      {R"({"\udc00":1})", "dc00", 3, "invalid unicode code point"},
      {R"({"\ud800\u0041":1})", "0041", 3, "lone leading surrogate in hex escape"},
      {R"({"\ud800":1})", "800\"", 3, "unexpected end of hex escape"},
      {"{\"a\x01\":1}", "\x01", 0, "control character (\\u0000-\\u001F) found while parsing a string"},
      {R"({"version":1,})", ",}", 1, "trailing comma"},
      {entity + R"("x":1},]})", ",]", 1, "trailing comma"},
      {std::string(kEmptyDocument) + " x", " x", 1, "trailing characters"},
      {R"({"version":1,"maps":[],"portals":[{"area_a":"a","pos_a":[3,4,5],"area_b":"b","pos_b":[0,0]}],)"
       R"("entities":[]})",
       "5]", 0, "trailing characters"},
      {R"({"version":"1","maps":[])" + tail, "\"1\"", 0, "invalid type: string \"1\", expected u32"},
      {R"({"version":-1,"maps":[])" + tail, "-1", 1, "invalid value: integer `-1`, expected u32"},
      {R"({"version":1,"maps":5)" + tail, "5", 0, "invalid type: integer `5`, expected a sequence"},
      {R"({"version":1,"portals":[],"entities":[]})", "]}", 1, "missing field `maps`"},
      {R"({"portals":[],"entities":[]})", "]}", 1, "missing field `version`"},
      {R"({"version":1,"version":1,"maps":[])" + tail, "n\":1,\"maps", 1, "duplicate field `version`"},
      {R"({"version":1,"maps":[["m",[],1,1,"M"]])" + tail, "\"M\"]", 3,
       "invalid length 5, expected struct Carte with 6 elements"},
      {R"([1])", "]", 0, "invalid length 2, expected struct WorldSnapshot with 5 elements"},
      {R"({"version":1,"maps":[["m",[["grass"]],1,1,"M",null]])" + tail, "grass", 5,
       "unknown variant `grass`, expected one of `Water`, `Grass`, `Sand`, `Stone`, `DirtPath`"},
      {R"({"version":1,"maps":[["m",[[1]],1,1,"M",null]])" + tail, "[[1", 2, "expected value"},
      {R"({"version":1,"maps":[["m",[],-1,1,"M",null]])" + tail, "-1", 1,
       "invalid value: integer `-1`, expected u32"},
      {R"({"version":1,"maps":[["m",[],2.0,1,"M",null]])" + tail, "2.0", 0,
       "invalid type: floating point `2.0`, expected u32"},
      {R"({"version":1,"maps":[],"portals":[["a",[3],"b",[0,0]]],"entities":[]})", "3]", 1,
       "invalid length 1, expected a tuple of size 2"},
      {R"(5)", "5", 0, "invalid type: integer `5`, expected struct WorldSnapshot"},
      {R"({"version":1,"maps":[],"portals":[],"entities":[5]})", "[5", 1,
       "invalid type: integer `5`, expected struct SavedEntity"},
      {R"({"version":1,"maps":[],"portals":[],"entities":{}})", "{}", 0,
       "invalid type: map, expected a sequence"},
  };
  for (const Case& c : cases) {
    std::string expected;
    if (c.anchor == "$END") {
      // These texts are a single line, so the column at the end equals the length: 11 for the text
      // that stops after the colon of version, 0 for the empty text.
      expected = c.message + " at line 1 column " + std::to_string(c.text.size());
    } else {
      // Finds the first occurrence only, so an anchor carries enough context to be unique up to
      // that point. The duplicate version case includes the maps key to land on the second
      // version, not the first.
      const std::size_t at = c.text.find(c.anchor);
      // Without this stop, a mistyped anchor would add delta to npos and wrap round to a
      // meaningless offset.
      ASSERT_NE(at, std::string::npos) << c.text;
      // For the text ending in a comma and brace after version 1, the anchor is found at offset 12
      // and delta 1 moves to the brace at 13.
      expected = at_column(c.message, at + static_cast<std::size_t>(c.delta));
    }
    EXPECT_EQ(read_error(c.text), expected) << c.text;
  }
}

TEST(SnapshotCodecTest, FaultsOnLaterLinesCountLines) {
  // Columns restart on each line and count from 1: on the third line x follows two spaces, the
  // quoted key, a colon and a space, which makes it the 11th character. Right after a line feed
  // the column is 0.
  EXPECT_EQ(read_error("{\n  \"version\": 1,\n  \"maps\": x"), "expected value at line 3 column 11");
  EXPECT_EQ(read_error("{\n"), "EOF while parsing an object at line 2 column 0");
}

TEST(SnapshotCodecTest, NestingIsLimitedTo127LevelsAlsoInsideSkippedValues) {
  // The root object is the first level.
  for (const int levels : {127, 128}) {
    // The root takes one level, so 126 brackets reach level 127 and 127 brackets reach 128.
    const std::string deep = std::string(static_cast<std::size_t>(levels - 1), '[') +
                             std::string(static_cast<std::size_t>(levels - 1), ']');
    const std::string text = R"({"version":1,"x":)" + deep + R"(,"maps":[],"portals":[],"entities":[]})";
    const SnapshotRead read = read_snapshot(text);
    if (levels == 127) {
      EXPECT_TRUE(read.snapshot.has_value()) << read.error;
    } else {
      // The fault is at the bracket that opens level 128, the 127th one, hence 126 past the first.
      // The search finds the right run because x stands before maps.
      EXPECT_EQ(read.error, at_column("recursion limit exceeded", text.find('[') + 126));
    }
  }
  // Inside a saved entity the levels of the list and the record count too.
  const std::string in_entity = document_with("x", std::string(124, '[') + std::string(124, ']'));
  // Root, entity list and record use three levels, which leaves 124 for the value; the 125th
  // bracket is the one refused below.
  EXPECT_TRUE(read_snapshot(in_entity).snapshot.has_value());
  const std::string too_deep = document_with("x", std::string(125, '[') + std::string(125, ']'));
  EXPECT_EQ(read_error(too_deep),
            at_column("recursion limit exceeded", test::entity_prefix("x").size() + 124));
}

TEST(SnapshotCodecTest, AMegabyteOfOpeningBracketsIsRefusedCleanly) {
  const std::string brackets(1 << 20, '[');
  // The first bracket opens the array form of the document, and the second stands where the
  // version number belongs. The type fault therefore comes at offset 1, long before the depth
  // limit.
  EXPECT_EQ(read_error(brackets), at_column("invalid type: sequence, expected u32", 1));
  const std::string skipped = R"({"version":1,"x":)" + brackets;
  // In a skipped value no type is expected, so here the depth limit is what ends the reading,
  // after 127 of the 1048576 brackets.
  EXPECT_EQ(read_error(skipped), at_column("recursion limit exceeded", skipped.find('[') + 126));
}

// JSON has no form for NaN or infinity, so the flag is how a caller learns that the text lost a
// value. Such text cannot be loaded again, because the reader wants a number where the null
// stands.
TEST(SnapshotCodecTest, NonFiniteFloatsAreWrittenAsNullAndFlagged) {
  WorldSnapshot snapshot;
  SavedEntity pawn;
  pawn.id = "p";
  pawn.mood = Mood{std::numeric_limits<double>::quiet_NaN()};
  snapshot.entities.push_back(pawn);
  const SnapshotText written = write_snapshot(snapshot);
  EXPECT_TRUE(written.holds_non_finite_float);
  const std::string expected_entity = R"({"id":"p","mood":{"current":null}})";
  EXPECT_NE(written.text.find(expected_entity), std::string::npos) << written.text;
  // The search hits the mood because no map is present to write a null owner earlier in the text.
  EXPECT_EQ(read_error(written.text),
            at_column("invalid type: null, expected f64", written.text.find("null")));
}

}  // namespace snapshot_codec_test
}  // namespace ormela::world::persistence
