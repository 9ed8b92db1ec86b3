// The field tables of what the server writes must describe its encoder exactly, the parts written by
// hand (a map's grid, the heads of the messages written in pieces) included: every server message
// is filled with sample values through its table, then encoded twice, once by the real encoder and
// once by a plain walk over the tables that applies the general wire rules. The bytes must agree,
// so a field missing from a table, one too many, two fields in the wrong order or a field of the
// wrong type fails here.

#include "wire_schema.hpp"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "test_bytes.hpp"

namespace ormela {
namespace wire_schema_test {

using testing::to_hex;

// Hands out sample values. Every scalar takes the next count, so no two fields of a sample hold the
// same number or text and a swap of two fields shows in the bytes. A bool is one bit of its count:
// over the runs of `bit` from 0 to 15 any two bool fields differ in at least one run.
struct Sampler {
  unsigned bit = 0;
  bool optionals_present = true;  // an absent optional is nil whatever it holds
  std::size_t pick = 0;           // the alternative every union takes
  std::uint64_t count = 0;

  std::uint64_t next() { return ++count; }
};

constexpr unsigned kBoolBitRuns = 16;
constexpr std::size_t kListLength = 2;

// ---- Sample values --------------------------------------------------------------------------------

void fill(Sampler& s, std::string& v) { v = "s" + std::to_string(s.next()); }
void fill(Sampler& s, EntityType& v) { v = EntityType("t" + std::to_string(s.next())); }
void fill(Sampler& s, WorkKindName& v) { v = WorkKindName("k" + std::to_string(s.next())); }
void fill(Sampler& s, bool& v) { v = ((s.next() >> s.bit) & 1U) != 0; }
void fill(Sampler& s, double& v) { v = static_cast<double>(s.next()) + 0.25; }
template <std::signed_integral I>
void fill(Sampler& s, I& v) {
  v = static_cast<I>(-static_cast<std::int64_t>(s.next()));
}
template <std::unsigned_integral U>
  requires(!std::same_as<U, bool>)
void fill(Sampler& s, U& v) {
  // Spread over the one-byte, two-byte and four-byte forms.
  v = static_cast<U>(s.next() * 97);
}
template <SchemaEnum E>
void fill(Sampler& s, E& v) {
  v = static_cast<E>(s.next() % EnumSchema<E>::names.size());
}
template <SchemaRecord T>
void fill(Sampler& s, T& record);
template <SchemaUnion U>
void fill(Sampler& s, U& v);
template <class T>
void fill(Sampler& s, std::optional<T>& v);
template <class T>
void fill(Sampler& s, std::vector<T>& v);
template <class A, class B>
void fill(Sampler& s, std::pair<A, B>& v);
template <class K, class V, std::size_t N>
void fill(Sampler& s, OrderedMap<K, V, N>& v);

template <class T>
void fill(Sampler& s, std::optional<T>& v) {
  v.reset();
  if (!s.optionals_present) return;
  v.emplace();
  fill(s, *v);
}

template <class T>
void fill(Sampler& s, std::vector<T>& v) {
  v.clear();
  for (std::size_t i = 0; i < kListLength; ++i) {
    T value{};
    fill(s, value);
    v.push_back(std::move(value));
  }
}

template <class A, class B>
void fill(Sampler& s, std::pair<A, B>& v) {
  fill(s, v.first);
  fill(s, v.second);
}

template <class K, class V, std::size_t N>
void fill(Sampler& s, OrderedMap<K, V, N>& v) {
  v.clear();
  for (std::size_t i = 0; i < kListLength; ++i) {
    K key{};
    V value{};
    fill(s, key);
    fill(s, value);
    v.insert_or_assign(std::move(key), std::move(value));
  }
}

template <SchemaRecord T>
void fill(Sampler& s, T& record) {
  MessageSchema<T>::fields.for_each([&](const auto& f) { fill(s, record.*(f.member)); });
}

template <SchemaUnion U, std::size_t... I>
void fill_alternative(Sampler& s, U& v, std::size_t index, std::index_sequence<I...>) {
  (void)((index == I ? (fill(s, v.template emplace<I>()), true) : false) || ...);
}

template <SchemaUnion U>
void fill(Sampler& s, U& v) {
  constexpr std::size_t kAlternatives = std::variant_size_v<U>;
  fill_alternative(s, v, s.pick % kAlternatives, std::make_index_sequence<kAlternatives>{});
}

// ---- The general wire rules, walked over the tables -----------------------------------------------

void put(MsgpackWriter& w, const std::string& v) { w.write_str(v); }
void put(MsgpackWriter& w, const EntityType& v) { w.write_str(v.as_str()); }
void put(MsgpackWriter& w, const WorkKindName& v) { w.write_str(v.as_str()); }
void put(MsgpackWriter& w, bool v) { w.write_bool(v); }
void put(MsgpackWriter& w, double v) { w.write_f64(v); }
template <std::signed_integral I>
void put(MsgpackWriter& w, I v) {
  w.write_int(v);
}
template <std::unsigned_integral U>
  requires(!std::same_as<U, bool>)
void put(MsgpackWriter& w, U v) {
  w.write_uint(v);
}
template <SchemaEnum E>
void put(MsgpackWriter& w, E v) {
  w.write_str(EnumSchema<E>::names[static_cast<std::size_t>(v)]);
}
template <SchemaRecord T>
void put(MsgpackWriter& w, const T& record);
template <SchemaUnion U>
void put(MsgpackWriter& w, const U& v);
template <class T>
void put(MsgpackWriter& w, const std::optional<T>& v);
template <class T>
void put(MsgpackWriter& w, const std::vector<T>& v);
template <class A, class B>
void put(MsgpackWriter& w, const std::pair<A, B>& v);
template <class K, class V, std::size_t N>
void put(MsgpackWriter& w, const OrderedMap<K, V, N>& v);

template <class T>
void put(MsgpackWriter& w, const std::optional<T>& v) {
  if (v) {
    put(w, *v);
  } else {
    w.write_nil();
  }
}

template <class T>
void put(MsgpackWriter& w, const std::vector<T>& v) {
  w.write_array_header(v.size());
  for (const auto& element : v) put(w, static_cast<const T&>(element));
}

template <class A, class B>
void put(MsgpackWriter& w, const std::pair<A, B>& v) {
  w.write_array_header(2);
  put(w, v.first);
  put(w, v.second);
}

template <class K, class V, std::size_t N>
void put(MsgpackWriter& w, const OrderedMap<K, V, N>& v) {
  w.write_map_header(v.size());
  for (const auto& [key, value] : v) {
    put(w, key);
    put(w, value);
  }
}

template <SchemaRecord T>
void put(MsgpackWriter& w, const T& record) {
  w.write_array_header(kFieldCount<T>);
  MessageSchema<T>::fields.for_each([&](const auto& f) { put(w, record.*(f.member)); });
}

template <SchemaUnion U>
void put(MsgpackWriter& w, const U& v) {
  std::visit(
      [&w](const auto& alternative) {
        using A = std::decay_t<decltype(alternative)>;
        if constexpr (kFieldCount<A> == 0) {
          w.write_str(MessageSchema<A>::name);
        } else {
          w.write_map_header(1);
          w.write_str(MessageSchema<A>::name);
          if constexpr (NewtypeAlternative<A>) {
            static_assert(kFieldCount<A> == 1, "a newtype alternative carries one value");
            put(w, alternative.*(field_at<0>(MessageSchema<A>::fields).member));
          } else {
            put(w, alternative);
          }
        }
      },
      v);
}

std::string by_tables(const ServerMessage& message) {
  MsgpackWriter w;
  put(w, message);
  return to_hex(w.bytes());
}

std::string by_encoder(const ServerMessage& message) {
  const EncodeResult result = encode_server_message(message);
  const auto* bytes = std::get_if<EncodedMessage>(&result);
  return bytes != nullptr ? to_hex(*bytes) : "<encode error>";
}

template <std::size_t I>
ServerMessage sample_message(Sampler& s) {
  ServerMessage message(std::in_place_index<I>);
  fill(s, std::get<I>(message));
  return message;
}

template <std::size_t... I>
void expect_tables_match_encoder(std::index_sequence<I...>) {
  for (const bool present : {true, false}) {
    for (unsigned bit = 0; bit < kBoolBitRuns; ++bit) {
      Sampler s{bit, present, bit};
      const ServerMessage samples[] = {sample_message<I>(s)...};
      for (const ServerMessage& message : samples) {
        EXPECT_EQ(by_tables(message), by_encoder(message))
            << message_name(message) << " (bool bit " << bit << ", optionals " << (present ? "present" : "absent")
            << ")";
      }
    }
  }
}

TEST(WireSchema, TablesDescribeTheEncoderOfEveryServerMessage) {
  expect_tables_match_encoder(std::make_index_sequence<std::variant_size_v<ServerMessage>>{});
}

}  // namespace wire_schema_test
}  // namespace ormela
