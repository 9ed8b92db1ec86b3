/*
 * Checks the layer that turns parsed TOML nodes into plain values: descriptions of what was found,
 * scalar and pair readers, key order and the final error text. Values come from one-line documents
 * through `Doc`, and failures pass through `decode_error_of`, which yields the bare text of a
 * `DecodeError`. Position and key path are put in by `format_decode_error`, so the reader cases
 * compare text without them.
 */
#include "registry/toml_decode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ormela::registry {
namespace toml_decode_test {

// The value of key `v` in a one-line document.
struct Doc {
  explicit Doc(std::string_view text) : table(toml::parse(text)) {}
  // The reference points into `table`, so it is good while the `Doc` lives; `Doc("...").v()` works
  // as an argument because the temporary lasts until the full expression ends. The document must
  // define `v`, since `get` returns null for an absent key.
  const toml::node& v() const { return *table.get("v"); }
  toml::table table;
};

// Gives "" when `fn` throws nothing; other exception types pass through and fail the test.
template <class Fn>
std::string decode_error_of(Fn&& fn) {
  try {
    fn();
  } catch (const DecodeError& e) {
    return e.text();
  }
  return "";
}

TEST(TomlDecode, DescribesFoundValues) {
  // A float keeps a decimal part even when whole, and 1e20 is written out without an exponent. The
  // tab in the string is escaped again for display, and a date is described as a map.
  const struct {
    const char* doc;
    const char* text;
  } cases[] = {
      {"v = 5", "integer `5`"},
      {"v = -1", "integer `-1`"},
      {"v = 2.0", "floating point `2.0`"},
      {"v = 2.5", "floating point `2.5`"},
      {"v = 1e20", "floating point `100000000000000000000.0`"},
      {"v = \"x\\ty\"", "string \"x\\ty\""},
      {"v = true", "boolean `true`"},
      {"v = [1]", "sequence"},
      {"v = {a = 1}", "map"},
      {"v = 1979-05-27", "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_value(Doc(c.doc).v()), c.text) << c.doc;
}

TEST(TomlDecode, ScalarConversions) {
  // The largest u32, 2^32 - 1, and the smallest i32, -2^31, must still fit.
  EXPECT_EQ(read_u32(Doc("v = 4294967295").v()), 4294967295u);
  EXPECT_EQ(read_i32(Doc("v = -2147483648").v()), -2147483648);
  // The float readers take integers, so 10 becomes 10.0. The reverse is refused: `2.0` is not a
  // u32.
  EXPECT_DOUBLE_EQ(read_f64(Doc("v = 10").v()), 10.0);
  EXPECT_FLOAT_EQ(read_f32(Doc("v = 1").v()), 1.0f);
  EXPECT_FLOAT_EQ(read_f32(Doc("v = 0.25").v()), 0.25f);
  EXPECT_EQ(read_string(Doc("v = \" Mixed Case \"").v()), " Mixed Case ");
  EXPECT_TRUE(read_bool(Doc("v = true").v()));
}

TEST(TomlDecode, ScalarFailuresHaveTheRecordTexts) {
  // The wrong kind of value is an "invalid type"; the right kind outside its range is an "invalid
  // value", as with 4294967296, one past the u32 maximum. 1e300 is finite as a double but too
  // large for a float, so `read_f32` refuses it.
  const struct {
    const char* doc;
    // Gives readers with different results one type: captureless lambdas convert to this pointer,
    // and the returned string is thrown away.
    std::string (*read)(const toml::node&);
    const char* text;
  } cases[] = {
      {"v = 2.0", [](const toml::node& n) { return std::to_string(read_u32(n)); }, "invalid type: floating point `2.0`, expected u32"},
      {"v = -1", [](const toml::node& n) { return std::to_string(read_u32(n)); }, "invalid value: integer `-1`, expected u32"},
      {"v = 4294967296", [](const toml::node& n) { return std::to_string(read_u32(n)); }, "invalid value: integer `4294967296`, expected u32"},
      {"v = 2.5", [](const toml::node& n) { return std::to_string(read_i32(n)); }, "invalid type: floating point `2.5`, expected i32"},
      {"v = 2147483648", [](const toml::node& n) { return std::to_string(read_i32(n)); }, "invalid value: integer `2147483648`, expected i32"},
      {"v = \"1\"", [](const toml::node& n) { return std::to_string(read_f64(n)); }, "invalid type: string \"1\", expected f64"},
      {"v = true", [](const toml::node& n) { return std::to_string(read_f32(n)); }, "invalid type: boolean `true`, expected f32"},
      {"v = \"true\"", [](const toml::node& n) { return std::to_string(read_bool(n)); }, "invalid type: string \"true\", expected a boolean"},
      {"v = 5", [](const toml::node& n) { return read_string(n); }, "invalid type: integer `5`, expected a string"},
      // Non-finite floats would reach the world and make saves unloadable.
      {"v = nan", [](const toml::node& n) { return std::to_string(read_f64(n)); }, "invalid value: floating point `NaN`, expected a finite f64"},
      {"v = -inf", [](const toml::node& n) { return std::to_string(read_f64(n)); }, "invalid value: floating point `-inf`, expected a finite f64"},
      {"v = inf", [](const toml::node& n) { return std::to_string(read_f32(n)); }, "invalid value: floating point `inf`, expected a finite f32"},
      {"v = 1e300", [](const toml::node& n) { return std::to_string(read_f32(n)); }, "expected a finite f32"},
  };
  for (const auto& c : cases) {
    const std::string error = decode_error_of([&] { c.read(Doc(c.doc).v()); });
    EXPECT_NE(error.find(c.text), std::string::npos) << c.doc << " gave: " << error;
  }
}

TEST(TomlDecode, Pairs) {
  EXPECT_EQ(read_u32_pair(Doc("v = [3, 4]").v(), ArrayMode::IgnoreExtra), (U32Pair{3, 4}));
  // `IgnoreExtra` drops the 5, while `Strict` refuses the same array in the cases below.
  EXPECT_EQ(read_u32_pair(Doc("v = [3, 4, 5]").v(), ArrayMode::IgnoreExtra), (U32Pair{3, 4}));
  EXPECT_EQ(read_i32_pair(Doc("v = [-3, 4]").v(), ArrayMode::Strict), (I32Pair{-3, 4}));
  const struct {
    const char* doc;
    ArrayMode mode;
    const char* text;
  } cases[] = {
      {"v = [3]", ArrayMode::IgnoreExtra, "invalid length 1, expected an array of length 2"},
      {"v = []", ArrayMode::Strict, "invalid length 0, expected an array of length 2"},
      {"v = [3, 4, 5]", ArrayMode::Strict, "invalid length 3, expected 2 elements in sequence"},
      {"v = {x = 1, y = 2}", ArrayMode::IgnoreExtra, "invalid type: map, expected an array of length 2"},
      {"v = 7", ArrayMode::IgnoreExtra, "invalid type: integer `7`, expected an array of length 2"},
      // The elements are read before the length is looked at.
      {"v = [1.5]", ArrayMode::IgnoreExtra, "invalid type: floating point `1.5`, expected u32"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_error_of([&] { read_u32_pair(Doc(c.doc).v(), c.mode); }), c.text) << c.doc;
  }
}

TEST(TomlDecode, TableEntriesComeInFileOrder) {
  // A `toml::table` keeps its keys sorted, so walking it directly would give alpha, beta, middle,
  // zeta. The helper must bring back the order of the text.
  const toml::table table = toml::parse("zeta = 1\nalpha = 2\n[middle]\nq = 1\n[beta]\nr = 1\n");
  std::string order;
  for (const auto& [key, node] : entries_in_file_order(table)) order += std::string(key) + " ";
  EXPECT_EQ(order, "zeta alpha middle beta ");
}

TEST(TomlDecode, ErrorWrapperShowsPositionAndKeyPath) {
  DecodeError error("missing field `count`", toml::source_region{{3, 10}, {3, 12}, {}});
  // Prefixes are added from the inside out: "[1]", then "requirements[1]", then
  // "buildable.requirements[1]". An index is joined without a dot.
  error.prefix_key("[1]");
  error.prefix_key("requirements");
  error.prefix_key("buildable");
  EXPECT_EQ(format_decode_error(error),
            "TOML parse error at line 3, column 10, key `buildable.requirements[1]`: missing field `count`");
  // A default position and an empty key path are both left out of the text.
  EXPECT_EQ(format_toml_error("bad", toml::source_position{}, ""), "TOML parse error: bad");
}

}  // namespace toml_decode_test
}  // namespace ormela::registry
