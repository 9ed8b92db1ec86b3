#pragma once

// The MessagePack form of every record that has a field table: the array of its fields in table
// order. A field's value is written by the general wire rules: an absent optional is nil and a
// present one its bare value; a list is an array and a list of small integer pairs is written as a
// run; a pair or tuple is an array; a map of names is a map in its own entry order; a union of
// records is the alternative it holds (write_alternative); an enum, a name or another record is
// written by its own writer. Everything is chosen at compile time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "field_table.hpp"
#include "msgpack_writer.hpp"
#include "ordered_map.hpp"

namespace ormela {

template <SchemaRecord T>
void write(MsgpackWriter& w, const T& record);
template <SchemaRecord A>
void write_alternative(MsgpackWriter& w, const A& alternative);

namespace record_msgpack {

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <class T>
inline constexpr bool kIsList = false;
template <class T>
inline constexpr bool kIsList<std::vector<T>> = true;

template <class T>
inline constexpr bool kIsTuple = false;
template <class A, class B>
inline constexpr bool kIsTuple<std::pair<A, B>> = true;
template <class... Ts>
inline constexpr bool kIsTuple<std::tuple<Ts...>> = true;

template <class T>
inline constexpr bool kIsMap = false;
template <class K, class V, std::size_t N>
inline constexpr bool kIsMap<OrderedMap<K, V, N>> = true;

// A list of pairs of integers of at most 32 bits: cells, offsets and sprite cells.
template <class T>
inline constexpr bool kIsIntPairList = false;
template <class Int>
  requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool> && sizeof(Int) <= sizeof(std::int32_t))
inline constexpr bool kIsIntPairList<std::vector<std::pair<Int, Int>>> = true;

// A std::variant of records: a union sent as the alternative it holds.
template <class T>
inline constexpr bool kIsUnion = false;
template <class... Ts>
  requires(SchemaRecord<Ts> && ...)
inline constexpr bool kIsUnion<std::variant<Ts...>> = true;

template <class K>
std::string_view key_text(const K& key) {
  if constexpr (std::is_same_v<K, std::string>) {
    return key;
  } else {
    return key.as_str();
  }
}

template <class V>
void write_value(MsgpackWriter& w, const V& v) {
  if constexpr (std::is_same_v<V, bool>) {
    w.write_bool(v);
  } else if constexpr (std::is_same_v<V, double>) {
    w.write_f64(v);
  } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
    w.write_int(v);
  } else if constexpr (std::is_integral_v<V>) {
    w.write_uint(v);
  } else if constexpr (std::is_same_v<V, std::string>) {
    w.write_str(v);
  } else if constexpr (kIsOptional<V>) {
    if (v) {
      write_value(w, *v);
    } else {
      w.write_nil();
    }
  } else if constexpr (kIsIntPairList<V>) {
    w.write_array_header(v.size());
    w.write_int_pairs(std::span<const typename V::value_type>(v));
  } else if constexpr (kIsList<V>) {
    w.write_array_header(v.size());
    for (const auto& element : v) write_value(w, static_cast<const typename V::value_type&>(element));
  } else if constexpr (kIsTuple<V>) {
    w.write_array_header(std::tuple_size_v<V>);
    std::apply([&w](const auto&... element) { (write_value(w, element), ...); }, v);
  } else if constexpr (kIsMap<V>) {
    w.write_map_header(v.size());
    for (const auto& [key, value] : v) {
      w.write_str(key_text(key));
      write_value(w, value);
    }
  } else if constexpr (kIsUnion<V>) {
    std::visit([&w](const auto& alternative) { write_alternative(w, alternative); }, v);
  } else {
    write(w, v);  // an enum, a name or a record: its own writer
  }
}

template <class T, std::size_t... I>
void write_fields(MsgpackWriter& w, const T& record, std::index_sequence<I...>) {
  (write_value(w, record.*(field_at<I>(MessageSchema<T>::fields).member)), ...);
}

}  // namespace record_msgpack

template <SchemaRecord T>
void write(MsgpackWriter& w, const T& record) {
  w.write_array_header(kFieldCount<T>);
  record_msgpack::write_fields(w, record, std::make_index_sequence<kFieldCount<T>>{});
}

// The start of a union's alternative that has fields, up to its value: a one-entry map from the
// alternative's name to its one value (a newtype alternative) or to the array of its fields, whose
// header this writes. Writers that write an alternative's fields in pieces start it with this.
template <SchemaRecord A>
  requires(kFieldCount<A> > 0)
void begin_alternative(MsgpackWriter& w) {
  // Read as a constant, so that the name's length is known where it is written.
  constexpr std::string_view kName = MessageSchema<A>::name;
  w.write_map_header(1);
  w.write_str(kName);
  if constexpr (!NewtypeAlternative<A>) w.write_array_header(kFieldCount<A>);
}

// One alternative of a union: without fields its bare name, else begin_alternative and its value.
template <SchemaRecord A>
void write_alternative(MsgpackWriter& w, const A& alternative) {
  if constexpr (kFieldCount<A> == 0) {
    constexpr std::string_view kName = MessageSchema<A>::name;
    w.write_str(kName);
  } else if constexpr (NewtypeAlternative<A>) {
    static_assert(kFieldCount<A> == 1, "a newtype alternative carries one value");
    begin_alternative<A>(w);
    record_msgpack::write_value(w, alternative.*(field_at<0>(MessageSchema<A>::fields).member));
  } else {
    begin_alternative<A>(w);
    record_msgpack::write_fields(w, alternative, std::make_index_sequence<kFieldCount<A>>{});
  }
}

}  // namespace ormela
