// The memory and the time that requests waiting for the game loop take, in the optimised server as
// a process on a slow disk: many connections hold their requests behind a save (or simply send
// them), and a bystander's Ping is still answered at once, the server's memory grows little and the
// ticks stay short. The flooding clients write their frames on plain sockets, so thousands of them
// cost the test little.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../../shared/tests/client_message_encoding.hpp"
#include "../../../shared/tests/long_list_frames.hpp"
#include "../support/child_process.hpp"
#include "../support/client_frames.hpp"
#include "../support/open_files.hpp"
#include "../support/private_network.hpp"
#include "../support/process_status.hpp"
#include "../support/scratch_dir.hpp"
#include "../support/server_process.hpp"
#include "../support/slow_disk.hpp"
#include "../support/ws_client.hpp"
#include "msgpack_reader.hpp"
#include "network/command_queue.hpp"
#include "network/connection_settings.hpp"
#include "network/wire_codec.hpp"
#include "startup/server_app.hpp"

namespace ormela::server {
namespace request_memory_process_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Clock;
using testing_support::ServerCopy;
using testing_support::ServerProcess;
using testing_support::unit_frame;
using testing_support::WsClient;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::string_view kSavedLine = "[save] World saved to ";
// The statistics window of the server's tick figures.
constexpr std::uint64_t kWindowTicks = 200;

// One masked binary WebSocket frame of a client (the mask is zero, so the payload goes as it is).
void append_frame(std::string& out, const std::vector<std::uint8_t>& payload) {
  constexpr std::uint8_t kFinBinary = 0x82;
  constexpr std::uint8_t kMasked = 0x80;
  constexpr std::size_t kShortLength = 126;
  constexpr std::size_t kMediumLength = 65536;
  out.push_back(static_cast<char>(kFinBinary));
  const std::size_t n = payload.size();
  if (n < kShortLength) {
    out.push_back(static_cast<char>(kMasked | n));
  } else if (n < kMediumLength) {
    out.push_back(static_cast<char>(kMasked | 126));
    for (int shift = 8; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xff));
  } else {
    out.push_back(static_cast<char>(kMasked | 127));
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xff));
  }
  out.append(4, '\0');
  out.append(payload.begin(), payload.end());
}

// A WebSocket client on a plain socket that only writes: its frames are written whole, its replies
// are never read.
class FloodClient {
 public:
  explicit FloodClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
    }
    write_all(
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    std::string response;
    char c = 0;
    while (response.find("\r\n\r\n") == std::string::npos) {
      if (::read(fd_, &c, 1) != 1) throw std::runtime_error("no handshake answer");
      response.push_back(c);
    }
    if (response.find(" 101 ") == std::string::npos) throw std::runtime_error("handshake refused: " + response);
  }
  ~FloodClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  FloodClient(const FloodClient&) = delete;
  FloodClient& operator=(const FloodClient&) = delete;

  // Reads what the server sends until `wanted` binary messages equal to `payload` have come, or
  // until `deadline`; how many came.
  std::size_t count_messages(const std::vector<std::uint8_t>& payload, std::size_t wanted, Clock::time_point deadline) {
    constexpr std::uint8_t kFinBinary = 0x82;
    constexpr std::size_t kHeader = 2;
    constexpr std::size_t kReadChunk = 4096;
    constexpr std::uint8_t kLengthBits = 0x7f;
    constexpr std::size_t kTwoByteLength = 126;
    constexpr std::size_t kEightByteLength = 127;
    std::size_t seen = 0;
    while (seen < wanted) {
      // Whole messages at the front of what has come: unmasked, and short enough for the
      // one-byte or two-byte length forms.
      while (received_.size() >= kHeader) {
        const auto first = static_cast<std::uint8_t>(received_[0]);
        std::size_t length = static_cast<std::uint8_t>(received_[1]) & kLengthBits;
        std::size_t header = kHeader;
        if (length == kTwoByteLength) {
          if (received_.size() < kHeader + 2) break;
          length = (static_cast<std::size_t>(static_cast<std::uint8_t>(received_[2])) << 8) |
                   static_cast<std::uint8_t>(received_[3]);
          header += 2;
        }
        if (length == kEightByteLength) throw std::runtime_error("a reply too long for a flooding client");
        if (received_.size() < header + length) break;
        const std::string_view body(received_.data() + header, length);
        if (first == kFinBinary && body == std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size())) {
          ++seen;
        }
        received_.erase(0, header + length);
      }
      if (seen >= wanted) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd readable{fd_, POLLIN, 0};
      if (::poll(&readable, 1, static_cast<int>(left)) <= 0) break;
      char chunk[kReadChunk];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) break;
      received_.append(chunk, static_cast<std::size_t>(n));
    }
    return seen;
  }

  void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n <= 0) throw std::runtime_error(std::string("write: ") + std::strerror(errno));
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  std::string received_;
};

// An `InitializeNewPlayer` of 1 MiB at most: 209,000 colonists with empty names, 5 bytes each on
// the wire (once decoded whole, about 15 MiB).
std::vector<std::uint8_t> frame_of_colonists() {
  constexpr std::size_t kColonists = 209000;
  const std::string frame = ormela::test::colonists_frame(kColonists);
  return std::vector<std::uint8_t>(frame.begin(), frame.end());
}

// Rows sent in a frame of wall rows: as many empty rows as fit in one message.
constexpr std::size_t kWallRows = network::kMaxClientMessageBytes - 64;

// A `CreateConstruction` of a Cabin on the sender's home island whose layout is a frame of empty
// wall rows (once decoded whole, 64 MiB).
std::vector<std::uint8_t> frame_of_wall_rows() {
  const std::string frame = ormela::test::construction_with_walls("", "Cabin", 2, 2, {{kWallRows, 0}}, 4, 9);
  return std::vector<std::uint8_t>(frame.begin(), frame.end());
}

// The refusal of frame_of_wall_rows on an island whose Cabin's interior is 10 rows high.
std::vector<std::uint8_t> wall_rows_refusal() {
  return testing_support::error_bytes("walls height " + std::to_string(kWallRows) +
                                      " does not match interior height 10");
}

// `InitializeNewPlayer` of an island with one colonist.
std::vector<std::uint8_t> founding_frame(const std::string& island) {
  const std::string frame =
      ormela::test::encode_message(client::InitializeNewPlayer{island, {{"Ada", "Quill", 10, 1}}});
  return std::vector<std::uint8_t>(frame.begin(), frame.end());
}

// The highest resident memory of a process, sampled on a thread of its own until stopped.
class ResidentPeak {
 public:
  explicit ResidentPeak(pid_t pid) : pid_(pid) {
    sampler_ = std::thread([this] {
      while (!stop_.load()) {
        const std::uint64_t now = testing_support::process_status_bytes(pid_, "VmRSS");
        std::uint64_t seen = peak_.load();
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(10ms);
      }
    });
  }
  ~ResidentPeak() { stop(); }
  std::uint64_t stop() {
    stop_.store(true);
    if (sampler_.joinable()) sampler_.join();
    return peak_.load();
  }

 private:
  pid_t pid_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> peak_{0};
  std::thread sampler_;
};

// How long a Ping of `client` waits for its Pong.
Clock::duration ping_time(WsClient& client) {
  static const std::vector<std::uint8_t> pong = testing_support::server_bytes(server_msg::Pong{});
  const auto start = Clock::now();
  client.send_binary(unit_frame("Ping"));
  EXPECT_EQ(testing_support::read_reply(client), pong);
  return Clock::now() - start;
}

// The tick and the statistics window's average tick of a DebugWorldMeta reply: [tick, 6 fields,
// perf], perf = [budget, window ticks, average, ...].
struct TickFigures {
  std::uint64_t tick = 0;
  double window_average_ms = 0.0;
};

TickFigures tick_figures(WsClient& client) {
  client.send_binary(unit_frame("GetDebugWorldMeta"));
  const std::vector<std::uint8_t> bytes = testing_support::read_reply(client);
  MsgpackReader reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  TickFigures figures;
  reader.read_head();
  const MsgpackHead name = reader.read_head();
  EXPECT_EQ(reader.take(name.length), "DebugWorldMeta");
  reader.read_head();
  figures.tick = reader.read_head().uint;
  for (int i = 0; i < 6; ++i) reader.skip_value();
  reader.read_head();  // the perf record
  reader.read_head();  // its tick budget
  reader.read_head();  // its window's ticks
  figures.window_average_ms = reader.read_head().real;
  return figures;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class RequestMemoryProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plain_ = testing_support::plain_server_binary();
    if (!plain_) GTEST_SKIP() << testing_support::no_plain_server_reason();
    if (!network_.active() && !testing_support::port_is_free(kServerPort)) {
      GTEST_SKIP() << "no network of the test's own, and port " << kServerPort << " is taken";
    }
    copy_.emplace(dir_.path(), *plain_);
    fs::create_directories(copy_->save_folder());  // the folder's own flush is not part of this
  }

  // The optimised server on a disk whose every flush takes `fsync_delay`.
  std::unique_ptr<ServerProcess> run_server(std::chrono::milliseconds fsync_delay, const std::string& name) {
    std::vector<std::string> args = testing_support::slow_disk_environment(fsync_delay);
    for (std::string& arg : testing_support::server_args(copy_->binary().string())) args.push_back(std::move(arg));
    return std::make_unique<ServerProcess>(args, dir_.path() / (name + ".out"));
  }

  testing_support::PrivateNetwork network_;
  testing_support::ScratchDir dir_{"request-memory"};
  std::optional<std::string> plain_;
  std::optional<ServerCopy> copy_;
};

// 120 connections each send one frame of a million bytes whose list, kept whole, would take about
// 15 MiB: behind a save that takes its time, or handled as they come. The server grows by far less
// than the frames' decoded size, and a bystander's Ping is answered at once.
TEST_F(RequestMemoryProcessTest, LargeRequestsHeldOrHandledTakeLittleMemory) {
  constexpr int kFlooders = 120;
  constexpr std::uint64_t kMostGrowth = 400 * kMiB;
  constexpr auto kAnswerBound = 2s;
  constexpr auto kFsyncDelay = 10000ms;
  constexpr int kPings = 5;
  std::string big;
  append_frame(big, frame_of_colonists());
  ASSERT_LE(big.size(), network::kMaxClientMessageBytes + 16);
  std::string save;
  append_frame(save, unit_frame("SaveGame"));

  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held behind a save" : "handled as they come");
    const std::unique_ptr<ServerProcess> server = run_server(kFsyncDelay, held ? "held" : "handled");
    ASSERT_TRUE(server->wait_listening()) << server->log();
    WsClient bystander(kServerPort);
    bystander.send_binary(testing_support::client_frame("Connect", {"bea"}));
    ASSERT_FALSE(testing_support::read_reply(bystander).empty());
    std::vector<std::unique_ptr<FloodClient>> flooders;
    for (int i = 0; i < kFlooders; ++i) flooders.push_back(std::make_unique<FloodClient>(kServerPort));
    const std::uint64_t before = testing_support::process_status_bytes(server->child().pid(), "VmRSS");
    ResidentPeak peak(server->child().pid());
    if (held) {
      flooders[0]->write_all(save);
      ASSERT_TRUE(server->wait_for_log("[conn 1] SaveGame")) << server->log();
      for (int i = 1; i < kFlooders; ++i) flooders[static_cast<std::size_t>(i)]->write_all(save);
    }
    for (auto& flooder : flooders) flooder->write_all(big);
    Clock::duration slowest{};
    for (int i = 0; i < kPings; ++i) slowest = std::max(slowest, ping_time(bystander));
    // Every frame has been read.
    const auto deadline = Clock::now() + 60s;
    while (testing_support::count_in_log(server->log(), "] InitializeNewPlayer") < kFlooders && Clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(testing_support::count_in_log(server->log(), "] InitializeNewPlayer"), static_cast<std::size_t>(kFlooders));
    slowest = std::max(slowest, ping_time(bystander));
    std::this_thread::sleep_for(500ms);
    const std::uint64_t growth = peak.stop() - before;
    if (held) {
      EXPECT_EQ(server->log().find(kSavedLine), std::string::npos) << "the save was no longer under way";
    }
    std::cout << (held ? "held" : "handled") << ": resident memory grew by " << growth / kMiB
              << " MiB, slowest Ping " << ms(slowest) << " ms\n";
    EXPECT_LE(growth, kMostGrowth);
    EXPECT_LT(slowest, kAnswerBound);
  }
}

// 16 connections that have founded their islands and wait idle each send one frame of empty wall
// rows: what each request holds once decoded stays small, the server grows by little, and each
// gets the refusal that names the rows it sent.
TEST_F(RequestMemoryProcessTest, IdleConnectionsSendingFramesOfWallRowsGrowTheServerLittle) {
  constexpr int kClients = 16;
  constexpr std::uint64_t kMostGrowth = 128 * kMiB;
  const std::vector<std::uint8_t> rows = frame_of_wall_rows();
  ASSERT_LE(rows.size(), network::kMaxClientMessageBytes);
  const std::unique_ptr<ServerProcess> server = run_server(0ms, "idle");
  ASSERT_TRUE(server->wait_listening()) << server->log();
  std::vector<std::unique_ptr<WsClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    auto client = std::make_unique<WsClient>(kServerPort, 30000);
    const std::string name = "p" + std::to_string(i);
    client->send_binary(testing_support::client_frame("Connect", {name}));
    ASSERT_FALSE(testing_support::read_reply(*client).empty());
    client->send_binary(founding_frame("isle " + name));
    ASSERT_FALSE(testing_support::read_reply(*client).empty());
    clients.push_back(std::move(client));
  }
  const std::uint64_t before = testing_support::process_status_bytes(server->child().pid(), "VmRSS");
  ResidentPeak peak(server->child().pid());
  for (auto& client : clients) client->send_binary(rows);
  for (auto& client : clients) EXPECT_EQ(testing_support::read_reply(*client), wall_rows_refusal());
  std::this_thread::sleep_for(500ms);
  const std::uint64_t growth = peak.stop() - before;
  std::cout << "resident memory grew by " << growth / kMiB << " MiB\n";
  EXPECT_LE(growth, kMostGrowth);
}

// Frames of empty wall rows held behind a save that takes its time: 12 connections each holding
// one keep the server's memory low while the save lasts, and one client holding two keeps no other
// client's request waiting.
TEST_F(RequestMemoryProcessTest, FramesOfWallRowsHeldBehindASaveHoldLittleAndKeepNobodyOut) {
  constexpr std::uint64_t kMostGrowth = 128 * kMiB;
  constexpr auto kFsyncDelay = 10000ms;
  constexpr auto kSlowestPing = 500ms;
  constexpr int kPings = 5;
  struct Case {
    const char* what;
    std::size_t holders;
    std::size_t frames_each;
  };
  const Case cases[] = {
      {"12 connections holding one each", 12, 1},
      {"one connection holding two", 1, 2},
  };
  std::string rows;
  append_frame(rows, frame_of_wall_rows());
  std::string save;
  append_frame(save, unit_frame("SaveGame"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<ServerProcess> server = run_server(kFsyncDelay, "held" + std::to_string(c.holders));
    ASSERT_TRUE(server->wait_listening()) << server->log();
    WsClient bystander(kServerPort);
    bystander.send_binary(testing_support::client_frame("Connect", {"bea"}));
    ASSERT_FALSE(testing_support::read_reply(bystander).empty());
    std::vector<std::unique_ptr<FloodClient>> holders;
    for (std::size_t i = 0; i < c.holders; ++i) holders.push_back(std::make_unique<FloodClient>(kServerPort));
    const std::uint64_t before = testing_support::process_status_bytes(server->child().pid(), "VmRSS");
    ResidentPeak peak(server->child().pid());
    holders[0]->write_all(save);
    ASSERT_TRUE(server->wait_for_log("] SaveGame")) << server->log();
    for (std::size_t i = 1; i < c.holders; ++i) holders[i]->write_all(save);
    for (auto& holder : holders) {
      for (std::size_t f = 0; f < c.frames_each; ++f) holder->write_all(rows);
    }
    const std::size_t frames = c.holders * c.frames_each;
    const auto deadline = Clock::now() + 30s;
    while (testing_support::count_in_log(server->log(), "] CreateConstruction") < frames && Clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(testing_support::count_in_log(server->log(), "] CreateConstruction"), frames) << "every frame was read";
    Clock::duration slowest{};
    for (int i = 0; i < kPings; ++i) slowest = std::max(slowest, ping_time(bystander));
    const std::uint64_t growth = peak.stop() - before;
    EXPECT_EQ(server->log().find(kSavedLine), std::string::npos) << "the save was no longer under way";
    std::cout << c.what << ": resident memory grew by " << growth / kMiB << " MiB, slowest Ping " << ms(slowest)
              << " ms\n";
    EXPECT_LE(growth, kMostGrowth);
    EXPECT_LT(slowest, kSlowestPing);
  }
}

// The tick that closes the next statistics window after `tick`, and the one after it: the window
// between them is the first whose every tick comes after `tick`.
std::uint64_t second_window_end(std::uint64_t tick) { return (tick / kWindowTicks + 2) * kWindowTicks; }

// Waits until `text` has stopped coming into the server's log (no new one for `quiet`), or has come
// `all` times, not counting those of the connection whose lines begin with `apart`; how many times
// it came.
std::size_t count_once_still(ServerProcess& server, std::string_view text, std::size_t all, Clock::duration quiet,
                             Clock::duration most, std::string_view apart = {}) {
  const auto count_now = [&] {
    const std::string log = server.log();
    return testing_support::count_in_log(log, text) - (apart.empty() ? 0 : testing_support::count_in_log(log, std::string(apart) + std::string(text.substr(1))));
  };
  const auto deadline = Clock::now() + most;
  std::size_t seen = count_now();
  auto last_change = Clock::now();
  while (seen < all && Clock::now() - last_change < quiet && Clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    const std::size_t now = count_now();
    if (now != seen) last_change = Clock::now();
    seen = now;
  }
  return seen;
}

// 4,000 connections each ask for a save and send 64 Pings, the most one connection may queue, all
// held while the save is written (as far as the held requests' share of the room lets them in):
// a bystander's Pings are answered at once and the ticks stay short while they are held and once
// they are let go, and every Ping is read once the save has ended.
TEST_F(RequestMemoryProcessTest, ThousandsOfHeldConnectionsCostTheTickNothing) {
  constexpr std::size_t kFlooders = 4000;
  constexpr std::size_t kPingsEach = 64;
  constexpr auto kFsyncDelay = 18000ms;
  // Measured on a quiet machine: at most 170 ms while held, and at most 125 ms in the seconds after
  // the save while the released requests are answered; each bound keeps three times that.
  constexpr auto kSlowestHeldPing = 500ms;
  constexpr auto kSlowestPingAfter = 500ms;
  constexpr double kMostAverageTickMs = 10.0;
  constexpr rlim_t kSpareFiles = 256;
  constexpr std::string_view kBystanderConn = "[conn 0]";
  if (const auto reason = testing_support::raise_open_files(kFlooders * 2 + kSpareFiles)) GTEST_SKIP() << *reason;
  std::string requests;
  append_frame(requests, unit_frame("SaveGame"));
  for (std::size_t i = 0; i < kPingsEach; ++i) append_frame(requests, unit_frame("Ping"));

  const std::unique_ptr<ServerProcess> server = run_server(kFsyncDelay, "server");
  ASSERT_TRUE(server->wait_listening()) << server->log();
  WsClient bystander(kServerPort);
  bystander.send_binary(testing_support::client_frame("Connect", {"bea"}));
  ASSERT_FALSE(testing_support::read_reply(bystander).empty());
  std::vector<std::unique_ptr<FloodClient>> flooders;
  for (std::size_t i = 0; i < kFlooders; ++i) flooders.push_back(std::make_unique<FloodClient>(kServerPort));
  flooders[0]->write_all(requests);
  ASSERT_TRUE(server->wait_for_log("[conn 1] SaveGame")) << server->log();
  for (std::size_t i = 1; i < kFlooders; ++i) flooders[i]->write_all(requests);

  // Pings a while, asking for the tick figures between them, until the figures of the window
  // ending at `window_end` are out; the slowest Ping seen and that window's average tick.
  Clock::duration slowest{};
  const auto watch_until = [&](std::uint64_t window_end) {
    const auto deadline = Clock::now() + 120s;
    for (;;) {
      slowest = std::max(slowest, ping_time(bystander));
      const TickFigures figures = tick_figures(bystander);
      if (figures.tick > window_end || Clock::now() > deadline) return figures;
      std::this_thread::sleep_for(50ms);
    }
  };
  const std::size_t all_pings = kFlooders * kPingsEach;
  // The held Pings fill the held requests' share; the rest wait in the sockets.
  const std::size_t read_held = count_once_still(*server, "] Ping", all_pings, 1s, 60s, kBystanderConn);
  slowest = std::max(slowest, ping_time(bystander));
  ASSERT_GE(read_held * sizeof(network::GameCommand), network::kHeldCommandBytes / 2) << "the flood was not read";
  const TickFigures held = watch_until(second_window_end(tick_figures(bystander).tick));
  ASSERT_EQ(server->log().find(kSavedLine), std::string::npos)
      << "the save ended before a whole window of held ticks";
  const Clock::duration slowest_held = slowest;
  ASSERT_TRUE(server->wait_for_log(kSavedLine, 120s)) << "the save did not end";
  const TickFigures after = watch_until(second_window_end(tick_figures(bystander).tick));
  // Every Ping was read and answered: each flooder has its Pongs.
  static const std::vector<std::uint8_t> pong = testing_support::server_bytes(server_msg::Pong{});
  const auto answers_deadline = Clock::now() + 120s;
  std::size_t answered = 0;
  for (auto& flooder : flooders) answered += flooder->count_messages(pong, kPingsEach, answers_deadline);
  EXPECT_EQ(answered, all_pings) << "the flood was not all read and answered";
  std::cout << "held: " << read_held << " Pings read, average tick " << held.window_average_ms
            << " ms, slowest Ping " << ms(slowest_held) << " ms; after the save: average tick "
            << after.window_average_ms << " ms, slowest Ping " << ms(slowest) << " ms\n";
  EXPECT_LT(held.window_average_ms, kMostAverageTickMs);
  EXPECT_LT(after.window_average_ms, kMostAverageTickMs);
  EXPECT_LT(slowest_held, kSlowestHeldPing);
  EXPECT_LT(slowest, kSlowestPingAfter);
}

// 40 clients each hold their own bound behind a save that takes its time (one request of about
// 1 MiB queued and one more waiting to go in): together they would fill the room that every
// client's requests share, but held requests take only their part of it, so a bystander's Ping is
// answered at once while the save lasts, and every held client is answered once it has ended. The
// clients send once the first save holds, or each sends its save and its requests in one go, before
// the game loop has applied any save: what a client queues behind its save, and the rooms its
// reader takes, count toward the held requests' share from the request on.
TEST_F(RequestMemoryProcessTest, ClientsHeldBehindASaveTogetherKeepNobodyOutAndAreAllAnsweredAfter) {
  constexpr std::size_t kHolders = 40;
  constexpr std::size_t kLargeEach = 2;
  constexpr auto kFsyncDelay = 10000ms;
  // Measured on a busy machine (load 15 on 8 cores): the slowest Ping took 55 ms in either case;
  // the bound keeps three times that and more.
  constexpr auto kSlowestPing = 500ms;
  constexpr int kPings = 5;
  constexpr int kReplyTimeoutMs = 60000;
  constexpr std::size_t kBelowOwnBound = 4096;
  struct Case {
    const char* what;
    bool after_the_first_save;  // the others send once the first client's save holds it
    std::size_t name_bytes;
  };
  // Sent in one go, each request takes a little less than a client's own bound once decoded, so
  // that its save and one of them fit that bound and the other waits to go in.
  const Case cases[] = {
      {"sent once the first save holds", true, network::kMaxClientMessageBytes - 64},
      {"each save and its requests sent in one go", false, network::kQueuedBytesPerSource - kBelowOwnBound},
  };
  const std::vector<std::uint8_t> name_refusal = testing_support::error_bytes("Name too long (at most 64 bytes)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A Connect whose long name is refused once it is handled.
    const std::vector<std::uint8_t> large =
        testing_support::client_frame("Connect", {std::string(c.name_bytes, 'n')});
    const std::unique_ptr<ServerProcess> server =
        run_server(kFsyncDelay, c.after_the_first_save ? "held-bounds" : "sent-together");
    ASSERT_TRUE(server->wait_listening()) << server->log();
    WsClient bystander(kServerPort);
    bystander.send_binary(testing_support::client_frame("Connect", {"bea"}));
    ASSERT_FALSE(testing_support::read_reply(bystander).empty());
    std::vector<std::unique_ptr<WsClient>> holders;
    for (std::size_t i = 0; i < kHolders; ++i) {
      holders.push_back(std::make_unique<WsClient>(kServerPort, kReplyTimeoutMs));
    }
    if (c.after_the_first_save) {
      holders[0]->send_binary(unit_frame("SaveGame"));
      ASSERT_TRUE(server->wait_for_log("] SaveGame")) << server->log();
    }
    // The server stops reading a held client once it holds its bound (or once the held share is
    // full): each writes on its own thread.
    std::vector<std::thread> writers;
    for (std::size_t i = 0; i < kHolders; ++i) {
      writers.emplace_back([&, i] {
        if (i > 0 || !c.after_the_first_save) holders[i]->send_binary(unit_frame("SaveGame"));
        for (std::size_t k = 0; k < kLargeEach; ++k) holders[i]->send_binary(large);
      });
    }
    ASSERT_TRUE(server->wait_for_log("] SaveGame")) << server->log();
    const std::size_t read_held = count_once_still(*server, "] Connect", kHolders * kLargeEach, 1s, 30s, "[conn 0]");
    Clock::duration slowest{};
    for (int i = 0; i < kPings; ++i) slowest = std::max(slowest, ping_time(bystander));
    EXPECT_EQ(server->log().find(kSavedLine), std::string::npos) << "the save was no longer under way";
    std::cout << c.what << ": " << read_held << " large requests read while held, slowest Ping " << ms(slowest)
              << " ms\n";
    EXPECT_LT(slowest, kSlowestPing);
    ASSERT_TRUE(server->wait_for_log(kSavedLine, 60s)) << "the save did not end";
    for (std::thread& writer : writers) writer.join();
    for (std::size_t i = 0; i < kHolders; ++i) {
      SCOPED_TRACE(i);
      EXPECT_FALSE(testing_support::read_reply(*holders[i]).empty());  // the save's answer
      for (std::size_t k = 0; k < kLargeEach; ++k) EXPECT_EQ(testing_support::read_reply(*holders[i]), name_refusal);
    }
  }
}

}  // namespace request_memory_process_test
}  // namespace ormela::server
