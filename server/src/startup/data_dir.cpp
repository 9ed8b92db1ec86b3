/*
 * Locates the game data root from the option, the environment variable or the executable's folder,
 * in that order, and accepts a root only if it holds an `entities` directory. The lookups of the
 * environment and the executable are passed in as functions, which are called only when the
 * earlier sources have not decided.
 */
#include "startup/data_dir.hpp"

#include <cstdlib>
#include <system_error>

#include "startup/utf8_check.hpp"
#include "utils/fatal_error.hpp"

namespace ormela::server::data_dir {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEntitiesDir = "entities";
constexpr const char* kDataDirName = "data";
constexpr const char* kSelfExeLink = "/proc/self/exe";

// The error_code overload makes a missing or unreadable path count as "no directory" instead of
// throwing.
bool is_directory_following_links(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::optional<std::string> read_env_value() {
  const char* value = std::getenv(kDataDirEnvVar);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Throws filesystem_error when the link cannot be read; resolve_data_dir turns that into a
// FatalError.
fs::path read_executable_path() { return fs::read_symlink(kSelfExeLink); }

}  // namespace

fs::path validate_data_root(const fs::path& path) {
  if (is_directory_following_links(path / kEntitiesDir)) return path;
  throw utils::FatalError("data directory '" + path.string() +
                          "' does not contain an 'entities' subdirectory (or it is not a directory)");
}

std::optional<fs::path> data_beside_exe(const fs::path& exe_dir) {
  fs::path candidate = exe_dir / kDataDirName;
  if (is_directory_following_links(candidate / kEntitiesDir)) return candidate;
  return std::nullopt;
}

fs::path resolve_data_dir(const std::optional<std::string>& data_dir, const DataDirSources& sources) {
  if (data_dir) return validate_data_root(*data_dir);

  // An unset, empty or non-UTF-8 value falls through to the executable's folder, but one that
  // passes these tests and names a bad directory is fatal.
  if (const std::optional<std::string> env = sources.env_value();
      env && !env->empty() && is_valid_utf8(*env)) {
    return validate_data_root(*env);
  }

  fs::path exe;
  try {
    exe = sources.executable_path();
  } catch (const fs::filesystem_error& error) {
    throw utils::FatalError(std::string("could not resolve path to executable (needed for data/ resolution): ") +
                            error.code().message());
  }
  // A bare name such as "server" has no parent, whereas "/opt/game/server" leads to a check of
  // "/opt/game/data/entities".
  if (!exe.has_parent_path()) {
    throw utils::FatalError("executable has no parent directory: " + exe.string());
  }
  if (std::optional<fs::path> beside = data_beside_exe(exe.parent_path())) return *beside;

  throw utils::FatalError(
      "could not find game data directory (expected `data/entities` next to the executable).\n"
      "Release: place a `data` directory next to the server binary (same as `save/`).\n"
      "Or set " + std::string(kDataDirEnvVar) + " or pass --data-dir <path>.");
}

fs::path resolve_data_dir(const std::optional<std::string>& data_dir) {
  return resolve_data_dir(data_dir, DataDirSources{read_env_value, read_executable_path});
}

}  // namespace ormela::server::data_dir
