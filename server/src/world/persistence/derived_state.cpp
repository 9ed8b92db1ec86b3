#include "world/persistence/derived_state.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "world/footprint_marks.hpp"
#include "world/portal_edges.hpp"
#include "world/queries.hpp"

namespace ormela::world::persistence {
namespace {

// A cell of some area, gathered before the cartographer is changed.
struct CellMark {
  std::string area;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t cost = 0;
};

// Every footprint cell of every entity that has C and a position, clipped to the area's map, so a
// damaged size in a save costs no more than the map. An area without a map gets no marks: every
// cell of it blocks and has no step cost whatever its marks say.
template <class C, class CostOf>
std::vector<CellMark> footprint_marks(const world::GameWorld& world, CostOf cost_of) {
  std::vector<CellMark> marks;
  world.ecs.each<C, Position>([&](world::Entity e, const C& component, const Position& pos) {
    if (world.cartographer.get_map(pos.area) == nullptr) return;
    const std::uint32_t cost = cost_of(component);
    world::for_each_footprint_cell(world.cartographer, pos, world::entity_footprint(world, e), [&](std::int32_t x, std::int32_t y) {
      marks.push_back(CellMark{pos.area, x, y, cost});
    });
  });
  return marks;
}

// Raises the world's mark reach to the footprint of every entity that has C and a position.
template <class C>
void note_mark_reach_of(world::GameWorld& world) {
  world.ecs.each<C, Position>([&world](world::Entity e, const C&, const Position&) {
    world::note_mark_reach(world, world::entity_footprint(world, e));
  });
}

}  // namespace

void rebuild_derived_state(world::GameWorld& world) {
  world::Cartographer& carto = world.cartographer;

  // 1. Blocked cells of blocking footprints, the world's mark reach raised to the widest footprint
  // that blocks or costs (what the live world looks through when a footprint leaves a cell).
  note_mark_reach_of<Blocking>(world);
  note_mark_reach_of<MovementCost>(world);
  for (const CellMark& cell : footprint_marks<Blocking>(world, [](const Blocking&) { return 0u; })) {
    carto.set_blocking(cell.area, cell.x, cell.y, true);
  }
  // 2. Movement costs: the largest cost of the footprints covering a cell.
  for (const CellMark& cell : footprint_marks<MovementCost>(world, [](const MovementCost& c) { return c.cost; })) {
    carto.set_movement_cost(cell.area, cell.x, cell.y, cell.cost);
  }
  // 3. The ends of the loaded portal edges stay passable and free of cost, whatever stands there.
  const std::vector<world::PortalEdge> loaded_edges = carto.portals();
  for (const world::PortalEdge& edge : loaded_edges) {
    carto.set_blocking(edge.area_a, edge.pos_a.first, edge.pos_a.second, false);
    carto.set_blocking(edge.area_b, edge.pos_b.first, edge.pos_b.second, false);
    carto.clear_movement_cost(edge.area_a, edge.pos_a.first, edge.pos_a.second);
    carto.clear_movement_cost(edge.area_b, edge.pos_b.first, edge.pos_b.second);
  }
  // 4 and 5. Occupancy and the area and cell indexes were kept by the world as each entity was
  // re-created with its position.
  // 6. Edges of linked portals, added when open and missing, removed when closed.
  for (const world::Entity portal : world.ecs.collect<PortalLink>()) world::apply_portal_edge(world, portal);
  // 7. Labels of linked teleporters from their destination's name.
  world.ecs.each<Position, Teleporter>([&world](world::Entity, const Position&, Teleporter& t) {
    std::string label = world.teleporter_label_for(t);
    if (t.label != label) t.label = std::move(label);
  });
  // 8. The first broadcast sends every entity whole.
  world.ecs.each_entity([&world](world::Entity e) { world.mark_dirty(e); });
}

}  // namespace ormela::world::persistence
