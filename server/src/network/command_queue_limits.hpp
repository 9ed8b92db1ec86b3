#pragma once

#include <cstddef>
#include <cstdint>

#include "request_work.hpp"

namespace ormela::server::network {

// Memory for client requests waiting for the game loop, all connections together: a request counts
// from the moment its connection's reader has read it until the game loop has handled it (queued,
// held for its connection, or waiting in its reader for its connection's room). Before decoding it
// counts at the most its frame can decode to; once decoded, at the size it holds. A reader whose
// frame finds no room waits, holding the frame's bytes only, and further requests stay in the
// socket.
inline constexpr std::size_t kCommandQueueBytes = 64 * 1024 * 1024;
// The commands of connections held behind saves (from the request that may hold them on), and the
// rooms their readers take, count toward this part of the total all together: past it only held
// connections' readers wait, so held clients never keep another client's requests out.
inline constexpr std::size_t kHeldShareDivisor = 4;
inline constexpr std::size_t kHeldCommandBytes = kCommandQueueBytes / kHeldShareDivisor;
// One drain applies at most this many commands in all, and at most this many from any one
// connection.
inline constexpr std::size_t kDrainTotal = 4096;
inline constexpr std::size_t kDrainPerSource = 64;
// While a heavy request waits the light take at most this part of a drain's commands and time, and
// within each, while a backlog waits, the fresh take at most this part of theirs.
inline constexpr std::size_t kShareDivisor = 2;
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

// What the queue knows of a command: whether its work is light or heavy, and whether applying it
// may hold its source (a save, whose requester's later commands wait for its answer).
struct RequestClass {
  RequestWork work = RequestWork::kLight;
  bool may_hold = false;
};

// The part of a drain its clock is asked about: half of the drain's time, counted from its start
// (the light's share while a heavy request waits, and the fresh's while a backlog of their kind
// waits), the whole, or the backlogs' part (the caller may stop serving the backlogs early, as
// when what the drain has already applied still waits to go out).
enum class DrainShare { kHalf, kWhole, kBacklog };

// The drain's clock for callers without a time bound.
struct NeverOutOfTime {
  bool operator()() const { return false; }
};

// The drain's test of held sources for callers that hold none.
struct NoSourceHeld {
  bool operator()(std::uint64_t) const { return false; }
};

}  // namespace ormela::server::network
