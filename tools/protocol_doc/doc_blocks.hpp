#pragma once

// Generated blocks inside a hand-written Markdown document. A block is the lines between
//   <!-- BEGIN GENERATED name -->
//   <!-- END GENERATED name -->
// each marker on a line of its own. Everything outside the blocks is prose and is never touched.

#include <string>
#include <string_view>
#include <vector>

namespace ormela::protocol_doc {

struct GeneratedBlock {
  std::string name;
  std::string text;  // whole lines, each ending in a newline
};

struct Splice {
  std::string document;               // the document with every block brought up to date
  std::vector<std::string> stale;     // blocks whose text changed
  std::vector<std::string> inserted;  // blocks the document lacked
  // What cannot be settled by rewriting blocks: unknown or repeated blocks, blocks out of order,
  // a marker without its partner. When there are any, `document` must not be written.
  std::vector<std::string> problems;

  bool current() const { return stale.empty() && inserted.empty() && problems.empty(); }
};

// Brings the blocks of `document` up to `blocks`, which are in the order the document must hold
// them. A missing block is inserted just before the next block that is present (after the last
// block when none follows), so it lands after the prose that belongs to the block before it.
Splice splice_blocks(std::string_view document, const std::vector<GeneratedBlock>& blocks);

std::string begin_marker(std::string_view name);
std::string end_marker(std::string_view name);

}  // namespace ormela::protocol_doc
