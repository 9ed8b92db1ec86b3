#pragma once

// Writers for the small shapes the component and message encoders share: pairs, string lists,
// material lists and optional values (nil when absent). Internal to the wire library.

#include <optional>
#include <string>
#include <vector>

#include "components.hpp"
#include "msgpack_writer.hpp"

namespace ormela::wire {

// [first, second].
void write_pair(MsgpackWriter& w, const I32Pair& p);
void write_pair(MsgpackWriter& w, const U32Pair& p);
// An array of strings.
void write_strings(MsgpackWriter& w, const std::vector<std::string>& list);
// An array of [type, count] pairs.
void write_materials(MsgpackWriter& w, const std::vector<MaterialCount>& list);
// The string, or nil.
void write_optional(MsgpackWriter& w, const std::optional<std::string>& v);

// The pair, or nil.
template <class P>
void write_optional_pair(MsgpackWriter& w, const std::optional<P>& p) {
  if (p) {
    write_pair(w, *p);
  } else {
    w.write_nil();
  }
}

}  // namespace ormela::wire
