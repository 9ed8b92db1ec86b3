#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ormela {

// The encoded forms of a small set of values, each at most `Slot` bytes, made once so that long
// runs of them are written as copies (see MsgpackWriter::write_forms). Form k is the first size[k]
// bytes of bytes[k].
template <std::size_t Count, std::size_t Slot>
struct EncodedForms {
  std::array<std::array<std::uint8_t, Slot>, Count> bytes{};
  std::array<std::uint8_t, Count> size{};
};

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
  // Writes into `room` from its start, so a reused buffer costs no fresh memory. The bytes it
  // already holds are not part of the output: they are the first room made ready, overwritten as
  // the writer goes, so reusing a buffer costs no zeroing up to its old size.
  explicit MsgpackWriter(std::vector<std::uint8_t> room) : buf_(std::move(room)) {}

  MsgpackWriter(const MsgpackWriter&) = default;
  MsgpackWriter& operator=(const MsgpackWriter&) = default;
  // A writer moved from is empty (its buffer went with the move).
  MsgpackWriter(MsgpackWriter&& other) noexcept
      : buf_(std::move(other.buf_)), len_(std::exchange(other.len_, 0)), max_bytes_(other.max_bytes_) {
    other.buf_.clear();
  }
  MsgpackWriter& operator=(MsgpackWriter&& other) noexcept {
    if (this != &other) {
      buf_ = std::move(other.buf_);
      len_ = std::exchange(other.len_, 0);
      max_bytes_ = other.max_bytes_;
      other.buf_.clear();
    }
    return *this;
  }

  void write_nil() { put1(0xc0); }
  // `n` nils in a row, as one fill.
  void write_nils(std::size_t n) {
    if (n == 0) return;
    std::memset(claim(n), 0xc0, n);
  }
  void write_bool(bool v) { put1(v ? 0xc3 : 0xc2); }

  // Unsigned integer in its shortest form.
  void write_uint(std::uint64_t v) {
    if (v <= kPositiveFixintMax) {
      put1(static_cast<std::uint8_t>(v));
    } else if (v <= std::numeric_limits<std::uint8_t>::max()) {
      put_tagged_be<std::uint8_t>(0xcc, static_cast<std::uint8_t>(v));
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
      put_tagged_be<std::uint8_t>(0xd0, static_cast<std::uint8_t>(v));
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
    const std::size_t n = s.size();
    if (n <= kFixstrMax) {
      // The short form's header and body in one piece of room.
      std::uint8_t* at = claim(1 + n);
      at[0] = static_cast<std::uint8_t>(0xa0 | n);
      copy_bytes(at + 1, reinterpret_cast<const std::uint8_t*>(s.data()), n);
      return;
    }
    write_str_header(n);
    put(reinterpret_cast<const std::uint8_t*>(s.data()), n);
  }

  void write_bin(std::span<const std::uint8_t> data) {
    const std::size_t n = data.size();
    if (n <= std::numeric_limits<std::uint8_t>::max()) {
      put_tagged_be<std::uint8_t>(0xc4, static_cast<std::uint8_t>(n));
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
      put_tagged_be<std::uint8_t>(0xd9, static_cast<std::uint8_t>(n));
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

  // Pairs of integers one after another, each a two-element array of its numbers as write_int
  // writes them. A run of pairs whose numbers all lie in 0..127 (the cells of every map but the
  // largest) takes three bytes a pair, written into room claimed for the whole run.
  template <class Int>
  void write_int_pairs(std::span<const std::pair<Int, Int>> pairs) {
    static_assert(std::is_integral_v<Int> && sizeof(Int) <= sizeof(std::int32_t),
                  "numbers of at most 32 bits, which write_int takes whole");
    const auto small = [](Int v) {
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)) <= kPositiveFixintMax;
    };
    std::size_t i = 0;
    while (i < pairs.size()) {
      std::size_t run_end = i;
      while (run_end < pairs.size() && small(pairs[run_end].first) && small(pairs[run_end].second)) ++run_end;
      if (run_end == i) {
        write_array_header(2);
        write_int(static_cast<std::int64_t>(pairs[i].first));
        write_int(static_cast<std::int64_t>(pairs[i].second));
        ++i;
        continue;
      }
      std::uint8_t* at = claim(kSmallPairBytes * (run_end - i));
      for (; i < run_end; ++i, at += kSmallPairBytes) {
        at[0] = kPairHeader;
        at[1] = static_cast<std::uint8_t>(pairs[i].first);
        at[2] = static_cast<std::uint8_t>(pairs[i].second);
      }
    }
  }

  // Writes the forms of `keys` (each an index into `forms`) one after another, as if each value
  // were written in turn. The run's room is claimed at once; each form is then one copy of its
  // whole fixed-size slot (no length-driven copy), the cursor moving on by the form's real size so
  // that the next form overwrites the slack. Near the run's end, where a whole slot no longer
  // fits, forms are copied by their exact size.
  template <std::size_t Count, std::size_t Slot, class Key>
  void write_forms(const EncodedForms<Count, Slot>& forms, std::span<const Key> keys) {
    std::size_t total = 0;
    for (const Key key : keys) total += forms.size[static_cast<std::size_t>(key)];
    if (total == 0) return;
    std::uint8_t* cursor = claim(total);
    const std::uint8_t* const end = cursor + total;
    for (const Key key : keys) {
      const auto k = static_cast<std::size_t>(key);
      if (static_cast<std::size_t>(end - cursor) >= Slot) {
        std::memcpy(cursor, forms.bytes[k].data(), Slot);
      } else {
        copy_bytes(cursor, forms.bytes[k].data(), forms.size[k]);
      }
      cursor += forms.size[k];
    }
  }

  // Makes room for `n` bytes in all without writing any (capped at the byte limit), so a caller
  // that knows about how large its message will be saves the buffer's regrowth.
  void reserve(std::size_t n) {
    const std::size_t want = std::min(n, max_bytes_);
    if (want <= buf_.capacity()) return;
    buf_.resize(len_);  // only the written bytes move
    buf_.reserve(want);
  }

  // The bytes written so far.
  std::span<const std::uint8_t> bytes() const { return {buf_.data(), len_}; }
  // Hands over the bytes written; the writer is empty afterwards.
  std::vector<std::uint8_t> take() {
    buf_.resize(len_);
    std::vector<std::uint8_t> out = std::move(buf_);
    buf_.clear();
    len_ = 0;
    return out;
  }
  std::size_t size() const { return len_; }

 private:
  static constexpr std::uint64_t kPositiveFixintMax = 0x7f;
  static constexpr std::int64_t kNegativeFixintMin = -32;
  static constexpr std::size_t kFixstrMax = 31;
  static constexpr std::size_t kFixcountMax = 15;
  // A two-element array's header, and a pair of positive fixints with it.
  static constexpr std::uint8_t kPairHeader = 0x92;
  static constexpr std::size_t kSmallPairBytes = 3;
  static constexpr std::size_t kInitialCapacity = 64;
  static constexpr std::size_t kShortCopyBytes = 16;
  // Room made ready for writing at a time: the buffer's elements past the written bytes are this
  // much zeroed room, so writes are plain stores through a pointer (never one append per byte).
  static constexpr std::size_t kRoomStepBytes = 4096;

  static std::uint32_t checked_u32(std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max()) {
      throw std::length_error("MessagePack length does not fit in 32 bits");
    }
    return static_cast<std::uint32_t>(n);
  }

  // The place of the next `n` bytes, which the caller then writes; counts them as written. The
  // buffer's size is the room made ready (at least the written bytes), so this is a compare and an
  // add; making more room is out of line.
  std::uint8_t* claim(std::size_t n) {
    if (n > buf_.size() - len_) [[unlikely]] make_room(n);
    std::uint8_t* at = buf_.data() + len_;
    len_ += n;
    return at;
  }

  // Makes ready room for n more bytes, never past the byte limit: the allocation doubles (at
  // least) when it is full, and a step of it is readied at a time, so little is zeroed ahead of
  // the bytes themselves. Kept out of line so that the writes stay small enough to be inlined.
  [[gnu::noinline]] void make_room(std::size_t n) {
    if (n > max_bytes_ - len_) throw std::length_error("MessagePack output limit reached");
    const std::size_t need = len_ + n;
    if (need > buf_.capacity()) {
      std::size_t want = std::max({need, buf_.capacity() * 2, kInitialCapacity});
      want = std::min(want, max_bytes_);
      buf_.resize(len_);  // only the written bytes move
      buf_.reserve(want);
    }
    const std::size_t ready = std::min({std::max(need, len_ + kRoomStepBytes), buf_.capacity(), max_bytes_});
    buf_.resize(ready);
  }

  // Copies n bytes. A short run (most keys and names) is two fixed-size copies of its head and its
  // tail, which overlap in the middle, so that neither its source nor its destination is read or
  // written past the n bytes and no loop runs per byte.
  static void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    if (n >= kShortCopyBytes) {
      if (n > 2 * kShortCopyBytes) {
        std::memcpy(to, from, n);
      } else {
        copy_head_tail<kShortCopyBytes>(to, from, n);
      }
    } else if (n >= 8) {
      copy_head_tail<8>(to, from, n);
    } else if (n >= 4) {
      copy_head_tail<4>(to, from, n);
    } else if (n != 0) {
      // 1 to 3 bytes: the first, the middle and the last (some of them the same byte).
      to[0] = from[0];
      to[n >> 1] = from[n >> 1];
      to[n - 1] = from[n - 1];
    }
  }

  // n in [Width, 2 * Width]: the first Width bytes and the last Width bytes.
  template <std::size_t Width>
  static void copy_head_tail(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    std::array<std::uint8_t, Width> head;
    std::array<std::uint8_t, Width> tail;
    std::memcpy(head.data(), from, Width);
    std::memcpy(tail.data(), from + n - Width, Width);
    std::memcpy(to, head.data(), Width);
    std::memcpy(to + n - Width, tail.data(), Width);
  }

  void put1(std::uint8_t b) { *claim(1) = b; }

  void put(const std::uint8_t* data, std::size_t n) {
    if (n == 0) return;  // an empty run may come with no buffer behind it
    copy_bytes(claim(n), data, n);
  }

  // The tag and the value's bytes, most significant first, as two stores.
  template <class U>
  void put_tagged_be(std::uint8_t tag, U v) {
    std::uint8_t* at = claim(1 + sizeof(U));
    at[0] = tag;
    if constexpr (sizeof(U) > 1 && std::endian::native == std::endian::little) {
      if constexpr (sizeof(U) == 2) v = __builtin_bswap16(v);
      if constexpr (sizeof(U) == 4) v = __builtin_bswap32(v);
      if constexpr (sizeof(U) == 8) v = __builtin_bswap64(v);
    }
    std::memcpy(at + 1, &v, sizeof(U));
  }

  // The bytes written come first; the rest of the buffer's elements are room made ready, and its
  // capacity is the room allocated for more.
  std::vector<std::uint8_t> buf_;
  std::size_t len_ = 0;
  std::size_t max_bytes_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace ormela
