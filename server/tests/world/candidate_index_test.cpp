/*
 * Holds the candidate index to a plain search: after changes to entities, the members it reports
 * for a class or type in an area must equal those found by walking that area's entity set. The
 * scanned helpers build the expected lists, the expect helpers compare them with the index's
 * spans, blocks and counts, and the last test drives both through seeded random edits. Since the
 * scan asks classes_of for membership, that test checks filing and order; what makes an entity a
 * member is stated outright in the first test. The leisure quality bound has a test of its own.
 */
#include "world/candidate_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components.hpp"
#include "world/faction_member.hpp"
#include "world/game_world.hpp"

namespace ormela::world {
namespace candidate_index_test {

// The size comes from kCandidateClassCount, so one entry too many does not compile, but one too
// few leaves a zero value at the end. A new class must be added here by hand, or the comparisons
// skip it.
constexpr std::array<CandidateClass, kCandidateClassCount> kClasses = {
    CandidateClass::Designated,   CandidateClass::Edible,    CandidateClass::LeisureItem,
    CandidateClass::AttackablePawn, CandidateClass::HostilePawn, CandidateClass::Sleepable,
    CandidateClass::Stockpile,    CandidateClass::Blueprint, CandidateClass::PlantingSite,
    CandidateClass::Workshop,     CandidateClass::DesignatedHarvest, CandidateClass::DesignatedHaul,
    CandidateClass::DesignatedChop, CandidateClass::DesignatedMine, CandidateClass::Zone,
    CandidateClass::HarvestablePlant, CandidateClass::HaulableItem, CandidateClass::ChoppableTree,
    CandidateClass::PlotPlant,    CandidateClass::FactionMember,
};

// What the index must hold: the members of the class among the entities filed under the area, in
// store order, found by walking the area's whole entity set.
std::vector<Entity> scanned(const GameWorld& world, CandidateClass cls, const std::string& area) {
  std::vector<Entity> out;
  for (const Entity e : world.entities_in_area(area)) {
    // The class's number is the place of its bit in the mask: a class numbered 3 is tested by
    // shifting right by 3 and keeping the lowest bit. The shift binds tighter than the &.
    if ((CandidateIndex::classes_of(world.ecs.raw(), e) >> static_cast<unsigned>(cls) & 1u) != 0) out.push_back(e);
  }
  // The vectors are compared element by element, so the order of the area's set must not show
  // through.
  std::sort(out.begin(), out.end(), [](Entity a, Entity b) { return a.index < b.index; });
  return out;
}

// random_type draws from the first three entries with pick(3), so a longer list needs that number
// changed as well.
constexpr std::array<std::string_view, 3> kTypes = {"Wood", "Stone", "Berries"};

// The entities of the type filed under the area, in store order, by the same walk.
std::vector<Entity> scanned_type(const GameWorld& world, std::string_view type, const std::string& area) {
  std::vector<Entity> out;
  for (const Entity e : world.entities_in_area(area)) {
    const EntityType* t = world.ecs.get<EntityType>(e);
    // An entity without an EntityType gives a null pointer here and belongs to no type's list.
    if (t != nullptr && *t == type) out.push_back(e);
  }
  std::sort(out.begin(), out.end(), [](Entity a, Entity b) { return a.index < b.index; });
  return out;
}

// A located class's blocks hold the same members, each in the block of the cell it stands on: seen
// from the corner cell, a member is met in the ring its block lies in.
void expect_blocks_match_scan(const GameWorld& world, CandidateClass cls, const std::string& area, int round) {
  const std::vector<Entity> scan = scanned(world, cls, area);
  // Null blocks are accepted, but held then stays empty and the comparison passes only when the
  // scan found no member either.
  const CellBlocks* blocks = world.candidates().blocks(cls, area);
  std::vector<Entity> held;
  if (blocks != nullptr) {
    // Seen from cell (0, 0), the other blocks lie to the right and below, so walking ring 0 up to
    // and including the last ring covers the area.
    for (std::int64_t ring = 0; ring <= blocks->last_ring(0, 0); ++ring) {
      blocks->visit_ring(0, 0, ring, [](std::uint64_t) { return true; }, [&](Entity e) {
        const Position* at = world.ecs.get<Position>(e);
        // A ring is the larger of the block distances along x and y. If a side were 8 cells, (3,
        // 17) would lie in ring 17 / 8 = 2. The division counts blocks correctly because positions
        // here are not negative.
        EXPECT_EQ(std::max(at->x, at->y) / CellBlocks::kSide, ring) << "round " << round << ", area " << area;
        held.push_back(e);
        return true;
      });
    }
  }
  // The rings yield members by distance, so they are put back in store order first. An entity met
  // twice stays in twice and fails the comparison.
  std::sort(held.begin(), held.end(), [](Entity a, Entity b) { return a.index < b.index; });
  EXPECT_EQ(held, scan) << "round " << round << ", area " << area << ", class " << static_cast<int>(cls);
}

// The index's span is compared as it comes, unsorted, so the index itself has to keep store order.
// Classes listed in kLocatedClasses must pass the check of their blocks too.
void expect_class_matches_scan(const GameWorld& world, CandidateClass cls, const std::string& area, int round) {
  const std::span<const Entity> indexed = world.candidates().in_area(cls, area);
  EXPECT_EQ(std::vector<Entity>(indexed.begin(), indexed.end()), scanned(world, cls, area))
      << "round " << round << ", area " << area << ", class " << static_cast<int>(cls);
  if (std::find(kLocatedClasses.begin(), kLocatedClasses.end(), cls) != kLocatedClasses.end()) {
    expect_blocks_match_scan(world, cls, area, round);
  }
}

// Asked area by area and then with the area changing at every question, so that an answer kept
// from the question before cannot stand in for another area's.
void expect_index_matches_scan(const GameWorld& world, const std::vector<std::string>& areas, int round) {
  for (const std::string& area : areas) {
    for (const CandidateClass cls : kClasses) expect_class_matches_scan(world, cls, area, round);
  }
  for (const CandidateClass cls : kClasses) {
    for (const std::string& area : areas) expect_class_matches_scan(world, cls, area, round);
  }
  // `areas` names every area an entity can stand in, so the class's count is the sum of its scans.
  for (const CandidateClass cls : kClasses) {
    // A member that no area's set holds must be missing from filed_count as well, since no scan
    // adds it to the sum.
    std::size_t filed = 0;
    for (const std::string& area : areas) filed += scanned(world, cls, area).size();
    EXPECT_EQ(world.candidates().filed_count(cls), filed) << "round " << round << ", class " << static_cast<int>(cls);
  }
  for (const std::string_view type : kTypes) {
    std::size_t filed = 0;
    for (const std::string& area : areas) {
      const std::span<const Entity> indexed = world.candidates().of_type_in_area(type, area);
      const std::vector<Entity> scan = scanned_type(world, type, area);
      EXPECT_EQ(std::vector<Entity>(indexed.begin(), indexed.end()), scan)
          << "round " << round << ", area " << area << ", type " << type;
      filed += scan.size();
    }
    EXPECT_EQ(world.candidates().filed_count_of_type(type), filed) << "round " << round << ", type " << type;
  }
}

// These entities are made without a Position, so is_member has to answer from the components alone
// and not from an area's lists.
TEST(CandidateIndexTest, ClassesFollowTheComponentsThatMakeThem) {
  GameWorld world(registry::Registry{}, Events{});
  const Entity e = world.store_entity(Pawn{});
  const auto has = [&](CandidateClass cls) { return world.candidates().is_member(e, cls); };
  EXPECT_FALSE(has(CandidateClass::AttackablePawn));
  world.ecs.insert(e, Vitality{1.0, 1.0});
  EXPECT_TRUE(has(CandidateClass::AttackablePawn));
  EXPECT_FALSE(has(CandidateClass::HostilePawn));
  // Hostile counts only on top of Pawn and Vitality. Taking Vitality away below ends both classes,
  // although Pawn and Hostile stay on the entity.
  world.ecs.insert(e, Hostile{});
  EXPECT_TRUE(has(CandidateClass::HostilePawn));
  world.ecs.remove<Vitality>(e);
  EXPECT_FALSE(has(CandidateClass::AttackablePawn));
  EXPECT_FALSE(has(CandidateClass::HostilePawn));

  // A zone's type is given when it is made.
  const Entity haul = world.store_entity(Zone{ZoneType::Haul, 2, 2, false});
  EXPECT_FALSE(world.candidates().is_member(haul, CandidateClass::Stockpile)) << "only stockpiles count";
  const Entity stockpile = world.store_entity(Zone{ZoneType::Stockpile, 2, 2, false});
  EXPECT_TRUE(world.candidates().is_member(stockpile, CandidateClass::Stockpile));
  for (const Entity zone : {haul, stockpile}) EXPECT_TRUE(world.candidates().is_member(zone, CandidateClass::Zone));
  EXPECT_FALSE(world.candidates().is_member(e, CandidateClass::Zone));

  const Entity target = world.ecs.spawn(Designated{DesignationKind::Chop, "ana"});
  const auto designated_as = [&](CandidateClass cls) { return world.candidates().is_member(target, cls); };
  EXPECT_TRUE(designated_as(CandidateClass::Designated));
  EXPECT_TRUE(designated_as(CandidateClass::DesignatedChop));
  EXPECT_FALSE(designated_as(CandidateClass::DesignatedMine));
  // Inserting a component the entity already has replaces its value, so the index must refile on a
  // replacement and not just on a first insertion.
  world.ecs.insert(target, Designated{DesignationKind::Mine, "ana"});
  EXPECT_FALSE(designated_as(CandidateClass::DesignatedChop)) << "a new kind moves the target to its class";
  EXPECT_TRUE(designated_as(CandidateClass::DesignatedMine));
  world.ecs.remove<Designated>(target);
  EXPECT_FALSE(designated_as(CandidateClass::Designated));
  EXPECT_FALSE(designated_as(CandidateClass::DesignatedMine));

  const Entity site = world.ecs.spawn(UnderConstruction{});
  EXPECT_FALSE(world.candidates().is_member(site, CandidateClass::Blueprint)) << "a blueprint needs both parts";
  world.ecs.insert(site, Buildable{});
  EXPECT_TRUE(world.candidates().is_member(site, CandidateClass::Blueprint));
}

TEST(CandidateIndexTest, TheLeisureBoundIsTheBestQualityEverFiledInTheArea) {
  GameWorld world(registry::Registry{}, Events{});
  // An empty optional means there is no bound to rely on. An area with nothing filed and one
  // holding a NaN quality both answer this way.
  EXPECT_EQ(world.candidates().leisure_quality_bound("a"), std::nullopt) << "nothing filed";
  EXPECT_EQ(world.candidates().leisure_quality_bound_anywhere(), std::nullopt) << "nothing filed";
  const Entity low = world.spawn_raw(Position{1, 1, "a"}, LeisureItem{3.0}).first;
  const Entity high = world.spawn_raw(Position{2, 1, "a"}, LeisureItem{-1.0}).first;
  EXPECT_EQ(world.candidates().leisure_quality_bound("a"), 3.0);
  world.ecs.insert(high, LeisureItem{12.5});  // a new tag
  EXPECT_EQ(world.candidates().leisure_quality_bound("a"), 12.5);
  world.ecs.insert(high, LeisureItem{1.0});
  // Area a is now left with a single item of quality 1.0, yet its bound stays 12.5. The bound is
  // an upper limit and need not match an item still present.
  world.clear_position(low);
  EXPECT_EQ(world.candidates().leisure_quality_bound("a"), 12.5) << "a bound never goes down";
  world.spawn_raw(Position{4, 4, "c"}, LeisureItem{7.0});
  EXPECT_EQ(world.candidates().leisure_quality_bound("c"), 7.0);
  EXPECT_EQ(world.candidates().leisure_quality_bound_anywhere(), 12.5) << "the best of every area's bound";
  // NaN compares false with every number, so no maximum can cover it. Area b loses its bound and
  // the answer for all areas goes with it, while area a keeps its own 12.5.
  world.spawn_raw(Position{1, 1, "b"}, LeisureItem{std::numeric_limits<double>::quiet_NaN()});
  EXPECT_EQ(world.candidates().leisure_quality_bound_anywhere(), std::nullopt) << "one area without a bound";
  EXPECT_EQ(world.candidates().leisure_quality_bound("b"), std::nullopt) << "no bound holds for a quality that is no number";
  EXPECT_EQ(world.candidates().leisure_quality_bound("a"), 12.5);
}

TEST(CandidateIndexTest, TheIndexEqualsAScanOfTheAreaSetsThroughRandomChanges) {
  GameWorld world(registry::Registry{}, Events{});
  const std::vector<std::string> areas = {"map_a", "map_b", "map_c"};
  std::mt19937 rng(7);
  // Gives 0 to n - 1. An n of zero would be a division by zero, which is why a step with no entity
  // alive always spawns one.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // The braces make the three draws happen left to right, x, y and then area.
  auto random_position = [&] { return Position{pick(20), pick(20), areas[static_cast<std::size_t>(pick(3))]}; };
  auto random_type = [&] { return EntityType(kTypes[static_cast<std::size_t>(pick(3))]); };

  std::vector<Entity> alive;
  for (int round = 0; round < 40; ++round) {
    for (int step = 0; step < 60; ++step) {
      const int what = pick(12);
      // With nothing alive any draw spawns, so the last branch below also serves 3 to 11, not just
      // 2.
      if (what < 3 || alive.empty()) {
        const Entity e = what == 0   ? world.spawn_raw(random_position(), Pawn{}, Vitality{5.0, 5.0}).first
                         : what == 1 ? world.spawn_raw(random_position(), Edible{1.0}).first
                                     : world.spawn_raw(random_position(), Edible{1.0}, random_type()).first;
        alive.push_back(e);
        continue;
      }
      const std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(alive.size())));
      const Entity e = alive[i];
      // Draws 0 to 2 were dealt with above, so the default case stands for 11 alone.
      switch (what) {
        case 3:
          world.ecs.insert(e, Designated{static_cast<DesignationKind>(pick(4)), "ana"});
          world.ecs.insert(e, random_type());  // often a new type
          world.ecs.insert(e, Haulable{});
          world.ecs.insert(e, Harvestable{pick(2) == 0, 5});
          break;
        case 4:
          world.ecs.remove<Edible>(e);
          world.ecs.insert(e, Hostile{});
          // Joins a faction, or leaves the one it was in.
          if (pick(2) == 0) {
            // The faction is named by a living entity, which may be e itself.
            world.ecs.insert(e, FactionMember{alive.front()});
          } else {
            world.ecs.remove<FactionMember>(e);
          }
          break;
        case 5: {
          // A zone is a zone from the start.
          const ZoneType type = pick(2) == 0 ? ZoneType::Stockpile : ZoneType::Harvest;
          // Growing alive may move its storage, but e is a copy and stays usable for the inserts
          // that follow.
          alive.push_back(world.spawn_raw(random_position(), Zone{type, 3, 3, false}).first);
          world.ecs.insert(e, UnderConstruction{});
          world.ecs.insert(e, Buildable{});
          break;
        }
        case 6:
          world.set_position(e, random_position());  // often into another area
          break;
        case 7:
          // The entity stays in alive and goes on gaining and losing components without a place. A
          // later case 6 must file it under the classes it has by then.
          world.clear_position(e);  // picked up
          break;
        case 8:
          world.ecs.insert(e, LeisureItem{1.0});
          world.ecs.insert(e, Sleepable{1.0});
          world.ecs.insert(e, Workshop{});
          world.ecs.insert(e, BeingPlanted{});
          world.ecs.insert(e, Plantable{});
          if (pick(2) == 0) world.ecs.insert(e, Growable{});
          world.ecs.insert(e, Choppable{10});
          break;
        case 9:
          world.destroy_entity(e);
          // Destruction by way of the list is completed within the step, so no later step meets a
          // half-destroyed entity. Case 10 takes the immediate path instead.
          world.finalize_destroy_list(world.take_destroy_list());
          alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        case 10:
          world.remove_entity_now(e);
          alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        default:
          // Many entities lack some of these components, so the index must also stand a removal
          // that changes nothing.
          world.ecs.remove<Designated>(e);
          world.ecs.remove<Vitality>(e);
          world.ecs.remove<EntityType>(e);
          if (pick(2) == 0) world.ecs.remove<Growable>(e);
          if (pick(2) == 0) world.ecs.remove<Haulable>(e);
          if (pick(2) == 0) world.ecs.remove<Choppable>(e);
          if (pick(2) == 0) world.ecs.remove<BeingPlanted>(e);
          break;
      }
    }
    // The unused name asks for an area the index has no entry for, which must come back empty. The
    // other three must all be listed, or the counts would not add up.
    expect_index_matches_scan(world, {"map_a", "map_b", "map_c", "map_never_used"}, round);
  }
}

}  // namespace candidate_index_test
}  // namespace ormela::world
