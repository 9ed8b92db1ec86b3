// The founding burst: N clients that have just connected each found an island at once (Connect,
// then InitializeNewPlayer with two colonists, queued as the connection tasks would queue them),
// and the game loop runs its ticks with the real command drain and the whole pipeline until every
// island stands. The connections' outgoing queues are emptied between ticks, as their writers would
// empty them. Measures what bench_load's founding phase measures over sockets, without the
// sockets: every tick of the founding, and every single founding command.
//
//   bench_founding 2>founding.log
// The game logs as the server does, through its writer thread: send standard error to a file.
//
// Counters: ticks (until every island stands), the mean, p99 and longest tick, the ticks over the
// 50 ms budget, and the mean, p99 and longest InitializeNewPlayer.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_islands.hpp"
#include "commands/dispatch.hpp"
#include "game_loop.hpp"
#include "network/out_queue.hpp"
#include "network/wire_codec.hpp"
#include "systems/pipeline.hpp"

namespace ormela::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Queue = server::network::OutQueue<ServerMessage>;

constexpr std::uint8_t kSeed = 41;
constexpr int kTickLimit = 20'000;  // a founding that takes longer than this has gone wrong
constexpr double kTailShare = 0.99;
constexpr double kMillisPerNano = 1e-6;
constexpr double kMicrosPerNano = 1e-3;

// Takes every frame off a connection's queue, as its writer would.
boost::asio::awaitable<void> drain_frames(std::shared_ptr<Queue> queue) {
  for (;;) {
    std::optional<server::network::Frame> frame = co_await queue->pop();
    if (!frame) break;
  }
}

// Queues a connection's commands as its connection task would.
boost::asio::awaitable<void> queue_commands(std::shared_ptr<server::network::GameCommandQueue> queue,
                                            std::uint64_t conn_id, std::vector<server::network::GameCommand> commands) {
  for (server::network::GameCommand& command : commands) co_await queue->send(std::move(command), conn_id, 1);
}

std::vector<ColonistSetup> two_colonists() {
  return {ColonistSetup{"Ada", "Quill", 0, 0}, ColonistSetup{"Bram", "Tallow", 1, 0}};
}

double percentile_of_sorted(const std::vector<double>& sorted, double share) {
  if (sorted.empty()) return 0.0;
  return sorted[static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1))];
}

void BM_FoundingBurst(benchmark::State& state) {
  const auto clients = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    boost::asio::io_context io;
    auto commands = std::make_shared<server::network::GameCommandQueue>();
    // Each InitializeNewPlayer is timed on its own; everything else goes to the game's handling.
    std::vector<double> found_ns;
    std::optional<server::GameLoop> loop;
    auto pipeline = [pipeline = systems::Pipeline()](
                        world::GameWorld& world, server::network::ConnectionManager& connections,
                        std::uint64_t tick) mutable { return pipeline.run(world, connections, tick); };
    server::MessageHandler handle = [&](std::uint64_t conn_id, ClientMessage message, world::GameWorld& world,
                                        server::network::ConnectionManager& connections) {
      const bool founding = std::holds_alternative<client::InitializeNewPlayer>(message);
      const auto start = Clock::now();
      server::commands::process_message(conn_id, std::move(message), world, connections, loop->metrics());
      if (founding) found_ns.push_back(static_cast<double>((Clock::now() - start).count()));
    };
    loop.emplace(bundled_world(kSeed), commands, std::move(pipeline), std::move(handle));
    const std::string tag = std::to_string(state.iterations());
    for (std::uint64_t conn_id = 1; conn_id <= clients; ++conn_id) {
      auto out = std::make_shared<Queue>(io.get_executor());
      boost::asio::co_spawn(io, drain_frames(out), boost::asio::detached);
      const std::string player = "founder-" + tag + "-" + std::to_string(conn_id);
      std::vector<server::network::GameCommand> queued;
      queued.emplace_back(server::network::GameCommands::Register{conn_id, out});
      queued.emplace_back(server::network::GameCommands::Message{client::Connect{player}, conn_id});
      queued.emplace_back(
          server::network::GameCommands::Message{client::InitializeNewPlayer{player, two_colonists()}, conn_id});
      boost::asio::co_spawn(io, queue_commands(commands, conn_id, std::move(queued)), boost::asio::detached);
    }
    io.poll();
    state.ResumeTiming();

    std::vector<double> ticks_ns;
    const auto founding_start = Clock::now();
    for (int tick = 0; tick < kTickLimit && found_ns.size() < clients; ++tick) {
      ticks_ns.push_back(static_cast<double>(loop->run_tick().count()));
      state.PauseTiming();
      io.poll();  // the writers take their frames, the connection tasks queue what waited for room
      state.ResumeTiming();
    }
    const auto founding_end = Clock::now();

    state.PauseTiming();
    const std::size_t over_budget =
        static_cast<std::size_t>(std::count_if(ticks_ns.begin(), ticks_ns.end(), [](double ns) {
          return ns > static_cast<double>(std::chrono::nanoseconds(server::kTickBudget).count());
        }));
    double mean_tick = 0.0;
    for (double ns : ticks_ns) mean_tick += ns;
    mean_tick /= static_cast<double>(std::max<std::size_t>(1, ticks_ns.size()));
    double mean_found = 0.0;
    for (double ns : found_ns) mean_found += ns;
    mean_found /= static_cast<double>(std::max<std::size_t>(1, found_ns.size()));
    std::sort(ticks_ns.begin(), ticks_ns.end());
    std::sort(found_ns.begin(), found_ns.end());
    state.counters["ticks"] = static_cast<double>(ticks_ns.size());
    state.counters["founding_s"] = std::chrono::duration<double>(founding_end - founding_start).count();
    state.counters["tick_mean_ms"] = mean_tick * kMillisPerNano;
    state.counters["tick_p99_ms"] = percentile_of_sorted(ticks_ns, kTailShare) * kMillisPerNano;
    state.counters["tick_max_ms"] = ticks_ns.empty() ? 0.0 : ticks_ns.back() * kMillisPerNano;
    state.counters["over_budget"] = static_cast<double>(over_budget);
    state.counters["found_mean_us"] = mean_found * kMicrosPerNano;
    state.counters["found_p99_us"] = percentile_of_sorted(found_ns, kTailShare) * kMicrosPerNano;
    state.counters["found_max_us"] = found_ns.empty() ? 0.0 : found_ns.back() * kMicrosPerNano;
    state.counters["islands"] = static_cast<double>(found_ns.size());
    loop.reset();
    commands->close();
    io.poll();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_FoundingBurst)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace ormela::bench

BENCHMARK_MAIN();
