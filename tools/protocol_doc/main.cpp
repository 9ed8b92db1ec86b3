// Keeps the generated blocks of the protocol reference in step with the code.
//   protocol_doc --check FILE   exits 1 when a block differs from what the code gives
//   protocol_doc --write FILE   rewrites the blocks (prose between them is kept)

#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "catalogue.hpp"
#include "doc_blocks.hpp"
#include "limits.hpp"
#include "reference_blocks.hpp"

namespace {

constexpr int kUsageError = 2;
constexpr int kOutOfDate = 1;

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

int run(const std::string& mode, const std::string& path) {
  std::string document;
  if (!read_file(path, document)) {
    std::cerr << "cannot read " << path << "\n";
    return kUsageError;
  }
  using namespace ormela::protocol_doc;
  const Splice splice = splice_blocks(document, reference_blocks(build_catalogue(), client_limits()));
  print_names("problem", splice.problems);
  if (mode == "--check") {
    if (splice.current()) return 0;
    std::cerr << path << " is out of date with the code:\n";
    print_names("differs", splice.stale);
    print_names("missing", splice.inserted);
    std::cerr << "Run the update_protocol_doc build target (protocol_doc --write " << path
              << "), then review the prose around the changed blocks.\n";
    return kOutOfDate;
  }
  if (!splice.problems.empty()) return kOutOfDate;
  print_names("updated", splice.stale);
  print_names("inserted", splice.inserted);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << splice.document;
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    return kUsageError;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "--check" && std::string(argv[1]) != "--write")) {
    std::cerr << "usage: protocol_doc --check|--write docs/protocol.md\n";
    return kUsageError;
  }
  try {
    return run(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::cerr << "protocol_doc: " << error.what() << "\n";
    return kUsageError;
  }
}
