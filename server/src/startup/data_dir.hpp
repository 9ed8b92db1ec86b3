#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ormela::server::data_dir {

// The environment variable that names the data root when no --data-dir is given.
inline constexpr const char* kDataDirEnvVar = "ORMELA_DATA_DIR";

// Finds the data root: the --data-dir value, else ORMELA_DATA_DIR when set, valid UTF-8 and not
// empty, else `data` beside the running executable. A given option or variable is checked and
// never falls back. Paths come back exactly as given (a relative one stays relative). Throws
// FatalError with the reason when no usable root is found.
std::filesystem::path resolve_data_dir(const std::optional<std::string>& data_dir);

// Where the environment and the executable's location come from; tests supply their own.
struct DataDirSources {
  std::function<std::optional<std::string>()> env_value;
  // The running executable's path; throws std::filesystem::filesystem_error when unknown.
  std::function<std::filesystem::path()> executable_path;
};
std::filesystem::path resolve_data_dir(const std::optional<std::string>& data_dir,
                                       const DataDirSources& sources);

// `path` itself when it holds an `entities` directory (symbolic links followed), else FatalError.
std::filesystem::path validate_data_root(const std::filesystem::path& path);

// `exe_dir`/data when that holds an `entities` directory, else nothing.
std::optional<std::filesystem::path> data_beside_exe(const std::filesystem::path& exe_dir);

}  // namespace ormela::server::data_dir
