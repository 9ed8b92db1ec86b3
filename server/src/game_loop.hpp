#pragma once

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "commands/save_file.hpp"
#include "network/wire_codec.hpp"
#include "world/game_world.hpp"

namespace ormela::server {

// The length of one tick.
inline constexpr std::chrono::milliseconds kTickBudget{50};
// The over-budget line is written only on ticks that are multiples of this.
inline constexpr std::uint64_t kOverBudgetLogInterval = 100;

// The tick's systems: given the world, the connections and the number of the tick being run.
using TickPipeline = std::function<void(world::GameWorld&, net::ConnectionManager&, std::uint64_t)>;

// Applies one command from a connection task: register, unregister, or one client message.
void process_command(world::GameWorld& world, net::ConnectionManager& connections, net::GameCommand command,
                     const commands::SaveSettings& saves = commands::SaveSettings{});

// The one owner of the simulation: the world and the connection manager live here and nowhere
// else. Each tick applies the commands queued so far, runs the pipeline once, records the tick's
// time and sleeps for the rest of the budget.
class GameLoop {
 public:
  // `saves` says where `SaveGame` writes (the server's own save folder by default).
  GameLoop(world::GameWorld world, std::shared_ptr<net::GameCommandQueue> commands, TickPipeline pipeline,
           commands::SaveSettings saves = {});

  // One tick without its sleep; returns how long it took.
  std::chrono::nanoseconds run_tick();
  // Ticks for ever. Errors (a FatalError from the world, say) propagate to the caller.
  boost::asio::awaitable<void> run();

  world::GameWorld& world() { return world_; }
  net::ConnectionManager& connections() { return connections_; }
  std::uint64_t tick_counter() const { return tick_; }
  // Ticks run so far, and how many of them took longer than the budget; readable from any thread.
  std::uint64_t ticks_run() const { return ticks_run_.load(std::memory_order_relaxed); }
  std::uint64_t ticks_over_budget() const { return ticks_over_budget_.load(std::memory_order_relaxed); }

 private:
  world::GameWorld world_;
  std::shared_ptr<net::GameCommandQueue> commands_;
  TickPipeline pipeline_;
  net::ConnectionManager connections_;
  commands::SaveSettings saves_;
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
