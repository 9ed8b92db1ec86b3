/*
 * Pins the byte layout of SerializedEntity, a MessagePack array in which a field is known only by
 * its position. Expected bytes are written as hex text and passed through norm, then compared with
 * encoded_hex, which runs the real writer. The first tests spell out whole records, and the table
 * test then sets one optional field at a time to catch shifted or swapped positions. The last test
 * checks that a copy encodes identically and shares nothing with its source. Adding, removing or
 * moving a field means updating the header count, the nil runs and the table together.
 */
#include "serialized_entity.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "test_bytes.hpp"

namespace ormela {
namespace serialized_entity_test {

using testing::encoded_hex;
using testing::norm;

// Stands for n absent optional fields in a row; the leading space lets the result be appended
// straight to other hex text.
std::string nils(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += " c0";
  return out;
}

TEST(SerializedEntity, EmptyEntityIsFortySixFieldsWithAnEmptySlotList) {
  const SerializedEntity e;
  // dc 00 2e is the 16-bit array header for 46 elements, and a0 is the empty id. Fields 2 to 18
  // are nil, field 19 is the slot list, written as an empty array (90) because it is not optional,
  // and fields 20 to 46 are nil. That makes 3 + 1 + 17 + 1 + 27 = 49 bytes.
  const std::string expected = "dc 00 2e a0" + nils(17) + " 90" + nils(27);
  EXPECT_EQ(encoded_hex(e), norm(expected));
  EXPECT_EQ(testing::hex(expected).size(), 49u);
}

TEST(SerializedEntity, IdPositionAndBlockingMarker) {
  SerializedEntity e;
  e.id = "e1";
  e.position = Position{1, 2, "a"};
  e.blocking = marker_flag(true);
  // The id is a two-byte string (a2 65 31) and the position a nested array of three. Four nils
  // cover fields 3 to 6, so the marker's c3 lands in field 7, and eleven more lead up to the slot
  // list in field 19.
  const std::string expected =
      "dc 00 2e a2 65 31 93 01 02 a1 61" + nils(4) + " c3" + nils(11) + " 90" + nils(27);
  EXPECT_EQ(encoded_hex(e), norm(expected));
  EXPECT_EQ(testing::hex(expected).size(), 55u);
}

TEST(SerializedEntity, MarkerFlagsAreTrueOrNilNeverFalse) {
  EXPECT_EQ(marker_flag(true), std::optional<bool>(true));
  EXPECT_EQ(marker_flag(false), std::nullopt);
  // With false the markers must encode as nil (c0), not as the MessagePack false byte c2.
  for (bool present : {true, false}) {
    SerializedEntity e;
    e.blocking = marker_flag(present);
    e.haulable = marker_flag(present);
    e.hostile = marker_flag(present);
    const std::string flag = present ? " c3" : " c0";
    // The three flags sit in fields 7, 25 and 43: five nils fill 2 to 6, eleven fill 8 to 18, five
    // fill 20 to 24, seventeen fill 26 to 42 and three fill 44 to 46.
    const std::string expected = "dc 00 2e a0" + nils(5) + flag + nils(11) + " 90" + nils(5) +
                                 flag + nils(17) + flag + nils(3);
    EXPECT_EQ(encoded_hex(e), norm(expected)) << present;
  }
}

TEST(SerializedEntity, InventoryAndItsSlots) {
  SerializedEntity e;
  e.inventory = Inventory{{"i1"}, 5};
  e.inventory_slots = {InventorySlotSnapshot{"i1", EntityType("Log"), 3, 10, std::nullopt}};
  // Field 18 holds the inventory as an array of two, the item id list and then 5. Field 19 holds
  // one slot of five elements, whose absent last value is still written as c0, so a slot keeps its
  // length.
  const std::string expected = "dc 00 2e a0" + nils(16) + " 92 91 a2 69 31 05" +
                               " 91 95 a2 69 31 a3 4c 6f 67 03 0a c0" + nils(27);
  EXPECT_EQ(encoded_hex(e), norm(expected));
}

TEST(SerializedEntity, SlotForms) {
  struct Case {
    const char* what;
    InventorySlotSnapshot slot;
    const char* bytes;
  };
  // Integers take their shortest form: 1 is a single byte, 300 becomes cd 01 2c and 65536 becomes
  // ce 00 01 00 00. The last value separates zero from absent: 0 is written as 00, while nullopt
  // is c0.
  const Case cases[] = {
      {"unknown id", {"zz", EntityType("Unknown"), 0, 0, std::nullopt},
       "95 a2 \"zz\" a7 \"Unknown\" 00 00 c0"},
      {"perishable", {"i2", EntityType("Berry"), 1, 1, 4000},
       "95 a2 \"i2\" a5 \"Berry\" 01 01 cd 0f a0"},
      {"large stack", {"i3", EntityType("Log"), 300, 65536, 0},
       "95 a2 \"i3\" a3 \"Log\" cd 01 2c ce 00 01 00 00 00"},
  };
  for (const auto& c : cases) EXPECT_EQ(encoded_hex(c.slot), norm(c.bytes)) << c.what;
}

// Each optional field set alone lands at its own position, with nil everywhere else.
TEST(SerializedEntity, EveryFieldIsWrittenAtItsPosition) {
  struct Case {
    int field;  // 1-based position in the record
    std::function<void(SerializedEntity&)> set;
    // Hex text for this field alone. The string length byte is still written by hand before a
    // quoted run, as in a4 "Sand".
    const char* bytes;
  };
  // Fields 1 and 19 have no row because they are not optional; the tests above cover them. Rows
  // built from default values, such as Buildable{}, also pin what those defaults encode to.
  const Case cases[] = {
      {2, [](auto& e) { e.position = Position{-1, 0, ""}; }, "93 ff 00 a0"},
      {3, [](auto& e) { e.render = Render{1, 2, 3, 4, 5}; }, "95 01 02 03 04 05"},
      {4, [](auto& e) { e.name = Name{"a", "b", "c"}; }, "93 a1 61 a1 62 a1 63"},
      {5, [](auto& e) { e.tile = Tile{TileKind::Sand}; }, "91 a4 \"Sand\""},
      {6, [](auto& e) { e.pawn = Pawn{1.0, "x"}; }, "92 cb 3f f0 00 00 00 00 00 00 a1 78"},
      {7, [](auto& e) { e.blocking = true; }, "c3"},
      {8, [](auto& e) { e.owner_id = "p"; }, "a1 70"},
      {9, [](auto& e) { e.teleporter = Teleporter{"", 0, 0, "L"}; }, "94 a0 00 00 a1 4c"},
      {10, [](auto& e) { e.hunger = Hunger{0, 0}; },
       "92 cb 00 00 00 00 00 00 00 00 cb 00 00 00 00 00 00 00 00"},
      {11, [](auto& e) { e.tiredness = Tiredness{1, 0}; },
       "92 cb 3f f0 00 00 00 00 00 00 cb 00 00 00 00 00 00 00 00"},
      {12, [](auto& e) { e.mood = Mood{1}; }, "91 cb 3f f0 00 00 00 00 00 00"},
      {13, [](auto& e) { e.edible = Edible{1}; }, "91 cb 3f f0 00 00 00 00 00 00"},
      {14, [](auto& e) { e.perishable = Perishable{200}; }, "91 cc c8"},
      {15, [](auto& e) { e.leisure_item = LeisureItem{1}; }, "91 cb 3f f0 00 00 00 00 00 00"},
      {16, [](auto& e) { e.sleepable = Sleepable{1}; }, "91 cb 3f f0 00 00 00 00 00 00"},
      {17, [](auto& e) { e.sleeping = Sleeping{}; }, "90"},
      {18, [](auto& e) { e.inventory = Inventory{{}, 2}; }, "92 90 02"},
      {20, [](auto& e) { e.item_stack = ItemStack{1, 5}; }, "92 01 05"},
      {21, [](auto& e) { e.entity_type = EntityType("Log"); }, "a3 \"Log\""},
      {22, [](auto& e) { e.harvestable = Harvestable{false, 3}; }, "92 c2 03"},
      {23, [](auto& e) { e.choppable = Choppable{4}; }, "91 04"},
      {24, [](auto& e) { e.mineable = Mineable{5}; }, "91 05"},
      {25, [](auto& e) { e.haulable = true; }, "c3"},
      {26, [](auto& e) { e.designated = Designated{DesignationKind::Mine, ""}; },
       "92 a4 \"Mine\" a0"},
      {27, [](auto& e) { e.zone = Zone{ZoneType::Haul, 1, 1, true}; },
       "94 a4 \"Haul\" 01 01 c3"},
      {28, [](auto& e) { e.size = Size{2, 3}; }, "92 02 03"},
      {29, [](auto& e) { e.buildable = Buildable{}; },
       "97 90 cb 00 00 00 00 00 00 00 00 c2 c0 c0 c0 c2"},
      {30, [](auto& e) { e.under_construction = UnderConstruction{}; },
       "92 cb 00 00 00 00 00 00 00 00 90"},
      {31, [](auto& e) { e.plantable = Plantable{}; }, "92 90 cb 00 00 00 00 00 00 00 00"},
      {32, [](auto& e) { e.being_planted = BeingPlanted{}; }, "92 cb 00 00 00 00 00 00 00 00 90"},
      {33, [](auto& e) { e.interior_layout = InteriorLayout{{{true}}, 0, 0}; },
       "93 91 91 c3 00 00"},
      {34, [](auto& e) { e.workshop = Workshop{"w", 1, 2}; }, "93 a1 77 01 02"},
      {35, [](auto& e) { e.growable = Growable{0, 0, 1, 3}; },
       "94 cb 00 00 00 00 00 00 00 00 cb 00 00 00 00 00 00 00 00 01 03"},
      {36, [](auto& e) { e.growth_sprites = GrowthSprites{{{1, 2}}}; }, "91 91 92 01 02"},
      {37, [](auto& e) { e.work_preferences = WorkPreferences{{{"Haul", 4}}}; },
       "91 81 a4 \"Haul\" 04"},
      {38, [](auto& e) { e.skills = Skills{}; }, "91 80"},
      {39, [](auto& e) { e.move_path = MovePath{}; }, "93 90 00 00"},
      {40, [](auto& e) { e.workshop_state = WorkshopState{}; },
       "94 90 cb 00 00 00 00 00 00 00 00 cb 00 00 00 00 00 00 00 00 80"},
      {41, [](auto& e) { e.vitality = Vitality{1, 1}; },
       "92 cb 3f f0 00 00 00 00 00 00 cb 3f f0 00 00 00 00 00 00"},
      {42, [](auto& e) { e.combat_disposition = CombatDisposition::Brave; }, "a5 \"Brave\""},
      {43, [](auto& e) { e.hostile = true; }, "c3"},
      {44, [](auto& e) { e.suspended_work_order = SuspendedWorkOrder{7, "r"}; }, "92 07 a1 72"},
      {45, [](auto& e) { e.portal_link = PortalLink{true}; }, "91 c3"},
      {46, [](auto& e) { e.pending_portal_offers = PendingPortalOffers{}; }, "92 90 c0"},
  };
  for (const auto& c : cases) {
    // A fresh entity per row keeps fields set by earlier rows out of this one.
    SerializedEntity e;
    c.set(e);
    std::string expected = "dc 00 2e a0";
    // Starts at 2 because the prefix already holds the array header and the empty id.
    for (int field = 2; field <= 46; ++field) {
      if (field == c.field) {
        expected += std::string(" ") + c.bytes;
      } else if (field == 19) {
        expected += " 90";
      } else {
        expected += " c0";
      }
    }
    EXPECT_EQ(encoded_hex(e), norm(expected)) << "field " << c.field;
  }
}

TEST(SerializedEntity, CopyEncodesToTheSameBytesMapOrderIncluded) {
  SerializedEntity e;
  e.id = "pawn";
  e.skills = Skills{};
  // Inserted out of alphabetical order, so a copy that sorted or reshuffled the map would produce
  // different bytes.
  for (const char* skill : {"Mining", "Cooking", "Building", "Alchemy", "Farming"}) {
    e.skills->xp.insert_or_assign(skill, 10);
  }
  e.work_preferences = WorkPreferences{};
  e.workshop_state = WorkshopState{{"r"}, 0, 1, {}};
  e.workshop_state->craft_inputs_delivered.insert_or_assign(EntityType("Stone"), 1);
  e.workshop_state->craft_inputs_delivered.insert_or_assign(EntityType("Log"), 2);
  e.inventory_slots = {{"a", EntityType("Log"), 1, 1, std::nullopt}};

  SerializedEntity copy = e;
  EXPECT_EQ(copy, e);
  // Compares bytes as well as values, since the order of map entries shows in the encoding.
  EXPECT_EQ(encoded_hex(copy), encoded_hex(e));
  copy.skills->xp.insert_or_assign("New", 1);  // the source is not shared with its copy
  EXPECT_EQ(e.skills->xp.size(), 5u);
}

}  // namespace serialized_entity_test
}  // namespace ormela
