#include "startup/server_app.hpp"

#include <boost/asio/post.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#include "startup/data_dir.hpp"
#include "world/job_events.hpp"
#include "events/register.hpp"
#include "network/listen_socket.hpp"
#include "network/outgoing_budget.hpp"
#include "network/task_report.hpp"
#include "network/wake_batch.hpp"
#include "network/wire_listener.hpp"
#include "registry/registry.hpp"
#include "startup/utf8_check.hpp"
#include "systems/pipeline.hpp"
#include "utils/allowed_processors.hpp"
#include "utils/exception_text.hpp"
#include "utils/fatal_error.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"
#include "world/persistence/world_load.hpp"

namespace ormela::server {
namespace {

// The reason given when a save file needs more memory than the process can have.
constexpr std::string_view kLoadOutOfMemory = utils::kOutOfMemoryText;
// The fatal start-up lines of threads that cannot start, before the system's reason.
constexpr std::string_view kLogWriterFailedPrefix = "Failed to start the log writer thread: ";
constexpr std::string_view kHelperThreadsFailedPrefix = "Failed to start the helper threads: ";
constexpr std::string_view kSaveWriterThreadFailedPrefix = "Failed to start the save writer thread: ";
constexpr std::string_view kGameLoopThreadFailedPrefix = "Failed to start the game loop thread: ";
constexpr std::string_view kNetworkThreadsFailedPrefix = "Failed to start the network threads: ";

// The tick's systems, with the statistics window they count into and the server's helper threads
// for the work of large ticks.
TickPipeline server_pipeline(std::shared_ptr<utils::ShareWorkers> helpers) {
  return [pipeline = systems::Pipeline(systems::server_slots(), std::move(helpers))](
             world::GameWorld& world, network::ConnectionManager& connections, std::uint64_t tick) mutable {
    return pipeline.run(world, connections, tick);
  };
}

// The one pool of helper threads beside the game loop's, shared by the tick and the saves.
std::shared_ptr<utils::ShareWorkers> start_helpers(const utils::ThreadStarter& start_thread) {
  try {
    return std::make_shared<utils::ShareWorkers>(utils::share_helpers_for_this_process(), start_thread);
  } catch (...) {
    throw utils::FatalError(std::string(kHelperThreadsFailedPrefix) + utils::exception_text_in_flight());
  }
}

// The event handler table with every behaviour registered.
world::Events build_event_table() {
  world::Events table;
  events::register_behaviors(table);
  return table;
}

[[noreturn]] void end_process_after_fatal() {
  utils::flush_log();
  std::fflush(stderr);
  std::_Exit(utils::kFatalExitStatus);
}

registry::Registry load_registry(const std::filesystem::path& data_root) {
  registry::RegistryLoadResult loaded = registry::Registry::load(data_root);
  if (auto* message = std::get_if<std::string>(&loaded)) throw utils::FatalError(*message);
  return std::move(std::get<registry::Registry>(loaded));
}

// The whole file as text, or the system's reason why it cannot be read.
std::string read_save_file(const std::string& path) {
  const auto fail = [&path](const std::string& reason) -> utils::FatalError {
    return utils::FatalError("Failed to read save file '" + path + "': " + reason);
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw fail(std::system_category().message(errno));
  std::string text;
  constexpr std::size_t kReadChunk = 1 << 16;
  for (;;) {
    const std::size_t at = text.size();
    text.resize(at + kReadChunk);
    const ssize_t n = ::read(fd, text.data() + at, kReadChunk);
    if (n < 0 && errno == EINTR) {
      text.resize(at);
      continue;
    }
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw fail(std::system_category().message(error));
    }
    text.resize(at + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  ::close(fd);
  if (!is_valid_utf8(text)) throw fail("stream did not contain valid UTF-8");
  return text;
}

// The load's failure as start-up reports it.
utils::FatalError load_failure(const std::string& path, const std::string& reason) {
  return utils::FatalError("Failed to load save file '" + path + "': " + reason);
}

void load_save_file(world::GameWorld& world, const std::string& path) {
  std::optional<std::string> error;
  try {
    const std::string text = read_save_file(path);
    error = world::persistence::load_from_json(world, text);
  } catch (const std::bad_alloc&) {
    // The text and whatever the load had built are gone by now, so the message can be made.
    throw load_failure(path, std::string(kLoadOutOfMemory));
  }
  if (error) throw load_failure(path, *error);
}

world::GameWorld start_world(const StartupFlags& flags) {
  world::Events events = build_event_table();
  utils::log_line("Event system initialized");
  const std::filesystem::path data_root = data_dir::resolve_data_dir(flags.data_dir);
  registry::Registry registry = load_registry(data_root);
  utils::log_line("Registry loaded: " + std::to_string(registry.entities.size()) + " entities, " +
                  std::to_string(registry.recipes.size()) + " recipes");
  world::GameWorld world(std::move(registry), std::move(events));
  if (flags.load_path) {
    load_save_file(world, *flags.load_path);
    utils::log_line("Loaded save file: " + *flags.load_path);
  }
  return world;
}

// A save that a crash cut off leaves its temporary file in the save folder: nothing else would
// ever remove it.
void remove_leftover_save_files(const commands::SaveSettings& saves) {
  std::filesystem::path dir;
  if (saves.directory) {
    dir = *saves.directory;
  } else {
    commands::PathOrFault found = commands::save_dir();
    if (found.fault) return;  // no save folder to look in; a save will report why
    dir = std::move(found.path);
  }
  commands::remove_save_temporaries(
      saves.file_system != nullptr ? *saves.file_system : commands::system_file_system(), dir);
}

// One network thread per processor the process may run on: threads past those only take turns on
// the same processors, and each turn they take delays the sockets' work and the game loop's tick
// alike (with 8 threads on 2 allowed processors, a bystander's reply waited up to twice as long
// while thousands of released requests were answered).
std::size_t pick_thread_count(std::size_t requested) {
  return requested != 0 ? requested : utils::allowed_processors();
}

}  // namespace

Server::Server(const StartupFlags& flags, ServerOptions options)
    : options_(std::move(options)),
      ioc_(static_cast<int>(pick_thread_count(options_.worker_threads))),
      acceptor_(ioc_),
      signals_(ioc_) {
  // From here on SIGINT and SIGTERM wait for the serving, which begins with the orderly stop they
  // ask for: a signal during start-up is never lost, nor does it end the process unsaved.
  if (options_.stop_on_signals) {
    signals_.add(SIGINT);
    signals_.add(SIGTERM);
    signals_.async_wait([this](const boost::system::error_code& ec, int) {
      if (!ec) shut_down();
    });
  }
  world::GameWorld world = start_world(flags);
  helpers_ = start_helpers(options_.start_thread);
  if (!options_.saves.workers) options_.saves.workers = helpers_.get();
  if (!options_.saves.start_thread) options_.saves.start_thread = options_.start_thread;
  commands_ = std::make_shared<network::GameCommandQueue>();
  loop_ = std::make_shared<GameLoop>(std::move(world), commands_, server_pipeline(helpers_), options_.message_handler,
                                     options_.saves);
  // A tick that runs out of memory stops the server as SIGTERM does: the world is saved, not lost.
  loop_->set_out_of_memory_handler([this] { shut_down(); });
  try {
    loop_->start_save_writer();
  } catch (...) {
    throw utils::FatalError(std::string(kSaveWriterThreadFailedPrefix) + utils::exception_text_in_flight());
  }
  // The loop's sends wake the connections' writers in one hand-over per round (see WakeBatch).
  if (!options_.connection.wakeups)
    options_.connection.wakeups = std::make_shared<network::WakeBatch>(ioc_.get_executor());
  loop_->connections().set_writer_wakeups(options_.connection.wakeups);
  // Every connection's queue counts its bytes in one budget, which the loop's sends keep bounded.
  if (!options_.connection.budget) options_.connection.budget = std::make_shared<network::OutgoingBudget>();
  loop_->connections().set_outgoing_budget(options_.connection.budget);
  acceptor_ = network::bind_listener(ioc_.get_executor(), options_.port);
  port_ = acceptor_.local_endpoint().port();
  // Only the server that holds the port owns the save folder: a second one started by mistake
  // fails on the bind above and touches nothing of the running one's.
  remove_leftover_save_files(options_.saves);
  utils::log_line("Server listening on " + network::listen_address_text(options_.port));
}

Server::~Server() {
  stop();
}

void Server::run() {
  network::start_wire_accept_loop(ioc_.get_executor(), acceptor_, commands_, options_.connection,
                                  [this](std::exception_ptr error) {
                                    network::report_task_end("accept loop")(error);
                                    // A failure ends the serving with the orderly stop's save; on an
                                    // orderly stop the game loop ends the serving once its tick is done.
                                    if (error && !shutting_down_.load()) {
                                      serving_failed_.store(true);
                                      shut_down();
                                    } else if (!shutting_down_.load()) {
                                      ioc_.stop();
                                    }
                                  });
  // The game loop ticks on a thread of its own, so the sockets' work never delays a tick and a
  // tick never waits for a pool thread.
  const FatalHandler on_fatal =
      options_.on_game_loop_fatal ? options_.on_game_loop_fatal : FatalHandler(end_process_after_fatal);
  // The loop also ends when serving has stopped by `stop`; only an orderly stop is logged.
  const StoppedHandler on_stopped = [this] {
    if (shutting_down_.load()) {
      if (commands::SaveFailure failure = loop_->save_on_stop()) {
        stop_save_failed_.store(true);
        utils::log_line({kStopSaveFailedPrefix, *failure});
      }
      utils::log_line(kShuttingDownLine);
    }
    ioc_.stop();
  };
  std::thread game_thread;
  try {
    game_thread = utils::start_thread(options_.start_thread,
                                      [this, &on_fatal, &on_stopped] { run_game_loop(*loop_, on_fatal, on_stopped); });
  } catch (...) {
    throw utils::FatalError(std::string(kGameLoopThreadFailedPrefix) + utils::exception_text_in_flight());
  }
  std::vector<std::thread> workers;
  std::optional<std::string> workers_failure;
  // No worker serves before every worker is up: a request answered while a later worker is still
  // being started would tell a client that start-up is over while that thread has yet to set up
  // its allocator state.
  std::promise<void> workers_started;
  const std::shared_future<void> all_started = workers_started.get_future().share();
  try {
    const std::size_t threads = pick_thread_count(options_.worker_threads);
    workers.reserve(threads);
    for (std::size_t i = 1; i < threads; ++i) {
      workers.push_back(utils::start_thread(options_.start_thread, [this, all_started] {
        all_started.wait();
        serve();
      }));
    }
  } catch (...) {
    workers_failure = utils::exception_text_in_flight();
    ioc_.stop();
  }
  workers_started.set_value();
  if (!workers_failure) serve();
  for (std::thread& worker : workers) worker.join();
  // Serving has ended (a stop, or the loop's own orderly end): the loop finishes its tick and ends.
  loop_->request_stop();
  game_thread.join();
  if (workers_failure) throw utils::FatalError(std::string(kNetworkThreadsFailedPrefix) + *workers_failure);
}

void Server::serve() noexcept {
  for (;;) {
    try {
      ioc_.run();
      return;
    } catch (...) {
      // The handler's failure is the serving's; the loop goes on running the stop it begins.
      fail_serving(utils::exception_text_in_flight());
    }
  }
}

void Server::fail_serving(std::string_view reason) noexcept {
  utils::log_line(reason);
  serving_failed_.store(true);
  shut_down();
}

void Server::stop() {
  boost::asio::post(ioc_, [this] {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
  });
  ioc_.stop();
}

void Server::shut_down() {
  if (shutting_down_.exchange(true) || !loop_) return;
  // The loop is asked to stop at once, not through the network's threads, which may be what
  // failed (a handler out of memory); the listener closes on them when they can.
  loop_->request_stop();
  try {
    boost::asio::post(ioc_, [this] {
      boost::system::error_code ignored;
      acceptor_.close(ignored);
      signals_.cancel(ignored);
    });
  } catch (...) {
    // The listener closes with the process.
  }
}

namespace {

// Start-up, serving and the end of the log, with SIGINT and SIGTERM caught throughout. The
// server's own signal set gives them back to their default action when it goes, so a signal that
// came while a failed start-up winds down (threads being joined) would end the process by that
// signal instead of with its status. A second set, never waited on, keeps them caught until the
// end: what it catches is dropped, and a signal that comes before the server's set begins serving
// still reaches that set, since neither takes a signal before the server's network runs. That set
// too gives them back when it goes, so this thread (the only one that takes them; see
// start_thread) blocks them first: from there to the process's end a stop signal stays pending.
int serve_with_signals_caught(const std::vector<std::string>& args) {
  std::optional<boost::asio::io_context> keeper_context;
  std::optional<boost::asio::signal_set> keeper;
  try {
    keeper_context.emplace();
    keeper.emplace(*keeper_context, SIGINT, SIGTERM);
  } catch (...) {
    utils::log_line(utils::exception_text_in_flight());
    utils::flush_log();
    utils::block_stop_signals();
    return utils::kFatalExitStatus;
  }
  int status = 0;
  try {
    const StartupFlags flags = parse_startup_flags(args);
    ServerOptions options;
    options.stop_on_signals = true;
    Server server(flags, options);
    server.run();
    status = server.exit_status();
  } catch (...) {
    utils::log_line(utils::exception_text_in_flight());
    status = utils::kFatalExitStatus;
  }
  utils::flush_log();
  utils::block_stop_signals();
  return status;
}

}  // namespace

int server_main(const std::vector<std::string>& args) {
  std::signal(SIGPIPE, SIG_IGN);
  if (const std::optional<std::string> failure = utils::start_background_log_writer()) {
    utils::log_line({kLogWriterFailedPrefix, *failure});
    return utils::kFatalExitStatus;
  }
  return serve_with_signals_caught(args);
}

}  // namespace ormela::server
