/*
 * Holds the out-of-line half of a pull reader over one MessagePack payload. The inline head reader
 * passes each marker that has a fixed part after it to `read_head_after`, which fills in the
 * number or length and leaves any payload unread; skipping and describing a value start from such
 * a head. They all advance the same read position and charge nesting to one shared budget, and
 * errors leave as exceptions through `throw_decode`.
 */
#include "msgpack_reader.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "debug_text.hpp"
#include "float_text.hpp"
#include "utf8.hpp"

namespace ormela {
namespace {

constexpr std::uint8_t kNil = 0xc0;
constexpr std::uint8_t kReserved = 0xc1;

}  // namespace

void throw_decode(DecodeError error) { throw DecodeFailure(std::move(error)); }

// Validates a second time to get the detail text, since `require_utf8` uses the result only as a
// yes or no. Throws even for valid bytes, then with an empty detail.
void fail_utf8(std::string_view bytes) {
  const auto error = validate_utf8(bytes);
  throw_decode(DecodeError::invalid_utf8(error ? error->text() : std::string()));
}

template <typename T>
T MsgpackReader::read_big_endian() {
  if (remaining() < sizeof(T)) throw_decode(DecodeError::data_read(false));
  std::array<unsigned char, sizeof(T)> bytes;
  std::memcpy(bytes.data(), pos_, sizeof(T));
  pos_ += sizeof(T);
  std::uint64_t value = 0;
  // The first byte ends up most significant whatever the host's byte order: 0x01 0x2c gives 1 *
  // 256 + 44 = 300.
  for (const unsigned char b : bytes) value = (value << 8) | b;
  if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(value));
  } else if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<double>(value);
  } else {
    // For signed types the narrowing restores the sign: an int 8 byte 0xff is 255 in `value` and
    // becomes -1.
    return static_cast<T>(value);
  }
}

std::uint32_t MsgpackReader::read_length(int bytes) {
  switch (bytes) {
    case 1: return read_big_endian<std::uint8_t>();
    case 2: return read_big_endian<std::uint16_t>();
    default: return read_big_endian<std::uint32_t>();
  }
}

void MsgpackReader::read_injected(MsgpackHead& h) {
  h.type = MsgpackHead::Type::UInt;
  h.marker = kInjectedMarker;
  h.uint = *injected_;
  // Without the reset every later read would return this same byte and the stream would never
  // advance.
  injected_.reset();
}

void MsgpackReader::read_head_after(MsgpackHead& h) {
  using Type = MsgpackHead::Type;
  const std::uint8_t m = h.marker;
  switch (m) {
    case kNil: h.type = Type::Nil; break;
    case kReserved: throw_decode(DecodeError::wrong_marker(m));
    case 0xc4: h.type = Type::Bin; h.length = read_length(1); break;
    case 0xc5: h.type = Type::Bin; h.length = read_length(2); break;
    case 0xc6: h.type = Type::Bin; h.length = read_length(4); break;
    case 0xc7: case 0xc8: case 0xc9:
      h.type = Type::Ext;
      // 0xc7, 0xc8 and 0xc9 give lengths of 1, 2 and 4 bytes.
      h.length = read_length(1 << (m - 0xc7));
      // Must be consumed here, so that a later `take(h.length)` starts at the payload itself.
      read_big_endian<std::uint8_t>();  // ext type byte
      break;
    case 0xca: h.type = Type::F32; h.real = read_big_endian<float>(); break;
    case 0xcb: h.type = Type::F64; h.real = read_big_endian<double>(); break;
    case 0xcc: h.type = Type::UInt; h.uint = read_big_endian<std::uint8_t>(); break;
    case 0xcd: h.type = Type::UInt; h.uint = read_big_endian<std::uint16_t>(); break;
    case 0xce: h.type = Type::UInt; h.uint = read_big_endian<std::uint32_t>(); break;
    case 0xcf: h.type = Type::UInt; h.uint = read_big_endian<std::uint64_t>(); break;
    case 0xd0: h.type = Type::SInt; h.sint = read_big_endian<std::int8_t>(); break;
    case 0xd1: h.type = Type::SInt; h.sint = read_big_endian<std::int16_t>(); break;
    case 0xd2: h.type = Type::SInt; h.sint = read_big_endian<std::int32_t>(); break;
    case 0xd3: h.type = Type::SInt; h.sint = read_big_endian<std::int64_t>(); break;
    case 0xd4: case 0xd5: case 0xd6: case 0xd7: case 0xd8:
      h.type = Type::Ext;
      // The marker alone fixes the payload size: 0xd4 gives 1 byte, 0xd6 gives 4, 0xd8 gives 16.
      h.length = 1u << (m - 0xd4);
      read_big_endian<std::uint8_t>();  // ext type byte
      break;
    case 0xd9: h.type = Type::Str; h.length = read_length(1); break;
    case 0xda: h.type = Type::Str; h.length = read_length(2); break;
    case 0xdb: h.type = Type::Str; h.length = read_length(4); break;
    case 0xdc: h.type = Type::Array; h.length = read_length(2); break;
    case 0xdd: h.type = Type::Array; h.length = read_length(4); break;
    case 0xde: h.type = Type::Map; h.length = read_length(2); break;
    default: h.type = Type::Map; h.length = read_length(4); break;  // 0xdf
  }
}

void MsgpackReader::enter() {
  // Throws before changing the budget. From 1024, at most 1023 levels can be open at once.
  if (budget_ <= 1) throw_decode(DecodeError::depth_limit());
  --budget_;
}

void MsgpackReader::skip_value() {
  using Type = MsgpackHead::Type;
  // Values still to skip on each open level; the budget bounds how many levels can be open. Left
  // uninitialised: a level's entry is written when it opens, before it is read.
  std::array<std::uint64_t, kNestingBudget> outer;
  std::size_t depth = 0;
  std::uint64_t left = 1;
  for (;;) {
    if (left == 0) {
      if (depth == 0) return;
      leave();
      left = outer[--depth];
      continue;
    }
    // Counted off before the head is read, so the count saved for an outer level no longer
    // includes the container being opened.
    --left;
    const MsgpackHead h = read_head();
    switch (h.type) {
      case Type::Str:
      case Type::Bin:
        take(h.length);
        break;
      case Type::Ext:
        enter();
        take(h.length);
        leave();
        break;
      case Type::Array:
      case Type::Map:
        // Has to come before the write to `outer`: its limit keeps `depth` inside the array.
        enter();
        outer[depth++] = left;
        // A map entry is two values, key and value; 64 bits keep the doubling of a 32-bit count
        // from overflowing. An empty container sets 0 and is closed on the next pass.
        left = h.type == Type::Array ? std::uint64_t{h.length} : std::uint64_t{h.length} * 2;
        break;
      default:
        break;
    }
  }
}

std::string MsgpackReader::found_text(const MsgpackHead& h) {
  using Type = MsgpackHead::Type;
  std::string out;
  switch (h.type) {
    case Type::Nil: return "unit value";
    case Type::Bool: return h.boolean ? "boolean `true`" : "boolean `false`";
    case Type::UInt: return "integer `" + std::to_string(h.uint) + "`";
    case Type::SInt: return "integer `" + std::to_string(h.sint) + "`";
    case Type::F32:
    case Type::F64:
      out = "floating point `";
      append_found_float(out, h.real);
      out += '`';
      return out;
    case Type::Str: {
      const std::string_view bytes = take(h.length);
      require_utf8(bytes);
      out = "string ";
      append_debug_quoted(out, bytes);
      return out;
    }
    case Type::Bin:
      take(h.length);
      return "byte array";
    case Type::Array:
      // The pair leaves the budget unchanged but still throws when no level is left. The elements
      // stay unread, so the reader is not at the next sibling value afterwards.
      enter();
      leave();
      return "sequence";
    case Type::Map:
      enter();
      leave();
      return "map";
    case Type::Ext:
      enter();
      leave();
      return "newtype struct";
  }
  return out;
}

}  // namespace ormela
