#include "entity_type.hpp"

namespace ormela {

std::ostream& operator<<(std::ostream& out, const EntityType& type) {
  // Written straight to the stream buffer so a width or fill set on the stream is not applied;
  // the pending width is consumed as a formatted write would.
  out.rdbuf()->sputn(type.as_str().data(), static_cast<std::streamsize>(type.as_str().size()));
  out.width(0);
  return out;
}

}  // namespace ormela
