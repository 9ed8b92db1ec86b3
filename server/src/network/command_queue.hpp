#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/intrusive/set.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "network/wake_signal.hpp"

namespace ormela::server::network {

// Memory for client requests waiting for the game loop, all connections together: a request counts
// from the moment its connection's reader has read it until the game loop has handled it (queued,
// held for its connection, or waiting in its reader for its connection's room). Before decoding it
// counts at the most its frame can decode to; once decoded, at the size it holds. A reader whose
// frame finds no room waits, holding the frame's bytes only, and further requests stay in the
// socket.
inline constexpr std::size_t kCommandQueueBytes = 64 * 1024 * 1024;
// One drain applies at most this many commands in all, and at most this many from any one
// connection.
inline constexpr std::size_t kDrainTotal = 4096;
inline constexpr std::size_t kDrainPerSource = 64;
// One connection has at most this many commands queued, and at most this many bytes of them: past
// either only its own reader waits, so a connection whose commands are held (its later requests
// waiting for a save's answer) keeps no other connection's requests out but through the total.
inline constexpr std::size_t kQueuedPerSource = 64;
inline constexpr std::size_t kQueuedBytesPerSource = 1024 * 1024;

struct CommandQueueLimits {
  std::size_t bytes = kCommandQueueBytes;
  std::size_t per_source_commands = kQueuedPerSource;
  std::size_t per_source_bytes = kQueuedBytesPerSource;
};

// How much one drain may take: in all, and from any one source.
struct DrainLimits {
  std::size_t total = kDrainTotal;
  std::size_t per_source = kDrainPerSource;
};

// The drain's clock for callers without a time bound.
struct NeverOutOfTime {
  bool operator()() const { return false; }
};

// The drain's test of held sources for callers that hold none.
struct NoSourceHeld {
  bool operator()(std::uint64_t) const { return false; }
};

// The one queue from the connection tasks to the game loop: many senders, one receiver. Each
// command carries its source (the connection) and the bytes it holds. Senders wait for room; the
// game loop only ever takes what is ready, never waits.
//
// The bytes of every request count toward one total from the moment its reader takes room for it
// (take_room, before decoding) until the drain has applied it, whatever it waits for: its turn,
// its source's room, or the end of a hold on its source. Readers that find no room wait in the
// order they came and are let go in that order, each only once the total has room for it.
//
// Each source has its own line of commands. The sources with commands to apply take their turns in
// order of the drain that last applied one of their commands, the one served longest ago first (a
// source never served before all others): a source keeps that place while it has nothing queued, so
// one that asks now and then goes before sources served a moment ago, however many commands they
// have waiting. A held source leaves the turns until it is resumed, so a drain never visits what it
// cannot apply, however many sources are held. A source is remembered until its last command
// (send_last) has been applied.
template <class Command>
class CommandQueue {
 public:
  explicit CommandQueue(CommandQueueLimits limits = {}) : limits_(limits) {}

  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Room in the total that a reader holds for a request it has read but not yet decoded (or whose
  // command it has not yet sent); given back when let go, or spent by send. Empty when the queue was
  // closed before the room was given.
  class Room {
   public:
    Room() = default;
    Room(Room&& other) noexcept
        : queue_(std::exchange(other.queue_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
    Room& operator=(Room&& other) noexcept {
      if (this != &other) {
        give_back();
        queue_ = std::exchange(other.queue_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
      }
      return *this;
    }
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;
    ~Room() { give_back(); }

    explicit operator bool() const { return queue_ != nullptr; }

   private:
    friend class CommandQueue;
    Room(CommandQueue* queue, std::size_t bytes) : queue_(queue), bytes_(bytes) {}
    void give_back() noexcept {
      if (queue_ != nullptr) queue_->give_back_room(bytes_);
      queue_ = nullptr;
      bytes_ = 0;
    }
    // The bytes pass to the count of the command sent with it; the room is then empty.
    std::size_t spend() noexcept {
      queue_ = nullptr;
      return std::exchange(bytes_, 0);
    }

    CommandQueue* queue_ = nullptr;
    std::size_t bytes_ = 0;
  };

  // Takes `bytes` of room in the total for a request that has been read: at once when no reader
  // waits before it and the total has room (or nothing at all is counted, so that a request larger
  // than the whole bound still goes in alone); otherwise after the readers that came before it,
  // once the total has room for it. An empty room when the queue is closed.
  boost::asio::awaitable<Room> take_room(std::size_t bytes) {
    const boost::asio::any_io_executor executor = co_await boost::asio::this_coro::executor;
    std::shared_ptr<RoomRequest> request;
    bool given = false;
    {
      std::lock_guard lock(mutex_);
      if (closed_) {
        // Nothing more is applied: no room is given.
      } else if (waiting_readers_.empty() && has_room_for(bytes)) {
        bytes_ += bytes;
        given = true;
      } else {
        request = std::make_shared<RoomRequest>(executor, bytes);
        waiting_readers_.push_back(request);
      }
    }
    if (request) {
      // The sleeper keeps its signal alive: whoever wakes it may drop the request's hold on it.
      const std::shared_ptr<WakeSignal> wake = request->wake;
      co_await wake->sleep();
      given = request->given;
    }
    if (!given) co_return Room{};
    co_return Room(this, bytes);
  }

  // Queues a command of `bytes` bytes from `source`, counted in the total at once (in place of
  // `room`, which the reader took for it), and waits while the source is at its own bound, its
  // held commands included (a command larger than the source's byte bound still goes in when
  // nothing of its source is queued). False when the queue has been closed (the command is then
  // dropped and no longer counted). One task sends for a source at a time. `last` marks the
  // source's last command (see send_last).
  boost::asio::awaitable<bool> send(Command command, std::uint64_t source = 0, std::size_t bytes = 0,
                                    Room room = {}, bool last = false) {
    const boost::asio::any_io_executor executor = co_await boost::asio::this_coro::executor;
    std::shared_ptr<WakeSignal> wake;
    bool counted = false;
    for (;;) {
      switch (try_put(command, source, bytes, room, last, counted, wake, executor)) {
        case Put::kQueued: co_return true;
        case Put::kClosed: co_return false;
        case Put::kWait: break;
      }
      // Woken when one of the source's commands is taken (or the queue closes); then look again.
      co_await wake->sleep();
    }
  }

  // Queues the last command of `source`, as send does: once it has been applied, the source and
  // its place in the turns are forgotten.
  boost::asio::awaitable<bool> send_last(Command command, std::uint64_t source, std::size_t bytes = 0) {
    return send(std::move(command), source, bytes, Room{}, true);
  }

  // Applies `apply` to commands that were queued when the call began: no more than
  // `limits.total` of them, and no more than `limits.per_source` from any one source, each
  // source's in their queue order. Sources take turns, one command each per round, and the source
  // whose commands were last applied longest ago goes first, so one source's costly commands delay
  // another's by at most one call. `out_of_time` is asked after each command; once it says yes the
  // drain stops. `held` is asked before each command of a source: a held source's commands are not
  // applied (a source may become held by one of its own commands, its later ones then wait) and the
  // source leaves the turns until resume() brings it back. Commands not applied stay queued in their
  // order, and commands that arrive meanwhile wait for the next call, so a flood of senders cannot
  // keep the caller draining. Returns how many were applied.
  template <class Apply, class OutOfTime = NeverOutOfTime, class Held = NoSourceHeld>
  std::size_t drain(Apply&& apply, DrainLimits limits = {}, OutOfTime&& out_of_time = {}, Held&& held = {}) {
    turn_.clear();
    {
      std::lock_guard lock(mutex_);
      for (auto it = turns_.begin(); it != turns_.end() && turn_.size() < limits.total; ++it) {
        Source* source = &*it;
        source->due = std::min(source->items.size(), limits.per_source);
        source->taken = 0;
        source->taken_bytes = 0;
        source->stopped = false;
        turn_.push_back(source);
      }
    }

    std::size_t applied = 0;
    bool stopped = false;
    // The sources with a command due in the round, in their turn order.
    active_.assign(turn_.begin(), turn_.end());
    for (std::size_t round = 0; !active_.empty() && !stopped; ++round) {
      for (Source* source : active_) {
        if (round >= source->due) continue;
        if (held(source->id)) {
          source->stopped = true;
          continue;
        }
        if (applied >= limits.total) {
          stopped = true;
          break;
        }
        Entry entry = take_front(*source);
        ++applied;
        ++source->taken;
        source->taken_bytes += entry.bytes;
        apply(std::move(entry.command));
        if (out_of_time()) {
          stopped = true;
          break;
        }
      }
      std::erase_if(active_, [round](const Source* source) { return source->stopped || source->due <= round + 1; });
    }
    // A source that became held by its last command applied holds the rest too.
    for (Source* source : turn_) {
      if (!source->stopped && source->taken > 0 && held(source->id)) source->stopped = true;
    }
    settle_turn();
    return applied;
  }

  // Gives the sources their turns again once their hold has ended, each in its place by the drain
  // that last applied one of its commands. Their commands have counted all along, so nobody's room
  // changes.
  void resume(std::span<const std::uint64_t> sources) {
    std::lock_guard lock(mutex_);
    for (const std::uint64_t id : sources) {
      const auto found = sources_.find(id);
      if (found == sources_.end() || !found->second.held) continue;
      found->second.held = false;
      if (!found->second.items.empty()) link(found->second);
    }
  }

  // Ends the queue: waiting senders and readers are released and every later send fails.
  void close() {
    std::vector<std::shared_ptr<WakeSignal>> woken;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      for (auto& reader : waiting_readers_) woken.push_back(reader->wake);
      waiting_readers_.clear();
      for (auto& [id, source] : sources_) {
        if (source.waiting) woken.push_back(std::move(source.waiting));
      }
    }
    for (auto& wake : woken) wake->wake();
  }

  // Commands queued now, in all and from one source; the bytes counted in the total.
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  std::size_t bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  // The sources remembered for their place in the turns.
  std::size_t sources() const {
    std::lock_guard lock(mutex_);
    return sources_.size();
  }
  std::size_t size_from(std::uint64_t source) const {
    std::lock_guard lock(mutex_);
    const auto found = sources_.find(source);
    return found == sources_.end() ? 0 : found->second.items.size();
  }

 private:
  struct Entry {
    Command command;
    std::size_t bytes = 0;
  };
  // One source's line, its place among the turns and its sender when that waits for the source's
  // own room. Kept until its last command has been applied.
  struct Source : boost::intrusive::set_base_hook<> {
    explicit Source(std::uint64_t source_id, std::uint64_t arrival_order) : id(source_id), arrival(arrival_order) {}
    std::uint64_t id;
    // Its place in the turns: the serial of the service that last applied one of its commands (0:
    // never served), then the order in which sources were first seen.
    std::uint64_t served = 0;
    std::uint64_t arrival = 0;
    std::deque<Entry> items;
    std::size_t bytes = 0;  // of its queued commands
    std::shared_ptr<WakeSignal> waiting;
    bool held = false;     // out of the turns until resumed
    bool in_turns = false;
    bool ending = false;   // its last command has been queued
    // The drain's own, touched by the game loop alone.
    std::size_t due = 0;  // commands this drain may apply
    std::size_t taken = 0;
    std::size_t taken_bytes = 0;
    bool stopped = false;  // found held in this drain
  };
  struct ServedLongestAgoFirst {
    bool operator()(const Source& a, const Source& b) const {
      return std::tie(a.served, a.arrival) < std::tie(b.served, b.arrival);
    }
  };
  using Turns = boost::intrusive::multiset<Source, boost::intrusive::compare<ServedLongestAgoFirst>>;
  // A reader waiting for room in the total, and whether it was given.
  struct RoomRequest {
    RoomRequest(const boost::asio::any_io_executor& executor, std::size_t wanted)
        : wake(std::make_shared<WakeSignal>(executor)), bytes(wanted) {}
    std::shared_ptr<WakeSignal> wake;
    std::size_t bytes;
    bool given = false;
  };
  enum class Put { kQueued, kWait, kClosed };

  // One look at the room for a sender; `counted` tells whether the command's bytes are in the total
  // already (the reader's room is spent on them the first time). A failure to queue (no memory)
  // takes them out again.
  Put try_put(Command& command, std::uint64_t id, std::size_t bytes, Room& room, bool last, bool& counted,
              std::shared_ptr<WakeSignal>& wake, const boost::asio::any_io_executor& executor) {
    std::vector<std::shared_ptr<WakeSignal>> woken;
    Put outcome = Put::kWait;
    {
      std::lock_guard lock(mutex_);
      if (!counted) {
        bytes_ = bytes_ + bytes - room.spend();
        counted = true;
      }
      if (closed_) {
        uncount(bytes, woken);
        counted = false;
        outcome = Put::kClosed;
      } else {
        try {
          const auto [found, first_seen] = sources_.try_emplace(id, id, next_arrival_);
          if (first_seen) ++next_arrival_;
          Source& source = found->second;
          const bool fits = source.items.empty() || (source.items.size() < limits_.per_source_commands &&
                                                      source.bytes + bytes <= limits_.per_source_bytes);
          if (fits) {
            source.items.push_back(Entry{std::move(command), bytes});
            source.bytes += bytes;
            source.ending = source.ending || last;
            ++count_;
            if (!source.held && !source.in_turns) link(source);
            outcome = Put::kQueued;
          } else {
            if (!wake) wake = std::make_shared<WakeSignal>(executor);
            source.waiting = wake;
          }
        } catch (...) {
          uncount(bytes, woken);
          counted = false;
          forget_if_unknown(id);
          // Readers let go by the room given back are woken before the failure goes on; a wake-up
          // only posts to the reader's executor.
          for (auto& reader : woken) reader->wake();
          throw;
        }
      }
      // The room taken before decoding may have been larger than what the command holds.
      grant_waiting_readers(woken);
    }
    for (auto& reader : woken) reader->wake();
    return outcome;
  }

  Entry take_front(Source& source) {
    std::lock_guard lock(mutex_);
    Entry entry = std::move(source.items.front());
    source.items.pop_front();
    return entry;
  }

  // The end of a drain: what it applied leaves the total; served sources take their new place in
  // the turns, in the order they were served; held ones and those with nothing left leave the
  // turns (keeping their place for when they come back); and the senders and readers that the
  // freed room lets go are woken.
  void settle_turn() {
    std::vector<std::shared_ptr<WakeSignal>> woken;
    {
      std::lock_guard lock(mutex_);
      for (Source* source : turn_) {
        count_ -= source->taken;
        bytes_ -= source->taken_bytes;
        source->bytes -= source->taken_bytes;
        if (source->taken > 0 && source->waiting) woken.push_back(std::move(source->waiting));
        if (source->stopped) source->held = true;
        if (source->taken > 0) {
          unlink(*source);
          source->served = ++serve_serial_;
        }
        if (source->held || source->items.empty()) {
          unlink(*source);
        } else if (!source->in_turns) {
          link(*source);
        }
        if (source->ending && source->items.empty() && !source->waiting) sources_.erase(source->id);
      }
      turn_.clear();
      grant_waiting_readers(woken);
    }
    for (auto& wake : woken) wake->wake();
  }

  // Whether the total has room for `bytes` more: a request larger than the whole bound has room
  // when nothing else is counted. Call with the mutex held.
  bool has_room_for(std::size_t bytes) const { return bytes_ == 0 || bytes_ + bytes <= limits_.bytes; }

  // Lets waiting readers go, first come first, each while the total has room for it (the first that
  // does not fit keeps the rest waiting behind it). A reader whose wake-up finds no memory to be
  // listed stays waiting, uncounted, for the next change of the total. Call with the mutex held.
  void grant_waiting_readers(std::vector<std::shared_ptr<WakeSignal>>& woken) noexcept {
    while (!waiting_readers_.empty() && has_room_for(waiting_readers_.front()->bytes)) {
      RoomRequest& request = *waiting_readers_.front();
      try {
        woken.push_back(request.wake);
      } catch (...) {
        return;
      }
      bytes_ += request.bytes;
      request.given = true;
      waiting_readers_.pop_front();
    }
  }

  // A reader's room let go unspent.
  void give_back_room(std::size_t bytes) noexcept {
    std::vector<std::shared_ptr<WakeSignal>> woken;
    {
      std::lock_guard lock(mutex_);
      bytes_ -= bytes;
      grant_waiting_readers(woken);
    }
    for (auto& wake : woken) wake->wake();
  }

  // Call with the mutex held.
  void uncount(std::size_t bytes, std::vector<std::shared_ptr<WakeSignal>>& woken) noexcept {
    bytes_ -= bytes;
    grant_waiting_readers(woken);
  }
  // A source first seen by a send that failed: nothing of it is kept.
  void forget_if_unknown(std::uint64_t id) {
    const auto found = sources_.find(id);
    if (found != sources_.end() && found->second.items.empty() && !found->second.waiting &&
        !found->second.in_turns && found->second.served == 0) {
      sources_.erase(found);
    }
  }
  // Most sources that come into the turns were served last of all (just now, or in the last drain),
  // so the end is tried first: a right hint costs no search.
  void link(Source& source) {
    turns_.insert(turns_.end(), source);
    source.in_turns = true;
  }
  void unlink(Source& source) {
    if (!source.in_turns) return;
    turns_.erase(turns_.iterator_to(source));
    source.in_turns = false;
  }

  const CommandQueueLimits limits_;
  mutable std::mutex mutex_;
  // Stable places: the turns link sources by address, and the drain keeps them across its steps.
  std::unordered_map<std::uint64_t, Source> sources_;
  // The sources with commands to apply and no hold, the one to serve first at the front.
  Turns turns_;
  // The serial of the last service of a source, and the order of the next source first seen.
  std::uint64_t serve_serial_ = 0;
  std::uint64_t next_arrival_ = 1;
  // Commands queued, and the bytes counted (those of senders still waiting for their source's
  // room, and the rooms of readers, included).
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
  bool closed_ = false;
  // Readers waiting for room in the total, in the order they came.
  std::deque<std::shared_ptr<RoomRequest>> waiting_readers_;
  // The sources a drain serves, and those of them with a command due in the round, kept to reuse
  // their storage.
  std::vector<Source*> turn_;
  std::vector<Source*> active_;
};

}  // namespace ormela::server::network
