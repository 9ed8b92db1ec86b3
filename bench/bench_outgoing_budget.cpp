// The bound on all outgoing queues together: what counting a frame in when it is queued and out
// when it is written costs, with 1 and 8 threads doing it at once (the writer threads let frames go
// while the game loop queues more). The frames are a room's updates: 64 frames, each held by
// several queues at a time.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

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

}  // namespace
}  // namespace ormela::server::network

BENCHMARK_MAIN();
