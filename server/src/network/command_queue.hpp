#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "network/wake_signal.hpp"

namespace ormela::server::network {

// Memory for client requests waiting for the game loop, all connections together: a request counts,
// at the size it holds once decoded, from the moment its connection's reader takes it until the
// game loop has handled it (queued, held for its connection, or waiting in its reader for room).
// A reader that finds the total at this bound waits before it reads its next request, so further
// requests stay in the socket.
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
// The bytes of every command count toward one total from the moment it is sent until the drain
// has applied it, whatever it waits for: its turn, its source's room, or the end of a hold on its
// source. Readers ask wait_for_room before they take their next request.
//
// Each source has its own line of commands. The sources with commands to apply take their turns
// in a list, the one served longest ago first; a held source leaves that list until it is resumed,
// so a drain never visits what it cannot apply, however many sources are held.
template <class Command>
class CommandQueue {
 public:
  explicit CommandQueue(CommandQueueLimits limits = {}) : limits_(limits) {}

  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Returns once the total is below its bound, at once when it is (or the queue is closed); readers
  // that wait are let go in the order they came, all of them once the total is below the bound.
  boost::asio::awaitable<void> wait_for_room() {
    const boost::asio::any_io_executor executor = co_await boost::asio::this_coro::executor;
    std::shared_ptr<WakeSignal> wake;
    {
      std::lock_guard lock(mutex_);
      if (closed_ || bytes_ < limits_.bytes) co_return;
      wake = std::make_shared<WakeSignal>(executor);
      waiting_readers_.push_back(wake);
    }
    co_await wake->sleep();
  }

  // Queues a command of `bytes` bytes from `source`, counted in the total at once, and waits while
  // the source is at its own bound (a command larger than the source's byte bound still goes in
  // when nothing of its source is queued). False when the queue has been closed (the command is
  // then dropped and no longer counted). One task sends for a source at a time.
  boost::asio::awaitable<bool> send(Command command, std::uint64_t source = 0, std::size_t bytes = 0) {
    const boost::asio::any_io_executor executor = co_await boost::asio::this_coro::executor;
    std::shared_ptr<WakeSignal> wake;
    bool counted = false;
    for (;;) {
      switch (try_put(command, source, bytes, counted, wake, executor)) {
        case Put::kQueued: co_return true;
        case Put::kClosed: co_return false;
        case Put::kWait: break;
      }
      // Woken when one of the source's commands is taken (or the queue closes); then look again.
      co_await wake->sleep();
    }
  }

  // Applies `apply` to commands that were queued when the call began: no more than
  // `limits.total` of them, and no more than `limits.per_source` from any one source, each
  // source's in their queue order. Sources take turns, one command each per round, and the source
  // served longest ago goes first, so one source's costly commands delay another's by at most
  // one call. `out_of_time` is asked after each command; once it says yes the drain stops.
  // `held` is asked before each command of a source: a held source's commands are not applied (a
  // source may become held by one of its own commands, its later ones then wait) and the source
  // leaves the turns until resume() brings it back. Commands not applied stay queued in their
  // order, and commands that arrive meanwhile wait for the next call, so a flood of senders cannot
  // keep the caller draining. Returns how many were applied.
  template <class Apply, class OutOfTime = NeverOutOfTime, class Held = NoSourceHeld>
  std::size_t drain(Apply&& apply, DrainLimits limits = {}, OutOfTime&& out_of_time = {}, Held&& held = {}) {
    turn_.clear();
    {
      std::lock_guard lock(mutex_);
      for (Source* source = first_; source != nullptr && turn_.size() < limits.total; source = source->next) {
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

  // Gives the sources their turns again once their hold has ended, in the order given, after the
  // sources waiting now. Their commands have counted all along, so nobody's room changes.
  void resume(std::span<const std::uint64_t> sources) {
    std::lock_guard lock(mutex_);
    for (const std::uint64_t id : sources) {
      const auto found = sources_.find(id);
      if (found == sources_.end() || !found->second.held) continue;
      found->second.held = false;
      if (!found->second.items.empty()) link_last(found->second);
    }
  }

  // Ends the queue: waiting senders and readers are released and every later send fails.
  void close() {
    std::vector<std::shared_ptr<WakeSignal>> woken;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      for (auto& reader : waiting_readers_) woken.push_back(std::move(reader));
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
  // own room. Kept while it has commands or a waiting sender.
  struct Source {
    explicit Source(std::uint64_t source_id) : id(source_id) {}
    std::uint64_t id;
    std::deque<Entry> items;
    std::size_t bytes = 0;  // of its queued commands
    std::shared_ptr<WakeSignal> waiting;
    bool held = false;     // out of the turns until resumed
    bool in_turns = false;
    Source* prev = nullptr;
    Source* next = nullptr;
    // The drain's own, touched by the game loop alone.
    std::size_t due = 0;  // commands this drain may apply
    std::size_t taken = 0;
    std::size_t taken_bytes = 0;
    bool stopped = false;  // found held in this drain
  };
  enum class Put { kQueued, kWait, kClosed };

  // One look at the room for a sender; `counted` tells whether the command's bytes are in the total
  // already. A failure to queue (no memory) takes them out again.
  Put try_put(Command& command, std::uint64_t id, std::size_t bytes, bool& counted,
              std::shared_ptr<WakeSignal>& wake, const boost::asio::any_io_executor& executor) {
    std::vector<std::shared_ptr<WakeSignal>> woken;
    Put outcome = Put::kWait;
    {
      std::lock_guard lock(mutex_);
      if (closed_) {
        if (counted) uncount(bytes, woken);
        counted = false;
        outcome = Put::kClosed;
      } else {
        try {
          Source& source = sources_.try_emplace(id, id).first->second;
          const bool fits = source.items.empty() || (source.items.size() < limits_.per_source_commands &&
                                                      source.bytes + bytes <= limits_.per_source_bytes);
          if (!counted) bytes_ += bytes;
          counted = true;
          if (fits) {
            source.items.push_back(Entry{std::move(command), bytes});
            source.bytes += bytes;
            ++count_;
            if (!source.held && !source.in_turns) link_last(source);
            outcome = Put::kQueued;
          } else {
            if (!wake) wake = std::make_shared<WakeSignal>(executor);
            source.waiting = wake;
          }
        } catch (...) {
          if (counted) uncount(bytes, woken);
          counted = false;
          forget_if_idle(id);
          throw;
        }
      }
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

  // The end of a drain: what it applied leaves the total, served sources go to the end of the
  // turns in the order they were served, held ones leave them, and the senders and readers that
  // the freed room lets go are woken.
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
        if (source->held || source->items.empty()) {
          unlink(*source);
        } else if (source->taken > 0) {
          unlink(*source);
          link_last(*source);
        }
        if (source->items.empty() && !source->waiting) sources_.erase(source->id);
      }
      turn_.clear();
      if (bytes_ < limits_.bytes) take_waiting_readers(woken);
    }
    for (auto& wake : woken) wake->wake();
  }

  // Call with the mutex held.
  void uncount(std::size_t bytes, std::vector<std::shared_ptr<WakeSignal>>& woken) {
    bytes_ -= bytes;
    if (bytes_ < limits_.bytes) take_waiting_readers(woken);
  }
  void take_waiting_readers(std::vector<std::shared_ptr<WakeSignal>>& woken) {
    for (auto& reader : waiting_readers_) woken.push_back(std::move(reader));
    waiting_readers_.clear();
  }
  void forget_if_idle(std::uint64_t id) {
    const auto found = sources_.find(id);
    if (found != sources_.end() && found->second.items.empty() && !found->second.waiting &&
        !found->second.in_turns) {
      sources_.erase(found);
    }
  }
  void link_last(Source& source) {
    source.prev = last_;
    source.next = nullptr;
    (last_ != nullptr ? last_->next : first_) = &source;
    last_ = &source;
    source.in_turns = true;
  }
  void unlink(Source& source) {
    if (!source.in_turns) return;
    (source.prev != nullptr ? source.prev->next : first_) = source.next;
    (source.next != nullptr ? source.next->prev : last_) = source.prev;
    source.prev = source.next = nullptr;
    source.in_turns = false;
  }

  const CommandQueueLimits limits_;
  mutable std::mutex mutex_;
  // Stable places: the turns link sources by address, and the drain keeps them across its steps.
  std::unordered_map<std::uint64_t, Source> sources_;
  // The sources with commands to apply and no hold, the one to serve first at the front.
  Source* first_ = nullptr;
  Source* last_ = nullptr;
  // Commands queued, and the bytes counted (those of senders still waiting for their source's
  // room included).
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
  bool closed_ = false;
  // Readers waiting for the total to fall below its bound, in the order they came.
  std::vector<std::shared_ptr<WakeSignal>> waiting_readers_;
  // The sources a drain serves, and those of them with a command due in the round, kept to reuse
  // their storage.
  std::vector<Source*> turn_;
  std::vector<Source*> active_;
};

}  // namespace ormela::server::network
