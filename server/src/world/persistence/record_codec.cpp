/*
 * Holds the parts of the codecs that do not depend on the value type: fault texts and the steps of
 * reading a variant. A codec first calls read_variant_tag, then reads the body, and for a keyed
 * tag ends with end_keyed_variant. The fail calls do not return, so a function may end in one
 * without a result.
 */
#include "world/persistence/record_codec.hpp"

#include <algorithm>

#include "debug_text.hpp"

namespace ormela::world::persistence {

std::string record_length_text(std::string_view name, std::size_t field_count) {
  std::string text = "struct ";
  text += name;
  text += " with ";
  text += std::to_string(field_count);
  text += field_count == 1 ? " element" : " elements";
  return text;
}

// For a record, `count` is the index of its first absent field that is not defaulted, which can
// exceed the values read: two values, then a defaulted and a required field, give length 3.
void fail_invalid_length(JsonReader& r, std::size_t count, std::string_view expected) {
  r.fail_at(r.offset(), "invalid length " + std::to_string(count) + ", expected " + std::string(expected));
}

std::string expected_names_text(std::span<const std::string_view> names) {
  const auto quoted = [](std::string_view name) { return "`" + std::string(name) + "`"; };
  if (names.size() == 1) return quoted(names[0]);
  if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
  std::string text = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += quoted(names[i]);
  }
  return text;
}

namespace {

// At a string: the index of the variant it names. The name is read text, so characters that
// could break a log line are escaped in the message.
std::size_t read_variant_name(JsonReader& r, std::span<const std::string_view> names) {
  const std::string_view name = r.key();
  // The position found is the variant's index in the caller's tables too, so names and shapes must
  // keep the same order.
  const auto it = std::find(names.begin(), names.end(), name);
  if (it != names.end()) return static_cast<std::size_t>(it - names.begin());
  std::string message = "unknown variant `";
  append_debug_escaped(message, name);
  message += "`, expected ";
  message += expected_names_text(names);
  r.fail_at(r.key_end(), std::move(message));
}

}  // namespace

VariantTag read_variant_tag(JsonReader& r, std::span<const std::string_view> names,
                            std::span<const VariantShape> shapes) {
  const int c = r.peek();
  // Taken before the name is read, so that a shape fault points at the value's start, while an
  // unknown name is reported at its end.
  const std::size_t start = r.offset();
  if (c == '"') {
    const std::size_t index = read_variant_name(r, names);
    if (shapes[index] == VariantShape::Struct) {
      r.fail_at(start, "invalid type: unit variant, expected struct variant");
    }
    if (shapes[index] == VariantShape::Newtype) {
      r.fail_at(start, "invalid type: unit variant, expected newtype variant");
    }
    return {index, false};
  }
  if (c == '{') {
    r.enter();
    // An empty object fails here as well, since its closing brace is no quote.
    if (r.peek() != '"') r.fail_invalid_type("variant identifier");
    const std::size_t index = read_variant_name(r, names);
    r.colon();
    return {index, true};
  }
  if (c == JsonReader::kEnd) r.fail_at_end("EOF while parsing a value");
  r.fail_at(start, "expected value");
}

void read_unit_body(JsonReader& r) {
  if (!r.take_null()) r.fail_invalid_type("unit");
}

void end_keyed_variant(JsonReader& r) {
  // A second key is refused here: in {"A":null,"B":null} the comma after the first null is the
  // fault.
  const int c = r.peek();
  if (c == '}') {
    r.leave();
    return;
  }
  if (c == JsonReader::kEnd) r.fail_at_end("EOF while parsing an object");
  r.fail_at(r.offset(), "expected value");
}

}  // namespace ormela::world::persistence
