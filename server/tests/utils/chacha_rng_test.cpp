/*
 * Checks ChaCha from the inside out. The quarter round and a 20-round block are compared with
 * fixed vectors, then the generator's words are compared with those same blocks taken in counter
 * order. The range tests draw from generators seeded by the operating system, so their values
 * differ between runs and they assert only bounds, coverage, or tolerances wide enough that chance
 * failures are negligible.
 */
#include "utils/chacha_rng.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "utils/fatal_error.hpp"

namespace ormela::utils {
namespace chacha_rng_test {

TEST(ChaChaTest, QuarterRoundMatchesPublishedVector) {
  std::uint32_t a = 0x11111111, b = 0x01020304, c = 0x9b8d6f43, d = 0x01234567;
  // The words are updated in place, so the inputs also hold the results.
  chacha_quarter_round(a, b, c, d);
  EXPECT_EQ(a, 0xea2a92f4u);
  EXPECT_EQ(b, 0xcb1cf8ceu);
  EXPECT_EQ(c, 0x4581472eu);
  EXPECT_EQ(d, 0x5881c4bbu);
}

// Key 00 01 .. 1f, block counter 1, nonce 00 00 00 09 00 00 00 4a 00 00 00 00.
TEST(ChaChaTest, Block20MatchesPublishedVector) {
  ChaChaKey key{};
  for (std::uint32_t i = 0; i < 8; ++i) {
    const std::uint32_t b = 4 * i;
    // Packs four consecutive key bytes little-endian, lowest byte first: for i = 0, bytes 00 01 02
    // 03 become 0x03020100.
    key[i] = b | ((b + 1) << 8) | ((b + 2) << 16) | ((b + 3) << 24);
  }
  // The counter comes first, then the nonce as little-endian words: bytes 00 00 00 09 read as
  // 0x09000000.
  const std::array<std::uint32_t, 4> tail = {1, 0x09000000, 0x4a000000, 0};
  const ChaChaBlock expected = {0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033,
                                0x9aaa2204, 0x4e6cd4c3, 0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                                0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
  EXPECT_EQ(chacha_block(key, tail, kChaCha20Rounds), expected);
}

TEST(ChaChaRngTest, StreamIsTheBlockFunctionFromCounterZero) {
  std::array<std::uint8_t, 32> seed{};
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i);
  ChaChaRng rng(seed);
  ChaChaKey key{};
  for (std::uint32_t i = 0; i < 8; ++i) {
    const std::uint32_t b = 4 * i;
    key[i] = b | ((b + 1) << 8) | ((b + 2) << 16) | ((b + 3) << 24);
  }
  const ChaChaBlock first = chacha_block(key, {0, 0, 0, 0}, kChaCha20Rounds);
  const ChaChaBlock second = chacha_block(key, {1, 0, 0, 0}, kChaCha20Rounds);
  // A block holds 16 words, so this loop uses up block 0 and the 17th draw must be the first word
  // of block 1.
  for (std::uint32_t w : first) EXPECT_EQ(rng.next_u32(), w);
  EXPECT_EQ(rng.next_u32(), second[0]);
}

TEST(ChaChaRngTest, SameSeedSameStreamAndOsSeedsDiffer) {
  std::array<std::uint8_t, 32> seed{};
  seed[0] = 7;
  ChaChaRng a(seed), b(seed);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.next_u64(), b.next_u64());
  ChaChaRng c = ChaChaRng::from_os_entropy();
  ChaChaRng d = ChaChaRng::from_os_entropy();
  EXPECT_NE(c.next_u64(), d.next_u64());
}

TEST(ChaChaRngTest, IntegerRangesStayInBoundsAndReachEveryValue) {
  ChaChaRng rng = ChaChaRng::from_os_entropy();
  struct Case {
    std::int64_t lo, hi;
  };
  for (const Case c : {Case{0, 0}, Case{-3, 3}, Case{5, 9}, Case{-1, 0}}) {
    std::set<std::int64_t> seen;
    // The widest range has seven values, so 2000 draws leave practically no chance of missing one.
    for (int i = 0; i < 2000; ++i) {
      const std::int64_t v = rng.uniform_int<std::int64_t>(c.lo, c.hi);
      ASSERT_GE(v, c.lo);
      ASSERT_LE(v, c.hi);
      seen.insert(v);
    }
    // Both ends are included: -3 to 3 gives 3 - (-3) + 1 = 7 distinct values.
    EXPECT_EQ(static_cast<std::int64_t>(seen.size()), c.hi - c.lo + 1);
  }
  // Full-width ranges must not overflow.
  (void)rng.uniform_int<std::uint64_t>(0, UINT64_MAX);
  (void)rng.uniform_int<std::int32_t>(INT32_MIN, INT32_MAX);
  // Here the upper bound is excluded, so 44 is the largest value allowed.
  for (int i = 0; i < 1000; ++i) {
    const std::uint32_t v = rng.uniform_int_below<std::uint32_t>(3, 45);
    ASSERT_GE(v, 3u);
    ASSERT_LT(v, 45u);
  }
}

TEST(ChaChaRngTest, EmptyRangesAreFatal) {
  ChaChaRng rng = ChaChaRng::from_os_entropy();
  EXPECT_THROW(rng.uniform_int<int>(3, 2), FatalError);
  EXPECT_THROW(rng.uniform_int_below<std::uint32_t>(4, 4), FatalError);
  // The smallest range that is not empty holds just its lower bound, so the result is certain.
  EXPECT_EQ(rng.uniform_int_below<std::uint32_t>(4, 5), 4u);
}

TEST(ChaChaRngTest, ThreeWayRangeIsUnbiased) {
  // A modulo reduction of 2^64 would be invisible here, so test a range whose size does not
  // divide a small power: counts of each of 3 outcomes must be close to a third.
  ChaChaRng rng = ChaChaRng::from_os_entropy();
  std::array<int, 3> counts{};
  constexpr int kDraws = 30000;
  for (int i = 0; i < kDraws; ++i) ++counts[rng.uniform_int<int>(0, 2)];
  // Each count should be near 10000 with a standard deviation of about 82, so a margin of 600 is
  // over seven deviations.
  for (int n : counts) {
    EXPECT_GT(n, kDraws / 3 - 600);
    EXPECT_LT(n, kDraws / 3 + 600);
  }
}

TEST(ChaChaRngTest, FloatRangesStayInBounds) {
  ChaChaRng rng = ChaChaRng::from_os_entropy();
  double sum = 0;
  for (int i = 0; i < 10000; ++i) {
    const double u = rng.next_unit_double();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    sum += u;
    const double r = rng.uniform_real(-2.0, 3.0);
    ASSERT_GE(r, -2.0);
    ASSERT_LT(r, 3.0);
    const float f = rng.next_unit_float();
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
  }
  // The mean of 10000 uniform draws has a standard deviation of about 0.003, well inside the 0.02
  // allowed.
  EXPECT_NEAR(sum / 10000, 0.5, 0.02);
}

}  // namespace chacha_rng_test
}  // namespace ormela::utils
