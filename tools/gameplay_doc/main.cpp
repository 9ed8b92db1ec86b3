// Keeps the content tables of the gameplay guide in step with the bundled content.
//   gameplay_doc --check FILE DATA_DIR   exits 1 when a table differs from what DATA_DIR holds
//   gameplay_doc --write FILE DATA_DIR   rewrites the tables (prose between them is kept)

#include <exception>
#include <iostream>
#include <string>
#include <variant>

#include "content_blocks.hpp"
#include "doc_file.hpp"

int main(int argc, char** argv) {
  using namespace ormela::protocol_doc;
  if (argc != 4 || (std::string(argv[1]) != "--check" && std::string(argv[1]) != "--write")) {
    std::cerr << "usage: gameplay_doc --check|--write docs/gameplay.md data\n";
    return kDocUsageError;
  }
  try {
    ormela::registry::RegistryLoadResult loaded = ormela::registry::Registry::load(argv[3]);
    if (const auto* error = std::get_if<std::string>(&loaded)) {
      std::cerr << "gameplay_doc: " << *error << "\n";
      return kDocUsageError;
    }
    const std::string path = argv[2];
    const std::string hint = "The content has changed. Run the update_gameplay_doc build target (gameplay_doc "
                             "--write " + path + " data), then review the prose around the changed tables.";
    return check_or_write_doc(argv[1], path,
                              ormela::gameplay_doc::content_blocks(std::get<ormela::registry::Registry>(loaded)), hint);
  } catch (const std::exception& error) {
    std::cerr << "gameplay_doc: " << error.what() << "\n";
    return kDocUsageError;
  }
}
