// The broadcast of one tick when many entities changed: 100 areas of 20, 200 or 2,000 changed
// entities each (or 200 changed among 2,000), 5 subscribers per area (or none), through the game
// loop's connection manager and its outgoing queues. Reported as time per tick, the fan-out
// included: the timed part builds and encodes the updates, hands them to every subscriber's queue,
// wakes the writers in one hand-over (as the game loop does) and lets them take the updates. The
// first round, made before the timed ones, is reported on its own (first_round_ms).

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bench_content.hpp"
#include "events/register.hpp"
#include "network/connection_manager.hpp"
#include "network/out_queue.hpp"
#include "network/wake_batch.hpp"
#include "systems/broadcast.hpp"
#include "systems/rooms.hpp"
#include "world/game_world.hpp"

namespace ormela::systems {
namespace {

using Manager = server::network::ConnectionManager;
using Queue = server::network::OutQueue<ServerMessage>;

constexpr std::uint32_t kAreaSide = 64;  // room for 2,000 entities, one per cell
constexpr const char* kKinds[] = {"Tree", "Rocks", "Log", "Berry", "Stone", "Colonist", "Tree", "Log", "Flowers", "Plank"};

// Stands in for a connection's writer: takes every message off the queue.
boost::asio::awaitable<void> drain(std::shared_ptr<Queue> queue) {
  for (;;) {
    std::optional<server::network::Frame> item = co_await queue->pop();
    if (!item) break;
  }
}

void BM_BroadcastTick(benchmark::State& state) {
  const auto areas = static_cast<int>(state.range(0));
  const auto per_area = static_cast<int>(state.range(1));
  const auto subscribers = static_cast<int>(state.range(2));
  // Every this-many-th entity changes each tick: above 1, the changed ones are a few among many, far
  // apart in the store (as a world's moving pawns are).
  const auto change_every = static_cast<int>(state.range(3));

  world::Events table;
  events::register_behaviors(table);
  world::GameWorld world(bench::bundled_registry(), std::move(table));
  std::vector<world::Entity> changed;
  for (int a = 0; a < areas; ++a) {
    const std::string area = "map_bench_" + std::to_string(a);
    world.cartographer.create_map(area, kAreaSide, kAreaSide);
    for (int i = 0; i < per_area; ++i) {
      auto ctx = world::SpawnContext::at(area, static_cast<std::int32_t>(i % kAreaSide),
                                         static_cast<std::int32_t>(i / kAreaSide));
      const world::Entity spawned = *world.spawn(kKinds[i % std::size(kKinds)], std::move(ctx));
      if (i % change_every == 0) changed.push_back(spawned);
    }
  }

  boost::asio::io_context io;
  Manager connections;
  // As in the server, the queues hold their writers' wake-ups back until the round's hand-over.
  const auto wakeups = std::make_shared<server::network::WakeBatch>(io.get_executor());
  connections.set_writer_wakeups(wakeups);
  std::uint64_t conn_id = 0;
  for (int a = 0; a < areas; ++a) {
    for (int s = 0; s < subscribers; ++s) {
      auto queue = std::make_shared<Queue>(io.get_executor(), server::network::OutQueueLimits{}, wakeups);
      connections.register_connection(conn_id, queue);
      connections.join_room(conn_id, "map_bench_" + std::to_string(a));
      boost::asio::co_spawn(io, drain(queue), boost::asio::detached);
      ++conn_id;
    }
  }
  connections.flush_writes();
  io.poll();
  ManagerRooms<Manager> rooms(connections);

  std::uint64_t tick = 1;
  BroadcastStats last;
  // One round before the timed ones: a running server's frame pool and queues already hold the
  // room a tick needs, while the first round takes all of it as fresh memory (faulted in page by
  // page, which on a busy machine costs from a few to hundreds of milliseconds at 200,000 changes).
  // Its time is reported on its own, as first_round_ms.
  for (world::Entity e : changed) world.mark_dirty(e);
  const auto first_start = std::chrono::steady_clock::now();
  world.tick = tick++;
  BroadcastScratch scratch;  // kept from run to run, as the pipeline keeps it
  broadcast_dirty(world, rooms, nullptr, scratch);
  connections.flush_writes();
  io.poll();
  const std::chrono::duration<double, std::milli> first_round = std::chrono::steady_clock::now() - first_start;

  for (auto _ : state) {
    state.PauseTiming();
    for (world::Entity e : changed) world.mark_dirty(e);
    state.ResumeTiming();

    world.tick = tick++;
    last = broadcast_dirty(world, rooms, nullptr, scratch);
    connections.flush_writes();
    io.poll();
  }
  // The size of one area's update (what each subscriber is handed).
  if (last.sends > 0) state.counters["bytes_per_message"] = static_cast<double>(last.payload_bytes / last.sends);
  state.counters["first_round_ms"] = first_round.count();
  state.counters["changed_per_tick"] = static_cast<double>(changed.size());
  state.counters["messages_per_tick"] = static_cast<double>(areas * subscribers);
}
BENCHMARK(BM_BroadcastTick)
    ->Args({100, 20, 5, 1})
    ->Args({100, 200, 5, 1})
    ->Args({100, 2000, 5, 1})
    ->Args({100, 2000, 5, 10})
    ->Args({100, 200, 0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormela::systems

BENCHMARK_MAIN();
