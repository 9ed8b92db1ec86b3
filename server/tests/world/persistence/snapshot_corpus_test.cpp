// Replays the snapshot fuzzer's seed corpus: every seed is a valid document that must read, write
// back, read again to an equal snapshot and write again to the same text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "world/persistence/snapshot_codec.hpp"

namespace ormela::world::persistence {
namespace snapshot_corpus_test {

TEST(SnapshotCorpusTest, SeedsReadAndRoundTrip) {
  const std::filesystem::path corpus = std::filesystem::path(ORMELA_SOURCE_DIR) / "fuzz" / "snapshot_corpus";
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const SnapshotRead read = read_snapshot(text);
    ASSERT_TRUE(read.snapshot.has_value()) << entry.path() << ": " << read.error;
    const SnapshotText written = write_snapshot(*read.snapshot);
    EXPECT_FALSE(written.holds_non_finite_float);
    const SnapshotRead again = read_snapshot(written.text);
    ASSERT_TRUE(again.snapshot.has_value()) << entry.path() << ": " << again.error;
    EXPECT_EQ(*again.snapshot, *read.snapshot) << entry.path();
    EXPECT_EQ(write_snapshot(*again.snapshot).text, written.text) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 5);
}

}  // namespace snapshot_corpus_test
}  // namespace ormela::world::persistence
