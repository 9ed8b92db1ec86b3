#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "network/wake_signal.hpp"

namespace ormela::server::network {

// Room for commands waiting for the game loop: at most this many, and at most this many bytes of
// client frames; connection tasks wait while either is reached.
inline constexpr std::size_t kCommandQueueCapacity = 4096;
inline constexpr std::size_t kCommandQueueBytes = 64 * 1024 * 1024;
// One drain takes at most this many commands from any one connection.
inline constexpr std::size_t kDrainPerSource = 64;

struct CommandQueueLimits {
  std::size_t commands = kCommandQueueCapacity;
  std::size_t bytes = kCommandQueueBytes;
};

// How much one drain may take: in all, and from any one source.
struct DrainLimits {
  std::size_t total = kCommandQueueCapacity;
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

// The one queue from the connection tasks to the game loop: many senders, one receiver, bounded
// in commands and in bytes. Senders wait for room; the game loop only ever takes what is ready,
// never waits. Each command carries its source (the connection) and its size in bytes.
template <class Command>
class CommandQueue {
 public:
  explicit CommandQueue(CommandQueueLimits limits = {}) : limits_(limits) {}
  explicit CommandQueue(std::size_t capacity) : CommandQueue(CommandQueueLimits{capacity, kCommandQueueBytes}) {}

  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Queues a command of `bytes` bytes from `source`, waiting while the queue is full (by count or
  // by bytes; a command larger than the byte limit still goes into an empty queue). False when
  // the queue has been closed (the command is then dropped). The caller's executor must run one
  // step at a time (a strand).
  boost::asio::awaitable<bool> send(Command command, std::uint64_t source = 0, std::size_t bytes = 0) {
    std::shared_ptr<WakeSignal> wake;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (closed_) co_return false;
        const bool fits_bytes = count_ == 0 || bytes_ + bytes <= limits_.bytes;
        if (count_ < limits_.commands && fits_bytes) {
          items_.push_back(Entry{std::move(command), source, bytes});
          ++count_;
          bytes_ += bytes;
          co_return true;
        }
        if (!wake) wake = std::make_shared<WakeSignal>(co_await boost::asio::this_coro::executor);
        waiting_senders_.push_back(wake);
      }
      // Woken when the receiver frees room (or the queue closes); then look again.
      co_await wake->sleep();
    }
  }

  // Applies `apply` to commands that were queued when the call began: no more than
  // `limits.total` of them, and no more than `limits.per_source` from any one source, each
  // source's in their queue order. Sources take turns, one command each per round, and the source
  // served longest ago goes first, so one source's costly commands delay another's by at most
  // one call. `out_of_time` is asked after each command; once it says yes the drain stops.
  // `held` is asked before each command of a source: a held source's commands are not applied
  // (a source may become held by one of its own commands, its later ones then wait). Commands not
  // applied stay queued in their order for the next call, ahead of later ones, and commands that
  // arrive meanwhile wait for the next call, so a flood of senders cannot keep the caller
  // draining. Returns how many were applied.
  template <class Apply, class OutOfTime = NeverOutOfTime, class Held = NoSourceHeld>
  std::size_t drain(Apply&& apply, DrainLimits limits = {}, OutOfTime&& out_of_time = {}, Held&& held = {}) {
    ++drain_count_;
    window_.clear();
    {
      std::lock_guard lock(mutex_);
      window_.reserve(items_.size());
      for (Entry& entry : items_) window_.push_back(Slot{std::move(entry), false});
      items_.clear();
    }
    group_by_source();

    std::size_t applied = 0;
    std::size_t applied_bytes = 0;
    bool stopped = false;
    for (std::size_t round = 0; round < limits.per_source && !stopped; ++round) {
      bool any = false;
      for (std::size_t r = 0; r < used_runs_ && !stopped; ++r) {
        SourceRun& run = runs_[order_[r]];
        if (round >= run.slots.size() || run.held) continue;
        if (held(run.source)) {
          run.held = true;
          continue;
        }
        if (applied >= limits.total) {
          stopped = true;
          break;
        }
        any = true;
        Slot& slot = window_[run.slots[round]];
        slot.applied = true;
        ++applied;
        applied_bytes += slot.entry.bytes;
        run.served = true;
        apply(std::move(slot.entry.command));
        stopped = out_of_time();
      }
      if (!any) break;
    }
    remember_served();

    {
      std::lock_guard lock(mutex_);
      // What was not applied goes back to the front, in its order, ahead of later arrivals.
      for (auto it = window_.rbegin(); it != window_.rend(); ++it) {
        if (!it->applied) items_.push_front(std::move(it->entry));
      }
      count_ -= applied;
      bytes_ -= applied_bytes;
    }
    window_.clear();
    wake_senders(applied);
    return applied;
  }

  // Ends the queue: senders waiting for room are released and every later send fails.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_senders(static_cast<std::size_t>(-1));
  }

  // Commands and bytes queued now.
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  std::size_t bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  struct Entry {
    Command command;
    std::uint64_t source = 0;
    std::size_t bytes = 0;
  };
  struct Slot {
    Entry entry;
    bool applied = false;
  };
  // The commands of one source in a drain's window: their places in the window, in order.
  struct SourceRun {
    std::uint64_t source = 0;
    std::uint64_t last_served = 0;  // the drain that last applied one of its commands; 0: none
    std::vector<std::size_t> slots;
    bool served = false;
    bool held = false;  // its remaining commands wait for a later call
  };

  // Splits the window into one run per source and orders the runs: served longest ago first,
  // then by first appearance.
  void group_by_source() {
    run_index_.clear();
    used_runs_ = 0;
    for (std::size_t i = 0; i < window_.size(); ++i) {
      const std::uint64_t source = window_[i].entry.source;
      auto [it, added] = run_index_.try_emplace(source, used_runs_);
      if (added) {
        if (used_runs_ == runs_.size()) runs_.emplace_back();
        SourceRun& run = runs_[used_runs_++];
        run.source = source;
        const auto served = last_served_.find(source);
        run.last_served = served == last_served_.end() ? 0 : served->second;
        run.slots.clear();
        run.served = false;
        run.held = false;
      }
      runs_[it->second].slots.push_back(i);
    }
    order_.resize(used_runs_);
    for (std::size_t r = 0; r < used_runs_; ++r) order_[r] = r;
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return runs_[a].last_served < runs_[b].last_served; });
  }

  // Keeps, for the sources that had commands waiting, when each was last served.
  void remember_served() {
    served_scratch_.clear();
    for (std::size_t r = 0; r < used_runs_; ++r) {
      const SourceRun& run = runs_[r];
      served_scratch_[run.source] = run.served ? drain_count_ : run.last_served;
    }
    last_served_.swap(served_scratch_);
  }

  // Wakes up to `count` waiting senders, oldest first.
  void wake_senders(std::size_t count) {
    std::vector<std::shared_ptr<WakeSignal>> woken;
    {
      std::lock_guard lock(mutex_);
      while (count-- > 0 && !waiting_senders_.empty()) {
        woken.push_back(std::move(waiting_senders_.front()));
        waiting_senders_.pop_front();
      }
    }
    for (auto& wake : woken) wake->wake();
  }

  const CommandQueueLimits limits_;
  mutable std::mutex mutex_;
  std::deque<Entry> items_;
  // Commands and bytes in the queue, counting those a drain holds until it has applied them.
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
  bool closed_ = false;
  // Senders waiting for room, oldest first.
  std::deque<std::shared_ptr<WakeSignal>> waiting_senders_;
  // The receiver's state: how many drains ran, when each waiting source was last served, and
  // working storage kept to reuse it.
  std::uint64_t drain_count_ = 0;
  std::unordered_map<std::uint64_t, std::uint64_t> last_served_;
  std::unordered_map<std::uint64_t, std::uint64_t> served_scratch_;
  std::vector<Slot> window_;
  std::unordered_map<std::uint64_t, std::size_t> run_index_;
  std::vector<SourceRun> runs_;
  std::size_t used_runs_ = 0;
  std::vector<std::size_t> order_;
};

}  // namespace ormela::server::network
