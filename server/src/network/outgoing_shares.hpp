#pragma once

// Who holds the bytes of the outgoing queues: each connection's share of what waits, each queued
// frame counting its size divided by the number of queues that hold a copy of it. The shares add
// up to the bound's total, so connections that share their frames in pairs or groups rank by what
// they hold together, not as holding nothing, and a reader whose own small reply waits ranks
// below them.
//
// Built only when a frame does not fit the bound: the connections' queues are visited once, and
// closing one connection afterwards moves the shares of the frames it held to their other holders
// without visiting the queues again. A ranking is a snapshot: writer threads that write frames
// meanwhile only free room sooner. Its room is kept from one ranking to the next.

#include <cstddef>
#include <optional>
#include <vector>

#include "messages.hpp"

namespace ormela::server::network {

class OutgoingShares {
 public:
  // Starts a new ranking without holders.
  void clear();
  // A new holder (a connection's queue), numbered from 0 in the order they are added.
  std::size_t add_holder();
  // One copy of `frame` queued at `holder` (the one being written included). Reads the frame's
  // count of queued copies; keeps the frame's address only to tell frames apart.
  void add_copy(std::size_t holder, const EncodedFrame& frame);
  // Works the shares out once every copy has been added.
  void rank();

  // The open holder with the highest share, among equals the one with the most bytes waiting,
  // then the first added; none when no open holder holds anything.
  std::optional<std::size_t> highest();
  // The holder is closed: it leaves the ranking, and each frame it held is shared by one queue
  // fewer.
  void close(std::size_t holder);

  // The holder's share in bytes (0 once closed).
  double share(std::size_t holder) const { return holders_[holder].share; }
  // The bytes of every copy the holder holds.
  std::size_t bytes_waiting(std::size_t holder) const { return holders_[holder].waiting; }

 private:
  struct Holder {
    double share = 0;
    std::size_t waiting = 0;
    bool closed = false;
    bool touched = false;  // its share grew in the close under way
  };
  // A copy of a frame that more than one copy of is queued.
  struct Copy {
    const EncodedFrame* frame;
    std::size_t size;
    std::size_t holder;
  };
  // A frame held by several queues, and the queues that hold it (each once), in `members_`.
  struct Group {
    std::size_t size;
    std::size_t holders;  // open ones
    std::size_t first;    // in members_
    std::size_t count;
  };
  struct Member {
    std::size_t holder;
    std::size_t group;
  };
  struct Ranked {
    double share;
    std::size_t waiting;
    std::size_t holder;
  };

  static bool ranks_below(const Ranked& a, const Ranked& b);

  std::vector<Holder> holders_;
  std::vector<Copy> copies_;
  std::vector<Group> groups_;
  std::vector<Member> members_;
  // The groups of each holder: holder h's are at group_of_[group_start_[h] .. group_start_[h + 1]).
  std::vector<std::size_t> group_start_;
  std::vector<std::size_t> group_of_;
  // A max-heap of offers; an offer whose share is no longer its holder's is passed over.
  std::vector<Ranked> heap_;
  std::vector<std::size_t> touched_;  // the holders whose share a close has made grow
};

}  // namespace ormela::server::network
