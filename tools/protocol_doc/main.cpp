// Keeps the generated blocks of the protocol reference in step with the code.
//   protocol_doc --check FILE   exits 1 when a block differs from what the code gives
//   protocol_doc --write FILE   rewrites the blocks (prose between them is kept)

#include <exception>
#include <iostream>
#include <string>

#include "catalogue.hpp"
#include "doc_file.hpp"
#include "limits.hpp"
#include "reference_blocks.hpp"

int main(int argc, char** argv) {
  using namespace ormela::protocol_doc;
  if (argc != 3 || (std::string(argv[1]) != "--check" && std::string(argv[1]) != "--write")) {
    std::cerr << "usage: protocol_doc --check|--write docs/protocol.md\n";
    return kDocUsageError;
  }
  try {
    const std::string path = argv[2];
    return check_or_write_doc(argv[1], path, reference_blocks(build_catalogue(), client_limits()),
                              "The code has changed. Run the update_protocol_doc build target (protocol_doc --write " +
                                  path + "), then review the prose around the changed blocks.");
  } catch (const std::exception& error) {
    std::cerr << "protocol_doc: " << error.what() << "\n";
    return kDocUsageError;
  }
}
