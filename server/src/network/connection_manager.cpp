/*
 * Joins the manager's player names with its room memberships into one sorted list.
 */
#include "network/connection_manager.hpp"

#include <algorithm>

namespace ormela::server::network {

std::vector<DebugConnectionInfo> debug_connection_list(const ConnectionManager& manager) {
  std::vector<DebugConnectionInfo> list;
  list.reserve(manager.players().size());
  for (const auto& [conn_id, name] : manager.players()) {
    list.push_back(DebugConnectionInfo{name, conn_id, manager.subscribed_areas(conn_id)});
  }
  // The hash map yields entries in no fixed order; its keys are unique, so ids never tie.
  std::stable_sort(list.begin(), list.end(),
                   [](const DebugConnectionInfo& a, const DebugConnectionInfo& b) { return a.conn_id < b.conn_id; });
  return list;
}

}  // namespace ormela::server::network
