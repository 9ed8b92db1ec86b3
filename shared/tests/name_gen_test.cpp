/*
 * Checks the name pools and the functions that draw from them. The pool sizes and repeat counts
 * are pinned first, because the sampling test derives its expected frequencies from them. The draw
 * tests use engines with fixed seeds, while the last test covers the per-thread generator.
 */
#include "name_gen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace ormela {
namespace name_gen_test {

TEST(NameGen, PoolsHoldTheirEntriesWithRepeats) {
  EXPECT_EQ(kGivenNames.size(), 223u);
  // Three copies each of two names and two copies of thirteen leave 2 * 2 + 13 = 17 surplus
  // entries, and 223 - 17 = 206.
  EXPECT_EQ(std::set<std::string_view>(kGivenNames.begin(), kGivenNames.end()).size(), 206u);
  EXPECT_EQ(std::count(kGivenNames.begin(), kGivenNames.end(), "Rowan"), 3);
  EXPECT_EQ(std::count(kGivenNames.begin(), kGivenNames.end(), "Ellis"), 3);
  for (std::string_view twice : {"Sage", "Quinn", "Avery", "Emery", "Riley", "Devon", "Phoenix",
                                 "River", "Jules", "Indigo", "Arden", "Aspen", "Lior"}) {
    EXPECT_EQ(std::count(kGivenNames.begin(), kGivenNames.end(), twice), 2) << twice;
  }
  EXPECT_EQ(kGivenNames.front(), "Ash");
  EXPECT_EQ(kGivenNames.back(), "Jorivaine");
  EXPECT_EQ(kGivenNames[102], "M\xc3\xa9rose");

  EXPECT_EQ(kFamilyNames.size(), 123u);
  EXPECT_EQ(std::set<std::string_view>(kFamilyNames.begin(), kFamilyNames.end()).size(), 123u);
  EXPECT_EQ(kFamilyNames.front(), "Beaucart");
  EXPECT_EQ(kFamilyNames.back(), "Fontebresse");
  EXPECT_NE(std::find(kFamilyNames.begin(), kFamilyNames.end(), "Saint-Lavoix"),
            kFamilyNames.end());
  EXPECT_NE(std::find(kFamilyNames.begin(), kFamilyNames.end(), "Fremont\xc3\xa9"),
            kFamilyNames.end());
}

TEST(NameGen, GivenNameIsDrawnFirstThenFamilyName) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    std::mt19937_64 rng(seed);
    std::mt19937_64 replay(seed);
    const auto [first, last] = random_name(rng);
    EXPECT_EQ(first, random_first_name(replay)) << seed;
    EXPECT_EQ(last, random_last_name(replay)) << seed;
    EXPECT_EQ(rng(), replay()) << seed;  // exactly the two draws were taken
  }
}

TEST(NameGen, DrawsAreUniformOverPoolEntries) {
  std::mt19937_64 rng(12345);
  // An average of 400 draws per pool entry, so a reachable name has practically no chance of
  // staying unseen.
  constexpr int kDraws = 223 * 400;
  std::map<std::string, int> seen;
  for (int i = 0; i < kDraws; ++i) ++seen[random_first_name(rng)];
  // Must run before the lookups below, since operator[] would insert a missing name and raise the
  // size.
  EXPECT_EQ(seen.size(), 206u);  // every distinct name comes up
  // "Rowan" is listed three times, "Ash" once: expected 1200 and 400 draws.
  EXPECT_NEAR(seen["Rowan"], 1200, 150);
  EXPECT_NEAR(seen["Ash"], 400, 90);

  std::set<std::string> families;
  for (int i = 0; i < 123 * 50; ++i) families.insert(random_last_name(rng));
  EXPECT_EQ(families.size(), 123u);
}

TEST(NameGen, ThreadGeneratorsAreSeparateAndSeededFromTheSystem) {
  std::uint64_t here = thread_name_rng()();
  std::uint64_t there = 0;
  std::thread t([&] { there = thread_name_rng()(); });
  // The join makes the other thread's write to there visible before it is read.
  t.join();
  EXPECT_NE(here, there);
  // Within one thread, repeated calls return the same generator object.
  EXPECT_EQ(&thread_name_rng(), &thread_name_rng());
}

}  // namespace name_gen_test
}  // namespace ormela
