#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "network/command_queue_limits.hpp"
#include "network/command_source.hpp"
#include "network/incoming_total.hpp"
#include "network/source_turns.hpp"
#include "network/wake_signal.hpp"

namespace ormela::server::network {

// The one queue from the connection tasks to the game loop: many senders, one receiver. Each
// command carries its source (the connection), the bytes it holds and its class (light or heavy
// work, and whether it may hold its source). Senders wait for room; the game loop only ever takes
// what is ready, never waits.
//
// Memory (IncomingTotal): the bytes of every request count toward one total from the moment its
// reader takes room for it (take_room, before decoding) until the drain has applied it, whatever it
// waits for: its turn, its source's room, or the end of a hold on its source. The commands queued
// behind one that may hold their source, and that source's readers' rooms, also count toward a
// share of their own.
//
// A source's own bound: at most `per_source_commands` commands and `per_source_bytes` bytes queued,
// its held commands included; past either only its own sender waits.
//
// Turns (SourceTurns), in every drain:
// - the sources whose next command is light go before those whose next is heavy; a light source
//   applies its commands up to its first heavy one, which waits for a later drain;
// - within each, the fresh (whose request came to an empty line since the last drain) go before
//   the backlog (whose commands already waited through a drain), and within those the source
//   served longest ago first (a source never served before all others);
// - the sources of a group take one command each per round, so one source's costly commands delay
//   another's by at most one drain;
// - while a heavy command waits the light take at most half of the drain's commands and time, and
//   within each kind, while a backlog waits, the fresh take at most half of theirs; a fresh source
//   left unserved joins the backlog in its place;
// - a source found held leaves the turns (costing drains nothing) until resume() brings it back
//   into the backlog in its place;
// - each source's commands are applied in the order they were queued.
//
// Waking a waiting reader or sender allocates nothing (its wake-up was made when it began to wait),
// so giving room back never fails; a reader or sender that finds no memory to begin waiting leaves
// nothing counted.
template <class Command>
class CommandQueue {
 public:
  explicit CommandQueue(CommandQueueLimits limits = {}) : limits_(limits), total_(limits.bytes, limits.held_bytes) {}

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
  // that came before it waits and the total has room (or nothing at all is counted, so that a
  // request larger than the whole bound still goes in alone); otherwise once the readers that came
  // before it have gone and the total has room for it. While its source counts in the held share,
  // the room needs room in the share too. An empty room when the queue is closed.
  boost::asio::awaitable<Room> take_room(std::size_t bytes, std::uint64_t source = 0) {
    const boost::asio::any_io_executor executor = co_await boost::asio::this_coro::executor;
    {
      std::lock_guard lock(mutex_);
      if (closed_) co_return Room{};  // nothing more is applied: no room is given
      const bool held = source_in_share(source);
      if (total_.room_at_once(bytes, held, in_share())) {
        total_.count(bytes, held);
        co_return Room(this, bytes, held);
      }
    }
    // The wake-up is made, and the wait put in place, before the reader is listed: once listed it
    // can be let go without anything more to allocate.
    IncomingTotal::Waiter request(std::make_shared<WakeSignal>(executor), bytes, source);
    const std::shared_ptr<WakeSignal> wake = request.wake;
    co_await wake->sleep([this, &request]() noexcept { list_reader(request); });
    if (!request.given) co_return Room{};
    co_return Room(this, bytes, request.held);
  }

  // Queues a command of `bytes` bytes and class `kind` from `source`, counted in the total at once
  // (in place of `room`, which the reader took for it), and waits while the source is at its own
  // bound, its held commands included (a command larger than the source's byte bound still goes
  // in when nothing of its source is queued). False when the queue has been closed (the command is
  // then dropped and no longer counted). One task sends for a source at a time.
  boost::asio::awaitable<bool> send(Command command, std::uint64_t source = 0, std::size_t bytes = 0,
                                    Room room = {}, RequestClass kind = {}) {
    return put(std::move(command), source, bytes, std::move(room), kind, false);
  }

  // Queues the last command of `source`, as send does: once it has been applied, the source and
  // its place in the turns are forgotten.
  boost::asio::awaitable<bool> send_last(Command command, std::uint64_t source, std::size_t bytes = 0) {
    return put(std::move(command), source, bytes, Room{}, RequestClass{}, true);
  }

  // Applies `apply` to commands that were queued when the call began, in the turns described above:
  // no more than `limits.total` of them, and no more than `limits.per_source` from any one source.
  // `out_of_time` is asked after each command: `out_of_time(kWhole)` (or `out_of_time()` for a clock
  // that knows no shares) ends the drain; `out_of_time(kHalf)` ends the turns of a group held to
  // half the drain (the light while a heavy command waits, the fresh while a backlog of their kind
  // waits); after each command of a backlog `out_of_time(kBacklog)` is asked too, and a yes ends the
  // backlogs' turns for this call (the fresh are never stopped by it). `held` is asked before each
  // command of a source: a held source's commands are not applied (a source may become held by one
  // of its own commands, its later ones then wait) and the source leaves the turns until resume()
  // brings it back. Commands not applied stay queued in their order, and commands that arrive
  // meanwhile wait for the next call, so a flood of senders cannot keep the caller draining.
  // Returns how many were applied.
  template <class Apply, class OutOfTime = NeverOutOfTime, class Held = NoSourceHeld>
  std::size_t drain(Apply&& apply, DrainLimits limits = {}, OutOfTime&& out_of_time = {}, Held&& held = {}) {
    const Groups groups = begin_drain(limits);
    const auto group = [&](Group g) {
      const auto at = static_cast<std::size_t>(g);
      return std::span<Source* const>(turn_.data() + groups[at], groups[at + 1] - groups[at]);
    };
    const bool heavy_waits = !group(Group::kHeavyFresh).empty() || !group(Group::kHeavyBacklog).empty();
    const bool light_backlog_waits = !group(Group::kLightBacklog).empty();
    const bool heavy_backlog_waits = !group(Group::kHeavyBacklog).empty();
    const std::size_t light_quota = share_while(heavy_waits, limits.total);
    Served served = Served::kAll;
    bool backlogs_turn_over = false;
    std::size_t applied = 0;
    const auto serve_group = [&](Group g, std::size_t quota, bool halved, bool backlog) {
      if (served == Served::kOutOfTime || (backlog && backlogs_turn_over)) return;
      served = serve(group(g), quota, halved, backlog, applied, apply, out_of_time, held);
      backlogs_turn_over = backlogs_turn_over || served == Served::kBacklogTurnUsed;
    };
    serve_group(Group::kLightFresh, share_while(light_backlog_waits, light_quota), heavy_waits || light_backlog_waits,
                false);
    serve_group(Group::kLightBacklog, light_quota, heavy_waits, true);
    serve_group(Group::kHeavyFresh, applied + share_while(heavy_backlog_waits, limits.total - applied),
                heavy_backlog_waits, false);
    serve_group(Group::kHeavyBacklog, limits.total, false, true);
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
      if (!source.in_share()) leave_share(source);
      if (!source.items.empty()) placing_.push_back(&source);
    }
    std::sort(placing_.begin(), placing_.end(), Source::served_longer_ago);
    turns_.join_backlog(placing_);
    placing_.clear();
    total_.settle_held(in_share());
    total_.let_go(in_share());
  }

  // Ends the queue: waiting senders and readers are released and every later send fails.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    total_.release_all();
    for (auto& [id, source] : sources_) {
      if (source.waiting) IncomingTotal::wake(std::exchange(source.waiting, nullptr));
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
    return total_.bytes();
  }
  std::size_t held_bytes() const {
    std::lock_guard lock(mutex_);
    return total_.held_bytes();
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
  using Source = CommandSource<Command>;
  using Entry = typename Source::Entry;
  // A sender's state across its looks at the room: whether its command's bytes are counted in the
  // total (in place of its reader's room, once it is queued or waits), whether they count as its
  // source's waiting command, and its wake-up, made before it first waits.
  struct Sender {
    bool counted = false;
    bool waits = false;
    std::shared_ptr<WakeSignal> wake;
  };
  enum class Put { kQueued, kWait, kClosed };
  enum class Served { kAll, kShareUsed, kBacklogTurnUsed, kOutOfTime };
  // The drain's groups, in the order they are served, and where each begins in turn_ (the last
  // entry is where the last one ends).
  enum class Group : std::size_t { kLightFresh, kLightBacklog, kHeavyFresh, kHeavyBacklog };
  static constexpr std::size_t kGroups = 4;
  using Groups = std::array<std::size_t, kGroups + 1>;

  boost::asio::awaitable<bool> put(Command command, std::uint64_t source, std::size_t bytes, Room room,
                                   RequestClass kind, bool last) {
    const boost::asio::any_io_executor executor = co_await boost::asio::this_coro::executor;
    Sender sender;
    for (;;) {
      switch (try_put(command, source, bytes, room, kind, last, sender)) {
        case Put::kQueued: co_return true;
        case Put::kClosed: co_return false;
        case Put::kWait: break;
      }
      // Woken when one of the source's commands is taken (or the queue closes); then look again.
      // The command counts as waiting from when the wait is in place. A wait that cannot begin (no
      // memory) leaves nothing counted, whether or not the sender has waited before.
      try {
        if (!sender.wake) sender.wake = std::make_shared<WakeSignal>(executor);
        const std::shared_ptr<WakeSignal> wake = sender.wake;
        co_await wake->sleep([&]() noexcept { list_sender(source, bytes, room, sender); });
      } catch (...) {
        std::lock_guard lock(mutex_);
        drop_sender(source, bytes, sender);
        total_.let_go(in_share());
        throw;
      }
    }
  }

  // A group's part of `whole`: half while the group it goes before waits, else all of it.
  static std::size_t share_while(bool other_waits, std::size_t whole) noexcept {
    return other_waits ? whole / kShareDivisor : whole;
  }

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
  // applied `quota` commands in all, or the clock says the whole (or, when `halved`, half) of the
  // drain's time, or the backlogs' turn for a `backlog` group, has gone.
  template <class Apply, class OutOfTime, class Held>
  Served serve(std::span<Source* const> group, std::size_t quota, bool halved, bool backlog, std::size_t& applied,
               Apply& apply, OutOfTime& out_of_time, Held& held) {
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
        if (backlog && used_up(out_of_time, DrainShare::kBacklog)) return Served::kBacklogTurnUsed;
        if (halved && used_up(out_of_time, DrainShare::kHalf)) return Served::kShareUsed;
      }
      std::erase_if(active_, [round](const Source* source) { return source->stopped || source->due <= round + 1; });
    }
    return Served::kAll;
  }

  // Puts the sources this drain serves into turn_, group by group, each group in its turn order,
  // at most `limits.total` sources in all (each gets at least one command, so no more could be
  // served) and each group at most as many as its share; the fresh left out join the backlog at
  // once. The drain's storage is made before
  // any source moves, so a drain that finds no memory leaves every source in its place.
  Groups begin_drain(const DrainLimits& limits) {
    turn_.clear();
    std::lock_guard lock(mutex_);
    const std::size_t most_in_turn = std::min(turns_.listed_size(), limits.total);
    turn_.reserve(most_in_turn);
    active_.reserve(most_in_turn);
    placing_.clear();
    placing_.reserve(turns_.fresh_size());
    turns_.take_fresh(RequestWork::kLight, placing_);
    const std::size_t light_fresh = placing_.size();
    turns_.take_fresh(RequestWork::kHeavy, placing_);
    const std::span<Source* const> fresh(placing_);
    // Each group takes at most the sources its share of the drain could serve, so that the group
    // it waits for has its turns too.
    const bool heavy_waits = !fresh.subspan(light_fresh).empty() || !turns_.backlog(RequestWork::kHeavy).empty();
    const std::size_t light_share = share_while(heavy_waits, limits.total);
    const bool light_backlog_waits = !turns_.backlog(RequestWork::kLight).empty();
    Groups groups{};
    const std::size_t light_begun =
        begin_turns(fresh.first(light_fresh), share_while(light_backlog_waits, light_share), limits);
    groups[1] = turn_.size();
    begin_backlog_turns(turns_.backlog(RequestWork::kLight), light_share, limits);
    groups[2] = turn_.size();
    const std::size_t heavy_room = limits.total - turn_.size();
    const bool heavy_backlog_waits = !turns_.backlog(RequestWork::kHeavy).empty();
    const std::size_t heavy_begun =
        begin_turns(fresh.subspan(light_fresh), turn_.size() + share_while(heavy_backlog_waits, heavy_room), limits);
    groups[3] = turn_.size();
    begin_backlog_turns(turns_.backlog(RequestWork::kHeavy), limits.total, limits);
    groups[4] = turn_.size();
    turns_.join_backlog(fresh.first(light_fresh).subspan(light_begun));
    turns_.join_backlog(fresh.subspan(light_fresh + heavy_begun));
    return groups;
  }
  // Fresh sources join the drain's turn while it holds fewer than `most`; returns how many did.
  std::size_t begin_turns(std::span<Source* const> sources, std::size_t most, const DrainLimits& limits) {
    std::size_t begun = 0;
    for (; begun < sources.size() && turn_.size() < most; ++begun) begin_turn(*sources[begun], limits);
    return begun;
  }
  void begin_backlog_turns(typename SourceTurns<Source>::List& backlog, std::size_t most, const DrainLimits& limits) {
    for (auto it = backlog.begin(); it != backlog.end() && turn_.size() < most; ++it) begin_turn(*it, limits);
  }
  // A source joins the drain's turn with its due: a light one only up to its first heavy command.
  void begin_turn(Source& source, const DrainLimits& limits) {
    source.due = std::min(source.items.size(), limits.per_source);
    if (source.next_work() == RequestWork::kLight) source.due = source.light_run(source.due);
    source.taken = 0;
    source.taken_bytes = 0;
    source.taken_shared_bytes = 0;
    source.taken_holds = 0;
    source.stopped = false;
    source.in_drain = true;
    source.fresh_next = false;
    turn_.push_back(&source);
  }

  // One look at the room for a sender: its command is queued when its source has room, and
  // counted from then on in place of its reader's room. A failure to queue (no memory) leaves it
  // uncounted.
  Put try_put(Command& command, std::uint64_t id, std::size_t bytes, Room& room, RequestClass kind, bool last,
              Sender& sender) {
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
        source.items.grow_if_full(Source::kFirstSlots);
        const bool line_was_empty = source.items.empty();
        source.items.emplace_back(std::move(command), bytes, kind);
        count_sender(bytes, room, sender);
        stop_waiting(source, sender);
        source.bytes += bytes;
        place_in_share(source, bytes, kind.may_hold);
        source.ending = source.ending || last;
        ++count_;
        place_new_request(source, line_was_empty);
        outcome = Put::kQueued;
      }
    } catch (...) {
      drop_sender(id, bytes, sender);
      forget_if_unknown(id);
      total_.let_go(in_share());
      throw;
    }
    // The room taken before decoding may have been larger than what the command holds.
    total_.let_go(in_share());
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
    total_.count(bytes, false);
    total_.uncount(room.bytes_, room.held_);
    room.queue_ = nullptr;
    room.bytes_ = 0;
    room.held_ = false;
    sender.counted = true;
  }

  // ---- The held share of each source (see CommandSource) -------------------------------------------

  // A command just queued counts in the share when one that may hold its source is queued before
  // it. Call with the mutex held.
  void place_in_share(Source& source, std::size_t bytes, bool may_hold) noexcept {
    if (source.in_share()) {
      source.share_bytes += bytes;
      total_.share(bytes);
    } else {
      ++source.unshared_front;
    }
    if (may_hold) ++source.holds_queued;
  }
  // A source found held counts all it has in the share.
  void share_all(Source& source) noexcept {
    const std::size_t all = source.bytes + source.waiting_bytes;
    total_.share(all - source.share_bytes);
    source.share_bytes = all;
    source.unshared_front = 0;
  }
  // A source neither held nor with a command queued that may hold it counts nothing in the share.
  void leave_share(Source& source) noexcept {
    total_.unshare(source.share_bytes);
    source.share_bytes = 0;
    source.unshared_front = source.items.size();
  }
  // Whether `id` is a known source that counts in the held share. Call with the mutex held.
  bool source_in_share(std::uint64_t id) const noexcept {
    const auto found = sources_.find(id);
    return found != sources_.end() && found->second.in_share();
  }
  auto in_share() const noexcept {
    return [this](std::uint64_t id) noexcept { return source_in_share(id); };
  }

  // Lists a sender whose source has no room, once its wait is in place: from then on it is woken
  // when one of its source's commands is taken. A sender that finds room by now, or the queue
  // closed, is woken at once to look again.
  void list_sender(std::uint64_t id, std::size_t bytes, Room& room, Sender& sender) noexcept {
    std::lock_guard lock(mutex_);
    const auto found = sources_.find(id);
    if (closed_ || found == sources_.end() || fits(found->second, bytes)) {
      IncomingTotal::wake(sender.wake);
      return;
    }
    Source& source = found->second;
    count_sender(bytes, room, sender);
    source.waiting = sender.wake;
    if (!sender.waits) {
      sender.waits = true;
      source.waiting_bytes = bytes;
      if (source.in_share()) {
        source.share_bytes += bytes;
        total_.share(bytes);
      }
    }
    total_.let_go(in_share());
  }

  // Lists a reader that waits for room, once its wait is in place; one that finds room by now, or
  // the queue closed, is let go at once.
  void list_reader(IncomingTotal::Waiter& request) noexcept {
    std::lock_guard lock(mutex_);
    if (closed_) {
      IncomingTotal::wake(request.wake);
      return;
    }
    const bool held = source_in_share(request.source);
    if (total_.room_at_once(request.bytes, held, in_share())) {
      total_.count(request.bytes, held);
      request.given = true;
      request.held = held;
      IncomingTotal::wake(request.wake);
      return;
    }
    total_.list(request, held);
  }

  // A request that came to `source`'s line: one that found the line empty makes the source fresh
  // (at once, or after the drain that serves it now); a source held or with a backlog keeps its
  // place. Call with the mutex held.
  void place_new_request(Source& source, bool line_was_empty) {
    if (source.held) return;
    if (source.in_drain) {
      source.fresh_next = source.fresh_next || line_was_empty;
    } else if (source.listed == Turn::kNone) {
      turns_.link_last(source, Turn::kFresh);
    }
  }

  // The sender no longer holds a command waiting for its source's room. Call with the mutex held.
  void stop_waiting(Source& source, Sender& sender) noexcept {
    if (!sender.waits) return;
    if (source.in_share()) {
      source.share_bytes -= source.waiting_bytes;
      total_.unshare(source.waiting_bytes);
    }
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
    if (sender.counted) total_.uncount(bytes, false);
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
    if (source.unshared_front > 0) {
      --source.unshared_front;
    } else {
      source.taken_shared_bytes += entry.bytes;
    }
    if (entry.kind.may_hold) ++source.taken_holds;
    source.items.pop_front();
    return command;
  }

  // The end of a drain: what it applied leaves the total (and the held share); a source found held
  // counts all it has in the share, and one neither held nor with a command queued that may hold it
  // leaves the share; served sources take their new place, in the order they were served (after
  // every other source: each backlog stays in its turn order by adding them at its end), in the
  // lists of their next command's work; a source whose line ran empty and got a request since is
  // fresh, the others with commands left join (or keep their place in) the backlog, a fresh one
  // left unserved in its place by when it was last served; held ones and those with nothing left
  // leave the turns (keeping their place for when they come back), and a line left empty with much
  // room gives it back; and the senders and readers that the freed room lets go are woken.
  // Allocates nothing: the drain made room for the fresh it places.
  void settle_turn() noexcept {
    std::lock_guard lock(mutex_);
    placing_.clear();
    bool left_share = false;
    for (Source* source : turn_) {
      count_ -= source->taken;
      total_.uncount(source->taken_bytes, false);
      source->bytes -= source->taken_bytes;
      total_.unshare(source->taken_shared_bytes);
      source->share_bytes -= source->taken_shared_bytes;
      const bool was_in_share = source->in_share();
      source->holds_queued -= source->taken_holds;
      source->in_drain = false;
      const bool served = source->taken > 0;
      if (served) {
        if (source->waiting) IncomingTotal::wake(std::exchange(source->waiting, nullptr));
        source->place = Source::kFirstServedPlace + ++serve_serial_;
      }
      if (source->stopped) {
        source->held = true;
        share_all(*source);
      } else if (was_in_share && !source->in_share()) {
        leave_share(*source);
        left_share = true;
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
        turns_.unlink(*source);
        if (next == Turn::kBacklog && !served) {
          placing_.push_back(source);  // within the drain's room: it was among the fresh
        } else {
          turns_.link_last(*source, next);
        }
      }
      if (source->items.empty() && source->items.capacity() > Source::kKeptSlots) source->items.release();
      if (source->ending && source->items.empty() && !source->waiting) sources_.erase(source->id);
    }
    // The fresh took their turns by when they were last served, so those left are in that order.
    turns_.join_backlog(placing_);
    placing_.clear();
    turn_.clear();
    if (left_share) total_.settle_held(in_share());
    total_.let_go(in_share());
  }

  // A reader's room let go unspent.
  void give_back_room(std::size_t bytes, bool held) noexcept {
    std::lock_guard lock(mutex_);
    total_.uncount(bytes, held);
    total_.let_go(in_share());
  }

  // A source first seen by a send that failed: nothing of it is kept.
  void forget_if_unknown(std::uint64_t id) noexcept {
    const auto found = sources_.find(id);
    if (found != sources_.end() && found->second.items.empty() && !found->second.waiting &&
        found->second.listed == Turn::kNone && !found->second.in_drain &&
        found->second.place < Source::kFirstServedPlace) {
      sources_.erase(found);
    }
  }

  const CommandQueueLimits limits_;
  mutable std::mutex mutex_;
  // The bytes counted, the held share and the readers waiting for room.
  IncomingTotal total_;
  // Stable places: the turns link sources by address, and the drain keeps them across its steps.
  std::unordered_map<std::uint64_t, Source> sources_;
  SourceTurns<Source> turns_;
  // The serial of the last service of a source, and the place of the next source first seen.
  std::uint64_t serve_serial_ = 0;
  std::uint64_t next_arrival_ = 1;
  // Commands queued.
  std::size_t count_ = 0;
  bool closed_ = false;
  // The sources a drain serves, group by group, and those of a group with a command due in the
  // round, kept to reuse their storage.
  std::vector<Source*> turn_;
  std::vector<Source*> active_;
  // Sources on their way into the backlog (or, as a drain begins, the fresh in turn order), kept
  // to reuse its storage.
  std::vector<Source*> placing_;
};

}  // namespace ormela::server::network
