// The bound on all outgoing queues together: what counting a frame in when it is queued and out
// when it is written costs, with 1 and 8 threads doing it at once (the writer threads let frames go
// while the game loop queues more). The frames are a room's updates: 64 frames, each held by
// several queues at a time. Then the same through the queues themselves (a frame put in and
// written), and what a frame that does not fit costs: ranking the connections and closing the
// ones that hold the bytes.

#include <benchmark/benchmark.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "network/connection_manager.hpp"
#include "network/out_queue.hpp"
#include "network/outgoing_budget.hpp"
#include "network/out_sink.hpp"

namespace ormela::server::network {
namespace {

constexpr std::size_t kFrames = 64;
constexpr std::size_t kFrameBytes = 4096;
constexpr std::size_t kHolders = 4;  // queues that hold each frame at once

// One queue takes a frame in.
bool count_in(OutgoingBudget& budget, const Frame& frame) { return budget.try_add(frame); }

struct Shared {
  OutgoingBudget budget;
  std::shared_ptr<OutgoingBudget> queues_budget = std::make_shared<OutgoingBudget>();  // the queues'
  std::vector<Frame> frames;
  Shared() {
    for (std::size_t i = 0; i < kFrames; ++i) frames.push_back(make_frame(std::vector<std::uint8_t>(kFrameBytes, 1)));
  }
};

Shared& shared() {
  static Shared instance;
  return instance;
}

void BM_CountFramesInAndOut(benchmark::State& state) {
  Shared& s = shared();
  std::size_t next = static_cast<std::size_t>(state.thread_index()) * kFrames / 8;
  for (auto _ : state) {
    const Frame& frame = s.frames[next % kFrames];
    for (std::size_t h = 0; h < kHolders; ++h) benchmark::DoNotOptimize(count_in(s.budget, frame));
    for (std::size_t h = 0; h < kHolders; ++h) s.budget.remove(frame);
    ++next;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kHolders));
}
BENCHMARK(BM_CountFramesInAndOut)->Threads(1)->Threads(8)->UseRealTime();

// Each thread a connection of its own: its queue takes the room's frames in and its writer takes
// them out, all queues counted in one budget.
void BM_QueueFramesAndWriteThem(benchmark::State& state) {
  Shared& s = shared();
  boost::asio::io_context ioc;
  auto queue =
      std::make_shared<OutQueue<std::string>>(ioc.get_executor(), OutQueueLimits{}, nullptr, s.queues_budget);
  std::size_t next = static_cast<std::size_t>(state.thread_index()) * kFrames / 8;
  std::size_t written = 0;
  const auto writer = [&]() -> boost::asio::awaitable<void> {
    for (std::size_t i = 0; i < kFrames; ++i) {
      if (co_await queue->pop()) ++written;
    }
  };
  for (auto _ : state) {
    for (std::size_t i = 0; i < kFrames; ++i) benchmark::DoNotOptimize(queue->try_push(s.frames[next++ % kFrames]));
    boost::asio::co_spawn(ioc, writer(), boost::asio::detached);
    ioc.restart();
    ioc.run();
  }
  benchmark::DoNotOptimize(written);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}
BENCHMARK(BM_QueueFramesAndWriteThem)->Threads(1)->Threads(8)->UseRealTime();

struct TextCodec {
  using Outbound = std::string;
  static std::optional<std::vector<std::uint8_t>> encode(const std::string& message, std::string&) {
    return std::vector<std::uint8_t>(message.begin(), message.end());
  }
};

constexpr std::size_t kPairs = 1000;              // pairs of readers that never read, a room each
constexpr std::size_t kPairFramesEach = 16;       // the room frames each pair holds
constexpr std::size_t kRoomFrameBytes = 1000;
constexpr std::size_t kHonestReaders = 1000;      // each with one small reply waiting
constexpr std::size_t kReplyBytes = 40;
constexpr std::size_t kFrameThatDoesNotFit = 2500;

// A server whose bound is full of frames shared in pairs, then one frame that does not fit: what
// ranking the connections and closing as many as the frame needs costs the game loop.
void BM_CloseForAFrameThatDoesNotFit(benchmark::State& state) {
  const std::string room_frame(kRoomFrameBytes, 'r');
  const std::string reply(kReplyBytes, 'u');
  const std::string large(kFrameThatDoesNotFit, 'n');
  for (auto _ : state) {
    state.PauseTiming();
    boost::asio::io_context ioc;
    auto budget = std::make_shared<OutgoingBudget>(kPairs * kPairFramesEach * kRoomFrameBytes +
                                                   kHonestReaders * kReplyBytes);
    auto manager = std::make_unique<BasicConnectionManager<TextCodec>>();
    manager->set_outgoing_budget(budget);
    std::uint64_t id = 0;
    for (std::size_t pair = 0; pair < kPairs; ++pair) {
      const std::string room = "pair_" + std::to_string(pair);
      for (int member = 0; member < 2; ++member) {
        manager->register_connection(
            ++id, std::make_shared<OutQueue<std::string>>(ioc.get_executor(), OutQueueLimits{}, nullptr, budget));
        manager->join_room(id, room);
      }
      for (std::size_t f = 0; f < kPairFramesEach; ++f) manager->broadcast_to_room(room, room_frame);
    }
    const std::uint64_t first_honest = id + 1;
    for (std::size_t reader = 0; reader < kHonestReaders; ++reader) {
      manager->register_connection(
          ++id, std::make_shared<OutQueue<std::string>>(ioc.get_executor(), OutQueueLimits{}, nullptr, budget));
      manager->send_to(id, reply);
    }
    state.ResumeTiming();
    manager->send_to(first_honest, large);
    state.PauseTiming();
    manager.reset();
    state.ResumeTiming();
  }
}
// Each iteration builds thousands of connections outside the timing: a fixed count keeps the
// run to seconds.
constexpr benchmark::IterationCount kCloseIterations = 20;
BENCHMARK(BM_CloseForAFrameThatDoesNotFit)->Iterations(kCloseIterations)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormela::server::network

BENCHMARK_MAIN();
