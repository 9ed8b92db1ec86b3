// The command queue between the connection readers and the game loop: what sending a request and
// draining it cost, per request, with many connections sending at once; and what one drain costs
// the tick while thousands of connections have their requests held behind a save (64 each, the
// most one connection may queue) and one other connection sends a request per tick.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "network/command_queue.hpp"
#include "network/wire_codec.hpp"

namespace ormela::server::network {
namespace {

// What a Ping holds once decoded, about.
constexpr std::size_t kRequestBytes = sizeof(GameCommand);
constexpr std::size_t kPerSource = kQueuedPerSource;
// Sources filled between drains while they are being held: below any bound of all sources.
constexpr std::size_t kSourcesPerFill = 60;

GameCommand ping(std::uint64_t conn) { return GameCommands::Message{client::Ping{}, conn}; }

boost::asio::awaitable<void> send_pings(GameCommandQueue& queue, std::uint64_t conn, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) co_await queue.send(ping(conn), conn, kRequestBytes);
}

void run_ready(boost::asio::io_context& ioc) {
  ioc.restart();
  while (ioc.poll() > 0) {
  }
}

// Sources 1..n send `count` Pings each; then one drain takes them (as many drains as it needs).
void BM_SendAndDrain(benchmark::State& state) {
  const auto sources = static_cast<std::uint64_t>(state.range(0));
  constexpr std::size_t kPings = 16;
  boost::asio::io_context ioc;
  GameCommandQueue queue;
  std::size_t applied = 0;
  for (auto _ : state) {
    for (std::uint64_t conn = 1; conn <= sources; ++conn) {
      boost::asio::co_spawn(ioc, send_pings(queue, conn, kPings), boost::asio::detached);
    }
    run_ready(ioc);
    while (queue.size() > 0) applied += queue.drain([](GameCommand command) { benchmark::DoNotOptimize(command); });
  }
  benchmark::DoNotOptimize(applied);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sources * kPings));
}
BENCHMARK(BM_SendAndDrain)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Sources 1..n hold 64 Pings each behind a save; source 0 sends one Ping per drain.
void BM_DrainBesideHeldSources(benchmark::State& state) {
  const auto held_sources = static_cast<std::uint64_t>(state.range(0));
  boost::asio::io_context ioc;
  GameCommandQueue queue;
  const auto held = [](std::uint64_t conn) { return conn != 0; };
  const auto take = [](GameCommand command) { benchmark::DoNotOptimize(command); };
  for (std::uint64_t first = 1; first <= held_sources; first += kSourcesPerFill) {
    for (std::uint64_t conn = first; conn < first + kSourcesPerFill && conn <= held_sources; ++conn) {
      boost::asio::co_spawn(ioc, send_pings(queue, conn, kPerSource), boost::asio::detached);
    }
    run_ready(ioc);
    queue.drain(take, DrainLimits{}, NeverOutOfTime{}, held);
  }
  if (queue.size() != held_sources * kPerSource) state.SkipWithError("the held requests did not all go in");
  std::size_t applied = 0;
  for (auto _ : state) {
    boost::asio::co_spawn(ioc, send_pings(queue, 0, 1), boost::asio::detached);
    run_ready(ioc);
    applied += queue.drain(take, DrainLimits{}, NeverOutOfTime{}, held);
  }
  if (applied != static_cast<std::size_t>(state.iterations())) {
    state.SkipWithError("the bystander's requests were not all applied");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_DrainBesideHeldSources)->Arg(0)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormela::server::network

BENCHMARK_MAIN();
