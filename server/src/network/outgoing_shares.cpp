/*
 * Splits the bytes of queued frames among the queues holding them and keeps a heap that yields the
 * largest share first. A ranking runs in a fixed order: clear, the holders, their copies, rank,
 * then highest and close in turn. Copies are only gathered until rank groups them by frame,
 * divides each frame's size among its holders and builds the index that close follows. Closing a
 * holder adds fresh heap offers rather than editing old ones, so highest discards outdated offers
 * as they surface.
 */
#include "network/outgoing_shares.hpp"

#include <algorithm>
#include <functional>

namespace ormela::server::network {

void OutgoingShares::clear() {
  holders_.clear();
  copies_.clear();
  groups_.clear();
  members_.clear();
  group_start_.clear();
  group_of_.clear();
  heap_.clear();
  touched_.clear();
}

std::size_t OutgoingShares::add_holder() {
  holders_.emplace_back();
  return holders_.size() - 1;
}

void OutgoingShares::add_copy(std::size_t holder, const EncodedFrame& frame) {
  const std::size_t size = frame.size();
  holders_[holder].waiting += size;
  // The only queued copy is this one: the frame is the holder's alone. A frame with more copies
  // may still sit in this queue alone (asked for twice); that is told once all are in.
  if (frame.queued_copies().load(std::memory_order_acquire) == 1) {
    holders_[holder].share += static_cast<double>(size);
  } else {
    copies_.push_back(Copy{&frame, size, holder});
  }
}

void OutgoingShares::rank() {
  // std::less orders unrelated pointers, which plain < does not guarantee. Ordering by holder next
  // puts a queue's repeated copies side by side, so the loop below can skip them.
  std::sort(copies_.begin(), copies_.end(), [](const Copy& a, const Copy& b) {
    return std::less<>()(a.frame, b.frame) || (a.frame == b.frame && a.holder < b.holder);
  });
  // One group per frame, with each queue that holds it once.
  for (std::size_t i = 0; i < copies_.size();) {
    Group group{copies_[i].size, 0, members_.size(), 0};
    const std::size_t index = groups_.size();
    std::size_t j = i;
    for (; j < copies_.size() && copies_[j].frame == copies_[i].frame; ++j) {
      if (j == i || copies_[j].holder != copies_[j - 1].holder) members_.push_back(Member{copies_[j].holder, index});
    }
    group.count = members_.size() - group.first;
    group.holders = group.count;
    groups_.push_back(group);
    i = j;
  }
  for (const Group& group : groups_) {
    // A 600-byte frame in three queues adds 200 to each share; one found in a single queue counts
    // there in full.
    const double part = static_cast<double>(group.size) / static_cast<double>(group.holders);
    for (std::size_t m = group.first; m < group.first + group.count; ++m) holders_[members_[m].holder].share += part;
  }
  // Each holder's groups, found without a search when it is closed.
  group_start_.assign(holders_.size() + 1, 0);
  for (const Member& member : members_) ++group_start_[member.holder + 1];
  // Running sums turn counts into start offsets: holders with 2, 0 and 1 groups give 0, 2, 2, 3.
  for (std::size_t h = 0; h < holders_.size(); ++h) group_start_[h + 1] += group_start_[h];
  group_of_.resize(members_.size());
  std::vector<std::size_t>& next = touched_;  // working room, empty again below
  next.assign(group_start_.begin(), group_start_.end() - 1);
  for (const Member& member : members_) group_of_[next[member.holder]++] = member.group;
  next.clear();
  for (std::size_t h = 0; h < holders_.size(); ++h) {
    if (holders_[h].share > 0) heap_.push_back(Ranked{holders_[h].share, holders_[h].waiting, h});
  }
  std::make_heap(heap_.begin(), heap_.end(), ranks_below);
}

std::optional<std::size_t> OutgoingShares::highest() {
  while (!heap_.empty()) {
    const Ranked& top = heap_.front();
    const Holder& holder = holders_[top.holder];
    // Exact comparison of doubles works because an offer's share is copied from its holder. The
    // offer stays in the heap, so asking again without a close gives the same holder.
    if (!holder.closed && top.share == holder.share) return top.holder;
    std::pop_heap(heap_.begin(), heap_.end(), ranks_below);
    heap_.pop_back();
  }
  return std::nullopt;
}

// Needs rank to have run, since it reads the group index built there.
void OutgoingShares::close(std::size_t holder) {
  Holder& closed = holders_[holder];
  if (closed.closed) return;
  closed.closed = true;
  closed.share = 0;
  for (std::size_t g = group_start_[holder]; g < group_start_[holder + 1]; ++g) {
    Group& group = groups_[group_of_[g]];
    // No open holder is left to inherit the bytes, and the division by holders - 1 below would be
    // by zero.
    if (group.holders <= 1) {
      group.holders = 0;
      continue;
    }
    const double size = static_cast<double>(group.size);
    // With 600 bytes and three holders, each of the other two gains 300 - 200 = 100.
    const double gain = size / static_cast<double>(group.holders - 1) - size / static_cast<double>(group.holders);
    --group.holders;
    for (std::size_t m = group.first; m < group.first + group.count; ++m) {
      Holder& other = holders_[members_[m].holder];
      // Closed holders stay listed in members_, so they are skipped to keep their share at 0.
      if (other.closed) continue;
      other.share += gain;
      if (!other.touched) {
        other.touched = true;
        touched_.push_back(members_[m].holder);
      }
    }
  }
  // Offers are pushed only after all groups are handled, so a holder sharing several frames gets
  // one offer with its final share.
  for (const std::size_t h : touched_) {
    holders_[h].touched = false;
    heap_.push_back(Ranked{holders_[h].share, holders_[h].waiting, h});
    std::push_heap(heap_.begin(), heap_.end(), ranks_below);
  }
  touched_.clear();
}

bool OutgoingShares::ranks_below(const Ranked& a, const Ranked& b) {
  if (a.share != b.share) return a.share < b.share;
  if (a.waiting != b.waiting) return a.waiting < b.waiting;
  // Reversed because the heap brings up the greatest element: the lower index must rank higher.
  return a.holder > b.holder;
}

}  // namespace ormela::server::network
