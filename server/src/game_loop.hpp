#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "commands/area_views.hpp"
#include "commands/save_file.hpp"
#include "commands/save_keeper.hpp"
#include "metrics/metrics.hpp"
#include "network/wire_codec.hpp"
#include "systems/pipeline.hpp"
#include "world/game_world.hpp"

namespace ormela::server {

// The length of one tick (the figure the performance record publishes).
inline constexpr std::chrono::milliseconds kTickBudget{kTickBudgetMs};
// The over-budget line is written only on ticks that are multiples of this.
inline constexpr std::uint64_t kOverBudgetLogInterval = 100;
// A tick stops taking client commands once they have had this much of it.
inline constexpr std::chrono::milliseconds kCommandDrainBudget{25};
// The systems' share of a tick: when the last tick's systems took longer, the next drain is
// shortened by the excess, so the two together stay inside the budget. The drain never gets less
// than kMinCommandDrain, so commands always make progress.
inline constexpr std::chrono::milliseconds kSystemsShare{20};
inline constexpr std::chrono::milliseconds kMinCommandDrain{5};
static_assert(kCommandDrainBudget + kSystemsShare < kTickBudget, "room is left for the tick's own bookkeeping");
// While the drain runs, the replies made so far are handed to the socket pool at least this often,
// so a reply made early in a long drain does not wait for the drain's end.
inline constexpr std::chrono::microseconds kReplyHandOverPeriod{1000};

// While a backlog waits, a drain takes at most a turn of its commands (the fresh of each kind are
// served in their share either way), so that the replies the socket threads have yet to write
// stay few and every other client's reads and replies wait little behind them. The turn starts at
// kFirstBacklogTurn; it is halved (down to kLeastBacklogTurn, so the backlog always moves) after a
// drain whose replies waited for those threads longer than kMostWriteLag, and grows by an eighth
// (by at least kLeastBacklogTurn, up to the drain's whole count) after a drain that used it all
// while they kept up.
inline constexpr std::size_t kLeastBacklogTurn = 64;
inline constexpr std::size_t kFirstBacklogTurn = 512;
inline constexpr std::size_t kBacklogTurnGrowthDivisor = 8;
inline constexpr std::chrono::milliseconds kMostWriteLag{10};
std::size_t next_backlog_turn(std::size_t last, bool used, std::chrono::nanoseconds write_lag);

// How long the next drain may take commands: `configured`, less what the last tick's systems took
// beyond kSystemsShare, and at least kMinCommandDrain (or `configured` when that is smaller).
std::chrono::nanoseconds next_drain_budget(std::chrono::nanoseconds configured, std::chrono::nanoseconds last_systems);

// The answer to a command whose handling failed.
inline constexpr std::string_view kInternalError = "Internal error";

// The tick's systems: given the world, the connections and the number of the tick being run; the
// figures of a statistics window on the tick that closes one.
using TickPipeline =
    std::function<std::optional<systems::ClosedWindow>(world::GameWorld&, network::ConnectionManager&, std::uint64_t)>;

// Hands a closed statistics window to the metrics: the slot times first (published with the
// broadcast figures of the window before), then this window's broadcast figures, which the next
// window publishes.
void publish_window(metrics::Metrics& metrics, const systems::ClosedWindow& window);

// Handles one client message from one connection (commands::process_message in the server).
using MessageHandler =
    std::function<void(std::uint64_t, ClientMessage, world::GameWorld&, network::ConnectionManager&)>;

// Applies one command from a connection task: register, unregister, or one client message. A
// message whose handling throws anything but FatalError is logged as "[game] Command failed:
// {what}" and answered with `Error` "Internal error"; a FatalError goes on to the caller.
void process_command(world::GameWorld& world, network::ConnectionManager& connections, network::GameCommand command,
                     const MessageHandler& handle_message);

// Called once a tick has run out of memory (the loop has logged it and ends after that tick).
using OutOfMemoryHandler = std::function<void()>;

// Logged when an allocation inside a tick failed, before the tick's number.
inline constexpr std::string_view kOutOfMemoryInTickPrefix = "[server] Out of memory in tick ";

// The one owner of the simulation: the world, the connection manager and the server's performance
// figures live here and nowhere else. Each tick applies the commands queued so far, runs the
// pipeline once (publishing a closed statistics window), records the tick's time and sleeps for
// the rest of the budget. It runs on a thread of its own; the connection tasks
// reach it only through the command queue and the outgoing queues.
class GameLoop {
 public:
  // `handle_message` handles each client message (the game's own processing when empty); `saves`
  // says where `SaveGame` writes (the server's own save folder by default).
  GameLoop(world::GameWorld world, std::shared_ptr<network::GameCommandQueue> commands, TickPipeline pipeline,
           MessageHandler handle_message = {}, commands::SaveSettings saves = {});

  using Clock = std::chrono::steady_clock;

  // Applies one command from a connection task with this loop's message handling.
  void process_command(network::GameCommand command);

  // One tick without its sleep; returns how long it took. With `due`, the time the tick should
  // have started, a tick that starts late counts its lateness too: one that ends more than a
  // budget after it was due is over budget even when its own work was short. An allocation that
  // fails in the tick (outside a command's handling, which fails that command alone) ends the
  // tick there: "[server] Out of memory in tick {n}" is logged, the loop is asked to stop and the
  // out-of-memory handler is called, so the world is saved as on an orderly stop rather than lost.
  std::chrono::nanoseconds run_tick(std::optional<Clock::time_point> due = std::nullopt);
  // Ticks on the calling thread, one every budget, until a stop is requested. A tick that ran
  // long is followed at once by the next; when the loop has fallen more than a tick behind, the
  // schedule starts afresh instead of running the missed ticks back to back. Errors (a FatalError
  // from the world, say) propagate to the caller.
  void run();
  // Asks `run` to end after the tick it is running (or the next one); callable from any thread.
  void request_stop() { stop_requested_.store(true, std::memory_order_relaxed); }
  // What a tick that runs out of memory calls besides asking the loop to stop (the server stops in
  // order, as on SIGTERM). Set before the loop runs.
  void set_out_of_memory_handler(OutOfMemoryHandler handler) { on_out_of_memory_ = std::move(handler); }
  // How much of a tick client commands may have (kCommandDrainBudget unless changed; shortened
  // after a tick whose systems overran their share, see next_drain_budget). Tests that
  // check which commands a tick applies widen it, so a slow or preempted machine cannot cut a
  // drain short.
  void set_command_drain_budget(std::chrono::nanoseconds budget) { drain_budget_ = budget; }
  // The orderly stop's save, once the loop no longer ticks: answers a save under way, then writes
  // the world as it stands, stamped with the tick it runs next (as `SaveGame` stamps it, so a
  // load of it runs no tick twice), and waits for the file. Nothing on success, else the reason; never
  // throws (a failure to answer the earlier save's requesters leaves them unanswered).
  commands::SaveFailure save_on_stop() noexcept;
  // Starts the thread that writes the saves (see SaveKeeper::start_writer); throws when it cannot.
  void start_save_writer() { save_keeper_.start_writer(); }

  world::GameWorld& world() { return world_; }
  network::ConnectionManager& connections() { return connections_; }
  metrics::Metrics& metrics() { return metrics_; }
  std::uint64_t tick_counter() const { return tick_; }
  // Ticks run so far, and how many of them took longer than the budget; readable from any thread.
  std::uint64_t ticks_run() const { return ticks_run_.load(std::memory_order_relaxed); }
  std::uint64_t ticks_over_budget() const { return ticks_over_budget_.load(std::memory_order_relaxed); }

 private:
  // The tick's work: the commands, the systems and the hand-over of their frames.
  void run_tick_work(Clock::time_point start);
  // A tick that ran out of memory: logged, and the loop stops. Never throws.
  void stop_out_of_memory() noexcept;

  world::GameWorld world_;
  std::shared_ptr<network::GameCommandQueue> commands_;
  TickPipeline pipeline_;
  MessageHandler handle_message_;
  network::ConnectionManager connections_;
  metrics::Metrics metrics_;
  commands::SaveSettings saves_;
  // Spaces the saves out and writes them off the loop; a connection waiting for its save's answer
  // is held: its later commands stay queued until then.
  commands::SaveKeeper save_keeper_{saves_};
  // The area views built in the current tick, shared by every request for the same area.
  commands::AreaViews area_views_;
  std::uint64_t tick_;
  std::chrono::nanoseconds drain_budget_ = kCommandDrainBudget;
  std::chrono::nanoseconds last_systems_{0};  // how long the last tick's systems took
  // The backlog's turn in the drain (see next_backlog_turn), and whether the last drain used it.
  std::size_t backlog_turn_ = kFirstBacklogTurn;
  bool backlog_turn_used_ = false;
  std::atomic<std::uint64_t> ticks_run_{0};
  std::atomic<std::uint64_t> ticks_over_budget_{0};
  std::atomic<bool> stop_requested_{false};
  OutOfMemoryHandler on_out_of_memory_;
};

// Called once the game loop has failed and its message has been logged. The server ends the
// process with the fatal exit status; tests record the call instead.
using FatalHandler = std::function<void()>;

// Called once the game loop has ended on a stop request.
using StoppedHandler = std::function<void()>;

// The game loop's thread body: runs the loop; when it fails logs the error and calls `on_fatal`,
// so a dead simulation never goes unnoticed behind a listener that still accepts clients; when it
// ends on a stop request calls `on_stopped`. Never throws.
void run_game_loop(GameLoop& loop, const FatalHandler& on_fatal, const StoppedHandler& on_stopped = {});

}  // namespace ormela::server
