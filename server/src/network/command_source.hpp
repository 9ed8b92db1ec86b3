#pragma once

#include <boost/intrusive/list_hook.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "network/command_queue_limits.hpp"
#include "network/ring_queue.hpp"
#include "network/wake_signal.hpp"

namespace ormela::server::network {

// Which list of turns a source is in.
enum class Turn : std::uint8_t { kNone, kFresh, kBacklog };

// One source's line of commands (a connection's requests waiting for the game loop), its place
// among the turns, its part of the held share and its sender when that waits for the source's own
// room. Kept by the command queue until its last command has been applied; touched only under the
// queue's lock, or by the drain for what only the drain changes.
//
// The held share: once a command that may hold the source is queued, every command queued behind
// it counts in the held share (the commands before it do not), and so do its sender's waiting
// command and its reader's rooms, until the source is neither held nor has such a command queued.
// A source found held counts all it has in the share.
template <class Command>
struct CommandSource : boost::intrusive::list_base_hook<> {
  struct Entry {
    Command command;
    std::size_t bytes = 0;
    RequestClass kind;
  };
  // Room for a few commands, made when first needed and doubled when full, so queueing and taking a
  // command allocate nothing in the common case; a line that runs empty with room for more than
  // kKeptSlots gives it back.
  using Line = RingQueue<Entry>;
  static constexpr std::size_t kFirstSlots = 4;
  static constexpr std::size_t kKeptSlots = 16;
  // A source's place in the turns, lowest first: sources never served by the order in which they
  // were first seen, below every source served, and those by the serial of the service that last
  // applied one of their commands.
  static constexpr std::uint64_t kFirstServedPlace = std::uint64_t{1} << 63;

  CommandSource(std::uint64_t source_id, std::uint64_t first_place) : id(source_id), place(first_place) {}

  std::uint64_t id;
  std::uint64_t place;
  Line items;
  std::size_t bytes = 0;          // of its queued commands
  std::size_t waiting_bytes = 0;  // of the command its sender holds while it waits for room
  std::shared_ptr<WakeSignal> waiting;
  bool held = false;  // found held by a drain: out of the turns until resumed
  Turn listed = Turn::kNone;
  RequestWork listed_work = RequestWork::kLight;  // of the list it is in: its next command's
  bool ending = false;  // its last command has been queued
  // Its part of the held share: commands queued that may hold it, the commands at the front of its
  // line that do not count in the share (those queued before the first of them), and the bytes it
  // counts there.
  std::size_t holds_queued = 0;
  std::size_t unshared_front = 0;
  std::size_t share_bytes = 0;
  // The drain's own: set while a drain serves it (the backlog's stay in their list meanwhile).
  bool in_drain = false;
  bool fresh_next = false;  // its line ran empty in the drain and a request came after
  std::size_t due = 0;      // commands this drain may apply
  std::size_t taken = 0;
  std::size_t taken_bytes = 0;
  std::size_t taken_shared_bytes = 0;
  std::size_t taken_holds = 0;
  bool stopped = false;  // found held in this drain

  // Whether its commands queued from now on, its waiting command and its reader's rooms count in
  // the held share.
  bool in_share() const noexcept { return held || holds_queued > 0; }
  // The work of its next command. Call with a command queued.
  RequestWork next_work() const noexcept { return items.at(0).kind.work; }
  // How many of its first `most` commands are light, up to its first heavy one.
  std::size_t light_run(std::size_t most) const noexcept {
    std::size_t run = 0;
    while (run < most && items.at(run).kind.work == RequestWork::kLight) ++run;
    return run;
  }

  static bool served_longer_ago(const CommandSource* a, const CommandSource* b) noexcept { return a->place < b->place; }
};

}  // namespace ormela::server::network
