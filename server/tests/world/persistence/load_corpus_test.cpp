// Replays the load fuzzer's seed corpus: every seed is a document that loads into a fresh world,
// references and rebuild included, and saves to a text that loads again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../../../fuzz/load_check.hpp"
#include "../../support/stderr_capture.hpp"

namespace ormela::world::persistence {
namespace load_corpus_test {

TEST(LoadCorpusTest, SeedsLoadAndSaveToATextThatLoadsAgain) {
  const std::filesystem::path corpus = std::filesystem::path(ORMELA_SOURCE_DIR) / "fuzz" / "load_corpus";
  testing_support::StderrCapture log;  // the seeds' dropped references are logged
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(load_check::load_and_save_again(text), load_check::Outcome::loaded) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 4);
}

}  // namespace load_corpus_test
}  // namespace ormela::world::persistence
