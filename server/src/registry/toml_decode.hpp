#pragma once
// Typed decoding of parsed TOML values into definition records. Internal to the registry: only
// its .cpp files include this header (and with it the TOML library).
//
// Every failure is a `DecodeError` thrown up to the file's reader; its text is one of the fixed
// record-level texts ("missing field `x`", "invalid type: ..., expected ...", ...) and it carries
// the position of the offending value and the key path that leads to it.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "registry/entity_def.hpp"

namespace ormela::registry {

class DecodeError : public std::exception {
 public:
  DecodeError(std::string text, const toml::source_region& where) : text_(std::move(text)), where_(where.begin) {}
  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& text() const { return text_; }
  const std::string& key_path() const { return key_path_; }
  const toml::source_position& position() const { return where_; }
  // Puts `segment` (a key name, or "[i]" for a list element) in front of the key path.
  void prefix_key(std::string_view segment);

 private:
  std::string text_;
  std::string key_path_;
  toml::source_position where_;
};

// The one format in which a TOML error reaches a loading message:
// "TOML parse error at line L, column C, key `a.b`: <text>" (the key part only when there is one).
std::string format_toml_error(std::string_view text, const toml::source_position& where, std::string_view key_path);
std::string format_decode_error(const DecodeError& error);

// Plain entity files, recipes and goals ignore values at the end of an array beyond what a record
// takes; extends files refuse them.
enum class ArrayMode { IgnoreExtra, Strict };

// "integer `5`", "floating point `2.0`", "string \"x\"", "boolean `true`", "map", "sequence".
std::string describe_value(const toml::node& value);

[[noreturn]] void fail_invalid_type(const toml::node& value, std::string_view expected);
[[noreturn]] void fail_invalid_length(const toml::node& value, std::size_t length, std::string_view expected);

std::uint32_t read_u32(const toml::node& value);
std::int32_t read_i32(const toml::node& value);
double read_f64(const toml::node& value);
float read_f32(const toml::node& value);
bool read_bool(const toml::node& value);
std::string read_string(const toml::node& value);
U32Pair read_u32_pair(const toml::node& value, ArrayMode mode);
I32Pair read_i32_pair(const toml::node& value, ArrayMode mode);

// Reads an array with `read_element` on each element ("a sequence" when it is no array).
template <class T, class ReadElement>
std::vector<T> read_list(const toml::node& value, ReadElement&& read_element) {
  const toml::array* array = value.as_array();
  if (array == nullptr) fail_invalid_type(value, "a sequence");
  std::vector<T> out;
  out.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) {
    try {
      out.push_back(read_element((*array)[i]));
    } catch (DecodeError& e) {
      e.prefix_key("[" + std::to_string(i) + "]");
      throw;
    }
  }
  return out;
}

// The entries of a table in the order in which they stand in the file.
std::vector<std::pair<std::string_view, const toml::node*>> entries_in_file_order(const toml::table& table);

// One key of a record, in record order.
struct KeyRule {
  std::string_view name;
  bool required;          // a table without it fails with "missing field"
  bool array_default;     // the array form may leave it out at the end
};

struct RecordShape {
  std::string_view name;          // "SpriteRef": texts "struct SpriteRef", "struct SpriteRef with 2 elements"
  std::span<const KeyRule> keys;
};

namespace detail {
void check_record_value(const toml::node& value, const RecordShape& shape);
void fail_missing_field(const toml::node& where, std::string_view key);
void fail_short_array(const toml::node& array, std::size_t index, const RecordShape& shape);
void fail_long_array(const toml::node& array, std::size_t length, std::size_t taken);
}  // namespace detail

// Decodes one record written as a table (by key, in file order; unknown keys skipped; required
// keys checked after the values, in record order) or as an array (by position). A date-time
// counts as a table holding none of the keys; any other value fails with "struct {name}".
// `read_field(index, value)` decodes the value of the record's key at `index`.
template <class ReadField>
void decode_record(const toml::node& value, const RecordShape& shape, ArrayMode mode, ReadField&& read_field) {
  const std::size_t key_count = shape.keys.size();
  if (const toml::table* table = value.as_table()) {
    std::uint64_t seen = 0;
    for (const auto& [key, node] : entries_in_file_order(*table)) {
      for (std::size_t i = 0; i < key_count; ++i) {
        if (shape.keys[i].name != key) continue;
        seen |= std::uint64_t{1} << i;
        try {
          read_field(i, *node);
        } catch (DecodeError& e) {
          e.prefix_key(key);
          throw;
        }
        break;
      }
    }
    for (std::size_t i = 0; i < key_count; ++i) {
      if (shape.keys[i].required && (seen & (std::uint64_t{1} << i)) == 0) {
        detail::fail_missing_field(value, shape.keys[i].name);
      }
    }
    return;
  }
  if (const toml::array* array = value.as_array()) {
    const std::size_t given = array->size();
    const std::size_t taken = given < key_count ? given : key_count;
    for (std::size_t i = 0; i < taken; ++i) {
      try {
        read_field(i, (*array)[i]);
      } catch (DecodeError& e) {
        e.prefix_key(shape.keys[i].name);
        throw;
      }
    }
    for (std::size_t i = given; i < key_count; ++i) {
      if (!shape.keys[i].array_default) detail::fail_short_array(value, i, shape);
    }
    if (mode == ArrayMode::Strict && given > key_count) detail::fail_long_array(value, given, key_count);
    return;
  }
  detail::check_record_value(value, shape);
}

}  // namespace ormela::registry
