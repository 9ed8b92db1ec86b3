#pragma once

// Helpers for tests of a connection's outgoing queue: frames made from text, a writer that
// collects what the queue hands out, and the queues' shares of what waits.

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "network/out_queue.hpp"
#include "network/outgoing_shares.hpp"

namespace ormela::server::network::testing {

using TextQueue = OutQueue<std::string>;

inline Frame msg(const std::string& text) { return make_frame(std::vector<std::uint8_t>(text.begin(), text.end())); }

// A writer: pops until the queue reports its end, collecting what came out.
inline boost::asio::awaitable<void> drain_all(std::shared_ptr<TextQueue> queue, std::vector<std::string>& out) {
  while (auto item = co_await queue->pop()) out.emplace_back((*item)->begin(), (*item)->end());
}

// Each queue's share of what the queues hold, ranked as the bound on all queues ranks them.
inline std::vector<double> shares_of(std::initializer_list<const OutSink<std::string>*> queues) {
  OutgoingShares shares;
  for (const OutSink<std::string>* queue : queues) {
    const std::size_t holder = shares.add_holder();
    queue->for_each_held([&](const EncodedFrame& frame) { shares.add_copy(holder, frame); });
  }
  shares.rank();
  std::vector<double> result;
  for (std::size_t holder = 0; holder < queues.size(); ++holder) result.push_back(shares.share(holder));
  return result;
}

}  // namespace ormela::server::network::testing
