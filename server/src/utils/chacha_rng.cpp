/*
 * Stretches a 32-byte seed into a long run of pseudo-random bytes and draws integers and unit
 * floats from it. Every draw goes through fill_bytes, which copies from a 64-byte buffer and has
 * refill compute the next block once the buffer is used up. All draws share one position in the
 * stream, so the values a seed gives depend on the order and width of the calls.
 */
#include "utils/chacha_rng.hpp"

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "utils/fatal_error.hpp"

namespace ormela::utils {
namespace {

// "expand 32-byte k" as four little-endian words.
constexpr std::array<std::uint32_t, 4> kSigma = {0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u};

std::uint32_t load_le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

void store_le32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace

void chacha_quarter_round(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d) {
  a += b; d ^= a; d = std::rotl(d, 16);
  c += d; b ^= c; b = std::rotl(b, 12);
  a += b; d ^= a; d = std::rotl(d, 8);
  c += d; b ^= c; b = std::rotl(b, 7);
}

ChaChaBlock chacha_block(const ChaChaKey& key, const std::array<std::uint32_t, 4>& tail, int rounds) {
  ChaChaBlock input{};
  for (std::size_t i = 0; i < 4; ++i) input[i] = kSigma[i];
  for (std::size_t i = 0; i < kChaChaKeyWords; ++i) input[4 + i] = key[i];
  for (std::size_t i = 0; i < 4; ++i) input[12 + i] = tail[i];

  ChaChaBlock x = input;
  // Each pass does two rounds, columns then diagonals, so an odd `rounds` would run one more than
  // asked.
  for (int r = 0; r < rounds; r += 2) {
    chacha_quarter_round(x[0], x[4], x[8], x[12]);
    chacha_quarter_round(x[1], x[5], x[9], x[13]);
    chacha_quarter_round(x[2], x[6], x[10], x[14]);
    chacha_quarter_round(x[3], x[7], x[11], x[15]);
    chacha_quarter_round(x[0], x[5], x[10], x[15]);
    chacha_quarter_round(x[1], x[6], x[11], x[12]);
    chacha_quarter_round(x[2], x[7], x[8], x[13]);
    chacha_quarter_round(x[3], x[4], x[9], x[14]);
  }
  // Without this addition the rounds could be run backwards from the output to the key.
  for (std::size_t i = 0; i < kChaChaBlockWords; ++i) x[i] += input[i];
  return x;
}

ChaChaRng::ChaChaRng(const std::array<std::uint8_t, kSeedBytes>& seed) {
  for (std::size_t i = 0; i < kChaChaKeyWords; ++i) key_[i] = load_le32(seed.data() + 4 * i);
}

ChaChaRng ChaChaRng::from_os_entropy() {
  std::array<std::uint8_t, kSeedBytes> seed{};
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // resumes at `got`.
  while (got < seed.size()) {
    const ssize_t n = ::getrandom(seed.data() + got, seed.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FatalError(std::string("could not seed the random generator from the operating system: ") +
                       std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return ChaChaRng(seed);
}

void ChaChaRng::refill() {
  // 64-bit block counter in words 12 and 13, stream id 0 in words 14 and 15.
  const std::array<std::uint32_t, 4> tail = {static_cast<std::uint32_t>(counter_),
                                             static_cast<std::uint32_t>(counter_ >> 32), 0, 0};
  const ChaChaBlock block = chacha_block(key_, tail, kChaCha20Rounds);
  ++counter_;
  for (std::size_t i = 0; i < kChaChaBlockWords; ++i) store_le32(buffer_.data() + 4 * i, block[i]);
  pos_ = 0;
}

void ChaChaRng::fill_bytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // A new generator starts with pos_ at the end, so its first draw refills. A draw may straddle
    // blocks: at pos_ 62, four bytes take two, refill, then take two more.
    if (pos_ == buffer_.size()) refill();
    const std::size_t n = std::min(out.size() - done, buffer_.size() - pos_);
    std::memcpy(out.data() + done, buffer_.data() + pos_, n);
    pos_ += n;
    done += n;
  }
}

std::uint32_t ChaChaRng::next_u32() {
  std::array<std::uint8_t, 4> b{};
  fill_bytes(b);
  return load_le32(b.data());
}

std::uint64_t ChaChaRng::next_u64() {
  // Separate statements fix the order: the low half comes first in the stream.
  const std::uint64_t lo = next_u32();
  const std::uint64_t hi = next_u32();
  return lo | (hi << 32);
}

void ChaChaRng::empty_range() { throw FatalError("cannot sample empty range"); }

std::uint64_t ChaChaRng::bounded_u64(std::uint64_t span) {
  // For the full range, span + 1 would wrap to 0 and the remainder below would divide by zero.
  if (span == std::numeric_limits<std::uint64_t>::max()) return next_u64();
  const std::uint64_t range = span + 1;
  // Lemire's multiply-and-reject: take the high half of x * range, rejecting the few low halves
  // that would make some results more likely than others.
  const std::uint64_t threshold = (0 - range) % range;
  // With span 5, range is 6 and threshold 4: x = 0 gives low half 0 and is drawn again.
  for (;;) {
    const unsigned __int128 m = static_cast<unsigned __int128>(next_u64()) * range;
    if (static_cast<std::uint64_t>(m) >= threshold) return static_cast<std::uint64_t>(m >> 64);
  }
}

double ChaChaRng::next_unit_double() {
  constexpr int kMantissaBits = 53;
  // A double holds 53 bits exactly, so the largest result is 1 - 2^-53 and nothing rounds up to 1.
  return static_cast<double>(next_u64() >> (64 - kMantissaBits)) * 0x1.0p-53;
}

float ChaChaRng::next_unit_float() {
  constexpr int kMantissaBits = 24;
  return static_cast<float>(next_u32() >> (32 - kMantissaBits)) * 0x1.0p-24f;
}

}  // namespace ormela::utils
