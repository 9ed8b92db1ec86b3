#pragma once

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "commands/save_file.hpp"
#include "network/wire_codec.hpp"
#include "world/game_world.hpp"

namespace ormela::server {

// The length of one tick.
inline constexpr std::chrono::milliseconds kTickBudget{50};
// The over-budget line is written only on ticks that are multiples of this.
inline constexpr std::uint64_t kOverBudgetLogInterval = 100;
// A tick stops taking client commands once they have had this much of it.
inline constexpr std::chrono::milliseconds kCommandDrainBudget{25};
// The answer to a command whose handling failed.
inline constexpr std::string_view kInternalError = "Internal error";

// The tick's systems: given the world, the connections and the number of the tick being run.
using TickPipeline = std::function<void(world::GameWorld&, net::ConnectionManager&, std::uint64_t)>;

// Handles one client message from one connection (commands::process_message in the server).
using MessageHandler = std::function<void(std::uint64_t, ClientMessage, world::GameWorld&, net::ConnectionManager&)>;

// Applies one command from a connection task: register, unregister, or one client message. A
// message whose handling throws anything but FatalError is logged as "[game] Command failed:
// {what}" and answered with `Error` "Internal error"; a FatalError goes on to the caller.
void process_command(world::GameWorld& world, net::ConnectionManager& connections, net::GameCommand command,
                     const MessageHandler& handle_message);
// The same with the game's own command processing.
void process_command(world::GameWorld& world, net::ConnectionManager& connections, net::GameCommand command);

// The one owner of the simulation: the world and the connection manager live here and nowhere
// else. Each tick applies the commands queued so far, runs the pipeline once, records the tick's
// time and sleeps for the rest of the budget.
class GameLoop {
 public:
  // `handle_message` handles each client message (the game's own processing when empty); `saves`
  // says where `SaveGame` writes (the server's own save folder by default).
  GameLoop(world::GameWorld world, std::shared_ptr<net::GameCommandQueue> commands, TickPipeline pipeline,
           MessageHandler handle_message = {}, commands::SaveSettings saves = {});

  // One tick without its sleep; returns how long it took.
  std::chrono::nanoseconds run_tick();
  // Ticks until a stop is requested. Errors (a FatalError from the world, say) propagate to the
  // caller.
  boost::asio::awaitable<void> run();
  // Asks `run` to end after the tick it is running (or the next one); callable from any thread.
  void request_stop() { stop_requested_.store(true, std::memory_order_relaxed); }
  // How much of a tick client commands may have (kCommandDrainBudget unless changed). Tests that
  // check which commands a tick applies widen it, so a slow or preempted machine cannot cut a
  // drain short.
  void set_command_drain_budget(std::chrono::nanoseconds budget) { drain_budget_ = budget; }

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
  MessageHandler handle_message_;
  net::ConnectionManager connections_;
  commands::SaveSettings saves_;
  std::uint64_t tick_;
  std::chrono::nanoseconds drain_budget_ = kCommandDrainBudget;
  std::atomic<std::uint64_t> ticks_run_{0};
  std::atomic<std::uint64_t> ticks_over_budget_{0};
  std::atomic<bool> stop_requested_{false};
};

// Called once the game loop has failed and its message has been logged. The server ends the
// process with the fatal exit status; tests record the call instead.
using FatalHandler = std::function<void()>;

// Called once the game loop has ended on a stop request.
using StoppedHandler = std::function<void()>;

// The game-loop task: runs the loop; when it fails logs the error and calls `on_fatal`, so a dead
// simulation never goes unnoticed behind a listener that still accepts clients; when it ends on a
// stop request calls `on_stopped`.
boost::asio::awaitable<void> game_loop_task(std::shared_ptr<GameLoop> loop, FatalHandler on_fatal,
                                            StoppedHandler on_stopped = {});

}  // namespace ormela::server
