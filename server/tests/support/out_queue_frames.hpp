#pragma once

// Helpers for tests of a connection's outgoing queue: frames made from text, and a writer that
// collects what the queue hands out.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>
#include <vector>

#include "network/out_queue.hpp"

namespace ormela::server::network::testing {

using TextQueue = OutQueue<std::string>;

inline Frame msg(const std::string& text) { return make_frame(std::vector<std::uint8_t>(text.begin(), text.end())); }

// A writer: pops until the queue reports its end, collecting what came out.
inline boost::asio::awaitable<void> drain_all(std::shared_ptr<TextQueue> queue, std::vector<std::string>& out) {
  while (auto item = co_await queue->pop()) out.emplace_back((*item)->begin(), (*item)->end());
}

}  // namespace ormela::server::network::testing
