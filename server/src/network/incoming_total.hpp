#pragma once

#include <boost/intrusive/list.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "network/wake_signal.hpp"

namespace ormela::server::network {

// The memory of incoming requests, all connections together, and the readers that wait for room in
// it. Every count is one step under the command queue's lock; nothing here locks or allocates.
//
// Guarantees:
// - The total never passes its bound, but for one request larger than the whole bound, which has
//   room when nothing else is counted.
// - The part held sources count (their commands behind a request that may hold them, and their
//   readers' rooms) passes its share only in the same way; a held source's reader that finds the
//   share full waits without keeping any other reader waiting.
// - Readers are let go in the order they came, held and others alike, each once the total (and,
//   while its source is held, the share) has room for it: a reader that finds no room in the total
//   keeps everyone who came after it waiting; a reader whose source is no longer held goes as any
//   other (settle_held moves it among the others once its source leaves the share).
// - Letting a reader go allocates nothing: its wake-up was made before it was listed.
class IncomingTotal {
 public:
  // A reader waiting for room, kept by the reader while it waits; whether it was given, and counted
  // in the held share. Its wake-up is made with it.
  struct Waiter : boost::intrusive::list_base_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>> {
    Waiter(std::shared_ptr<WakeSignal> signal, std::size_t wanted, std::uint64_t from)
        : wake(std::move(signal)), bytes(wanted), source(from) {}
    std::shared_ptr<WakeSignal> wake;
    std::size_t bytes;
    std::uint64_t source;
    std::uint64_t arrival = 0;
    bool given = false;
    bool held = false;
  };

  IncomingTotal(std::size_t bound, std::size_t held_bound) : bound_(bound), held_bound_(held_bound) {}

  std::size_t bytes() const noexcept { return bytes_; }
  std::size_t held_bytes() const noexcept { return held_bytes_; }

  // Bytes that begin or stop counting: in the total, and in the held share too when `held`.
  void count(std::size_t bytes, bool held) noexcept {
    bytes_ += bytes;
    if (held) held_bytes_ += bytes;
  }
  void uncount(std::size_t bytes, bool held) noexcept {
    bytes_ -= bytes;
    if (held) held_bytes_ -= bytes;
  }
  // Bytes already in the total that join or leave the held share.
  void share(std::size_t bytes) noexcept { held_bytes_ += bytes; }
  void unshare(std::size_t bytes) noexcept { held_bytes_ -= bytes; }

  // Whether a reader of `bytes` gets room without waiting: nobody who came before it waits for room
  // it would take (a held reader waiting for the share keeps only held readers waiting), and the
  // total (and for a held source the share) has room. `in_share(source)` says whether a source's
  // reader counts in the held share now.
  template <class InShare>
  bool room_at_once(std::size_t bytes, bool held, const InShare& in_share) const noexcept {
    if (!others_.empty()) return false;
    if (!held_waiters_.empty()) {
      const Waiter& first = held_waiters_.front();
      const bool waits_for_share = in_share(first.source) && !held_has_room_for(first.bytes);
      if (held || !waits_for_share) return false;
    }
    return has_room_for(bytes) && (!held || held_has_room_for(bytes));
  }

  // Lists a reader that waits, after everyone listed before it.
  void list(Waiter& waiter, bool held) noexcept {
    waiter.arrival = ++last_arrival_;
    (held ? held_waiters_ : others_).push_back(waiter);
  }

  // Lets waiting readers go in the order they came while there is room for them (see above).
  template <class InShare>
  void let_go(const InShare& in_share) noexcept {
    bool share_full = false;
    for (;;) {
      Waiter* other = others_.empty() ? nullptr : &others_.front();
      Waiter* held = held_waiters_.empty() || share_full ? nullptr : &held_waiters_.front();
      if (other == nullptr && held == nullptr) return;
      const bool from_held = held != nullptr && (other == nullptr || held->arrival < other->arrival);
      Waiter& first = from_held ? *held : *other;
      const bool counts_held = in_share(first.source);
      if (counts_held && !held_has_room_for(first.bytes)) {
        // Waits for the share, keeping only held readers waiting behind it.
        if (!from_held) move_between(first, held_waiters_);
        share_full = true;
        continue;
      }
      if (!has_room_for(first.bytes)) return;
      give(first, counts_held);
    }
  }

  // Readers listed as held whose sources no longer count in the share wait among the others from
  // now on, each in its place by when it came. One walk of both lists.
  template <class InShare>
  void settle_held(const InShare& in_share) noexcept {
    auto place = others_.begin();
    for (auto it = held_waiters_.begin(); it != held_waiters_.end();) {
      Waiter& waiter = *it++;
      if (in_share(waiter.source)) continue;
      while (place != others_.end() && place->arrival < waiter.arrival) ++place;
      waiter.unlink();
      others_.insert(place, waiter);
    }
  }

  // Lets every waiting reader go without room (the queue is closing).
  void release_all() noexcept {
    for (Readers* readers : {&others_, &held_waiters_}) {
      while (!readers->empty()) {
        Waiter& waiter = readers->front();
        readers->pop_front();
        wake(waiter.wake);
      }
    }
  }

  // Wakes a sleeper, keeping its signal alive until the wake-up is done. Allocates nothing.
  static void wake(const std::shared_ptr<WakeSignal>& signal) noexcept {
    if (signal) signal->wake();
  }

 private:
  using Readers = boost::intrusive::list<Waiter, boost::intrusive::constant_time_size<false>>;

  // Whether `bytes` more fit: a request larger than the whole bound fits when nothing is counted.
  bool has_room_for(std::size_t bytes) const noexcept { return bytes_ == 0 || bytes_ + bytes <= bound_; }
  bool held_has_room_for(std::size_t bytes) const noexcept {
    return held_bytes_ == 0 || held_bytes_ + bytes <= held_bound_;
  }

  void give(Waiter& waiter, bool held) noexcept {
    waiter.unlink();
    count(waiter.bytes, held);
    waiter.given = true;
    waiter.held = held;
    // Once woken, the reader may end its wait and its request at once.
    wake(waiter.wake);
  }

  // Moves a reader into `readers`, in its place by when it came.
  static void move_between(Waiter& waiter, Readers& readers) noexcept {
    waiter.unlink();
    auto place = readers.begin();
    while (place != readers.end() && place->arrival < waiter.arrival) ++place;
    readers.insert(place, waiter);
  }

  const std::size_t bound_;
  const std::size_t held_bound_;
  std::size_t bytes_ = 0;
  std::size_t held_bytes_ = 0;
  std::uint64_t last_arrival_ = 0;
  // The readers waiting for room, each list in the order they came: those of sources that count in
  // the held share, and the others.
  Readers others_;
  Readers held_waiters_;
};

}  // namespace ormela::server::network
