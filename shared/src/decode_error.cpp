/*
 * Builds the value that describes a failed MessagePack decode and turns it into text. The
 * factories start from a default DecodeError and set only what their kind needs, so the other
 * fields keep their defaults and errors of the same kind and data compare equal. Rendering
 * switches on the kind and reads the matching field; a wrong marker is named from its byte by
 * range, with a table for the markers that carry no value.
 */
#include "decode_error.hpp"

#include <array>
#include <string_view>

namespace ormela {
namespace {

constexpr std::string_view kFillBuffer = "failed to fill whole buffer";
constexpr std::string_view kUnexpectedEof = "unexpected end of file";

// Names of the markers 0xc0 to 0xdf, which carry nothing in the byte itself.
constexpr std::array<std::string_view, 32> kFixedMarkerNames = {
    "Null",     "Reserved", "False",    "True",     "Bin8",     "Bin16",     "Bin32",   "Ext8",
    "Ext16",    "Ext32",    "F32",      "F64",      "U8",       "U16",       "U32",     "U64",
    "I8",       "I16",      "I32",      "I64",      "FixExt1",  "FixExt2",   "FixExt4", "FixExt8",
    "FixExt16", "Str8",     "Str16",    "Str32",    "Array16",  "Array32",   "Map16",   "Map32",
};

}  // namespace

// Relies on MarkerRead being the default value of kind.
DecodeError DecodeError::marker_read() { return DecodeError{}; }

DecodeError DecodeError::data_read(bool inside_payload) {
  DecodeError e;
  e.kind = Kind::DataRead;
  e.end_of_payload = inside_payload;
  return e;
}

DecodeError DecodeError::wrong_marker(std::uint8_t marker) {
  DecodeError e;
  e.kind = Kind::WrongMarker;
  e.marker = marker;
  return e;
}

DecodeError DecodeError::length_mismatch(std::uint64_t count) {
  DecodeError e;
  e.kind = Kind::LengthMismatch;
  e.count = count;
  return e;
}

DecodeError DecodeError::message(std::string text) {
  DecodeError e;
  e.kind = Kind::Message;
  e.detail = std::move(text);
  return e;
}

DecodeError DecodeError::invalid_utf8(std::string detail) {
  DecodeError e;
  e.kind = Kind::InvalidUtf8;
  e.detail = std::move(detail);
  return e;
}

DecodeError DecodeError::depth_limit() {
  DecodeError e;
  e.kind = Kind::DepthLimit;
  return e;
}

std::string DecodeError::text() const {
  switch (kind) {
    case Kind::MarkerRead:
      return std::string("IO error while reading marker: ").append(kFillBuffer);
    case Kind::DataRead:
      return std::string("IO error while reading data: ")
          .append(end_of_payload ? kUnexpectedEof : kFillBuffer);
    case Kind::WrongMarker:
      return "wrong msgpack marker " + msgpack_marker_name(marker);
    case Kind::LengthMismatch:
      return "array had incorrect length, expected " + std::to_string(count);
    case Kind::Message:
      return detail;
    case Kind::InvalidUtf8:
      return "string found to be invalid utf8: " + detail;
    case Kind::DepthLimit:
      return "depth limit exceeded";
  }
  // Reached only if kind holds a value outside the enumerators.
  return {};
}

std::string msgpack_marker_name(std::uint8_t marker) {
  const auto with_count = [](std::string_view name, int n) {
    return std::string(name) + "(" + std::to_string(n) + ")";
  };
  // The tests run in ascending order, each relying on the earlier ones to have taken the lower
  // bytes. The mask then leaves the embedded count: 0x93 gives FixArray(3), and 0xbf gives
  // FixStr(31).
  if (marker <= 0x7f) return with_count("FixPos", marker);
  if (marker <= 0x8f) return with_count("FixMap", marker & 0x0f);
  if (marker <= 0x9f) return with_count("FixArray", marker & 0x0f);
  if (marker <= 0xbf) return with_count("FixStr", marker & 0x1f);
  // Here marker is 0xc0 to 0xdf, so the index stays within 0 to 31; 0xd9 gives 25, Str8. The table
  // order must follow the byte values.
  if (marker <= 0xdf) return std::string(kFixedMarkerNames[marker - 0xc0]);
  // The remaining bytes, 0xe0 to 0xff, are themselves the signed value: 0xe0 is -32 and 0xff is
  // -1.
  return with_count("FixNeg", static_cast<std::int8_t>(marker));
}

}  // namespace ormela
