#pragma once
// Turning the parsed entity files into one complete definition per id.

#include <string>
#include <vector>

#include "registry/loader.hpp"
#include "registry/string_map.hpp"

namespace ormela::registry {

// Every parsed id's resolved definition. Throws `LoadError` on a cycle or a missing parent.
StringMap<EntityDef> resolve_all_entities(const StringMap<ParsedEntity>& parsed);

// Resolves `id`, recording it and every parent resolved on the way in `resolved`, and returns a
// copy of its definition. `chain` holds the ids in progress, outermost first. The walk up the
// parents is a loop, so chains of any length are fine.
EntityDef resolve_entity(const std::string& id, const StringMap<ParsedEntity>& parsed, StringMap<EntityDef>& resolved,
                         std::vector<std::string>& chain);

}  // namespace ormela::registry
