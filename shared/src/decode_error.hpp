#pragma once

#include <cstdint>
#include <string>

namespace ormela {

// Why a client frame could not be decoded. The text of each kind is fixed; the caller logs it.
struct DecodeError {
  enum class Kind : std::uint8_t {
    MarkerRead,      // the payload ended where a marker byte was expected
    DataRead,        // the payload ended inside a length, number, type byte or payload
    WrongMarker,     // a marker that cannot stand where it was found
    LengthMismatch,  // a map or array of the wrong length
    Message,         // a composed type, value, length, name, duplicate or missing-field text
    InvalidUtf8,     // a str whose bytes are not UTF-8
    DepthLimit,      // the nesting budget ran out
  };

  Kind kind = Kind::MarkerRead;
  // WrongMarker: the marker byte.
  std::uint8_t marker = 0;
  // LengthMismatch: the count it names.
  std::uint64_t count = 0;
  // DataRead: true when the payload ended inside a str, bin or ext payload.
  bool end_of_payload = false;
  // Message: the composed text; InvalidUtf8: the position detail.
  std::string detail;

  static DecodeError marker_read();
  static DecodeError data_read(bool inside_payload);
  static DecodeError wrong_marker(std::uint8_t marker);
  static DecodeError length_mismatch(std::uint64_t count);
  static DecodeError message(std::string text);
  static DecodeError invalid_utf8(std::string detail);
  static DecodeError depth_limit();

  // The text that the connection reader logs.
  std::string text() const;

  bool operator==(const DecodeError&) const = default;
};

// The name of a MessagePack marker byte as error texts give it: "FixPos(5)", "Str8", "FixNeg(-1)".
std::string msgpack_marker_name(std::uint8_t marker);

}  // namespace ormela
