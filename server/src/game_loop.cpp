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
#include "utils/log.hpp"

namespace ormela::server {

void process_command(world::GameWorld& world, net::ConnectionManager& connections, net::GameCommand command,
                     const commands::SaveSettings& saves) {
  std::visit(
      [&](auto&& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, net::GameCommands::Register>) {
          connections.register_connection(c.conn_id, std::move(c.outgoing));
        } else if constexpr (std::is_same_v<C, net::GameCommands::Unregister>) {
          connections.unregister_connection(c.conn_id);
        } else {
          commands::process_message(c.conn_id, std::move(c.message), world, connections, saves);
        }
      },
      std::move(command));
}

GameLoop::GameLoop(world::GameWorld world, std::shared_ptr<net::GameCommandQueue> commands, TickPipeline pipeline,
                   commands::SaveSettings saves)
    : world_(std::move(world)),
      commands_(std::move(commands)),
      pipeline_(std::move(pipeline)),
      saves_(std::move(saves)),
      tick_(world_.tick) {}

std::chrono::nanoseconds GameLoop::run_tick() {
  const auto start = std::chrono::steady_clock::now();
  world_.tick = tick_;
  commands_->drain([this](net::GameCommand command) { process_command(world_, connections_, std::move(command), saves_); });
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
    const std::chrono::nanoseconds elapsed = run_tick();
    // The sleep is awaited every tick, also when it is zero, so other work gets a turn.
    timer.expires_after(elapsed >= kTickBudget ? std::chrono::nanoseconds::zero() : kTickBudget - elapsed);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

boost::asio::awaitable<void> game_loop_task(std::shared_ptr<GameLoop> loop, FatalHandler on_fatal) {
  try {
    co_await loop->run();
  } catch (const std::exception& error) {
    log_line(error.what());
    on_fatal();
  } catch (...) {
    log_line("game loop failed");
    on_fatal();
  }
}

}  // namespace ormela::server
