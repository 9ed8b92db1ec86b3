#include "frame_pool.hpp"

#include <gtest/gtest.h>

#include <memory>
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

  // The next buffer that fits is that one, empty, with its room.
  const std::vector<std::uint8_t> again = pool->take(500);
  EXPECT_TRUE(again.empty());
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

}  // namespace frame_pool_test
}  // namespace ormela
