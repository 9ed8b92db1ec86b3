#pragma once

// The numbers a client meets, read from the constants the server runs with: the port and the
// tick, and every bound on what a client sends or is sent. A limit added to the server that a
// client can run into belongs in this list.

#include <string>
#include <vector>

namespace ormela::protocol_doc {

struct LimitRow {
  std::string what;
  std::string value;
  std::string effect;  // what happens at or beyond the value
};

std::vector<LimitRow> client_limits();

}  // namespace ormela::protocol_doc
