// World throughput: spawning from definitions, two-phase destruction and component queries; and
// the whole tick pipeline on a populated world (BM_TickPipeline, described where it is defined).
//
//   bench_world --benchmark_filter=TickPipeline 2>world.log
// The game logs as the server does, through its writer thread: send standard error to a file.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_islands.hpp"
#include "faction/placement.hpp"
#include "game_loop.hpp"
#include "network/out_queue.hpp"
#include "network/wake_batch.hpp"
#include "network/wire_codec.hpp"
#include "systems/pipeline.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"
#include "world/spawn.hpp"

namespace ormela::world {
namespace {

constexpr int kEntities = 100'000;
constexpr std::int32_t kMapSide = 300;

registry::Registry bench_registry() {
  registry::EntityDef tree = bench::plain_def("Tree");
  tree.blocking = true;
  tree.choppable = registry::ChoppableDef{40};
  registry::EntityDef colonist = bench::item_def("Colonist", 50);
  colonist.is_pawn = true;
  return bench::registry_of({bench::item_def("Log", 50), tree, colonist});
}

const char* kind_for(int i) {
  if (i % 10 == 0) return "Colonist";
  return i % 2 == 0 ? "Tree" : "Log";
}

void spawn_all(GameWorld& world, std::vector<Entity>& out) {
  out.clear();
  for (int i = 0; i < kEntities; ++i) {
    SpawnContext ctx = SpawnContext::at("map_bench", i % kMapSide, i / kMapSide);
    if (i % 10 == 0) ctx.name = std::pair<std::string, std::string>{"Ann", "Lee"};
    out.push_back(*world.spawn(kind_for(i), std::move(ctx)));
  }
}

// Spawns 100,000 entities from definitions (items, trees, colonists); time per entity.
void BM_SpawnFromDefs(benchmark::State& state) {
  std::vector<Entity> made;
  made.reserve(kEntities);
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<GameWorld>(bench_registry(), Events{});
    state.ResumeTiming();
    spawn_all(*world, made);
    benchmark::DoNotOptimize(made.data());
    state.PauseTiming();
    made.clear();
    world.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_SpawnFromDefs)->Unit(benchmark::kMillisecond)->Iterations(8);

// Destroys 100,000 entities: the request (with on_destroy) and the finalisation; time per entity.
void BM_DestroyAll(benchmark::State& state) {
  std::vector<Entity> made;
  made.reserve(kEntities);
  for (auto _ : state) {
    state.PauseTiming();
    GameWorld world(bench_registry(), Events{});
    spawn_all(world, made);
    state.ResumeTiming();
    for (Entity e : made) world.destroy_entity(e);
    world.finalize_destroy_list(world.take_destroy_list());
    benchmark::DoNotOptimize(world.ecs.size());
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_DestroyAll)->Unit(benchmark::kMillisecond)->Iterations(8);

struct QueryFixture {
  QueryFixture() : world(bench_registry(), Events{}) {
    std::vector<Entity> made;
    spawn_all(world, made);
  }
  GameWorld world;
};

QueryFixture& query_fixture() {
  static QueryFixture fixture;
  return fixture;
}

// One query over (Position, ItemStack): 90,000 matches among 100,000 entities.
void BM_QueryPositionItemStack(benchmark::State& state) {
  GameWorld& world = query_fixture().world;
  for (auto _ : state) {
    std::uint64_t sum = 0;
    world.ecs.each<Position, ItemStack>([&](Entity, const Position& p, ItemStack& s) { sum += s.count + p.x; });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(world.ecs.count<ItemStack>()));
}
BENCHMARK(BM_QueryPositionItemStack)->Unit(benchmark::kMicrosecond);

// A sparse query over (Pawn, Hunger, Position): 10,000 matches among 100,000 entities.
void BM_QueryPawnHungerPosition(benchmark::State& state) {
  GameWorld& world = query_fixture().world;
  for (auto _ : state) {
    double sum = 0;
    world.ecs.each<Pawn, Hunger, Position>([&](Entity, const Pawn&, Hunger& h, const Position& p) { sum += h.max + p.y; });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(world.ecs.count<Pawn>()));
}
BENCHMARK(BM_QueryPawnHungerPosition)->Unit(benchmark::kMicrosecond);

// Random access: get<Position> for every entity by handle.
void BM_GetComponentByHandle(benchmark::State& state) {
  GameWorld& world = query_fixture().world;
  const std::vector<Entity> all = world.ecs.all_entities();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (Entity e : all) sum += world.ecs.get<Position>(e)->x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_GetComponentByHandle)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormela::world

// ---- The whole tick pipeline ---------------------------------------------------------------------
//
// A world of generated islands with ten colonists each, one island per ten pawns asked for. Four
// islands in five are players' colonies, founded by `InitializeNewPlayer` through the game's own
// message handling; each player then looks at the island and lays work out on it (a stockpile, a
// harvest and a forestry zone, a workbench and a row of walls, berry bushes to plant, trees to
// chop, rocks to mine, loose items to haul). The fifth island is a computer faction's, founded by
// `DebugSpawnFaction` from a watching client, and pursues the four goals of such a faction. So
// 1,000 pawns are 100 islands, 20 computer factions and 100 subscribed clients, whose outgoing
// queues are drained between ticks (as the connections' writers would, off the game loop). As in
// the server, the queues hold their writers' wake-ups back for the loop's hand-over after each
// round of sends, so that a tick does not wake every client's writer on its own.
//
// Each benchmark iteration is one game-loop tick (commands, every slot of the pipeline, the clock):
// the reported time is the mean tick, and the counters give the 99th percentile, the longest tick
// (and which of the run's ticks it was) and the mean time of every slot per tick (a slot that runs
// only every n ticks counts 0 on the others).

namespace ormela::bench {
namespace {

using Manager = server::network::ConnectionManager;
using Queue = server::network::OutQueue<ServerMessage>;

constexpr std::uint32_t kColonistsPerIsland = 10;
constexpr std::int64_t kIslandsPerComputerFaction = 5;
constexpr int kPipelineTicks = 2000;
constexpr std::uint8_t kPipelineSeed = 29;
// The islands are laid out in runs of this many, each run from a generator seeded for it alone, so
// that a run's islands come out the same in any world that holds them (see populated_world).
constexpr std::int64_t kIslandsPerSeed = 100;
constexpr std::uint32_t kStockpileSide = 4;
constexpr std::uint32_t kHarvestSide = 6;
constexpr std::uint32_t kForestrySide = 8;
constexpr int kWalls = 4;
constexpr int kPlantings = 2;
constexpr std::size_t kChopDesignations = 5;
constexpr std::size_t kMineDesignations = 3;
constexpr std::size_t kHaulDesignations = 3;
constexpr double kMillisPerNano = 1e-6;
constexpr double kTailShare = 0.99;

// Time spent in each slot, summed over the run; filled by the timed slot table below.
std::array<std::chrono::nanoseconds, systems::kSlotCount> g_slot_time{};

template <std::size_t I>
void timed_slot(systems::SlotContext& context) {
  const auto start = std::chrono::steady_clock::now();
  systems::server_slots()[I](context);
  g_slot_time[I] += std::chrono::steady_clock::now() - start;
}

template <std::size_t... I>
constexpr systems::SlotTable timed_slot_table(std::index_sequence<I...>) {
  return {&timed_slot<I>...};
}

// The server's slots, each timed into g_slot_time.
constexpr systems::SlotTable kTimedSlots = timed_slot_table(std::make_index_sequence<systems::kSlotCount>{});

// Stands in for a connection's writer: takes every frame off the queue.
boost::asio::awaitable<void> drain(std::shared_ptr<Queue> queue) {
  for (;;) {
    std::optional<server::network::Frame> frame = co_await queue->pop();
    if (!frame) break;
  }
}

std::vector<ColonistSetup> crew() {
  std::vector<ColonistSetup> out;
  for (std::uint32_t i = 0; i < kColonistsPerIsland; ++i) {
    out.push_back(ColonistSetup{"Ada" + std::to_string(i), "Quill", i % 4, 0});
  }
  return out;
}

// The first `limit` entities of the area of one of these types, in id order (the area index is
// unordered).
std::vector<std::string> ids_of(world::GameWorld& world, const std::string& area,
                                std::initializer_list<std::string_view> types, std::size_t limit) {
  std::vector<std::string> out;
  for (const world::Entity e : world.entities_in_area(area)) {
    const EntityType* type = world.ecs.get<EntityType>(e);
    std::optional<std::string> id = world.get_string_id(e);
    if (type == nullptr || !id) continue;
    for (std::string_view wanted : types) {
      if (*type == wanted) out.push_back(*id);
    }
  }
  std::sort(out.begin(), out.end());
  if (out.size() > limit) out.resize(limit);
  return out;
}

// The pipeline's world and its clients, and the game loop that owns them.
struct PopulatedWorld {
  boost::asio::io_context io;
  std::unique_ptr<server::GameLoop> loop;
  std::size_t clients = 0;
};

void send(server::GameLoop& loop, std::uint64_t conn_id, ClientMessage message) {
  loop.process_command(server::network::GameCommands::Message{std::move(message), conn_id});
}

// A player's colony: founded, looked at, and work laid out near the camp.
void found_colony(server::GameLoop& loop, std::uint64_t conn_id, const std::string& player) {
  send(loop, conn_id, client::Connect{player});
  send(loop, conn_id, client::InitializeNewPlayer{player + " Isle", crew()});
  const std::string area = colony::player_map(player);
  send(loop, conn_id, client::GoToArea{area});

  world::GameWorld& world = loop.world();
  std::vector<world::Rect> taken;
  // The top-left cell of a free w x h rectangle near the camp, kept from the later ones.
  const auto clear_corner = [&](std::uint32_t w, std::uint32_t h) {
    const world::Rect rect = faction::find_clear_rect(world, area, colony::kColonistRowX, colony::kColonistRowY + 2,
                                                        w, h, taken, std::nullopt);
    taken.push_back(rect);
    return std::pair{std::get<0>(rect), std::get<1>(rect)};
  };
  const auto [stock_x, stock_y] = clear_corner(kStockpileSide, kStockpileSide);
  send(loop, conn_id,
       client::CreateZone{area, stock_x, stock_y, kStockpileSide, kStockpileSide, ZoneType::Stockpile, false});
  const auto [harvest_x, harvest_y] = clear_corner(kHarvestSide, kHarvestSide);
  send(loop, conn_id,
       client::CreateZone{area, harvest_x, harvest_y, kHarvestSide, kHarvestSide, ZoneType::Harvest, false});
  for (int i = 0; i < kPlantings; ++i) {
    send(loop, conn_id, client::CreatePlanting{area, "BerryBush", harvest_x + 1 + 2 * i, harvest_y + 1});
  }
  const auto [bench_x, bench_y] = clear_corner(2, 1);
  send(loop, conn_id, client::CreateConstruction{area, "Workbench", bench_x, bench_y, std::nullopt});
  const auto [walls_x, walls_y] = clear_corner(kWalls, 1);
  for (int i = 0; i < kWalls; ++i) {
    send(loop, conn_id, client::CreateConstruction{area, "WoodWall", walls_x + i, walls_y, std::nullopt});
  }
  const std::vector<std::string> trees = ids_of(world, area, {"Tree", "TreeAlt2"}, kChopDesignations);
  if (const auto first = trees.empty() ? std::nullopt : world.entity_by_id(trees.front())) {
    if (const Position* at = world.ecs.get<Position>(*first)) {
      const std::int32_t x = std::max(0, at->x - static_cast<std::int32_t>(kForestrySide / 2));
      const std::int32_t y = std::max(0, at->y - static_cast<std::int32_t>(kForestrySide / 2));
      send(loop, conn_id, client::CreateZone{area, x, y, kForestrySide, kForestrySide, ZoneType::Forestry, true});
    }
  }
  for (const std::string& id : trees) send(loop, conn_id, client::CreateDesignation{id, "Chop"});
  for (const std::string& id : ids_of(world, area, {"Rocks"}, kMineDesignations)) {
    send(loop, conn_id, client::CreateDesignation{id, "Mine"});
  }
  for (const std::string& id : ids_of(world, area, {"Log", "Stone"}, kHaulDesignations)) {
    send(loop, conn_id, client::CreateDesignation{id, "Haul"});
  }
}

// The seed of the run of islands that holds island `island` (the seeds wrap after 256 runs, far
// beyond the sizes run here).
std::uint8_t seed_of_island(std::int64_t island) {
  return static_cast<std::uint8_t>(kPipelineSeed + island / kIslandsPerSeed);
}

// A world of `pawns` pawns on islands numbered from `first_island` (which names their players and
// their connections). Before each run of kIslandsPerSeed islands the world's generator is seeded
// for that run, so a world that starts at a run's first island lays out that run as any other
// world does: ten worlds of 1,000 pawns, one per run, hold the islands of the world of 10,000.
// How much work an island's colonists retry depends on its layout (a colonist walled in by trees
// looks for work it cannot reach every tick), and one run of islands can differ from the next in
// that by three times and more; worlds of different sizes compared over the same islands carry the
// same work per pawn.
std::unique_ptr<PopulatedWorld> populated_world(std::int64_t pawns, std::int64_t first_island = 0) {
  auto out = std::make_unique<PopulatedWorld>();
  const std::size_t helpers = utils::share_helpers_for_this_process();
  out->loop = std::make_unique<server::GameLoop>(
      bundled_world(seed_of_island(first_island)), std::make_shared<server::network::GameCommandQueue>(),
      [pipeline = systems::Pipeline(kTimedSlots, helpers)](world::GameWorld& world, Manager& connections,
                                                           std::uint64_t tick) mutable {
        systems::ManagerRooms<Manager> rooms(connections);
        return pipeline.run(world, rooms, tick);
      });
  server::GameLoop& loop = *out->loop;
  const auto wakeups = std::make_shared<server::network::WakeBatch>(out->io.get_executor());
  loop.connections().set_writer_wakeups(wakeups);
  const std::int64_t islands = std::max<std::int64_t>(1, pawns / kColonistsPerIsland);
  for (std::int64_t i = first_island; i < first_island + islands; ++i) {
    if (i != first_island && i % kIslandsPerSeed == 0) loop.world().rng.generator = seeded_generator(seed_of_island(i));
    const auto conn_id = static_cast<std::uint64_t>(i + 1);
    auto queue = std::make_shared<Queue>(out->io.get_executor(), server::network::OutQueueLimits{}, wakeups);
    loop.process_command(server::network::GameCommands::Register{conn_id, queue});
    boost::asio::co_spawn(out->io, drain(queue), boost::asio::detached);
    if (i % kIslandsPerComputerFaction == kIslandsPerComputerFaction - 1) {
      send(loop, conn_id, client::Connect{"watcher" + std::to_string(i)});
      send(loop, conn_id, client::DebugSpawnFaction{"npc" + std::to_string(i), kColonistsPerIsland});
    } else {
      found_colony(loop, conn_id, "player" + std::to_string(i));
    }
    loop.connections().flush_writes();
    out->io.poll();
  }
  out->clients = static_cast<std::size_t>(islands);
  return out;
}

double percentile_of_sorted(const std::vector<double>& sorted, double share) {
  if (sorted.empty()) return 0.0;
  return sorted[static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1))];
}

// The times of a world's ticks, in milliseconds, in the order the ticks ran.
struct TickTimes {
  std::vector<double> ms;

  void add(std::chrono::nanoseconds elapsed) { ms.push_back(static_cast<double>(elapsed.count()) * kMillisPerNano); }
  double mean_of(std::size_t from, std::size_t to) const {
    return std::accumulate(ms.begin() + static_cast<std::ptrdiff_t>(from), ms.begin() + static_cast<std::ptrdiff_t>(to),
                           0.0) /
           static_cast<double>(to - from);
  }
  double mean() const { return mean_of(0, ms.size()); }
  double p99() const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return percentile_of_sorted(sorted, kTailShare);
  }
};

// The ticks of periodic work set apart: the zone systems run on multiples of 10, the faction
// planner on multiples of 20 as well; each class is reported on its own.
enum class TickClass : std::size_t { Every20th, Every10th, Rest };
inline constexpr std::size_t kTickClassCount = 3;
constexpr std::uint64_t kZonePeriod = 10;
constexpr std::uint64_t kPlannerPeriod = 20;
constexpr const char* kTickClassNames[kTickClassCount] = {"m20", "m10", "rest"};

TickClass class_of_tick(std::uint64_t tick) {
  if (tick % kPlannerPeriod == 0) return TickClass::Every20th;
  if (tick % kZonePeriod == 0) return TickClass::Every10th;
  return TickClass::Rest;
}

// One game-loop tick of the world, then its clients' queues drained; answers the tick's time.
std::chrono::nanoseconds run_one_tick(PopulatedWorld& populated) {
  const std::chrono::nanoseconds elapsed = populated.loop->run_tick();
  populated.io.poll();
  return elapsed;
}

void BM_TickPipeline(benchmark::State& state) {
  utils::start_background_log_writer();
  std::unique_ptr<PopulatedWorld> populated = populated_world(state.range(0));
  server::GameLoop& loop = *populated->loop;
  const std::size_t pawns = loop.world().ecs.count<Pawn>();
  if (pawns != static_cast<std::size_t>(state.range(0))) {
    state.SkipWithError(("the world holds " + std::to_string(pawns) + " pawns").c_str());
    return;
  }
  g_slot_time = {};
  TickTimes ticks;
  ticks.ms.reserve(kPipelineTicks);
  std::array<TickTimes, kTickClassCount> by_class;
  double max_after_first = 0.0;
  std::uint64_t max_after_first_tick = 0;
  for (auto _ : state) {
    const std::chrono::nanoseconds elapsed = run_one_tick(*populated);
    // The world holds the number of the tick just run (the loop counts on only at the next tick).
    const std::uint64_t tick = loop.world().tick;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    ticks.add(elapsed);
    by_class[static_cast<std::size_t>(class_of_tick(tick))].add(elapsed);
    if (tick >= 1 && ticks.ms.back() > max_after_first) {
      max_after_first = ticks.ms.back();
      max_after_first_tick = tick;
    }
  }
  const auto slowest = std::max_element(ticks.ms.begin(), ticks.ms.end());
  state.counters["max_tick"] = static_cast<double>(std::distance(ticks.ms.begin(), slowest));
  const double runs = static_cast<double>(ticks.ms.size());
  state.counters["pawns"] = static_cast<double>(pawns);
  state.counters["entities"] = static_cast<double>(loop.world().ecs.size());
  state.counters["clients"] = static_cast<double>(populated->clients);
  state.counters["mean_ms"] = ticks.mean();
  state.counters["p99_ms"] = ticks.p99();
  state.counters["max_ms"] = ticks.ms.empty() ? 0.0 : *slowest;
  state.counters["max_after_tick0_ms"] = max_after_first;
  state.counters["max_after_tick0_at"] = static_cast<double>(max_after_first_tick);
  for (std::size_t c = 0; c < kTickClassCount; ++c) {
    if (by_class[c].ms.empty()) continue;
    state.counters[std::string(kTickClassNames[c]) + "_mean_ms"] = by_class[c].mean();
    state.counters[std::string(kTickClassNames[c]) + "_p99_ms"] = by_class[c].p99();
  }
  for (std::size_t i = 0; i < systems::kSlotCount; ++i) {
    const std::string key(systems::report_key(static_cast<systems::Slot>(i)));
    state.counters["slot_" + key] = static_cast<double>(g_slot_time[i].count()) * kMillisPerNano / runs;
  }
  utils::flush_log();
}
BENCHMARK(BM_TickPipeline)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(kPipelineTicks)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// How the tick's cost grows with the world: the world of the second size (ten times the pawns) is
// set against the worlds of the first size that hold its islands, one run of islands each (ten of
// them; see populated_world), so that both sides carry the same colonies. All of them run their
// ticks by turns, a block of ticks each, so that they meet the same machine: on a machine whose
// speed moves during a run (a shared virtual machine), two runs made one after the other can
// differ by a fifth and more, and a ratio of their means carries both errors.
// Each world runs the same ticks it would run alone. The counters give the large world's mean and
// p99 tick, the small worlds' mean and p99 over all their ticks, the ratio of the means
// (`growth`), the median of the ratios of the blocks run side by side (`growth_median`, which a
// burst of slowness in one block moves least), and the ratio against the first small world alone
// (`growth_first`, with `small_first_mean_ms` its mean: the small world that BM_TickPipeline runs,
// so that a figure taken from its runs can be set beside the growth over all the runs).
// A block's first tick finds the caches holding another world: a small world, whose memory the
// caches otherwise hold, pays for fetching it again once a block, which lowers the growth by an
// estimated hundredth or two; the large world's memory mostly lies outside the caches either way.
constexpr int kGrowthBlockTicks = 200;
static_assert(kPipelineTicks % kGrowthBlockTicks == 0, "every world runs whole blocks");

double median_of_sorted(const std::vector<double>& sorted) {
  if (sorted.empty()) return 0.0;
  const std::size_t half = sorted.size() / 2;
  return sorted.size() % 2 == 1 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2.0;
}

// Runs `count` ticks of the world, their times added to `times`; answers the block's mean tick.
double run_block(PopulatedWorld& populated, int count, TickTimes& times) {
  const std::size_t from = times.ms.size();
  for (int i = 0; i < count; ++i) times.add(run_one_tick(populated));
  return times.mean_of(from, times.ms.size());
}

void BM_TickPipelineGrowth(benchmark::State& state) {
  utils::start_background_log_writer();
  const std::int64_t small_pawns = state.range(0);
  const std::int64_t large_pawns = state.range(1);
  const std::int64_t small_islands = small_pawns / kColonistsPerIsland;
  const std::int64_t large_islands = large_pawns / kColonistsPerIsland;
  if (small_islands == 0 || small_islands % kIslandsPerSeed != 0 || large_islands % small_islands != 0) {
    state.SkipWithError("the small worlds must split the large world's islands by whole runs");
    return;
  }
  std::unique_ptr<PopulatedWorld> large = populated_world(large_pawns);
  std::vector<std::unique_ptr<PopulatedWorld>> smalls;
  for (std::int64_t first = 0; first < large_islands; first += small_islands) {
    smalls.push_back(populated_world(small_pawns, first));
  }
  if (large->loop->world().ecs.count<Pawn>() != static_cast<std::size_t>(large_pawns) ||
      std::any_of(smalls.begin(), smalls.end(), [&](const std::unique_ptr<PopulatedWorld>& small) {
        return small->loop->world().ecs.count<Pawn>() != static_cast<std::size_t>(small_pawns);
      })) {
    state.SkipWithError("a world holds another number of pawns than asked for");
    return;
  }
  TickTimes large_times;
  large_times.ms.reserve(kPipelineTicks);
  std::vector<TickTimes> small_times(smalls.size());
  for (TickTimes& times : small_times) times.ms.reserve(kPipelineTicks);
  std::vector<double> block_ratios;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int block = 0; block < kPipelineTicks / kGrowthBlockTicks; ++block) {
      double small_block_mean = 0.0;
      for (std::size_t k = 0; k < smalls.size(); ++k) {
        small_block_mean += run_block(*smalls[k], kGrowthBlockTicks, small_times[k]);
      }
      small_block_mean /= static_cast<double>(smalls.size());
      const double large_block_mean = run_block(*large, kGrowthBlockTicks, large_times);
      block_ratios.push_back(large_block_mean / small_block_mean);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(block_ratios.begin(), block_ratios.end());
  TickTimes all_small;
  for (const TickTimes& times : small_times) all_small.ms.insert(all_small.ms.end(), times.ms.begin(), times.ms.end());
  const double small_mean = all_small.mean();
  const double large_mean = large_times.mean();
  state.counters["small_mean_ms"] = small_mean;
  state.counters["small_p99_ms"] = all_small.p99();
  state.counters["small_first_mean_ms"] = small_times.front().mean();
  state.counters["large_mean_ms"] = large_mean;
  state.counters["large_p99_ms"] = large_times.p99();
  state.counters["growth"] = large_mean / small_mean;
  state.counters["growth_median"] = median_of_sorted(block_ratios);
  state.counters["growth_first"] = large_mean / small_times.front().mean();
  utils::flush_log();
}
BENCHMARK(BM_TickPipelineGrowth)
    ->Args({1000, 10000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormela::bench

BENCHMARK_MAIN();
