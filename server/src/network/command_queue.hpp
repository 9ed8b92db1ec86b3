#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/intrusive/list.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "network/ring_queue.hpp"
#include "network/wake_signal.hpp"

namespace ormela::server::network {

// Memory for client requests waiting for the game loop, all connections together: a request counts
// from the moment its connection's reader has read it until the game loop has handled it (queued,
// held for its connection, or waiting in its reader for its connection's room). Before decoding it
// counts at the most its frame can decode to; once decoded, at the size it holds. A reader whose
// frame finds no room waits, holding the frame's bytes only, and further requests stay in the
// socket.
inline constexpr std::size_t kCommandQueueBytes = 64 * 1024 * 1024;
// The commands of connections held behind saves, and the rooms their readers take, count toward
// this part of the total all together: past it only held connections' readers wait, so held
// clients never keep another client's requests out.
inline constexpr std::size_t kHeldShareDivisor = 4;
inline constexpr std::size_t kHeldCommandBytes = kCommandQueueBytes / kHeldShareDivisor;
// One drain applies at most this many commands in all, and at most this many from any one
// connection.
inline constexpr std::size_t kDrainTotal = 4096;
inline constexpr std::size_t kDrainPerSource = 64;
// While a backlog waits, the fresh sources take at most this part of a drain's commands and time.
inline constexpr std::size_t kFreshShareDivisor = 2;
// One connection has at most this many commands queued, and at most this many bytes of them: past
// either only its own reader waits, so a connection whose commands are held (its later requests
// waiting for a save's answer) keeps no other connection's requests out but through the total.
inline constexpr std::size_t kQueuedPerSource = 64;
inline constexpr std::size_t kQueuedBytesPerSource = 1024 * 1024;

struct CommandQueueLimits {
  std::size_t bytes = kCommandQueueBytes;
  std::size_t per_source_commands = kQueuedPerSource;
  std::size_t per_source_bytes = kQueuedBytesPerSource;
  std::size_t held_bytes = kHeldCommandBytes;
};

// How much one drain may take: in all, and from any one source.
struct DrainLimits {
  std::size_t total = kDrainTotal;
  std::size_t per_source = kDrainPerSource;
};

// The part of a drain its clock is asked about: the fresh sources' share while a backlog waits,
// the whole, or the backlog's part (the caller may stop serving the backlog early, as when what
// the drain has already applied still waits to go out).
enum class DrainShare { kFresh, kWhole, kBacklog };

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
// order they came and are let go in that order, each only once the total has room for it. The
// commands of held sources (and their readers' rooms) also count toward a share of their own:
// past it a held source's reader waits, apart from the others, so held sources never fill the
// total that everyone else needs.
//
// Each source has its own line of commands, and the sources with commands to apply take their
// turns in two groups. A source whose line was empty when its request came is fresh at the next
// drain; the fresh take their turns before the backlog (the sources whose commands already waited
// through a drain), so a light request never waits behind others' backlogs. A fresh source that a
// drain leaves with commands joins the backlog, and while a backlog waits the fresh take at most
// their share of the drain, so no stream of fresh requests starves it. Within each group the source
// served longest ago goes first (a source never served before all others): one that asks now and
// then goes before sources served a moment ago. A held source leaves the turns until it is resumed,
// so a drain never visits what it cannot apply, however many sources are held; it comes back into
// the backlog. A source is remembered until its last command (send_last) has been applied.
//
// Waking a waiting reader or sender allocates nothing (its wake-up was made when it began to wait),
// so giving room back never fails; a reader or sender that finds no memory to begin waiting leaves
// nothing counted.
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
        : queue_(std::exchange(other.queue_, nullptr)),
          bytes_(std::exchange(other.bytes_, 0)),
          held_(std::exchange(other.held_, false)) {}
    Room& operator=(Room&& other) noexcept {
      if (this != &other) {
        give_back();
        queue_ = std::exchange(other.queue_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        held_ = std::exchange(other.held_, false);
      }
      return *this;
    }
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;
    ~Room() { give_back(); }

    explicit operator bool() const { return queue_ != nullptr; }

   private:
    friend class CommandQueue;
    Room(CommandQueue* queue, std::size_t bytes, bool held) : queue_(queue), bytes_(bytes), held_(held) {}
    void give_back() noexcept {
      if (queue_ != nullptr) queue_->give_back_room(bytes_, held_);
      queue_ = nullptr;
      bytes_ = 0;
      held_ = false;
    }

    CommandQueue* queue_ = nullptr;
    std::size_t bytes_ = 0;
    bool held_ = false;  // counted in the held share too
  };

  // Takes `bytes` of room in the total for a request that `source` has read: at once when no reader
  // waits before it and the total has room (or nothing at all is counted, so that a request larger
  // than the whole bound still goes in alone); otherwise after the readers that came before it,
  // once the total has room for it. A held source's reader also needs room in the held share, and
  // waits behind the other held sources' readers only. An empty room when the queue is closed.
  boost::asio::awaitable<Room> take_room(std::size_t bytes, std::uint64_t source = 0) {
    const boost::asio::any_io_executor executor = co_await boost::asio::this_coro::executor;
    {
      std::lock_guard lock(mutex_);
      if (closed_) co_return Room{};  // nothing more is applied: no room is given
      const bool held = source_held(source);
      if (room_at_once(bytes, held)) {
        count_room(bytes, held);
        co_return Room(this, bytes, held);
      }
    }
    // The wake-up is made, and the wait put in place, before the reader is listed: once listed it
    // can be let go without anything more to allocate.
    RoomRequest request(std::make_shared<WakeSignal>(executor), bytes, source);
    const std::shared_ptr<WakeSignal> wake = request.wake;
    co_await wake->sleep([this, &request]() noexcept { list_reader(request); });
    if (!request.given) co_return Room{};
    co_return Room(this, bytes, request.held);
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
    Sender sender;
    for (;;) {
      switch (try_put(command, source, bytes, room, last, sender)) {
        case Put::kQueued: co_return true;
        case Put::kClosed: co_return false;
        case Put::kWait: break;
      }
      // Woken when one of the source's commands is taken (or the queue closes); then look again.
      // The command counts as waiting from when the wait is in place.
      if (!sender.wake) sender.wake = std::make_shared<WakeSignal>(executor);
      const std::shared_ptr<WakeSignal> wake = sender.wake;
      co_await wake->sleep([&]() noexcept { list_sender(source, bytes, room, sender); });
    }
  }

  // Queues the last command of `source`, as send does: once it has been applied, the source and
  // its place in the turns are forgotten.
  boost::asio::awaitable<bool> send_last(Command command, std::uint64_t source, std::size_t bytes = 0) {
    return send(std::move(command), source, bytes, Room{}, true);
  }

  // Applies `apply` to commands that were queued when the call began: no more than
  // `limits.total` of them, and no more than `limits.per_source` from any one source, each
  // source's in their queue order. The fresh sources take their turns first, then the backlog;
  // within each group sources take turns, one command each per round, the one served longest ago
  // first, so one source's costly commands delay another's by at most one call. While a backlog
  // waits, the fresh stop at their share: half the commands, or once `out_of_time(kFresh)` says
  // so. `out_of_time` is asked after each command (`out_of_time(kWhole)`, or `out_of_time()` for a
  // clock that knows no shares); once it says yes the drain stops. After each command of the
  // backlog it is also asked `out_of_time(kBacklog)`: yes ends the backlog's turns for this call,
  // and the fresh are never stopped by it. `held` is asked before each
  // command of a source: a held source's commands are not applied (a source may become held by one
  // of its own commands, its later ones then wait) and the source leaves the turns until resume()
  // brings it back. Commands not applied stay queued in their order, and commands that arrive
  // meanwhile wait for the next call, so a flood of senders cannot keep the caller draining.
  // Returns how many were applied.
  template <class Apply, class OutOfTime = NeverOutOfTime, class Held = NoSourceHeld>
  std::size_t drain(Apply&& apply, DrainLimits limits = {}, OutOfTime&& out_of_time = {}, Held&& held = {}) {
    turn_.clear();
    std::size_t fresh = 0;
    {
      std::lock_guard lock(mutex_);
      // The drain's storage is made before any source moves, so a drain that finds no memory
      // leaves every source in its place.
      const std::size_t most_in_turn = std::min(fresh_.size() + backlog_.size(), limits.total);
      turn_.reserve(most_in_turn);
      active_.reserve(most_in_turn);
      placing_.reserve(fresh_.size());
      // The fresh of the last drain were served or have joined the backlog, so the fresh list holds
      // only sources whose requests came to an empty line since, in the order they came: they take
      // their turns by when they were last served, and those past the drain's bound join the
      // backlog at once.
      take_fresh_in_turn_order();
      const std::size_t fresh_in_turn = std::min(placing_.size(), limits.total);
      for (std::size_t i = 0; i < fresh_in_turn; ++i) begin_turn(*placing_[i], limits);
      join_backlog(std::span<Source* const>(placing_).subspan(fresh_in_turn));
      fresh = turn_.size();
      for (auto it = backlog_.begin(); it != backlog_.end() && turn_.size() < limits.total; ++it) {
        begin_turn(*it, limits);
      }
    }
    const std::span<Source* const> fresh_turn(turn_.data(), fresh);
    const std::span<Source* const> backlog_turn(turn_.data() + fresh, turn_.size() - fresh);
    const bool backlog_waits = !backlog_turn.empty();
    std::size_t applied = 0;
    const Served served_fresh =
        serve(fresh_turn, backlog_waits ? limits.total / kFreshShareDivisor : limits.total,
              backlog_waits ? DrainShare::kFresh : DrainShare::kWhole, applied, apply, out_of_time, held);
    if (served_fresh != Served::kOutOfTime) {
      serve(backlog_turn, limits.total, DrainShare::kBacklog, applied, apply, out_of_time, held);
    }
    // A source that became held by its last command applied holds the rest too.
    for (Source* source : turn_) {
      if (!source->stopped && source->taken > 0 && held(source->id)) source->stopped = true;
    }
    settle_turn();
    return applied;
  }

  // Gives the sources their turns again once their hold has ended: their waiting commands join the
  // backlog, each source in its place by the drain that last applied one of its commands. Their
  // commands have counted all along, so nobody's room changes but the held share's.
  void resume(std::span<const std::uint64_t> sources) {
    std::lock_guard lock(mutex_);
    placing_.clear();
    placing_.reserve(sources.size());  // before any source changes
    for (const std::uint64_t id : sources) {
      const auto found = sources_.find(id);
      if (found == sources_.end() || !found->second.held) continue;
      Source& source = found->second;
      source.held = false;
      held_bytes_ -= source.bytes + source.waiting_bytes;
      if (!source.items.empty()) placing_.push_back(&source);
    }
    std::sort(placing_.begin(), placing_.end(), served_longer_ago);
    join_backlog(placing_);
    placing_.clear();
    grant_waiting_readers();
  }

  // Ends the queue: waiting senders and readers are released and every later send fails.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (Readers* readers : {&waiting_readers_, &waiting_held_readers_}) {
      while (!readers->empty()) {
        RoomRequest& request = readers->front();
        readers->pop_front();
        wake_now(request.wake);
      }
    }
    for (auto& [id, source] : sources_) {
      if (source.waiting) wake_now(std::exchange(source.waiting, nullptr));
    }
  }

  // Commands queued now, in all and from one source; the bytes counted in the total, and in the
  // held share.
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  std::size_t bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  std::size_t held_bytes() const {
    std::lock_guard lock(mutex_);
    return held_bytes_;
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
  // A source's line of commands: room for a few, made when first needed and doubled when full, so
  // queueing and taking a command allocate nothing in the common case; a line that runs empty with
  // room for more than kKeptLineSlots gives it back.
  using Line = RingQueue<Entry>;
  static constexpr std::size_t kFirstLineSlots = 4;
  static constexpr std::size_t kKeptLineSlots = 16;
  // A source's place in the turns, lowest first: sources never served by the order in which they
  // were first seen, below every source served, and those by the serial of the service that last
  // applied one of their commands.
  static constexpr std::uint64_t kFirstServedPlace = std::uint64_t{1} << 63;
  // Which list of turns a source is in.
  enum class Turn : std::uint8_t { kNone, kFresh, kBacklog };
  // One source's line, its place among the turns and its sender when that waits for the source's
  // own room. Kept until its last command has been applied.
  struct Source : boost::intrusive::list_base_hook<> {
    explicit Source(std::uint64_t source_id, std::uint64_t first_place) : id(source_id), place(first_place) {}
    std::uint64_t id;
    std::uint64_t place;
    Line items;
    std::size_t bytes = 0;          // of its queued commands
    std::size_t waiting_bytes = 0;  // of the command its sender holds while it waits for room
    std::shared_ptr<WakeSignal> waiting;
    bool held = false;  // out of the turns until resumed; its bytes count in the held share
    Turn listed = Turn::kNone;  // the list of turns it is in
    bool ending = false;  // its last command has been queued
    // The drain's own: set while a drain serves it (the backlog's stay in their list meanwhile).
    bool in_drain = false;
    bool fresh_next = false;  // its line ran empty in the drain and a request came after
    std::size_t due = 0;      // commands this drain may apply
    std::size_t taken = 0;
    std::size_t taken_bytes = 0;
    bool stopped = false;  // found held in this drain
  };
  static bool served_longer_ago(const Source* a, const Source* b) noexcept { return a->place < b->place; }
  // The fresh sources in the order their requests came, and the backlog in its turn order.
  using Turns = boost::intrusive::list<Source>;
  // A reader waiting for room in the total (kept by the reader while it waits), and whether it was
  // given (and counted in the held share). Its wake-up is made with it.
  struct RoomRequest : boost::intrusive::list_base_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>> {
    RoomRequest(std::shared_ptr<WakeSignal> signal, std::size_t wanted, std::uint64_t from)
        : wake(std::move(signal)), bytes(wanted), source(from) {}
    std::shared_ptr<WakeSignal> wake;
    std::size_t bytes;
    std::uint64_t source;
    bool given = false;
    bool held = false;
  };
  using Readers = boost::intrusive::list<RoomRequest, boost::intrusive::constant_time_size<false>>;
  // A sender's state across its looks at the room: whether its command's bytes are counted in the
  // total (in place of its reader's room, once it is queued or waits), whether they count as its
  // source's waiting command, and its wake-up, made before it first waits.
  struct Sender {
    bool counted = false;
    bool waits = false;
    std::shared_ptr<WakeSignal> wake;
  };
  enum class Put { kQueued, kWait, kClosed };
  enum class Served { kAll, kShareUsed, kOutOfTime };

  // Whether the clock says `share` of the drain's time has gone; a clock that knows no shares
  // bounds the whole only.
  template <class OutOfTime>
  static bool used_up(OutOfTime& out_of_time, DrainShare share) {
    if constexpr (std::is_invocable_r_v<bool, OutOfTime&, DrainShare>) {
      return out_of_time(share);
    } else {
      return share == DrainShare::kWhole && out_of_time();
    }
  }

  // Serves one group of the drain's sources in rounds, until each has had its due, the drain has
  // applied `quota` commands in all, or the clock says `share` (or the whole) has gone.
  template <class Apply, class OutOfTime, class Held>
  Served serve(std::span<Source* const> group, std::size_t quota, DrainShare share, std::size_t& applied, Apply& apply,
               OutOfTime& out_of_time, Held& held) {
    // The sources with a command due in the round, in their turn order.
    active_.assign(group.begin(), group.end());
    for (std::size_t round = 0; !active_.empty(); ++round) {
      for (Source* source : active_) {
        if (round >= source->due) continue;
        if (held(source->id)) {
          source->stopped = true;
          continue;
        }
        if (applied >= quota) return Served::kShareUsed;
        ++applied;
        apply(take_front(*source));
        if (used_up(out_of_time, DrainShare::kWhole)) return Served::kOutOfTime;
        if (share != DrainShare::kWhole && used_up(out_of_time, share)) return Served::kShareUsed;
      }
      std::erase_if(active_, [round](const Source* source) { return source->stopped || source->due <= round + 1; });
    }
    return Served::kAll;
  }

  // One look at the room for a sender: its command is queued when its source has room, and
  // counted from then on in place of its reader's room. A failure to queue (no memory) leaves it
  // uncounted.
  Put try_put(Command& command, std::uint64_t id, std::size_t bytes, Room& room, bool last, Sender& sender) {
    std::lock_guard lock(mutex_);
    if (closed_) {
      drop_sender(id, bytes, sender);
      return Put::kClosed;
    }
    Put outcome = Put::kWait;
    try {
      const auto [found, first_seen] = sources_.try_emplace(id, id, next_arrival_);
      if (first_seen) ++next_arrival_;
      Source& source = found->second;
      if (fits(source, bytes)) {
        source.items.grow_if_full(kFirstLineSlots);
        const bool line_was_empty = source.items.empty();
        source.items.emplace_back(std::move(command), bytes);
        count_sender(bytes, room, sender);
        stop_waiting(source, sender);
        source.bytes += bytes;
        if (source.held) held_bytes_ += bytes;
        source.ending = source.ending || last;
        ++count_;
        place_new_request(source, line_was_empty);
        outcome = Put::kQueued;
      }
    } catch (...) {
      drop_sender(id, bytes, sender);
      forget_if_unknown(id);
      throw;
    }
    // The room taken before decoding may have been larger than what the command holds.
    grant_waiting_readers();
    return outcome;
  }

  // Whether `source` has room for a command of `bytes` bytes. Call with the mutex held.
  bool fits(const Source& source, std::size_t bytes) const {
    return source.items.empty() || (source.items.size() < limits_.per_source_commands &&
                                    source.bytes + bytes <= limits_.per_source_bytes);
  }

  // The sender's command counts in the total in place of its reader's room. Call with the mutex
  // held.
  void count_sender(std::size_t bytes, Room& room, Sender& sender) noexcept {
    if (sender.counted) return;
    bytes_ += bytes;
    uncount_room(room.bytes_, room.held_);
    room.queue_ = nullptr;
    room.bytes_ = 0;
    room.held_ = false;
    sender.counted = true;
  }

  // Lists a sender whose source has no room, once its wait is in place: from then on it is woken
  // when one of its source's commands is taken. A sender that finds room by now, or the queue
  // closed, is woken at once to look again.
  void list_sender(std::uint64_t id, std::size_t bytes, Room& room, Sender& sender) noexcept {
    std::lock_guard lock(mutex_);
    const auto found = sources_.find(id);
    if (closed_ || found == sources_.end() || fits(found->second, bytes)) {
      wake_now(sender.wake);
      return;
    }
    Source& source = found->second;
    count_sender(bytes, room, sender);
    source.waiting = sender.wake;
    if (!sender.waits) {
      sender.waits = true;
      source.waiting_bytes = bytes;
      if (source.held) held_bytes_ += bytes;
    }
    grant_waiting_readers();
  }

  // Lists a reader that waits for room, once its wait is in place; one that finds room by now, or
  // the queue closed, is let go at once.
  void list_reader(RoomRequest& request) noexcept {
    std::lock_guard lock(mutex_);
    if (closed_) {
      wake_now(request.wake);
      return;
    }
    const bool held = source_held(request.source);
    if (room_at_once(request.bytes, held)) {
      count_room(request.bytes, held);
      request.given = true;
      request.held = held;
      wake_now(request.wake);
      return;
    }
    (held ? waiting_held_readers_ : waiting_readers_).push_back(request);
  }

  // Whether a reader gets room without waiting: no reader waits before it (of any source, or of a
  // held source for a held one) and the total, and for a held source the held share, have room.
  // Call with the mutex held.
  bool room_at_once(std::size_t bytes, bool held) const {
    return waiting_readers_.empty() && has_room_for(bytes) &&
           (!held || (waiting_held_readers_.empty() && held_has_room_for(bytes)));
  }

  // Wakes a sleeper, keeping its signal alive until the wake-up is done. Allocates nothing.
  static void wake_now(std::shared_ptr<WakeSignal> wake) noexcept {
    if (wake) wake->wake();
  }

  // A request that came to `source`'s line: one that found the line empty makes the source fresh
  // (at once, or after the drain that serves it now); a source held or with a backlog keeps its
  // place. Call with the mutex held.
  void place_new_request(Source& source, bool line_was_empty) {
    if (source.held) return;
    if (source.in_drain) {
      source.fresh_next = source.fresh_next || line_was_empty;
    } else if (source.listed == Turn::kNone) {
      link_last(source, Turn::kFresh);
    }
  }

  // The sender no longer holds a command waiting for its source's room. Call with the mutex held.
  void stop_waiting(Source& source, Sender& sender) noexcept {
    if (!sender.waits) return;
    if (source.held) held_bytes_ -= source.waiting_bytes;
    source.waiting_bytes = 0;
    sender.waits = false;
  }

  // A sender gives up (the queue closed, or no memory to queue): its command no longer counts
  // anywhere (its reader's room, if still unspent, goes back with the room). Call with the mutex
  // held.
  void drop_sender(std::uint64_t id, std::size_t bytes, Sender& sender) noexcept {
    if (const auto found = sources_.find(id); found != sources_.end()) {
      stop_waiting(found->second, sender);
      if (found->second.waiting == sender.wake) found->second.waiting.reset();
    }
    sender.waits = false;
    if (sender.counted) bytes_ -= bytes;
    sender.counted = false;
  }

  // Takes the first command of `source`'s line for the drain, counting it as taken: returned as it
  // is, so that it moves once on its way into the drain's apply.
  Command take_front(Source& source) {
    std::lock_guard lock(mutex_);
    Entry& entry = source.items.front();
    Command command = std::move(entry.command);
    ++source.taken;
    source.taken_bytes += entry.bytes;
    source.items.pop_front();
    return command;
  }

  // A source joins the drain's turn with its due. Call with the mutex held.
  void begin_turn(Source& source, const DrainLimits& limits) {
    source.due = std::min(source.items.size(), limits.per_source);
    source.taken = 0;
    source.taken_bytes = 0;
    source.stopped = false;
    source.in_drain = true;
    source.fresh_next = false;
    turn_.push_back(&source);
  }

  // The end of a drain: what it applied leaves the total; served sources take their new place, in
  // the order they were served (after every other source: the backlog stays in its turn order by
  // adding them at its end); a source whose line ran empty and got a request since is fresh, the
  // others with commands left join (or keep their place in) the backlog, a fresh one left unserved
  // in its place by when it was last served; held ones and those with nothing left leave the turns
  // (keeping their place for when they come back), and a line left empty with much room gives it
  // back; and the senders and readers that the freed room lets go are woken. Allocates nothing:
  // the drain made room for the fresh it places.
  void settle_turn() noexcept {
    std::lock_guard lock(mutex_);
    placing_.clear();
    for (Source* source : turn_) {
      count_ -= source->taken;
      bytes_ -= source->taken_bytes;
      source->bytes -= source->taken_bytes;
      source->in_drain = false;
      const bool served = source->taken > 0;
      if (served) {
        if (source->waiting) wake_now(std::exchange(source->waiting, nullptr));
        source->place = kFirstServedPlace + ++serve_serial_;
      }
      if (source->stopped) {
        source->held = true;
        held_bytes_ += source->bytes + source->waiting_bytes;
      }
      Turn next = Turn::kBacklog;
      if (source->held || source->items.empty()) {
        next = Turn::kNone;
      } else if (source->fresh_next) {
        next = Turn::kFresh;
      }
      source->fresh_next = false;
      // An unserved source keeps its place in the backlog; a served one moves to its new place.
      if (source->listed != next || (served && next != Turn::kNone)) {
        unlink(*source);
        if (next == Turn::kBacklog && !served) {
          placing_.push_back(source);  // within the drain's room: it was among the fresh
        } else {
          link_last(*source, next);
        }
      }
      if (source->items.empty() && source->items.capacity() > kKeptLineSlots) source->items.release();
      if (source->ending && source->items.empty() && !source->waiting) sources_.erase(source->id);
    }
    // The fresh took their turns by when they were last served, so those left are in that order.
    join_backlog(placing_);
    placing_.clear();
    turn_.clear();
    grant_waiting_readers();
  }

  // Whether the total has room for `bytes` more: a request larger than the whole bound has room
  // when nothing else is counted; and the same of the held share. Call with the mutex held.
  bool has_room_for(std::size_t bytes) const { return bytes_ == 0 || bytes_ + bytes <= limits_.bytes; }
  bool held_has_room_for(std::size_t bytes) const {
    return held_bytes_ == 0 || held_bytes_ + bytes <= limits_.held_bytes;
  }
  // Whether `id` is a known source held behind a save. Call with the mutex held.
  bool source_held(std::uint64_t id) const noexcept {
    const auto found = sources_.find(id);
    return found != sources_.end() && found->second.held;
  }

  void count_room(std::size_t bytes, bool held) noexcept {
    bytes_ += bytes;
    if (held) held_bytes_ += bytes;
  }
  void uncount_room(std::size_t bytes, bool held) noexcept {
    bytes_ -= bytes;
    if (held) held_bytes_ -= bytes;
  }

  // Lets waiting readers go, first come first, each while the total has room for it (the first that
  // does not fit keeps the rest waiting behind it); then, while no other reader waits, the held
  // sources' readers, each also while the held share has room for it (or once its source is no
  // longer held). A reader's wake-up was made with its request, so letting it go cannot fail. Call
  // with the mutex held.
  void grant_waiting_readers() noexcept {
    while (!waiting_readers_.empty() && has_room_for(waiting_readers_.front().bytes)) {
      grant_front(waiting_readers_, false);
    }
    if (!waiting_readers_.empty()) return;
    while (!waiting_held_readers_.empty()) {
      const RoomRequest& request = waiting_held_readers_.front();
      const bool held = source_held(request.source);
      if (!has_room_for(request.bytes) || (held && !held_has_room_for(request.bytes))) return;
      grant_front(waiting_held_readers_, held);
    }
  }
  void grant_front(Readers& readers, bool held) noexcept {
    RoomRequest& request = readers.front();
    readers.pop_front();
    count_room(request.bytes, held);
    request.given = true;
    request.held = held;
    // Once woken, the reader may end its wait and its request at once.
    wake_now(request.wake);
  }

  // A reader's room let go unspent.
  void give_back_room(std::size_t bytes, bool held) noexcept {
    std::lock_guard lock(mutex_);
    uncount_room(bytes, held);
    grant_waiting_readers();
  }

  // A source first seen by a send that failed: nothing of it is kept.
  void forget_if_unknown(std::uint64_t id) noexcept {
    const auto found = sources_.find(id);
    if (found != sources_.end() && found->second.items.empty() && !found->second.waiting &&
        found->second.listed == Turn::kNone && !found->second.in_drain && found->second.place < kFirstServedPlace) {
      sources_.erase(found);
    }
  }
  // Takes the fresh sources out of their list into placing_, in turn order. They are listed in the
  // order their requests came, which is mostly their turn order already. Call with the mutex held
  // and placing_'s room made.
  void take_fresh_in_turn_order() noexcept {
    placing_.clear();
    for (Source& source : fresh_) {
      source.listed = Turn::kNone;
      placing_.push_back(&source);
    }
    fresh_.clear();
    if (!std::is_sorted(placing_.begin(), placing_.end(), served_longer_ago)) {
      std::sort(placing_.begin(), placing_.end(), served_longer_ago);
    }
  }

  // Puts sources that are in no list into the backlog, each in its place by when it was last served;
  // `sources` are in that order. The places are found from the end, where the sources served
  // most recently are, in one walk for all of them. Call with the mutex held.
  void join_backlog(std::span<Source* const> sources) noexcept {
    auto place = backlog_.end();
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
      Source& source = **it;
      while (place != backlog_.begin() && served_longer_ago(&source, &*std::prev(place))) --place;
      place = backlog_.insert(place, source);
      source.listed = Turn::kBacklog;
    }
  }
  // A source that comes into a list at its end: fresh ones are listed as their requests come, and
  // a source just served goes after all others in the backlog.
  void link_last(Source& source, Turn line) noexcept {
    if (line == Turn::kNone) return;
    (line == Turn::kFresh ? fresh_ : backlog_).push_back(source);
    source.listed = line;
  }
  void unlink(Source& source) noexcept {
    if (source.listed == Turn::kNone) return;
    Turns& turns = source.listed == Turn::kFresh ? fresh_ : backlog_;
    turns.erase(turns.iterator_to(source));
    source.listed = Turn::kNone;
  }

  const CommandQueueLimits limits_;
  mutable std::mutex mutex_;
  // Stable places: the turns link sources by address, and the drain keeps them across its steps.
  std::unordered_map<std::uint64_t, Source> sources_;
  // The sources with commands to apply and no hold: those whose requests came to an empty line
  // since the last drain, in the order they came; and those whose requests already waited through
  // one, the one to serve first at the front.
  Turns fresh_;
  Turns backlog_;
  // The serial of the last service of a source, and the place of the next source first seen.
  std::uint64_t serve_serial_ = 0;
  std::uint64_t next_arrival_ = 1;
  // Commands queued, and the bytes counted (those of senders still waiting for their source's
  // room, and the rooms of readers, included); and the part of them that held sources hold.
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
  std::size_t held_bytes_ = 0;
  bool closed_ = false;
  // Readers waiting for room in the total, in the order they came: held sources' apart.
  Readers waiting_readers_;
  Readers waiting_held_readers_;
  // The sources a drain serves, fresh first, and those of a group with a command due in the round,
  // kept to reuse their storage.
  std::vector<Source*> turn_;
  std::vector<Source*> active_;
  // Sources on their way into the backlog (or, as a drain begins, the fresh in turn order), kept
  // to reuse its storage.
  std::vector<Source*> placing_;
};

}  // namespace ormela::server::network
