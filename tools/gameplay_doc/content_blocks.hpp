#pragma once

// The generated blocks of the gameplay guide (docs/gameplay.md): tables of the bundled content
// (leisure spots, food, plants, natural resources, buildings, other items, recipes, faction goals
// and the rest), rendered as Markdown from a loaded registry, with growth times worked out from the
// growth rules and leisure scores from the leisure search's own scoring.

#include <cstdint>
#include <string>
#include <vector>

#include "doc_blocks.hpp"
#include "registry/registry.hpp"

namespace ormela::gameplay_doc {

// In document order.
std::vector<protocol_doc::GeneratedBlock> content_blocks(const registry::Registry& registry);

// The ticks a plant takes to grow from `from` to `max`: one growth run per period, each adding the
// growth of a run. 0 when it is already there.
std::uint64_t ticks_to_grow(double from, double max);

// "800 ticks (4 h)": ticks with their in-game hours.
std::string ticks_text(std::uint64_t ticks);

}  // namespace ormela::gameplay_doc
