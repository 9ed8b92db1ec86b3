#pragma once

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <optional>

#include "metrics/metrics.hpp"
#include "network/wire_codec.hpp"
#include "systems/mod.hpp"
#include "world/game_world.hpp"

namespace ormela::server {

// The length of one tick (the figure the performance record publishes).
inline constexpr std::chrono::milliseconds kTickBudget{kTickBudgetMs};
// The over-budget line is written only on ticks that are multiples of this.
inline constexpr std::uint64_t kOverBudgetLogInterval = 100;

// The tick's systems: given the world, the connections and the number of the tick being run; the
// figures of a statistics window on the tick that closes one.
using TickPipeline =
    std::function<std::optional<systems::ClosedWindow>(world::GameWorld&, net::ConnectionManager&, std::uint64_t)>;

// Hands a closed statistics window to the metrics: the slot times first (published with the
// broadcast figures of the window before), then this window's broadcast figures, which the next
// window publishes.
void publish_window(metrics::Metrics& metrics, const systems::ClosedWindow& window);

// The one owner of the simulation: the world, the connection manager and the server's performance
// figures live here and nowhere else. Each tick applies the commands queued so far, runs the
// pipeline once (publishing a closed statistics window), records the tick's time and sleeps for
// the rest of the budget.
class GameLoop {
 public:
  GameLoop(world::GameWorld world, std::shared_ptr<net::GameCommandQueue> commands, TickPipeline pipeline);

  // Applies one command from a connection task: register, unregister, or one client message.
  void process_command(net::GameCommand command);

  // One tick without its sleep; returns how long it took.
  std::chrono::nanoseconds run_tick();
  // Ticks for ever. Errors (a FatalError from the world, say) propagate to the caller.
  boost::asio::awaitable<void> run();

  world::GameWorld& world() { return world_; }
  net::ConnectionManager& connections() { return connections_; }
  metrics::Metrics& metrics() { return metrics_; }
  std::uint64_t tick_counter() const { return tick_; }
  // Ticks run so far, and how many of them took longer than the budget; readable from any thread.
  std::uint64_t ticks_run() const { return ticks_run_.load(std::memory_order_relaxed); }
  std::uint64_t ticks_over_budget() const { return ticks_over_budget_.load(std::memory_order_relaxed); }

 private:
  world::GameWorld world_;
  std::shared_ptr<net::GameCommandQueue> commands_;
  TickPipeline pipeline_;
  net::ConnectionManager connections_;
  metrics::Metrics metrics_;
  std::uint64_t tick_;
  std::atomic<std::uint64_t> ticks_run_{0};
  std::atomic<std::uint64_t> ticks_over_budget_{0};
};

// Called once the game loop has failed and its message has been logged. The server ends the
// process with the fatal exit status; tests record the call instead.
using FatalHandler = std::function<void()>;

// The game-loop task: runs the loop, and when it fails logs the error and calls `on_fatal`, so a
// dead simulation never goes unnoticed behind a listener that still accepts clients.
boost::asio::awaitable<void> game_loop_task(std::shared_ptr<GameLoop> loop, FatalHandler on_fatal);

}  // namespace ormela::server
