#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game_loop.hpp"
#include "network/connection_settings.hpp"
#include "network/wire_codec.hpp"
#include "startup/startup_flags.hpp"
#include "utils/fatal_error.hpp"
#include "utils/share_workers.hpp"
#include "utils/thread_start.hpp"

namespace ormela::server {

// The port the server serves.
inline constexpr std::uint16_t kServerPort = 8080;
// The exit status of an orderly stop whose save failed.
inline constexpr int kStopSaveFailedStatus = 1;
// Logged, before the shutting-down line, when the orderly stop's save failed.
inline constexpr std::string_view kStopSaveFailedPrefix = "[server] Save on shutdown failed: ";

struct ServerOptions {
  std::uint16_t port = kServerPort;  // 0 binds a free port (tests)
  std::size_t worker_threads = 0;    // 0: one per processor the process may run on
  network::ConnectionSettings connection{};
  // Called when the game loop fails; by default the process ends with the fatal exit status.
  FatalHandler on_game_loop_fatal{};
  // Handles each client message; empty for the game's own command processing (tests put in a
  // handler that fails on purpose).
  MessageHandler message_handler{};
  // SIGINT and SIGTERM stop the server in order (the process's own server; tests stop it by hand).
  bool stop_on_signals = false;
  // Where `SaveGame` writes; by default the save folder beside the executable.
  commands::SaveSettings saves{};
  // Starts the server's threads (helpers, save writer, game loop, network); by default the
  // system's (tests put in one that fails).
  utils::ThreadStarter start_thread{};
};

// The whole server: start-up in the constructor (the stop signals, event table, data root,
// registry, world, an optional save, the helper threads, the command queue, the game loop, the
// listener and then the save folder's leftovers, logging each step), then serving in `run`.
// Start-up failures throw FatalError, a thread that cannot start among them.
class Server {
 public:
  Server(const StartupFlags& flags, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The port the listener is bound to.
  std::uint16_t port() const { return port_; }
  // The game loop, for its tick counters.
  const GameLoop& game_loop() const { return *loop_; }

  // Accepts clients on a pool of threads, the calling thread among them, and runs the game loop
  // on a thread of its own, until `stop` (or the loop's orderly end); returns once both are done.
  // A thread that cannot start throws FatalError (after the others have ended). A failure that
  // ends the serving (the accept loop's, say) is logged and stops the server in order, with its
  // save, and the exit status is then the fatal one.
  void run();
  // Closes the listener and stops every task. Safe to call from any thread.
  void stop();
  // The orderly stop: the listener closes, the game loop finishes its tick, the world is saved
  // like a `SaveGame` does, "[server] Shutting down" is logged and `run` returns. Safe to call
  // from any thread.
  void shut_down();
  // The process's exit status after `run`: 0; kStopSaveFailedStatus when the orderly stop's save
  // failed; the fatal status when a failure ended the serving.
  int exit_status() const {
    if (serving_failed_.load()) return utils::kFatalExitStatus;
    return stop_save_failed_.load() ? kStopSaveFailedStatus : 0;
  }

 private:
  // Runs the network's handlers on this thread until the serving ends; a handler that throws
  // fails the serving instead of ending the thread.
  void serve() noexcept;
  // Logs `reason`, marks the serving failed and stops in order.
  void fail_serving(std::string_view reason) noexcept;

  ServerOptions options_;
  boost::asio::io_context ioc_;
  std::shared_ptr<network::GameCommandQueue> commands_;
  std::shared_ptr<GameLoop> loop_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::signal_set signals_;
  std::atomic<bool> shutting_down_{false};
  std::atomic<bool> stop_save_failed_{false};
  std::atomic<bool> serving_failed_{false};
  std::shared_ptr<utils::ShareWorkers> helpers_;
  std::uint16_t port_ = 0;
};

// The line logged once the server has stopped in order.
inline constexpr std::string_view kShuttingDownLine = "[server] Shutting down";

// The process entry: start-up, then serving. SIGPIPE is ignored (a closed socket or standard
// error is an error to handle, not a reason to die), the log goes through its writer thread, and
// SIGINT or SIGTERM stop the server in order. Returns the exit status: 0 after an orderly stop,
// the fatal status when start-up fails (after its message has been written).
int server_main(const std::vector<std::string>& args);

}  // namespace ormela::server
