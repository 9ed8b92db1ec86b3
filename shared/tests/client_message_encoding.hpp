#pragma once
// Test-side encoder of client messages in the server's own MessagePack conventions: records as the
// array of their fields, an absent optional value as nil, a unit enum as its name, a unit variant
// as its bare name and a struct variant as a one-entry map from its name to the array of its
// fields. Used to check that the decoder takes back everything written this way.

#include <string>
#include <tuple>
#include <variant>

#include "client_messages.hpp"
#include "msgpack_writer.hpp"

namespace ormela::test {

inline void encode(MsgpackWriter& w, const std::string& v) { w.write_str(v); }
inline void encode(MsgpackWriter& w, std::int32_t v) { w.write_int(v); }
inline void encode(MsgpackWriter& w, std::uint32_t v) { w.write_uint(v); }
inline void encode(MsgpackWriter& w, double v) { w.write_f64(v); }
inline void encode(MsgpackWriter& w, bool v) { w.write_bool(v); }
inline void encode(MsgpackWriter& w, ZoneType v) { write(w, v); }
inline void encode(MsgpackWriter& w, const InteriorLayout& v) { write(w, v); }
inline void encode(MsgpackWriter& w, const WorkPriorityMap& v) {
  w.write_map_header(v.size());
  for (const auto& [key, value] : v) {
    w.write_str(key);
    w.write_uint(value);
  }
}
template <SchemaRecord T>
void encode(MsgpackWriter& w, const T& record);
template <class T>
void encode(MsgpackWriter& w, const std::optional<T>& v) {
  if (v) {
    encode(w, *v);
  } else {
    w.write_nil();
  }
}
template <class T>
void encode(MsgpackWriter& w, const std::vector<T>& v) {
  w.write_array_header(v.size());
  for (const auto& e : v) encode(w, static_cast<const T&>(e));
}
template <SchemaRecord T>
void encode(MsgpackWriter& w, const T& record) {
  w.write_array_header(kFieldCount<T>);
  MessageSchema<T>::fields.for_each([&](const auto& f) { encode(w, record.*(f.member)); });
}

// With `by_index`, the variant index stands for the name.
inline std::string encode_message(const ClientMessage& message, bool by_index = false) {
  MsgpackWriter w;
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        const auto write_identifier = [&] {
          if (by_index) {
            w.write_uint(message.index());
          } else {
            w.write_str(MessageSchema<T>::name);
          }
        };
        if constexpr (kFieldCount<T> == 0) {
          write_identifier();
        } else {
          w.write_map_header(1);
          write_identifier();
          encode(w, m);
        }
      },
      message);
  return std::string(w.bytes().begin(), w.bytes().end());
}

}  // namespace ormela::test
