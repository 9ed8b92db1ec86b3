#pragma once

// Small documents around one value under test, and the reader's result for them.

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "world/persistence/snapshot_codec.hpp"

namespace ormela::world::persistence::test {

// A document whose only saved entity is `{"id":"e",<key>:<value>}`.
inline std::string entity_prefix(std::string_view key) {
  return R"({"version":1,"maps":[],"portals":[],"entities":[{"id":"e",")" + std::string(key) + "\":";
}
inline std::string document_with(std::string_view key, std::string_view value) {
  return entity_prefix(key) + std::string(value) + "}]}";
}

// A document whose only saved entity is the given record text.
inline constexpr std::string_view kEntitiesPrefix = R"({"version":1,"maps":[],"portals":[],"entities":[)";
inline std::string document_with_entity(std::string_view entity) {
  return std::string(kEntitiesPrefix) + std::string(entity) + "]}";
}

// The one entity of a document that must read.
inline SavedEntity read_only_entity(const std::string& document) {
  const SnapshotRead read = read_snapshot(document);
  EXPECT_TRUE(read.snapshot.has_value()) << document << "\n" << read.error;
  if (!read.snapshot || read.snapshot->entities.size() != 1) return {};
  return read.snapshot->entities[0];
}

// The error of a document that must fail to read.
inline std::string read_error(const std::string& document) {
  const SnapshotRead read = read_snapshot(document);
  EXPECT_FALSE(read.snapshot.has_value()) << document;
  return read.error;
}

// An entity with every one of its 55 optional fields set, to values that exercise the forms:
// negative numbers, escapes, non-ASCII text, floats in both notations, nested lists and maps.
inline SavedEntity entity_with_every_field() {
  SavedEntity e;
  e.id = "0b6f1f2e-9a4c-4e7d-8f00-1234567890ab";
  e.position = Position{-3, 4, "map_\"ann\""};
  e.render = Render{1, 2, 3, 4, 4294967295u};
  e.name = Name{"Zoë Brook\n\x01", "Zoë", "Brook"};
  e.tile = Tile{TileKind::DirtPath};
  e.pawn = Pawn{80.5, "Idle"};
  e.blocking = true;
  e.movement_cost = MovementCost{7};
  e.owner = Owner{"ann"};
  e.teleporter = Teleporter{"interior_1", -1, 0, "Go to house"};
  e.hunger = Hunger{0.1, 100.0};
  e.tiredness = Tiredness{1e-7, 1e16};
  e.mood = Mood{-0.0};
  e.edible = Edible{12.25};
  e.perishable = Perishable{18446744073709551615u};
  e.leisure_item = LeisureItem{0.75};
  e.sleepable = Sleepable{2.5};
  e.sleeping = Sleeping{};
  e.inventory = Inventory{{"Berry", "Berry", "Log"}, 3};
  e.item_stack = ItemStack{5, 20};
  e.entity_type = EntityType("Colonist");
  e.harvestable = Harvestable{true, 30};
  e.choppable = Choppable{40};
  e.mineable = Mineable{50};
  e.designated = Designated{DesignationKind::Chop, "ann"};
  e.zone = Zone{ZoneType::Forestry, 4, 5, true};
  e.size = Size{2, 3};
  e.buildable = Buildable{{{EntityType("Log"), 4}, {EntityType("Stone"), 2}}, 120.0, true, I32Pair{1, -2},
                          U32Pair{8, 6}, I32Pair{0, 3}, true};
  e.under_construction = UnderConstruction{12.5, {{EntityType("Log"), 1}}};
  e.plantable = Plantable{{{EntityType("Seed"), 1}}, 10.0};
  e.being_planted = BeingPlanted{3.0, {}};
  e.interior_layout = InteriorLayout{{{true, true, true}, {true, false, true}}, 1, 1};
  e.workshop = Workshop{"Carpentry", 2, 6};
  e.growable = Growable{0.333, 1.0, 1, 3};
  e.growth_sprites = GrowthSprites{{{0, 1}, {2, 3}}};
  e.work_preferences = WorkPreferences{{{"Haul", 1}, {"Chop", 4}}};
  e.skills = Skills{{{"Chop", 120}}};
  e.move_path = MovePath{{AreaStep{"map_ann", {{1, 2}, {-1, 3}}}, AreaStep{"interior_1", {}}}, 1, 0};
  e.workshop_state = WorkshopState{{"plank", "plank"}, 2.0, 8.0, {{EntityType("Log"), 2}}};
  e.suspended_work_order = SuspendedWorkOrder{77, "Missing materials"};
  e.vitality = Vitality{99.5, 100.0};
  e.combat_disposition = CombatDisposition::Timid;
  e.hostile = true;
  e.portal_link = PortalLink{true};
  e.pending_portal_offers =
      PendingPortalOffers{{PortalOfferRef{"p1", "bob"}, PortalOfferRef{"p2", "cy"}}, PortalOfferRef{"p3", "di"}};
  e.eyes = Eyes{8};
  e.reserved = Reserved{"pawn-1"};
  e.haulable = true;
  e.job = SavedJob{world::JobType::Construct, 2,
                   world::SavedForm<world::job_data::Construction>{"bp-1", {{EntityType("Log"), 3}}}, {"x-1", "x-2"}};
  e.active_task = SavedActiveTask{world::SavedForm<world::task::PickUp>{"log-1", 20, 3}, 7};
  e.eat_need_cooldown = 500;
  e.faction = Faction{"ann", "Ann's folk"};
  e.faction_goals = FactionGoals{{FactionGoal{"farm", "map_ann"}}};
  e.faction_work_orders =
      FactionWorkOrders{{WorkOrder{"Plant berries", WorkOrderStatus::blocked("No seeds"), "waiting"},
                         WorkOrder{"Chop", WorkOrderStatus::active(), std::nullopt}}};
  e.planner_state = PlannerState{250, {FarmPlot{"map_ann", "Berry", PlotRect{-2, 3, 4, 5}}}};
  e.faction_member = "ann";
  return e;
}

// "{message} at line 1 column {n}" for a fault at byte `offset` of a one-line document.
inline std::string at_column(std::string_view message, std::size_t offset) {
  return std::string(message) + " at line 1 column " + std::to_string(offset + 1);
}

// The entity text of `e` as the snapshot writer writes it.
inline std::string entity_text(const SavedEntity& e) {
  WorldSnapshot snapshot;
  snapshot.entities.push_back(e);
  const std::string text = write_snapshot(snapshot).text;
  const std::size_t start = text.find("\"entities\":[") + 12;
  return text.substr(start, text.size() - start - 2);
}

// A value under `key` of the one saved entity that must be refused with `message`, at the place
// `delta` characters after the first `anchor` in the value.
struct RefusedValue {
  std::string key;
  std::string value;
  std::string anchor;
  int delta;
  std::string message;
};

inline void expect_refused_at_their_place(std::span<const RefusedValue> cases) {
  for (const RefusedValue& c : cases) {
    const std::size_t at = c.value.find(c.anchor);
    ASSERT_NE(at, std::string::npos) << c.value;
    const std::size_t offset = entity_prefix(c.key).size() + at + static_cast<std::size_t>(c.delta);
    EXPECT_EQ(read_error(document_with(c.key, c.value)), at_column(c.message, offset)) << c.key << ": " << c.value;
  }
}

}  // namespace ormela::world::persistence::test
