#include "game_loop.hpp"

#include <algorithm>
#include <exception>
#include <new>
#include <thread>
#include <string>
#include <type_traits>
#include <variant>

#include "commands/dispatch.hpp"
#include "metrics/metrics.hpp"
#include "utils/duration_text.hpp"
#include "utils/fatal_error.hpp"
#include "utils/log.hpp"
#include "utils/number_text.hpp"
#include "world/pathfinding.hpp"

namespace ormela::server {

static_assert(systems::kSlotCount == metrics::kSystemSlotCount, "the metrics publish one figure per slot");

void publish_window(metrics::Metrics& metrics, const systems::ClosedWindow& window) {
  metrics.commit_systems_window(window.timings.totals_ns, window.timings.ticks);
  const systems::BroadcastStats& b = window.broadcast;
  metrics.commit_broadcast_window({b.ticks_with_deltas, b.areas, b.sends, b.serialize_calls, b.payload_bytes},
                                  systems::kStatisticsWindowRuns);
}

std::size_t next_backlog_turn(std::size_t last, bool used, std::chrono::nanoseconds write_lag) {
  if (write_lag > kMostWriteLag) return std::max(kLeastBacklogTurn, last / 2);
  if (!used) return last;
  return std::min(network::kDrainTotal, last + std::max(kLeastBacklogTurn, last / kBacklogTurnGrowthDivisor));
}

std::chrono::nanoseconds next_drain_budget(std::chrono::nanoseconds configured, std::chrono::nanoseconds last_systems) {
  const std::chrono::nanoseconds overrun = std::max(last_systems - std::chrono::nanoseconds(kSystemsShare),
                                                    std::chrono::nanoseconds::zero());
  const std::chrono::nanoseconds floor = std::min(configured, std::chrono::nanoseconds(kMinCommandDrain));
  return std::max(configured - overrun, floor);
}

namespace {

// "[game] Command failed: {what}", the text cut as client text is; never throws.
void log_command_failure(std::string_view what) noexcept {
  const std::string_view cut = what.substr(0, std::min(what.size(), utils::kLogClientTextBytes));
  if (cut.size() == what.size()) return utils::log_line({"[game] Command failed: ", what});
  try {
    utils::log_line("[game] Command failed: " + utils::log_cut(what));
  } catch (...) {
    utils::log_line({"[game] Command failed: ", cut});
  }
}

// Runs one message's handling; a failure other than a fatal one is logged and answered, and the
// tick goes on.
void handle_guarded(std::uint64_t conn_id, ClientMessage message, world::GameWorld& world,
                    network::ConnectionManager& connections, const MessageHandler& handle_message) {
  try {
    handle_message(conn_id, std::move(message), world, connections);
    return;
  } catch (const utils::FatalError&) {
    throw;
  } catch (const std::exception& error) {
    log_command_failure(error.what());
  } catch (...) {
    log_command_failure("unknown error");
  }
  try {
    connections.send_to(conn_id, server_msg::Error{std::string(kInternalError)});
  } catch (const utils::FatalError&) {
    throw;
  } catch (...) {
    // No memory for the answer either: the request goes unanswered, the tick goes on.
  }
}

// Registers the connection; one that cannot be (no memory to file it) is logged as a failed
// command and closed, so its reader ends and its Unregister finds nothing of it left.
void register_guarded(network::ConnectionManager& connections, std::uint64_t conn_id,
                      std::shared_ptr<network::OutSink<ServerMessage>> outgoing) {
  try {
    connections.register_connection(conn_id, outgoing);
    return;
  } catch (const std::exception& error) {
    log_command_failure(error.what());
  } catch (...) {
    log_command_failure("unknown error");
  }
  if (outgoing) outgoing->abandon();
}

// "[tick {n}] over budget: ..."; a line that finds no memory is left out.
void log_over_budget(std::uint64_t tick, std::chrono::nanoseconds over) noexcept {
  try {
    utils::log_line("[tick " + std::to_string(tick) + "] over budget: " + utils::duration_debug_text(over) +
                    " (budget " + utils::duration_debug_text(kTickBudget) + ")");
  } catch (...) {
  }
}

}  // namespace

void process_command(world::GameWorld& world, network::ConnectionManager& connections, network::GameCommand command,
                     const MessageHandler& handle_message) {
  std::visit(
      [&](auto&& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, network::GameCommands::Register>) {
          register_guarded(connections, c.conn_id, std::move(c.outgoing));
        } else if constexpr (std::is_same_v<C, network::GameCommands::Unregister>) {
          connections.unregister_connection(c.conn_id);
        } else {
          handle_guarded(c.conn_id, std::move(c.message), world, connections, handle_message);
        }
      },
      std::move(command));
}

GameLoop::GameLoop(world::GameWorld world, std::shared_ptr<network::GameCommandQueue> commands, TickPipeline pipeline,
                   MessageHandler handle_message, commands::SaveSettings saves)
    : world_(std::move(world)),
      commands_(std::move(commands)),
      pipeline_(std::move(pipeline)),
      handle_message_(handle_message ? std::move(handle_message)
                                     : MessageHandler([this](std::uint64_t conn_id, ClientMessage message,
                                                             world::GameWorld& target,
                                                             network::ConnectionManager& conns) {
                                         commands::process_message(conn_id, std::move(message), target, conns,
                                                                   metrics_, saves_, &area_views_, &save_keeper_);
                                       })),
      saves_(std::move(saves)),
      tick_(world_.tick) {}

void GameLoop::process_command(network::GameCommand command) {
  server::process_command(world_, connections_, std::move(command), handle_message_);
}

void GameLoop::run_tick_work(Clock::time_point start) {
  area_views_.clear();
  // A save written since the last tick is answered first, so its requesters' waiting commands
  // come back into this drain, each requester in its place by when it was last served.
  const std::vector<std::uint64_t> released = save_keeper_.answer_finished(connections_);
  if (!released.empty()) commands_->resume(released);
  // Fair and bounded: a few commands from each connection, and no more than part of the tick.
  // Connections whose next request is light go first; while a heavy request waits they take at
  // most half of the drain's time, and so do the connections whose requests came to an empty line
  // while a backlog of their kind waits, counted from when the drain begins.
  const auto drain_budget = next_drain_budget(drain_budget_, last_systems_);
  const auto drain_deadline = start + drain_budget;
  const Clock::time_point half_deadline =
      std::min(drain_deadline, Clock::now() + drain_budget / static_cast<std::int64_t>(network::kShareDivisor));
  auto next_hand_over = start + kReplyHandOverPeriod;
  // The backlog takes at most its turn, which follows how far behind the socket threads have
  // been since the last drain, so its replies do not pile up in their work ahead of every other
  // client's reads and replies. The fresh are served in their share either way.
  backlog_turn_ = next_backlog_turn(backlog_turn_, backlog_turn_used_, connections_.take_write_lag(Clock::now()));
  std::size_t backlog_applied = 0;
  commands_->drain([this](network::GameCommand command) { process_command(std::move(command)); },
                   network::DrainLimits{},
                   [this, drain_deadline, half_deadline, &next_hand_over,
                    &backlog_applied](network::DrainShare share) {
                     if (share == network::DrainShare::kBacklog) return ++backlog_applied >= backlog_turn_;
                     const auto now = Clock::now();
                     if (now >= next_hand_over) {
                       connections_.flush_writes();
                       next_hand_over = now + kReplyHandOverPeriod;
                     }
                     return now >= (share == network::DrainShare::kHalf ? half_deadline : drain_deadline);
                   },
                   [this](std::uint64_t conn_id) { return save_keeper_.holds(conn_id); });
  backlog_turn_used_ = backlog_applied >= backlog_turn_;
  // The rest of the replies go out now rather than after the systems; the broadcast's frames
  // after them.
  connections_.flush_writes();
  const auto systems_start = Clock::now();
  if (pipeline_) {
    if (std::optional<systems::ClosedWindow> window = pipeline_(world_, connections_, tick_)) publish_window(metrics_, *window);
  }
  connections_.flush_writes();
  last_systems_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::max(Clock::now() - systems_start, Clock::duration::zero()));
}

void GameLoop::stop_out_of_memory() noexcept {
  const utils::NumberText tick(tick_);
  utils::log_line({kOutOfMemoryInTickPrefix, tick.view()});
  request_stop();
  if (!on_out_of_memory_) return;
  try {
    on_out_of_memory_();
  } catch (...) {
    // The loop stops all the same; the handler's own failure has nowhere to go.
  }
}

std::chrono::nanoseconds GameLoop::run_tick(std::optional<Clock::time_point> due) {
  const auto start = Clock::now();
  world_.tick = tick_;
  try {
    run_tick_work(start);
  } catch (const std::bad_alloc&) {
    stop_out_of_memory();
  }
  // The tick is over, whole or cut short: the world runs the next one.
  ++tick_;
  const auto end = Clock::now();
  const auto elapsed = std::max(end - start, Clock::duration::zero());
  const auto elapsed_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
  // Late or long, the tick ended past its slot either way.
  const auto since_due = std::max(end - std::min(start, due.value_or(start)), Clock::duration::zero());
  const auto over_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_due);
  metrics_.record_game_tick(over_ns);
  ticks_run_.fetch_add(1, std::memory_order_relaxed);
  if (over_ns > kTickBudget) ticks_over_budget_.fetch_add(1, std::memory_order_relaxed);
  if (over_ns > kTickBudget && tick_ % kOverBudgetLogInterval == 0) log_over_budget(tick_, over_ns);
  return elapsed_ns;
}

commands::SaveFailure GameLoop::save_on_stop() noexcept {
  // The world as `SaveGame` would save it before the next tick: stamped with that tick.
  world_.tick = tick_;
  try {
    // The loop no longer ticks: nothing would apply the released commands anyway, so a resume that
    // finds no memory changes nothing that matters.
    commands_->resume(save_keeper_.finish(connections_));
  } catch (...) {
  }
  try {
    connections_.flush_writes();
  } catch (...) {
    // The answers stay unsent; the save itself goes on.
  }
  return save_keeper_.save_now(world_);
}

void GameLoop::run() {
  Clock::time_point due = Clock::now();
  for (;;) {
    if (stop_requested_.load(std::memory_order_relaxed)) return;
    run_tick(due);
    due += kTickBudget;
    const auto now = Clock::now();
    if (now - due > kTickBudget) due = now;  // too far behind to catch up
    std::this_thread::sleep_until(due);
  }
}

void run_game_loop(GameLoop& loop, const FatalHandler& on_fatal, const StoppedHandler& on_stopped) {
  try {
    // The ticks search paths on this thread, possibly only once a memory limit has been met.
    world::prepare_thread_for_path_searches();
    loop.run();
    if (on_stopped) on_stopped();
    return;
  } catch (const std::exception& error) {
    utils::log_line(error.what());
  } catch (...) {
    utils::log_line("game loop failed");
  }
  if (on_fatal) on_fatal();
}

}  // namespace ormela::server
