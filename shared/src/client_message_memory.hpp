#pragma once

#include <cstddef>

#include "client_messages.hpp"

namespace ormela {

// The memory a decoded client message holds beyond its own object: the heap blocks of its strings
// (those too long to sit inside the string), its lists and maps and everything in them. What the
// server counts of a request while it waits to be handled.
std::size_t heap_bytes(const ClientMessage& message);

// No client message decodes to more than this many bytes per byte of its frame plus a fixed amount
// (its own object and heap_bytes together): decoding keeps no more of a list than any request can
// use, so what a frame costs once decoded is known before it is decoded.
inline constexpr std::size_t kDecodedBytesPerFrameByte = 8;
inline constexpr std::size_t kDecodedFixedBytes = 8 * 1024;

// The most a frame of `frame_bytes` bytes can hold once decoded.
constexpr std::size_t decoded_bytes_bound(std::size_t frame_bytes) {
  return kDecodedBytesPerFrameByte * frame_bytes + kDecodedFixedBytes;
}

}  // namespace ormela
