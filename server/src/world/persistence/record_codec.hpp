#pragma once

// Table-driven JSON forms of the snapshot's values. A record is declared once, as a table of its
// fields in declaration order (key, how it may be missing, and the codec of its value); the one
// generic record reader and writer below apply every rule of the format to it: the object form
// with keys in any order, unknown keys skipped, repeated keys and missing fields refused; the
// array form with the values in field order; compact writing in declaration order. Enumerations
// are declared as their variant names. The codec of a value type T is Json<T>.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "components.hpp"
#include "world/persistence/boxed_optional.hpp"
#include "world/persistence/json_reader.hpp"
#include "world/persistence/json_writer.hpp"

namespace ormela::world::persistence {

// How a field may be missing when read.
using Presence = SavedPresence;

template <class Owner>
struct Field {
  std::string_view key;
  std::string_view alias;  // a second key that names the same field, or empty
  Presence presence = Presence::Required;
  void (*read)(JsonReader&, Owner&) = nullptr;
  void (*write)(JsonWriter&, const Owner&) = nullptr;
  // Whether the writer writes the field at all; null: always.
  bool (*written)(const Owner&) = nullptr;
};

// The codec of one value type: `static void read(JsonReader&, T&)` and
// `static void write(JsonWriter&, const T&)`.
template <class T>
struct Json;

// A record's table: `static constexpr std::string_view name` (as error texts name the record
// after "struct ") and `static constexpr std::array fields` of Field<T>. A record that is a
// variant of a tagged enumeration also has `variant`, the variant's name.
template <class T>
struct RecordTable;

template <class T>
concept TabledRecord = requires {
  RecordTable<T>::name;
  RecordTable<T>::fields;
};

// An enumeration without data: `static constexpr std::array names`, in declaration order.
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::names; };

// A field-less alternative of a tagged std::variant: `static constexpr std::string_view name`.
template <class T>
struct UnitVariant;

template <class T>
concept UnitAlternative = requires { UnitVariant<T>::name; };

// ---- Field declarations ---------------------------------------------------------------------------

template <class M>
struct MemberTraits;
template <class O, class V>
struct MemberTraits<V O::*> {
  using Owner = O;
  using Value = V;
};
template <auto Member>
using OwnerOf = typename MemberTraits<decltype(Member)>::Owner;
template <auto Member>
using ValueOf = typename MemberTraits<decltype(Member)>::Value;

template <auto Member, class Codec = Json<ValueOf<Member>>>
constexpr Field<OwnerOf<Member>> field(std::string_view key, Presence presence = Presence::Required,
                                       std::string_view alias = {}) {
  using Owner = OwnerOf<Member>;
  return {key, alias, presence, [](JsonReader& r, Owner& o) { Codec::read(r, o.*Member); },
          [](JsonWriter& w, const Owner& o) { Codec::write(w, o.*Member); }, nullptr};
}

// An optional field that is written only when it holds a value and reads null as no value; it
// may be missing in both forms.
template <auto Member, class Codec = Json<ValueOf<Member>>>
constexpr Field<OwnerOf<Member>> optional_field(std::string_view key) {
  using Owner = OwnerOf<Member>;
  return {key, {}, Presence::Defaulted, [](JsonReader& r, Owner& o) { Codec::read(r, o.*Member); },
          [](JsonWriter& w, const Owner& o) { Codec::write(w, o.*Member); },
          [](const Owner& o) { return (o.*Member).has_value(); }};
}

// ---- Shared failures and the variant-name reader (record_codec.cpp) ---------------------------------

// "struct {name} with {count} element(s)": what an array form too short was expected to hold.
std::string record_length_text(std::string_view name, std::size_t field_count);
// "invalid length {count}, expected {expected}" at the closing bracket the reader stands at.
[[noreturn]] void fail_invalid_length(JsonReader& r, std::size_t count, std::string_view expected);

// The valid names as unknown-variant texts list them: "`A`", "`A` or `B`", "one of `A`, `B`, `C`".
std::string expected_names_text(std::span<const std::string_view> names);

enum class VariantShape : std::uint8_t { Unit, Newtype, Struct };

struct VariantTag {
  std::size_t index = 0;
  bool keyed = false;  // read from an object, whose value and closing brace are still to come
};

// Reads a variant's name: a string holding it, or an object whose single key it is (the reader
// then stands at that key's value). A name outside `names` fails as an unknown variant; a variant
// that carries data, given as a bare string, fails as a unit variant found.
VariantTag read_variant_tag(JsonReader& r, std::span<const std::string_view> names,
                            std::span<const VariantShape> shapes);
// The null after the name of a keyed variant without data.
void read_unit_body(JsonReader& r);
// The closing brace of a keyed variant.
void end_keyed_variant(JsonReader& r);

// ---- Records ------------------------------------------------------------------------------------

template <class T>
std::size_t find_field(std::span<const Field<T>> fields, std::string_view key, std::size_t hint) {
  // Written documents list the keys in table order, so the search starts after the last match.
  const std::size_t n = fields.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = hint + k < n ? hint + k : hint + k - n;
    if (fields[i].key == key || (!fields[i].alias.empty() && fields[i].alias == key)) return i;
  }
  return n;
}

// Reads a record of `fields` from its object or array form into `out`, which holds the values
// that missing defaulted fields keep. `name` is the record's name in error texts.
template <class T>
void read_record(JsonReader& r, T& out, std::string_view name, std::span<const Field<T>> fields) {
  const int c = r.peek();
  if (c == '{') {
    r.enter();
    std::uint64_t seen = 0;
    std::size_t hint = 0;
    bool first = true;
    while (r.next_key(first)) {
      const std::size_t i = find_field(fields, r.key(), hint);
      if (i == fields.size()) {
        r.colon();
        r.skip_value();
        continue;
      }
      const std::uint64_t bit = std::uint64_t{1} << i;
      if ((seen & bit) != 0) {
        r.fail_at(r.key_end(), "duplicate field `" + std::string(fields[i].key) + "`");
      }
      seen |= bit;
      r.colon();
      fields[i].read(r, out);
      hint = i + 1;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if ((seen & (std::uint64_t{1} << i)) == 0 && fields[i].presence == Presence::Required) {
        r.fail_at(r.offset(), "missing field `" + std::string(fields[i].key) + "`");
      }
    }
    r.leave();
    return;
  }
  if (c == '[') {
    r.enter();
    bool first = true;
    std::size_t i = 0;
    for (; i < fields.size() && r.next_element(first); ++i) fields[i].read(r, out);
    if (i == fields.size()) {
      r.end_fixed_array();
      return;
    }
    for (std::size_t j = i; j < fields.size(); ++j) {
      if (fields[j].presence != Presence::Defaulted) {
        fail_invalid_length(r, j, record_length_text(name, fields.size()));
      }
    }
    r.leave();
    return;
  }
  r.fail_invalid_type("struct " + std::string(name));
}

template <class T>
void write_record(JsonWriter& w, const T& value, std::span<const Field<T>> fields) {
  w.raw('{');
  bool first = true;
  for (const Field<T>& f : fields) {
    if (f.written != nullptr && !f.written(value)) continue;
    if (!first) w.raw(',');
    first = false;
    w.key(f.key);
    f.write(w, value);
  }
  w.raw('}');
}

template <class T>
  requires TabledRecord<T>
struct Json<T> {
  // The object form tracks the keys met in one 64-bit mask.
  static_assert(RecordTable<T>::fields.size() <= 64);

  static void read(JsonReader& r, T& v) {
    read_record<T>(r, v, RecordTable<T>::name, RecordTable<T>::fields);
  }
  static void write(JsonWriter& w, const T& v) { write_record<T>(w, v, RecordTable<T>::fields); }
};

// ---- Scalars --------------------------------------------------------------------------------------

template <>
struct Json<std::string> {
  static void read(JsonReader& r, std::string& v) { r.string(v, "a string"); }
  static void write(JsonWriter& w, const std::string& v) { w.string(v); }
};

template <>
struct Json<EntityType> {
  static void read(JsonReader& r, EntityType& v) {
    std::string name;
    r.string(name, "a string");
    v = EntityType(std::move(name));
  }
  static void write(JsonWriter& w, const EntityType& v) { w.string(v.as_str()); }
};

template <>
struct Json<bool> {
  static void read(JsonReader& r, bool& v) { v = r.boolean("a boolean"); }
  static void write(JsonWriter& w, bool v) { w.boolean(v); }
};

template <>
struct Json<double> {
  static void read(JsonReader& r, double& v) { v = r.f64(); }
  static void write(JsonWriter& w, double v) { w.f64(v); }
};

template <>
struct Json<std::uint32_t> {
  static void read(JsonReader& r, std::uint32_t& v) { v = r.integer<std::uint32_t>("u32"); }
  static void write(JsonWriter& w, std::uint32_t v) { w.unsigned_integer(v); }
};

template <>
struct Json<std::uint64_t> {
  static void read(JsonReader& r, std::uint64_t& v) { v = r.integer<std::uint64_t>("u64"); }
  static void write(JsonWriter& w, std::uint64_t v) { w.unsigned_integer(v); }
};

template <>
struct Json<std::int32_t> {
  static void read(JsonReader& r, std::int32_t& v) { v = r.integer<std::int32_t>("i32"); }
  static void write(JsonWriter& w, std::int32_t v) { w.signed_integer(v); }
};

// An unsigned 64-bit index, which error texts call usize.
struct UsizeCodec {
  static void read(JsonReader& r, std::uint64_t& v) { v = r.integer<std::uint64_t>("usize"); }
  static void write(JsonWriter& w, std::uint64_t v) { w.unsigned_integer(v); }
};

// ---- Containers -----------------------------------------------------------------------------------

// A value or null.
template <class T>
struct Json<std::optional<T>> {
  static void read(JsonReader& r, std::optional<T>& v) {
    if (r.take_null()) {
      v.reset();
      return;
    }
    v.emplace();
    Json<T>::read(r, *v);
  }
  static void write(JsonWriter& w, const std::optional<T>& v) {
    if (v) {
      Json<T>::write(w, *v);
    } else {
      w.null();
    }
  }
};

template <class T>
struct Json<BoxedOptional<T>> {
  static void read(JsonReader& r, BoxedOptional<T>& v) {
    if (r.take_null()) {
      v.reset();
      return;
    }
    Json<T>::read(r, v.emplace());
  }
  static void write(JsonWriter& w, const BoxedOptional<T>& v) {
    if (v) {
      Json<T>::write(w, *v);
    } else {
      w.null();
    }
  }
};

// A list: an array of any length.
template <class T>
struct Json<std::vector<T>> {
  static void read(JsonReader& r, std::vector<T>& v) {
    if (r.peek() != '[') r.fail_invalid_type("a sequence");
    r.enter();
    v.clear();
    bool first = true;
    while (r.next_element(first)) {
      if constexpr (std::is_same_v<T, bool>) {
        bool element = false;
        Json<bool>::read(r, element);
        v.push_back(element);
      } else {
        // Read in place: a fault discards the whole list anyway.
        Json<T>::read(r, v.emplace_back());
      }
    }
    r.leave();
  }
  static void write(JsonWriter& w, const std::vector<T>& v) {
    w.raw('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) w.raw(',');
      Json<T>::write(w, v[i]);
    }
    w.raw(']');
  }
};

// A pair or longer tuple: an array of exactly its elements.
template <class Tuple>
struct TupleCodec {
  static constexpr std::size_t kSize = std::tuple_size_v<Tuple>;

  static std::string expected() { return "a tuple of size " + std::to_string(kSize); }

  static void read(JsonReader& r, Tuple& v) {
    if (r.peek() != '[') r.fail_invalid_type(expected());
    r.enter();
    bool first = true;
    read_elements(r, v, first, std::make_index_sequence<kSize>{});
    r.end_fixed_array();
  }
  static void write(JsonWriter& w, const Tuple& v) {
    w.raw('[');
    write_elements(w, v, std::make_index_sequence<kSize>{});
    w.raw(']');
  }

 private:
  template <std::size_t... I>
  static void read_elements(JsonReader& r, Tuple& v, bool& first, std::index_sequence<I...>) {
    const auto one = [&](auto& element, std::size_t index) {
      if (!r.next_element(first)) fail_invalid_length(r, index, expected());
      Json<std::remove_cvref_t<decltype(element)>>::read(r, element);
    };
    (one(std::get<I>(v), I), ...);
  }
  template <std::size_t... I>
  static void write_elements(JsonWriter& w, const Tuple& v, std::index_sequence<I...>) {
    const auto one = [&](const auto& element, std::size_t index) {
      if (index > 0) w.raw(',');
      Json<std::remove_cvref_t<decltype(element)>>::write(w, element);
    };
    (one(std::get<I>(v), I), ...);
  }
};

template <class A, class B>
struct Json<std::pair<A, B>> : TupleCodec<std::pair<A, B>> {};
template <class... Ts>
struct Json<std::tuple<Ts...>> : TupleCodec<std::tuple<Ts...>> {};

// A map from names to counts: an object; a key met again replaces the value read before.
template <class K, class V, std::size_t N>
struct Json<OrderedMap<K, V, N>> {
  // Up to this many entries repeated keys are found by a scan; beyond it through a hash index,
  // so a huge map cannot make the read quadratic.
  static constexpr std::size_t kLinearKeySearchLimit = 16;

  static void read(JsonReader& r, OrderedMap<K, V, N>& v) {
    if (r.peek() != '{') r.fail_invalid_type("a map");
    r.enter();
    std::vector<std::pair<K, V>> entries;
    std::unordered_map<std::string, std::size_t> index;
    bool first = true;
    while (r.next_key(first)) {
      std::string key(r.key());
      r.colon();
      V value{};
      Json<V>::read(r, value);
      if (auto* earlier = find_entry(entries, index, key)) {
        *earlier = std::move(value);
        continue;
      }
      if (!index.empty() || entries.size() == kLinearKeySearchLimit) {
        if (index.empty()) {
          for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(text_of(entries[i].first), i);
        }
        index.emplace(key, entries.size());
      }
      entries.emplace_back(K(std::move(key)), std::move(value));
    }
    r.leave();
    v = OrderedMap<K, V, N>::from_distinct(std::move(entries));
  }

  static void write(JsonWriter& w, const OrderedMap<K, V, N>& v) {
    w.raw('{');
    bool first = true;
    for (const auto& [key, value] : v) {
      if (!first) w.raw(',');
      first = false;
      w.string(text_of(key));
      w.raw(':');
      Json<V>::write(w, value);
    }
    w.raw('}');
  }

 private:
  static std::string_view text_of(const K& key) {
    if constexpr (std::is_same_v<K, std::string>) {
      return key;
    } else {
      return key.as_str();
    }
  }
  static V* find_entry(std::vector<std::pair<K, V>>& entries,
                       const std::unordered_map<std::string, std::size_t>& index, const std::string& key) {
    if (!index.empty()) {
      const auto it = index.find(key);
      return it == index.end() ? nullptr : &entries[it->second].second;
    }
    for (auto& entry : entries) {
      if (text_of(entry.first) == key) return &entry.second;
    }
    return nullptr;
  }
};

// ---- Enumerations ---------------------------------------------------------------------------------

template <class E>
  requires NamedEnum<E>
struct Json<E> {
  static constexpr std::array<VariantShape,
                              std::tuple_size_v<std::remove_cvref_t<decltype(EnumNames<E>::names)>>>
      kShapes{};  // all Unit

  static void read(JsonReader& r, E& v) {
    const VariantTag tag = read_variant_tag(r, EnumNames<E>::names, kShapes);
    if (tag.keyed) {
      read_unit_body(r);
      end_keyed_variant(r);
    }
    v = static_cast<E>(tag.index);
  }
  static void write(JsonWriter& w, E v) { w.string(EnumNames<E>::names[static_cast<std::size_t>(v)]); }
};

template <class T>
constexpr std::string_view variant_name() {
  if constexpr (UnitAlternative<T>) {
    return UnitVariant<T>::name;
  } else {
    return RecordTable<T>::variant;
  }
}

// A tagged enumeration as a std::variant: an alternative without data is its name as a string (or
// an object of its name and null); one with fields an object whose single key is its name and
// whose value is the record of its fields (object or array form).
template <class... Ts>
struct Json<std::variant<Ts...>> {
  using Variant = std::variant<Ts...>;
  static constexpr std::array<std::string_view, sizeof...(Ts)> kNames{variant_name<Ts>()...};
  static constexpr std::array<VariantShape, sizeof...(Ts)> kShapes{
      (UnitAlternative<Ts> ? VariantShape::Unit : VariantShape::Struct)...};

  static void read(JsonReader& r, Variant& v) {
    const VariantTag tag = read_variant_tag(r, kNames, kShapes);
    kReaders[tag.index](r, v, tag.keyed);
    if (tag.keyed) end_keyed_variant(r);
  }

  static void write(JsonWriter& w, const Variant& v) {
    std::visit(
        [&](const auto& alternative) {
          using T = std::remove_cvref_t<decltype(alternative)>;
          if constexpr (UnitAlternative<T>) {
            w.string(UnitVariant<T>::name);
          } else {
            w.raw('{');
            w.key(RecordTable<T>::variant);
            Json<T>::write(w, alternative);
            w.raw('}');
          }
        },
        v);
  }

 private:
  template <std::size_t I>
  static void read_alternative(JsonReader& r, Variant& v, bool keyed) {
    using T = std::variant_alternative_t<I, Variant>;
    T& alternative = v.template emplace<I>();
    if constexpr (UnitAlternative<T>) {
      if (keyed) read_unit_body(r);
    } else {
      Json<T>::read(r, alternative);
    }
  }
  template <std::size_t... I>
  static constexpr auto make_readers(std::index_sequence<I...>) {
    return std::array<void (*)(JsonReader&, Variant&, bool), sizeof...(I)>{&read_alternative<I>...};
  }
  static constexpr auto kReaders = make_readers(std::index_sequence_for<Ts...>{});
};

// ---- Records with a field table -------------------------------------------------------------------

// A record described by its field table (components.hpp) is saved by that table: the same names in
// the same order, with the table's marks for what a save may leave out or name otherwise.
template <class T, std::size_t I>
constexpr Field<T> described_field() {
  constexpr auto kDef = field_at<I>(MessageSchema<T>::fields);
  using Value = std::remove_cvref_t<decltype(std::declval<T&>().*(kDef.member))>;
  using Codec = std::conditional_t<kDef.saved_as_index, UsizeCodec, Json<Value>>;
  return {kDef.name, kDef.saved_alias, kDef.saved,
          [](JsonReader& r, T& o) { Codec::read(r, o.*(field_at<I>(MessageSchema<T>::fields).member)); },
          [](JsonWriter& w, const T& o) { Codec::write(w, o.*(field_at<I>(MessageSchema<T>::fields).member)); },
          nullptr};
}

template <class T, std::size_t... I>
constexpr std::array<Field<T>, sizeof...(I)> described_fields(std::index_sequence<I...>) {
  return {described_field<T, I>()...};
}

template <class T>
  requires SchemaRecord<T>
struct RecordTable<T> {
  static constexpr std::string_view name = MessageSchema<T>::name;
  static constexpr std::array<Field<T>, kFieldCount<T>> fields =
      described_fields<T>(std::make_index_sequence<kFieldCount<T>>{});
};

}  // namespace ormela::world::persistence
