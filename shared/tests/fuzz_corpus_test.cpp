// Replays the fuzzer's seed corpus through the decoder: every seed is a valid frame that must
// decode within the bound on what its frame may hold, and its debug text must be written without
// fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "client_message_decoder.hpp"
#include "client_message_memory.hpp"

namespace ormela {
namespace fuzz_corpus_test {

TEST(FuzzCorpus, SeedsDecode) {
  const std::filesystem::path corpus = std::filesystem::path(ORMELA_SOURCE_DIR) / "fuzz" / "corpus";
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const DecodeResult result = decode_client_message(frame);
    ASSERT_TRUE(std::holds_alternative<ClientMessage>(result))
        << entry.path() << ": " << std::get<DecodeError>(result).text();
    EXPECT_FALSE(debug_text(std::get<ClientMessage>(result)).empty());
    EXPECT_LE(sizeof(ClientMessage) + heap_bytes(std::get<ClientMessage>(result)), decoded_bytes_bound(frame.size()))
        << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 20);
}

}  // namespace fuzz_corpus_test
}  // namespace ormela
