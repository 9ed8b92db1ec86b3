#include "game_loop.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <string>
#include <type_traits>
#include <variant>

#include "commands/dispatch.hpp"
#include "metrics/metrics.hpp"
#include "utils/duration_text.hpp"
#include "utils/fatal_error.hpp"
#include "utils/log.hpp"

namespace ormela::server {

namespace {

// Runs one message's handling; a failure other than a fatal one is logged and answered, and the
// tick goes on.
void handle_guarded(std::uint64_t conn_id, ClientMessage message, world::GameWorld& world,
                    net::ConnectionManager& connections, const MessageHandler& handle_message) {
  std::string what;
  try {
    handle_message(conn_id, std::move(message), world, connections);
    return;
  } catch (const FatalError&) {
    throw;
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
    what = "unknown error";
  }
  log_line("[game] Command failed: " + log_cut(what));
  connections.send_to(conn_id, server_msg::Error{std::string(kInternalError)});
}

}  // namespace

void process_command(world::GameWorld& world, net::ConnectionManager& connections, net::GameCommand command,
                     const MessageHandler& handle_message) {
  std::visit(
      [&](auto&& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, net::GameCommands::Register>) {
          connections.register_connection(c.conn_id, std::move(c.outgoing));
        } else if constexpr (std::is_same_v<C, net::GameCommands::Unregister>) {
          connections.unregister_connection(c.conn_id);
        } else {
          handle_guarded(c.conn_id, std::move(c.message), world, connections, handle_message);
        }
      },
      std::move(command));
}

void process_command(world::GameWorld& world, net::ConnectionManager& connections, net::GameCommand command) {
  static const MessageHandler kProcessMessage = [](std::uint64_t conn_id, ClientMessage message,
                                                   world::GameWorld& target, net::ConnectionManager& conns) {
    commands::process_message(conn_id, std::move(message), target, conns);
  };
  process_command(world, connections, std::move(command), kProcessMessage);
}

GameLoop::GameLoop(world::GameWorld world, std::shared_ptr<net::GameCommandQueue> commands, TickPipeline pipeline,
                   MessageHandler handle_message, commands::SaveSettings saves)
    : world_(std::move(world)),
      commands_(std::move(commands)),
      pipeline_(std::move(pipeline)),
      handle_message_(handle_message ? std::move(handle_message)
                                     : MessageHandler([this](std::uint64_t conn_id, ClientMessage message,
                                                             world::GameWorld& target, net::ConnectionManager& conns) {
                                         commands::process_message(conn_id, std::move(message), target, conns,
                                                                   saves_);
                                       })),
      saves_(std::move(saves)),
      tick_(world_.tick) {}

std::chrono::nanoseconds GameLoop::run_tick() {
  const auto start = std::chrono::steady_clock::now();
  world_.tick = tick_;
  // Fair and bounded: a few commands from each connection, and no more than part of the tick.
  const auto drain_deadline = start + drain_budget_;
  commands_->drain(
      [this](net::GameCommand command) { process_command(world_, connections_, std::move(command), handle_message_); },
      net::DrainLimits{}, [drain_deadline] { return std::chrono::steady_clock::now() >= drain_deadline; });
  if (pipeline_) pipeline_(world_, connections_, tick_);
  ++tick_;
  const auto elapsed = std::max(std::chrono::steady_clock::now() - start, std::chrono::steady_clock::duration::zero());
  const auto elapsed_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
  metrics::record_game_tick(elapsed_ns);
  ticks_run_.fetch_add(1, std::memory_order_relaxed);
  if (elapsed_ns > kTickBudget) ticks_over_budget_.fetch_add(1, std::memory_order_relaxed);
  if (elapsed_ns > kTickBudget && tick_ % kOverBudgetLogInterval == 0) {
    log_line("[tick " + std::to_string(tick_) + "] over budget: " + duration_debug_text(elapsed_ns) +
             " (budget " + duration_debug_text(kTickBudget) + ")");
  }
  return elapsed_ns;
}

boost::asio::awaitable<void> GameLoop::run() {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  for (;;) {
    if (stop_requested_.load(std::memory_order_relaxed)) co_return;
    const std::chrono::nanoseconds elapsed = run_tick();
    // The sleep is awaited every tick, also when it is zero, so other work gets a turn.
    timer.expires_after(elapsed >= kTickBudget ? std::chrono::nanoseconds::zero() : kTickBudget - elapsed);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

boost::asio::awaitable<void> game_loop_task(std::shared_ptr<GameLoop> loop, FatalHandler on_fatal,
                                            StoppedHandler on_stopped) {
  try {
    co_await loop->run();
    if (on_stopped) on_stopped();
  } catch (const std::exception& error) {
    log_line(error.what());
    on_fatal();
  } catch (...) {
    log_line("game loop failed");
    on_fatal();
  }
}

}  // namespace ormela::server
