#pragma once

// The real server on a free port, running on a thread of its own from construction until the
// object goes (which stops it and waits for the thread). A failure of its game loop fails the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "startup/server_app.hpp"

namespace ormela::testing_support {

class RunningServer {
 public:
  // The server with the content of `data_dir`.
  explicit RunningServer(std::string data_dir) : RunningServer(flags_for(std::move(data_dir))) {}
  // The server with these start-up flags; `configure` may change its options before it starts.
  explicit RunningServer(const server::StartupFlags& flags,
                         const std::function<void(server::ServerOptions&)>& configure = {}) {
    server::ServerOptions options;
    options.port = 0;
    options.worker_threads = 2;
    options.on_game_loop_fatal = [] { ADD_FAILURE() << "the game loop failed"; };
    if (configure) configure(options);
    server_ = std::make_unique<server::Server>(flags, options);
    runner_ = std::thread([this] { server_->run(); });
  }
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;
  ~RunningServer() {
    server_->stop();
    runner_.join();
  }

  std::uint16_t port() const { return server_->port(); }

 private:
  static server::StartupFlags flags_for(std::string data_dir) {
    server::StartupFlags flags;
    flags.data_dir = std::move(data_dir);
    return flags;
  }

  std::unique_ptr<server::Server> server_;
  std::thread runner_;
};

}  // namespace ormela::testing_support
