#pragma once

// Colonist names: the given-name and family-name pools and the uniform draw from them.

#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <utility>

namespace ormela {

inline constexpr std::size_t kGivenNameCount = 223;
inline constexpr std::size_t kFamilyNameCount = 123;

// The given-name pool. Some names are listed two or three times on purpose and so come up that
// much more often.
extern const std::array<std::string_view, kGivenNameCount> kGivenNames;
// The family-name pool (all distinct).
extern const std::array<std::string_view, kFamilyNameCount> kFamilyNames;

// The name generator of the calling thread: a 64-bit Mersenne Twister of its own, seeded once per
// thread from operating-system entropy (getrandom). It serves names only; the world's simulation
// draws from the world's own generator.
std::mt19937_64& thread_name_rng();

// A copy of the given-name entry at a uniformly drawn index.
template <class Rng>
std::string random_first_name(Rng& rng) {
  std::uniform_int_distribution<std::size_t> index(0, kGivenNameCount - 1);
  return std::string(kGivenNames[index(rng)]);
}

// A copy of the family-name entry at a uniformly drawn index.
template <class Rng>
std::string random_last_name(Rng& rng) {
  std::uniform_int_distribution<std::size_t> index(0, kFamilyNameCount - 1);
  return std::string(kFamilyNames[index(rng)]);
}

// (given name, family name), drawn in that order from the same generator.
template <class Rng>
std::pair<std::string, std::string> random_name(Rng& rng) {
  std::string first = random_first_name(rng);
  std::string last = random_last_name(rng);
  return {std::move(first), std::move(last)};
}

}  // namespace ormela
