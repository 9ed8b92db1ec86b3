/*
 * Checks how splice_blocks updates the marked blocks of a document while leaving the prose alone.
 * A table of documents is run against the same three blocks, comparing the resulting text, the
 * stale and inserted names and the number of problems; a second test covers a marker quoted in
 * prose. Documents are built with begin_marker and end_marker, so the tests don't depend on how
 * markers are spelled.
 */
#include "doc_blocks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ormela::protocol_doc {
namespace {

using Names = std::vector<std::string>;

// The order a, b, c is the one a document must follow.
const std::vector<GeneratedBlock> kBlocks = {{"a", "A1\nA2\n"}, {"b", "B\n"}, {"c", "C\n"}};

// The text must be empty or end in a newline, or the end marker would not stand on its own line.
std::string block(const std::string& name, const std::string& text) {
  return begin_marker(name) + "\n" + text + end_marker(name) + "\n";
}

// An up-to-date document with prose after each block; the cases with a stale block must come back
// to exactly this.
const std::string kCurrent = "# Title\n\n" + block("a", "A1\nA2\n") + "\nProse of a.\n\n" + block("b", "B\n") +
                             "\nProse of b.\n\n" + block("c", "C\n") + "\nEnd.\n";

struct Case {
  const char* what;
  std::string document;
  std::string expected;  // the spliced document
  // Blocks found in the document with a text other than the generated one.
  Names stale;
  Names inserted;
  std::size_t problems;
};

TEST(DocBlocks, SpliceRewritesBlocksAndKeepsProse) {
  // Where a block is missing, its place depends on what follows. A missing b goes just before c,
  // so the prose of a stays with a; a missing c has no later block to go before, so it lands right
  // after b, ahead of the prose of b. In the cases with a problem the expected document equals the
  // input.
  const Case cases[] = {
      {"current", kCurrent, kCurrent, {}, {}, 0},
      {"one block changed by hand",
       "# Title\n\n" + block("a", "A1\nA2\n") + "\nProse of a.\n\n" + block("b", "old B\nmore\n") +
           "\nProse of b.\n\n" + block("c", "C\n") + "\nEnd.\n",
       kCurrent, {"b"}, {}, 0},
      {"block emptied",
       "# Title\n\n" + block("a", "") + "\nProse of a.\n\n" + block("b", "B\n") + "\nProse of b.\n\n" +
           block("c", "C\n") + "\nEnd.\n",
       kCurrent, {"a"}, {}, 0},
      {"missing block goes after the prose of the block before it",
       "# Title\n\n" + block("a", "A1\nA2\n") + "\nProse of a.\n\n" + block("c", "C\n") + "\nEnd.\n",
       "# Title\n\n" + block("a", "A1\nA2\n") + "\nProse of a.\n\n" + block("b", "B\n") + "\n" + block("c", "C\n") +
           "\nEnd.\n",
       {}, {"b"}, 0},
      {"missing last block goes right after the last block",
       "# Title\n\n" + block("a", "A1\nA2\n") + "\nProse of a.\n\n" + block("b", "B\n") + "\nProse of b.\n",
       "# Title\n\n" + block("a", "A1\nA2\n") + "\nProse of a.\n\n" + block("b", "B\n") + "\n" + block("c", "C\n") +
           "\nProse of b.\n",
       {}, {"c"}, 0},
      {"document without blocks gets them at its end", "# Title\n",
       "# Title\n\n" + block("a", "A1\nA2\n") + "\n" + block("b", "B\n") + "\n" + block("c", "C\n"), {}, Names{"a", "b", "c"},
       0},
      {"unknown block", kCurrent + block("gone", "X\n"), kCurrent + block("gone", "X\n"), {}, {}, 1},
      {"blocks out of order", block("b", "B\n") + block("a", "A1\nA2\n") + block("c", "C\n"),
       block("b", "B\n") + block("a", "A1\nA2\n") + block("c", "C\n"), {}, {}, 1},
      {"block given twice", kCurrent + block("c", "C\n"), kCurrent + block("c", "C\n"), {}, {}, 1},
      {"begin marker without end", kCurrent + begin_marker("x") + "\n", kCurrent + begin_marker("x") + "\n", {}, {}, 1},
      {"end marker without begin", "# Title\n" + end_marker("a") + "\n", "# Title\n" + end_marker("a") + "\n", {}, {},
       1},
  };
  for (const Case& c : cases) {
    const Splice splice = splice_blocks(c.document, kBlocks);
    EXPECT_EQ(splice.document, c.expected) << c.what;
    EXPECT_EQ(splice.stale, c.stale) << c.what;
    EXPECT_EQ(splice.inserted, c.inserted) << c.what;
    EXPECT_EQ(splice.problems.size(), c.problems) << c.what;
    // current() must agree with the other three results, so in this table it is true for the first
    // case alone.
    EXPECT_EQ(splice.current(), c.stale.empty() && c.inserted.empty() && c.problems == 0) << c.what;
  }
}

// A marker only counts on a line of its own, so a marker quoted inside prose is left alone.
TEST(DocBlocks, MarkerQuotedInsideALineIsProse) {
  // The real block a follows the quoted marker, so counting the quoted one would open a twice. The
  // blocks also stand without empty lines between them, which must not make the document stale.
  const std::string document = "Blocks start with `" + begin_marker("a") + "`.\n" + block("a", "A1\nA2\n") +
                               block("b", "B\n") + block("c", "C\n");
  const Splice splice = splice_blocks(document, kBlocks);
  EXPECT_TRUE(splice.current());
  EXPECT_EQ(splice.document, document);
}

}  // namespace
}  // namespace ormela::protocol_doc
