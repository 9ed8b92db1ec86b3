#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "network/out_queue_limits.hpp"

namespace ormela::server::network {

class WakeBatch;
class OutgoingBudget;

// A client has this long to complete the WebSocket opening handshake.
inline constexpr std::chrono::seconds kHandshakeTimeout{30};
// A client message larger than this ends its connection.
inline constexpr std::size_t kMaxClientMessageBytes = 1024 * 1024;
// A write to a client that makes no progress for this long closes the connection.
inline constexpr std::chrono::seconds kWriteTimeout{30};

struct ConnectionSettings {
  std::chrono::steady_clock::duration handshake_timeout = kHandshakeTimeout;
  std::size_t max_message_bytes = kMaxClientMessageBytes;
  std::chrono::steady_clock::duration write_timeout = kWriteTimeout;
  OutQueueLimits outgoing{};  // of each connection's outgoing queue
  // Where the outgoing queues hold back their writers' wake-ups until the game loop's flush; none:
  // each queue wakes its writer at once.
  std::shared_ptr<WakeBatch> wakeups;
  // Where every outgoing queue counts the bytes it holds, so that all of them together stay
  // bounded; none: only each queue's own limits hold.
  std::shared_ptr<OutgoingBudget> budget;
};

}  // namespace ormela::server::network
