/*
 * Turns TOML nodes into C++ values and words the errors for values that do not fit. A reader
 * checks the node's type and range and throws a `DecodeError` holding the text and the node's
 * source position. While it unwinds, enclosing levels add their key through `prefix_key`, and
 * `format_decode_error` finally joins position, key path and text. The `fail_` helpers always
 * throw, so readers use the checked pointer right after them without another test.
 */
#include "registry/toml_decode.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "debug_text.hpp"

namespace ormela::registry {

namespace {

constexpr std::size_t kPairLength = 2;
constexpr std::string_view kPairExpectation = "an array of length 2";

// Writes the shortest digits that read back as the same double, without an exponent: 1e3 gives
// `1000.0` and 0.5 gives `0.5`. NaN and infinities return early, or they would gain a `.0` too.
std::string format_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buffer[512];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  if (result.ec != std::errc{}) result = std::to_chars(buffer, buffer + sizeof buffer, v);
  std::string text(buffer, result.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string elements_text(std::size_t count, std::string_view suffix) {
  std::string text = std::to_string(count);
  text += count == 1 ? " element" : " elements";
  text += suffix;
  return text;
}

bool position_less(const toml::source_position& a, const toml::source_position& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

// The integer of `value`, or a type failure naming `expected`.
std::int64_t integer_of(const toml::node& value, std::string_view expected) {
  const auto* integer = value.as_integer();
  if (integer == nullptr) fail_invalid_type(value, expected);
  return integer->get();
}

// Compares in 64 bits before narrowing, so for u32 4294967295 passes while 4294967296 and -1 are
// rejected instead of wrapping. This needs an `Int` whose limits both fit in a signed 64-bit
// integer.
template <class Int>
Int read_ranged(const toml::node& value, std::string_view expected) {
  const std::int64_t v = integer_of(value, expected);
  if (v < std::numeric_limits<Int>::min() || v > static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
    throw DecodeError("invalid value: " + describe_value(value) + ", expected " + std::string(expected), value.source());
  }
  return static_cast<Int>(v);
}

// Elements are read before the length is judged, so a one-element array holding a string reports
// the bad element `[0]`, not the length. Too few elements fail in either mode; a third one fails
// only in `Strict` and is otherwise dropped unread.
template <class Int>
std::pair<Int, Int> read_pair(const toml::node& value, ArrayMode mode, Int (*read_element)(const toml::node&)) {
  const toml::array* array = value.as_array();
  if (array == nullptr) fail_invalid_type(value, kPairExpectation);
  std::pair<Int, Int> out{};
  const std::size_t given = array->size();
  for (std::size_t i = 0; i < std::min(given, kPairLength); ++i) {
    try {
      (i == 0 ? out.first : out.second) = read_element((*array)[i]);
    } catch (DecodeError& e) {
      // Changes the exception in flight; the bare `throw` then passes on the same object with its
      // longer path.
      e.prefix_key("[" + std::to_string(i) + "]");
      throw;
    }
  }
  if (given < kPairLength) fail_invalid_length(value, given, kPairExpectation);
  if (mode == ArrayMode::Strict && given > kPairLength) detail::fail_long_array(value, given, kPairLength);
  return out;
}

}  // namespace

// Called from the innermost level outwards, so each segment goes in front. `[1]`, then `size`,
// then `buildable` grows into `buildable.size[1]`: no dot is put before an index, but one is put
// before a name.
void DecodeError::prefix_key(std::string_view segment) {
  if (key_path_.empty()) {
    key_path_ = segment;
  } else if (key_path_.front() == '[') {
    key_path_.insert(0, segment);
  } else {
    key_path_.insert(0, 1, '.');
    key_path_.insert(0, segment);
  }
}

std::string format_toml_error(std::string_view text, const toml::source_position& where, std::string_view key_path) {
  std::string out = "TOML parse error";
  if (where.line != 0) {
    out += " at line " + std::to_string(where.line) + ", column " + std::to_string(where.column);
  }
  if (!key_path.empty()) {
    out += where.line != 0 ? ", key `" : " at key `";
    out += key_path;
    out += '`';
  }
  out += ": ";
  out += text;
  return out;
}

std::string format_decode_error(const DecodeError& error) {
  return format_toml_error(error.text(), error.position(), error.key_path());
}

// Scalars show their value, as in integer `7`; arrays and tables give only their kind.
std::string describe_value(const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::integer:
      return "integer `" + std::to_string(value.as_integer()->get()) + "`";
    case toml::node_type::floating_point:
      return "floating point `" + format_float(value.as_floating_point()->get()) + "`";
    case toml::node_type::string:
      return "string " + debug_quoted(value.as_string()->get());
    case toml::node_type::boolean:
      return value.as_boolean()->get() ? "boolean `true`" : "boolean `false`";
    case toml::node_type::array:
      return "sequence";
    default:  // tables and date-times
      return "map";
  }
}

void fail_invalid_type(const toml::node& value, std::string_view expected) {
  throw DecodeError("invalid type: " + describe_value(value) + ", expected " + std::string(expected), value.source());
}

void fail_invalid_length(const toml::node& value, std::size_t length, std::string_view expected) {
  throw DecodeError("invalid length " + std::to_string(length) + ", expected " + std::string(expected), value.source());
}

std::uint32_t read_u32(const toml::node& value) { return read_ranged<std::uint32_t>(value, "u32"); }

std::int32_t read_i32(const toml::node& value) { return read_ranged<std::int32_t>(value, "i32"); }

double read_f64(const toml::node& value) {
  // Whole numbers are accepted, so `2` reads as 2.0. Beyond 2^53 the conversion rounds, but the
  // result is still finite.
  if (const auto* integer = value.as_integer()) return static_cast<double>(integer->get());
  const auto* floating = value.as_floating_point();
  if (floating == nullptr) fail_invalid_type(value, "f64");
  const double v = floating->get();
  // NaN and infinities would reach the world and make snapshots unloadable.
  if (!std::isfinite(v)) throw DecodeError("invalid value: " + describe_value(value) + ", expected a finite f64", value.source());
  return v;
}

float read_f32(const toml::node& value) {
  if (const auto* integer = value.as_integer()) return static_cast<float>(integer->get());
  const auto* floating = value.as_floating_point();
  if (floating == nullptr) fail_invalid_type(value, "f32");
  const float v = static_cast<float>(floating->get());
  // Checked after narrowing, because 1e39 is finite as a double but becomes infinity as a float.
  if (!std::isfinite(v)) throw DecodeError("invalid value: " + describe_value(value) + ", expected a finite f32", value.source());
  return v;
}

bool read_bool(const toml::node& value) {
  const auto* boolean = value.as_boolean();
  if (boolean == nullptr) fail_invalid_type(value, "a boolean");
  return boolean->get();
}

std::string read_string(const toml::node& value) {
  const auto* string = value.as_string();
  if (string == nullptr) fail_invalid_type(value, "a string");
  return string->get();
}

U32Pair read_u32_pair(const toml::node& value, ArrayMode mode) { return read_pair<std::uint32_t>(value, mode, &read_u32); }

I32Pair read_i32_pair(const toml::node& value, ArrayMode mode) { return read_pair<std::int32_t>(value, mode, &read_i32); }

// Iterating a toml++ table goes by key, not by place in the file, so the entries are sorted by
// source position. The returned views and pointers refer into `table`, which must outlive them.
std::vector<std::pair<std::string_view, const toml::node*>> entries_in_file_order(const toml::table& table) {
  struct Entry {
    toml::source_position where;
    std::string_view key;
    const toml::node* node;
  };
  std::vector<Entry> entries;
  entries.reserve(table.size());
  for (const auto& [key, node] : table) {
    toml::source_position where = key.source().begin;
    // A key without a position of its own is placed by its value.
    if (where.line == 0) where = node.source().begin;
    entries.push_back({where, key.str(), &node});
  }
  // A stable sort keeps entries with equal positions, including those with none, in table order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return position_less(a.where, b.where); });
  std::vector<std::pair<std::string_view, const toml::node*>> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) out.emplace_back(e.key, e.node);
  return out;
}

namespace detail {

// A date or time fails on the first required key, so `RenderDef` reports a missing `width`; if no
// key is required it returns normally. Other values fail with a type error naming the record.
void check_record_value(const toml::node& value, const RecordShape& shape) {
  if (value.is_date() || value.is_time() || value.is_date_time()) {
    // A date-time reads as a table that holds none of the record's keys.
    for (const KeyRule& key : shape.keys) {
      if (key.required) fail_missing_field(value, key.name);
    }
    return;
  }
  fail_invalid_type(value, "struct " + std::string(shape.name));
}

// An absent key has no node, so the error takes the position of `where`.
void fail_missing_field(const toml::node& where, std::string_view key) {
  throw DecodeError("missing field `" + std::string(key) + "`", where.source());
}

// `index` is printed as the length found: 2 for `RenderDef` gives `invalid length 2, expected
// struct RenderDef with 3 elements`.
void fail_short_array(const toml::node& array, std::size_t index, const RecordShape& shape) {
  fail_invalid_length(array, index, "struct " + std::string(shape.name) + " with " + elements_text(shape.keys.size(), ""));
}

// A length of 3 with 2 taken gives `invalid length 3, expected 2 elements in sequence`.
void fail_long_array(const toml::node& array, std::size_t length, std::size_t taken) {
  fail_invalid_length(array, length, elements_text(taken, " in sequence"));
}

}  // namespace detail

}  // namespace ormela::registry
