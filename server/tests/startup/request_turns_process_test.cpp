// The optimised server's turns between clients, as a process: a light request is answered within
// about a tick while hundreds of clients found their islands at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../../shared/tests/client_message_encoding.hpp"
#include "../support/child_process.hpp"
#include "../support/client_frames.hpp"
#include "../support/open_files.hpp"
#include "../support/private_network.hpp"
#include "../support/scratch_dir.hpp"
#include "../support/server_process.hpp"
#include "../support/ws_client.hpp"
#include "startup/server_app.hpp"

namespace ormela::server {
namespace request_turns_process_test {

using namespace std::chrono_literals;
using testing_support::Clock;
using testing_support::ServerCopy;
using testing_support::ServerProcess;
using testing_support::unit_frame;
using testing_support::WsClient;

// Waits until `text` is in the server's log `count` times, or `most` has gone; whether it is.
bool wait_for_count(ServerProcess& server, std::string_view text, std::size_t count, Clock::duration most) {
  const auto deadline = Clock::now() + most;
  while (testing_support::count_in_log(server.log(), text) < count) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// `InitializeNewPlayer` of an island with one colonist.
std::vector<std::uint8_t> founding_frame(const std::string& island) {
  const std::string frame =
      ormela::test::encode_message(client::InitializeNewPlayer{island, {{"Ada", "Quill", 10, 1}}});
  return std::vector<std::uint8_t>(frame.begin(), frame.end());
}

// 800 clients that connected and said their names earlier found their islands in one burst, while
// 20 bystanders, served more recently than any of them, each send a Ping every quarter of a second:
// every bystander Ping, its first of the burst (which reaches the drains that take the foundings,
// behind founders served longer ago) and every later one, is answered within a few ticks, since a
// light request goes before every heavy one.
TEST(RequestTurnsProcessTest, EveryBystanderPingIsAnsweredQuicklyWhileHundredsFoundTheirIslands) {
  constexpr std::size_t kFounders = 800;
  constexpr std::size_t kBystanders = 20;
  constexpr auto kPingPeriod = 250ms;
  // The bystanders' first Pings are spread over this much of the burst's start.
  constexpr auto kFirstPingSpread = 100ms;
  // Measured on a busy machine (load 15 on 8 cores): the slowest Ping, first or later, 57 ms (the
  // turns before light requests went first: 2.8 s); the bound keeps three times that and more.
  constexpr auto kSlowestPing = 500ms;
  constexpr auto kServedBefore = 500ms;  // the founders' Connects are all handled by then
  constexpr auto kMostFounding = 120s;
  constexpr rlim_t kSpareFiles = 256;
  const std::optional<std::string> plain = testing_support::plain_server_binary();
  if (!plain) GTEST_SKIP() << testing_support::no_plain_server_reason();
  testing_support::PrivateNetwork network;
  if (!network.active() && !testing_support::port_is_free(kServerPort)) {
    GTEST_SKIP() << "no network of the test's own, and port " << kServerPort << " is taken";
  }
  // The server inherits the limit.
  if (const auto reason = testing_support::raise_open_files((kFounders + kBystanders) * 2 + kSpareFiles)) {
    GTEST_SKIP() << *reason;
  }
  testing_support::ScratchDir dir("request-turns");
  const ServerCopy copy(dir.path(), *plain);
  ServerProcess server(testing_support::server_args(copy.binary().string()), dir.path() / "server.out");
  ASSERT_TRUE(server.wait_listening()) << server.log();

  // The founders connect and say their names first, and are served well before the burst; the
  // bystanders after them, each Pinging once before the burst: the founders were served longer ago.
  std::vector<std::unique_ptr<WsClient>> founders;
  std::vector<std::vector<std::uint8_t>> foundings;
  for (std::size_t i = 0; i < kFounders; ++i) {
    auto client = std::make_unique<WsClient>(kServerPort);
    const std::string name = "founder" + std::to_string(i);
    client->send_binary(testing_support::client_frame("Connect", {name}));
    founders.push_back(std::move(client));
    foundings.push_back(founding_frame("isle of " + name));
  }
  ASSERT_TRUE(wait_for_count(server, "] Connect", kFounders, 60s)) << "not every Connect was read";
  std::this_thread::sleep_for(kServedBefore);
  static const std::vector<std::uint8_t> pong = testing_support::server_bytes(server_msg::Pong{});
  std::vector<std::unique_ptr<WsClient>> bystanders;
  for (std::size_t i = 0; i < kBystanders; ++i) {
    auto client = std::make_unique<WsClient>(kServerPort);
    client->send_binary(testing_support::client_frame("Connect", {"bystander" + std::to_string(i)}));
    ASSERT_FALSE(testing_support::read_reply(*client).empty());
    client->send_binary(unit_frame("Ping"));
    ASSERT_EQ(testing_support::read_reply(*client), pong);
    bystanders.push_back(std::move(client));
  }

  std::mutex mutex;
  std::vector<double> first_ms;
  std::vector<double> later_ms;
  std::atomic<bool> founding_over{false};
  const auto burst = Clock::now();
  std::vector<std::thread> pingers;
  for (std::size_t i = 0; i < kBystanders; ++i) {
    pingers.emplace_back([&, i] {
      WsClient& client = *bystanders[i];
      auto next = burst + kFirstPingSpread * static_cast<int>(i) / static_cast<int>(kBystanders);
      for (bool first = true; first || !founding_over.load(); first = false) {
        std::this_thread::sleep_until(next);
        const auto sent = Clock::now();
        client.send_binary(unit_frame("Ping"));
        const bool answered = testing_support::read_reply(client) == pong;
        const double took = ms(Clock::now() - sent);
        std::lock_guard lock(mutex);
        EXPECT_TRUE(answered);
        (first ? first_ms : later_ms).push_back(took);
        next = sent + kPingPeriod;
      }
    });
  }
  for (std::size_t i = 0; i < kFounders; ++i) founders[i]->send_binary(foundings[i]);
  const bool founded = wait_for_count(server, "[game] New player ", kFounders, kMostFounding);
  const auto founding = Clock::now() - burst;
  founding_over.store(true);
  for (std::thread& pinger : pingers) pinger.join();
  ASSERT_TRUE(founded) << "not every founding was handled";
  ASSERT_FALSE(later_ms.empty()) << "the founding was over before a second Ping";
  const double slowest_first = *std::max_element(first_ms.begin(), first_ms.end());
  const double slowest_later = later_ms.empty() ? 0.0 : *std::max_element(later_ms.begin(), later_ms.end());
  std::cout << "founding " << ms(founding) << " ms; slowest first Ping " << slowest_first << " ms, slowest later Ping "
            << slowest_later << " ms (" << later_ms.size() << " later Pings)\n";
  EXPECT_LT(slowest_first, ms(kSlowestPing));
  EXPECT_LT(slowest_later, ms(kSlowestPing));
}

}  // namespace request_turns_process_test
}  // namespace ormela::server
