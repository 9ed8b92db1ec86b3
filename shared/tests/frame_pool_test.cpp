#include "frame_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace ormela {
namespace frame_pool_test {

std::vector<std::uint8_t> filled(FramePool& pool, std::size_t room, std::size_t size) {
  std::vector<std::uint8_t> bytes = pool.take(room);
  bytes.assign(size, 0x5a);
  return bytes;
}

TEST(FramePoolTest, AFramesBufferComesBackOnceItsLastHolderLetsGo) {
  const auto pool = FramePool::create();
  SharedEncodedMessage frame = pool->share(filled(*pool, 1000, 10));
  const std::uint8_t* memory = frame->data();
  SharedEncodedMessage other_holder = frame;
  frame.reset();
  EXPECT_EQ(pool->pooled_buffers(), 0u);  // still held
  other_holder.reset();
  ASSERT_EQ(pool->pooled_buffers(), 1u);
  EXPECT_GE(pool->pooled_bytes(), 1000u);

  // The next buffer that fits is that one, with its room and its last bytes (written over next).
  const std::vector<std::uint8_t> again = pool->take(500);
  EXPECT_EQ(again, std::vector<std::uint8_t>(10, 0x5a));
  EXPECT_GE(again.capacity(), 1000u);
  EXPECT_EQ(again.data(), memory);
  EXPECT_EQ(pool->pooled_buffers(), 0u);
}

TEST(FramePoolTest, TakeChoosesTheSmallestBufferThatFitsOrMakesOne) {
  const auto pool = FramePool::create();
  std::vector<SharedEncodedMessage> frames;
  for (std::size_t room : {100u, 5000u, 1000u}) frames.push_back(pool->share(filled(*pool, room, 1)));
  frames.clear();
  ASSERT_EQ(pool->pooled_buffers(), 3u);
  EXPECT_EQ(pool->take(900).capacity(), 1000u);
  EXPECT_EQ(pool->take(900).capacity(), 5000u);  // the 1000 one is taken
  EXPECT_EQ(pool->pooled_buffers(), 1u);         // the 100 one is too small
  const std::vector<std::uint8_t> fresh = pool->take(10'000);  // none large enough
  EXPECT_GE(fresh.capacity(), 10'000u);
  EXPECT_EQ(pool->pooled_buffers(), 1u);
}

TEST(FramePoolTest, ThePoolKeepsNoMoreThanItsLimits) {
  const auto pool = FramePool::create(FramePoolLimits{2, 3000});
  std::vector<SharedEncodedMessage> frames;
  for (std::size_t room : {1000u, 1000u, 1000u, 1500u}) frames.push_back(pool->share(filled(*pool, room, 1)));
  frames.clear();
  EXPECT_EQ(pool->pooled_buffers(), 2u);
  EXPECT_LE(pool->pooled_bytes(), 3000u);

  const auto small = FramePool::create(FramePoolLimits{8, 100});
  small->share(filled(*small, 1000, 1));  // larger than all the room there is
  EXPECT_EQ(small->pooled_buffers(), 0u);
}

TEST(FramePoolTest, FramesOutliveTheirPoolAndMayBeLetGoOnAnyThread) {
  auto pool = FramePool::create();
  SharedEncodedMessage orphan = pool->share(filled(*pool, 64, 3));
  std::vector<SharedEncodedMessage> frames;
  for (int i = 0; i < 64; ++i) frames.push_back(pool->share(filled(*pool, 64, 3)));
  std::thread writer([frames = std::move(frames)]() mutable { frames.clear(); });
  writer.join();
  EXPECT_EQ(pool->pooled_buffers(), 64u);
  pool.reset();
  EXPECT_EQ(orphan->size(), 3u);
  orphan.reset();  // freed, nothing to return to
}

TEST(FramePoolTest, EveryBufferOfATicksFramesIsReusedByTheNextTick) {
  // A thousand frames of about the same size go out and come back; the next thousand takes reuse
  // all of them, and a request takes a buffer of its own size class when one is pooled.
  const auto pool = FramePool::create();
  constexpr std::size_t kFrames = 1000;
  std::vector<SharedEncodedMessage> frames;
  std::set<const std::uint8_t*> memory;
  for (std::size_t i = 0; i < kFrames; ++i) {
    frames.push_back(pool->share(filled(*pool, 3000 + i, 1)));
    memory.insert(frames.back()->data());
  }
  frames.push_back(pool->share(filled(*pool, 70'000, 1)));
  const std::uint8_t* large = frames.back()->data();
  frames.clear();
  ASSERT_EQ(pool->pooled_buffers(), kFrames + 1);

  std::vector<std::vector<std::uint8_t>> taken;
  for (std::size_t i = 0; i < kFrames; ++i) {
    taken.push_back(pool->take(2500));
    EXPECT_EQ(memory.count(taken.back().data()), 1u) << "take " << i;
    EXPECT_LT(taken.back().capacity(), 4096u) << "take " << i;
  }
  // Its class emptied, a request moves up to the next class that holds a buffer.
  EXPECT_EQ(pool->take(2500).data(), large);
  EXPECT_EQ(pool->pooled_buffers(), 0u);
}

TEST(FramePoolTest, WithinItsClassARequestGetsABufferLargeEnough) {
  // Classes are powers of two: 2100 and 4000 share one, so a request for 3000 cannot take 2100.
  const auto pool = FramePool::create();
  std::vector<SharedEncodedMessage> frames;
  for (std::size_t room : {4000u, 2100u}) frames.push_back(pool->share(filled(*pool, room, 1)));
  frames.clear();
  EXPECT_EQ(pool->take(3000).capacity(), 4000u);
  EXPECT_EQ(pool->take(3000).capacity(), 3000u);  // made: the 2100 one is too small
  EXPECT_EQ(pool->take(2000).capacity(), 2100u);
}

TEST(FramePoolTest, TheDefaultLimitsHoldAtScale) {
  const auto pool = FramePool::create();
  std::vector<SharedEncodedMessage> frames;
  for (std::size_t i = 0; i < kFramePoolBuffers + 100; ++i) frames.push_back(pool->share(filled(*pool, 64, 1)));
  frames.clear();
  EXPECT_EQ(pool->pooled_buffers(), kFramePoolBuffers);

  const auto by_bytes = FramePool::create();
  constexpr std::size_t kLarge = 4 * 1024 * 1024;
  for (std::size_t i = 0; i < kFramePoolBytes / kLarge + 4; ++i) frames.push_back(by_bytes->share(filled(*by_bytes, kLarge, 1)));
  frames.clear();
  EXPECT_LE(by_bytes->pooled_bytes(), kFramePoolBytes);
  EXPECT_EQ(by_bytes->pooled_buffers(), kFramePoolBytes / kLarge);
}

TEST(FramePoolTest, FramesLetGoOnAnotherThreadWhileBuffersAreTaken) {
  const auto pool = FramePool::create();
  constexpr int kRounds = 2000;
  std::vector<SharedEncodedMessage> frames;
  for (int i = 0; i < kRounds; ++i) frames.push_back(pool->share(filled(*pool, 100 + static_cast<std::size_t>(i % 7) * 900, 1)));
  std::thread writer([frames = std::move(frames)]() mutable {
    for (SharedEncodedMessage& frame : frames) frame.reset();
  });
  std::size_t reused = 0;
  std::vector<std::vector<std::uint8_t>> taken;
  for (int i = 0; i < kRounds; ++i) {
    taken.push_back(pool->take(50));
    if (taken.back().capacity() >= 100) ++reused;
  }
  writer.join();
  // Every buffer is either taken or pooled, none lost or counted twice.
  EXPECT_EQ(pool->pooled_buffers() + reused, std::min<std::size_t>(kRounds, kFramePoolBuffers));
}

}  // namespace frame_pool_test
}  // namespace ormela
