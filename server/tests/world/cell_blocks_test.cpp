/*
 * Checks a block index of entities against plain arithmetic and a plain list. Entities are filed
 * by cell, and walks go outward in square rings of blocks around a viewpoint. The first test
 * compares each ring with the list after adds, moves and removals, the second covers the distance
 * filter and stopping early, and the third the lower bound of a ring. Removal is given the cell an
 * entity was filed under, so the list must follow each move.
 */
#include "world/cell_blocks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace ormela::world {
namespace cell_blocks_test {

using Cell = std::pair<std::int32_t, std::int32_t>;

// The block ring of `cell` seen from the block of `from`, worked out the plain way.
std::int64_t ring_between(Cell from, Cell cell) {
  const auto block = [](std::int64_t c) {
    // Rounds toward minus infinity, since plain division would merge the blocks on both sides of
    // zero. With a side of 8, cell -1 and cell -8 give block -1, and cell -9 gives -2.
    return c >= 0 ? c / CellBlocks::kSide : -((-c + CellBlocks::kSide - 1) / CellBlocks::kSide);
  };
  // The larger of the two axis offsets, so a ring is a square outline and diagonal neighbours are
  // in ring 1.
  return std::max(std::llabs(block(cell.first) - block(from.first)), std::llabs(block(cell.second) - block(from.second)));
}

std::uint64_t distance_sq(Cell a, Cell b) {
  // Widened to 64 bits before subtracting, so cells at opposite ends of the 32-bit range do not
  // overflow.
  const auto dx = static_cast<std::uint64_t>(std::llabs(std::int64_t{a.first} - b.first));
  const auto dy = static_cast<std::uint64_t>(std::llabs(std::int64_t{a.second} - b.second));
  return dx * dx + dy * dy;
}

TEST(CellBlocksTest, RingsHoldExactlyTheMembersThatFarOutInStoreOrderPerBlock) {
  // Members on both sides of zero and far apart, some moved and some taken out again; from several
  // cells every ring must hold exactly the members whose block lies that far out, nothing twice.
  std::mt19937 rng(5);
  CellBlocks blocks;
  std::vector<std::pair<Entity, Cell>> members;
  for (std::uint32_t i = 0; i < 300; ++i) {
    const Cell cell{static_cast<std::int32_t>(rng() % 81) - 40, static_cast<std::int32_t>(rng() % 61) - 30};
    members.emplace_back(Entity{i, 1}, cell);
    blocks.add(Entity{i, 1}, cell.first, cell.second);
  }
  for (std::size_t i = 0; i < members.size(); i += 3) {
    auto& [e, cell] = members[i];
    blocks.remove(e, cell.first, cell.second);
    // The binding is a reference, so this updates the list too and the removals below pass the
    // current cell.
    cell = Cell{cell.second, cell.first};
    blocks.add(e, cell.first, cell.second);
  }
  for (std::size_t i = 1; i < members.size(); i += 7) blocks.remove(members[i].first, members[i].second.first, members[i].second.second);
  // Entity index equals list position here, so this drops the same members as the loop above,
  // which needed their cells first.
  std::erase_if(members, [&](const auto& m) { return m.first.index % 7 == 1; });
  ASSERT_EQ(blocks.size(), members.size());

  // The last viewpoint lies outside the members: its block is -25 and theirs start at -5, so the
  // rings before 20 are empty.
  for (const Cell& from : {Cell{0, 0}, Cell{-1, -1}, Cell{37, -29}, Cell{-200, 5}}) {
    std::vector<Entity> seen;
    for (std::int64_t ring = 0; ring <= blocks.last_ring(from.first, from.second); ++ring) {
      std::vector<Entity> in_ring;
      blocks.visit_ring(from.first, from.second, ring, [](std::uint64_t) { return true; }, [&](Entity e) {
        in_ring.push_back(e);
        return true;
      });
      for (const auto& [e, cell] : members) {
        const bool expected = ring_between(from, cell) == ring;
        EXPECT_EQ(std::count(in_ring.begin(), in_ring.end(), e), expected ? 1 : 0)
            << "ring " << ring << " from " << from.first << "," << from.second;
        if (expected) {
          EXPECT_GE(distance_sq(from, cell), CellBlocks::ring_distance_sq(ring)) << "the ring's least distance bounds it";
        }
      }
      seen.insert(seen.end(), in_ring.begin(), in_ring.end());
    }
    // Also catches strays, such as a removed entity still being visited, which the counts per
    // member cannot see.
    EXPECT_EQ(seen.size(), members.size()) << "every member within the last ring";
  }
}

TEST(CellBlocksTest, BlocksFartherThanAskedForAreSkippedAndAVisitCanStopTheWalk) {
  CellBlocks blocks;
  blocks.add(Entity{1, 1}, 2, 2);    // own block, distance 0
  blocks.add(Entity{2, 1}, 9, 2);    // the next block east: its nearest cell (8, 2) is 6 away
  blocks.add(Entity{3, 1}, 2, 30);   // three blocks south
  const auto visited = [&](std::int64_t ring, std::uint64_t up_to) {
    std::vector<std::uint32_t> out;
    blocks.visit_ring(2, 2, ring, [&](std::uint64_t d) { return d <= up_to; }, [&](Entity e) {
      out.push_back(e.index);
      return true;
    });
    return out;
  };
  EXPECT_EQ(visited(0, 0), std::vector<std::uint32_t>{1});
  EXPECT_EQ(visited(1, 35), std::vector<std::uint32_t>{}) << "the east block starts 6 cells away";
  EXPECT_EQ(visited(1, 36), std::vector<std::uint32_t>{2});
  // The south block starts at y 24, 22 cells away, and 484 is within 1000.
  EXPECT_EQ(visited(3, 1000), std::vector<std::uint32_t>{3});
  EXPECT_EQ(blocks.last_ring(2, 2), 3);
  EXPECT_EQ(blocks.span_blocks(), 8U) << "two columns by four rows of blocks";

  blocks.add(Entity{4, 1}, 3, 3);
  std::vector<std::uint32_t> until_stopped;
  EXPECT_FALSE(blocks.visit_ring(2, 2, 0, [](std::uint64_t) { return true; }, [&](Entity e) {
    until_stopped.push_back(e.index);
    return false;
  }));
  EXPECT_EQ(until_stopped, std::vector<std::uint32_t>{1}) << "store order within a block, and the walk stops";
}

TEST(CellBlocksTest, TheLeastDistanceOfARing) {
  EXPECT_EQ(CellBlocks::ring_distance_sq(0), 0U);
  EXPECT_EQ(CellBlocks::ring_distance_sq(1), 1U);
  // A whole block lies between, so the nearest cell is one side plus one away.
  EXPECT_EQ(CellBlocks::ring_distance_sq(2), static_cast<std::uint64_t>((CellBlocks::kSide + 1) * (CellBlocks::kSide + 1)));
}

}  // namespace cell_blocks_test
}  // namespace ormela::world
