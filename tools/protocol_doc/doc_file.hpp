#pragma once

// The command line of a generator of a document's tables: check the document's generated blocks
// against what the generator gives, or rewrite them (the prose between them is kept).

#include <string>
#include <vector>

#include "doc_blocks.hpp"

namespace ormela::protocol_doc {

// What the generators exit with.
inline constexpr int kDocCurrent = 0;
inline constexpr int kDocOutOfDate = 1;
inline constexpr int kDocUsageError = 2;

// `mode` "--check": kDocCurrent when every block of the file at `path` equals `blocks`, else
// kDocOutOfDate with the differences and `update_hint` (how to bring it up to date) on standard
// error. `mode` "--write": rewrites the blocks of the file. kDocUsageError when the file cannot be
// read or written.
int check_or_write_doc(const std::string& mode, const std::string& path, const std::vector<GeneratedBlock>& blocks,
                       const std::string& update_hint);

}  // namespace ormela::protocol_doc
