#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "decode_error.hpp"
#include "utf8.hpp"

namespace ormela {

// Thrown inside the decoder at the first error; `decode_client_message` turns it into its result.
class DecodeFailure : public std::exception {
 public:
  explicit DecodeFailure(DecodeError error) : error_(std::move(error)) {}
  const DecodeError& error() const { return error_; }
  const char* what() const noexcept override { return "client message decode failure"; }

 private:
  DecodeError error_;
};

[[noreturn]] void throw_decode(DecodeError error);

// One MessagePack value's marker and the fixed part after it (its number, or the length of what
// follows). The payload of a str, bin or ext and the elements of an array or map are still unread.
struct MsgpackHead {
  enum class Type : std::uint8_t { Nil, Bool, UInt, SInt, F32, F64, Str, Bin, Array, Map, Ext };

  Type type = Type::Nil;
  std::uint8_t marker = 0;
  bool boolean = false;
  std::uint64_t uint = 0;  // UInt: positive fixint and uint 8 to 64
  std::int64_t sint = 0;   // SInt: negative fixint and int 8 to 64
  double real = 0.0;       // F32 (widened) and F64
  std::uint32_t length = 0;  // Str, Bin, Ext: payload bytes; Array: elements; Map: entries
};

// True for the markers of numbers, nil and booleans: the only ones that number and bool fields
// look past before refusing.
inline bool is_scalar_marker(std::uint8_t m) {
  return m <= 0x7f || m >= 0xe0 || m == 0xc0 || m == 0xc2 || m == 0xc3 || (m >= 0xca && m <= 0xd3);
}

// A streaming reader over one frame. It reads in place, never allocates from a declared length
// (every length is checked against the bytes that remain first), keeps at most one peeked marker
// and tracks the nesting budget. Every error is thrown as DecodeFailure.
class MsgpackReader {
 public:
  static constexpr int kNestingBudget = 1024;

  explicit MsgpackReader(std::string_view payload)
      : pos_(payload.data()), end_(payload.data() + payload.size()) {}

  // Looks at the next marker without consuming it; MarkerRead when the payload has ended.
  [[gnu::always_inline]] std::uint8_t peek_marker() {
    if (injected_) return kInjectedMarker;
    if (!peeked_) {
      if (pos_ == end_) throw_decode(DecodeError::marker_read());
      peeked_ = static_cast<std::uint8_t>(*pos_++);
    }
    return *peeked_;
  }

  // Consumes the next marker and its fixed part. The byte 0xc1 is refused as WrongMarker. The
  // markers that carry everything in their one byte are read here, inline, since they make up
  // most of every frame; the others in read_head_after.
  // Always inlined, with the one head returned from every path, so that the caller's head lives
  // in registers: built in memory byte by byte and copied out whole, it stalls every read.
  [[gnu::always_inline]] MsgpackHead read_head() {
    using Type = MsgpackHead::Type;
    MsgpackHead h;
    if (injected_) {
      read_injected(h);
      return h;
    }
    const std::uint8_t m = peek_marker();
    peeked_.reset();
    h.marker = m;
    if (m <= 0x7f) {
      h.type = Type::UInt;
      h.uint = m;
    } else if (m >= 0xa0 && m <= 0xbf) {
      h.type = Type::Str;
      h.length = m & 0x1f;
    } else if (m <= 0x8f) {
      h.type = Type::Map;
      h.length = m & 0x0f;
    } else if (m <= 0x9f) {
      h.type = Type::Array;
      h.length = m & 0x0f;
    } else if (m >= 0xe0) {
      h.type = Type::SInt;
      h.sint = static_cast<std::int8_t>(m);
    } else if (m == 0xc2 || m == 0xc3) {
      h.type = Type::Bool;
      h.boolean = m == 0xc3;
    } else {
      read_head_after(h);
    }
    return h;
  }

  // Consumes up to `max` booleans in a row and calls `on_true(k)` for the k-th one read when it is
  // true; stops before any other value. Answers how many were read (none while a marker is peeked
  // or a byte injected). The fast path of lists of booleans; any other value is then read the
  // general way.
  template <class OnTrue>
  [[gnu::always_inline]] std::uint32_t read_bool_run(std::uint32_t max, OnTrue on_true) {
    if (injected_ || peeked_) return 0;
    const std::size_t n = std::min<std::size_t>(max, remaining());
    std::uint32_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // Eight markers at a time while all eight are booleans (0xc2 or 0xc3: they differ in the
      // lowest bit only, which is then each one's value); the rest one at a time below.
      constexpr std::uint64_t kLowBits = 0x0101010101010101;
      constexpr std::uint64_t kAllFalse = 0xc2c2c2c2c2c2c2c2;
      constexpr std::uint32_t kChunk = sizeof(std::uint64_t);
      for (; k + kChunk <= n; k += kChunk) {
        std::uint64_t chunk;
        std::memcpy(&chunk, pos_ + k, sizeof chunk);
        if ((chunk & ~kLowBits) != kAllFalse) break;
        for (std::uint64_t trues = chunk & kLowBits; trues != 0; trues &= trues - 1) {
          on_true(k + static_cast<std::uint32_t>(std::countr_zero(trues)) / 8);
        }
      }
    }
    for (; k < n; ++k) {
      const auto m = static_cast<std::uint8_t>(pos_[k]);
      if ((m & 0xfe) != 0xc2) break;
      if (m == 0xc3) on_true(k);
    }
    pos_ += k;
    return k;
  }

  // Consumes the next value when it is a positive fixint (0 to 127) and nothing was peeked or
  // injected before, and answers true with it in `out`; else reads nothing and answers false.
  [[gnu::always_inline]] bool try_read_fixint(std::uint8_t& out) {
    if (injected_ || peeked_ || pos_ == end_) return false;
    const auto m = static_cast<std::uint8_t>(*pos_);
    if (m > 0x7f) return false;
    out = m;
    ++pos_;
    return true;
  }

  // Consumes `length` payload bytes; DataRead ("unexpected end of file") when fewer remain.
  std::string_view take(std::uint32_t length) {
    if (remaining() < length) throw_decode(DecodeError::data_read(true));
    const std::string_view bytes(pos_, length);
    pos_ += length;
    return bytes;
  }

  // One level deeper / back out. Entering when the budget is at 1 gives DepthLimit.
  void enter();
  void leave() { ++budget_; }

  // Reads one whole value and discards it (containers, ext values and strings included, strings
  // unchecked), under the nesting budget and without recursion.
  void skip_value();

  // Makes the next value read a positive integer holding `byte` instead of reading the stream:
  // how the elements of a bin taken as a sequence of bytes are decoded.
  void inject_byte(std::uint8_t byte) { injected_ = byte; }

  // Consumes what is left of a value whose head is `head` as far as needed to describe it, and
  // returns the text for what was found: "integer `5`", "string \"x\"", "sequence" and so on.
  // A str that is not UTF-8 gives InvalidUtf8; containers and ext values take a nesting level.
  std::string found_text(const MsgpackHead& head);

  std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }

 private:
  // The marker an injected byte reads as: uint 8.
  static constexpr std::uint8_t kInjectedMarker = 0xcc;

  // Fills in the head of the injected byte, which is consumed.
  void read_injected(MsgpackHead& h);
  // Fills in the head of a marker (already consumed, in `h.marker`) whose fixed part follows it.
  void read_head_after(MsgpackHead& h);
  template <typename T>
  T read_big_endian();
  std::uint32_t read_length(int bytes);

  const char* pos_;
  const char* end_;
  std::optional<std::uint8_t> peeked_;
  std::optional<std::uint8_t> injected_;
  int budget_ = kNestingBudget;
};

// Fails with InvalidUtf8 and the position detail of bytes that are not UTF-8.
[[noreturn]] void fail_utf8(std::string_view bytes);

// Checks that `bytes`, read from a str, are UTF-8; InvalidUtf8 with the position detail if not.
inline void require_utf8(std::string_view bytes) {
  if (!is_ascii(bytes) && validate_utf8(bytes)) fail_utf8(bytes);
}

}  // namespace ormela
