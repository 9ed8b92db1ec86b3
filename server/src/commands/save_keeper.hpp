#pragma once

// The server's saves over time: at most one written per interval, the disk work off the game
// loop, and each requester answered once its save is on disk (or has failed).
//
// The game loop builds the snapshot text, which needs the world; a writer thread writes it durably
// (see save_file.hpp), then trims the folder to the newest saves. A request made while a write is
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
#include <vector>

#include "commands/save_file.hpp"
#include "network/connection_manager.hpp"
#include "utils/share_workers.hpp"
#include "world/game_world.hpp"
#include "world/persistence/world_save.hpp"

namespace ormela::server::commands {

// Nothing when the save is on disk, else the reason it is not.
using SaveFailure = std::optional<std::string>;

class SaveKeeper {
 public:
  // `settings` must outlive the keeper.
  explicit SaveKeeper(const SaveSettings& settings) : settings_(settings) {}
  // Waits for a write under way.
  ~SaveKeeper();
  SaveKeeper(const SaveKeeper&) = delete;
  SaveKeeper& operator=(const SaveKeeper&) = delete;

  // A `SaveGame` from `conn_id`: answered at once when the answer is known (a save shortly before,
  // a failure while the text is made), otherwise when the write ends (see answer_finished).
  void request(std::uint64_t conn_id, const world::GameWorld& world, network::ConnectionManager& connections);
  // Whether the connection waits for a save's answer.
  bool holds(std::uint64_t conn_id) const;
  // When the write under way has ended: logs a success, answers its requesters and releases them.
  // Never waits.
  void answer_finished(network::ConnectionManager& connections);
  // Waits for the write under way, then answers as answer_finished.
  void finish(network::ConnectionManager& connections);
  // Saves the world now, whenever the last save was, and waits for the file: the orderly stop's
  // save. Logs a success like any save.
  SaveFailure save_now(const world::GameWorld& world);

 private:
  // A text ready for the writer, with where it goes.
  struct Prepared {
    std::string text;
    std::filesystem::path dir;
    std::string file_name;
  };
  // A write's outcome, with the text's buffer given back for the next save.
  struct Written {
    SaveFailure failure;
    std::string buffer;
  };
  struct Write {
    std::future<Written> done;
    std::filesystem::path path;
    std::size_t bytes = 0;
    std::vector<std::uint64_t> requesters;
  };

  // The snapshot text and its file, or the reason why there is none.
  std::optional<Prepared> prepare(const world::GameWorld& world, std::string& failure);
  // Starts the writer on the prepared text.
  Write start_write(Prepared prepared) const;
  // Waits for the write's end, logs a success, remembers the outcome and answers its requesters.
  void conclude(Write& write, network::ConnectionManager* connections);
  std::chrono::steady_clock::time_point now() const;

  const SaveSettings& settings_;
  // The memory of the last save's text, kept for the next (one text's worth, besides the pieces
  // it was written in).
  world::persistence::SaveTextRoom room_;
  // The threads that write a save's text with the loop's, started at the first save.
  std::unique_ptr<utils::ShareWorkers> workers_;
  std::optional<Write> writing_;
  // When the last save began and how it ended (none while its write is under way).
  std::optional<std::chrono::steady_clock::time_point> last_start_;
  SaveFailure last_outcome_;
};

// The answer to a requester for a save's outcome.
ServerMessage save_reply(const SaveFailure& outcome);

}  // namespace ormela::server::commands
