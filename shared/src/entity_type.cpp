/*
 * Prints an entity type by handing put_name a view of its text, with no string copy made here.
 */
#include "entity_type.hpp"

#include "put_name.hpp"

namespace ormela {

std::ostream& operator<<(std::ostream& out, const EntityType& type) { return put_name(out, type.as_str()); }

}  // namespace ormela
