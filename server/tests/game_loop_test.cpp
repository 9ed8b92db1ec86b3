#include "game_loop.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "support/recording_queue.hpp"
#include "support/save_settings.hpp"
#include "support/scratch_dir.hpp"
#include "support/stderr_capture.hpp"
#include "commands/dispatch.hpp"
#include "utils/fatal_error.hpp"
#include "world/persistence/world_load.hpp"

namespace ormela::server {
namespace game_loop_test {

using namespace std::chrono_literals;

const std::optional<systems::ClosedWindow> kNoWindow;

world::GameWorld empty_world(std::uint64_t tick = 0) {
  world::GameWorld world(registry::Registry{}, world::Events{});
  world.tick = tick;
  return world;
}

using Queue = testing_support::RecordingQueue<ServerMessage>;

// Queues commands as a connection task would, each from its own connection.
void queue_all(network::GameCommandQueue& queue, std::vector<network::GameCommand> commands) {
  boost::asio::io_context ioc;
  boost::asio::co_spawn(
      ioc,
      [&queue, commands = std::move(commands)]() mutable -> boost::asio::awaitable<void> {
        for (network::GameCommand& command : commands) {
          const std::uint64_t source = std::visit([](const auto& c) { return c.conn_id; }, command);
          co_await queue.send(std::move(command), source, 1);
        }
      },
      boost::asio::detached);
  ioc.run();
}

// Registers connections 1..count, each with its own recording queue; answers the queues in order.
std::vector<std::shared_ptr<Queue>> register_connections(network::GameCommandQueue& queue,
                                                         std::uint64_t count) {
  std::vector<std::shared_ptr<Queue>> outs;
  std::vector<network::GameCommand> commands;
  for (std::uint64_t conn = 1; conn <= count; ++conn) {
    outs.push_back(std::make_shared<Queue>());
    commands.emplace_back(network::GameCommands::Register{conn, outs.back()});
  }
  queue_all(queue, std::move(commands));
  return outs;
}

// A drain budget no test machine reaches: these tests check which commands a tick applies, not
// how long they take.
constexpr std::chrono::hours kUntimedDrain{1};

network::GameCommand message(std::uint64_t conn_id, ClientMessage body) {
  return network::GameCommands::Message{std::move(body), conn_id};
}

TEST(GameLoop, TicksCountOnFromTheWorldsTick) {
  auto queue = std::make_shared<network::GameCommandQueue>();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;  // (pipeline tick, world tick)
  GameLoop loop(empty_world(5000), queue,
                [&](world::GameWorld& world, network::ConnectionManager&, std::uint64_t tick) {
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
  auto queue = std::make_shared<network::GameCommandQueue>();
  auto outgoing = std::make_shared<Queue>();
  std::size_t queued_at_pipeline = 0;
  GameLoop loop(empty_world(), queue,
                [&](world::GameWorld&, network::ConnectionManager& connections, std::uint64_t) {
                  queued_at_pipeline = outgoing->size();
                  EXPECT_EQ(connections.connection_count(), 0u);
                  return kNoWindow;
                });
  loop.set_command_drain_budget(kUntimedDrain);
  std::vector<network::GameCommand> commands;
  commands.emplace_back(network::GameCommands::Register{7, outgoing});
  commands.emplace_back(network::GameCommands::Message{client::Ping{}, 7});
  commands.emplace_back(network::GameCommands::Message{client::Connect{"ann"}, 7});
  commands.emplace_back(network::GameCommands::Unregister{7});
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
  auto queue = std::make_shared<network::GameCommandQueue>();
  GameLoop loop(empty_world(98), queue, [](world::GameWorld&, network::ConnectionManager&, std::uint64_t) {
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
  auto queue = std::make_shared<network::GameCommandQueue>();
  systems::ClosedWindow window;
  window.timings.ticks = 200;
  window.timings.totals_ns[0] = 400'000'000;  // 2 ms per run
  GameLoop loop(empty_world(), queue, [&](world::GameWorld&, network::ConnectionManager&, std::uint64_t tick) {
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

TEST(GameLoop, ATickThatStartsLateCountsAsOverBudget) {
  struct Case {
    const char* what;
    std::chrono::milliseconds late;  // how long before the tick starts it was due
    bool over;
  };
  const std::vector<Case> cases = {
      {"on time", 0ms, false},
      {"a little late, ends within its slot", 20ms, false},
      {"later than a whole budget", 60ms, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto queue = std::make_shared<network::GameCommandQueue>();
    GameLoop loop(empty_world(), queue,
                  [](world::GameWorld&, network::ConnectionManager&, std::uint64_t) { return kNoWindow; });
    loop.run_tick(GameLoop::Clock::now() - c.late);
    EXPECT_EQ(loop.ticks_run(), 1u);
    EXPECT_EQ(loop.ticks_over_budget(), c.over ? 1u : 0u);
  }
}

TEST(GameLoop, FailureIsLoggedAndReported) {
  testing_support::StderrCapture log;
  auto queue = std::make_shared<network::GameCommandQueue>();
  auto loop = std::make_shared<GameLoop>(
      empty_world(), queue, [](world::GameWorld&, network::ConnectionManager&, std::uint64_t tick) {
        if (tick == 2) throw utils::FatalError("event nesting too deep");
        return kNoWindow;
      });
  bool fatal = false;
  run_game_loop(*loop, [&] { fatal = true; });
  EXPECT_TRUE(fatal);
  EXPECT_EQ(loop->tick_counter(), 2u);
  EXPECT_TRUE(log.contains("event nesting too deep\n"));
}

TEST(GameLoop, ACommandThatThrowsIsAnsweredAndTheTickGoesOn) {
  testing_support::StderrCapture log;
  auto queue = std::make_shared<network::GameCommandQueue>();
  std::size_t pipeline_runs = 0;
  // SubscribeToArea fails as a reply that cannot be built would; FetchAreaState fails fatally.
  metrics::Metrics metrics;
  MessageHandler handler = [&metrics](std::uint64_t conn_id, ClientMessage body, world::GameWorld& world,
                                      network::ConnectionManager& connections) {
    if (std::holds_alternative<client::SubscribeToArea>(body)) throw std::bad_alloc();
    if (std::holds_alternative<client::FetchAreaState>(body)) throw utils::FatalError("world broken");
    commands::process_message(conn_id, std::move(body), world, connections, metrics);
  };
  GameLoop loop(
      empty_world(), queue,
      [&](world::GameWorld&, network::ConnectionManager&, std::uint64_t) {
        ++pipeline_runs;
        return kNoWindow;
      },
      handler);
  loop.set_command_drain_budget(kUntimedDrain);
  auto ann = std::make_shared<Queue>();
  auto bob = std::make_shared<Queue>();
  std::vector<network::GameCommand> commands;
  commands.emplace_back(network::GameCommands::Register{1, ann});
  commands.emplace_back(network::GameCommands::Register{2, bob});
  commands.push_back(message(1, client::SubscribeToArea{"map_a"}));
  commands.push_back(message(2, client::Ping{}));
  commands.push_back(message(1, client::Ping{}));
  queue_all(*queue, std::move(commands));
  loop.run_tick();
  EXPECT_EQ(ann->take(), (std::vector<ServerMessage>{server_msg::Error{"Internal error"}, server_msg::Pong{}}));
  EXPECT_EQ(bob->take(), std::vector<ServerMessage>{server_msg::Pong{}});
  EXPECT_EQ(pipeline_runs, 1u);
  EXPECT_TRUE(log.contains("[game] Command failed: std::bad_alloc\n"));

  // A fatal error is no command failure: it ends the tick and reaches the loop's caller.
  std::vector<network::GameCommand> fatal;
  fatal.push_back(message(2, client::FetchAreaState{"map_a"}));
  queue_all(*queue, std::move(fatal));
  EXPECT_THROW(loop.run_tick(), utils::FatalError);
  EXPECT_TRUE(bob->take().empty());
}

// How many Pongs each connection got from one tick.
std::vector<std::size_t> pongs_per_tick(GameLoop& loop, const std::vector<std::shared_ptr<Queue>>& queues) {
  loop.run_tick();
  std::vector<std::size_t> counts;
  for (const auto& q : queues) counts.push_back(q->take().size());
  return counts;
}

TEST(GameLoop, TheDrainTakesAFewCommandsFromEachConnectionPerTickInOrder) {
  testing_support::StderrCapture log;
  // Room for the whole flood of one connection, so that what each tick takes of it shows.
  constexpr std::size_t kRoomForTheFlood = 1000;
  auto queue = std::make_shared<network::GameCommandQueue>(network::CommandQueueLimits{
      network::kCommandQueueBytes, kRoomForTheFlood, network::kCommandQueueBytes});
  GameLoop loop(empty_world(), queue, nullptr);
  loop.set_command_drain_budget(kUntimedDrain);
  auto flooder = std::make_shared<Queue>(1000);
  auto quiet = std::make_shared<Queue>();
  std::vector<network::GameCommand> commands;
  commands.emplace_back(network::GameCommands::Register{1, flooder});
  commands.emplace_back(network::GameCommands::Register{2, quiet});
  constexpr std::size_t kFlood = 2 * network::kDrainPerSource + 10;
  for (std::size_t i = 0; i < kFlood; ++i) commands.push_back(message(1, client::Ping{}));
  commands.push_back(message(2, client::Ping{}));
  commands.push_back(message(1, client::Connect{"ann"}));  // the flooder's last word
  queue_all(*queue, std::move(commands));

  // The flood's Register counts as one of its commands in the first tick.
  EXPECT_EQ(pongs_per_tick(loop, {flooder, quiet}),
            (std::vector<std::size_t>{network::kDrainPerSource - 1, 1}));
  EXPECT_EQ(pongs_per_tick(loop, {flooder, quiet}), (std::vector<std::size_t>{network::kDrainPerSource, 0}));
  EXPECT_EQ(loop.connections().player_name(1), nullptr);  // still waiting behind its Pings
  loop.run_tick();
  const std::vector<ServerMessage> last = flooder->take();
  ASSERT_EQ(last.size(), 12u);  // 11 Pongs, then the Welcome
  EXPECT_EQ(last.back(), ServerMessage{server_msg::Welcome{"ann"}});
  EXPECT_EQ(queue->size(), 0u);
}

TEST(GameLoop, TheDrainStopsOnceCommandsHaveHadTheirShareOfTheTick) {
  testing_support::StderrCapture log;
  auto queue = std::make_shared<network::GameCommandQueue>();
  // Every GoToArea costs more than the share on its own.
  metrics::Metrics metrics;
  MessageHandler slow = [&metrics](std::uint64_t conn_id, ClientMessage body, world::GameWorld& world,
                                   network::ConnectionManager& connections) {
    if (std::holds_alternative<client::GoToArea>(body)) std::this_thread::sleep_for(kCommandDrainBudget + 5ms);
    commands::process_message(conn_id, std::move(body), world, connections, metrics);
  };
  GameLoop loop(empty_world(), queue, nullptr, slow);
  auto costly = std::make_shared<Queue>();
  auto other = std::make_shared<Queue>();
  std::vector<network::GameCommand> commands;
  commands.emplace_back(network::GameCommands::Register{1, costly});
  commands.emplace_back(network::GameCommands::Register{2, other});
  queue_all(*queue, std::move(commands));
  loop.run_tick();

  std::vector<network::GameCommand> flood;
  for (int i = 0; i < 3; ++i) flood.push_back(message(1, client::GoToArea{"nowhere"}));
  flood.push_back(message(2, client::Ping{}));
  queue_all(*queue, std::move(flood));
  // One costly request per tick; the Ping queued behind them waits one tick, not three: the
  // connection served longest ago goes first.
  const std::vector<std::pair<std::size_t, std::size_t>> expected = {{1, 0}, {1, 1}, {1, 0}, {0, 0}};
  for (const auto& [costly_replies, other_replies] : expected) {
    loop.run_tick();
    EXPECT_EQ(costly->take().size(), costly_replies);
    EXPECT_EQ(other->take().size(), other_replies);
  }
}

TEST(GameLoop, ADrainAfterSystemsThatOverranTheirShareIsShortenedByTheExcess) {
  using std::chrono::nanoseconds;
  struct Case {
    nanoseconds configured;
    nanoseconds last_systems;
    nanoseconds expected;
  };
  const Case cases[] = {
      {kCommandDrainBudget, 0ms, kCommandDrainBudget},
      {kCommandDrainBudget, kSystemsShare, kCommandDrainBudget},
      {kCommandDrainBudget, kSystemsShare + 10ms, kCommandDrainBudget - 10ms},
      {kCommandDrainBudget, 500ms, kMinCommandDrain},  // commands always get some of the tick
      {kUntimedDrain, 0ms, kUntimedDrain},
      {2ms, 500ms, 2ms},  // never more than was configured
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_drain_budget(c.configured, c.last_systems), c.expected)
        << c.configured.count() << " ns configured, systems " << c.last_systems.count() << " ns";
  }

  // In the loop: after a tick whose systems took far more than their share, the next drain gets
  // the least, so one costly command fills it.
  testing_support::StderrCapture log;
  auto queue = std::make_shared<network::GameCommandQueue>();
  metrics::Metrics metrics;
  MessageHandler slow = [&metrics](std::uint64_t conn_id, ClientMessage body, world::GameWorld& world,
                                   network::ConnectionManager& connections) {
    if (std::holds_alternative<client::Ping>(body)) std::this_thread::sleep_for(kMinCommandDrain + 1ms);
    commands::process_message(conn_id, std::move(body), world, connections, metrics);
  };
  bool slow_systems = true;
  GameLoop loop(empty_world(), queue, [&](world::GameWorld&, network::ConnectionManager&, std::uint64_t) {
    if (slow_systems) std::this_thread::sleep_for(kTickBudget);
    return kNoWindow;
  }, slow);
  const std::vector<std::shared_ptr<Queue>> outs = register_connections(*queue, 3);
  loop.run_tick();  // systems overrun by kTickBudget - kSystemsShare
  slow_systems = false;
  queue_all(*queue, {message(1, client::Ping{}), message(2, client::Ping{}), message(3, client::Ping{})});
  loop.run_tick();
  std::size_t replies = 0;
  for (const auto& out : outs) replies += out->take().size();
  EXPECT_EQ(replies, 1u);
}

// Counts the hand-overs of held-back writer wake-ups.
struct CountingWakeups final : network::WriterWakeups {
  void flush() override { ++flushes; }
  int flushes = 0;
};

TEST(GameLoop, RepliesAreHandedToTheWritersBeforeTheSystemsRunAndTheBroadcastAfter) {
  auto queue = std::make_shared<network::GameCommandQueue>();
  auto wakeups = std::make_shared<CountingWakeups>();
  int flushes_before_systems = -1;
  GameLoop loop(empty_world(), queue, [&](world::GameWorld&, network::ConnectionManager&, std::uint64_t) {
    flushes_before_systems = wakeups->flushes;
    return kNoWindow;
  });
  loop.connections().set_writer_wakeups(wakeups);
  loop.run_tick();
  EXPECT_EQ(flushes_before_systems, 1);
  EXPECT_EQ(wakeups->flushes, 2);
}

TEST(GameLoop, ALongDrainHandsItsRepliesToTheWritersAsItGoes) {
  auto queue = std::make_shared<network::GameCommandQueue>();
  auto wakeups = std::make_shared<CountingWakeups>();
  metrics::Metrics metrics;
  // Hand-overs seen as each Ping's handling begins; each Ping outlasts the hand-over period.
  std::vector<int> seen;
  MessageHandler slow = [&](std::uint64_t conn_id, ClientMessage body, world::GameWorld& world,
                            network::ConnectionManager& connections) {
    if (std::holds_alternative<client::Ping>(body)) {
      seen.push_back(wakeups->flushes);
      std::this_thread::sleep_for(kReplyHandOverPeriod + 1ms);
    }
    commands::process_message(conn_id, std::move(body), world, connections, metrics);
  };
  GameLoop loop(empty_world(), queue, {}, slow);
  loop.set_command_drain_budget(10s);  // however slow the machine, the drain applies all three
  loop.connections().set_writer_wakeups(wakeups);
  const std::vector<std::shared_ptr<Queue>> outs = register_connections(*queue, 3);
  loop.run_tick();
  const int before = wakeups->flushes;
  queue_all(*queue, {message(1, client::Ping{}), message(2, client::Ping{}), message(3, client::Ping{})});
  loop.run_tick();
  // The first reply was handed over before the second Ping was handled, the second before the
  // third; then once after the drain and once after the systems.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], before);
  EXPECT_EQ(seen[1], before + 1);
  EXPECT_EQ(seen[2], before + 2);
  EXPECT_EQ(wakeups->flushes, before + 5);
  for (const auto& out : outs) EXPECT_EQ(out->take().size(), 1u);
}

// Writer wake-ups whose socket threads are `lag` behind the hand-overs.
struct LaggingWakeups final : network::WriterWakeups {
  void flush() override {}
  std::chrono::steady_clock::duration take_lag(std::chrono::steady_clock::time_point) override { return lag; }
  std::chrono::steady_clock::duration lag{};
};

TEST(GameLoop, TheBacklogsTurnHalvesWhileRepliesWaitForTheSocketThreadsAndGrowsBackWhenTheyKeepUp) {
  struct Case {
    std::size_t last;
    bool used;
    std::chrono::nanoseconds lag;
    std::size_t next;
  };
  const Case cases[] = {
      {kFirstBacklogTurn, true, kMostWriteLag + 1ms, kFirstBacklogTurn / 2},
      {kFirstBacklogTurn, false, kMostWriteLag + 1ms, kFirstBacklogTurn / 2},
      {kLeastBacklogTurn, true, 1s, kLeastBacklogTurn},  // the backlog always moves
      {kFirstBacklogTurn, true, kMostWriteLag, kFirstBacklogTurn + kFirstBacklogTurn / kBacklogTurnGrowthDivisor},
      {kLeastBacklogTurn, true, 0ms, 2 * kLeastBacklogTurn},
      {kFirstBacklogTurn, false, 0ms, kFirstBacklogTurn},  // not used up: no reason to grow
      {network::kDrainTotal, true, 0ms, network::kDrainTotal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_backlog_turn(c.last, c.used, c.lag), c.next)
        << c.last << (c.used ? " used" : " not used") << ", lag " << c.lag.count() << " ns";
  }
}

// While the socket threads are behind the replies already handed to them, each tick takes less of
// the backlog, so its replies do not pile up ahead of every other client's reads and replies, and
// each client whose request came to an empty line is still answered in its first tick; once the
// threads keep up, the backlog's turn grows back.
TEST(GameLoop, WhileRepliesWaitForTheSocketThreadsTheBacklogTakesLessAndLightRequestsAreStillAnswered) {
  testing_support::StderrCapture log;
  constexpr std::size_t kRoomForTheFlood = 1000;
  constexpr std::uint64_t kFlooders = 20;
  constexpr std::uint64_t kBystander = kFlooders + 1;
  constexpr std::size_t kFloodEach = 2 * network::kDrainPerSource;
  auto queue = std::make_shared<network::GameCommandQueue>(network::CommandQueueLimits{
      network::kCommandQueueBytes, kRoomForTheFlood, network::kCommandQueueBytes});
  auto wakeups = std::make_shared<LaggingWakeups>();
  GameLoop loop(empty_world(), queue, nullptr);
  loop.set_command_drain_budget(kUntimedDrain);
  loop.connections().set_writer_wakeups(wakeups);
  std::vector<std::shared_ptr<Queue>> outs;
  std::vector<network::GameCommand> commands;
  for (std::uint64_t conn = 1; conn <= kBystander; ++conn) {
    outs.push_back(std::make_shared<Queue>(kRoomForTheFlood));
    commands.emplace_back(network::GameCommands::Register{conn, outs.back()});
  }
  queue_all(*queue, std::move(commands));
  loop.run_tick();
  std::vector<network::GameCommand> flood;
  for (std::size_t i = 0; i < kFloodEach; ++i) {
    for (std::uint64_t conn = 1; conn <= kFlooders; ++conn) flood.push_back(message(conn, client::Ping{}));
  }
  queue_all(*queue, std::move(flood));
  // Answered in a tick: the flooders' Pongs and the bystander's.
  const auto tick = [&](std::chrono::nanoseconds lag) {
    wakeups->lag = lag;
    queue_all(*queue, {message(kBystander, client::Ping{})});
    loop.run_tick();
    std::pair<std::size_t, std::size_t> answered{0, outs.back()->take().size()};
    for (std::uint64_t conn = 1; conn <= kFlooders; ++conn) answered.first += outs[conn - 1]->take().size();
    return answered;
  };
  // The flood's first turn came to empty lines: all of it, with the bystander's Ping.
  EXPECT_EQ(tick(0ms), std::make_pair(std::size_t{kFlooders * network::kDrainPerSource}, std::size_t{1}));
  // From then on it is a backlog.
  const std::pair<std::size_t, std::size_t> lagging[] = {
      {kFirstBacklogTurn / 2, 1}, {kFirstBacklogTurn / 4, 1}, {kFirstBacklogTurn / 4 + kLeastBacklogTurn, 1}};
  EXPECT_EQ(tick(kMostWriteLag + 1ms), lagging[0]);
  EXPECT_EQ(tick(kMostWriteLag + 1ms), lagging[1]);
  EXPECT_EQ(tick(0ms), lagging[2]);
  // The rest goes as the turn keeps growing, and everyone is answered in the end.
  while (queue->size() > 0) tick(0ms);
  EXPECT_EQ(queue->size(), 0u);
}

TEST(GameLoop, AStopRequestEndsTheLoopAfterItsTick) {
  auto queue = std::make_shared<network::GameCommandQueue>();
  std::shared_ptr<GameLoop> loop;
  loop = std::make_shared<GameLoop>(empty_world(), queue,
                                    [&](world::GameWorld&, network::ConnectionManager&, std::uint64_t tick) {
                                      if (tick == 3) loop->request_stop();
                                      return kNoWindow;
                                    });
  bool stopped = false;
  bool fatal = false;
  run_game_loop(*loop, [&] { fatal = true; }, [&] { stopped = true; });
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(fatal);
  EXPECT_EQ(loop->tick_counter(), 4u);
}

// A tick whose systems run out of memory ends there: the line names it, the loop stops after it
// as on a stop request (not as on a failure), and the handler that stops the server is called.
TEST(GameLoop, ATickThatRunsOutOfMemoryEndsTheLoopInOrderAndSaysWhich) {
  testing_support::StderrCapture log;
  auto queue = std::make_shared<network::GameCommandQueue>();
  std::vector<std::uint64_t> finished;  // ticks whose systems ran to their end
  GameLoop loop(empty_world(7), queue, [&](world::GameWorld&, network::ConnectionManager&, std::uint64_t tick) {
    if (tick == 9) throw std::bad_alloc();
    finished.push_back(tick);
    return kNoWindow;
  });
  int handler_calls = 0;
  loop.set_out_of_memory_handler([&] { ++handler_calls; });
  bool stopped = false;
  bool fatal = false;
  run_game_loop(loop, [&] { fatal = true; }, [&] { stopped = true; });
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(fatal);
  EXPECT_EQ(handler_calls, 1);
  EXPECT_EQ(finished, (std::vector<std::uint64_t>{7, 8}));
  EXPECT_EQ(loop.tick_counter(), 10u);  // the cut tick is over: the next is 10
  EXPECT_TRUE(log.contains("[server] Out of memory in tick 9\n")) << log.text();
  EXPECT_FALSE(log.contains("std::bad_alloc")) << log.text();
}

// The stop's save is stamped with the tick the world runs next, as a `SaveGame` is: a server
// started from it runs that tick, never the last one again, whether the loop ran no tick, a few,
// or ended on a tick cut short by running out of memory.
TEST(GameLoop, AStopSaveLoadedRunsTheNextTickNotTheSameOneAgain) {
  struct Case {
    const char* what;
    std::uint64_t ticks;           // run before the stop
    bool last_out_of_memory;       // the last of them runs out of memory
  };
  constexpr std::uint64_t kLoadedTick = 40;
  const std::vector<Case> cases = {
      {"no tick run", 0, false},
      {"three ticks run", 3, false},
      {"the third tick cut short", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::StderrCapture log;
    testing_support::ScratchDir dir("stop-save-tick");
    const commands::SaveSettings saves = testing_support::saves_in(dir.path());
    auto queue = std::make_shared<network::GameCommandQueue>();
    std::vector<std::uint64_t> first_run;
    GameLoop first(
        empty_world(kLoadedTick), queue,
        [&](world::GameWorld&, network::ConnectionManager&, std::uint64_t tick) {
          first_run.push_back(tick);
          if (c.last_out_of_memory && first_run.size() == c.ticks) throw std::bad_alloc();
          return kNoWindow;
        },
        {}, saves);
    for (std::uint64_t i = 0; i < c.ticks; ++i) first.run_tick();
    ASSERT_EQ(first.save_on_stop(), std::nullopt);
    const std::vector<std::string> files = dir.names();
    ASSERT_EQ(files.size(), 1u);

    world::GameWorld loaded = empty_world();
    ASSERT_EQ(world::persistence::load_from_json(loaded, testing_support::file_text(dir.path() / files[0])),
              std::nullopt);
    std::vector<std::uint64_t> second_run;
    GameLoop second(std::move(loaded), queue, [&](world::GameWorld&, network::ConnectionManager&, std::uint64_t tick) {
      second_run.push_back(tick);
      return kNoWindow;
    });
    second.run_tick();
    const std::uint64_t next = first_run.empty() ? kLoadedTick : first_run.back() + 1;
    EXPECT_EQ(second_run, std::vector<std::uint64_t>{next});
  }
}

}  // namespace game_loop_test
}  // namespace ormela::server
