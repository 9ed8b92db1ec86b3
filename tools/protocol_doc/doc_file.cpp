/*
 * Reads the document, has splice_blocks compare it with the generated blocks, and either reports
 * the differences or writes the result back. Messages go to standard error and the outcome is the
 * returned exit code.
 */
#include "doc_file.hpp"

#include <fstream>
#include <iostream>
#include <sstream>

namespace ormela::protocol_doc {
namespace {

// Binary here and when writing, so line endings pass through unchanged. An empty file counts as
// read and gives an empty text.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

void print_names(const char* what, const std::vector<std::string>& names) {
  for (const std::string& name : names) std::cerr << "  " << what << ": " << name << "\n";
}

}  // namespace

int check_or_write_doc(const std::string& mode, const std::string& path, const std::vector<GeneratedBlock>& blocks,
                       const std::string& update_hint) {
  std::string document;
  if (!read_file(path, document)) {
    std::cerr << "cannot read " << path << "\n";
    return kDocUsageError;
  }
  const Splice splice = splice_blocks(document, blocks);
  print_names("problem", splice.problems);
  if (mode == "--check") {
    if (splice.current()) return kDocCurrent;
    std::cerr << path << " is out of date:\n";
    print_names("differs", splice.stale);
    print_names("missing", splice.inserted);
    std::cerr << update_hint << "\n";
    return kDocOutOfDate;
  }
  // Has to come before the file is opened, because opening truncates it; with problems the
  // document is left as it is.
  if (!splice.problems.empty()) return kDocOutOfDate;
  print_names("updated", splice.stale);
  print_names("inserted", splice.inserted);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << splice.document;
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    return kDocUsageError;
  }
  return kDocCurrent;
}

}  // namespace ormela::protocol_doc
