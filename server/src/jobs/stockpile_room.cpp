#include "jobs/stockpile_room.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "jobs/route_walk.hpp"
#include "world/kept_answers.hpp"
#include "world/game_world.hpp"
#include "world/string_hash.hpp"

namespace ormela::jobs {
namespace {

using world::GameWorld;

__extension__ using WideTick = unsigned __int128;  // a spoil tick, or one past the last of them

constexpr std::uint64_t kLastTick = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// ---- Room ------------------------------------------------------------------------------------------

// The kind of stack that can take an item: its entity type and maximum.
struct StackKind {
  std::string type;
  std::uint32_t max = 0;
  bool is(std::string_view other_type, std::uint32_t other_max) const { return max == other_max && type == other_type; }
};

// A few entries per kind of stack, found by walking them: a set of stockpile cells holds few kinds.
template <class T>
using ByKind = std::vector<std::pair<StackKind, T>>;

template <class T>
T* find_kind(ByKind<T>& entries, std::string_view type, std::uint32_t max) {
  for (auto& [kind, value] : entries) {
    if (kind.is(type, max)) return &value;
  }
  return nullptr;
}
template <class T>
const T* find_kind(const ByKind<T>& entries, std::string_view type, std::uint32_t max) {
  for (const auto& [kind, value] : entries) {
    if (kind.is(type, max)) return &value;
  }
  return nullptr;
}
template <class T>
T& kind_entry(ByKind<T>& entries, std::string_view type, std::uint32_t max) {
  if (T* found = find_kind(entries, type, max)) return *found;
  return entries.emplace_back(StackKind{std::string(type), max}, T{}).second;
}

// The spoil ticks first..last (both included) for which a stack of some cell offers `room` units.
struct SpoilStretch {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint32_t room = 0;
};

// The spoil ticks a stack that spoils at `spoil` merges with.
SpoilStretch merge_window(std::uint64_t spoil, std::uint32_t room) {
  constexpr std::uint64_t window = items::kPerishableMergeWindowTicks;
  return SpoilStretch{spoil >= window ? spoil - window : 0, spoil <= kLastTick - window ? spoil + window : kLastTick,
                      room};
}

// What a set of stockpile cells can take: whether one of them is free, and per kind of stack the
// most room a first merge partner of that kind offers (for stacks that spoil, per spoil tick of the
// item: stretches of ticks, sorted and apart once sealed).
class Room {
 public:
  bool empty() const { return !free_ && lasting_.empty() && spoiling_.empty(); }

  void add_free() { free_ = true; }
  void add_lasting(std::string_view type, std::uint32_t max, std::uint32_t room) {
    std::uint32_t& most = kind_entry(lasting_, type, max);
    most = std::max(most, room);
  }
  void add_spoiling(std::string_view type, std::uint32_t max, const SpoilStretch& stretch) {
    kind_entry(spoiling_, type, max).push_back(stretch);
  }
  // Adds what another set of cells can take; seal() once every set is added.
  void add(const Room& other) {
    free_ = free_ || other.free_;
    for (const auto& [kind, room] : other.lasting_) add_lasting(kind.type, kind.max, room);
    for (const auto& [kind, stretches] : other.spoiling_) {
      std::vector<SpoilStretch>& mine = kind_entry(spoiling_, kind.type, kind.max);
      mine.insert(mine.end(), stretches.begin(), stretches.end());
    }
  }
  // Turns each kind's stretches into the most room per spoil tick.
  void seal() {
    for (auto& [kind, stretches] : spoiling_) stretches = most_room(stretches);
  }

  bool takes(const ItemToStore& item) const {
    if (free_) return true;
    if (!item.stack) return false;
    const std::string_view type = item.stack->type.as_str();
    if (!item.spoil_tick) {
      const std::uint32_t* most = find_kind(lasting_, type, item.stack->max);
      return most != nullptr && item.stack->count <= *most;
    }
    const std::vector<SpoilStretch>* found = find_kind(spoiling_, type, item.stack->max);
    if (found == nullptr) return false;
    const std::vector<SpoilStretch>& stretches = *found;
    const auto after = std::upper_bound(stretches.begin(), stretches.end(), *item.spoil_tick,
                                        [](std::uint64_t tick, const SpoilStretch& s) { return tick < s.first; });
    if (after == stretches.begin()) return false;
    const SpoilStretch& at = *(after - 1);
    return *item.spoil_tick <= at.last && item.stack->count <= at.room;
  }

 private:
  // The most room of any stretch at each tick, as stretches in tick order that do not overlap.
  static std::vector<SpoilStretch> most_room(const std::vector<SpoilStretch>& stretches) {
    struct Edge {
      WideTick at;
      std::uint32_t room;
      bool opens;
    };
    std::vector<Edge> edges;
    edges.reserve(stretches.size() * 2);
    for (const SpoilStretch& s : stretches) {
      edges.push_back(Edge{s.first, s.room, true});
      edges.push_back(Edge{WideTick{s.last} + 1, s.room, false});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
    std::vector<SpoilStretch> out;
    std::multiset<std::uint32_t> open;
    for (std::size_t i = 0; i < edges.size();) {
      const WideTick at = edges[i].at;
      for (; i < edges.size() && edges[i].at == at; ++i) {
        if (edges[i].opens) {
          open.insert(edges[i].room);
        } else {
          open.erase(open.find(edges[i].room));
        }
      }
      // While any stretch is open the next edge closes one, so it lies within the 64-bit ticks + 1.
      if (open.empty() || i == edges.size()) continue;
      const auto first = static_cast<std::uint64_t>(at);
      const auto last = static_cast<std::uint64_t>(edges[i].at - 1);
      const std::uint32_t room = *open.rbegin();
      if (!out.empty() && out.back().room == room && WideTick{out.back().last} + 1 == at) {
        out.back().last = last;
      } else {
        out.push_back(SpoilStretch{first, last, room});
      }
    }
    return out;
  }

  bool free_ = false;
  ByKind<std::uint32_t> lasting_;
  ByKind<std::vector<SpoilStretch>> spoiling_;
};

// The stacks that spoil of one kind on one cell, in store order (spoil tick, room): an item merges
// into the first of them whose spoil tick lies close enough to its own.
void add_first_partners(Room& room, std::string_view type, std::uint32_t max,
                        const std::vector<std::pair<std::uint64_t, std::uint32_t>>& stacks) {
  if (stacks.size() == 1) {
    room.add_spoiling(type, max, merge_window(stacks[0].first, stacks[0].second));
    return;
  }
  // Between two consecutive window edges every window either holds all ticks or none.
  std::vector<WideTick> edges;
  for (const auto& [spoil, free_units] : stacks) {
    const SpoilStretch window = merge_window(spoil, free_units);
    edges.push_back(window.first);
    edges.push_back(WideTick{window.last} + 1);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  for (std::size_t j = 0; j + 1 < edges.size(); ++j) {
    const auto tick = static_cast<std::uint64_t>(edges[j]);
    for (const auto& [spoil, free_units] : stacks) {
      const SpoilStretch window = merge_window(spoil, free_units);
      if (window.first <= tick && tick <= window.last) {
        room.add_spoiling(type, max, SpoilStretch{tick, static_cast<std::uint64_t>(edges[j + 1] - 1), free_units});
        break;
      }
    }
  }
}

// Adds what the cell (one that does not block) can take: anything when nothing counted lies on
// it; else, per kind, what the first stack of that kind with room (stacks queued for destruction
// take nothing) offers, as the item's merge partner there would be chosen.
void add_cell(Room& room, const GameWorld& world, std::optional<world::AreaId> area, std::int32_t x, std::int32_t y) {
  // An area that never held an entity has nothing on any cell.
  if (!area || world.tile_occupancy_count(*area, x, y) == 0) {
    room.add_free();
    return;
  }
  struct KindHere {
    std::string_view type;
    std::uint32_t max = 0;
    bool lasting_seen = false;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> spoiling;
  };
  std::vector<KindHere> kinds;
  for (const Entity e : world.entities_at(*area, x, y)) {
    if (world.queued_for_destruction(e)) continue;
    const EntityType* type = world.ecs.get<EntityType>(e);
    if (type == nullptr) continue;
    const items::StackSize stack = items::read_item_stack(world, e);
    if (stack.count >= stack.max) continue;
    auto here = std::find_if(kinds.begin(), kinds.end(),
                             [&](const KindHere& k) { return k.type == type->as_str() && k.max == stack.max; });
    if (here == kinds.end()) here = kinds.insert(kinds.end(), KindHere{type->as_str(), stack.max, false, {}});
    const std::uint32_t free_units = stack.max - stack.count;
    if (const std::optional<std::uint64_t> spoil = items::spoil_tick_of(world, e)) {
      here->spoiling.emplace_back(*spoil, free_units);
    } else if (!here->lasting_seen) {
      here->lasting_seen = true;
      room.add_lasting(here->type, here->max, free_units);
    }
  }
  for (const KindHere& here : kinds) {
    if (!here.spoiling.empty()) add_first_partners(room, here.type, here.max, here.spoiling);
  }
}

// ---- What is kept ---------------------------------------------------------------------------------

// The room of a list of (cell group, room) pairs for one group, added when missing.
Room& room_of_group(std::vector<std::pair<std::uint32_t, Room>>& groups, std::uint32_t group) {
  for (auto& [g, room] : groups) {
    if (g == group) return room;
  }
  return groups.emplace_back(group, Room{}).second;
}

// The room of one stockpile cell that is an end of a portal edge, with the cell's group: a walk
// from another area that crosses onto it steps off it at once and never ends there, so its room
// counts only for walks that come to it from inside its own area.
struct CrossingRoom {
  I32Pair cell;
  std::uint32_t group = 0;
  Room room;
};

// The room of the crossing cell, added when missing.
Room& room_of_crossing(std::vector<CrossingRoom>& crossings, I32Pair cell, std::uint32_t group) {
  for (CrossingRoom& crossing : crossings) {
    if (crossing.cell == cell) return crossing.room;
  }
  return crossings.emplace_back(CrossingRoom{cell, group, Room{}}).room;
}

// Whether the walk with the groups `reach` can end on a cell of `group`, or, with `passed` (the
// cell a walk from another area arrives on), on the crossing cell: never on the one it crossed onto.
bool crossing_reached(const CrossingRoom& crossing, const world::StartGroups& reach,
                      const std::optional<I32Pair>& passed) {
  return crossing.cell != passed && reach.contains(crossing.group);
}

// One stockpile zone's room, per group of its cells that are no portal's ends, and per cell of
// those that are.
struct ZoneRoom {
  Entity zone;
  std::vector<std::pair<std::uint32_t, Room>> groups;
  std::vector<CrossingRoom> crossings;
};

// The room of an area's stockpiles, per zone and per group of cells (portals' ends apart, cell by
// cell), as of the stockpile and map versions it was worked out for.
struct AreaRooms {
  bool built = false;
  std::uint64_t stock_version = 0;
  std::uint64_t map_version = 0;
  std::vector<ZoneRoom> zones;
  std::unordered_map<std::uint32_t, Room> groups;
  std::vector<CrossingRoom> crossings;
  bool empty() const { return groups.empty() && crossings.empty(); }
};

// Where a walk starts: an area and the group of its cell, or, for a cell that blocks (whose walk
// goes where its neighbours lead, and which may be a portal's own cell), the cell itself.
struct StartKey {
  std::string area;
  std::uint32_t group = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct StartKeyView {
  std::string_view area;
  std::uint32_t group = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct StartKeyHash {
  using is_transparent = void;
  std::size_t operator()(const StartKeyView& key) const noexcept {
    std::size_t h = std::hash<std::string_view>{}(key.area);
    h = h * 31 + key.group;
    h = h * 31 + static_cast<std::uint32_t>(key.x);
    return h * 31 + static_cast<std::uint32_t>(key.y);
  }
  std::size_t operator()(const StartKey& key) const noexcept {
    return (*this)(StartKeyView{key.area, key.group, key.x, key.y});
  }
};
struct StartKeyEqual {
  using is_transparent = void;
  static StartKeyView view(const StartKey& key) { return {key.area, key.group, key.x, key.y}; }
  static StartKeyView view(const StartKeyView& key) { return key; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    const StartKeyView va = view(a);
    const StartKeyView vb = view(b);
    return va.area == vb.area && va.group == vb.group && va.x == vb.x && va.y == vb.y;
  }
};

// What is kept for one group of areas joined by portals: the room of every walk start asked about,
// and of all their stockpile cells together, as of the stockpile and map versions of its areas.
struct LinkedAreas {
  std::uint64_t stock_seen = kNever;  // the world's counts when the versions were last compared
  std::uint64_t map_seen = kNever;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> versions;  // per area: stockpile, map
  std::optional<Room> all;
  std::unordered_map<StartKey, Room, StartKeyHash, StartKeyEqual> starts;
};

class StockpileRoomCache final : public world::KeptAnswers {
 public:
  static StockpileRoomCache& of(const GameWorld& world) {
    std::unique_ptr<world::KeptAnswers>& slot = world.stockpile_room_state();
    if (!slot) slot = std::make_unique<StockpileRoomCache>();
    return static_cast<StockpileRoomCache&>(*slot);
  }

  // What is kept for the areas joined to `area`, brought up to date: forgotten when one of them
  // changed since it was worked out.
  LinkedAreas& linked_areas(const GameWorld& world, std::string_view area) {
    check_layout(world);
    const std::vector<std::string>& members = world.cartographer.reachable_group(area);
    LinkedAreas& linked = linked_[&members];
    const std::uint64_t stock_now = world.stockpile_changes();
    const std::uint64_t map_now = world.cartographer.map_changes();
    if (linked.stock_seen == stock_now && linked.map_seen == map_now) return linked;
    // Something changed somewhere: in one of these areas?
    bool changed = linked.versions.size() != members.size();
    linked.versions.resize(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      const std::pair<std::uint64_t, std::uint64_t> now{world.stockpile_version(members[i]),
                                                        world.cartographer.map_version(members[i])};
      changed = changed || linked.versions[i] != now;
      linked.versions[i] = now;
    }
    if (changed) {
      linked.all.reset();
      linked.starts.clear();
    }
    linked.stock_seen = stock_now;
    linked.map_seen = map_now;
    return linked;
  }

  // The room a walk from `from` reaches (`linked`: what is kept for the areas joined to its area).
  const Room& start_room(const GameWorld& world, LinkedAreas& linked, const Position& from) {
    const I32Pair cell{from.x, from.y};
    const std::uint32_t group = world::cell_group_of(cell, from.area, world.cartographer);
    const StartKeyView key = group == world::kNoCellGroup ? StartKeyView{from.area, group, from.x, from.y}
                                                          : StartKeyView{from.area, group, 0, 0};
    if (const auto it = linked.starts.find(key); it != linked.starts.end()) return it->second;
    Room room = room_from(world, from);
    return linked.starts.emplace(StartKey{std::string(key.area), key.group, key.x, key.y}, std::move(room))
        .first->second;
  }

  // The room of every stockpile cell of the areas joined to `area` (`linked`: what is kept for them).
  const Room& all_room(const GameWorld& world, LinkedAreas& linked, std::string_view area) {
    if (!linked.all) {
      Room all;
      for (const std::string& member : world.cartographer.reachable_group(area)) {
        const AreaRooms& rooms = area_rooms(world, member);
        for (const auto& [group, room] : rooms.groups) all.add(room);
        for (const CrossingRoom& crossing : rooms.crossings) all.add(crossing.room);
      }
      all.seal();
      linked.all = std::move(all);
    }
    return *linked.all;
  }

  // The zone's room per group of its cells; null for a zone that is not a stockpile of the area.
  const ZoneRoom* zone_room(const GameWorld& world, std::string_view area, Entity zone) {
    // The zones are listed in store order, as the stockpile index lists them.
    const std::vector<ZoneRoom>& zones = area_rooms(world, area).zones;
    const auto it = std::lower_bound(zones.begin(), zones.end(), zone,
                                     [](const ZoneRoom& z, Entity e) { return world::store_order(z.zone, e); });
    return it != zones.end() && it->zone == zone ? &*it : nullptr;
  }

 private:
  // Forgets everything when maps or portal links changed since the answers were worked out.
  void check_layout(const GameWorld& world) {
    if (layout_seen_ == world.cartographer.layout_version()) return;
    linked_.clear();
    areas_.clear();
    crossings_.reset();
    layout_seen_ = world.cartographer.layout_version();
  }

  // The area's ends of portal edges, sorted: filed for every area in one pass over the edges the
  // first time any area's are asked for after the links changed.
  const std::vector<I32Pair>& crossing_cells(const GameWorld& world, std::string_view area) {
    if (!crossings_) {
      crossings_.emplace();
      for (const world::PortalEdge& edge : world.cartographer.portals()) {
        (*crossings_)[edge.area_a].push_back(edge.pos_a);
        (*crossings_)[edge.area_b].push_back(edge.pos_b);
      }
      for (auto& [name, cells] : *crossings_) {
        std::sort(cells.begin(), cells.end());
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
      }
    }
    const auto it = crossings_->find(area);
    return it != crossings_->end() ? it->second : kNoCells;
  }

  // The room of the area's stockpiles, worked out again when the area's stockpile cells or map
  // changed since.
  AreaRooms& area_rooms(const GameWorld& world, std::string_view area) {
    check_layout(world);
    auto it = areas_.find(area);
    if (it == areas_.end()) it = areas_.emplace(std::string(area), AreaRooms{}).first;
    AreaRooms& rooms = it->second;
    const std::uint64_t stock_version = world.stockpile_version(area);
    const std::uint64_t map_version = world.cartographer.map_version(area);
    if (!rooms.built || rooms.stock_version != stock_version || rooms.map_version != map_version) {
      build(rooms, world, area, crossing_cells(world, area));
      rooms.built = true;
      rooms.stock_version = stock_version;
      rooms.map_version = map_version;
    }
    return rooms;
  }

  // Works out the room of each stockpile zone of the area, per group of its cells and per cell of
  // those that are portals' ends: only the part of a zone on the area's map has cells, and blocking
  // cells take nothing.
  // `crossing_cells`: the area's ends of portal edges, sorted.
  static void build(AreaRooms& rooms, const GameWorld& world, std::string_view area,
                    const std::vector<I32Pair>& crossing_cells) {
    rooms.zones.clear();
    rooms.groups.clear();
    rooms.crossings.clear();
    const world::Carte* map = world.cartographer.get_map(area);
    const world::AreaBlocking blocking = world.cartographer.blocking_in(area);
    const world::AreaCellGroups cell_groups = world::cell_groups_in(area, world.cartographer);
    const std::optional<world::AreaId> area_id = world.area_id(area);
    const auto is_crossing = [&](I32Pair cell) {
      return !crossing_cells.empty() && std::binary_search(crossing_cells.begin(), crossing_cells.end(), cell);
    };
    for (const Entity e : world.candidates().in_area(world::CandidateClass::Stockpile, area)) {
      const Position* origin = world.ecs.get<Position>(e);
      const Zone* zone = world.ecs.get<Zone>(e);
      if (origin == nullptr || zone == nullptr || zone->zone_type != ZoneType::Stockpile) continue;
      ZoneRoom& zone_room = rooms.zones.emplace_back(ZoneRoom{e, {}, {}});
      if (map == nullptr) continue;
      const std::int64_t x0 = std::max<std::int64_t>(origin->x, 0);
      const std::int64_t y0 = std::max<std::int64_t>(origin->y, 0);
      const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{origin->x} + zone->width, map->width);
      const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{origin->y} + zone->height, map->height);
      for (std::int64_t y = y0; y < y1; ++y) {
        for (std::int64_t x = x0; x < x1; ++x) {
          const I32Pair cell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
          if (blocking.blocks(cell.first, cell.second)) continue;
          const std::uint32_t group = cell_groups.at(cell);
          Room& room = is_crossing(cell) ? room_of_crossing(zone_room.crossings, cell, group)
                                         : room_of_group(zone_room.groups, group);
          add_cell(room, world, area_id, cell.first, cell.second);
        }
      }
      for (auto& [group, room] : zone_room.groups) {
        room.seal();
        rooms.groups[group].add(room);
      }
      for (CrossingRoom& crossing : zone_room.crossings) {
        crossing.room.seal();
        room_of_crossing(rooms.crossings, crossing.cell, crossing.group).add(crossing.room);
      }
    }
    for (auto& [group, room] : rooms.groups) room.seal();
    for (CrossingRoom& crossing : rooms.crossings) crossing.room.seal();
  }

  // The room of the cells a walk from `from` can end on: in its own area, those of the groups it
  // reaches; in every other area joined to it, those the walk reaches from the arrival cell of the
  // portal route, when the walk can follow the route at all, but for the arrival cell itself (the
  // far portal's own cell, which the walk steps off as it crosses).
  Room room_from(const GameWorld& world, const Position& from) {
    Room room;
    const auto add_reached = [&](std::string_view area, I32Pair start, const std::optional<I32Pair>& passed) {
      const AreaRooms& rooms = area_rooms(world, area);
      if (rooms.empty()) return;
      const world::StartGroups reach = world::start_groups_of(start, area, world.cartographer);
      for (std::size_t i = 0; i < reach.count; ++i) {
        if (const auto it = rooms.groups.find(reach.groups[i]); it != rooms.groups.end()) room.add(it->second);
      }
      for (const CrossingRoom& crossing : rooms.crossings) {
        if (crossing_reached(crossing, reach, passed)) room.add(crossing.room);
      }
    };
    add_reached(from.area, I32Pair{from.x, from.y}, std::nullopt);
    // Every other area with stockpiles whose route a walk can follow, reached from its arrival cell.
    for_each_other_area(
        world, from, [&](const AreaWalk& walk) { return !area_rooms(world, walk.area).empty(); },
        [&](const AreaWalk& walk) {
          add_reached(walk.area, walk.start, walk.start);
          return true;
        });
    room.seal();
    return room;
  }

  std::uint64_t layout_seen_ = kNever;
  // Keyed by the Cartographer's list of the group's areas, which stays in place until the portal
  // links change (and then everything here is forgotten).
  std::unordered_map<const std::vector<std::string>*, LinkedAreas> linked_;
  std::unordered_map<std::string, AreaRooms, world::StringHash, std::equal_to<>> areas_;
  // Per area, its ends of portal edges (see crossing_cells); none until asked for.
  std::optional<std::unordered_map<std::string, std::vector<I32Pair>, world::StringHash, std::equal_to<>>> crossings_;
  static inline const std::vector<I32Pair> kNoCells;
};

}  // namespace

ItemToStore item_to_store(const GameWorld& world, Entity item) {
  ItemToStore lying;
  if (const EntityType* type = world.ecs.get<EntityType>(item)) {
    const items::StackSize stack = items::read_item_stack(world, item);
    lying.stack = items::CarriedStackPreview{*type, stack.count, stack.max};
    lying.spoil_tick = items::spoil_tick_of(world, item);
  }
  return lying;
}

bool stockpile_room_from(const GameWorld& world, const Position& from, const ItemToStore& item) {
  StockpileRoomCache& cache = StockpileRoomCache::of(world);
  LinkedAreas& linked = cache.linked_areas(world, from.area);
  // No cell of the joined areas takes it, reachable or not: nothing to work out for this start.
  if (!cache.all_room(world, linked, from.area).takes(item)) return false;
  return cache.start_room(world, linked, from).takes(item);
}

bool any_stockpile_room(const GameWorld& world, std::string_view area) {
  StockpileRoomCache& cache = StockpileRoomCache::of(world);
  return !cache.all_room(world, cache.linked_areas(world, area), area).empty();
}

bool zone_takes(const GameWorld& world, Entity zone, std::string_view area, const world::StartGroups& reach,
                const std::optional<I32Pair>& passed, const ItemToStore& item) {
  const ZoneRoom* room = StockpileRoomCache::of(world).zone_room(world, area, zone);
  if (room == nullptr) return false;
  for (const auto& [group, cells] : room->groups) {
    if (reach.contains(group) && cells.takes(item)) return true;
  }
  for (const CrossingRoom& crossing : room->crossings) {
    if (crossing_reached(crossing, reach, passed) && crossing.room.takes(item)) return true;
  }
  return false;
}

}  // namespace ormela::jobs
