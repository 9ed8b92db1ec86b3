#include "game_loop.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/stderr_capture.hpp"
#include "utils/fatal_error.hpp"

namespace ormela::server {
namespace {

using namespace std::chrono_literals;

const std::optional<systems::ClosedWindow> kNoWindow;

world::GameWorld empty_world(std::uint64_t tick = 0) {
  world::GameWorld world(Registry{}, events::Events{});
  world.tick = tick;
  return world;
}

// Queues commands as a connection task would.
void queue_all(net::GameCommandQueue& queue, std::vector<net::GameCommand> commands) {
  boost::asio::io_context ioc;
  boost::asio::co_spawn(
      ioc,
      [&queue, commands = std::move(commands)]() mutable -> boost::asio::awaitable<void> {
        for (net::GameCommand& command : commands) co_await queue.send(std::move(command));
      },
      boost::asio::detached);
  ioc.run();
}

TEST(GameLoop, TicksCountOnFromTheWorldsTick) {
  auto queue = std::make_shared<net::GameCommandQueue>();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;  // (pipeline tick, world tick)
  GameLoop loop(empty_world(5000), queue, [&](world::GameWorld& world, net::ConnectionManager&, std::uint64_t tick) {
    seen.emplace_back(tick, world.tick);
    return kNoWindow;
  });
  EXPECT_EQ(loop.tick_counter(), 5000u);
  loop.run_tick();
  loop.run_tick();
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{5000, 5000}, {5001, 5001}}));
  EXPECT_EQ(loop.tick_counter(), 5002u);
}

TEST(GameLoop, AppliesQueuedCommandsInOrderBeforeThePipeline) {
  testing_support::StderrCapture log;
  boost::asio::io_context writer_ioc;
  auto queue = std::make_shared<net::GameCommandQueue>();
  auto outgoing = std::make_shared<net::OutQueue<ServerMessage>>(writer_ioc.get_executor());
  std::size_t queued_at_pipeline = 0;
  GameLoop loop(empty_world(), queue, [&](world::GameWorld&, net::ConnectionManager& connections, std::uint64_t) {
    queued_at_pipeline = outgoing->size();
    EXPECT_EQ(connections.connection_count(), 0u);
    return kNoWindow;
  });
  std::vector<net::GameCommand> commands;
  commands.emplace_back(net::GameCommands::Register{7, outgoing});
  commands.emplace_back(net::GameCommands::Message{client::Ping{}, 7});
  commands.emplace_back(net::GameCommands::Message{client::Connect{"ann"}, 7});
  commands.emplace_back(net::GameCommands::Unregister{7});
  queue_all(*queue, std::move(commands));
  loop.run_tick();
  EXPECT_EQ(queued_at_pipeline, 2u);  // Pong and Welcome, both before the systems ran
  EXPECT_EQ(loop.connections().player_name(7), nullptr);
  const std::string text = log.text();
  EXPECT_LT(text.find("[net] Connection 7 registered"), text.find("[game] Player 'ann' connected (conn 7)"));
  EXPECT_LT(text.find("[game] Player 'ann' connected (conn 7)"), text.find("[net] Connection 7 unregistered"));
}

TEST(GameLoop, OverBudgetLineOnlyOnHundredthTicks) {
  testing_support::StderrCapture log;
  auto queue = std::make_shared<net::GameCommandQueue>();
  GameLoop loop(empty_world(98), queue, [](world::GameWorld&, net::ConnectionManager&, std::uint64_t) {
    std::this_thread::sleep_for(55ms);
    return kNoWindow;
  });
  const auto first = loop.run_tick();   // becomes tick 99: slow but not logged
  const auto second = loop.run_tick();  // becomes tick 100: logged
  EXPECT_GT(first, kTickBudget);
  EXPECT_GT(second, kTickBudget);
  const std::string text = log.text();
  EXPECT_EQ(text.find("[tick 99]"), std::string::npos);
  const std::size_t line = text.find("[tick 100] over budget: ");
  ASSERT_NE(line, std::string::npos) << text;
  const std::string rest = text.substr(line);
  EXPECT_NE(rest.find("ms (budget 50ms)\n"), std::string::npos) << rest;
}

TEST(GameLoop, AClosedWindowIsPublishedToTheLoopsOwnMetrics) {
  auto queue = std::make_shared<net::GameCommandQueue>();
  systems::ClosedWindow window;
  window.timings.ticks = 200;
  window.timings.totals_ns[0] = 400'000'000;  // 2 ms per run
  GameLoop loop(empty_world(), queue, [&](world::GameWorld&, net::ConnectionManager&, std::uint64_t tick) {
    return tick == 1 ? std::optional<systems::ClosedWindow>(window) : kNoWindow;
  });
  GameLoop other(empty_world(), queue, nullptr);
  loop.run_tick();
  EXPECT_EQ(loop.metrics().latest_perf_snapshot().window_ticks, 0u);
  loop.run_tick();
  const DebugServerPerf perf = loop.metrics().latest_perf_snapshot();
  EXPECT_EQ(perf.window_ticks, 200u);
  ASSERT_NE(perf.systems_ms_per_tick.get("eat_cd"), nullptr);
  EXPECT_DOUBLE_EQ(*perf.systems_ms_per_tick.get("eat_cd"), 2.0);
  EXPECT_EQ(other.metrics().latest_perf_snapshot().window_ticks, 0u);  // another loop's figures stay apart
}

TEST(GameLoop, FailureIsLoggedAndReported) {
  testing_support::StderrCapture log;
  boost::asio::io_context ioc;
  auto queue = std::make_shared<net::GameCommandQueue>();
  auto loop = std::make_shared<GameLoop>(empty_world(), queue,
                                         [](world::GameWorld&, net::ConnectionManager&, std::uint64_t tick) {
                                           if (tick == 2) throw FatalError("event nesting too deep");
                                           return kNoWindow;
                                         });
  bool fatal = false;
  boost::asio::co_spawn(ioc, game_loop_task(loop, [&] { fatal = true; }), boost::asio::detached);
  ioc.run();
  EXPECT_TRUE(fatal);
  EXPECT_EQ(loop->tick_counter(), 2u);
  EXPECT_TRUE(log.contains("event nesting too deep\n"));
}

}  // namespace
}  // namespace ormela::server
