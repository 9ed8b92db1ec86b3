#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace ormela {

// Writes MessagePack values straight into one growing byte buffer, always in the one strict form
// the server uses: integers in their shortest form, every float as a 64-bit float (cb), strings as
// str (never bin), lists and maps with the shortest count header. Big-endian throughout.
//
// A writer may be given a byte limit; a write that would take the buffer past it throws
// std::length_error, just as a failed allocation throws std::bad_alloc. The message encoder turns
// both into its encode error.
class MsgpackWriter {
 public:
  MsgpackWriter() = default;
  explicit MsgpackWriter(std::size_t max_bytes) : max_bytes_(max_bytes) {}
  // Writes into `room` (emptied first, its allocated room kept), so a reused buffer costs no fresh
  // memory.
  explicit MsgpackWriter(std::vector<std::uint8_t> room) : buf_(std::move(room)) { buf_.clear(); }

  void write_nil() { put1(0xc0); }
  void write_bool(bool v) { put1(v ? 0xc3 : 0xc2); }

  // Unsigned integer in its shortest form.
  void write_uint(std::uint64_t v) {
    if (v <= kPositiveFixintMax) {
      put1(static_cast<std::uint8_t>(v));
    } else if (v <= std::numeric_limits<std::uint8_t>::max()) {
      std::uint8_t b[2] = {0xcc, static_cast<std::uint8_t>(v)};
      put(b, 2);
    } else if (v <= std::numeric_limits<std::uint16_t>::max()) {
      put_tagged_be<std::uint16_t>(0xcd, static_cast<std::uint16_t>(v));
    } else if (v <= std::numeric_limits<std::uint32_t>::max()) {
      put_tagged_be<std::uint32_t>(0xce, static_cast<std::uint32_t>(v));
    } else {
      put_tagged_be<std::uint64_t>(0xcf, v);
    }
  }

  // Signed integer: a non-negative value takes the unsigned forms; a negative one the negative
  // fixint (-32..-1) or the shortest of int 8/16/32/64.
  void write_int(std::int64_t v) {
    if (v >= 0) {
      write_uint(static_cast<std::uint64_t>(v));
    } else if (v >= kNegativeFixintMin) {
      put1(static_cast<std::uint8_t>(v));
    } else if (v >= std::numeric_limits<std::int8_t>::min()) {
      std::uint8_t b[2] = {0xd0, static_cast<std::uint8_t>(v)};
      put(b, 2);
    } else if (v >= std::numeric_limits<std::int16_t>::min()) {
      put_tagged_be<std::uint16_t>(0xd1, static_cast<std::uint16_t>(v));
    } else if (v >= std::numeric_limits<std::int32_t>::min()) {
      put_tagged_be<std::uint32_t>(0xd2, static_cast<std::uint32_t>(v));
    } else {
      put_tagged_be<std::uint64_t>(0xd3, static_cast<std::uint64_t>(v));
    }
  }

  // Always the 64-bit float form, also for whole numbers, zero, infinities and NaN.
  void write_f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put_tagged_be<std::uint64_t>(0xcb, bits);
  }

  void write_str(std::string_view s) {
    write_str_header(s.size());
    put(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  }

  void write_bin(std::span<const std::uint8_t> data) {
    const std::size_t n = data.size();
    if (n <= std::numeric_limits<std::uint8_t>::max()) {
      std::uint8_t b[2] = {0xc4, static_cast<std::uint8_t>(n)};
      put(b, 2);
    } else if (n <= std::numeric_limits<std::uint16_t>::max()) {
      put_tagged_be<std::uint16_t>(0xc5, static_cast<std::uint16_t>(n));
    } else {
      put_tagged_be<std::uint32_t>(0xc6, checked_u32(n));
    }
    put(data.data(), n);
  }

  void write_str_header(std::size_t n) {
    if (n <= kFixstrMax) {
      put1(static_cast<std::uint8_t>(0xa0 | n));
    } else if (n <= std::numeric_limits<std::uint8_t>::max()) {
      std::uint8_t b[2] = {0xd9, static_cast<std::uint8_t>(n)};
      put(b, 2);
    } else if (n <= std::numeric_limits<std::uint16_t>::max()) {
      put_tagged_be<std::uint16_t>(0xda, static_cast<std::uint16_t>(n));
    } else {
      put_tagged_be<std::uint32_t>(0xdb, checked_u32(n));
    }
  }

  void write_array_header(std::size_t n) {
    if (n <= kFixcountMax) {
      put1(static_cast<std::uint8_t>(0x90 | n));
    } else if (n <= std::numeric_limits<std::uint16_t>::max()) {
      put_tagged_be<std::uint16_t>(0xdc, static_cast<std::uint16_t>(n));
    } else {
      put_tagged_be<std::uint32_t>(0xdd, checked_u32(n));
    }
  }

  void write_map_header(std::size_t n) {
    if (n <= kFixcountMax) {
      put1(static_cast<std::uint8_t>(0x80 | n));
    } else if (n <= std::numeric_limits<std::uint16_t>::max()) {
      put_tagged_be<std::uint16_t>(0xde, static_cast<std::uint16_t>(n));
    } else {
      put_tagged_be<std::uint32_t>(0xdf, checked_u32(n));
    }
  }

  // Makes room for `n` bytes in all without writing any (capped at the byte limit), so a caller
  // that knows about how large its message will be saves the buffer's regrowth.
  void reserve(std::size_t n) { buf_.reserve(std::min(n, max_bytes_)); }

  // The bytes written so far.
  std::span<const std::uint8_t> bytes() const { return {buf_.data(), buf_.size()}; }
  // Hands over the bytes written; the writer is empty afterwards.
  std::vector<std::uint8_t> take() {
    std::vector<std::uint8_t> out = std::move(buf_);
    buf_.clear();
    return out;
  }
  std::size_t size() const { return buf_.size(); }

 private:
  static constexpr std::uint64_t kPositiveFixintMax = 0x7f;
  static constexpr std::int64_t kNegativeFixintMin = -32;
  static constexpr std::size_t kFixstrMax = 31;
  static constexpr std::size_t kFixcountMax = 15;
  static constexpr std::size_t kInitialCapacity = 64;
  static constexpr std::size_t kShortPutBytes = 16;

  static std::uint32_t checked_u32(std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max()) {
      throw std::length_error("MessagePack length does not fit in 32 bits");
    }
    return static_cast<std::uint32_t>(n);
  }

  // Makes room for n more bytes: the room doubles (at least), but never past the byte limit. Only
  // the room grows; nothing is written (or zeroed) ahead of the bytes themselves. Kept out of line
  // so that the appends, which seldom need it, stay small enough to be inlined where they are used.
  [[gnu::noinline]] void grow(std::size_t n) {
    const std::size_t len = buf_.size();
    if (n > max_bytes_ - len) throw std::length_error("MessagePack output limit reached");
    std::size_t want = std::max({len + n, buf_.capacity() * 2, kInitialCapacity});
    want = std::min(want, max_bytes_);
    buf_.reserve(want);
  }

  void put1(std::uint8_t b) {
    if (buf_.size() == buf_.capacity()) [[unlikely]] {
      put1_after_growing(b);
      return;
    }
    buf_.push_back(b);  // there is room: no reallocation path is left here
  }

  [[gnu::noinline]] void put1_after_growing(std::uint8_t b) {
    grow(1);
    buf_.push_back(b);
  }

  // Short runs (tags, numbers, most names) are appended byte by byte into the room made for them:
  // cheaper than the general range insert, which copies through a library call.
  void put(const std::uint8_t* data, std::size_t n) {
    if (n > kShortPutBytes || n > buf_.capacity() - buf_.size()) [[unlikely]] {
      put_long(data, n);
      return;
    }
    for (std::size_t i = 0; i < n; ++i) put1(data[i]);
  }

  [[gnu::noinline]] void put_long(const std::uint8_t* data, std::size_t n) {
    if (n > buf_.capacity() - buf_.size()) grow(n);
    buf_.insert(buf_.end(), data, data + n);
  }

  template <class U>
  void put_tagged_be(std::uint8_t tag, U v) {
    std::uint8_t b[1 + sizeof(U)];
    b[0] = tag;
    for (std::size_t i = 0; i < sizeof(U); ++i) {
      b[1 + i] = static_cast<std::uint8_t>(v >> (8 * (sizeof(U) - 1 - i)));
    }
    put(b, sizeof b);
  }

  // The bytes written; its capacity is the room allocated for more.
  std::vector<std::uint8_t> buf_;
  std::size_t max_bytes_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace ormela
