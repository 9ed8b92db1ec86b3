#pragma once

#include <boost/intrusive/list.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

#include "network/command_source.hpp"

namespace ormela::server::network {

// The sources with commands to apply and no hold, in four lists: by the work of their next command
// (light or heavy), and whether they are fresh (their request came to an empty line since the last
// drain, listed in the order the requests came) or in the backlog (their commands already waited
// through a drain, listed in turn order: the one served longest ago first). Touched only under the
// command queue's lock; allocates nothing.
//
// Guarantees:
// - A source is in at most one list; `listed` and `listed_work` say which.
// - Each backlog list stays in turn order: a source joins it in its place by when it was last
//   served, and a source just served joins at its end.
template <class Source>
class SourceTurns {
 public:
  using List = boost::intrusive::list<Source>;

  List& fresh(RequestWork work) noexcept { return fresh_[index(work)]; }
  List& backlog(RequestWork work) noexcept { return backlog_[index(work)]; }
  std::size_t fresh_size() const noexcept { return fresh_[0].size() + fresh_[1].size(); }
  std::size_t listed_size() const noexcept { return fresh_size() + backlog_[0].size() + backlog_[1].size(); }

  // Puts a source that is in no list at the end of `turn` for its next command's work: fresh ones
  // as their requests come, and a source just served after every other in the backlog.
  void link_last(Source& source, Turn turn) noexcept {
    if (turn == Turn::kNone) return;
    source.listed_work = source.next_work();
    list(turn, source.listed_work).push_back(source);
    source.listed = turn;
  }

  void unlink(Source& source) noexcept {
    if (source.listed == Turn::kNone) return;
    List& turns = list(source.listed, source.listed_work);
    turns.erase(turns.iterator_to(source));
    source.listed = Turn::kNone;
  }

  // Takes the fresh sources of `work` out of their list, appending them to `out` in turn order.
  // They are listed in the order their requests came, which is mostly their turn order already.
  // `out` has room for them.
  void take_fresh(RequestWork work, std::vector<Source*>& out) noexcept {
    const std::size_t first = out.size();
    List& turns = fresh(work);
    for (Source& source : turns) {
      source.listed = Turn::kNone;
      out.push_back(&source);
    }
    turns.clear();
    const auto begin = out.begin() + static_cast<std::ptrdiff_t>(first);
    if (!std::is_sorted(begin, out.end(), Source::served_longer_ago)) {
      std::sort(begin, out.end(), Source::served_longer_ago);
    }
  }

  // Puts sources that are in no list into the backlog of their next command's work, each in its
  // place by when it was last served; `sources` are in that order. The places are found from the
  // end, where the sources served most recently are, in one walk of each list for all of them.
  void join_backlog(std::span<Source* const> sources) noexcept {
    std::array<typename List::iterator, 2> places{backlog_[0].end(), backlog_[1].end()};
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
      Source& source = **it;
      source.listed_work = source.next_work();
      List& turns = backlog(source.listed_work);
      auto& place = places[index(source.listed_work)];
      while (place != turns.begin() && Source::served_longer_ago(&source, &*std::prev(place))) --place;
      place = turns.insert(place, source);
      source.listed = Turn::kBacklog;
    }
  }

 private:
  static std::size_t index(RequestWork work) noexcept { return work == RequestWork::kLight ? 0 : 1; }
  List& list(Turn turn, RequestWork work) noexcept { return turn == Turn::kFresh ? fresh(work) : backlog(work); }

  std::array<List, 2> fresh_;
  std::array<List, 2> backlog_;
};

}  // namespace ormela::server::network
