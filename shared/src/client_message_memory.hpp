#pragma once

#include <cstddef>

#include "client_messages.hpp"

namespace ormela {

// The memory a decoded client message holds beyond its own object: the heap blocks of its strings
// (those too long to sit inside the string), its lists and maps and everything in them. What the
// server counts of a request while it waits to be handled.
std::size_t heap_bytes(const ClientMessage& message);

}  // namespace ormela
