#include "client_message_decoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "debug_text.hpp"
#include "msgpack_reader.hpp"
#include "utf8.hpp"

namespace ormela {
namespace {

using Type = MsgpackHead::Type;

constexpr std::uint8_t kNilMarker = 0xc0;
// A list never reserves room for more than this many bytes of elements up front; it grows as
// elements actually arrive.
constexpr std::size_t kMaxReserveBytes = std::size_t{1} << 20;
// Maps with more entries than this find repeated keys through a hash index instead of a scan.
constexpr std::size_t kLinearKeySearchLimit = 16;

[[noreturn]] void fail_invalid_type(const std::string& found, std::string_view expected) {
  throw_decode(DecodeError::message("invalid type: " + found + ", expected " + std::string(expected)));
}

[[noreturn]] void fail_invalid_value(const std::string& found, std::string_view expected) {
  throw_decode(
      DecodeError::message("invalid value: " + found + ", expected " + std::string(expected)));
}

[[noreturn]] void fail_unknown_variant(std::string_view name_as_sent,
                                       std::span<const std::string_view> names) {
  // The name is client text: non-printable characters are escaped so it cannot break a log line,
  // and a long one is cut so it cannot flood the log.
  std::string text = "unknown variant `";
  append_debug_escaped_cut(text, name_as_sent);
  text += "`, expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += '`';
    text += names[i];
    text += '`';
  }
  throw_decode(DecodeError::message(std::move(text)));
}

std::string integer_text(const MsgpackHead& h) {
  return "integer `" + (h.type == Type::UInt ? std::to_string(h.uint) : std::to_string(h.sint)) +
         "`";
}

// Finds a name among a fixed list by its bytes: an open-addressed table keyed on the length and the
// first and last bytes, so a lookup compares the bytes of one name, rarely two, instead of
// walking the list.
template <std::size_t N>
class NameIndex {
 public:
  constexpr explicit NameIndex(const std::array<std::string_view, N>& names) : names_(names) {
    for (std::size_t i = 0; i < N; ++i) {
      std::size_t slot = slot_of(names[i]);
      while (slots_[slot] != 0) slot = (slot + 1) % kSlots;
      slots_[slot] = static_cast<std::uint16_t>(i + 1);
    }
  }

  std::span<const std::string_view> names() const { return names_; }

  // The position of the first name equal to `bytes`, or N when there is none.
  std::size_t find(std::string_view bytes) const {
    for (std::size_t slot = slot_of(bytes);; slot = (slot + 1) % kSlots) {
      const std::size_t entry = slots_[slot];
      if (entry == 0) return N;
      if (names_[entry - 1] == bytes) return entry - 1;
    }
  }

 private:
  // At least four slots per name keeps the runs short, and one is always empty.
  static constexpr std::size_t kSlots = std::bit_ceil(N * 4 + 1);
  static_assert(N < std::numeric_limits<std::uint16_t>::max());

  static constexpr std::size_t slot_of(std::string_view s) {
    if (s.empty()) return 0;
    const std::size_t first = static_cast<unsigned char>(s.front());
    const std::size_t last = static_cast<unsigned char>(s.back());
    return (s.size() * 31 + first * 7 + last) % kSlots;
  }

  std::array<std::string_view, N> names_;
  std::array<std::uint16_t, kSlots> slots_{};
};

constexpr NameIndex kZoneTypeIndex{kZoneTypeNames};

// Reads a variant identifier whose head has been read: a name as str or bin, or an unsigned index.
template <std::size_t N>
std::size_t read_identifier(MsgpackReader& r, const MsgpackHead& h, const NameIndex<N>& index) {
  const std::span<const std::string_view> names = index.names();
  switch (h.type) {
    case Type::Str:
    case Type::Bin: {
      const std::string_view bytes = r.take(h.length);
      if (const std::size_t found = index.find(bytes); found < N) return found;
      if (h.type == Type::Str) {
        require_utf8(bytes);
        fail_unknown_variant(bytes, names);
      }
      fail_unknown_variant(utf8_lossy(bytes), names);
    }
    case Type::UInt:
      if (h.uint < names.size()) return static_cast<std::size_t>(h.uint);
      fail_invalid_value(integer_text(h),
                         "variant index 0 <= i < " + std::to_string(names.size()));
    default:
      fail_invalid_type(r.found_text(h), "variant identifier");
  }
}

// A unit variant in keyed form carries nil and nothing else.
void read_unit_body(MsgpackReader& r) {
  const std::uint8_t m = r.peek_marker();
  if (m != kNilMarker) throw_decode(DecodeError::wrong_marker(m));
  r.read_head();
}

// ---- Field readers -------------------------------------------------------------------------

void read_value(MsgpackReader& r, std::string& out);
void read_value(MsgpackReader& r, std::int32_t& out);
void read_value(MsgpackReader& r, std::uint32_t& out);
void read_value(MsgpackReader& r, double& out);
void read_value(MsgpackReader& r, bool& out);
void read_value(MsgpackReader& r, ZoneType& out);
void read_value(MsgpackReader& r, WorkPriorityMap& out);
template <class T>
void read_value(MsgpackReader& r, std::optional<T>& out);
template <class T>
void read_value(MsgpackReader& r, std::vector<T>& out);
void read_value(MsgpackReader& r, std::vector<ColonistSetup>& out);
template <SchemaRecord T>
void read_value(MsgpackReader& r, T& out);

// A string's bytes, viewed in the payload: a str of UTF-8, or a bin of UTF-8.
std::string_view read_string_view(MsgpackReader& r) {
  const MsgpackHead h = r.read_head();
  if (h.type == Type::Str) {
    const std::string_view bytes = r.take(h.length);
    require_utf8(bytes);
    return bytes;
  }
  if (h.type == Type::Bin) {
    const std::string_view bytes = r.take(h.length);
    if (!is_ascii(bytes) && validate_utf8(bytes)) fail_invalid_value("byte array", "a string");
    return bytes;
  }
  fail_invalid_type(r.found_text(h), "a string");
}

void read_value(MsgpackReader& r, std::string& out) {
  // Appended to the cleared field: for a field that is empty, as every field being decoded is,
  // that copies without the general replace.
  const std::string_view bytes = read_string_view(r);
  out.clear();
  out.append(bytes.data(), bytes.size());
}

// Number and bool fields refuse every marker that is not a number, nil or bool by the marker
// alone, before anything after it is read. Inlined, as read_head, so the head stays in registers.
[[gnu::always_inline]] inline MsgpackHead read_scalar_head(MsgpackReader& r) {
  const std::uint8_t m = r.peek_marker();
  if (!is_scalar_marker(m)) throw_decode(DecodeError::wrong_marker(m));
  return r.read_head();
}

template <class Int>
Int read_integer(MsgpackReader& r, std::string_view expected) {
  const MsgpackHead h = read_scalar_head(r);
  if (h.type == Type::UInt) {
    if (h.uint <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      return static_cast<Int>(h.uint);
    }
    fail_invalid_value(integer_text(h), expected);
  }
  if (h.type == Type::SInt) {
    if (h.sint >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
        h.sint <= static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
      return static_cast<Int>(h.sint);
    }
    fail_invalid_value(integer_text(h), expected);
  }
  fail_invalid_type(r.found_text(h), expected);
}

// Small positive numbers, the most common by far, are read inline.
void read_value(MsgpackReader& r, std::int32_t& out) {
  std::uint8_t small = 0;
  out = r.try_read_fixint(small) ? small : read_integer<std::int32_t>(r, "i32");
}
void read_value(MsgpackReader& r, std::uint32_t& out) {
  std::uint8_t small = 0;
  out = r.try_read_fixint(small) ? small : read_integer<std::uint32_t>(r, "u32");
}

void read_value(MsgpackReader& r, double& out) {
  const MsgpackHead h = read_scalar_head(r);
  switch (h.type) {
    case Type::F32:
    case Type::F64: out = h.real; return;
    case Type::UInt: out = static_cast<double>(h.uint); return;
    case Type::SInt: out = static_cast<double>(h.sint); return;
    default: fail_invalid_type(r.found_text(h), "f64");
  }
}

void read_value(MsgpackReader& r, bool& out) {
  const MsgpackHead h = read_scalar_head(r);
  if (h.type != Type::Bool) fail_invalid_type(r.found_text(h), "a boolean");
  out = h.boolean;
}

// A zone type as a unit enum: its name or index, or a one-entry map from either to nil.
void read_value(MsgpackReader& r, ZoneType& out) {
  MsgpackHead h = r.read_head();
  const bool keyed = h.type == Type::Map;
  if (keyed) {
    if (h.length != 1) throw_decode(DecodeError::length_mismatch(h.length));
    h = r.read_head();
  }
  out = static_cast<ZoneType>(read_identifier(r, h, kZoneTypeIndex));
  if (keyed) read_unit_body(r);
}

template <class T>
void read_value(MsgpackReader& r, std::optional<T>& out) {
  if (r.peek_marker() == kNilMarker) {
    r.read_head();
    out.reset();
    return;
  }
  out.emplace();
  read_value(r, *out);
}

// Room to reserve for `count` declared elements: never more than the bytes left could hold (each
// element takes at least one) nor more than kMaxReserveBytes worth.
template <class T>
std::size_t reserve_count(const MsgpackReader& r, std::uint64_t count) {
  return static_cast<std::size_t>(
      std::min<std::uint64_t>({count, r.remaining(), kMaxReserveBytes / sizeof(T)}));
}

// Reads one element of a list in place; `kept` tells whether the list keeps it.
template <class T>
void read_element_value(MsgpackReader& r, T& element, bool /*kept*/) {
  read_value(r, element);
}

// A list of which the first `kept` elements are kept; the rest are read into `dropped`, so each is
// checked as a kept one is, and let go. Each element is read by `read_element`. Returns how many
// elements the list holds as sent.
template <class T, class ReadElement = decltype(&read_element_value<T>)>
std::uint32_t read_list(MsgpackReader& r, std::vector<T>& out, std::size_t kept,
                        ReadElement read_element = &read_element_value<T>) {
  const MsgpackHead h = r.read_head();
  out.clear();
  if constexpr (std::is_same_v<T, bool>) {
    // Every element takes at least a byte, so a list that fits in what is left is laid out whole
    // (as far as it is kept) and read with the booleans' fast path; any other element is read (and
    // refused) as usual.
    if (h.type == Type::Array && h.length <= r.remaining()) {
      r.enter();
      out = std::vector<bool>(std::min<std::size_t>(h.length, kept), false);
      const std::size_t laid_out = out.size();
      std::uint32_t i = 0;
      while (i < h.length) {
        const std::uint32_t base = i;
        i += r.read_bool_run(h.length - i, [&](std::uint32_t k) {
          if (base + k < laid_out) out[base + k] = true;
        });
        if (i == h.length) break;
        bool element = false;
        read_value(r, element);
        if (element && i < laid_out) out[i] = true;
        ++i;
      }
      r.leave();
      return h.length;
    }
  }
  // Read in place: no element is built beside the list and moved in.
  T dropped{};
  const auto read_next = [&](std::vector<T>& list) {
    if constexpr (std::is_same_v<T, bool>) {
      bool element = false;
      read_value(r, element);
      if (list.size() < kept) list.push_back(element);
    } else if (list.size() < kept) {
      read_element(r, list.emplace_back(), true);
    } else {
      read_element(r, dropped, false);
    }
  };
  if (h.type == Type::Array) {
    r.enter();
    out.reserve(reserve_count<T>(r, std::min<std::uint64_t>(h.length, kept)));
    for (std::uint32_t i = 0; i < h.length; ++i) read_next(out);
    r.leave();
    return h.length;
  }
  if (h.type == Type::Bin) {
    // A bin is a sequence of its bytes, each an unsigned integer.
    const std::string_view bytes = r.take(h.length);
    out.reserve(reserve_count<T>(r, std::min<std::uint64_t>(bytes.size(), kept)));
    for (const char byte : bytes) {
      r.inject_byte(static_cast<std::uint8_t>(byte));
      read_next(out);
    }
    return h.length;
  }
  fail_invalid_type(r.found_text(h), "a sequence");
}

template <class T>
void read_value(MsgpackReader& r, std::vector<T>& out) {
  read_list(r, out, std::numeric_limits<std::size_t>::max());
}

// An interior layout's walls: no more rows than any interior has, and no more cells of a row than
// one past any interior's width. No interior is as wide as the first row kept at that length, so
// the refusal names that row: what it had beyond (nothing when it was sent whole) is counted in
// the layout for the text.
void read_walls(MsgpackReader& r, InteriorLayout& layout) {
  layout.cells_not_kept = 0;
  bool longest_row_seen = false;
  const auto read_row = [&layout, &longest_row_seen](MsgpackReader& reader, std::vector<bool>& row, bool kept) {
    const std::uint32_t sent = read_list(reader, row, kMaxInteriorSide + 1);
    if (!kept || longest_row_seen || row.size() <= kMaxInteriorSide) return;
    longest_row_seen = true;
    layout.cells_not_kept = sent - static_cast<std::uint32_t>(row.size());
  };
  const std::uint32_t rows = read_list(r, layout.walls, kMaxInteriorSide, read_row);
  layout.rows_not_kept = rows - static_cast<std::uint32_t>(layout.walls.size());
}

// Reads a field of a record: straight into its member, but for the fields that need the record.
template <class T, class M>
void read_field(MsgpackReader& r, T& record, M T::*member) {
  read_value(r, record.*member);
}
void read_field(MsgpackReader& r, InteriorLayout& layout, std::vector<std::vector<bool>> InteriorLayout::*) {
  read_walls(r, layout);
}

void read_value(MsgpackReader& r, std::vector<ColonistSetup>& out) { read_list(r, out, kColonistsKept); }

// A map from string to u32; a key given again replaces the earlier value in its place. Keys past the
// first kWorkPreferencesKept distinct ones are read and checked, and left out.
void read_value(MsgpackReader& r, WorkPriorityMap& out) {
  const MsgpackHead h = r.read_head();
  if (h.type != Type::Map) fail_invalid_type(r.found_text(h), "a map");
  r.enter();
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  entries.reserve(
      reserve_count<std::pair<std::string, std::uint32_t>>(r, std::min<std::uint64_t>(h.length, kWorkPreferencesKept)));
  // Keys are views into the payload, which outlives this call: the first ones in a fixed array
  // searched in order, every key in a hash index once there are more.
  std::array<std::string_view, kLinearKeySearchLimit> first_keys;
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::uint32_t i = 0; i < h.length; ++i) {
    const std::string_view key = read_string_view(r);
    std::uint32_t value = 0;
    read_value(r, value);
    std::size_t at = entries.size();
    if (entries.size() < kLinearKeySearchLimit) {
      const auto known = first_keys.begin() + static_cast<std::ptrdiff_t>(entries.size());
      at = static_cast<std::size_t>(std::find(first_keys.begin(), known, key) - first_keys.begin());
    } else {
      if (index.empty()) {
        for (std::size_t k = 0; k < first_keys.size(); ++k) index.emplace(first_keys[k], k);
      }
      const auto found = index.find(key);
      if (found != index.end()) {
        at = found->second;
      } else if (entries.size() < kWorkPreferencesKept) {
        index.emplace(key, entries.size());
      }
    }
    if (at < entries.size()) {
      entries[at].second = value;
    } else if (entries.size() < kWorkPreferencesKept) {
      if (entries.size() < kLinearKeySearchLimit) first_keys[entries.size()] = key;
      entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(value));
    }
  }
  r.leave();
  out = WorkPriorityMap::from_distinct(std::move(entries));
}

// ---- Bodies of records and struct variants -------------------------------------------------

// What the body decoder needs to know of a record: its names, its defaults, and how to decode
// the field at a position into the record.
struct BodyShape {
  std::string_view name;
  bool is_variant;  // a struct variant of ClientMessage rather than a record
  std::span<const std::string_view> field_names;
  std::span<const bool> defaulted;
  void (*decode_field)(MsgpackReader& r, void* record, std::size_t index);
};

// "struct variant ClientMessage::CreateZone" or "struct ColonistSetup".
std::string type_text(const BodyShape& shape) {
  return (shape.is_variant ? "struct variant ClientMessage::" : "struct ") + std::string(shape.name);
}

// "struct variant ClientMessage::CreateZone with 7 elements"; singular for one field.
std::string expected_text(const BodyShape& shape) {
  const std::size_t count = shape.field_names.size();
  return type_text(shape) + " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
}

[[noreturn]] void fail_invalid_length(std::size_t given, const BodyShape& shape) {
  throw_decode(DecodeError::message("invalid length " + std::to_string(given) + ", expected " +
                                    expected_text(shape)));
}

// Fields taken in declaration order from `count` elements; `bytes` is set when the elements are
// the bytes of a bin body.
void decode_positional(MsgpackReader& r, const BodyShape& shape, void* record, std::uint64_t count,
                       const char* bytes) {
  const std::size_t fields = shape.field_names.size();
  for (std::size_t i = 0; i < fields; ++i) {
    if (i < count) {
      if (bytes != nullptr) r.inject_byte(static_cast<std::uint8_t>(bytes[i]));
      shape.decode_field(r, record, i);
    } else if (!shape.defaulted[i]) {
      fail_invalid_length(i, shape);
    }
  }
  if (count > fields) throw_decode(DecodeError::length_mismatch(fields));
}

void decode_keyed(MsgpackReader& r, const BodyShape& shape, void* record, std::uint32_t entries) {
  const std::size_t fields = shape.field_names.size();
  std::uint32_t given = 0;  // one bit per field; records have far fewer than 32 fields
  for (std::uint32_t e = 0; e < entries; ++e) {
    const MsgpackHead key = r.read_head();
    std::size_t index = fields;
    if (key.type == Type::Str || key.type == Type::Bin) {
      // Names are compared as bytes, whether or not they are UTF-8.
      const std::string_view name = r.take(key.length);
      index = static_cast<std::size_t>(
          std::find(shape.field_names.begin(), shape.field_names.end(), name) -
          shape.field_names.begin());
    } else if (key.type == Type::UInt) {
      index = static_cast<std::size_t>(std::min<std::uint64_t>(key.uint, fields));
    } else {
      fail_invalid_type(r.found_text(key), "field identifier");
    }
    if (index == fields) {
      r.skip_value();
      continue;
    }
    const std::uint32_t bit = std::uint32_t{1} << index;
    if ((given & bit) != 0) {
      throw_decode(DecodeError::message("duplicate field `" + std::string(shape.field_names[index]) + "`"));
    }
    given |= bit;
    shape.decode_field(r, record, index);
  }
  for (std::size_t i = 0; i < fields; ++i) {
    if ((given & (std::uint32_t{1} << i)) == 0 && !shape.defaulted[i]) {
      throw_decode(DecodeError::message("missing field `" + std::string(shape.field_names[i]) + "`"));
    }
  }
}

// The body decoder of every record and struct variant whose head has been read: an array, a map or
// a bin.
void decode_body_after_head(MsgpackReader& r, const MsgpackHead& h, const BodyShape& shape, void* record) {
  switch (h.type) {
    case Type::Array:
      r.enter();
      decode_positional(r, shape, record, h.length, nullptr);
      r.leave();
      return;
    case Type::Map:
      r.enter();
      decode_keyed(r, shape, record, h.length);
      r.leave();
      return;
    case Type::Bin: {
      const std::string_view bytes = r.take(h.length);
      decode_positional(r, shape, record, bytes.size(), bytes.data());
      return;
    }
    default:
      fail_invalid_type(r.found_text(h), type_text(shape));
  }
}

template <class T, std::size_t... I>
void decode_field_at(MsgpackReader& r, T& record, std::size_t index, std::index_sequence<I...>) {
  (void)((index == I ? (read_field(r, record, field_at<I>(MessageSchema<T>::fields).member), true) : false) ||
         ...);
}

template <class T>
void decode_field(MsgpackReader& r, void* record, std::size_t index) {
  decode_field_at(r, *static_cast<T*>(record), index, std::make_index_sequence<kFieldCount<T>>{});
}

template <class T>
struct BodyTables {
  static constexpr auto names = MessageSchema<T>::fields.apply(
      [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; });
  static constexpr auto defaulted = MessageSchema<T>::fields.apply(
      [](const auto&... f) { return std::array<bool, sizeof...(f)>{f.defaulted...}; });
};

template <class T>
BodyShape body_shape(bool is_variant) {
  return BodyShape{MessageSchema<T>::name, is_variant, BodyTables<T>::names,
                   BodyTables<T>::defaulted, &decode_field<T>};
}

// The fields of an array body read in declaration order, each straight into its member, as
// decode_positional does through the shape.
template <class T, std::size_t... I>
void decode_array_fields(MsgpackReader& r, T& record, std::uint64_t count, bool is_variant,
                         std::index_sequence<I...>) {
  const auto field = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
    if (K < count) {
      read_field(r, record, field_at<K>(MessageSchema<T>::fields).member);
    } else if (!BodyTables<T>::defaulted[K]) {
      fail_invalid_length(K, body_shape<T>(is_variant));
    }
  };
  (field(std::integral_constant<std::size_t, I>{}), ...);
  if (count > kFieldCount<T>) throw_decode(DecodeError::length_mismatch(kFieldCount<T>));
}

// The body of a record or struct variant. The array form, the one the server's own encoding uses,
// is read without going through the shape.
template <class T>
void decode_body(MsgpackReader& r, T& record, bool is_variant) {
  const MsgpackHead h = r.read_head();
  if (h.type == Type::Array) {
    r.enter();
    decode_array_fields(r, record, h.length, is_variant, std::make_index_sequence<kFieldCount<T>>{});
    r.leave();
    return;
  }
  decode_body_after_head(r, h, body_shape<T>(is_variant), &record);
}

template <SchemaRecord T>
void read_value(MsgpackReader& r, T& out) {
  decode_body(r, out, false);
}

// ---- The message ---------------------------------------------------------------------------

template <std::size_t I>
using Alternative = std::variant_alternative_t<I, ClientMessage>;

// The variant `I`, built in the result, with its body read from the value under its key.
template <std::size_t I>
void decode_keyed_variant(MsgpackReader& r, DecodeResult& out) {
  ClientMessage& message = out.emplace<ClientMessage>(std::in_place_index<I>);
  if constexpr (kFieldCount<Alternative<I>> == 0) {
    read_unit_body(r);
  } else {
    decode_body(r, std::get<I>(message), true);
  }
}

// The variant `I` named bare, without a body: only unit variants can be.
template <std::size_t I>
void decode_bare_variant(MsgpackReader&, DecodeResult& out) {
  if constexpr (kFieldCount<Alternative<I>> != 0) {
    fail_invalid_type("unit variant", "struct variant");
  }
  out.emplace<ClientMessage>(std::in_place_index<I>);
}

// Each builds its message straight in the result, so it is never moved from a temporary.
using VariantDecoder = void (*)(MsgpackReader&, DecodeResult&);

template <std::size_t... I>
constexpr std::array<VariantDecoder, sizeof...(I)> keyed_decoders(std::index_sequence<I...>) {
  return {&decode_keyed_variant<I>...};
}
template <std::size_t... I>
constexpr std::array<VariantDecoder, sizeof...(I)> bare_decoders(std::index_sequence<I...>) {
  return {&decode_bare_variant<I>...};
}

constexpr auto kVariantIndexes = std::make_index_sequence<kClientMessageVariantCount>{};
constexpr NameIndex kVariantIndex{kClientMessageNames};
constexpr auto kKeyedDecoders = keyed_decoders(kVariantIndexes);
constexpr auto kBareDecoders = bare_decoders(kVariantIndexes);

}  // namespace

DecodeResult decode_client_message(std::string_view payload) {
  DecodeResult result;
  try {
    MsgpackReader r(payload);
    const MsgpackHead h = r.read_head();
    if (h.type == Type::Map) {
      // The keyed form: one entry from the variant to its body. This map takes no nesting level.
      if (h.length != 1) throw_decode(DecodeError::length_mismatch(h.length));
      const std::size_t index = read_identifier(r, r.read_head(), kVariantIndex);
      kKeyedDecoders[index](r, result);
    } else {
      const std::size_t index = read_identifier(r, h, kVariantIndex);
      kBareDecoders[index](r, result);
    }
  } catch (const DecodeFailure& failure) {
    result = failure.error();
  }
  return result;
}

}  // namespace ormela
