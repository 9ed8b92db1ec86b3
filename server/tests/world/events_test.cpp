/*
 * Checks how a GameWorld dispatches events through the Events table it is built with. The dispatch
 * tests give emit a local payload; handlers pick out its type with get_if and write their results
 * into that same object, so the test reads the outcome from its own variable. Nested emits raise
 * event_depth, which must be back at 0 once the outermost emit ends, even when an exception ended
 * it.
 */
#include "world/job_events.hpp"

#include <gtest/gtest.h>

#include <string>

#include "utils/fatal_error.hpp"
#include "world/game_world.hpp"

namespace ormela::world {
namespace events_test {

using world::GameWorld;

// Pushes one offer carrying the template argument, so the order of priorities in the list shows
// the order in which handlers ran.
template <std::uint32_t Priority>
void offer(GameWorld&, Entity, Payload& payload) {
  if (auto* data = payload.get_if<GetJobOffersData>()) data->offers.push_back(IdleOffer{{}, {}, Priority, {}});
}

// Nests the same event again until the payload's amount reaches 32 levels.
void nest_to_32(GameWorld& world, Entity e, Payload& payload) {
  // The nested emit passes the same object on, so a single amount counts all levels: the first
  // call raises it from 0 to 1 at depth 1, the last from 31 to 32 and stops.
  auto* data = payload.get_if<ConsumeEnergyData>();
  if (data == nullptr) return;
  data->amount += 1;
  EXPECT_EQ(world.event_depth(), static_cast<std::uint32_t>(data->amount));
  if (data->amount < 32) world.emit(e, Event::consume_energy, *data);
}

// Has no stopping condition of its own; the world's recursion limit is what ends it.
void nest_forever(GameWorld& world, Entity e, Payload& payload) {
  if (auto* data = payload.get_if<NoData>()) world.emit(e, Event::needs_tick, *data);
}

TEST(EventsTest, HandlersRunInRegistrationOrderAndIgnoreOtherPayloads) {
  Events table;
  table.on(Event::get_job_offers, "First", offer<1>);
  table.on(Event::get_job_offers, "Second", offer<2>);
  table.on(Event::get_job_offers, "Third", offer<3>);
  table.on(Event::needs_tick, "Other", offer<9>);
  EXPECT_EQ(table.handler_count(Event::get_job_offers), 3u);
  EXPECT_EQ(table.handler_at(Event::get_job_offers, 1).label, "Second");
  EXPECT_THROW(table.handler_at(Event::get_job_offers, 3), std::out_of_range);

  // The table is moved into the world here, so the direct checks on it have to come first.
  GameWorld world(registry::Registry{}, std::move(table));
  const Entity e = world.store_entity();
  GetJobOffersData offers;
  world.emit(e, Event::get_job_offers, offers);
  ASSERT_EQ(offers.offers.size(), 3u);
  EXPECT_EQ(offers.offers[0].priority, 1u);
  EXPECT_EQ(offers.offers[2].priority, 3u);

  // The same handlers given a payload of another type do nothing.
  SenseCaps caps;
  world.emit(e, Event::get_job_offers, caps);
  EXPECT_FALSE(caps.sight.has_value());
  EXPECT_EQ(world.event_depth(), 0u);
}

TEST(EventsTest, AnEventWithoutHandlersLeavesThePayload) {
  GameWorld world(registry::Registry{}, Events{});
  ValidateInteriorLayoutData data;
  world.emit(world.store_entity(), Event::validate_interior_layout, data);
  EXPECT_FALSE(data.rejected);
  EXPECT_EQ(world.event_depth(), 0u);
}

TEST(EventsTest, ThirtyTwoNestedDispatchesRun) {
  Events table;
  table.on(Event::consume_energy, "Nest", nest_to_32);
  GameWorld world(registry::Registry{}, std::move(table));
  ConsumeEnergyData data;
  world.emit(world.store_entity(), Event::consume_energy, data);
  EXPECT_EQ(data.amount, 32);
  EXPECT_EQ(world.event_depth(), 0u);
}

TEST(EventsTest, TheThirtyThirdNestedDispatchIsFatal) {
  Events table;
  table.on(Event::needs_tick, "Nest", nest_forever);
  GameWorld world(registry::Registry{}, std::move(table));
  world.store_entity();
  // Frees slot 0 so that the next stored entity reuses it with version 1, which puts a nonzero
  // version into the expected message.
  world.remove_entity_now(world::Entity{0, 0});
  const Entity e = world.store_entity();  // handle 0v1
  NoData none;
  try {
    world.emit(e, Event::needs_tick, none);
    FAIL() << "no fatal error";
  } catch (const utils::FatalError& err) {
    EXPECT_STREQ(err.what(), "event recursion limit exceeded at depth 33 while dispatching needs_tick(0v1)");
  }
  EXPECT_EQ(world.event_depth(), 0u);
}

TEST(EventsTest, KindsHaveTheirNamesInTableOrder) {
  EXPECT_EQ(as_str(Event::on_create), "on_create");
  EXPECT_EQ(as_str(Event::get_nearest_attackable_pawn), "get_nearest_attackable_pawn");
  EXPECT_EQ(index(Event::validate_interior_layout), 14u);
  EXPECT_EQ(as_str(Event::validate_interior_layout), "validate_interior_layout");
}

}  // namespace events_test
}  // namespace ormela::world
