#pragma once

// A small world for the carrying completions: one 10 by 10 map, pawns with or without hands, item
// stacks on the ground and in hands, and a ledger that accounts for every unit of a kind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jobs/job_ops.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::testing {

using world::Entity;
using world::GameWorld;

inline constexpr std::string_view kArea = "a";

struct CarryWorld : GameWorld {
  explicit CarryWorld(registry::Registry content = registry::Registry{})
      : GameWorld(std::move(content), world::Events{}) {
    cartographer.create_map(kArea, 10, 10);
  }

  // A pawn on the cell; with hands (an empty inventory) unless told otherwise.
  Entity pawn(std::int32_t x, std::int32_t y, bool hands = true) {
    const Entity e = spawn_raw(Position{x, y, std::string(kArea)}, Pawn{}).first;
    if (hands) ecs.insert(e, Inventory{{}, 5});
    return e;
  }

  // A stack of `count` (of at most `max`) lying on the cell, as spawning places it.
  Entity ground(std::int32_t x, std::int32_t y, std::string_view type, std::uint32_t count, std::uint32_t max = 10) {
    return spawn_raw(Position{x, y, std::string(kArea)}, EntityType(type), ItemStack{count, max},
                     Render{1, 2, 1, 1, 3}, Name{std::string(type), std::string(type), ""}, Haulable{})
        .first;
  }

  // A stack in the pawn's hands: registered, without position, last in its inventory.
  Entity carried(Entity holder, std::string_view type, std::uint32_t count, std::uint32_t max = 10) {
    auto [e, id] = create_entity(EntityType(type), ItemStack{count, max}, Render{1, 2, 1, 1, 3});
    ecs.get<Inventory>(holder)->items.push_back(id);
    return e;
  }

  std::string id(Entity e) const { return get_string_id(e).value_or(""); }
  const std::vector<std::string>& items(Entity holder) const { return ecs.get<Inventory>(holder)->items; }
  std::uint32_t count(Entity e) const { return ecs.get<ItemStack>(e)->count; }
  bool queued(Entity e) const { return queued_for_destruction(e); }
};

// Where the units of one kind are. Items queued for destruction are gone; a unit is lost when its
// item neither lies on the map nor is listed by exactly one inventory, and an inventory entry
// dangles when it names no live item.
struct Ledger {
  std::uint64_t on_ground = 0;
  std::uint64_t carried = 0;
  std::vector<std::string> lost;      // ids of items nobody has and that lie nowhere
  std::vector<std::string> doubled;   // ids listed more than once, or listed while on the map
  std::vector<std::string> dangling;  // inventory entries naming no live item
};

inline Ledger account(const GameWorld& world, std::string_view type) {
  Ledger ledger;
  std::vector<std::string> listed;
  world.ecs.each<Inventory>([&](Entity, const Inventory& inventory) {
    for (const std::string& id : inventory.items) {
      const std::optional<Entity> item = world.entity_by_id(id);
      if (!item || world.queued_for_destruction(*item)) {
        ledger.dangling.push_back(id);
      } else {
        listed.push_back(id);
      }
    }
  });
  world.ecs.each<EntityType>([&](Entity e, const EntityType& kind) {
    if (kind != type || world.queued_for_destruction(e)) return;
    const std::string id = world.get_string_id(e).value_or("");
    const auto times = std::count(listed.begin(), listed.end(), id);
    const std::uint32_t units = world.ecs.has<ItemStack>(e) ? world.ecs.get<ItemStack>(e)->count : 1;
    if (world.ecs.has<Position>(e)) {
      ledger.on_ground += units;
      if (times != 0) ledger.doubled.push_back(id);
    } else if (times == 1) {
      ledger.carried += units;
    } else if (times == 0) {
      ledger.lost.push_back(id);
    } else {
      ledger.doubled.push_back(id);
    }
  });
  return ledger;
}

}  // namespace ormela::jobs::tasks::testing
