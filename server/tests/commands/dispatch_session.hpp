#pragma once

// Two clients talking to a small world through the real command dispatch: connection 1 has said
// Connect as "ana" (whose island "map_ana" exists and who owns a colonist on it), connection 2 has
// sent nothing. Every reply each connection receives is collected; saves go to a scratch folder.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../orders/orders_fixture.hpp"
#include "../support/recording_queue.hpp"
#include "../support/save_settings.hpp"
#include "../support/scratch_dir.hpp"
#include "commands/dispatch.hpp"
#include "metrics/metrics.hpp"

namespace ormela::server::commands::testing {

using namespace world::testing;
using Queue = testing_support::RecordingQueue<ServerMessage>;

inline constexpr std::uint64_t kAna = 1;
inline constexpr std::uint64_t kNoName = 2;
inline constexpr std::string_view kBobArea = "map_bob";

struct Session {
  world::GameWorld world = orders_world();
  network::ConnectionManager manager;
  server::metrics::Metrics metrics;
  std::map<std::uint64_t, std::shared_ptr<Queue>> queues;
  world::Entity ana_colonist;
  // Saves go to a folder of the test's own.
  testing_support::ScratchDir save_folder{"dispatch-saves"};
  SaveSettings saves = testing_support::saves_in(save_folder.path());

  Session() {
    world.cartographer.create_map(kBobArea, kMapSide, kMapSide);
    world.cartographer.set_owner(kBobArea, "bob");
    stderr_of([&] {
      for (const std::uint64_t conn : {kAna, kNoName}) {
        queues[conn] = std::make_shared<Queue>();
        manager.register_connection(conn, queues[conn]);
      }
      send(kAna, client::Connect{"ana"});
    });
    replies(kAna);  // the Welcome
    ana_colonist = place(world, "Colonist", 1, 1, "ana");
    world.dirty.clear();
  }

  void send(std::uint64_t conn, ClientMessage message) {
    process_message(conn, std::move(message), world, manager, metrics, saves);
  }

  // Sends the message and answers what came back to the sender, with the log lines written.
  std::vector<ServerMessage> request(std::uint64_t conn, ClientMessage message, std::string* log = nullptr) {
    const std::string written = stderr_of([&] { send(conn, std::move(message)); });
    if (log != nullptr) *log = written;
    return replies(conn);
  }

  // The messages queued for the connection since the last look.
  std::vector<ServerMessage> replies(std::uint64_t conn) { return queues.at(conn)->take(); }

  std::string id(world::Entity e) const { return id_of(world, e); }
};

// No reply at all, or exactly one Error with the text.
inline std::vector<ServerMessage> no_reply() { return {}; }
inline std::vector<ServerMessage> error(std::string text) { return {server_msg::Error{std::move(text)}}; }

}  // namespace ormela::server::commands::testing
