// Load on the whole server: N WebSocket clients on loopback connect, introduce themselves, found an
// island with two colonists and then, for a fixed time, send Pings and view requests at a steady
// pace, each waiting for its reply before the next. Reports reply-latency percentiles of that
// steady phase and how many game-loop ticks went over budget while it ran; the founding of every
// client's island comes before it and is reported on its own.
//
// The hostile runs add clients that attack the server while the well-behaved ones measure: in
// turn one that floods view requests and never reads, one that floods GoToArea and reads, and one
// that sends 1 MiB frames and never reads. The figures are still those of the well-behaved
// clients, plus the peak resident memory of this process (server and clients) in the steady phase.
//
//   bench_load [--benchmark_filter=...]        clients: 200 and 1000, and 1000 with 50 hostile
//                                              ones (see the registrations)
//   ORMELA_LOAD_SECONDS=10 bench_load          length of the steady phase (default 5 s)
//   ORMELA_LOAD_PAUSE_MS=100 bench_load        pause between a reply and the next request
//                                              (default 1000 ms: idle-ish players)
// The server logs every request: run it with standard error sent to a file.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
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
constexpr int kDefaultPauseMs = 1000;
constexpr int kClientThreads = 2;
constexpr std::size_t kMaxClients = 5000;  // never more sockets than this on loopback
constexpr auto kSetupTimeLimit = 120s;     // every client has founded its island by then
constexpr auto kReadyPoll = 5ms;
constexpr auto kMemorySamplePeriod = 50ms;

int env_or(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::max(1, std::atoi(text)) : fallback;
}

std::vector<std::uint8_t> frame_with_fields(std::string_view name, std::initializer_list<std::string_view> fields) {
  ormela::MsgpackWriter writer;
  writer.write_map_header(1);
  writer.write_str(name);
  writer.write_array_header(fields.size());
  for (std::string_view field : fields) writer.write_str(field);
  const auto bytes = writer.bytes();
  return {bytes.begin(), bytes.end()};
}

// InitializeNewPlayer with an island name and two colonists.
std::vector<std::uint8_t> initialize_frame(std::string_view island_name) {
  struct Colonist {
    std::string_view first, last;
    std::uint32_t sprite_x, sprite_y;
  };
  static constexpr Colonist kCrew[] = {{"Ada", "Quill", 0, 0}, {"Bram", "Tallow", 1, 0}};
  ormela::MsgpackWriter writer;
  writer.write_map_header(1);
  writer.write_str("InitializeNewPlayer");
  writer.write_array_header(2);
  writer.write_str(island_name);
  writer.write_array_header(std::size(kCrew));
  for (const Colonist& c : kCrew) {
    writer.write_array_header(4);
    writer.write_str(c.first);
    writer.write_str(c.last);
    writer.write_uint(c.sprite_x);
    writer.write_uint(c.sprite_y);
  }
  const auto bytes = writer.bytes();
  return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> unit_frame(std::string_view name) {
  ormela::MsgpackWriter writer;
  writer.write_str(name);
  const auto bytes = writer.bytes();
  return {bytes.begin(), bytes.end()};
}

// What the clients share: the phase they are in and what they measured.
struct Results {
  std::mutex mutex;
  std::vector<double> latencies_us;
  std::atomic<std::uint64_t> failures{0};
  std::atomic<std::uint64_t> ready{0};  // clients that have founded their island
  std::atomic<bool> go{false};          // the steady phase has begun
  std::atomic<std::int64_t> deadline_ns{0};
};

// True when the message's variant is `name`: a bare string (unit variant) or a one-entry map from
// the name (variant with fields). Broadcasts (the world clock, updates of the areas a client has
// joined) may come before a reply and are passed over.
bool is_message(const boost::beast::flat_buffer& buffer, std::string_view name) {
  const auto data = buffer.cdata();
  const auto* bytes = static_cast<const std::uint8_t*>(data.data());
  const std::size_t size = data.size();
  std::size_t at = 0;
  if (at < size && bytes[at] == 0x81) ++at;  // fixmap of one entry
  if (at >= size) return false;
  std::size_t length = 0;
  if ((bytes[at] & 0xe0) == 0xa0) {
    length = bytes[at] & 0x1f;
    ++at;
  } else if (bytes[at] == 0xd9 && at + 1 < size) {
    length = bytes[at + 1];
    at += 2;
  } else {
    return false;
  }
  return length == name.size() && at + length <= size &&
         std::string_view(reinterpret_cast<const char*>(bytes + at), length) == name;
}

// One client: connect, Connect, InitializeNewPlayer, wait for the steady phase, then Ping /
// FetchAreaState / GoToArea in turn until the deadline, one request in flight at a time with a
// pause after each reply.
asio::awaitable<void> run_client(std::uint16_t port, int index, std::chrono::milliseconds pause, Results& results) {
  auto executor = co_await asio::this_coro::executor;
  websocket::stream<asio::ip::tcp::socket> ws(executor);
  asio::steady_timer timer(executor);
  std::vector<double> local;
  bool counted_ready = false;
  try {
    co_await ws.next_layer().async_connect({asio::ip::address_v4::loopback(), port}, asio::use_awaitable);
    ws.next_layer().set_option(asio::ip::tcp::no_delay(true));
    co_await ws.async_handshake("127.0.0.1", "/", asio::use_awaitable);
    ws.binary(true);
    const std::string name = "load-" + std::to_string(index);
    const std::string area = "map_" + name;
    struct Request {
      std::vector<std::uint8_t> bytes;
      std::string_view reply;
    };
    std::vector<Request> rotation;
    rotation.push_back(Request{unit_frame("Ping"), std::string_view("Pong")});
    rotation.push_back(Request{frame_with_fields("FetchAreaState", {area}), std::string_view("AreaState")});
    rotation.push_back(Request{frame_with_fields("GoToArea", {area}), std::string_view("AreaState")});
    boost::beast::flat_buffer buffer;
    auto exchange = [&](const Request& request) -> asio::awaitable<double> {
      const auto start = Clock::now();
      co_await ws.async_write(asio::buffer(request.bytes), asio::use_awaitable);
      for (;;) {
        buffer.consume(buffer.size());
        co_await ws.async_read(buffer, asio::use_awaitable);
        if (is_message(buffer, request.reply)) break;
        if (is_message(buffer, "Error")) throw std::runtime_error("refused");
      }
      co_return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    const Request connect{frame_with_fields("Connect", {name}), std::string_view("Welcome")};
    co_await exchange(connect);
    const Request initialize{initialize_frame(name), std::string_view("PlayerInitialized")};
    co_await exchange(initialize);
    results.ready.fetch_add(1);
    counted_ready = true;
    while (!results.go.load()) {
      timer.expires_after(kReadyPoll);
      co_await timer.async_wait(asio::use_awaitable);
    }
    const Clock::time_point deadline{Clock::duration(results.deadline_ns.load())};
    // Clients start spread over one pause so they do not all ask in the same tick.
    timer.expires_after(pause * (index % 100) / 100);
    co_await timer.async_wait(asio::use_awaitable);
    for (std::size_t i = 0; Clock::now() < deadline; ++i) {
      local.push_back(co_await exchange(rotation[i % rotation.size()]));
      timer.expires_after(pause);
      co_await timer.async_wait(asio::use_awaitable);
    }
    co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
  } catch (const std::exception&) {
    results.failures.fetch_add(1);
    if (!counted_ready) results.ready.fetch_add(1);  // nothing more to wait for from this one
  }
  std::lock_guard lock(results.mutex);
  results.latencies_us.insert(results.latencies_us.end(), local.begin(), local.end());
}

enum class Hostility { NonReadingViews, ReadingGoToArea, BigFramesNoRead };
constexpr int kHostilities = 3;
constexpr int kFloodBurst = 300;                        // requests sent at once
constexpr std::size_t kBigFrameBytes = 1024 * 1024 - 64;  // just under the message limit

// One hostile client: connects and founds an island like the others, then attacks until the
// deadline. Its failures (the server closing it, say) are expected and not counted.
asio::awaitable<void> run_hostile(std::uint16_t port, int index, Results& results) {
  auto executor = co_await asio::this_coro::executor;
  websocket::stream<asio::ip::tcp::socket> ws(executor);
  asio::steady_timer timer(executor);
  bool counted_ready = false;
  try {
    co_await ws.next_layer().async_connect({asio::ip::address_v4::loopback(), port}, asio::use_awaitable);
    co_await ws.async_handshake("127.0.0.1", "/", asio::use_awaitable);
    ws.binary(true);
    const std::string name = "hostile-" + std::to_string(index);
    const std::string area = "map_" + name;
    boost::beast::flat_buffer buffer;
    const auto await_reply = [&](std::string_view reply) -> asio::awaitable<void> {
      for (;;) {
        buffer.consume(buffer.size());
        co_await ws.async_read(buffer, asio::use_awaitable);
        if (is_message(buffer, reply)) co_return;
      }
    };
    // Frames are built as named values: initializer lists inside a co_await expression trip the
    // compiler.
    const std::vector<std::uint8_t> connect = frame_with_fields("Connect", {name});
    const std::vector<std::uint8_t> initialize = initialize_frame(name);
    co_await ws.async_write(asio::buffer(connect), asio::use_awaitable);
    co_await await_reply("Welcome");
    co_await ws.async_write(asio::buffer(initialize), asio::use_awaitable);
    co_await await_reply("PlayerInitialized");
    results.ready.fetch_add(1);
    counted_ready = true;
    while (!results.go.load()) {
      timer.expires_after(kReadyPoll);
      co_await timer.async_wait(asio::use_awaitable);
    }
    const Clock::time_point deadline{Clock::duration(results.deadline_ns.load())};
    const auto kind = static_cast<Hostility>(index % kHostilities);
    const std::vector<std::uint8_t> view = frame_with_fields("FetchAreaState", {area});
    const std::vector<std::uint8_t> go_to = frame_with_fields("GoToArea", {area});
    const std::string big_name(kBigFrameBytes, 'b');
    const std::vector<std::uint8_t> big = frame_with_fields("Connect", {big_name});
    while (Clock::now() < deadline) {
      switch (kind) {
        case Hostility::NonReadingViews:
          for (int i = 0; i < kFloodBurst; ++i) co_await ws.async_write(asio::buffer(view), asio::use_awaitable);
          break;
        case Hostility::ReadingGoToArea:
          for (int i = 0; i < kFloodBurst; ++i) co_await ws.async_write(asio::buffer(go_to), asio::use_awaitable);
          for (int i = 0; i < kFloodBurst && Clock::now() < deadline; ++i) co_await await_reply("AreaState");
          break;
        case Hostility::BigFramesNoRead:
          co_await ws.async_write(asio::buffer(big), asio::use_awaitable);
          break;
      }
    }
  } catch (const std::exception&) {
    if (!counted_ready) results.ready.fetch_add(1);
  }
}

// This process's resident memory now, in MiB (0 when it cannot be read).
double resident_mib() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0.0;
  unsigned long long size = 0;
  unsigned long long resident = 0;
  const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
  std::fclose(statm);
  if (read != 2) return 0.0;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0.0;
  const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
  return sorted[at];
}

void BM_LoadClients(benchmark::State& state) {
  const auto clients = static_cast<std::size_t>(std::min<std::int64_t>(state.range(0), kMaxClients));
  const auto hostile = static_cast<std::size_t>(state.range(1));
  const int seconds = env_or("ORMELA_LOAD_SECONDS", kDefaultSeconds);
  const std::chrono::milliseconds pause{env_or("ORMELA_LOAD_PAUSE_MS", kDefaultPauseMs)};

  // Logged as the server process logs: through the writer thread, never waiting for stderr.
  ormela::start_background_log_writer();
  ormela::server::StartupFlags flags;
  flags.data_dir = std::string(ORMELA_SOURCE_DIR) + "/data";
  ormela::server::ServerOptions options;
  options.port = 0;  // a free port; the clients reach it on loopback only
  options.worker_threads = 2;
  auto server = std::make_unique<ormela::server::Server>(flags, options);
  std::thread server_thread([&] { server->run(); });
  const ormela::server::GameLoop& loop = server->game_loop();

  for (auto _ : state) {
    Results results;
    asio::io_context ioc;
    const std::uint64_t setup_over_before = loop.ticks_over_budget();
    const auto setup_start = Clock::now();
    for (std::size_t i = 0; i < clients; ++i) {
      asio::co_spawn(ioc, run_client(server->port(), static_cast<int>(i), pause, results), asio::detached);
    }
    // The hostile clients run on their own threads, so their blocked writes hold up no one else.
    asio::io_context hostile_ioc;
    for (std::size_t i = 0; i < hostile; ++i) {
      asio::co_spawn(hostile_ioc, run_hostile(server->port(), static_cast<int>(i), results), asio::detached);
    }
    std::vector<std::thread> hostile_threads;
    if (hostile > 0) {
      for (int t = 0; t < kClientThreads; ++t) hostile_threads.emplace_back([&] { hostile_ioc.run(); });
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kClientThreads; ++t) threads.emplace_back([&] { ioc.run(); });

    while (results.ready.load() < clients + hostile && Clock::now() - setup_start < kSetupTimeLimit) {
      std::this_thread::sleep_for(kReadyPoll);
    }
    const auto start = Clock::now();
    const std::uint64_t over_before = loop.ticks_over_budget();
    const std::uint64_t ticks_before = loop.ticks_run();
    results.deadline_ns.store((start + std::chrono::seconds(seconds)).time_since_epoch().count());
    results.go.store(true);
    std::atomic<bool> measuring{true};
    double peak_mib = resident_mib();
    std::thread sampler([&] {
      while (measuring.load()) {
        peak_mib = std::max(peak_mib, resident_mib());
        std::this_thread::sleep_for(kMemorySamplePeriod);
      }
    });
    for (std::thread& t : threads) t.join();
    // The steady phase ends with the last client's last reply.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    measuring.store(false);
    sampler.join();
    // Hostile clients still blocked in a write are let go with the server at the end.
    hostile_ioc.stop();
    for (std::thread& t : hostile_threads) t.join();
    const std::uint64_t ticks = loop.ticks_run() - ticks_before;
    const std::uint64_t over = loop.ticks_over_budget() - over_before;

    std::sort(results.latencies_us.begin(), results.latencies_us.end());
    state.counters["setup_s"] = std::chrono::duration<double>(start - setup_start).count();
    state.counters["setup_ticks_over_budget"] = static_cast<double>(over_before - setup_over_before);
    state.counters["replies"] = static_cast<double>(results.latencies_us.size());
    state.counters["replies_per_s"] = static_cast<double>(results.latencies_us.size()) / seconds;
    state.counters["p50_us"] = percentile(results.latencies_us, 0.50);
    state.counters["p90_us"] = percentile(results.latencies_us, 0.90);
    state.counters["p99_us"] = percentile(results.latencies_us, 0.99);
    state.counters["max_us"] = results.latencies_us.empty() ? 0.0 : results.latencies_us.back();
    state.counters["client_failures"] = static_cast<double>(results.failures.load());
    state.counters["ticks"] = static_cast<double>(ticks);
    state.counters["ticks_over_budget"] = static_cast<double>(over);
    state.counters["hostile_clients"] = static_cast<double>(hostile);
    state.counters["peak_rss_mib"] = peak_mib;
  }
  server->stop();
  server_thread.join();
}

BENCHMARK(BM_LoadClients)
    ->Args({200, 0})
    ->Args({1000, 0})
    ->Args({1000, 50})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
