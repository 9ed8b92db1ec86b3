// Load on the whole server: N WebSocket clients on loopback connect, introduce themselves and then
// send Pings and view requests, each waiting for its reply before the next, for a fixed time.
// Reports reply-latency percentiles and how many game-loop ticks went over budget.
//
//   bench_load [--benchmark_filter=...]        clients: 200 and 1000 (see the registrations)
//   ORMELA_LOAD_SECONDS=10 bench_load          time per run (default 5 s)

#include <benchmark/benchmark.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "msgpack_writer.hpp"
#include "startup/server_app.hpp"
#include "utils/log.hpp"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultSeconds = 5;
constexpr int kClientThreads = 2;
constexpr std::size_t kMaxClients = 5000;  // never more sockets than this on loopback

std::vector<std::uint8_t> frame_with_fields(std::string_view name, std::initializer_list<std::string_view> fields) {
  ormela::MsgpackWriter writer;
  writer.write_map_header(1);
  writer.write_str(name);
  writer.write_array_header(fields.size());
  for (std::string_view field : fields) writer.write_str(field);
  const auto bytes = writer.bytes();
  return {bytes.begin(), bytes.end()};
}

// InitializeNewPlayer with an island name and no colonists.
std::vector<std::uint8_t> initialize_frame(std::string_view island_name) {
  ormela::MsgpackWriter writer;
  writer.write_map_header(1);
  writer.write_str("InitializeNewPlayer");
  writer.write_array_header(2);
  writer.write_str(island_name);
  writer.write_array_header(0);
  const auto bytes = writer.bytes();
  return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> unit_frame(std::string_view name) {
  ormela::MsgpackWriter writer;
  writer.write_str(name);
  const auto bytes = writer.bytes();
  return {bytes.begin(), bytes.end()};
}

struct Results {
  std::mutex mutex;
  std::vector<double> latencies_us;
  std::atomic<std::uint64_t> failures{0};
};

// One client: connect, Connect, InitializeNewPlayer, then Ping / FetchAreaState / GoToArea in turn
// until the deadline, one request in flight at a time.
asio::awaitable<void> run_client(std::uint16_t port, int index, Clock::time_point deadline, Results& results) {
  auto executor = co_await asio::this_coro::executor;
  websocket::stream<asio::ip::tcp::socket> ws(executor);
  std::vector<double> local;
  try {
    co_await ws.next_layer().async_connect({asio::ip::address_v4::loopback(), port}, asio::use_awaitable);
    ws.next_layer().set_option(asio::ip::tcp::no_delay(true));
    co_await ws.async_handshake("127.0.0.1", "/", asio::use_awaitable);
    ws.binary(true);
    const std::string name = "load-" + std::to_string(index);
    const std::string area = "map_" + name;
    const std::vector<std::vector<std::uint8_t>> rotation = {
        unit_frame("Ping"), frame_with_fields("FetchAreaState", {area}), frame_with_fields("GoToArea", {area})};
    boost::beast::flat_buffer buffer;
    auto exchange = [&](const std::vector<std::uint8_t>& request) -> asio::awaitable<double> {
      const auto start = Clock::now();
      co_await ws.async_write(asio::buffer(request), asio::use_awaitable);
      co_await ws.async_read(buffer, asio::use_awaitable);
      buffer.consume(buffer.size());
      co_return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    const auto connect_frame = frame_with_fields("Connect", {name});
    co_await exchange(connect_frame);
    const auto init_frame = initialize_frame(name);
    co_await exchange(init_frame);
    for (std::size_t i = 0; Clock::now() < deadline; ++i) {
      local.push_back(co_await exchange(rotation[i % rotation.size()]));
    }
    co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
  } catch (const std::exception&) {
    results.failures.fetch_add(1);
  }
  std::lock_guard lock(results.mutex);
  results.latencies_us.insert(results.latencies_us.end(), local.begin(), local.end());
}

double percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0.0;
  const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
  return sorted[at];
}

void BM_LoadClients(benchmark::State& state) {
  const auto clients = static_cast<std::size_t>(std::min<std::int64_t>(state.range(0), kMaxClients));
  const char* seconds_env = std::getenv("ORMELA_LOAD_SECONDS");
  const int seconds = seconds_env != nullptr ? std::max(1, std::atoi(seconds_env)) : kDefaultSeconds;

  ormela::server::StartupFlags flags;
  flags.data_dir = std::string(ORMELA_SOURCE_DIR) + "/data";
  ormela::server::ServerOptions options;
  options.port = 0;  // a free port; the listener is on all interfaces, the clients use loopback only
  options.worker_threads = 2;
  // The server logs every request; keep the log out of the measurement's terminal.
  auto server = std::make_unique<ormela::server::Server>(flags, options);
  std::thread server_thread([&] { server->run(); });

  for (auto _ : state) {
    Results results;
    const std::uint64_t over_before = server->game_loop().ticks_over_budget();
    const std::uint64_t ticks_before = server->game_loop().ticks_run();
    asio::io_context ioc;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(seconds);
    for (std::size_t i = 0; i < clients; ++i) {
      asio::co_spawn(ioc, run_client(server->port(), static_cast<int>(i), deadline, results), asio::detached);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kClientThreads; ++t) threads.emplace_back([&] { ioc.run(); });
    for (std::thread& t : threads) t.join();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());

    std::sort(results.latencies_us.begin(), results.latencies_us.end());
    state.counters["replies"] = static_cast<double>(results.latencies_us.size());
    state.counters["replies_per_s"] = static_cast<double>(results.latencies_us.size()) / seconds;
    state.counters["p50_us"] = percentile(results.latencies_us, 0.50);
    state.counters["p90_us"] = percentile(results.latencies_us, 0.90);
    state.counters["p99_us"] = percentile(results.latencies_us, 0.99);
    state.counters["max_us"] = results.latencies_us.empty() ? 0.0 : results.latencies_us.back();
    state.counters["client_failures"] = static_cast<double>(results.failures.load());
    state.counters["ticks"] = static_cast<double>(server->game_loop().ticks_run() - ticks_before);
    state.counters["ticks_over_budget"] = static_cast<double>(server->game_loop().ticks_over_budget() - over_before);
  }
  server->stop();
  server_thread.join();
}

BENCHMARK(BM_LoadClients)->Arg(200)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
