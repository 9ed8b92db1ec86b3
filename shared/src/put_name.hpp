#pragma once

#include <ostream>
#include <string_view>

namespace ormela {

// Writes a name straight to the stream buffer: a width or fill set on the stream is not applied,
// and the pending width is consumed as a formatted write would. The names of the data model (entity
// types, work kinds, enum values) print this way.
std::ostream& put_name(std::ostream& out, std::string_view name);

}  // namespace ormela
