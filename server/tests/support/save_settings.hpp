#pragma once

// Save settings for a test: its own folder, and the file calls and the wall clock when it gives
// them; everything else as the server has it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>

#include "commands/save_file.hpp"

namespace ormela::testing_support {

inline server::commands::SaveSettings saves_in(std::filesystem::path dir,
                                               server::commands::SaveFileSystem* file_system = nullptr,
                                               std::function<std::chrono::system_clock::time_point()> clock = {}) {
  server::commands::SaveSettings settings;
  settings.directory = std::move(dir);
  settings.file_system = file_system;
  settings.clock = std::move(clock);
  return settings;
}

}  // namespace ormela::testing_support
