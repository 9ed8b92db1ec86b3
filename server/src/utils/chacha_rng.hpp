#pragma once

// The world's random generator: a ChaCha keystream (20 rounds) used as a uniform source, with
// unbiased integer ranges and floating-point ranges on top.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>

namespace ormela::utils {

inline constexpr std::size_t kChaChaKeyWords = 8;
inline constexpr std::size_t kChaChaBlockWords = 16;
inline constexpr int kChaCha20Rounds = 20;

using ChaChaKey = std::array<std::uint32_t, kChaChaKeyWords>;
using ChaChaBlock = std::array<std::uint32_t, kChaChaBlockWords>;

// One ChaCha quarter round on four state words.
void chacha_quarter_round(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d);

// The ChaCha block function: state = constants, key, and the four words `tail` (block counter and
// nonce, in the layout the caller chooses); runs `rounds` rounds (an even number) and adds the
// input state.
ChaChaBlock chacha_block(const ChaChaKey& key, const std::array<std::uint32_t, 4>& tail, int rounds);

class ChaChaRng {
 public:
  using result_type = std::uint64_t;
  static constexpr std::size_t kSeedBytes = 32;

  // Keyed by 32 seed bytes (little-endian words); the block counter starts at 0, the stream id is 0.
  explicit ChaChaRng(const std::array<std::uint8_t, kSeedBytes>& seed);

  // Seeded once from the operating system's entropy; throws FatalError when none can be had.
  static ChaChaRng from_os_entropy();

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
  result_type operator()() { return next_u64(); }

  std::uint32_t next_u32();
  std::uint64_t next_u64();
  void fill_bytes(std::span<std::uint8_t> out);

  // Uniform integer in [lo, hi] (both inclusive). Unbiased. An empty range (lo above hi) is a
  // programming error and throws FatalError.
  template <class T>
    requires std::is_integral_v<T>
  T uniform_int(T lo, T hi) {
    if (hi < lo) empty_range();
    using U = std::make_unsigned_t<T>;
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<U>(hi) - static_cast<U>(lo));
    const std::uint64_t r = bounded_u64(span);
    return static_cast<T>(static_cast<U>(static_cast<U>(lo) + static_cast<U>(r)));
  }

  // Uniform integer in [lo, hi) (hi exclusive); an empty range throws FatalError.
  template <class T>
    requires std::is_integral_v<T>
  T uniform_int_below(T lo, T hi) {
    if (hi <= lo) empty_range();
    return uniform_int<T>(lo, static_cast<T>(hi - 1));
  }

  // Uniform float in [0, 1) with 53 random bits.
  double next_unit_double();
  // Uniform float in [lo, hi).
  double uniform_real(double lo, double hi) { return lo + (hi - lo) * next_unit_double(); }
  // Uniform float in [0, 1) with 24 random bits.
  float next_unit_float();

 private:
  [[noreturn]] static void empty_range();
  // Uniform in [0, span] by rejection on the 64-bit multiply (no modulo bias).
  std::uint64_t bounded_u64(std::uint64_t span);
  void refill();

  ChaChaKey key_{};
  std::uint64_t counter_ = 0;
  std::array<std::uint8_t, kChaChaBlockWords * 4> buffer_{};
  std::size_t pos_ = kChaChaBlockWords * 4;
};

}  // namespace ormela::utils
