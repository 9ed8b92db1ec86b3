#pragma once

// Save files on disk: the save folder beside the executable, the file name from the UTC time, and
// a write that never leaves a damaged file behind. The text goes to a new temporary file in the
// save folder, which is flushed to disk and then renamed over the final name, after which the
// folder itself is flushed. A failure at any step removes the temporary file and leaves an
// earlier file of the final name whole; a symbolic link at the final name is replaced, never
// followed.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "utils/share_workers.hpp"
#include "utils/thread_start.hpp"
#include "world/game_world.hpp"
#include "world/persistence/world_save.hpp"

namespace ormela::server::commands {

// The folder of save files inside the executable's folder.
inline constexpr std::string_view kSaveFolderName = "save";
inline constexpr std::string_view kSaveFileExtension = ".json";

// The operating-system calls a save makes. Each answers 0 or the error number (errno) of its
// failure, so that a test can fail any one of them.
class SaveFileSystem {
 public:
  virtual ~SaveFileSystem() = default;
  virtual int open_directory(const std::filesystem::path& dir, int& fd);
  // Creates `name` in the folder for writing; fails when anything (a link too) has that name.
  virtual int create_new(int dir_fd, const std::string& name, int& fd);
  virtual int write_some(int fd, const char* data, std::size_t size, std::size_t& written);
  virtual int sync(int fd);
  virtual int close(int fd);
  virtual int rename_within(int dir_fd, const std::string& from, const std::string& to);
  virtual int remove_within(int dir_fd, const std::string& name);
  // Creates the folder; EEXIST when something of that name is there.
  virtual int make_directory(const std::filesystem::path& dir);
};

// The calls of the operating system itself.
SaveFileSystem& system_file_system();

// At most one save is written in this long; a sooner request shares the last one's outcome.
inline constexpr std::chrono::seconds kMinSaveInterval{10};
// The save folder keeps this many of the newest save files.
inline constexpr std::size_t kSavesKept = 20;

// Builds a save's text (world::persistence::save_to_pieces unless a test puts in another).
using SaveTextBuilder = std::function<world::persistence::SaveTextPieces(
    const world::GameWorld&, world::persistence::SaveTextRoom&, utils::ShareWorkers*)>;

// Where and how saves are written. Left empty, each takes the server's own: the save folder
// beside the executable, the operating system's calls, the system clock for file names, the
// steady clock for the spacing of saves, the system's threads for the writer and the world's
// save text. Without `workers` the text is built on the game loop's thread alone.
struct SaveSettings {
  std::optional<std::filesystem::path> directory;
  SaveFileSystem* file_system = nullptr;
  std::function<std::chrono::system_clock::time_point()> clock;
  std::function<std::chrono::steady_clock::time_point()> interval_clock;
  std::chrono::nanoseconds min_interval = kMinSaveInterval;
  std::size_t kept = kSavesKept;
  utils::ShareWorkers* workers = nullptr;
  utils::ThreadStarter start_thread;
  SaveTextBuilder build_text;
};

// "{description} (os error {n})" of an error number.
std::string os_error_text(int error);

// A path, or the reason why there is none.
struct PathOrFault {
  std::filesystem::path path;
  std::optional<std::string> fault;
};

// The folder `save` beside the running executable (not created here).
PathOrFault save_dir();

// "world-{YYYY}-{MM}-{DD}_{hh}-{mm}-{ss}" of the moment in UTC; a moment before 1970 is a fault.
struct StemOrFault {
  std::string stem;
  std::optional<std::string> fault;
};
StemOrFault snapshot_stem(std::chrono::system_clock::time_point now);

// Whether `name` is a save file's name: "world-YYYY-MM-DD_hh-mm-ss.json", digits where the
// letters stand.
bool is_save_file_name(std::string_view name);
// Whether `name` is that of a save's temporary file: "." + a save file's name + ".{pid}.tmp".
bool is_save_temporary_name(std::string_view name);

// Keeps `kept` save files in `dir`: `just_written` (never deleted) and the most recently modified
// of the others; the rest of the save files go, those modified longest ago. Times rather than
// names decide, since a name comes from a clock that may run behind the names already there; a
// file modified after `just_written` (by a clock that ran ahead) counts as older than all the
// others. Nothing but save files is touched; a file that cannot be deleted is left as it is.
void remove_old_saves(SaveFileSystem& fs, const std::filesystem::path& dir, std::size_t kept,
                      std::string_view just_written);
// Creates the save folder `dir` and any missing folder above it, flushing each new folder's
// parent to disk so that the new folder itself survives a crash. An existing folder is left as it
// is. Nothing on success, else "{description} (os error {n})" of the failed call.
std::optional<std::string> make_save_folder(SaveFileSystem& fs, const std::filesystem::path& dir);
// Deletes the temporary files that a save cut off by a crash left in `dir`; nothing else.
void remove_save_temporaries(SaveFileSystem& fs, const std::filesystem::path& dir);

// Writes `text` as the whole content of `dir`/`name`, durably and all or nothing (see the top of
// this file). Nothing on success, else "{description} (os error {n})" of the failed call.
std::optional<std::string> write_file_durably(SaveFileSystem& fs, const std::filesystem::path& dir,
                                              const std::string& name, std::string_view text);
// The same for the text made of `pieces` one after the other, written in order.
std::optional<std::string> write_file_durably(SaveFileSystem& fs, const std::filesystem::path& dir,
                                              const std::string& name, std::span<const std::string_view> pieces);

}  // namespace ormela::server::commands
