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
// One connection has at most this many commands queued, and at most this many bytes of them (the
// queue's share of as many connections as it holds full ones): past either only its own task
// waits, so a connection whose commands are held (its later requests waiting for a save's answer)
// takes no room that others need.
inline constexpr std::size_t kQueuedPerSource = 64;
inline constexpr std::size_t kQueuedBytesPerSource = kCommandQueueBytes / (kCommandQueueCapacity / kQueuedPerSource);

struct CommandQueueLimits {
  std::size_t commands = kCommandQueueCapacity;
  std::size_t bytes = kCommandQueueBytes;
  std::size_t per_source_commands = kQueuedPerSource;
  std::size_t per_source_bytes = kQueuedBytesPerSource;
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
// in commands and in bytes, in all and for each source. Senders wait for room; the game loop only
// ever takes what is ready, never waits. Each command carries its source (the connection) and its
// size in bytes.
//
// A source at its own bound waits alone: the others' commands still go in. The commands of a
// source that the last drain found held (see drain) count only in their source's bound, not in the
// room of all, so sources whose commands wait for something slow (a save's disk) never fill the
// queue for the rest, however many they are.
template <class Command>
class CommandQueue {
 public:
  explicit CommandQueue(CommandQueueLimits limits = {}) : limits_(limits) {}
  explicit CommandQueue(std::size_t capacity) : CommandQueue(CommandQueueLimits{capacity, kCommandQueueBytes}) {}

  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Queues a command of `bytes` bytes from `source`, waiting while the source is at its own bound
  // or the queue is full (by count or by bytes; a command larger than a byte bound still goes in
  // when nothing of its source, or nothing at all, is queued). False when the queue has been closed
  // (the command is then dropped). One task sends for a source at a time; the caller's executor
  // must run one step at a time (a strand).
  boost::asio::awaitable<bool> send(Command command, std::uint64_t source = 0, std::size_t bytes = 0) {
    std::shared_ptr<WakeSignal> wake;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (closed_) co_return false;
        auto load = loads_.find(source);
        const bool source_fits = load == loads_.end() || load->second.count == 0 ||
                                 (load->second.count < limits_.per_source_commands &&
                                  load->second.bytes + bytes <= limits_.per_source_bytes);
        const std::size_t shared_count = count_ - held_count_;
        const std::size_t shared_bytes = bytes_ - held_bytes_;
        const bool fits = shared_count < limits_.commands &&
                          (shared_count == 0 || shared_bytes + bytes <= limits_.bytes);
        if (source_fits && fits) {
          if (load == loads_.end()) load = loads_.try_emplace(source).first;
          items_.push_back(Entry{std::move(command), source, bytes});
          ++load->second.count;
          load->second.bytes += bytes;
          ++count_;
          bytes_ += bytes;
          co_return true;
        }
        if (!wake) wake = std::make_shared<WakeSignal>(co_await boost::asio::this_coro::executor);
        if (!source_fits) {
          load->second.waiting = wake;  // woken when one of its commands is taken
        } else {
          waiting_senders_.push_back(wake);
        }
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
  // (a source may become held by one of its own commands, its later ones then wait), and until the
  // next call they take no room from other sources. Commands not applied stay queued in their
  // order for the next call, ahead of later ones, and commands that arrive meanwhile wait for the
  // next call, so a flood of senders cannot keep the caller draining. Returns how many were
  // applied.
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
        ++run.applied;
        run.applied_bytes += slot.entry.bytes;
        apply(std::move(slot.entry.command));
        stopped = out_of_time();
      }
      if (!any) break;
    }
    // A source that became held by its last command applied holds the rest too.
    for (std::size_t r = 0; r < used_runs_; ++r) {
      SourceRun& run = runs_[r];
      if (!run.held && run.applied < run.slots.size() && held(run.source)) run.held = true;
    }
    remember_served();

    std::vector<std::shared_ptr<WakeSignal>> woken;
    std::size_t freed = applied;
    {
      std::lock_guard lock(mutex_);
      // What was not applied goes back to the front, in its order, ahead of later arrivals.
      for (auto it = window_.rbegin(); it != window_.rend(); ++it) {
        if (!it->applied) items_.push_front(std::move(it->entry));
      }
      const std::size_t held_before = held_count_;
      held_count_ = 0;
      held_bytes_ = 0;
      for (std::size_t r = 0; r < used_runs_; ++r) {
        const SourceRun& run = runs_[r];
        auto load = loads_.find(run.source);
        if (load == loads_.end()) continue;
        SourceLoad& source = load->second;
        count_ -= run.applied;
        bytes_ -= run.applied_bytes;
        source.count -= run.applied;
        source.bytes -= run.applied_bytes;
        if (run.applied > 0 && source.waiting) woken.push_back(std::move(source.waiting));
        if (run.held) {
          held_count_ += source.count;
          held_bytes_ += source.bytes;
        }
        if (source.count == 0 && !source.waiting) loads_.erase(load);
      }
      if (held_count_ > held_before) freed += held_count_ - held_before;
      take_waiting_senders(freed, woken);
    }
    window_.clear();
    for (auto& wake : woken) wake->wake();
    return applied;
  }

  // Ends the queue: senders waiting for room are released and every later send fails.
  void close() {
    std::vector<std::shared_ptr<WakeSignal>> woken;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      take_waiting_senders(static_cast<std::size_t>(-1), woken);
      for (auto& [source, load] : loads_) {
        if (load.waiting) woken.push_back(std::move(load.waiting));
      }
    }
    for (auto& wake : woken) wake->wake();
  }

  // Commands and bytes queued now, in all and from one source.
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
    const auto load = loads_.find(source);
    return load == loads_.end() ? 0 : load->second.count;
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
  // What one source has queued, and its sender when that waits for the source's own room.
  struct SourceLoad {
    std::size_t count = 0;
    std::size_t bytes = 0;
    std::shared_ptr<WakeSignal> waiting;
  };
  // The commands of one source in a drain's window: their places in the window, in order.
  struct SourceRun {
    std::uint64_t source = 0;
    std::uint64_t last_served = 0;  // the drain that last applied one of its commands; 0: none
    std::vector<std::size_t> slots;
    std::size_t applied = 0;  // of its commands, in this drain
    std::size_t applied_bytes = 0;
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
        run.applied = 0;
        run.applied_bytes = 0;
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
      served_scratch_[run.source] = run.applied > 0 ? drain_count_ : run.last_served;
    }
    last_served_.swap(served_scratch_);
  }

  // Moves up to `count` senders waiting for room in all, oldest first, to `woken`. Call with the
  // mutex held.
  void take_waiting_senders(std::size_t count, std::vector<std::shared_ptr<WakeSignal>>& woken) {
    while (count-- > 0 && !waiting_senders_.empty()) {
      woken.push_back(std::move(waiting_senders_.front()));
      waiting_senders_.pop_front();
    }
  }

  const CommandQueueLimits limits_;
  mutable std::mutex mutex_;
  std::deque<Entry> items_;
  // Commands and bytes in the queue, counting those a drain holds until it has applied them.
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
  // The part of them whose sources the last drain found held: counted only in their sources' bounds.
  std::size_t held_count_ = 0;
  std::size_t held_bytes_ = 0;
  // What each source has queued; a source with nothing queued and no waiting sender has no entry.
  std::unordered_map<std::uint64_t, SourceLoad> loads_;
  bool closed_ = false;
  // Senders waiting for room in all, oldest first.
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
