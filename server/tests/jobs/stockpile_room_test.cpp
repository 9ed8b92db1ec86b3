#include "jobs/stockpile_room.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../support/plain_walks.hpp"
#include "jobs/drop_spot.hpp"
#include "jobs/target_search.hpp"
#include "world/game_world.hpp"
#include "world/pathfinding.hpp"
#include "world/persistence/world_load.hpp"
#include "world/persistence/world_save.hpp"

namespace ormela::jobs {
namespace stockpile_room_test {

using world::Entity;
using world::GameWorld;

constexpr std::uint64_t kLastTick = std::numeric_limits<std::uint64_t>::max();

// ---- The plain search the kept answers stand for ------------------------------------------------
// Every cell of every stockpile, the zone whose corner is the shortest walk away first (the plain
// walk: in another area along the portal route): those of the start's own area, then those of the
// areas joined to it; a cell counts when it takes the item and the walk from the start
// (in another area, from the arrival cell of the portal route) is not ruled out.

bool cell_takes(const GameWorld& world, const ItemToStore& item, std::string_view area, std::int32_t x,
                std::int32_t y) {
  if (world.cartographer.is_blocking(area, x, y)) return false;
  if (!item.stack) return !world.tile_occupied(area, x, y);
  return items::tile_accepts_item_for_drop(world, area, x, y, item.stack->type, item.stack->count, item.stack->max,
                                           item.spoil_tick);
}

std::optional<DropCell> plain_drop_cell(const GameWorld& world, const ItemToStore& item, const Position& from) {
  struct Pile {
    std::uint64_t key;
    const Position* at;
    const Zone* zone;
  };
  // Each stockpile keyed by the plain walk to its corner; an area no route leads to has none.
  const auto piles_of = [&](std::string_view area, std::vector<Pile>& into) {
    for (const Entity e : world.candidates().in_area(world::CandidateClass::Stockpile, area)) {
      const Position* at = world.ecs.get<Position>(e);
      const Zone* zone = world.ecs.get<Zone>(e);
      const std::optional<testing::PlainWalk> walk = testing::plain_walk(world, from, *at);
      if (walk) into.push_back(Pile{static_cast<std::uint64_t>(walk->score), at, zone});
    }
  };
  const auto first_in = [&](std::vector<Pile>& piles) -> std::optional<DropCell> {
    std::stable_sort(piles.begin(), piles.end(), [](const Pile& a, const Pile& b) { return a.key < b.key; });
    for (const Pile& pile : piles) {
      const std::optional<I32Pair> start = route_arrival(world, from, pile.at->area);
      const world::Carte* map = world.cartographer.get_map(pile.at->area);
      if (!start || map == nullptr) continue;
      const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{pile.at->x} + pile.zone->width, map->width);
      const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{pile.at->y} + pile.zone->height, map->height);
      for (std::int64_t y = std::max(pile.at->y, 0); y < y1; ++y) {
        for (std::int64_t x = std::max(pile.at->x, 0); x < x1; ++x) {
          const I32Pair cell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
          if (!cell_takes(world, item, pile.at->area, cell.first, cell.second)) continue;
          // A walk into another area steps off the cell it arrives on and never ends there.
          if (pile.at->area != from.area && cell == *start) continue;
          if (cell != *start && world::path_ruled_out(*start, cell, pile.at->area, world.cartographer)) continue;
          return DropCell{cell.first, cell.second, pile.at->area};
        }
      }
    }
    return std::nullopt;
  };
  std::vector<Pile> here;
  piles_of(from.area, here);
  if (auto cell = first_in(here)) return cell;
  std::vector<Pile> there;
  for (const std::string& other : world.cartographer.reachable_group(from.area)) {
    if (other != from.area) piles_of(other, there);
  }
  return first_in(there);
}

// ---- Random worlds ---------------------------------------------------------------------------------

const std::vector<std::string> kAreas = {"a", "b", "c", "d"};

// A small world drawn from `seed`: four areas of 6 to 11 cells a side with walls and water, some of
// them joined by portals (whose cells may block), stockpiles of several owners (some reaching off
// their map), and items of three kinds (berries spoil) on and around them: free cells, full and
// partial stacks, two stacks on one cell, stacks queued for destruction, spoil ticks at both ends
// of the range. Every draw goes through the same doors the game uses, so the kept answers must
// follow them all.
class RandomYard {
 public:
  explicit RandomYard(std::uint32_t seed) : rng_(seed) {
    for (const std::string& area : kAreas) world.cartographer.create_map(area, draw(6, 11), draw(6, 11));
    for (int link = draw(0, 4); link > 0; --link) add_link();
    for (const std::string& area : kAreas) {
      for (int walls = draw(0, 18); walls > 0; --walls) toggle_wall(area);
      if (chance(3)) world.cartographer.set_tile(area, draw(0, 5), draw(0, 5), TileKind::Water);
      for (int piles = draw(0, 3); piles > 0; --piles) add_stockpile(area);
    }
    for (int items = draw(20, 45); items > 0; --items) add_item();
    for (int doomed = draw(0, 3); doomed > 0; --doomed) doom_one();
  }

  // One change of the kinds the game makes, drawn at random.
  void change() {
    switch (draw(0, 9)) {
      case 0: toggle_wall(any_area()); break;
      case 1: add_stockpile(any_area()); break;
      case 2: remove_one(world::CandidateClass::Stockpile); break;
      case 3: add_link(); break;
      case 4: remove_link(); break;
      case 5: doom_one(); break;
      case 6: lift_one(); break;
      case 7: recount_one(); break;
      default: add_item(); break;
    }
  }

  // The lying items, in store order.
  std::vector<Entity> items() const {
    std::vector<Entity> out;
    world.ecs.each<Position, EntityType>([&](Entity e, const Position&, const EntityType&) { out.push_back(e); });
    return out;
  }

  // A stack of one of the kinds, as an item to store, drawn at random.
  ItemToStore any_item() {
    const int kind = draw(0, 3);
    if (kind == 3) return ItemToStore{};  // nothing known of it
    ItemToStore item;
    item.stack = items::CarriedStackPreview{EntityType(kKinds[kind]), static_cast<std::uint32_t>(draw(1, 10)), 10};
    if (kind == 0) item.spoil_tick = any_spoil();
    return item;
  }

  Position any_cell() {
    const std::string& area = any_area();
    const world::Carte* map = world.cartographer.get_map(area);
    return Position{draw(0, static_cast<int>(map->width) - 1), draw(0, static_cast<int>(map->height) - 1), area};
  }

  GameWorld world{registry::Registry{}, world::Events{}};

 private:
  static constexpr const char* kKinds[] = {"Berry", "Log", "Stone"};

  int draw(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int one_in) { return draw(1, one_in) == 1; }
  const std::string& any_area() { return kAreas[static_cast<std::size_t>(draw(0, 3))]; }
  std::uint64_t any_spoil() {
    // Clustered so that merge windows overlap and part, and at both ends of the range.
    const std::uint64_t ticks[] = {0, 5, 390, 400, 800, 801, 1200, 1650, kLastTick - 5, kLastTick};
    return ticks[draw(0, 9)];
  }

  void toggle_wall(const std::string& area) {
    const Position at = cell_in(area);
    world.cartographer.set_blocking(area, at.x, at.y, !world.cartographer.is_marked_blocked(area, at.x, at.y));
  }
  Position cell_in(const std::string& area) {
    const world::Carte* map = world.cartographer.get_map(area);
    return Position{draw(0, static_cast<int>(map->width) - 1), draw(0, static_cast<int>(map->height) - 1), area};
  }
  void add_link() {
    const Position a = any_cell();
    const Position b = any_cell();
    if (a.area != b.area) world.cartographer.add_portal(a.area, {a.x, a.y}, b.area, {b.x, b.y});
  }
  void remove_link() {
    const std::vector<world::PortalEdge>& edges = world.cartographer.portals();
    if (edges.empty()) return;
    const world::PortalEdge edge = edges[static_cast<std::size_t>(draw(0, static_cast<int>(edges.size()) - 1))];
    world.cartographer.remove_portal_link(edge.area_a, edge.pos_a, edge.area_b, edge.pos_b);
  }
  void add_stockpile(const std::string& area) {
    const std::int32_t x = draw(-2, 7);
    const std::int32_t y = draw(-2, 7);
    world.spawn_raw(Position{x, y, area}, Zone{ZoneType::Stockpile, static_cast<std::uint32_t>(draw(0, 5)),
                                               static_cast<std::uint32_t>(draw(1, 5)), false},
                    Owner{chance(2) ? "ana" : "bo"});
  }
  // An item on a stockpile cell (most of them) or anywhere, blocked cells included.
  void add_item() {
    Position at = any_cell();
    const std::span<const Entity> piles = world.candidates().in_area(world::CandidateClass::Stockpile, at.area);
    if (!piles.empty() && !chance(4)) {
      const Entity pile = piles[static_cast<std::size_t>(draw(0, static_cast<int>(piles.size()) - 1))];
      const Position* origin = world.ecs.get<Position>(pile);
      const Zone* zone = world.ecs.get<Zone>(pile);
      at.x = origin->x + draw(0, std::max<int>(static_cast<int>(zone->width) - 1, 0));
      at.y = origin->y + draw(0, std::max<int>(static_cast<int>(zone->height) - 1, 0));
    }
    const int kind = draw(0, 3);
    const std::uint32_t max = chance(5) ? 5 : 10;
    const auto count = static_cast<std::uint32_t>(chance(3) ? max : draw(1, static_cast<int>(max)));
    if (kind == 3) {
      world.spawn_raw(at, EntityType("Rock"));  // no stack: one of one, always full
    } else if (kind == 0) {
      world.spawn_raw(at, EntityType(kKinds[kind]), ItemStack{count, max}, Perishable{any_spoil()});
    } else {
      world.spawn_raw(at, EntityType(kKinds[kind]), ItemStack{count, max});
    }
  }
  Entity any_of(const std::vector<Entity>& list) {
    return list[static_cast<std::size_t>(draw(0, static_cast<int>(list.size()) - 1))];
  }
  void doom_one() {
    const std::vector<Entity> all = items();
    if (!all.empty()) world.destroy_entity(any_of(all));
  }
  void lift_one() {
    const std::vector<Entity> all = items();
    if (!all.empty()) world.clear_position(any_of(all));
  }
  // A stack eaten from or merged into, marked changed as every such change is.
  void recount_one() {
    const std::vector<Entity> all = items();
    if (all.empty()) return;
    const Entity e = any_of(all);
    ItemStack* stack = world.ecs.get<ItemStack>(e);
    if (stack == nullptr) return;
    stack->count = static_cast<std::uint32_t>(draw(1, static_cast<int>(stack->max)));
    world.mark_dirty(e);
  }
  void remove_one(world::CandidateClass cls) {
    std::vector<Entity> all;
    for (const std::string& area : kAreas) {
      for (const Entity e : world.candidates().in_area(cls, area)) all.push_back(e);
    }
    if (all.empty()) return;
    const Entity e = any_of(all);
    world.destroy_entity(e);
    world.finalize_destroy_list(world.take_destroy_list());
  }

  std::mt19937 rng_;
};

// Whether every lying item, and a pawn's put-down from cells all over the world, get the answers
// the plain search gives.
void expect_plain_answers(RandomYard& yard, const std::string& when) {
  GameWorld& world = yard.world;
  for (const Entity item : yard.items()) {
    const Position at = *world.ecs.get<Position>(item);
    const bool plain = plain_drop_cell(world, item_to_store(world, item), at).has_value();
    ASSERT_EQ(stockpile_room_reachable(world, item), plain)
        << when << ": item at (" << at.x << "," << at.y << ") in " << at.area;
  }
  for (int i = 0; i < 12; ++i) {
    const Position at = yard.any_cell();
    const ItemToStore carried = yard.any_item();
    const Entity pawn = world.spawn_raw(at, Pawn{}, Inventory{{}, 4}).first;
    std::optional<Entity> held;
    if (carried.stack) {
      const auto [e, id] = world.create_entity(carried.stack->type, ItemStack{carried.stack->count, carried.stack->max});
      if (carried.spoil_tick) world.ecs.insert(e, Perishable{*carried.spoil_tick});
      world.ecs.get<Inventory>(pawn)->items.push_back(id);
      held = e;
    }
    ASSERT_EQ(find_zone_drop_spot(world, pawn, at.area), plain_drop_cell(world, carried, at))
        << when << ": pawn at (" << at.x << "," << at.y << ") in " << at.area;
    if (held) world.remove_entity_now(*held);
    ASSERT_EQ(stockpile_room_from(world, at, carried), plain_drop_cell(world, carried, at).has_value())
        << when << ": from (" << at.x << "," << at.y << ") in " << at.area;
    world.remove_entity_now(pawn);
  }
}

TEST(StockpileRoomTest, KeptAnswersMatchThePlainSearchInRandomWorldsAsTheyChange) {
  constexpr std::uint32_t kWorlds = 60;
  constexpr int kChangesPerWorld = 20;
  for (std::uint32_t seed = 1; seed <= kWorlds; ++seed) {
    RandomYard yard(seed);
    expect_plain_answers(yard, "seed " + std::to_string(seed));
    for (int change = 1; change <= kChangesPerWorld; ++change) {
      yard.change();
      expect_plain_answers(yard, "seed " + std::to_string(seed) + " after change " + std::to_string(change));
    }
  }
}

// An area "a" of 10 x 4 cells with a log of 2 (of 10) at (1, 1), and an area "b" of 6 x 6 joined to
// nothing yet.
struct Shed {
  GameWorld world{registry::Registry{}, world::Events{}};
  Entity log;

  Shed() {
    world.cartographer.create_map("a", 10, 4);
    world.cartographer.create_map("b", 6, 6);
    log = lay("a", 1, 1, 2);
  }
  Entity lay(std::string_view area, std::int32_t x, std::int32_t y, std::uint32_t count, std::string_view kind = "Log") {
    return world.spawn_raw(Position{x, y, std::string(area)}, EntityType(std::string(kind)), ItemStack{count, 10}).first;
  }
  Entity stockpile(std::string_view area, std::int32_t x, std::int32_t y) {
    return world.spawn_raw(Position{x, y, std::string(area)}, Zone{ZoneType::Stockpile, 1, 1, false}).first;
  }
  // The item lying on the cell of "a" (the zone there is not one).
  Entity item_at(std::int32_t x, std::int32_t y) const {
    for (const Entity e : world.entities_at("a", x, y)) {
      if (world.ecs.has<EntityType>(e)) return e;
    }
    return Entity{};
  }
  void wall(std::int32_t x, bool blocked) {
    for (std::int32_t y = 0; y < 4; ++y) world.cartographer.set_blocking("a", x, y, blocked);
  }
};

TEST(StockpileRoomTest, TheAnswerFollowsEveryChangeOfStockpilesItemsBlockingAndLinks) {
  struct Case {
    std::string name;
    std::function<void(Shed&)> setup;
    std::function<void(Shed&)> change;
    bool before;
    bool after;
  };
  const std::vector<Case> cases = {
      {"the last free cell fills", [](Shed& s) { s.stockpile("a", 7, 1); },
       [](Shed& s) { s.lay("a", 7, 1, 1, "Stone"); }, true, false},
      {"a full cell is emptied",
       [](Shed& s) {
         s.stockpile("a", 7, 1);
         s.lay("a", 7, 1, 1, "Stone");
       },
       [](Shed& s) {
         s.world.clear_position(s.item_at(7, 1));
       },
       false, true},
      {"a full stack is eaten from",
       [](Shed& s) {
         s.stockpile("a", 7, 1);
         s.lay("a", 7, 1, 10);
       },
       [](Shed& s) {
         const Entity stack = s.item_at(7, 1);
         s.world.ecs.get<ItemStack>(stack)->count = 5;
         s.world.mark_dirty(stack);
       },
       false, true},
      {"the stack with room is queued for destruction",
       [](Shed& s) {
         s.stockpile("a", 7, 1);
         s.lay("a", 7, 1, 5);
       },
       [](Shed& s) { s.world.destroy_entity(s.item_at(7, 1)); }, true, false},
      {"a wall is finished between", [](Shed& s) { s.stockpile("a", 7, 1); }, [](Shed& s) { s.wall(4, true); }, true,
       false},
      {"the wall is torn down",
       [](Shed& s) {
         s.stockpile("a", 7, 1);
         s.wall(4, true);
       },
       [](Shed& s) { s.wall(4, false); }, false, true},
      {"a building blocks the cell", [](Shed& s) { s.stockpile("a", 7, 1); },
       [](Shed& s) { s.world.cartographer.set_blocking("a", 7, 1, true); }, true, false},
      {"a stockpile is made", [](Shed&) {}, [](Shed& s) { s.stockpile("a", 7, 1); }, false, true},
      {"the stockpile is removed", [](Shed& s) { s.stockpile("a", 7, 1); },
       [](Shed& s) {
         s.world.destroy_entity(s.world.candidates().in_area(world::CandidateClass::Stockpile, "a").front());
         s.world.finalize_destroy_list(s.world.take_destroy_list());
       },
       true, false},
      {"a portal links a stockpile in", [](Shed& s) { s.stockpile("b", 3, 3); },
       [](Shed& s) { s.world.cartographer.add_portal("a", {0, 0}, "b", {0, 0}); }, false, true},
      {"the link is removed",
       [](Shed& s) {
         s.stockpile("b", 3, 3);
         s.world.cartographer.add_portal("a", {0, 0}, "b", {0, 0});
       },
       [](Shed& s) { s.world.cartographer.remove_portal_link("a", {0, 0}, "b", {0, 0}); }, true, false},
      {"a wall in the linked area shuts its stockpile off",
       [](Shed& s) {
         s.stockpile("b", 3, 3);
         s.world.cartographer.add_portal("a", {0, 0}, "b", {0, 0});
       },
       [](Shed& s) {
         for (std::int32_t y = 0; y < 6; ++y) s.world.cartographer.set_blocking("b", 2, y, true);
       },
       true, false},
      // A walk from "a" crosses onto the far end's cell and steps off it: it never ends there.
      {"a link lands on the linked stockpile's one cell",
       [](Shed& s) {
         s.stockpile("b", 3, 3);
         s.world.cartographer.add_portal("a", {0, 0}, "b", {0, 0});
       },
       [](Shed& s) {
         s.world.cartographer.remove_portal_link("a", {0, 0}, "b", {0, 0});
         s.world.cartographer.add_portal("a", {0, 0}, "b", {3, 3});
       },
       true, false},
      {"the link moves off the linked stockpile's one cell",
       [](Shed& s) {
         s.stockpile("b", 3, 3);
         s.lay("b", 3, 3, 5);
         s.world.cartographer.add_portal("a", {0, 0}, "b", {3, 3});
       },
       [](Shed& s) {
         s.world.cartographer.remove_portal_link("a", {0, 0}, "b", {3, 3});
         s.world.cartographer.add_portal("a", {0, 0}, "b", {0, 0});
       },
       false, true},
      {"a link starts on the walk's own stockpile cell", [](Shed& s) { s.stockpile("a", 7, 1); },
       [](Shed& s) { s.world.cartographer.add_portal("a", {7, 1}, "b", {3, 3}); }, true, true},
  };
  for (const Case& c : cases) {
    Shed s;
    c.setup(s);
    EXPECT_EQ(stockpile_room_reachable(s.world, s.log), c.before) << c.name;
    c.change(s);
    EXPECT_EQ(stockpile_room_reachable(s.world, s.log), c.after) << c.name;
  }
}

TEST(StockpileRoomTest, ALoadedWorldIsAnsweredForWhatItHolds) {
  Shed roomy;
  roomy.stockpile("a", 7, 1);
  Shed full;
  full.stockpile("a", 7, 1);
  full.lay("a", 7, 1, 1, "Stone");
  ASSERT_FALSE(stockpile_room_reachable(full.world, full.log));
  ASSERT_TRUE(stockpile_room_reachable(roomy.world, roomy.log));

  ASSERT_EQ(world::persistence::load_from_json(full.world, world::persistence::save_to_json(roomy.world).text),
            std::nullopt);
  const std::optional<Entity> log = full.world.entity_by_id(*roomy.world.get_string_id(roomy.log));
  ASSERT_TRUE(log.has_value());
  EXPECT_TRUE(stockpile_room_reachable(full.world, *log));
}

}  // namespace stockpile_room_test
}  // namespace ormela::jobs
