#pragma once

#include <cstddef>

namespace ormela::server::network {

// Room for messages waiting to be written to one client: at most this many, and at most this
// many bytes of them (a client that stops reading costs the server no more than that).
inline constexpr std::size_t kOutgoingQueueCapacity = 256;
inline constexpr std::size_t kOutgoingQueueBytes = 8 * 1024 * 1024;

struct OutQueueLimits {
  std::size_t messages = kOutgoingQueueCapacity;
  std::size_t bytes = kOutgoingQueueBytes;
};

}  // namespace ormela::server::network
