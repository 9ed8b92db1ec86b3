#include "network/command_queue.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "../support/failing_allocation.hpp"

// The command queue against a model of its rules written apart from it: random clients read and
// send light and heavy requests and saves (some of which hold their sender until the test ends the
// save), close their connections (some while a drain runs), and meet allocation failures; drains
// run with random limits and clocks. After every step the model and the queue agree on the
// commands each drain applied, in their order, on every client's state (waiting for room, waiting
// for its own room, done) and on every count; and the invariants hold.
namespace ormela::server::network {
namespace command_queue_model_test {

struct Request {
  std::uint64_t source = 0;
  std::uint64_t serial = 0;
};
using Queue = CommandQueue<Request>;

constexpr std::size_t kTotal = 1000;
constexpr std::size_t kHeldShare = 250;
constexpr std::size_t kPerSourceCommands = 4;
constexpr std::size_t kPerSourceBytes = 300;
constexpr std::uint64_t kClients = 8;
constexpr std::size_t kLeastBytes = 10;
constexpr std::size_t kMostBytes = 120;
constexpr std::size_t kMostDecodeSlack = 60;  // the room a reader takes beyond what its command holds
constexpr std::size_t kMostDrainTotal = 12;
constexpr std::size_t kMostDrainPerSource = 4;
constexpr std::size_t kMostClockCommands = 15;
constexpr std::size_t kMostAllocationsBeforeFailure = 12;
constexpr int kSteps = 300;
constexpr int kSeeds = 500;
static_assert(kMostBytes + kMostDecodeSlack <= kHeldShare, "every request fits the held share alone");

// One request a client will send: what its reader takes room for, what its command holds, whether
// its work is heavy, whether it is a save (and whether that save holds its sender until the test
// ends it), or whether it is the connection's last command.
struct Planned {
  std::uint64_t serial = 0;
  std::size_t room = 0;
  std::size_t bytes = 0;
  bool heavy = false;
  bool save = false;
  bool holds = false;
  bool last = false;
};

enum class Phase { kIdle, kRoom, kSend, kDead, kClosed };

// ---- The clients, as the queue sees them -----------------------------------------------------------

struct Client {
  std::uint64_t id = 0;
  std::vector<Planned> script;
  std::size_t next = 0;
  Phase phase = Phase::kIdle;
  bool running = false;
  // The request whose step found no memory, and the step.
  std::optional<std::uint64_t> failed_serial;
  Phase failed_at = Phase::kIdle;
  bool failure_seen = false;
  // Holds a client just started until the test lets it go, so that what starting a coroutine costs
  // is spent before any allocation is made to fail.
  std::shared_ptr<WakeSignal> gate;
  bool spawned = false;
};

// A client's coroutine: it sends its requests in order, then waits at its gate for more, until it
// closes or meets a failure. It ends only then, since the end of a spawned coroutine allocates
// outside its own steps.
boost::asio::awaitable<void> run_client(Queue& queue, Client& client) {
  Phase at = Phase::kIdle;
  std::uint64_t serial = 0;
  co_await client.gate->sleep();
  try {
    for (;;) {
      while (client.next < client.script.size()) {
        const Planned request = client.script[client.next];
        serial = request.serial;
        Request command{client.id, request.serial};
        if (request.last) {
          at = client.phase = Phase::kSend;
          co_await queue.send_last(command, client.id, 0);
          ++client.next;
          client.phase = Phase::kClosed;
          client.running = false;
          client.spawned = false;
          co_return;
        }
        at = client.phase = Phase::kRoom;
        Queue::Room room = co_await queue.take_room(request.room, client.id);
        at = client.phase = Phase::kSend;
        const RequestClass kind{request.heavy ? RequestWork::kHeavy : RequestWork::kLight, request.save};
        co_await queue.send(command, client.id, request.bytes, std::move(room), kind);
        ++client.next;
      }
      at = client.phase = Phase::kIdle;
      serial = 0;
      client.running = false;
      co_await client.gate->sleep();
    }
  } catch (const std::bad_alloc&) {
    client.failed_serial = serial;
    client.failed_at = at;
    client.failure_seen = false;
    client.phase = Phase::kDead;
    client.next = client.script.size();  // the rest of its requests are lost with it
  }
  client.running = false;
  client.spawned = false;
}

// ---- The model ---------------------------------------------------------------------------------------

struct ModelEntry {
  Planned request;
  bool shared = false;  // counted in the held share
  bool taken = false;   // applied by the drain that runs
};

enum class Listed { kNone, kFresh, kBacklog };

struct ModelSource {
  std::vector<ModelEntry> line;
  bool held = false;
  Listed listed = Listed::kNone;
  bool in_turn = false;
  bool fresh_next = false;
  std::uint64_t key = 0;  // turn order: lowest first
  bool sender_waits = false;
  std::size_t waiting_bytes = 0;
  bool ending = false;
  std::size_t due = 0;
  std::size_t taken = 0;
  bool stopped = false;
};

struct ModelClient {
  std::vector<Planned> script;
  std::size_t next = 0;
  Phase phase = Phase::kIdle;
  bool has_room = false;
  std::size_t room = 0;
  bool room_held = false;
  std::uint64_t arrival = 0;  // while it waits for room
};

// A failure the queue's run met: which client's step for which request.
struct Failure {
  std::uint64_t client = 0;
  std::uint64_t serial = 0;
  Phase at = Phase::kIdle;
};

// The drain's clock: the whole drain ends after `whole` commands, a half share after `half`, and
// the backlogs' turn after `backlog` commands of a backlog.
struct ClockPlan {
  std::size_t whole = 0;
  std::size_t half = 0;
  std::size_t backlog = 0;
};

class Model {
 public:
  Model() : clients_(kClients + 1) {}

  const ModelClient& client(std::uint64_t id) const { return clients_[id]; }
  bool knows(std::uint64_t source) const { return sources_.count(source) > 0; }
  bool holding(std::uint64_t source) const { return holding_.count(source) > 0; }
  std::vector<std::uint64_t> holding_sources() const { return {holding_.begin(), holding_.end()}; }

  // A client is given requests to send; one that was not running starts.
  void give(std::uint64_t id, const std::vector<Planned>& requests, bool start) {
    ModelClient& c = clients_[id];
    c.script.insert(c.script.end(), requests.begin(), requests.end());
    if (start) {
      c.phase = Phase::kIdle;
      runnable_.push_back(id);
    }
  }

  // Runs the clients that can go on, in the order they were let go, until all wait or are done.
  void run(const std::optional<Failure>& failure) {
    while (!runnable_.empty()) {
      const std::uint64_t id = runnable_.front();
      runnable_.pop_front();
      act(id, failure);
    }
  }

  // One drain: returns the commands applied, in order. `close_at`: the client that closes its
  // connection just after that many commands were applied.
  std::vector<std::uint64_t> drain(DrainLimits limits, ClockPlan clock, std::optional<std::size_t> close_at,
                                   std::uint64_t closing) {
    // The groups: light before heavy, fresh before backlog, each by turn order.
    std::vector<std::uint64_t> fresh_light, fresh_heavy, backlog_light, backlog_heavy;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> order;
    for (const auto& [id, source] : sources_) {
      if (source.listed != Listed::kNone) order.push_back({source.key, id});
    }
    std::sort(order.begin(), order.end());
    for (const auto& [key, id] : order) {
      const ModelSource& source = sources_.at(id);
      const bool heavy = source.line.front().request.heavy;
      const bool fresh = source.listed == Listed::kFresh;
      (fresh ? (heavy ? fresh_heavy : fresh_light) : (heavy ? backlog_heavy : backlog_light)).push_back(id);
    }
    std::vector<std::vector<std::uint64_t>> groups(4);
    std::size_t in_turn = 0;
    const auto take = [&](const std::vector<std::uint64_t>& from, std::vector<std::uint64_t>& into, std::size_t most) {
      for (const std::uint64_t id : from) {
        if (in_turn >= most) break;
        into.push_back(id);
        ++in_turn;
      }
    };
    // Each group takes no more sources than its share could serve.
    const bool heavy_listed = !fresh_heavy.empty() || !backlog_heavy.empty();
    const std::size_t light_share = heavy_listed ? limits.total / 2 : limits.total;
    take(fresh_light, groups[0], backlog_light.empty() ? light_share : light_share / 2);
    take(backlog_light, groups[1], light_share);
    take(fresh_heavy, groups[2], in_turn + (backlog_heavy.empty() ? limits.total - in_turn : (limits.total - in_turn) / 2));
    take(backlog_heavy, groups[3], limits.total);
    for (auto& [id, source] : sources_) {
      if (source.listed == Listed::kFresh) source.listed = Listed::kBacklog;  // those taken leave below
    }
    for (const auto& group : groups) {
      for (const std::uint64_t id : group) {
        ModelSource& source = sources_.at(id);
        source.listed = Listed::kNone;
        source.in_turn = true;
        source.fresh_next = false;
        source.taken = 0;
        source.stopped = false;
        const bool light = !source.line.front().request.heavy;
        source.due = 0;
        for (const ModelEntry& entry : source.line) {
          if (source.due == limits.per_source || (light && entry.request.heavy)) break;
          ++source.due;
        }
      }
    }
    const bool heavy_waits = !groups[2].empty() || !groups[3].empty();
    std::vector<std::uint64_t> applied;
    std::size_t backlog_asked = 0;
    bool out_of_time = false;
    bool backlogs_over = false;
    const auto serve = [&](const std::vector<std::uint64_t>& group, std::size_t quota, bool halved, bool backlog) {
      if (out_of_time || (backlog && backlogs_over)) return;
      for (std::size_t round = 0;; ++round) {
        bool any = false;
        for (const std::uint64_t id : group) {
          ModelSource& source = sources_.at(id);
          if (source.stopped || round >= source.due) continue;
          any = true;
          if (holding(id)) {
            source.stopped = true;
            continue;
          }
          if (applied.size() >= quota) return;
          ModelEntry& entry = source.line[source.taken++];
          entry.taken = true;
          applied.push_back(entry.request.serial);
          if (entry.request.save && entry.request.holds) holding_.insert(id);
          if (close_at && applied.size() == *close_at) {
            give(closing, {closing_request_}, true);
            run(std::nullopt);
          }
          if (applied.size() >= clock.whole) {
            out_of_time = true;
            return;
          }
          if (backlog && ++backlog_asked >= clock.backlog) {
            backlogs_over = true;
            return;
          }
          if (halved && applied.size() >= clock.half) return;
        }
        if (!any) return;
      }
    };
    serve(groups[0], groups[1].empty() ? light_share : light_share / 2, heavy_waits || !groups[1].empty(), false);
    serve(groups[1], light_share, heavy_waits, true);
    serve(groups[2], groups[3].empty() ? limits.total : applied.size() + (limits.total - applied.size()) / 2,
          !groups[3].empty(), false);
    serve(groups[3], limits.total, false, true);
    for (const auto& group : groups) {
      for (const std::uint64_t id : group) {
        ModelSource& source = sources_.at(id);
        if (!source.stopped && source.taken > 0 && holding(id)) source.stopped = true;
      }
    }
    settle(groups);
    return applied;
  }

  // The tests's planned close for a drain.
  void plan_close(const Planned& request) { closing_request_ = request; }

  // The saves of `ids` end.
  void resume(const std::vector<std::uint64_t>& ids) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> back;
    for (const std::uint64_t id : ids) {
      holding_.erase(id);
      const auto found = sources_.find(id);
      if (found == sources_.end() || !found->second.held) continue;
      ModelSource& source = found->second;
      source.held = false;
      if (!in_share(source)) unshare_all(source);
      if (!source.line.empty()) source.listed = Listed::kBacklog;
    }
    let_go();
    run(std::nullopt);
  }

  std::size_t count() const {
    std::size_t n = 0;
    for (const auto& [id, source] : sources_) n += source.line.size();
    return n;
  }
  // The total, counted afresh: queued commands, waiting senders' commands and readers' rooms.
  std::size_t total() const {
    std::size_t bytes = 0;
    for (const auto& [id, source] : sources_) {
      for (const ModelEntry& entry : source.line) bytes += entry.request.bytes;
      if (source.sender_waits) bytes += source.waiting_bytes;
    }
    for (const ModelClient& c : clients_) {
      if (c.has_room) bytes += c.room;
    }
    return bytes;
  }
  // The held share, counted afresh.
  std::size_t held_total() const {
    std::size_t bytes = 0;
    for (const auto& [id, source] : sources_) {
      for (const ModelEntry& entry : source.line) bytes += entry.shared ? entry.request.bytes : 0;
      if (source.sender_waits && in_share(source)) bytes += source.waiting_bytes;
    }
    for (const ModelClient& c : clients_) {
      if (c.has_room && c.room_held) bytes += c.room;
    }
    return bytes;
  }
 private:
  static bool in_share(const ModelSource& source) {
    if (source.held) return true;
    return std::any_of(source.line.begin(), source.line.end(),
                       [](const ModelEntry& entry) { return entry.request.save; });
  }
  bool source_in_share(std::uint64_t id) const {
    const auto found = sources_.find(id);
    return found != sources_.end() && in_share(found->second);
  }
  static void unshare_all(ModelSource& source) {
    for (ModelEntry& entry : source.line) entry.shared = false;
  }

  // Lets waiting readers go in the order they came (see the queue's rules).
  void let_go() {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> waiting;
    for (std::uint64_t id = 1; id <= kClients; ++id) {
      if (clients_[id].phase == Phase::kRoom) waiting.push_back({clients_[id].arrival, id});
    }
    std::sort(waiting.begin(), waiting.end());
    bool share_full = false;
    for (const auto& [arrival, id] : waiting) {
      ModelClient& c = clients_[id];
      const Planned& request = c.script[c.next];
      const bool held = source_in_share(id);
      if (held && share_full) continue;
      const std::size_t held_now = held_total();
      if (held && held_now != 0 && held_now + request.room > kHeldShare) {
        share_full = true;
        continue;
      }
      const std::size_t total_now = total();
      if (total_now != 0 && total_now + request.room > kTotal) return;
      c.phase = Phase::kSend;
      c.has_room = true;
      c.room = request.room;
      c.room_held = held;
      runnable_.push_back(id);
    }
  }

  // Whether a source has room for a command of `bytes`: by commands not yet taken, and by the bytes
  // of all its commands until the drain that takes them ends.
  static bool fits(const ModelSource& source, std::size_t bytes) {
    std::size_t untaken = 0;
    std::size_t all_bytes = 0;
    for (const ModelEntry& entry : source.line) {
      untaken += entry.taken ? 0 : 1;
      all_bytes += entry.request.bytes;
    }
    return untaken == 0 || (untaken < kPerSourceCommands && all_bytes + bytes <= kPerSourceBytes);
  }

  // One client goes on until it waits or is done.
  void act(std::uint64_t id, const std::optional<Failure>& failure) {
    ModelClient& c = clients_[id];
    while (c.next < c.script.size()) {
      const Planned& request = c.script[c.next];
      const bool sending = request.last || c.phase == Phase::kSend;
      const Phase step = sending ? Phase::kSend : Phase::kRoom;
      if (failure && failure->client == id && failure->serial == request.serial && failure->at == step) {
        // Nothing of the request counts; the room goes back.
        c.has_room = false;
        c.room_held = false;
        if (const auto found = sources_.find(id); found != sources_.end()) found->second.sender_waits = false;
        c.phase = Phase::kDead;
        c.next = c.script.size();
        let_go();
        return;
      }
      if (!sending) {
        c.phase = Phase::kRoom;
        c.arrival = ++arrivals_;
        let_go();
        runnable_.erase(std::remove(runnable_.begin(), runnable_.end(), id), runnable_.end());
        if (c.phase == Phase::kRoom) return;
        continue;
      }
      auto [found, first_seen] = sources_.try_emplace(id);
      ModelSource& source = found->second;
      if (first_seen) source.key = ++first_seen_;
      const std::size_t bytes = request.last ? 0 : request.bytes;
      if (!fits(source, bytes)) {
        if (!source.sender_waits) {
          source.sender_waits = true;
          source.waiting_bytes = bytes;
          c.has_room = false;
          c.room_held = false;
        }
        c.phase = Phase::kSend;
        let_go();
        return;
      }
      const bool line_was_empty =
          std::none_of(source.line.begin(), source.line.end(), [](const ModelEntry& e) { return !e.taken; });
      ModelEntry entry{request};
      entry.request.bytes = bytes;
      entry.shared = in_share(source);
      source.line.push_back(entry);
      source.sender_waits = false;
      source.waiting_bytes = 0;
      c.has_room = false;
      c.room_held = false;
      source.ending = source.ending || request.last;
      if (!source.held) {
        if (source.in_turn) {
          source.fresh_next = source.fresh_next || line_was_empty;
        } else if (source.listed == Listed::kNone) {
          source.listed = Listed::kFresh;
        }
      }
      ++c.next;
      c.phase = request.last ? Phase::kClosed : Phase::kIdle;
      let_go();
      if (request.last) return;
    }
    // A client that finds no memory to wait for more requests is lost to the test, not the queue.
    const bool lost = failure && failure->client == id && failure->at == Phase::kIdle;
    c.phase = lost ? Phase::kDead : Phase::kIdle;
    c.next = c.script.size();
  }

  void settle(const std::vector<std::vector<std::uint64_t>>& groups) {
    for (const auto& group : groups) {
      for (const std::uint64_t id : group) {
        ModelSource& source = sources_.at(id);
        const bool was_in_share = in_share(source);
        source.line.erase(source.line.begin(), source.line.begin() + static_cast<std::ptrdiff_t>(source.taken));
        source.in_turn = false;
        const bool served = source.taken > 0;
        if (served) {
          source.key = kServed + ++serials_;
          if (source.sender_waits) runnable_.push_back(id);
        }
        if (source.stopped) {
          source.held = true;
          for (ModelEntry& entry : source.line) entry.shared = true;
        } else if (was_in_share && !in_share(source)) {
          unshare_all(source);
        }
        if (source.held || source.line.empty()) {
          source.listed = Listed::kNone;
        } else {
          source.listed = source.fresh_next ? Listed::kFresh : Listed::kBacklog;
        }
        source.fresh_next = false;
        if (source.ending && source.line.empty() && !source.sender_waits) sources_.erase(id);
      }
    }
    let_go();
    run(std::nullopt);
  }

  static constexpr std::uint64_t kServed = std::uint64_t{1} << 40;
  std::vector<ModelClient> clients_;
  std::map<std::uint64_t, ModelSource> sources_;
  std::deque<std::uint64_t> runnable_;
  std::set<std::uint64_t> holding_;
  std::uint64_t arrivals_ = 0;
  std::uint64_t first_seen_ = 0;
  std::uint64_t serials_ = 0;
  Planned closing_request_;
};

// Runs every ready handler; waiting clients stay waiting.
void settle(boost::asio::io_context& ioc) {
  ioc.restart();
  while (ioc.poll() > 0) {
  }
}

// The clock the queue is given, answering as the model counts.
struct PlannedClock {
  ClockPlan plan;
  std::size_t whole_asked = 0;
  std::size_t backlog_asked = 0;
  bool operator()(DrainShare share) {
    switch (share) {
      case DrainShare::kWhole: return ++whole_asked >= plan.whole;
      case DrainShare::kHalf: return whole_asked >= plan.half;
      case DrainShare::kBacklog: return ++backlog_asked >= plan.backlog;
    }
    return false;
  }
};

// One seed's run: the queue and the model side by side.
class SeedRun {
 public:
  explicit SeedRun(unsigned seed) : random_(seed), queue_(CommandQueueLimits{kTotal, kPerSourceCommands, kPerSourceBytes, kHeldShare}) {
    for (std::uint64_t id = 0; id <= kClients; ++id) clients_[id].id = id;
    for (Client& c : clients_) c.script.reserve(kSteps * 4);
  }

  void step() {
    const int pick = roll(100);
    if (pick < 40) {
      send_requests();
    } else if (pick < 80) {
      drain();
    } else if (pick < 92) {
      end_saves(false);
    } else {
      close_one();
    }
  }

  // Every save ends, every client closes, and the queue is drained to nothing.
  void finish() {
    for (int round = 0; round < 200 && (queue_.size() > 0 || !model_.holding_sources().empty() || busy()); ++round) {
      end_saves(true);
      drain_all();
    }
    for (std::uint64_t id = 1; id <= kClients; ++id) {
      if (clients_[id].phase != Phase::kClosed && !clients_[id].running) start(id, {plan_last()}, true);
    }
    release();
    settle(ioc_);
    model_.run(std::nullopt);
    check("closing");
    for (int round = 0; round < 200 && queue_.size() > 0; ++round) {
      end_saves(true);
      drain_all();
    }
    EXPECT_EQ(queue_.size(), 0u);
    EXPECT_EQ(queue_.bytes(), 0u);
    EXPECT_EQ(queue_.held_bytes(), 0u);
    EXPECT_EQ(queue_.sources(), 0u);
  }

  bool failed() const { return ::testing::Test::HasFailure(); }

 private:
  int roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::size_t between(std::size_t least, std::size_t most) {
    return std::uniform_int_distribution<std::size_t>(least, most)(random_);
  }
  bool busy() const {
    for (std::uint64_t id = 1; id <= kClients; ++id) {
      if (clients_[id].running) return true;
    }
    return false;
  }

  Planned plan_request() {
    Planned r;
    r.serial = ++serial_;
    r.bytes = between(kLeastBytes, kMostBytes);
    r.room = r.bytes + between(0, kMostDecodeSlack);
    const int kind = roll(10);
    r.heavy = kind >= 6;
    r.save = kind == 9;
    r.holds = r.save && roll(4) != 0;
    plans_[r.serial] = r;
    return r;
  }
  Planned plan_last() {
    Planned r;
    r.serial = ++serial_;
    r.last = true;
    plans_[r.serial] = r;
    return r;
  }

  // Gives a client requests to send, and the model too unless it is told of them apart.
  void start(std::uint64_t id, const std::vector<Planned>& requests, bool spawn, bool tell_model = true) {
    Client& c = clients_[id];
    c.script.insert(c.script.end(), requests.begin(), requests.end());
    for (const Planned& request : requests) senders_[request.serial] = id;
    if (tell_model) model_.give(id, requests, spawn);
    if (spawn) {
      c.running = true;
      if (!c.spawned) {
        c.spawned = true;
        c.gate = std::make_shared<WakeSignal>(ioc_.get_executor());
        boost::asio::co_spawn(ioc_, run_client(queue_, c), boost::asio::detached);
        settle(ioc_);
      }
      gated_.push_back(id);
    }
  }
  // The clients started since the last call go on, in the order they were started.
  void release() {
    for (const std::uint64_t id : gated_) clients_[id].gate->wake();
    gated_.clear();
  }

  // A client that is not closed gets one to three requests; sometimes an allocation fails while
  // they go in.
  void send_requests() {
    const auto id = static_cast<std::uint64_t>(1 + roll(kClients));
    Client& c = clients_[id];
    // A closed client connects again once the queue has forgotten it.
    if (c.phase == Phase::kDead || (c.phase == Phase::kClosed && model_.knows(id))) return;
    std::vector<Planned> requests;
    for (int i = 0, n = 1 + roll(3); i < n; ++i) requests.push_back(plan_request());
    const bool spawn = !c.running;
    start(id, requests, spawn);
    release();
    std::optional<Failure> failure;
    if (roll(5) == 0) {
      testing_support::FailingAllocation no_memory(between(0, kMostAllocationsBeforeFailure));
      settle(ioc_);
      if (no_memory.failed()) failure = find_failure();
      ASSERT_TRUE(!no_memory.failed() || failure) << "an allocation failed outside the clients' steps";
    } else {
      settle(ioc_);
    }
    model_.run(failure);
    check("send");
  }
  std::optional<Failure> find_failure() {
    for (Client& c : clients_) {
      if (c.failed_serial && !c.failure_seen) {
        c.failure_seen = true;
        return Failure{c.id, *c.failed_serial, c.failed_at};
      }
    }
    return std::nullopt;
  }

  // A client that is not running closes its connection.
  void close_one() {
    const auto id = static_cast<std::uint64_t>(1 + roll(kClients));
    if (clients_[id].running || clients_[id].phase == Phase::kClosed) return;
    start(id, {plan_last()}, true);
    release();
    settle(ioc_);
    model_.run(std::nullopt);
    check("close");
  }

  // Some of the saves that hold their senders end (all when `all`).
  void end_saves(bool all) {
    std::vector<std::uint64_t> ending;
    for (const std::uint64_t id : model_.holding_sources()) {
      if (all || roll(2) == 0) ending.push_back(id);
    }
    if (ending.empty()) return;
    if (!all && roll(8) == 0) {
      testing_support::FailingAllocation no_memory(0);
      try {
        queue_.resume(ending);
      } catch (const std::bad_alloc&) {
        settle(ioc_);
        check("a resume without memory");
        return;  // nothing changed: the saves end later
      }
    } else {
      queue_.resume(ending);
    }
    for (const std::uint64_t id : ending) holding_[id] = false;
    settle(ioc_);
    model_.resume(ending);
    check("resume");
  }

  void drain() {
    const DrainLimits limits{between(1, kMostDrainTotal), between(1, kMostDrainPerSource)};
    ClockPlan clock;
    clock.whole = roll(3) == 0 ? between(1, kMostClockCommands) : kMostClockCommands + 1;
    clock.half = roll(3) == 0 ? between(1, kMostClockCommands) : kMostClockCommands + 1;
    clock.backlog = roll(3) == 0 ? between(1, kMostClockCommands) : kMostClockCommands + 1;
    std::optional<std::size_t> close_at;
    std::uint64_t closing = 0;
    if (roll(6) == 0) {
      closing = static_cast<std::uint64_t>(1 + roll(kClients));
      if (!clients_[closing].running && clients_[closing].phase != Phase::kClosed) close_at = between(1, 4);
    }
    const bool no_memory = !close_at && roll(6) == 0;
    run_drain(limits, clock, close_at, closing, no_memory);
  }
  void drain_all() {
    run_drain(DrainLimits{}, ClockPlan{kDrainTotal + 1, kDrainTotal + 1, kDrainTotal + 1}, std::nullopt, 0, false);
  }

  void run_drain(DrainLimits limits, ClockPlan plan, std::optional<std::size_t> close_at, std::uint64_t closing,
                 bool no_memory) {
    std::vector<std::uint64_t> applied;
    applied.reserve(kMostDrainTotal + kDrainTotal);
    Planned last;
    if (close_at) last = plan_last();
    const auto apply = [&](Request command) {
      applied.push_back(command.serial);
      const Planned& request = plans_.at(command.serial);
      if (request.save && request.holds) holding_[command.source] = true;
      if (close_at && applied.size() == *close_at) {
        start(closing, {last}, true, false);  // the model's drain closes it at the same point
        release();
        settle(ioc_);
      }
    };
    const auto held = [&](std::uint64_t source) { return holding_[source]; };
    bool ran = true;
    if (no_memory) {
      testing_support::FailingAllocation failing(between(0, 2));
      try {
        queue_.drain(apply, limits, PlannedClock{plan}, held);
      } catch (const std::bad_alloc&) {
        ran = false;
      }
    } else {
      queue_.drain(apply, limits, PlannedClock{plan}, held);
    }
    settle(ioc_);
    if (ran) {
      model_.plan_close(last);
      const std::vector<std::uint64_t> expected = model_.drain(limits, plan, close_at, closing);
      EXPECT_EQ(applied, expected) << "drain " << limits.total << "/" << limits.per_source;
      for (const std::uint64_t serial : applied) check_order(serial);
    }
    check("drain");
  }

  // Each connection's commands are applied in the order it sent them.
  void check_order(std::uint64_t serial) {
    const std::uint64_t source = source_of(serial);
    EXPECT_GT(serial, last_applied_[source]) << "source " << source;
    last_applied_[source] = serial;
  }
  std::uint64_t source_of(std::uint64_t serial) const { return senders_.at(serial); }

  void check(const char* after) {
    SCOPED_TRACE(after);
    for (std::uint64_t id = 1; id <= kClients; ++id) {
      EXPECT_EQ(clients_[id].phase, model_.client(id).phase) << "client " << id;
    }
    EXPECT_EQ(queue_.size(), model_.count());
    EXPECT_EQ(queue_.bytes(), model_.total());
    EXPECT_EQ(queue_.held_bytes(), model_.held_total());
    EXPECT_LE(queue_.bytes(), kTotal);
    // No request is larger than the share, so held sources never pass it: no reader whose source is
    // not held ever waits for what they hold beyond it.
    EXPECT_LE(queue_.held_bytes(), kHeldShare);
  }

  std::mt19937 random_;
  boost::asio::io_context ioc_;
  Queue queue_;
  Model model_;
  std::array<Client, kClients + 1> clients_;
  std::map<std::uint64_t, Planned> plans_;
  std::map<std::uint64_t, std::uint64_t> senders_;
  // Whether each client's save holds it; apart from the model's own record, and touched without
  // allocating while a drain runs.
  std::array<bool, kClients + 1> holding_{};
  std::map<std::uint64_t, std::uint64_t> last_applied_;
  std::uint64_t serial_ = 0;
  std::vector<std::uint64_t> gated_;
};

TEST(CommandQueueModel, AgreesWithAModelOfItsRulesOverRandomClientsDrainsAndFailures) {
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    SeedRun run(static_cast<unsigned>(seed));
    for (int step = 0; step < kSteps && !run.failed(); ++step) run.step();
    if (!run.failed()) run.finish();
    if (run.failed()) break;
  }
}

}  // namespace command_queue_model_test
}  // namespace ormela::server::network
