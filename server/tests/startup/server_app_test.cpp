#include "startup/server_app.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <variant>
#include <string>
#include <thread>
#include <vector>

#include "../support/client_frames.hpp"
#include "../support/running_server.hpp"
#include "../support/stderr_capture.hpp"
#include "../support/ws_client.hpp"
#include "../../../shared/tests/client_message_encoding.hpp"
#include "commands/dispatch.hpp"
#include "metrics/metrics.hpp"
#include "utils/fatal_error.hpp"
#include "utils/share_workers.hpp"

namespace ormela::server {
namespace server_app_test {

namespace fs = std::filesystem;
using testing_support::client_frame;
using testing_support::error_bytes;
using testing_support::server_bytes;
using testing_support::unit_frame;
using testing_support::WsClient;

fs::path scratch_dir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("ormela_server_app_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A data root with the three definition folders and no content.
fs::path empty_data_root(const fs::path& base) {
  for (const char* folder : {"entities", "recipes", "faction_goals"}) fs::create_directories(base / "data" / folder);
  return base / "data";
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Start-up failures of the real executable: the exact standard error text and the exit status.
TEST(ServerStartup, FailuresEndWithTheirMessageAndStatus101) {
  const fs::path dir = scratch_dir("startup");
  const fs::path data = empty_data_root(dir);
  fs::create_directories(dir / "no_entities");
  fs::create_directories(dir / "bad" / "entities");
  std::ofstream(dir / "bad" / "entities" / "broken.toml") << "id = \n";
  const std::string no_entities = (dir / "no_entities").string();
  const std::string missing_save = (dir / "missing.json").string();
  const auto save_file = [&dir](const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  const std::string not_utf8 = save_file("latin1.json", "{\"version\":1,\"maps\":[\"\xe9\"]}");
  const std::string empty_save = save_file("empty.json", "");
  const std::string version_2 = save_file("v2.json", R"({"version":2,"maps":[],"portals":[],"entities":[]})");
  const std::string bad_grid = save_file(
      "grid.json", R"({"version":1,"maps":[{"id":"m","grid":[],"width":1,"height":1,"display_name":"M"}],)"
                   R"("portals":[],"entities":[]})");
  const std::string loading = "Event system initialized\nRegistry loaded: 0 entities, 0 recipes\n";
  const auto load_args = [&data](const std::string& save) {
    return "--data-dir " + quoted(data.string()) + " --load " + quoted(save);
  };
  const std::string entities_msg =
      "data directory '" + no_entities + "' does not contain an 'entities' subdirectory (or it is not a directory)\n";
  struct Case {
    std::string env;  // shell assignments placed before the command
    std::string args;
    std::string expected_prefix;  // standard error must start with this
    bool whole;                   // and hold nothing else
  };
  const Case cases[] = {
      {"", "--load", "--load requires a file path argument\n", true},
      {"", "--data-dir " + quoted(data.string()) + " --data-dir", "--data-dir requires a path argument\n", true},
      {"", "--data-dir " + quoted(no_entities), "Event system initialized\n" + entities_msg, true},
      {"ORMELA_DATA_DIR=" + quoted(no_entities), "", "Event system initialized\n" + entities_msg, true},
      // The option wins over the variable, also when the option's path is the bad one.
      {"ORMELA_DATA_DIR=" + quoted(data.string()), "--data-dir " + quoted(no_entities),
       "Event system initialized\n" + entities_msg, true},
      {"ORMELA_DATA_DIR=", "",
       "Event system initialized\n"
       "could not find game data directory (expected `data/entities` next to the executable).\n"
       "Release: place a `data` directory next to the server binary (same as `save/`).\n"
       "Or set ORMELA_DATA_DIR or pass --data-dir <path>.\n",
       true},
      {"", "--data-dir " + quoted((dir / "bad").string()), "Event system initialized\nbad entity TOML ", false},
      {"", "--data-dir " + quoted(data.string()) + " --load " + quoted(missing_save),
       "Event system initialized\nRegistry loaded: 0 entities, 0 recipes\nFailed to read save file '" + missing_save +
           "': No such file or directory\n",
       true},
      {"", load_args(dir.string()), loading + "Failed to read save file '" + dir.string() + "': Is a directory\n", true},
      {"", load_args(not_utf8),
       loading + "Failed to read save file '" + not_utf8 + "': stream did not contain valid UTF-8\n", true},
      {"", load_args(empty_save),
       loading + "Failed to load save file '" + empty_save +
           "': JSON parse error: EOF while parsing a value at line 1 column 0\n",
       true},
      {"", load_args(version_2),
       loading + "Failed to load save file '" + version_2 + "': Unsupported save version: 2\n", true},
      {"", load_args(bad_grid),
       loading + "Failed to load save file '" + bad_grid + "': map 'm' grid does not match its width and height\n",
       true},
  };
  for (const Case& c : cases) {
    const fs::path err = dir / "stderr.txt";
    const std::string command = "env -u ORMELA_DATA_DIR " + c.env + " " + ORMELA_SERVER_BINARY + " " + c.args +
                                " 2> " + quoted(err.string()) + " > /dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 101) << command;
    const std::string text = read_file(err);
    if (c.whole) {
      EXPECT_EQ(text, c.expected_prefix) << command;
    } else {
      EXPECT_EQ(text.rfind(c.expected_prefix, 0), 0u) << command << "\n" << text;
    }
  }
  fs::remove_all(dir);
}

// The real server on a free port with an empty test data root, and WebSocket clients.
class ServerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    StartupFlags flags;
    flags.data_dir = data_root();
    server_ = std::make_unique<testing_support::RunningServer>(flags, [this](ServerOptions& options) { configure(options); });
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(dir_);
  }

  virtual std::string data_root() { return empty_data_root(dir_).string(); }
  virtual void configure(ServerOptions&) {}

  // Sends one request and returns the next reply's bytes. The hourly clock goes to every
  // connection whenever its tick comes (the first tick included, which a slow start-up can put
  // after a client's first request), so it is passed over.
  static std::vector<std::uint8_t> ask(WsClient& client, const std::vector<std::uint8_t>& request) {
    client.send_binary(request);
    return reply(client);
  }
  static std::vector<std::uint8_t> reply(WsClient& client) { return testing_support::read_reply(client); }
  static bool holds(const std::vector<std::uint8_t>& bytes, const std::string& text) {
    return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
  }

  fs::path dir_;
  std::unique_ptr<testing_support::RunningServer> server_;
};

TEST_F(ServerEndToEnd, StartUpLogsItsStepsInOrder) {
  // The fixture's server has already started; a second one shows the lines.
  testing_support::StderrCapture log;
  StartupFlags flags;
  flags.data_dir = (dir_ / "data").string();
  ServerOptions options;
  options.port = 0;
  Server second(flags, options);
  EXPECT_EQ(log.text(), "Event system initialized\nRegistry loaded: 0 entities, 0 recipes\nServer listening on 0.0.0.0:0\n");
}

// A second server started by mistake on the port of a running one fails, and touches nothing of
// the running one's save folder (its temporary file of a save under way stays).
TEST_F(ServerEndToEnd, BindFailureIsFatalAndTouchesNoSaveFolder) {
  StartupFlags flags;
  flags.data_dir = (dir_ / "data").string();
  ServerOptions options;
  options.port = server_->port();
  options.saves.directory = dir_ / "save";
  const fs::path under_way = dir_ / "save" / ".world-2024-01-15_10-00-00.json.4242.tmp";
  fs::create_directories(under_way.parent_path());
  std::ofstream(under_way) << "half a save";
  try {
    testing_support::StderrCapture quiet;
    Server clash(flags, options);
    FAIL() << "bound a port that is in use";
  } catch (const utils::FatalError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Failed to bind: ", 0), 0u) << error.what();
  }
  EXPECT_TRUE(fs::exists(under_way));
}

// A thread of the server that cannot start (no memory for its stack, too many threads) is a
// fatal start-up failure with the system's reason, whichever thread it is: never an abort, and
// the threads already started end first.
TEST(ServerThreads, AThreadThatCannotStartIsAFatalStartUpFailure) {
  const fs::path dir = scratch_dir("threads");
  StartupFlags flags;
  flags.data_dir = empty_data_root(dir).string();
  const std::size_t helpers = utils::share_helpers_for_this_process();
  struct Case {
    std::size_t starts_before_failure;
    std::string expected;
  };
  std::vector<Case> cases;
  if (helpers > 0) cases.push_back({helpers - 1, "Failed to start the helper threads: "});
  cases.push_back({helpers, "Failed to start the save writer thread: "});
  cases.push_back({helpers + 1, "Failed to start the game loop thread: "});
  cases.push_back({helpers + 2, "Failed to start the network threads: "});
  const std::string reason = std::make_error_code(std::errc::resource_unavailable_try_again).message();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    auto starts = std::make_shared<std::size_t>(0);
    ServerOptions options;
    options.port = 0;
    options.worker_threads = 2;
    options.saves.directory = dir / "save";
    options.start_thread = [starts, limit = c.starts_before_failure](std::function<void()> body) {
      if ((*starts)++ >= limit) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(body));
    };
    testing_support::StderrCapture quiet;
    try {
      Server server(flags, options);
      server.run();
      FAIL() << "the server ran without its threads";
    } catch (const utils::FatalError& error) {
      EXPECT_EQ(std::string(error.what()), c.expected + reason);
    }
  }
  fs::remove_all(dir);
}

TEST_F(ServerEndToEnd, ConnectionAndViewRequests) {
  testing_support::StderrCapture log;
  WsClient ann(server_->port());
  // Before Connect, the player commands are refused.
  EXPECT_EQ(ask(ann, unit_frame("CheckPlayer")), error_bytes("Not connected"));
  EXPECT_EQ(ask(ann, client_frame("Connect", {"ann"})), server_bytes(server_msg::Welcome{"ann"}));
  EXPECT_EQ(ask(ann, unit_frame("Ping")), server_bytes(server_msg::Pong{}));
  EXPECT_EQ(ask(ann, client_frame("SubscribeToArea", {"map_ann"})), server_bytes(server_msg::Ok{}));
  EXPECT_EQ(ask(ann, client_frame("FetchAreaState", {"map_none"})), error_bytes("Area 'map_none' not found"));
  EXPECT_EQ(ask(ann, client_frame("GoToArea", {"map_far"})), error_bytes("Area 'map_far' not found"));
  EXPECT_EQ(ask(ann, client_frame("UnsubscribeFromArea", {"never"})), server_bytes(server_msg::Ok{}));
  // A refused request is answered, never dropped.
  EXPECT_EQ(ask(ann, client_frame("CancelPortalOffer", {"p1"})), error_bytes("Portal not found"));

  // Ann's rooms are hers alone.
  WsClient bob(server_->port());
  EXPECT_EQ(ask(bob, client_frame("Connect", {"bob"})), server_bytes(server_msg::Welcome{"bob"}));
  const std::vector<std::uint8_t> meta = ask(bob, unit_frame("GetDebugWorldMeta"));
  EXPECT_TRUE(holds(meta, "DebugWorldMeta"));
  EXPECT_TRUE(holds(meta, "map_ann"));
  EXPECT_TRUE(holds(meta, "map_far"));  // GoToArea joined the room before it found no map
  EXPECT_EQ(ask(bob, unit_frame("Ping")), server_bytes(server_msg::Pong{}));  // nothing else queued for bob

  EXPECT_TRUE(log.contains("[game] Player 'ann' connected (conn 0)\n"));
  EXPECT_TRUE(log.contains("[net] Connection 0 joined room 'map_ann'\n"));
  EXPECT_TRUE(log.contains("[conn 0] Ping\n"));
}

TEST_F(ServerEndToEnd, BadFramesAreSurvivedAndDepartureIsCleanedUp) {
  testing_support::StderrCapture log;
  {
    WsClient ann(server_->port());
    EXPECT_EQ(ask(ann, client_frame("Connect", {"ann"})), server_bytes(server_msg::Welcome{"ann"}));
    EXPECT_EQ(ask(ann, client_frame("SubscribeToArea", {"map_ann"})), server_bytes(server_msg::Ok{}));
    ann.send_text("not a request");
    ann.send_binary(std::vector<std::uint8_t>{});
    ann.send_binary(std::vector<std::uint8_t>{0xc1});
    // The connection is still open and the bad frames were not answered.
    EXPECT_EQ(ask(ann, unit_frame("Ping")), server_bytes(server_msg::Pong{}));
    EXPECT_TRUE(log.contains("[conn 0] decode error: "));
    EXPECT_TRUE(log.contains(" (0 bytes)\n"));
    EXPECT_TRUE(log.contains(" (1 bytes)\n"));
    ann.close();
  }
  ASSERT_TRUE(log.wait_for("[net] Connection 0 unregistered\n"));
  WsClient bob(server_->port());
  EXPECT_EQ(ask(bob, client_frame("Connect", {"bob"})), server_bytes(server_msg::Welcome{"bob"}));
  const std::vector<std::uint8_t> meta = ask(bob, unit_frame("GetDebugWorldMeta"));
  EXPECT_TRUE(holds(meta, "bob"));
  EXPECT_FALSE(holds(meta, "ann"));      // the name is forgotten
  EXPECT_FALSE(holds(meta, "map_ann"));  // and the room is gone
}

TEST_F(ServerEndToEnd, RoomsAndWorkPreferencesAreBounded) {
  testing_support::StderrCapture log;
  WsClient ann(server_->port());
  for (int i = 0; i < 64; ++i) ann.send_binary(client_frame("SubscribeToArea", {"area_" + std::to_string(i)}));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(reply(ann), server_bytes(server_msg::Ok{})) << i;
  EXPECT_EQ(ask(ann, client_frame("SubscribeToArea", {"one_more"})), error_bytes("Too many subscriptions (at most 64)"));
  EXPECT_EQ(ask(ann, client_frame("GoToArea", {"map_more"})), error_bytes("Too many subscriptions (at most 64)"));

  std::vector<std::pair<std::string, std::uint32_t>> many;
  for (int i = 0; i < 65; ++i) many.emplace_back("kind_" + std::to_string(i), 1);
  const std::string frame =
      test::encode_message(client::SetWorkPreferences{"someone", WorkPriorityMap::from_distinct(std::move(many))});
  EXPECT_EQ(ask(ann, std::vector<std::uint8_t>(frame.begin(), frame.end())),
            error_bytes("Too many work preferences (at most 64 entries of at most 64 bytes)"));
}

// A server whose command processing fails on purpose for one request.
class FailingCommandEndToEnd : public ServerEndToEnd {
 protected:
  void configure(ServerOptions& options) override {
    options.message_handler = [metrics = std::make_shared<metrics::Metrics>()](
                                  std::uint64_t conn_id, ClientMessage message, world::GameWorld& world,
                                  network::ConnectionManager& connections) {
      if (std::holds_alternative<client::SaveGame>(message)) throw std::runtime_error("out of disk and patience");
      commands::process_message(conn_id, std::move(message), world, connections, *metrics);
    };
  }
};

TEST_F(FailingCommandEndToEnd, AFailingCommandIsAnsweredAndTheServerGoesOn) {
  testing_support::StderrCapture log;
  WsClient ann(server_->port());
  EXPECT_EQ(ask(ann, client_frame("Connect", {"ann"})), server_bytes(server_msg::Welcome{"ann"}));
  EXPECT_EQ(ask(ann, unit_frame("SaveGame")), error_bytes("Internal error"));
  EXPECT_EQ(ask(ann, unit_frame("Ping")), server_bytes(server_msg::Pong{}));
  WsClient bob(server_->port());
  EXPECT_EQ(ask(bob, unit_frame("Ping")), server_bytes(server_msg::Pong{}));
  EXPECT_TRUE(log.contains("[game] Command failed: out of disk and patience\n"));
}

// The same server with the game's own content, so players can found islands and build on them.
class ColonyEndToEnd : public ServerEndToEnd {
 protected:
  std::string data_root() override { return std::string(ORMELA_SOURCE_DIR) + "/data"; }

  static std::vector<std::uint8_t> frame(const ClientMessage& message) {
    const std::string bytes = test::encode_message(message);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  // The next message holding `name` (skipping others, such as the world clock); empty when none
  // comes.
  static std::vector<std::uint8_t> next(WsClient& client, const std::string& name) {
    constexpr int kMaxSkipped = 50;
    for (int i = 0; i < kMaxSkipped; ++i) {
      std::optional<std::vector<std::uint8_t>> bytes = client.read();
      if (!bytes) break;
      if (holds(*bytes, name)) return *bytes;
    }
    return {};
  }
  // The first entity id in a message: 32 lower-case hexadecimal digits grouped 8-4-4-4-12.
  static std::string first_id(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::string_view kShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    const std::string text(bytes.begin(), bytes.end());
    const auto fits = [&](std::size_t at) {
      for (std::size_t i = 0; i < kShape.size(); ++i) {
        const char c = text[at + i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (kShape[i] == '-' ? c != '-' : !hex) return false;
      }
      return true;
    };
    for (std::size_t at = 0; at + kShape.size() <= text.size(); ++at) {
      if (fits(at)) return text.substr(at, kShape.size());
    }
    return {};
  }
};

TEST_F(ColonyEndToEnd, ZonesBlueprintsAndPlantingsReachTheAreasSubscribersAsFullRecords) {
  testing_support::StderrCapture log;
  WsClient ann(server_->port());
  ASSERT_EQ(ask(ann, client_frame("Connect", {"ann"})), server_bytes(server_msg::Welcome{"ann"}));
  ASSERT_EQ(ask(ann, frame(client::InitializeNewPlayer{"Isle", {}})),
            server_bytes(server_msg::PlayerInitialized{"map_ann"}));
  ASSERT_TRUE(holds(ask(ann, client_frame("GoToArea", {"map_ann"})), "AreaState"));
  // Two round trips: every change of the island's founding has been broadcast before the second
  // answer, so the next update holds only what follows.
  ann.send_binary(unit_frame("Ping"));
  ASSERT_FALSE(next(ann, "Pong").empty());
  ann.send_binary(unit_frame("Ping"));
  ASSERT_FALSE(next(ann, "Pong").empty());

  // Each placement sends no reply; the next update of the island carries its full record.
  ann.send_binary(frame(client::CreateZone{"", 2, 3, 4, 5, ZoneType::Forestry, false}));
  const std::vector<std::uint8_t> zone = next(ann, "StateUpdate");
  EXPECT_TRUE(holds(zone, "map_ann") && holds(zone, "Full") && holds(zone, "Forestry")) << zone.size();

  ann.send_binary(frame(client::CreateConstruction{"", "WoodWall", 10, 10, std::nullopt}));
  const std::vector<std::uint8_t> wall = next(ann, "StateUpdate");
  EXPECT_TRUE(holds(wall, "Full") && holds(wall, "Wooden Wall (building)") && holds(wall, "WoodWall"));

  ann.send_binary(frame(client::CreatePlanting{"", "PlantedTree", 11, 10}));
  const std::vector<std::uint8_t> sapling = next(ann, "StateUpdate");
  EXPECT_TRUE(holds(sapling, "Full") && holds(sapling, "Sapling (planting)"));

  // A refusal comes back at once; cancelling sends the removal with the next update.
  EXPECT_EQ(ask(ann, frame(client::CreatePlanting{"", "WoodWall", 1, 1})),
            error_bytes("'WoodWall' is built via construction, not planting"));
  const std::string wall_id = first_id(wall);
  ASSERT_FALSE(wall_id.empty());
  ann.send_binary(frame(client::CancelConstruction{wall_id}));
  const std::vector<std::uint8_t> removal = next(ann, "StateUpdate");
  EXPECT_TRUE(holds(removal, "Destroy") && holds(removal, wall_id));
  EXPECT_TRUE(log.contains("[game] Construction '" + wall_id + "' cancelled by 'ann'\n"));
  EXPECT_TRUE(log.contains("[game] Zone 'Forestry' created at (2,3) 4x5 in 'map_ann' (replant=false)\n"));
}

// With a short write timeout, so a client that stops reading is let go quickly.
class HostileEndToEnd : public ColonyEndToEnd {
 protected:
  void configure(ServerOptions& options) override { options.connection.write_timeout = kShortWriteTimeout; }

  static constexpr std::chrono::seconds kShortWriteTimeout{1};
  // Two ticks, with a wide margin for a loaded machine and the sanitizer build.
  static constexpr std::chrono::milliseconds kPingBound{1000};
};

TEST_F(HostileEndToEnd, AFloodOfViewsFromAClientThatDoesNotReadSlowsNoOneAndIsLetGo) {
  testing_support::StderrCapture log;
  WsClient hog(server_->port());
  ASSERT_EQ(ask(hog, client_frame("Connect", {"hog"})), server_bytes(server_msg::Welcome{"hog"}));
  ASSERT_EQ(ask(hog, frame(client::InitializeNewPlayer{"Sty", {}})), server_bytes(server_msg::PlayerInitialized{"map_hog"}));
  WsClient ann(server_->port());
  ASSERT_EQ(ask(ann, client_frame("Connect", {"ann"})), server_bytes(server_msg::Welcome{"ann"}));

  // The hog asks for its whole island over and over and reads nothing.
  for (int i = 0; i < 600; ++i) {
    hog.send_binary(client_frame(i % 2 == 0 ? "FetchAreaState" : "GoToArea", {"map_hog"}));
  }
  std::chrono::steady_clock::duration slowest{};
  for (int i = 0; i < 40; ++i) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ask(ann, unit_frame("Ping")), server_bytes(server_msg::Pong{})) << i;
    slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
  }
  EXPECT_LT(slowest, kPingBound);
  // Its queue filled and replies to it were dropped; its stalled writes then closed it.
  EXPECT_TRUE(log.wait_for("messages to connection 0\n", std::chrono::seconds(30)));
  EXPECT_TRUE(log.wait_for("[net] Connection 0 unregistered\n", std::chrono::seconds(60)));
  EXPECT_EQ(ask(ann, unit_frame("Ping")), server_bytes(server_msg::Pong{}));
}

}  // namespace server_app_test
}  // namespace ormela::server
