/*
 * Encodes small shared shapes: arrays as a header with the element count followed by exactly that
 * many values, and an optional string as itself or nil.
 */
#include "wire_writes.hpp"

namespace ormela::wire {

void write_pair(MsgpackWriter& w, const I32Pair& p) {
  w.write_array_header(2);
  w.write_int(p.first);
  w.write_int(p.second);
}

void write_pair(MsgpackWriter& w, const U32Pair& p) {
  w.write_array_header(2);
  w.write_uint(p.first);
  w.write_uint(p.second);
}

void write_strings(MsgpackWriter& w, const std::vector<std::string>& list) {
  w.write_array_header(list.size());
  for (const auto& s : list) w.write_str(s);
}

void write_materials(MsgpackWriter& w, const std::vector<MaterialCount>& list) {
  w.write_array_header(list.size());
  for (const auto& [type, count] : list) {
    // Each entry is its own two-element array: two materials give an outer header of 2 and two
    // inner pairs.
    w.write_array_header(2);
    w.write_str(type.as_str());
    w.write_uint(count);
  }
}

void write_optional(MsgpackWriter& w, const std::optional<std::string>& v) {
  if (v) {
    w.write_str(*v);
  } else {
    w.write_nil();
  }
}

}  // namespace ormela::wire
