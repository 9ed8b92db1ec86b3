// A* searches on a generated island (trees and rocks blocking; a pawn crossing the island, and
// random start and goal cells), on an open 256 x 256 map and on a 256 x 256 map with scattered
// obstacles, walls and costly cells.
//
// Each search is timed on its own: `median_search_us` is the median over every search of a run,
// and the repetitions report the median run. `nodes_per_second` counts cells expanded over the
// whole timed loop, `nodes_per_search` their mean per search.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_content.hpp"
#include "events/blocking.hpp"
#include "world/faction_ownership.hpp"
#include "colony/island_gen.hpp"
#include "world/pathfinding.hpp"
#include "world/game_world.hpp"

namespace {

using namespace ormela;
using world::Cartographer;
using world::Entity;
using world::GameWorld;

constexpr std::size_t kPairCount = 4096;
constexpr std::int32_t kBigSide = 256;
constexpr std::uint32_t kMudCost = 20;
constexpr unsigned kPairSeed = 2024;
constexpr int kRepetitions = 5;
// A crossing joins two cells at least this many columns or rows apart (the island is 48 x 36):
// the walk of a pawn from one side of its island to the other.
constexpr std::int32_t kCrossingDistance = 20;
// Pairs drawn at most this many times over before a crossing is given up.
constexpr std::size_t kMaxDraws = 1'000'000;

registry::EntityDef def(std::string id, bool blocking, bool pawn = false) {
  registry::EntityDef d = bench::plain_def(std::move(id), {0, 0}, 1);
  d.blocking = blocking;
  d.is_pawn = pawn;
  return d;
}

registry::Registry island_content() {
  registry::Registry r =
      bench::registry_of({def("Tree", true), def("TreeAlt2", true), def("Rocks", true), def("Colonist", false, true)});
  for (const colony::ResourceRow& row : colony::kIslandResources) {
    if (row.def != "Rocks") r.entities.emplace(std::string(row.def), def(std::string(row.def), false));
  }
  return r;
}

world::Events island_events() {
  world::Events events;
  events::blocking::register_handlers(events);
  return events;
}

using Pair = std::pair<I32Pair, I32Pair>;

std::vector<I32Pair> open_cells(const Cartographer& c, const std::string& area, std::int32_t w, std::int32_t h) {
  std::vector<I32Pair> open;
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      if (!c.is_blocking(area, x, y)) open.push_back({x, y});
    }
  }
  return open;
}

// Random start and goal cells among the open cells of the area, at least `min_distance` columns or
// rows apart and joined by a path.
std::vector<Pair> random_pairs(const Cartographer& c, const std::string& area, std::int32_t w, std::int32_t h,
                               std::int32_t min_distance = 0) {
  const std::vector<I32Pair> open = open_cells(c, area, w, h);
  std::mt19937 gen(kPairSeed);
  std::uniform_int_distribution<std::size_t> pick(0, open.size() - 1);
  std::vector<Pair> pairs;
  pairs.reserve(kPairCount);
  for (std::size_t draw = 0; draw < kMaxDraws && pairs.size() < kPairCount; ++draw) {
    const Pair p{open[pick(gen)], open[pick(gen)]};
    const std::int32_t apart = std::max(std::abs(p.first.first - p.second.first), std::abs(p.first.second - p.second.second));
    if (apart < min_distance) continue;
    if (min_distance > 0 && world::find_path(p.first, p.second, area, c).empty()) continue;
    pairs.push_back(p);
  }
  return pairs;
}

void run_searches(benchmark::State& state, const Cartographer& c, const std::string& area,
                  const std::vector<Pair>& pairs) {
  if (pairs.empty()) {
    state.SkipWithError("no pairs");
    return;
  }
  world::PathSearchStats stats;
  std::vector<double> seconds;
  seconds.reserve(static_cast<std::size_t>(state.max_iterations));
  std::size_t i = 0;
  std::uint64_t found = 0;
  for (auto _ : state) {
    const Pair& p = pairs[i++ % pairs.size()];
    const auto begin = std::chrono::steady_clock::now();
    world::CellPath path = world::find_path(p.first, p.second, area, c, &stats);
    const auto end = std::chrono::steady_clock::now();
    seconds.push_back(std::chrono::duration<double>(end - begin).count());
    found += path.empty() ? 0 : 1;
    benchmark::DoNotOptimize(path);
  }
  std::nth_element(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2), seconds.end());
  state.counters["median_search_us"] = seconds[seconds.size() / 2] * 1e6;
  state.counters["nodes_per_second"] =
      benchmark::Counter(static_cast<double>(stats.nodes_expanded), benchmark::Counter::kIsRate);
  state.counters["nodes_per_search"] =
      benchmark::Counter(static_cast<double>(stats.nodes_expanded), benchmark::Counter::kAvgIterations);
  state.counters["paths_found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

GameWorld generated_island(std::string& area) {
  GameWorld world(island_content(), island_events());
  std::array<std::uint8_t, utils::ChaChaRng::kSeedBytes> seed{};
  seed[0] = 42;
  world.rng.generator = utils::ChaChaRng(seed);
  const Entity faction = world::find_or_create_faction(world, "bench", "bench");
  area = colony::init_island_for_faction(world, faction, "bench", "Bench Island", 3);
  return world;
}

void BM_AStarIslandCrossing(benchmark::State& state) {
  std::string area;
  const GameWorld world = generated_island(area);
  const std::vector<Pair> pairs =
      random_pairs(world.cartographer, area, colony::kIslandWidth, colony::kIslandHeight, kCrossingDistance);
  run_searches(state, world.cartographer, area, pairs);
}
BENCHMARK(BM_AStarIslandCrossing)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_AStarIslandRandomPairs(benchmark::State& state) {
  std::string area;
  const GameWorld world = generated_island(area);
  const std::vector<Pair> pairs = random_pairs(world.cartographer, area, colony::kIslandWidth, colony::kIslandHeight);
  run_searches(state, world.cartographer, area, pairs);
}
BENCHMARK(BM_AStarIslandRandomPairs)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_AStarOpenBigMap(benchmark::State& state) {
  Cartographer c;
  c.create_map("open", kBigSide, kBigSide);
  const std::vector<Pair> pairs = random_pairs(c, "open", kBigSide, kBigSide);
  run_searches(state, c, "open", pairs);
}
BENCHMARK(BM_AStarOpenBigMap)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// 256 x 256: a fifth of the cells blocked at random, every 32nd column a wall with a gap every 40
// rows, some water, and muddy cells that cost extra.
Cartographer big_map() {
  Cartographer c;
  c.create_map("big", kBigSide, kBigSide);
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> roll(0, 99);
  for (std::int32_t y = 0; y < kBigSide; ++y) {
    for (std::int32_t x = 0; x < kBigSide; ++x) {
      const int r = roll(gen);
      if (x % 32 == 16 && y % 40 != 0) {
        c.set_blocking("big", x, y, true);
      } else if (r < 15) {
        c.set_blocking("big", x, y, true);
      } else if (r < 20) {
        c.set_tile("big", x, y, TileKind::Water);
      } else if (r < 30) {
        c.set_movement_cost("big", x, y, kMudCost);
      }
    }
  }
  return c;
}

void BM_AStarBigMapWithObstacles(benchmark::State& state) {
  const Cartographer c = big_map();
  const std::vector<Pair> pairs = random_pairs(c, "big", kBigSide, kBigSide);
  run_searches(state, c, "big", pairs);
}
BENCHMARK(BM_AStarBigMapWithObstacles)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
