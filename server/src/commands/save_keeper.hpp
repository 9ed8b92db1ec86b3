#pragma once

// The server's saves over time: at most one written per interval, the disk work off the game
// loop, and each requester answered once its save is on disk (or has failed).
//
// The game loop builds the snapshot text, which needs the world (with the helper threads given in
// the settings); a writer thread writes its pieces durably (see save_file.hpp), then trims the
// folder to the newest saves. A request made while a write is
// under way, or sooner than the interval after the last save began, writes nothing: it shares that
// save's outcome. Until a requester is answered its connection is held, so that its later requests
// wait and its replies keep their order.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "commands/save_file.hpp"
#include "network/connection_manager.hpp"
#include "utils/exception_text.hpp"
#include "utils/mapped_region.hpp"
#include "utils/share_workers.hpp"
#include "utils/task_thread.hpp"
#include "world/game_world.hpp"
#include "world/persistence/world_save.hpp"

namespace ormela::server::commands {

// Nothing when the save is on disk, else the reason it is not.
using SaveFailure = std::optional<std::string>;

// The reason given when a save's text does not fit in memory.
inline constexpr std::string_view kSaveOutOfMemory = utils::kOutOfMemoryText;
// The reason given when a save's writer thread cannot start, before the system's reason.
inline constexpr std::string_view kWriterThreadFailedPrefix = "the writer thread could not start: ";

// Every save that is begun ends with an outcome that its requesters receive and that the requests
// of the next interval share: a failure at any step (the text that finds no memory, the writer
// that cannot start, the disk) is the failure of that save, and no request is ever answered with
// the outcome of an earlier save.
class SaveKeeper {
 public:
  // `settings` must outlive the keeper.
  explicit SaveKeeper(const SaveSettings& settings) : settings_(settings) {}
  // Waits for a write under way.
  ~SaveKeeper();
  SaveKeeper(const SaveKeeper&) = delete;
  SaveKeeper& operator=(const SaveKeeper&) = delete;

  // Starts the thread that writes the saves, once; throws as the settings' thread starter does
  // when it cannot. The server starts it with its other threads; without that, the first save
  // starts it (and a save whose writer cannot start fails).
  void start_writer();

  // A `SaveGame` from `conn_id`: answered at once when the answer is known (a save shortly before,
  // a failure while the text is made), otherwise when the write ends (see answer_finished).
  void request(std::uint64_t conn_id, const world::GameWorld& world, network::ConnectionManager& connections);
  // Whether the connection waits for a save's answer: one look-up.
  bool holds(std::uint64_t conn_id) const;
  // When the write under way has ended: logs a success, answers its requesters and releases them.
  // Returns the released connections in the order they asked (none while the write goes on).
  // Never waits.
  std::vector<std::uint64_t> answer_finished(network::ConnectionManager& connections);
  // Waits for the write under way, then answers as answer_finished.
  std::vector<std::uint64_t> finish(network::ConnectionManager& connections);
  // Saves the world now, whenever the last save was, and waits for the file: the orderly stop's
  // save. Logs a success like any save. Never throws: any failure is the answer.
  SaveFailure save_now(const world::GameWorld& world) noexcept;

 private:
  // A write's outcome, with the region of the text given back for the next save.
  struct Written {
    SaveFailure failure;
    utils::MappedRegion region;
  };
  struct Write {
    std::future<Written> done;
    std::filesystem::path path;
    std::size_t bytes = 0;
    std::vector<std::uint64_t> requesters;  // in the order they asked
    std::unordered_set<std::uint64_t> held;  // the same, to look one up
  };

  // Builds the text and starts its writer (the write under way is then writing_, with
  // `requester` waiting for it when there is one); the reason when no write could begin. Never
  // throws.
  SaveFailure begin(const world::GameWorld& world, std::optional<std::uint64_t> requester) noexcept;
  void begin_or_throw(const world::GameWorld& world, std::optional<std::uint64_t> requester);
  // Waits for the write's end, logs a success, remembers the outcome and answers its requesters.
  void conclude(Write& write, network::ConnectionManager* connections) noexcept;
  // The write under way, concluded: its requesters answered through `connections` when given.
  // Returns them, in the order they asked.
  std::vector<std::uint64_t> conclude_writing(network::ConnectionManager* connections) noexcept;
  std::chrono::steady_clock::time_point now() const;

  const SaveSettings& settings_;
  // The thread the writes run on, kept from one save to the next.
  std::unique_ptr<utils::TaskThread> writer_;
  // The memory of the last save's text, kept for the next (one text's worth).
  world::persistence::SaveTextRoom room_;
  std::optional<Write> writing_;
  // When the last save began and how it ended (none while its write is under way).
  std::optional<std::chrono::steady_clock::time_point> last_start_;
  SaveFailure last_outcome_;
};

// The answer to a requester for a save's outcome.
ServerMessage save_reply(const SaveFailure& outcome);

}  // namespace ormela::server::commands
