/*
 * Checks the complete table built by register_behaviors from three sides: the order of handler
 * labels for each event, the effect on the map when bundled entity types are spawned and
 * destroyed, and the handlers' indifference to foreign payloads. bundled_world supplies the loaded
 * registry, the full table and a 12 by 12 map. observable flattens a world into a string, so a
 * state taken before the handler calls can be compared with the state after each one.
 */
#include "events/register.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::events {
namespace register_test {

using world::DamageData;
using world::DeathData;
using world::Entity;
using world::Event;
using world::Events;
using world::HandlerEntry;
using world::NoData;
using world::Payload;
using world::SenseCaps;
using world::kEventKindCount;

using world::GameWorld;

// Labels come out in index order, so comparing the vectors also catches handlers that were
// swapped, not just ones added or dropped.
std::vector<std::string> labels(const Events& table, Event event) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < table.handler_count(event); ++i) out.push_back(table.handler_at(event, i).label);
  return out;
}

TEST(RegisterBehaviorsTest, EachEventKindListsItsHandlersInDispatchOrder) {
  Events table;
  register_behaviors(table);
  // An event without handlers still gets a row with an empty list, as validate_interior_layout
  // does; otherwise the size check below would not come out even.
  const std::vector<std::pair<Event, std::vector<std::string>>> rows = {
      {Event::on_create, {"Blocking", "MovementCost", "Pawn"}},
      {Event::on_destroy, {"Blocking", "MovementCost", "Teleporter"}},
      {Event::needs_tick, {"Hunger", "Tiredness", "Mood"}},
      {Event::get_job_offers,
       {"CombatDisposition", "Hostile", "Hunger", "Tiredness", "Mood", "Harvest", "Chop", "Mine", "Haul",
        "Construction", "Planting", "Craft", "Wander"}},
      {Event::gather_sense_caps, {"Eyes"}},
      {Event::get_skill_work_modifier, {"Skills"}},
      {Event::get_nearest_attackable_pawn, {"Global"}},
      {Event::work_task_completed, {"Skills"}},
      {Event::active_task_started, {"Pawn"}},
      {Event::active_task_ended, {"Pawn"}},
      {Event::damage, {"CombatInterrupt", "Vitality"}},
      {Event::death, {"Inventory", "Job", "Destroy"}},
      {Event::consume_energy, {"Pawn"}},
      {Event::recharge_energy, {"Pawn"}},
      {Event::validate_interior_layout, {}},
  };
  // A new event kind raises kEventKindCount and fails here until it is given a row.
  ASSERT_EQ(rows.size(), kEventKindCount);
  for (const auto& [event, expected] : rows) {
    SCOPED_TRACE(std::string(as_str(event)));
    EXPECT_EQ(labels(table, event), expected);
  }
}

GameWorld bundled_world() {
  registry::RegistryLoadResult loaded = registry::Registry::load(std::filesystem::path(ORMELA_SOURCE_DIR) / "data");
  // ADD_FAILURE records the error and carries on, since the fatal ASSERT macros cannot be used in
  // a function that returns a value. The world is then built on an empty registry.
  if (auto* error = std::get_if<std::string>(&loaded)) ADD_FAILURE() << *error;
  Events table;
  register_behaviors(table);
  // Null when loading failed, because the variant then holds the error string; the fallback below
  // depends on that.
  registry::Registry* registry = std::get_if<registry::Registry>(&loaded);
  GameWorld world(registry != nullptr ? std::move(*registry) : registry::Registry{}, std::move(table));
  world.cartographer.create_map("map_a", 12, 12);
  return world;
}

TEST(RegisterBehaviorsTest, SpawnedTreesAndRocksBlockTheirCellsUntilDestroyed) {
  GameWorld world = bundled_world();
  const auto tree = world.spawn("Tree", world::SpawnContext::at("map_a", 3, 4));
  const auto rocks = world.spawn("Rocks", world::SpawnContext::at("map_a", 5, 6));
  const auto hedge = world.spawn("Hedge", world::SpawnContext::at("map_a", 7, 8));
  // The spawn results are optionals and are dereferenced further down, so a failed spawn has to
  // stop the test here.
  ASSERT_TRUE(tree && rocks && hedge);

  // Trees and rocks block their own cell, and the tree does not spill over to (4, 4) beside it.
  // The hedge is the contrast: its cell stays open but costs 4 to step on.
  EXPECT_TRUE(world.cartographer.is_blocking("map_a", 3, 4));
  EXPECT_TRUE(world.cartographer.is_blocking("map_a", 5, 6));
  EXPECT_FALSE(world.cartographer.is_blocking("map_a", 4, 4));
  EXPECT_FALSE(world.cartographer.is_blocking("map_a", 7, 8));
  EXPECT_EQ(world.cartographer.step_cost("map_a", 7, 8), std::optional<std::uint32_t>(4));

  // The rocks are kept on purpose: their cell must stay blocked, which shows that destroying one
  // entity frees its own cell and not the others. The hedge's cell goes back to a cost of 0, and
  // since the optional still holds a value, it can still be stepped on.
  world.destroy_entity(*tree);
  world.destroy_entity(*hedge);
  EXPECT_FALSE(world.cartographer.is_blocking("map_a", 3, 4));
  EXPECT_TRUE(world.cartographer.is_blocking("map_a", 5, 6));
  EXPECT_EQ(world.cartographer.step_cost("map_a", 7, 8), std::optional<std::uint32_t>(0));
}

// What the registered handlers could change: blocked cells and costs of the map, portal edges,
// portal links, where items lie and what is marked changed or queued for destruction.
std::string observable(const GameWorld& world) {
  // Each cell adds '#' or '.' and then its cost, so an open cell of cost 4 reads ".4". Cells are
  // read from map_a alone, and the loop limits match the size given in bundled_world.
  std::string out;
  for (std::int32_t y = 0; y < 12; ++y) {
    for (std::int32_t x = 0; x < 12; ++x) {
      out += world.cartographer.is_marked_blocked("map_a", x, y) ? '#' : '.';
      out += std::to_string(world.cartographer.movement_cost_at("map_a", x, y));
    }
  }
  out += " edges=" + std::to_string(world.cartographer.portals().size());
  world.ecs.each<Teleporter>([&](world::Entity, const Teleporter& t) { out += " to=" + t.to_area + t.label; });
  // An entity without a Position is listed by its type name alone, so an item that gains a place
  // on the map changes the string.
  world.ecs.each<EntityType>([&](world::Entity e, const EntityType& type) {
    const Position* p = world.ecs.get<Position>(e);
    out += " " + std::string(type.as_str()) + (p ? "@" + std::to_string(p->x) + "," + std::to_string(p->y) : "");
  });
  out += " dirty=" + std::to_string(world.dirty.size()) + " doomed=" + std::to_string(world.destroy_list().size());
  return out;
}

// Every registered handler, handed a payload of a type it does not take, changes nothing; with its
// own payload type it acts (so the fixture would show a change).
TEST(RegisterBehaviorsTest, EveryHandlerIgnoresAPayloadOfAnotherType) {
  GameWorld world = bundled_world();
  world.cartographer.create_map("map_b", 4, 4);
  const auto [item, item_id] = world.create_entity(EntityType("Berry"), ItemStack{1, 10});
  // One entity every handler acts on: it blocks and slows two cells, is a linked player portal,
  // and carries an item.
  const auto [subject, subject_id] = world.spawn_raw(
      Position{3, 3, "map_a"}, Size{2, 1}, Blocking{}, MovementCost{4}, Teleporter{"map_b", 1, 1, "Go to map_b"},
      PortalLink{true}, Owner{"ann"}, Pawn{}, Inventory{{item_id}, 5});
  const Entity partner =
      world.spawn_raw(Position{1, 1, "map_b"}, Teleporter{"map_a", 3, 3, "Go to map_a"}, PortalLink{true}).first;
  // Gives the snapshot's edge count something to lose if a handler removes the portal by mistake.
  world.cartographer.add_portal("map_a", {3, 3}, "map_b", {1, 1});
  (void)partner;
  // Marks left over from building the fixture are dropped, so the snapshot starts with a dirty
  // count of 0.
  world.dirty.clear();

  // Payloads refer to these structs instead of owning them, so they must outlive the loops and the
  // emit below.
  NoData none;
  DeathData death;
  DamageData damage{5.0, subject, true};
  SenseCaps caps;
  const auto payloads_other_than = [&](Event event) {
    std::vector<Payload> out;
    if (event != Event::death) out.emplace_back(death);
    // For the death event NoData stands in for DeathData, so the payload that its handlers act on
    // is not in the list.
    if (event == Event::death) out.emplace_back(none);
    out.emplace_back(damage);
    out.emplace_back(caps);
    return out;
  };
  const std::string before = observable(world);
  for (std::size_t row = 0; row < kEventKindCount; ++row) {
    const auto event = static_cast<Event>(row);
    for (std::size_t i = 0; i < world.events.handler_count(event); ++i) {
      const HandlerEntry& entry = world.events.handler_at(event, i);
      SCOPED_TRACE(std::string(as_str(event)) + " " + entry.label);
      // The handler takes its payload by non-const reference, so each call gets a local copy to
      // work on.
      for (Payload payload : payloads_other_than(event)) {
        entry.handler(world, subject, payload);
        // Compared after each single call, so a failure points at one handler through the trace
        // above; a change also stays in the world and would fail the later comparisons too.
        EXPECT_EQ(observable(world), before);
      }
    }
  }
  // The same handlers with their own payloads do act.
  ::testing::internal::CaptureStderr();
  // Stderr is captured around these two calls and the text is dropped. Destroying the subject runs
  // the on_destroy handlers, which free its blocked cells and so alter the snapshot.
  world.emit(subject, Event::death, death);
  world.destroy_entity(subject);
  ::testing::internal::GetCapturedStderr();
  EXPECT_NE(observable(world), before);
}

}  // namespace register_test
}  // namespace ormela::events
