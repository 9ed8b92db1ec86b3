/*
 * Turns the argument list into StartupFlags in two passes: the first checks every argument's
 * encoding, so a malformed one stops start-up even where the second would ignore it.
 */
#include "startup/startup_flags.hpp"

#include <cstddef>
#include <string_view>

#include "startup/utf8_check.hpp"
#include "utils/fatal_error.hpp"

namespace ormela::server {
namespace {

constexpr std::string_view kLoadOption = "--load";
constexpr std::string_view kDataDirOption = "--data-dir";

}  // namespace

StartupFlags parse_startup_flags(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!is_valid_utf8(args[i])) {
      throw utils::FatalError("command line argument " + std::to_string(i) + " is not valid UTF-8");
    }
  }
  StartupFlags flags;
  // Index 0 is skipped here, though the check above covers it.
  std::size_t i = 1;
  while (i < args.size()) {
    if (args[i] == kLoadOption) {
      if (i + 1 >= args.size()) throw utils::FatalError("--load requires a file path argument");
      flags.load_path = args[i + 1];
      // Steps over the value too: `--load --data-dir x` loads "--data-dir" and ignores x.
      i += 2;
    } else if (args[i] == kDataDirOption) {
      if (i + 1 >= args.size()) throw utils::FatalError("--data-dir requires a path argument");
      flags.data_dir = args[i + 1];
      i += 2;
    } else {
      ++i;
    }
  }
  return flags;
}

}  // namespace ormela::server
