#include <filesystem>
#include <string>
#include <system_error>

#include "commands/handlers.hpp"
#include "commands/save_file.hpp"
#include "utils/log.hpp"
#include "world/persistence/world_save.hpp"

namespace ormela::server::commands {
namespace {

constexpr std::string_view kSaveFailedPrefix = "Save failed: ";

}  // namespace

// The world as one snapshot text, written as a new file of the save folder named from the UTC
// time. Any failure, from a snapshot that could not be loaded again to a full disk, is answered
// to the requester alone and leaves the simulation running and earlier files whole.
void handle(CommandContext& ctx, client::SaveGame&&) {
  const auto refuse = [&ctx](const std::string& reason) { ctx.refuse(std::string(kSaveFailedPrefix) + reason); };

  const persistence::WorldSaveText save = persistence::save_to_json(ctx.world);
  if (save.refusal) return refuse(*save.refusal);

  const SaveSettings& settings = ctx.saves;
  std::filesystem::path dir;
  if (settings.directory) {
    dir = *settings.directory;
  } else {
    PathOrFault found = save_dir();
    if (found.fault) return refuse(*found.fault);
    dir = std::move(found.path);
  }
  // An existing folder is fine; one that cannot be made shows up as the write's failure.
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);

  const StemOrFault stem = snapshot_stem(settings.clock ? settings.clock() : std::chrono::system_clock::now());
  if (stem.fault) return refuse(*stem.fault);
  const std::string file_name = stem.stem + std::string(kSaveFileExtension);

  SaveFileSystem& fs = settings.file_system != nullptr ? *settings.file_system : system_file_system();
  if (std::optional<std::string> failure = write_file_durably(fs, dir, file_name, save.text)) return refuse(*failure);

  log_line("[save] World saved to " + (dir / file_name).string() + " (" + std::to_string(save.text.size()) +
           " bytes)");
  ctx.reply(server_msg::SaveComplete{});
}

}  // namespace ormela::server::commands
