// Load on the whole server: the real server executable runs as a process of its own on its fixed
// port, and N WebSocket clients on loopback connect, introduce themselves, found an island with two
// colonists and then, for a fixed time, send Pings and view requests at a steady pace, each waiting
// for its reply before the next. Reports reply-latency percentiles of that steady phase; the
// founding of every client's island comes before it and is reported on its own. Every run starts a
// fresh server and gives its players names of their own.
//
// Ticks over budget come from the server's own performance record (asked for by a probe client
// once a second): the record covers windows of 200 ticks, so a window is counted for the steady
// phase when it lies wholly inside it and for the founding phase otherwise. Run the steady phase
// for at least two windows (the default is 25 s) to see a whole one.
//
// The hostile runs add clients that attack the server while the well-behaved ones measure: in
// turn one that floods view requests and never reads, one that floods GoToArea and reads, and one
// that sends 1 MiB frames and never reads. The figures are still those of the well-behaved
// clients, plus the peak resident memory of the server process in the steady phase.
//
// BM_FoundingBystanders (1000 clients, 200 of them bystanders) times the bystanders' Pings while
// the other clients all found their islands at once: a client that asks now and then must not
// wait behind the foundings queued before its request. The founders connect at the burst (/0), or
// connect and say their names before it (/1), so that every founder was served before the
// bystanders' first Pings of the burst.
//
//   bench_load [--benchmark_filter=...]        clients: 200 and 1000, and 1000 with 50 hostile
//                                              ones; the founding burst with bystanders (see the
//                                              registrations)
//   ORMELA_LOAD_SECONDS=30 bench_load          length of the steady phase (default 25 s)
//   ORMELA_LOAD_PAUSE_MS=100 bench_load        pause between a reply and the next request
//                                              (default 1000 ms: idle-ish players)
//   ORMELA_LOAD_LOG=/tmp/server.log bench_load where the server's log goes (default: a file in
//                                              the temporary folder, named in the output)
//   ORMELA_LOAD_SERVER=/path/ormela-server ...  another build of the server (to compare builds)
// The port must be free: the run is skipped otherwise.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

#include "msgpack_reader.hpp"
#include "msgpack_writer.hpp"
#include "startup/server_app.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultSeconds = 25;
constexpr int kDefaultPauseMs = 1000;
constexpr int kClientThreads = 2;
constexpr std::size_t kMaxClients = 5000;  // never more sockets than this on loopback
constexpr auto kSetupTimeLimit = 120s;     // every client has founded its island by then
constexpr auto kReadyPoll = 5ms;
constexpr auto kMemorySamplePeriod = 50ms;
constexpr auto kProbePeriod = 1s;          // how often the performance record is asked for
constexpr auto kServerStartLimit = 60s;    // the server listens by then
constexpr auto kServerStopLimit = 30s;     // and has ended this long after it was asked to
constexpr std::uint64_t kPerfWindowTicks = 200;
constexpr auto kBystanderPeriod = 1s;           // a bystander's Pings are this far apart
constexpr auto kBystandersBeforeFounding = 1500ms;  // bystanders Ping this long before the founding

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
asio::awaitable<void> run_client(std::uint16_t port, std::string tag, int index, std::chrono::milliseconds pause,
                                 Results& results) {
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
    const std::string name = "load-" + tag + "-" + std::to_string(index);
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
asio::awaitable<void> run_hostile(std::uint16_t port, std::string tag, int index, Results& results) {
  auto executor = co_await asio::this_coro::executor;
  websocket::stream<asio::ip::tcp::socket> ws(executor);
  asio::steady_timer timer(executor);
  bool counted_ready = false;
  try {
    co_await ws.next_layer().async_connect({asio::ip::address_v4::loopback(), port}, asio::use_awaitable);
    co_await ws.async_handshake("127.0.0.1", "/", asio::use_awaitable);
    ws.binary(true);
    const std::string name = "hostile-" + tag + "-" + std::to_string(index);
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

// A process's resident memory now, in MiB (0 when it cannot be read).
double resident_mib(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/statm";
  std::FILE* statm = std::fopen(path.c_str(), "r");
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

// The server executable as a child process with its output going to a log file. Asked to stop
// (SIGTERM, then SIGKILL when it does not end in time) and waited for when dropped.
class ServerProcess {
 public:
  explicit ServerProcess(const std::string& log_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    const char* other = std::getenv("ORMELA_LOAD_SERVER");
    std::vector<std::string> args = {other != nullptr ? other : ORMELA_SERVER_EXE, "--data-dir",
                                     std::string(ORMELA_SOURCE_DIR) + "/data"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    started_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ServerProcess() { stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool started() const { return started_; }
  pid_t pid() const { return pid_; }
  bool running() {
    if (!started_ || ended_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) ended_ = true;
    return !ended_;
  }
  void stop() {
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + kServerStopLimit;
    while (running() && Clock::now() < deadline) std::this_thread::sleep_for(kReadyPoll);
    if (running()) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      ended_ = true;
    }
  }

 private:
  pid_t pid_ = 0;
  bool started_ = false;
  bool ended_ = false;
};

// Whether something accepts TCP connections on the loopback port.
bool accepts_connections(std::uint16_t port) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::address_v4::loopback(), port}, ec);
  return !ec;
}

// What sets this run's names apart from earlier runs': the process id and the time.
std::string run_tag() {
  return std::to_string(::getpid()) + "x" +
         std::to_string(std::chrono::system_clock::now().time_since_epoch().count() % 1'000'000'007);
}

// The server of one run, listening, its log in the file named in the output; none (and the run
// marked skipped) when the port is taken or the server does not start.
std::unique_ptr<ServerProcess> start_server(benchmark::State& state, const std::string& tag) {
  const std::uint16_t port = ormela::server::kServerPort;
  if (accepts_connections(port)) {
    state.SkipWithError("the server's port is taken: another server is running");
    return nullptr;
  }
  const char* log_env = std::getenv("ORMELA_LOAD_LOG");
  const std::string log_path = log_env != nullptr ? std::string(log_env) : "/tmp/bench_load_server_" + tag + ".log";
  auto server = std::make_unique<ServerProcess>(log_path);
  const auto launched = Clock::now();
  while (server->started() && server->running() && !accepts_connections(port) &&
         Clock::now() - launched < kServerStartLimit) {
    std::this_thread::sleep_for(kReadyPoll);
  }
  if (!server->running()) {
    state.SkipWithError("the server did not start; see its log");
    return nullptr;
  }
  std::fprintf(stderr, "server log: %s\n", log_path.c_str());
  return server;
}

// One look at the server's performance record: when it was taken, the server's tick then, and the
// figures of the last closed window of 200 ticks.
struct PerfSample {
  Clock::time_point seen;
  std::uint64_t tick = 0;
  std::uint64_t window_ticks = 0;
  double window_max_ms = 0.0;
  std::uint64_t window_over_budget = 0;
};

// The sample in a DebugWorldMeta frame: [tick, 6 fields, perf], perf = [budget, window ticks,
// average, max, over budget count, ...]. None when the frame is not one.
std::optional<PerfSample> read_perf_sample(const boost::beast::flat_buffer& buffer) {
  const auto data = buffer.cdata();
  ormela::MsgpackReader reader(std::string_view(static_cast<const char*>(data.data()), data.size()));
  try {
    if (reader.read_head().type != ormela::MsgpackHead::Type::Map) return std::nullopt;
    const ormela::MsgpackHead name = reader.read_head();
    if (name.type != ormela::MsgpackHead::Type::Str || reader.take(name.length) != "DebugWorldMeta") return std::nullopt;
    reader.read_head();  // the fields
    PerfSample sample;
    sample.seen = Clock::now();
    sample.tick = reader.read_head().uint;
    for (int i = 0; i < 6; ++i) reader.skip_value();
    reader.read_head();  // the perf record
    reader.read_head();  // its tick budget
    sample.window_ticks = reader.read_head().uint;
    reader.read_head();  // its average
    sample.window_max_ms = reader.read_head().real;
    sample.window_over_budget = reader.read_head().uint;
    return sample;
  } catch (const ormela::DecodeFailure&) {
    return std::nullopt;
  }
}

// The probe: asks for the server's performance record once a period until told to stop.
asio::awaitable<void> run_probe(std::uint16_t port, std::string tag, std::atomic<bool>& done,
                                std::vector<PerfSample>& samples, std::mutex& mutex) {
  auto executor = co_await asio::this_coro::executor;
  websocket::stream<asio::ip::tcp::socket> ws(executor);
  asio::steady_timer timer(executor);
  try {
    co_await ws.next_layer().async_connect({asio::ip::address_v4::loopback(), port}, asio::use_awaitable);
    co_await ws.async_handshake("127.0.0.1", "/", asio::use_awaitable);
    ws.binary(true);
    boost::beast::flat_buffer buffer;
    const std::vector<std::uint8_t> connect = frame_with_fields("Connect", {"probe-" + tag});
    co_await ws.async_write(asio::buffer(connect), asio::use_awaitable);
    const std::vector<std::uint8_t> ask = unit_frame("GetDebugWorldMeta");
    while (!done.load()) {
      co_await ws.async_write(asio::buffer(ask), asio::use_awaitable);
      for (;;) {
        buffer.consume(buffer.size());
        co_await ws.async_read(buffer, asio::use_awaitable);
        if (std::optional<PerfSample> sample = read_perf_sample(buffer)) {
          std::lock_guard lock(mutex);
          samples.push_back(*sample);
          break;
        }
      }
      timer.expires_after(kProbePeriod);
      co_await timer.async_wait(asio::use_awaitable);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "probe failed: %s\n", error.what());
  }
}

// Over-budget ticks of the windows wholly inside [start, end] and of all the others, from the
// probe's samples.
struct OverBudget {
  std::uint64_t steady = 0;
  std::uint64_t steady_windows = 0;
  std::uint64_t other = 0;  // the founding phase and the windows that straddle the phase edges
  double steady_max_ms = 0.0;
  double other_max_ms = 0.0;
};

OverBudget count_over_budget(const std::vector<PerfSample>& samples, Clock::time_point start, Clock::time_point end) {
  // The first tick known to lie inside the steady phase and the last one known to lie before its end.
  std::uint64_t first_tick = UINT64_MAX;
  std::uint64_t last_tick = 0;
  for (const PerfSample& s : samples) {
    if (s.seen >= start) first_tick = std::min(first_tick, s.tick);
    if (s.seen <= end) last_tick = std::max(last_tick, s.tick);
  }
  OverBudget out;
  std::uint64_t counted_window = UINT64_MAX;
  for (const PerfSample& s : samples) {
    if (s.window_ticks == 0) continue;  // no window closed yet
    // The last closed window ends at the last multiple of the window length not after the tick.
    const std::uint64_t window_end = s.tick / kPerfWindowTicks * kPerfWindowTicks;
    if (window_end == counted_window) continue;
    counted_window = window_end;
    const std::uint64_t window_start = window_end >= kPerfWindowTicks ? window_end - kPerfWindowTicks : 0;
    if (window_start >= first_tick && window_end <= last_tick) {
      out.steady += s.window_over_budget;
      ++out.steady_windows;
      out.steady_max_ms = std::max(out.steady_max_ms, s.window_max_ms);
    } else {
      out.other += s.window_over_budget;
      out.other_max_ms = std::max(out.other_max_ms, s.window_max_ms);
    }
  }
  return out;
}

void BM_LoadClients(benchmark::State& state) {
  const auto clients = static_cast<std::size_t>(std::min<std::int64_t>(state.range(0), kMaxClients));
  const auto hostile = static_cast<std::size_t>(state.range(1));
  const int seconds = env_or("ORMELA_LOAD_SECONDS", kDefaultSeconds);
  const std::chrono::milliseconds pause{env_or("ORMELA_LOAD_PAUSE_MS", kDefaultPauseMs)};
  const std::uint16_t port = ormela::server::kServerPort;

  for (auto _ : state) {
    const std::string tag = run_tag();
    const std::unique_ptr<ServerProcess> started = start_server(state, tag);
    if (!started) break;
    ServerProcess& server = *started;

    // The probe watches the server's tick record from before the founding to the end.
    std::atomic<bool> probe_done{false};
    std::vector<PerfSample> samples;
    std::mutex samples_mutex;
    asio::io_context probe_ioc;
    asio::co_spawn(probe_ioc, run_probe(port, tag, probe_done, samples, samples_mutex), asio::detached);
    std::thread probe_thread([&] { probe_ioc.run(); });

    Results results;
    asio::io_context ioc;
    const auto setup_start = Clock::now();
    for (std::size_t i = 0; i < clients; ++i) {
      asio::co_spawn(ioc, run_client(port, tag, static_cast<int>(i), pause, results), asio::detached);
    }
    // The hostile clients run on their own threads, so their blocked writes hold up no one else.
    asio::io_context hostile_ioc;
    for (std::size_t i = 0; i < hostile; ++i) {
      asio::co_spawn(hostile_ioc, run_hostile(port, tag, static_cast<int>(i), results), asio::detached);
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
    results.deadline_ns.store((start + std::chrono::seconds(seconds)).time_since_epoch().count());
    results.go.store(true);
    std::atomic<bool> measuring{true};
    double peak_mib = resident_mib(server.pid());
    std::thread sampler([&] {
      while (measuring.load()) {
        peak_mib = std::max(peak_mib, resident_mib(server.pid()));
        std::this_thread::sleep_for(kMemorySamplePeriod);
      }
    });
    for (std::thread& t : threads) t.join();
    // The steady phase ends with the last client's last reply.
    const auto end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    measuring.store(false);
    sampler.join();
    // One more look at the record, so a window that closed just before the end is seen.
    std::this_thread::sleep_for(kProbePeriod);
    probe_done.store(true);
    probe_thread.join();
    // Hostile clients still blocked in a write are let go with the server at the end.
    hostile_ioc.stop();
    for (std::thread& t : hostile_threads) t.join();
    server.stop();

    OverBudget over;
    {
      std::lock_guard lock(samples_mutex);
      over = count_over_budget(samples, start, end);
    }
    std::sort(results.latencies_us.begin(), results.latencies_us.end());
    state.counters["setup_s"] = std::chrono::duration<double>(start - setup_start).count();
    state.counters["replies"] = static_cast<double>(results.latencies_us.size());
    state.counters["replies_per_s"] = static_cast<double>(results.latencies_us.size()) / seconds;
    state.counters["p50_us"] = percentile(results.latencies_us, 0.50);
    state.counters["p90_us"] = percentile(results.latencies_us, 0.90);
    state.counters["p99_us"] = percentile(results.latencies_us, 0.99);
    state.counters["max_us"] = results.latencies_us.empty() ? 0.0 : results.latencies_us.back();
    state.counters["client_failures"] = static_cast<double>(results.failures.load());
    state.counters["steady_windows"] = static_cast<double>(over.steady_windows);
    state.counters["steady_over_budget"] = static_cast<double>(over.steady);
    state.counters["steady_tick_max_ms"] = over.steady_max_ms;
    state.counters["founding_edges_over_budget"] = static_cast<double>(over.other);
    state.counters["founding_edges_tick_max_ms"] = over.other_max_ms;
    state.counters["hostile_clients"] = static_cast<double>(hostile);
    state.counters["server_peak_rss_mib"] = peak_mib;
  }
}

// The founding burst seen by bystanders: the bystanders connect, say their names and Ping once a
// second each; a moment later all the other clients connect, say their names and, once welcomed,
// found their islands at once. Reports the bystanders' Ping reply times for the Pings sent while
// the founding lasts, each bystander's first apart from its later ones: every light request comes to
// an empty line and is served before the founders' backlog, whatever they have queued.
struct Crowd {
  bool founders_connect_first = false;     // founders connect and say their names before the burst
  std::atomic<std::size_t> introduced{0};  // clients whose Connect was answered before the burst
  std::atomic<bool> pinging{false};
  std::atomic<bool> founding{false};
  std::atomic<std::size_t> founded{0};
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> failures{0};
  std::atomic<std::int64_t> founding_start_ns{0};
  std::size_t founder_count = 0;
  std::mutex mutex;
  std::vector<double> during_us;  // Pings sent while the founding lasted
  std::vector<double> first_us;   // of them, each bystander's first: it was last served before the founding
  std::vector<double> later_us;   // and the others: each was served during the founding already
};

// One exchange on an open client: the request, then frames until the named reply.
asio::awaitable<double> timed_exchange(websocket::stream<asio::ip::tcp::socket>& ws, boost::beast::flat_buffer& buffer,
                                       const std::vector<std::uint8_t>& request, std::string_view reply) {
  const auto start = Clock::now();
  co_await ws.async_write(asio::buffer(request), asio::use_awaitable);
  for (;;) {
    buffer.consume(buffer.size());
    co_await ws.async_read(buffer, asio::use_awaitable);
    if (is_message(buffer, reply)) break;
    if (is_message(buffer, "Error")) throw std::runtime_error("refused");
  }
  co_return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// A client of the crowd: a founder connects, says its name and founds its island once told to (or
// connects and says its name at once, and founds once told to); a bystander connects and says its
// name at once, then Pings once a second from when it is told to until the end.
asio::awaitable<void> run_crowd_client(std::uint16_t port, std::string tag, int index, bool founder, Crowd& crowd) {
  auto executor = co_await asio::this_coro::executor;
  websocket::stream<asio::ip::tcp::socket> ws(executor);
  asio::steady_timer timer(executor);
  bool introduced = false;
  try {
    while (founder && !crowd.founders_connect_first && !crowd.founding.load()) {
      timer.expires_after(kReadyPoll);
      co_await timer.async_wait(asio::use_awaitable);
    }
    co_await ws.next_layer().async_connect({asio::ip::address_v4::loopback(), port}, asio::use_awaitable);
    ws.next_layer().set_option(asio::ip::tcp::no_delay(true));
    co_await ws.async_handshake("127.0.0.1", "/", asio::use_awaitable);
    ws.binary(true);
    boost::beast::flat_buffer buffer;
    const std::string name = "crowd-" + tag + "-" + std::to_string(index);
    const std::vector<std::uint8_t> connect = frame_with_fields("Connect", {name});
    co_await timed_exchange(ws, buffer, connect, "Welcome");
    if (!founder || crowd.founders_connect_first) {
      crowd.introduced.fetch_add(1);
      introduced = true;
    }
    while (founder && !crowd.founding.load()) {
      timer.expires_after(kReadyPoll);
      co_await timer.async_wait(asio::use_awaitable);
    }
    while (!founder && !crowd.pinging.load()) {
      timer.expires_after(kReadyPoll);
      co_await timer.async_wait(asio::use_awaitable);
    }
    if (founder) {
      const std::vector<std::uint8_t> initialize = initialize_frame(name);
      co_await timed_exchange(ws, buffer, initialize, "PlayerInitialized");
      crowd.founded.fetch_add(1);
    } else {
      const std::vector<std::uint8_t> ping = unit_frame("Ping");
      // Spread over a second, so the bystanders do not all ask in the same tick.
      timer.expires_after(kBystanderPeriod * (index % 100) / 100);
      co_await timer.async_wait(asio::use_awaitable);
      bool first = true;
      while (!crowd.done.load()) {
        const auto sent = Clock::now();
        const bool founding_on = crowd.founding.load() && !crowd.done.load() &&
                                 crowd.founding_start_ns.load() <= sent.time_since_epoch().count();
        const std::size_t founded_before = crowd.founded.load();
        const double us = co_await timed_exchange(ws, buffer, ping, "Pong");
        if (founding_on && founded_before < crowd.founder_count) {
          std::lock_guard lock(crowd.mutex);
          crowd.during_us.push_back(us);
          (first ? crowd.first_us : crowd.later_us).push_back(us);
          first = false;
        }
        timer.expires_at(sent + kBystanderPeriod);
        co_await timer.async_wait(asio::use_awaitable);
      }
    }
    co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
  } catch (const std::exception&) {
    crowd.failures.fetch_add(1);
    if ((!founder || crowd.founders_connect_first) && !introduced) crowd.introduced.fetch_add(1);
    if (founder) crowd.founded.fetch_add(1);
  }
}

void BM_FoundingBystanders(benchmark::State& state) {
  const auto clients = static_cast<std::size_t>(std::min<std::int64_t>(state.range(0), kMaxClients));
  const auto bystanders = std::min(static_cast<std::size_t>(state.range(1)), clients);
  const bool founders_connect_first = state.range(2) != 0;
  const std::size_t introduced_before = founders_connect_first ? clients : bystanders;
  const std::uint16_t port = ormela::server::kServerPort;
  for (auto _ : state) {
    const std::string tag = run_tag();
    const std::unique_ptr<ServerProcess> started = start_server(state, tag);
    if (!started) break;
    ServerProcess& server = *started;

    Crowd crowd;
    crowd.founder_count = clients - bystanders;
    crowd.founders_connect_first = founders_connect_first;
    asio::io_context ioc;
    // The first clients are the bystanders, the rest the founders.
    for (std::size_t i = 0; i < clients; ++i) {
      const bool founder = i >= bystanders;
      asio::co_spawn(ioc, run_crowd_client(port, tag, static_cast<int>(i), founder, crowd), asio::detached);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kClientThreads; ++t) threads.emplace_back([&] { ioc.run(); });
    const auto setup_start = Clock::now();
    while (crowd.introduced.load() < introduced_before && Clock::now() - setup_start < kSetupTimeLimit) {
      std::this_thread::sleep_for(kReadyPoll);
    }
    crowd.pinging.store(true);
    std::this_thread::sleep_for(kBystandersBeforeFounding);
    const auto founding_start = Clock::now();
    crowd.founding_start_ns.store(founding_start.time_since_epoch().count());
    crowd.founding.store(true);
    while (crowd.founded.load() < crowd.founder_count && Clock::now() - founding_start < kSetupTimeLimit) {
      std::this_thread::sleep_for(kReadyPoll);
    }
    const auto founding_end = Clock::now();
    std::this_thread::sleep_for(kBystanderPeriod);
    crowd.done.store(true);
    for (std::thread& t : threads) t.join();
    state.SetIterationTime(std::chrono::duration<double>(founding_end - founding_start).count());
    server.stop();

    std::sort(crowd.during_us.begin(), crowd.during_us.end());
    std::sort(crowd.first_us.begin(), crowd.first_us.end());
    std::sort(crowd.later_us.begin(), crowd.later_us.end());
    state.counters["founders"] = static_cast<double>(crowd.founder_count);
    state.counters["bystanders"] = static_cast<double>(bystanders);
    state.counters["founding_s"] = std::chrono::duration<double>(founding_end - founding_start).count();
    state.counters["pings_during"] = static_cast<double>(crowd.during_us.size());
    state.counters["ping_p50_ms"] = percentile(crowd.during_us, 0.50) / 1000.0;
    state.counters["ping_p99_ms"] = percentile(crowd.during_us, 0.99) / 1000.0;
    state.counters["ping_max_ms"] = crowd.during_us.empty() ? 0.0 : crowd.during_us.back() / 1000.0;
    state.counters["first_ping_p99_ms"] = percentile(crowd.first_us, 0.99) / 1000.0;
    state.counters["first_ping_max_ms"] = crowd.first_us.empty() ? 0.0 : crowd.first_us.back() / 1000.0;
    state.counters["later_ping_p99_ms"] = percentile(crowd.later_us, 0.99) / 1000.0;
    state.counters["later_ping_max_ms"] = crowd.later_us.empty() ? 0.0 : crowd.later_us.back() / 1000.0;
    state.counters["client_failures"] = static_cast<double>(crowd.failures.load());
  }
}

BENCHMARK(BM_FoundingBystanders)
    ->Args({1000, 200, 0})
    ->Args({1000, 200, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(BM_LoadClients)
    ->Args({200, 0})
    ->Args({1000, 0})
    ->Args({1000, 50})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
