/*
 * Gives an entity its definition's sprite, size and name, then has its footprint marked anew.
 */
#include "world/definition_look.hpp"

#include <string>

#include "world/footprint_marks.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::world {

void adopt_definition_look(GameWorld& world, Entity entity, const registry::EntityDef& def) {
  if (Render* render = world.ecs.get<Render>(entity)) {
    render->sprite_x = def.sprite.x;
    render->sprite_y = def.sprite.y;
    render->width = def.render.width;
    render->height = def.render.height;
  }
  if (Name* name = world.ecs.get<Name>(entity)) *name = Name{def.display_name, def.display_name, std::string()};
  // Read before Size changes below, because remark_footprint is handed the footprint the entity
  // had, and the old Size is gone by then.
  const U32Pair before = entity_footprint(world, entity);
  if (def.render.width > 1 || def.render.height > 1) {
    world.ecs.insert(entity, Size{def.render.width, def.render.height});
  } else {
    world.ecs.remove<Size>(entity);
  }
  remark_footprint(world, entity, before);
}

}  // namespace ormela::world
