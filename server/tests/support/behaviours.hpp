#pragma once

// The table of every registered behaviour, as the server builds it at start-up, for tests that
// make a GameWorld of their own.

#include "events/register.hpp"

namespace ormela::testing {

inline events::Events registered_behaviours() {
  events::Events table;
  events::register_behaviors(table);
  return table;
}

}  // namespace ormela::testing
