#pragma once

// Crops: keeping a number of plants of one kind growing for a faction, either on a farm plot the
// faction reserves once per area and plant, or inside its Forestry zone. Plantings leave the
// corridor pattern free so that pawns can walk between the plants.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components.hpp"
#include "faction/directives.hpp"
#include "world/faction_ownership.hpp"
#include "world/ecs.hpp"
#include "building/forestry.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::faction {

inline constexpr std::uint32_t kDefaultPlotWidth = 5;
inline constexpr std::uint32_t kDefaultPlotHeight = 5;
inline constexpr std::string_view kPlacementInForestryZone = "in_forestry_zone";
inline constexpr std::string_view kPlacementInHarvestZone = "in_harvest_zone";

WorkOrder ensure_crop(world::GameWorld& world, const DirectiveCall& call, const registry::DirectiveDef& directive);

// The faction's plot for this plant in the area: the one reserved earlier, else the free
// rectangle nearest the anchor (or the clamped anchor when none is free), which is then reserved
// when the faction keeps a planner state.
world::Rect reserve_plot(world::GameWorld& world, world::Entity faction, std::string_view area,
                         std::string_view plant, std::uint32_t w, std::uint32_t h, std::int32_t anchor_x,
                         std::int32_t anchor_y, const std::vector<world::Rect>& excluded,
                         const std::optional<world::Rect>& bounding);

}  // namespace ormela::faction
