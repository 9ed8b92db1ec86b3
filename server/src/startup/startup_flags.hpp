#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ormela::server {

// What the command line asks of the server: a save file to load and a data root to read.
struct StartupFlags {
  std::optional<std::string> load_path;
  std::optional<std::string> data_dir;
};

// Reads the arguments (the program name first). "--load" and "--data-dir" each take the next
// argument as their value, whatever it looks like; a later repeat wins; anything else is ignored.
// Throws FatalError when an option has no value or an argument is not valid UTF-8.
StartupFlags parse_startup_flags(const std::vector<std::string>& args);

}  // namespace ormela::server
