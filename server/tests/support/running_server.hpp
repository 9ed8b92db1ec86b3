#pragma once

// The real server on a free port, running on a thread of its own from construction until the
// object goes (which stops it and waits for the thread). A failure of its game loop fails the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "startup/server_app.hpp"

namespace ormela::testing_support {

class RunningServer {
 public:
  explicit RunningServer(std::string data_dir) {
    server::StartupFlags flags;
    flags.data_dir = std::move(data_dir);
    server::ServerOptions options;
    options.port = 0;
    options.worker_threads = 2;
    options.on_game_loop_fatal = [] { ADD_FAILURE() << "the game loop failed"; };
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
  std::unique_ptr<server::Server> server_;
  std::thread runner_;
};

}  // namespace ormela::testing_support
